// The failure icon of a failed download's row (the row disables it). Adds no behaviour: the class name selects its own style sheet.
// Threads: GUI thread.
#pragma once

#include "style/widgets/ImageButtonEx.h"

class NVBZDownloadWarningButton : public NQUImageButtonEx {
    Q_OBJECT
public:
    explicit NVBZDownloadWarningButton(QWidget* parent = nullptr) : NQUImageButtonEx(parent) {}
};
