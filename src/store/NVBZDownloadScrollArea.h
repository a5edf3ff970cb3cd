// The download list's scroll area. Adds no behaviour: the class name selects its own style sheet.
// Threads: GUI thread.
#pragma once

#include <QScrollArea>

class NVBZDownloadScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit NVBZDownloadScrollArea(QWidget* parent = nullptr) : QScrollArea(parent) {}
};
