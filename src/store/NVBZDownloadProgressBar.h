// A download row's progress bar. Adds no behaviour: the class name selects its own style sheet.
// Threads: GUI thread.
#pragma once

#include <QProgressBar>

class NVBZDownloadProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit NVBZDownloadProgressBar(QWidget* parent = nullptr) : QProgressBar(parent) {}
};
