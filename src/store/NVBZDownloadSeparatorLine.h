// The line under each download row. Adds no behaviour: the class name selects its own style sheet.
// Threads: GUI thread.
#pragma once

#include <QFrame>

class NVBZDownloadSeparatorLine : public QFrame {
    Q_OBJECT
public:
    explicit NVBZDownloadSeparatorLine(QWidget* parent = nullptr) : QFrame(parent) {}
};
