/*
 * Keeps the effect bypass states and the sample recorder's playback of microphone channels in step
 * with the configuration. The observer receives the manager's events and forwards them to the
 * controller; changes to the effect chain or the input list all lead to one pass over the
 * channels. GetChannel decides which groups take part, and the plugin parameters carry the playing
 * state, which is read afresh each time. Two maps keyed by effect remember the mixes an effect was
 * active in, so that switching it off and on again restores them.
 */
#include "app/controller/NVTSDidodaZerazozaController.h"

#include "config-manager/NVTSEngineConfigurationManager.h"
#include "device-support/NVTSSharedNames.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixing-engine/NVTSPluginParameterCommunication.h"

using namespace NVTSSharedNames;

const char* const NVTSDidodaZerazozaController::kDidodaZerazozaPluginID = NVTSSharedNames::kSampleRecorderPluginID;

// ---- observer ----

void NVTSDidodaZerazozaConfigObserver::didChangeMixerToOutputWithID(const std::string& mixerID,
                                                                    const std::string& outputID)
{
    mController->didChangeMixerToOutputWithID(mixerID, outputID);
}

void NVTSDidodaZerazozaConfigObserver::didChangeFilterState(const std::string& inputID, const std::string& filterID,
                                                            bool on)
{
    mController->didChangeFilterState(inputID, filterID, on);
}

void NVTSDidodaZerazozaConfigObserver::didChangeFilterBypassStateForInputAndMixer(const std::string& inputID,
                                                                                  const std::string& mixerID,
                                                                                  bool bypassed)
{
    mController->didChangeFilterBypassStateForInputAndMixer(inputID, mixerID, bypassed);
}

// Adding, moving or removing an effect can change which one stands first, and the first is treated
// as the recorder. The identifiers are therefore ignored and all channels are gone through again.
void NVTSDidodaZerazozaConfigObserver::didAddFilterToInput(const std::string&, const std::string&)
{
    mController->updateMixerBypassCallback();
}

void NVTSDidodaZerazozaConfigObserver::didChangeFilterPosition(const std::string&, const std::string&, size_t, size_t)
{
    mController->updateMixerBypassCallback();
}

void NVTSDidodaZerazozaConfigObserver::didRemoveFilterFromInput(const std::string&, const std::string&)
{
    mController->updateMixerBypassCallback();
}

void NVTSDidodaZerazozaConfigObserver::systemInputsChanged()
{
    mController->updateMixerBypassCallback();
}

// ---- controller ----

NVTSDidodaZerazozaController::NVTSDidodaZerazozaController(
    std::shared_ptr<NVTSEngineConfigurationManager> configurationManager)
    : mConfigurationManager(std::move(configurationManager)),
      mObserver(std::make_shared<NVTSDidodaZerazozaConfigObserver>(this)),
      mParameters(NVTSPluginParameterCommunication::getPluginParameterCommunicationInstance())
{
    // Puts each channel into a known state before any event can arrive: playback is stopped, the
    // playhead is reset, and a mix whose effects are all bypassed has that state sent to the
    // plugins.
    const uint64_t count = mConfigurationManager->getInputCount();
    for (uint64_t i = 0; i < count; ++i) {
        auto group = mConfigurationManager->getInputGroupAtIndex(i).lock();
        if (!group || group->GetFilterCount() == 0)
            continue;
        Channel channel;
        if (!GetChannel(group, channel))
            continue;
        const std::string microphoneID = channel.microphone->GetIdentifier();
        mParameters->setPluginParameterWithName(microphoneID, channel.firstEffectID, kSampleRecorderPlaying, 0.0f);
        mParameters->setPluginParameterWithName(microphoneID, channel.firstEffectID, kSampleRecorderResetPlayhead, 1.0f);
        for (const char* mix : {kMixIDMonitor, kMixIDStream})
            if (group->GetAllFiltersAreBypassedForMixer(mix))
                didChangeFilterBypassStateForInputAndMixer(group->GetIdentifier(), mix, true);
    }
    // The mixes are recorded before the observer is registered, so the first switch-off event
    // already finds what the effect was active in.
    RememberEffectMixes();
    mConfigurationManager->addConfigurationObserver(mObserver);
    mConfigurationManager->addSystemAudioObserver(mObserver);
}

// The observer calls back through a plain pointer to this controller, so it must be unregistered
// from both lists before the controller goes.
NVTSDidodaZerazozaController::~NVTSDidodaZerazozaController()
{
    mConfigurationManager->removeConfigurationObserver(mObserver);
    mConfigurationManager->removeSystemAudioObserver(mObserver);
}

// Fills the channel only on success; on false it is left untouched. Success means that group and
// microphone are not null and that the chain has a first effect, so callers use them without
// further checks.
bool NVTSDidodaZerazozaController::GetChannel(const std::shared_ptr<NVTSInputConfigurationGroup>& group,
                                              Channel& channel) const
{
    if (!group || !group->GetIsTessaroMicrophoneGroup())
        return false;
    auto microphone = group->GetExclusiveCirroMicInput();
    if (!microphone || microphone->GetFilterCount() == 0)
        return false;
    auto first = microphone->GetFilterConfigurationAtIndex(0);
    if (!first)
        return false;
    // The recorder is found by position alone: whatever effect stands at index 0 is taken for it,
    // which is why the order of the chain matters here.
    channel = {group, microphone, first->mFilterConfigID};
    return true;
}

float NVTSDidodaZerazozaController::PlayingValue(const Channel& channel)
{
    return getDidodaZerazozaParameterInfo(channel.microphone->GetIdentifier(), channel.firstEffectID,
                                          kSampleRecorderPlaying);
}

// Sends a mix's bypass state to the microphone's effects one by one. Groups that GetChannel
// rejects are ignored. It is called for events and also directly by the constructor and
// ReapplyChannel.
void NVTSDidodaZerazozaController::didChangeFilterBypassStateForInputAndMixer(const std::string& groupID,
                                                                             const std::string& mixerID,
                                                                             bool bypassed)
{
    Channel channel;
    if (!GetChannel(mConfigurationManager->GetInputGroupWithID(groupID).lock(), channel))
        return;
    const auto effects = channel.microphone->GetFilterConfigurations();
    const std::string microphoneID = channel.microphone->GetIdentifier();
    const float playing = PlayingValue(channel);
    // The playing value doubles as the first index to touch. resetPlayHead writes 1.0, which gives
    // start 1 and skips the recorder at index 0; a stopped recorder gives 0, and the whole chain
    // is covered.
    const size_t start = playing > 0 ? size_t(playing) : 0;  // a playing recorder is left running

    for (size_t i = start; i < effects.size(); ++i) {
        const bool bypass = bypassed || !effects[i]->mActiveMixerIDs.count(kMixIDMonitor);
        mParameters->setBypassStateForPluginAndMixerID(mixerID, microphoneID, effects[i]->mFilterConfigID, bypass);
    }
    const std::string otherMix = mixerID == kMixIDMonitor ? kMixIDStream : kMixIDMonitor;
    // The other mix is only ever pushed towards bypassed: when its effects are not all bypassed,
    // nothing is sent for it. The same start index spares a playing recorder in this mix too.
    if (channel.group->GetAllFiltersAreBypassedForMixer(otherMix))
        for (size_t i = start; i < effects.size(); ++i)
            mParameters->setBypassStateForPluginAndMixerID(otherMix, microphoneID, effects[i]->mFilterConfigID, true);
    // While the recorder plays, the microphone is unmuted in the monitor mix, even when the change
    // concerned the stream mix.
    if (playing != 0)
        mConfigurationManager->SetInputNodeMutedForMixerBypassDelegate(microphoneID, kMixIDMonitor, false);
}

// Repeats the state of one channel after something around it changed. Only mixes that are fully
// bypassed are sent again; a channel with no such mix and a stopped recorder is left alone.
void NVTSDidodaZerazozaController::ReapplyChannel(const Channel& channel)
{
    const std::string groupID = channel.group->GetIdentifier();
    if (channel.group->GetAllFiltersAreBypassedForMixer(kMixIDMonitor))
        didChangeFilterBypassStateForInputAndMixer(groupID, kMixIDMonitor, true);
    if (channel.group->GetAllFiltersAreBypassedForMixer(kMixIDStream))
        didChangeFilterBypassStateForInputAndMixer(groupID, kMixIDStream, true);
    // A playing recorder starts over from the beginning rather than continuing. This comes after
    // the bypass calls, which read the playing value to decide whether to skip the recorder.
    if (PlayingValue(channel) != 0) {
        resetPlayHead(channel.microphone->GetIdentifier(), channel.firstEffectID);
        mConfigurationManager->SetInputNodeMutedForMixerBypassDelegate(channel.microphone->GetIdentifier(),
                                                                       kMixIDMonitor, false);
    }
}

void NVTSDidodaZerazozaController::updateMixerBypassCallback()
{
    // Every channel is visited (the count is read again, as the calls may change the list).
    for (uint64_t i = 0; i < mConfigurationManager->getInputCount(); ++i) {
        Channel channel;
        if (GetChannel(mConfigurationManager->getInputGroupAtIndex(i).lock(), channel))
            ReapplyChannel(channel);
    }
    // Recording comes last, so a newly added effect is known before it can be switched off.
    RememberEffectMixes();
}

// Switching off takes the effect out of both mixes and keeps the set it had; switching on puts
// that set back. An effect that was in the stream mix only returns to the stream mix only. Other
// mixer identifiers in its set are not touched.
void NVTSDidodaZerazozaController::didChangeFilterState(const std::string& inputID, const std::string& filterID,
                                                        bool active)
{
    if (auto group = mConfigurationManager->GetInputGroupWithID(inputID).lock()) {
        if (auto effect = group->GetFilterConfigurationWithID(filterID)) {
            if (!active) {
                const auto known = mKnownMixes.find(filterID);
                // The set is saved once per switch-off. A second "off" event without an "on"
                // between them must not replace it, or the mixes to restore could be lost.
                if (known != mKnownMixes.end() && !mLostMixes.count(filterID))
                    mLostMixes[filterID] = known->second;
                effect->mActiveMixerIDs.erase(kMixIDMonitor);
                effect->mActiveMixerIDs.erase(kMixIDStream);
                // The effect's set was edited directly, so the engine has to be given the
                // configuration again.
                mConfigurationManager->updateAudioEngineWithActiveConfiguration();
            } else if (const auto lost = mLostMixes.find(filterID); lost != mLostMixes.end()) {
                // Exactly the mixes the effect had before it was switched off.
                for (const char* mix : {kMixIDMonitor, kMixIDStream}) {
                    if (lost->second.count(mix))
                        effect->mActiveMixerIDs.insert(mix);
                    else
                        effect->mActiveMixerIDs.erase(mix);
                }
                // Dropping the entry lets RememberEffectMixes follow this effect again; while it
                // exists, the effect is skipped there.
                mLostMixes.erase(lost);
                mConfigurationManager->updateAudioEngineWithActiveConfiguration();
            }
        }
    }
    // Runs even when the input or effect was not found. By now the saved set is in mLostMixes, so
    // the recording at the end of this pass cannot overwrite it with the emptied one.
    updateMixerBypassCallback();
}

// Only a new output for the monitor mix matters here: a playing recorder is then restarted from
// the beginning. The effects' mixes are not edited, so nothing is recorded afterwards.
void NVTSDidodaZerazozaController::didChangeMixerToOutputWithID(const std::string& mixerID, const std::string&)
{
    if (mixerID != kMixIDMonitor)
        return;
    for (uint64_t i = 0; i < mConfigurationManager->getInputCount(); ++i) {
        Channel channel;
        if (GetChannel(mConfigurationManager->getInputGroupAtIndex(i).lock(), channel))
            ReapplyChannel(channel);
    }
}

// The order matters: playback stops, the playhead is reset, and only then does playback start
// again, so it begins at the start of the sample.
void NVTSDidodaZerazozaController::resetPlayHead(const std::string& inputID, const std::string& filterID)
{
    mParameters->setPluginParameterWithName(inputID, filterID, kSampleRecorderPlaying, 0.0f);
    mParameters->setPluginParameterWithName(inputID, filterID, kSampleRecorderResetPlayhead, 1.0f);
    mParameters->setPluginParameterWithName(inputID, filterID, kSampleRecorderPlaying, 1.0f);
}

float NVTSDidodaZerazozaController::getDidodaZerazozaParameterInfo(const std::string& inputID,
                                                                   const std::string& filterID,
                                                                   const std::string& parameterName)
{
    // An empty identifier reads as 0, which callers take as "not playing".
    if (inputID.empty() || filterID.empty())
        return 0;
    return mParameters->getPluginParameterValueWithName(inputID, filterID, parameterName);
}

void NVTSDidodaZerazozaController::RememberEffectMixes()
{
    for (uint64_t i = 0; i < mConfigurationManager->getInputCount(); ++i) {
        auto group = mConfigurationManager->getInputGroupAtIndex(i).lock();
        if (!group || !group->GetIsTessaroMicrophoneGroup())
            continue;
        for (const auto& effect : group->GetFilterConfigurations()) {
            // A switched-off effect has been taken out of both mixes, so recording it now would
            // store an empty set as its known mixes.
            if (!effect || mLostMixes.count(effect->mFilterConfigID))
                continue;
            std::set<std::string> mixes;
            for (const char* mix : {kMixIDMonitor, kMixIDStream})
                if (effect->mActiveMixerIDs.count(mix))
                    mixes.insert(mix);
            // An effect active in neither mix is stored with an empty set, so switching it off and
            // on again leaves it in neither.
            mKnownMixes[effect->mFilterConfigID] = mixes;
        }
    }
}
