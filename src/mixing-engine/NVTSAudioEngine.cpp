/*
 * Reconciles a map of mixers with the configuration it is given and passes start, stop, mute,
 * volume, device and meter requests on to them. updateWithConfiguration drops mixers that no
 * longer have an output, updates those that stay and creates the missing ones, which start at once
 * if mIsMixing is set. The map is changed under mMixersMutex, and the level loop walks it under
 * the same mutex. That loop is a chain of single passes, each scheduling the next by a timer until
 * metering goes off. Callbacks given to mixers, queue and timer hold weak pointers, so the engine
 * must be owned by a shared_ptr for them to do anything.
 */
#include "mixing-engine/NVTSAudioEngine.h"

#include "device-support/NVTSSharedNames.h"
#include "devices/NVTSProcessActivity.h"
#include "dispatch/Dispatch.h"
#include "mixer-config/model/NVTSEngineConfiguration.h"
#include "mixer-config/model/NVTSInputConfiguration.h"
#include "mixer-config/model/NVTSOutputConfiguration.h"
#include "mixing-engine/NVTSAudioEngineDelegate.h"
#include "mixing-engine/NVTSAudioGraphMixer.h"
#include "mixing-engine/NVTSAudioOutputBase.h"
#include "mixing-engine/NVTSAudioPluginInstance.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/log/TraceScope.h"
#include "portable-core/threads/NplDispatchQueue.h"

#include <cstdio>

namespace {
NPL_DBG_MODULE("NVTSAudioEngine");

using Lock = std::lock_guard<std::recursive_mutex>;
}

NVTSAudioEngine::NVTSAudioEngine()
    : mProcessActivity(std::make_unique<NVTSProcessActivity>()),
      mLevelsQueue(std::make_unique<NplDispatchQueue>("levels", 1))
{
}

NVTSAudioEngine::~NVTSAudioEngine()
{
    // Once destruction has begun, weak pointers to the engine can no longer be locked, so a queued
    // pass or a pending timer block returns without touching the members released below.
    mLevelMeteringEnabled = false;
    mDelegate.reset();
    mLevelsQueue.reset();
    {
        Lock lock(mMixersMutex);
        mMixers.clear();
    }
    mProcessActivity.reset();
}

void NVTSAudioEngine::updateWithConfiguration(const std::shared_ptr<NVTSEngineConfiguration>& configuration)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    if (!configuration)
        return;
    // Iterates over a copy because the loop erases from mMixers. The copy also keeps each removed
    // mixer alive until this function returns.
    const auto mixers = mMixers;
    for (const auto& [mixerID, mixer] : mixers) {
        if (!configuration->GetOutputIDForMixerID(mixerID).empty())
            continue;
        // The mixer is stopped before it leaves the map; the mutex is taken just for the erase,
        // which must not overlap a level pass walking the map.
        mixer->StopMixing();
        Lock lock(mMixersMutex);
        mMixers.erase(mixerID);
    }
    for (const auto& output : configuration->GetOutputs()) {
        if (!output)
            continue;
        const std::string mixerID = output->mMixerID;
        // Starts again from the common configuration for each output, so what the delegate derives
        // for one mixer never carries over to the next. A null answer from the delegate keeps the
        // common one.
        std::shared_ptr<NVTSEngineConfiguration> applied = configuration;
        if (auto delegate = mDelegate.lock())
            if (auto derived = delegate->audioEngineWillApplyConfigurationToMixer(configuration, mixerID))
                applied = derived;
        // If two outputs name the same mixer, the first creates it and the second finds it here
        // and updates it.
        if (auto mixer = GetMixerWithIdentifier(mixerID))
            mixer->updateWithConfiguration(applied);
        else
            createMixerWithConfiguration(mixerID, applied);
    }
}

void NVTSAudioEngine::createMixerWithConfiguration(const std::string& mixerID,
                                                   const std::shared_ptr<NVTSEngineConfiguration>& configuration)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    // Held to the end of the function, so a level pass first meets the new mixer after it has been
    // configured and, if mixing, started. The mutex is recursive, so a caller on this thread may
    // already hold it.
    Lock lock(mMixersMutex);
    auto mixer = std::make_shared<NVTSAudioGraphMixer>(mixerID, mixerID);
    mixer->SetEngineDelegate(mDelegate);
    // The mixer is owned by this engine and stores the handlers below. A strong pointer in them
    // would form a cycle and neither object would ever be freed.
    std::weak_ptr<NVTSAudioEngine> weakSelf = weak_from_this();
    mixer->SetNeedsChangedHandler([weakSelf] {
        if (auto self = weakSelf.lock())
            self->ScheduleDeviceRest();
    });
    mixer->SetInputRaisedHandler([weakSelf](const std::string& mix, const std::string& input) {
        if (auto self = weakSelf.lock())
            self->WakeForRaisedInput(mix, input);
    });
    // Buffer sizes are handed over ahead of the first updateWithConfiguration and StartMixing, so
    // both find them set. A null configuration skips this step but is still passed on below.
    if (configuration)
        mixer->SetBufferSizeMSec(configuration->getInputBufferSizeMSec(), configuration->getMixerBufferSizeMSec(),
                                 configuration->getOutputBufferSizeMSec());
    mMixers[mixerID] = mixer;
    mixer->updateWithConfiguration(configuration);
    if (mIsMixing) {
        // The result is only logged: the mixer stays in the map and mIsMixing stays set even if
        // this start fails.
        NVAVResult result = mixer->StartMixing(NVAVGetHostTime());
        result.LogError("createMixerWithConfiguration could not auto-start new mixer instance");
    }
}

NVAVResult NVTSAudioEngine::StartMixing()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    if (mIsMixing)
        return NVAVResult(NVAVResult::Ok);
    Lock lock(mMixersMutex);
    // Read once, so all mixers are given the same start time however long each one takes to start.
    const NVAVTimestamp now = NVAVGetHostTime();
    NVAVResult firstFailure(NVAVResult::Ok);
    for (const auto& [mixerID, mixer] : mMixers) {
        NVAVResult result = mixer->StartMixing(now);
        if (!result.Succeeded()) {
            NPL_WRN("Couldn't start mixer <%s>", mixer->GetMixerID().c_str());
            if (firstFailure.Succeeded())
                firstFailure = result;
        } else {
            // One success is enough. With two mixers of which the first fails and the second
            // starts, the failure is logged, mixing counts as on and the call returns Ok.
            mIsMixing = true;
        }
    }
    // With an empty map the result is Ok but mIsMixing stays false, so a mixer created later does
    // not start by itself; StartMixing has to be called again.
    if (!mIsMixing)
        return mMixers.empty() ? NVAVResult(NVAVResult::Ok) : firstFailure;
    mProcessActivity->Begin();
    mActivityHeld = true;
    return NVAVResult(NVAVResult::Ok);
}

void NVTSAudioEngine::StopMixing()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    // This test and the one in StartMixing keep Begin and End of the process activity paired when
    // either method is called twice in a row.
    if (!mIsMixing)
        return;
    Lock lock(mMixersMutex);
    // Level metering is left as it is: a running loop goes on over the stopped mixers until
    // SetLevelMeteringEnabled(false).
    for (const auto& [mixerID, mixer] : mMixers)
        mixer->StopMixing();
    mProcessActivity->End();
    mActivityHeld = false;
    mIsMixing = false;
}

NVAVResult NVTSAudioEngine::SetLevelMeteringEnabled(bool enabled)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    if (!enabled) {
        // exchange returns the previous value, so device rest is re-evaluated on a real change and
        // not on a repeated call. The loop is not stopped here; its next pass sees the flag and
        // ends.
        if (mLevelMeteringEnabled.exchange(false))
            UpdateDeviceRest();
        return NVAVResult(NVAVResult::Ok);
    }
    if (!mIsMixing)
        return NVAVResult(NVAVResult::ErrInvalidState);
    if (!mLevelMeteringEnabled.exchange(true))
        UpdateDeviceRest();
    // mLevelMeteringEnabled is the wish, mLevelLoopRunning says whether a chain of passes exists.
    // Switching off and on again within one period finds the old chain alive, and it carries on
    // instead of a second one starting beside it.
    if (mLevelLoopRunning.exchange(true))
        return NVAVResult(NVAVResult::Ok);
    NPL_INF("start level metering");
    std::weak_ptr<NVTSAudioEngine> weakSelf = weak_from_this();
    mLevelsQueue->dispatch([weakSelf] {
        if (auto self = weakSelf.lock())
            self->LevelPass();
    });
    return NVAVResult(NVAVResult::Ok);
}

void NVTSAudioEngine::LevelPass()
{
    if (!mLevelMeteringEnabled) {
        mLevelLoopRunning = false;
        // Metering switched back on between the test above and the store found the loop still
        // running and started none: this pass goes on. (Both flags are sequentially consistent,
        // so one of the two sides always sees the other's store.)
        if (!mLevelMeteringEnabled || mLevelLoopRunning.exchange(true)) {
            // Reached when metering is still off, or when the exchange returned true:
            // SetLevelMeteringEnabled has then claimed the flag and queued a new chain, so this
            // one ends and a single chain remains.
            NPL_INF("stop level metering");
            return;
        }
    }
    {
        // Keeps mixers from being added or erased during the walk. Anyone changing the map waits
        // until all meters are refreshed.
        Lock lock(mMixersMutex);
        for (const auto& [mixerID, mixer] : mMixers)
            mixer->UpdateAudioLevels();
    }
    // The next pass one period later on the host clock; no thread sleeps meanwhile.
    std::weak_ptr<NVTSAudioEngine> weakSelf = weak_from_this();
    // 33333 microseconds times 1000 gives 33,333,000 ns. The delay counts from the end of this
    // pass, so the real period is that plus the time the pass took.
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, kLevelPeriodMicroseconds * int64_t(NSEC_PER_USEC)),
                   dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [weakSelf] {
                       auto self = weakSelf.lock();
                       if (!self)
                           return;
                       // The timer block runs on a global queue and only hands over; the metering
                       // work itself stays on the levels queue.
                       self->mLevelsQueue->dispatch([weakSelf] {
                           if (auto engine = weakSelf.lock())
                               engine->LevelPass();
                       });
                   });
}

void NVTSAudioEngine::RestartAllAudioGraphMixers()
{
    NPL_DBG("RestartAllAudioGraphMixers");
    for (const auto& [mixerID, mixer] : mMixers) {
        // The map holds the base type, while restarting the graph is called on
        // NVTSAudioGraphMixer, so mixers of another type are passed over.
        if (auto graphMixer = std::dynamic_pointer_cast<NVTSAudioGraphMixer>(mixer)) {
            NPL_DBG("Restarting Mixer with identifier %s", mixerID.c_str());
            graphMixer->RestartAudioGraph();
        }
    }
}

std::string NVTSAudioEngine::GetD2DescriptionString() const
{
    std::string text;
    for (const auto& [mixerID, mixer] : mMixers)
        if (auto graphMixer = std::dynamic_pointer_cast<NVTSAudioGraphMixer>(mixer))
            text += graphMixer->GetD2DescriptionString();
    return text;
}

void NVTSAudioEngine::PrintD2Description() const
{
    for (const auto& [mixerID, mixer] : mMixers)
        if (auto graphMixer = std::dynamic_pointer_cast<NVTSAudioGraphMixer>(mixer))
            std::puts(graphMixer->GetD2DescriptionString().c_str());
}

std::shared_ptr<NVTSAudioMixerBase> NVTSAudioEngine::GetMixerWithIdentifier(const std::string& mixerID) const
{
    auto found = mMixers.find(mixerID);
    return found == mMixers.end() ? nullptr : found->second;
}

void NVTSAudioEngine::UpdateMixersAfterInputIDChange(const std::shared_ptr<NVTSEngineConfiguration>& configuration,
                                                     const std::shared_ptr<NVTSInputConfiguration>& input,
                                                     const std::string& oldIdentifier)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    for (const auto& [mixerID, mixer] : mMixers)
        mixer->UpdateMixerAfterInputIDChange(configuration, input, oldIdentifier);
}

void NVTSAudioEngine::UpdateSettingsForInputFilterWithID(const std::string& inputID, const std::string& filterConfigID,
                                                         const std::vector<uint8_t>& settings)
{
    for (const auto& [mixerID, mixer] : mMixers)
        mixer->UpdateSettingsForInputFilterWithID(inputID, filterConfigID, settings);
}

std::shared_ptr<NVTSAudioPluginInstanceBase> NVTSAudioEngine::GetAudioPluginInstanceToEdit(const std::string& inputID,
                                                                                          const std::string& filterConfigID)
{
    std::shared_ptr<NVTSAudioPluginInstanceBase> any;
    // The order decides ties: the monitor mix wins when the effect is on in both mixes, and also
    // when it is on in neither.
    for (const char* mix : {NVTSSharedNames::kMixIDMonitor, NVTSSharedNames::kMixIDStream}) {
        auto instance = GetAudioPluginInstance(mix, inputID, filterConfigID);
        if (!instance)
            continue;
        const auto* plugin = dynamic_cast<const NVTSAudioPluginInstance*>(instance.get());
        UInt32 bypassed = 0;
        // In and out parameter: it must hold the buffer's size before the call.
        UInt32 size = sizeof bypassed;
        // An instance counts as on only if it is an audio unit whose bypass property could be read
        // and is 0. A failed read does not end the search; the instance just remains a fallback.
        if (plugin && plugin->mAudioUnit &&
            AudioUnitGetProperty(plugin->mAudioUnit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &bypassed,
                                 &size) == noErr &&
            bypassed == 0)
            return instance;
        // Keeps the first instance found. If the monitor's is bypassed and the stream's is on, the
        // stream's is returned above; if both are bypassed, the monitor's is returned below. Null
        // means neither mix has one.
        if (!any)
            any = std::move(instance);
    }
    return any;
}

std::shared_ptr<NVTSAudioPluginInstanceBase> NVTSAudioEngine::GetAudioPluginInstance(std::string mixerID,
                                                                                    std::string inputID,
                                                                                    std::string filterConfigID)
{
    auto mixer = GetMixerWithIdentifier(mixerID);
    return mixer ? mixer->GetAudioPluginInstance(inputID, filterConfigID) : nullptr;
}

void NVTSAudioEngine::SetMuteForInput(const std::string& inputID, const std::string& mixerID, bool muted,
                                      const std::shared_ptr<NVTSInputConfiguration>& input)
{
    if (!mIsMixing)
        return;
    auto mixer = GetMixerWithIdentifier(mixerID);
    if (!mixer)
        return;
    // The volume goes along with the mute state in both directions; without an input configuration
    // it is full volume, 1.0.
    const double volume = input ? input->GetVolumeForMixer(mixerID) : 1.0;
    mixer->SetMuteForInput(inputID, muted, volume);
}

void NVTSAudioEngine::SetMuteForOutput(bool muted, const std::shared_ptr<NVTSOutputConfiguration>& output)
{
    // Ignored while not mixing, unlike the volume and device setters below, which reach the mixer
    // in either state.
    if (!mIsMixing || !output)
        return;
    if (auto mixer = GetMixerWithIdentifier(output->mMixerID))
        mixer->SetMixerOutputMute(muted);
}

void NVTSAudioEngine::SetOutputVolumeForMixerWithID(const std::string& mixerID, double volume)
{
    if (auto mixer = GetMixerWithIdentifier(mixerID))
        mixer->SetMixerOutputLevel(volume);
}

void NVTSAudioEngine::SetOutputIdentifierForMixerWithID(const std::string& deviceID, NVTSEngineItemType itemType,
                                                        const std::string& mixerID)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    if (auto mixer = GetMixerWithIdentifier(mixerID))
        mixer->SetOutputIdentifier(deviceID, itemType);
}

void NVTSAudioEngine::SetSecondaryOutputIdentifierForMixerWithID(const std::string& deviceID,
                                                                 const std::string& mixerID)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    if (auto mixer = GetMixerWithIdentifier(mixerID))
        mixer->SetSecondaryOutputIdentifier(deviceID);
}

void NVTSAudioEngine::SetMonitorIdentifierForMixerWithID(const std::string& deviceID, const std::string& mixerID)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    if (auto mixer = GetMixerWithIdentifier(mixerID))
        mixer->SetMonitorIdentifier(deviceID);
}

void NVTSAudioEngine::RemoveMonitorDeviceForMixerWithID(const std::string& mixerID)
{
    if (auto mixer = GetMixerWithIdentifier(mixerID))
        mixer->SetMonitorIdentifier("");
}

std::string NVTSAudioEngine::GetMonitorIdentifierForMixerWithID(const std::string& mixerID) const
{
    auto mixer = GetMixerWithIdentifier(mixerID);
    auto monitor = mixer ? mixer->GetMonitoringOutput() : nullptr;
    // An empty result stands for an unknown mixer as well as for one without a monitoring output.
    return monitor ? monitor->GetIdentifier() : std::string();
}

void NVTSAudioEngine::GetCurrentSoundLevel(const std::string& inputID, const std::string& mixerID, double& left,
                                           double& right) const
{
    // Zeroed first, so the caller reads 0.0 on both channels, not stale values, when the mixer is
    // unknown or is not a graph mixer. The two level getters below do the same.
    left = right = 0.0;
    if (auto mixer = std::dynamic_pointer_cast<NVTSAudioGraphMixer>(GetMixerWithIdentifier(mixerID)))
        mixer->GetLevelsForInput(inputID, left, right);
}

void NVTSAudioEngine::GetCombinedSoundLevelsOfInputs(const std::set<std::string>& inputIDs, const std::string& mixerID,
                                                     double& left, double& right) const
{
    left = right = 0.0;
    if (auto mixer = std::dynamic_pointer_cast<NVTSAudioGraphMixer>(GetMixerWithIdentifier(mixerID)))
        mixer->GetCombinedLevelsForInputs(inputIDs, left, right);
}

void NVTSAudioEngine::GetCurrentOutputSoundLevel(const std::string& mixerID, double& left, double& right) const
{
    left = right = 0.0;
    if (auto mixer = std::dynamic_pointer_cast<NVTSAudioGraphMixer>(GetMixerWithIdentifier(mixerID)))
        mixer->GetLevelsForOutput(left, right);
}
