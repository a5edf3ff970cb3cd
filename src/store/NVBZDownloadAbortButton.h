// The abort button of a running download's row. Adds no behaviour: the class name selects its own style sheet.
// Threads: GUI thread.
#pragma once

#include "style/widgets/ImageButtonEx.h"

class NVBZDownloadAbortButton : public NQUImageButtonEx {
    Q_OBJECT
public:
    explicit NVBZDownloadAbortButton(QWidget* parent = nullptr) : NQUImageButtonEx(parent) {}
};
