#include "mixing-engine/NVTSAudioMixerBase.h"

#include "mixing-engine/NVTSAudioInputBase.h"

NVTSAudioMixerBase::NVTSAudioMixerBase(const std::string& name, const std::string& mixerID) : mMixerID(mixerID)
{
    (void)name;
}

NVTSAudioMixerBase::~NVTSAudioMixerBase() = default;

void NVTSAudioMixerBase::SetGainForInputWithIdentifier(std::string identifier, double gain)
{
    (void)identifier;
    (void)gain;
}

void NVTSAudioMixerBase::SetMonitorMute(bool muted)
{
    (void)muted;
}

void NVTSAudioMixerBase::SetMuteForInput(const std::string& identifier, bool muted, double volume)
{
    SetGainForInputWithIdentifier(identifier, muted ? 0.0 : volume);
}

void NVTSAudioMixerBase::AddInput(std::shared_ptr<NVTSAudioInputBase> input)
{
    std::lock_guard<std::recursive_mutex> lock(mInputsMutex);
    mAudioInputs.push_back(std::move(input));
}

std::shared_ptr<NVTSAudioInputBase> NVTSAudioMixerBase::GetInputWithID(const std::string& identifier) const
{
    std::lock_guard<std::recursive_mutex> lock(mInputsMutex);
    for (const auto& input : mAudioInputs)
        if (input && input->GetIdentifier() == identifier)
            return input;
    return {};
}
