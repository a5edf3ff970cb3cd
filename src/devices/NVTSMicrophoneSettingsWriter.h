// Writes microphone settings to the hardware. A live write is applied by the microphone; a
// stored write is also kept by it over a power cycle.
// Threads: GUI thread.
#pragma once

#include <memory>
#include <string>

struct NVTSMicrophoneSettings;

class NVTSMicrophoneSettingsWriter {
public:
    virtual bool WriteMicrophoneSettingsToUSBDevice(const std::string& deviceID,
                                                    std::shared_ptr<NVTSMicrophoneSettings> settings,
                                                    bool stored) = 0;
    virtual void SetSampleRate(const std::string& deviceID, unsigned int sampleRate) = 0;
    virtual bool HaveInitialSettingsBeenWritten(const std::string& deviceID) = 0;

protected:
    ~NVTSMicrophoneSettingsWriter() = default;
};
