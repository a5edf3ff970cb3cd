// A download row's name. Adds no behaviour: the class name selects its own style sheet.
// Threads: GUI thread.
#pragma once

#include <QLabel>

class NVBZDownloadTitleLabel : public QLabel {
    Q_OBJECT
public:
    explicit NVBZDownloadTitleLabel(QWidget* parent = nullptr) : QLabel(parent) {}
};
