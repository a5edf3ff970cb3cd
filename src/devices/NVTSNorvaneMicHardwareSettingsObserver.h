// Told by the settings reader which settings of a microphone changed on the hardware.
// Threads: called on the reader's polling thread with its settings mutex held: copy the report
// and return; never wait for a thread that may be stopping the reader.
#pragma once

#include <string>
#include <vector>

struct NVTSNorvaneMicHardwareSettings;

class NVTSNorvaneMicHardwareSettingsObserver {
public:
    virtual ~NVTSNorvaneMicHardwareSettingsObserver() = default;
    virtual void norvaneMicrophoneHardwareSettingDidChange(const std::string& serialNumber,
                                                           const NVTSNorvaneMicHardwareSettings& settings,
                                                           const std::vector<std::string>& changedKeys) = 0;
};
