// The popovers' on/off switch: the styled switch under its own class name, so that its own
// style sheet applies.
// Threads: GUI thread.
#pragma once

#include "style/widgets/Switch.h"

class NVTSSwitch : public NQUSwitch {
    Q_OBJECT
public:
    explicit NVTSSwitch(QWidget* parent = nullptr) : NQUSwitch(parent) {}
};
