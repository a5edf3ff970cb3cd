/*
 * Keeps a list of live inputs across mixes and holds each input's own copies of its effect
 * configurations. Constructor and destructor enter and leave the list under one mutex, and the
 * destructor consults it to decide whether an application's capture may end. Starting an input
 * only marks it as running.
 */
#include "mixing-engine/NVTSAudioGraphMixerInput.h"

#include "devices/NVTSDeviceObserverAppAudio.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"

#include <algorithm>
#include <mutex>

namespace {
// Live inputs, so that an application's capture stops only with the last input carrying it.
std::mutex sInputsMutex;
std::vector<const NVTSAudioGraphMixerInput*> sInputs;

// Makes separate objects, so that replacing values in the live configuration cannot change a
// snapshot it is later compared with. Null entries are dropped, so the result may be shorter than
// the argument.
std::vector<std::shared_ptr<NVTSFilterConfiguration>> copies(
    const std::vector<std::shared_ptr<NVTSFilterConfiguration>>& configurations)
{
    std::vector<std::shared_ptr<NVTSFilterConfiguration>> result;
    result.reserve(configurations.size());
    for (const auto& configuration : configurations)
        if (configuration) result.push_back(std::make_shared<NVTSFilterConfiguration>(*configuration));
    return result;
}
}  // namespace

NVTSAudioGraphMixerInput::NVTSAudioGraphMixerInput(NVTSEngineItemType itemType, const std::string& name)
    : NVTSAudioInputBase(itemType, name)
{
    std::lock_guard lock(sInputsMutex);
    sInputs.push_back(this);
}

NVTSAudioGraphMixerInput::~NVTSAudioGraphMixerInput()
{
    bool lastOfApplication = false;
    {
        std::lock_guard lock(sInputsMutex);
        // This input leaves the list before the search, so it cannot count itself as another user
        // of the application.
        sInputs.erase(std::remove(sInputs.begin(), sInputs.end(), this), sInputs.end());
        lastOfApplication = mItemType == NVTSEngineItemTypeApplicationAudio &&
                            std::none_of(sInputs.begin(), sInputs.end(), [this](const NVTSAudioGraphMixerInput* other) {
                                return other->GetItemType() == NVTSEngineItemTypeApplicationAudio &&
                                       other->mIdentifier == mIdentifier;
                            });
    }
    // Runs after the lock is released: the mutex is not recursive, so a call back into this class
    // under it would deadlock.
    if (lastOfApplication) NVTSDeviceObserverAppAudio::DeactivateAppAudioDevice(mIdentifier);
}

bool NVTSAudioGraphMixerInput::GetApplicationSharedWithOtherInput() const
{
    std::lock_guard lock(sInputsMutex);
    return std::any_of(sInputs.begin(), sInputs.end(), [this](const NVTSAudioGraphMixerInput* other) {
        // Tests the type of the other input only; the own type is left to the caller.
        return other != this && other->GetItemType() == NVTSEngineItemTypeApplicationAudio &&
               other->mIdentifier == mIdentifier;
    });
}

NVAVResult NVTSAudioGraphMixerInput::AudioUnitStart(NVAVTimestamp)
{
    mAudioUnitRunning = true;
    return NVAVResult(NVAVResult::Ok);
}

void NVTSAudioGraphMixerInput::SetFilterConfigurations(std::vector<std::shared_ptr<NVTSFilterConfiguration>> configurations)
{
    mFilterConfigs = copies(configurations);
}

void NVTSAudioGraphMixerInput::SetDefaultFilterConfigurations(
    std::vector<std::shared_ptr<NVTSFilterConfiguration>> configurations)
{
    mDefaultFilterConfigs = copies(configurations);
}
