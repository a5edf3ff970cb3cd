// The three LED colour slots of our XLR interface, as the microphone settings popover reports
// them to its owner.
#pragma once

#include <QMetaType>

enum NVTSMicLEDColorType { GainReductionColor = 0, GeneralColor = 1, MuteColor = 2 };

Q_DECLARE_METATYPE(NVTSMicLEDColorType)
