// A check button for a finished download; styled, placed in no row. Adds no behaviour: the class name selects its own style sheet.
// Threads: GUI thread.
#pragma once

#include "style/widgets/ImageButtonEx.h"

class NVBZDownloadCheckButton : public NQUImageButtonEx {
    Q_OBJECT
public:
    explicit NVBZDownloadCheckButton(QWidget* parent = nullptr) : NQUImageButtonEx(parent) {}
};
