// The output object of a mix (its output or monitoring device). On start it creates the AV
// engine's audio renderer sink (sink type 5) through the engine manager, points it at the device
// (found by UID among the audio devices), passes level, mute and buffer size and sets it running;
// on stop (and at its end) it pauses the sink, removes it from the manager, de-initialises and
// drops it. While a sink exists, level, mute, buffer size and device changes reach it too.
// Threads: GUI thread (through the mixer base).
#pragma once

#include "mixing-engine/NVTSAudioOutputBase.h"

#include <memory>
#include <string>


class NVTSAudioOutput : public NVTSAudioOutputBase {
public:
    NVTSAudioOutput(const std::string& identifier, const std::string& name, const std::string& mixerID);
    // Stops the renderer like AudioUnitStop.
    ~NVTSAudioOutput() override;

    NVAVResult AudioUnitStart(NVAVTimestamp startTime) override;
    void AudioUnitStop() override;
    std::shared_ptr<NVAVSink> GetSink() const override { return mSink; }
    void SetHardwareID(const std::string& hardwareID) override;
    void SetOutputMute(bool mute) override;
    void SetOutputLevel(double level) override;
    int64_t GetBufferSizeMSec() const override;
    void SetBufferSizeMSec(int64_t milliseconds) override;

    // The device path (audio object id in decimal) of the output device with this UID, or of the
    // device a hardware id that follows the system's default names; empty when none.
    static std::string DevicePathForUID(const std::string& hardwareID);

private:
    std::shared_ptr<NVAVSink> mSink;
    std::string mDevicePath;
};
