// The information button of a completed download's row. Adds no behaviour: the class name selects its own style sheet.
// Threads: GUI thread.
#pragma once

#include "style/widgets/ImageButtonEx.h"

class NVBZDownloadInfoButton : public NQUImageButtonEx {
    Q_OBJECT
public:
    explicit NVBZDownloadInfoButton(QWidget* parent = nullptr) : NQUImageButtonEx(parent) {}
};
