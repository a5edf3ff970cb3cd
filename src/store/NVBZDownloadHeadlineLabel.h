// The download list's headline. Adds no behaviour: the class name selects its own style sheet.
// Threads: GUI thread.
#pragma once

#include <QLabel>

class NVBZDownloadHeadlineLabel : public QLabel {
    Q_OBJECT
public:
    explicit NVBZDownloadHeadlineLabel(QWidget* parent = nullptr) : QLabel(parent) {}
};
