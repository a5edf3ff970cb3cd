// The output of one mix: its device, level, mute, monitoring device and second device.
// Threads: GUI thread only; no locks.
#pragma once

#include "mixer-config/model/NVTSEngineItemConfiguration.h"
#include "mixer-config/model/NVTSSystemDevice.h"

#include <memory>
#include <string>
#include <vector>

class NVTSOutputConfiguration : public NVTSEngineItemConfiguration {
public:
    NVTSOutputConfiguration(const std::string& identifier, const std::string& name, NVTSEngineItemType itemType,
                            const std::string& mixerID);

    std::string DefaultImageName(bool withExtension) const override;

    bool GetIsStreamTessaroOutput() const;
    bool GetIsMicrophoneFXTessaroOutput() const;
    bool GetIsAggreateOutput() const;
    void SetSecondaryTerminalType(NVTSAudioOutputTerminalType type, bool alsoMain);
    // Takes identifier, name, item type, terminal kind, path and default flag of the device
    // and marks the output available; the mix settings stay.
    void UpdateWithOutput(const NVTSSystemOutputDevice& device);

    std::string mMixerID;
    double mVolume = 1.0;
    bool mMuted = false;
    std::string mMonitorDeviceID;
    NVTSAudioOutputTerminalType mTerminalType = NVTSAudioOutputTerminalTypeSpeaker;
    std::string mSecondaryOutputID;
    NVTSAudioOutputTerminalType mSecondaryTerminalType = NVTSAudioOutputTerminalTypeSpeaker;
    bool mIsSecondaryOutputAvailable = true;
};

using NVTSOutputConfigurationList = std::vector<std::shared_ptr<NVTSOutputConfiguration>>;
