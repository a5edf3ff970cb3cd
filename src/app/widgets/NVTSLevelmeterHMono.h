// One bar of the stereo meter: the widget set's meter, styled by its own sheet.
// Threads: GUI thread.
#pragma once

#include "style/widgets/LevelMeter.h"

class NVTSLevelmeterHMono : public NQULevelMeter {
public:
    explicit NVTSLevelmeterHMono(QWidget* parent = nullptr);
    ~NVTSLevelmeterHMono() override;
};
