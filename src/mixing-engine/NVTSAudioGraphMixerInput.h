// One input of one mix on this platform: the base's identity plus the input's gain in this mix
// and snapshots of its effect configurations, which the graphs read when they build a slot and
// the graph mixer compares with the live configuration.
// Threads: created, changed and destroyed on the main thread; the running flag on any thread.
#pragma once

#include "mixing-engine/NVTSAudioInputBase.h"

#include <memory>
#include <vector>

class NVTSFilterConfiguration;

class NVTSAudioGraphMixerInput : public NVTSAudioInputBase {
public:
    NVTSAudioGraphMixerInput(NVTSEngineItemType itemType, const std::string& name);
    // An application input stops that application's capture, unless an input of another mix
    // still carries the same application.
    ~NVTSAudioGraphMixerInput() override;

    // Sets the running flag only: the graphs produce the audio.
    NVAVResult AudioUnitStart(NVAVTimestamp startTime) override;

    // Replace the snapshots with fresh copies, in order.
    void SetFilterConfigurations(std::vector<std::shared_ptr<NVTSFilterConfiguration>> configurations);
    void SetDefaultFilterConfigurations(std::vector<std::shared_ptr<NVTSFilterConfiguration>> configurations);

    // True when another live input (of any mix) carries the same application.
    bool GetApplicationSharedWithOtherInput() const;

    std::vector<std::shared_ptr<NVTSFilterConfiguration>> mFilterConfigs;
    std::vector<std::shared_ptr<NVTSFilterConfiguration>> mDefaultFilterConfigs;
    double mGain = 1.0;
};
