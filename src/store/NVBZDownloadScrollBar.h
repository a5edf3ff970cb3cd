// The download list's vertical scroll bar. Adds no behaviour: the class name selects its own style sheet.
// Threads: GUI thread.
#pragma once

#include <QScrollBar>

class NVBZDownloadScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit NVBZDownloadScrollBar(QWidget* parent = nullptr) : QScrollBar(parent) {}
};
