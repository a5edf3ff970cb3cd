// A download row's aborted or completed text. Adds no behaviour: the class name selects its own style sheet.
// Threads: GUI thread.
#pragma once

#include <QLabel>

class NVBZDownloadFinishedLabel : public QLabel {
    Q_OBJECT
public:
    explicit NVBZDownloadFinishedLabel(QWidget* parent = nullptr) : QLabel(parent) {}
};
