// A download row's failure text. Adds no behaviour: the class name selects its own style sheet.
// Threads: GUI thread.
#pragma once

#include <QLabel>

class NVBZDownloadWarningLabel : public QLabel {
    Q_OBJECT
public:
    explicit NVBZDownloadWarningLabel(QWidget* parent = nullptr) : QLabel(parent) {}
};
