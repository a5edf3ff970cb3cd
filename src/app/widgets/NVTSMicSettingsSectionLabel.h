// Section titles of the microphone settings: a label type of its own for its sheet.
// Threads: GUI thread.
#pragma once

#include "app/widgets/NVTSLabel.h"

class NVTSMicSettingsSectionLabel : public NVTSLabel {
    Q_OBJECT
public:
    using NVTSLabel::NVTSLabel;
};
