// A download row's progress text. Adds no behaviour: the class name selects its own style sheet.
// Threads: GUI thread.
#pragma once

#include <QLabel>

class NVBZDownloadProgressLabel : public QLabel {
    Q_OBJECT
public:
    explicit NVBZDownloadProgressLabel(QWidget* parent = nullptr) : QLabel(parent) {}
};
