// The platform-neutral mixer of one mix: so far the part the configuration manager reaches
// through the engine (its inputs, an input's gain and mute, the monitoring output's mute).
// The platform mixer derives from it and does the audio work in its overrides.
// Threads: GUI thread, except GetInputWithID and AddInput, which take the inputs mutex.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class NVTSAudioInputBase;

class NVTSAudioMixerBase {
public:
    // Only the second text is used: the mix id.
    NVTSAudioMixerBase(const std::string& name, const std::string& mixerID);
    virtual ~NVTSAudioMixerBase();
    NVTSAudioMixerBase(const NVTSAudioMixerBase&) = delete;
    NVTSAudioMixerBase& operator=(const NVTSAudioMixerBase&) = delete;

    const std::string& GetMixerID() const { return mMixerID; }

    // Sets the gain of the input's bus; the base has no audio to change.
    virtual void SetGainForInputWithIdentifier(std::string identifier, double gain);
    // Mutes or unmutes the monitoring output; the base has none.
    virtual void SetMonitorMute(bool muted);
    // Silences the input (gain 0) or restores the given volume.
    virtual void SetMuteForInput(const std::string& identifier, bool muted, double volume);

    virtual void AddInput(std::shared_ptr<NVTSAudioInputBase> input);
    // The first input with exactly this identifier; empty when none.
    std::shared_ptr<NVTSAudioInputBase> GetInputWithID(const std::string& identifier) const;

protected:
    std::string mMixerID;
    std::vector<std::shared_ptr<NVTSAudioInputBase>> mAudioInputs;
    mutable std::recursive_mutex mInputsMutex;
};
