// The computer's audio devices as plain device records, in the system's order. The output list
// carries the system default output a second time, last, with the default flag set and its
// hardware id followed by "@@SystemDefaultDevice@@".
// Threads: any thread but an audio thread (it queries the audio hardware and the USB bus).
#pragma once

#include "mixer-config/model/NVTSAudioDeviceBase.h"

#include <string>

class NVTSAudioDevice {
public:
    static NVTSAudioDeviceBaseList EnumInputs();
    static NVTSAudioDeviceBaseList EnumOutputs();
    // The device path (as in the records) of the system's default input device; empty when
    // there is none.
    static std::string DefaultInputDevicePath();
    // Whether the system names a default output device (also when asking fails).
    static bool HasDefaultOutputDevice();
    // Whether a microphone's output device belongs to its input device: equal identifiers.
    static bool IsMicOutIDCorrespondingToMicInID(const std::string& micOutID, const std::string& micInID);
};
