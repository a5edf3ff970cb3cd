/*
 * Runs one mix's audio graphs and keeps them matched to its configuration. RestartAudioGraph
 * builds a primary graph for the output and, where a monitoring output is set, a second graph for
 * that; both sit behind a relay in mAudioGraph, which takes the gain, filter, volume and level
 * calls. The input objects outlive the graphs and hold gain and filters, so a restart drops the
 * relay and rebuilds from them. While mAudioGraph is null, setters store what they can and the
 * next restart applies it. Configuration updates choose between a restart, new enabled flags and
 * no change.
 */
#include "mixing-engine/NVTSAudioGraphMixer.h"

#include "device-support/NVTSSharedNames.h"
#include "devices/NVTSDeviceObserverAppAudio.h"
#include "dispatch/Dispatch.h"
#include "mixer-config/model/NVTSEngineConfiguration.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixer-config/model/NVTSInputConfiguration.h"
#include "mixing-engine/NVTSAggreateAudioDeviceManager.h"
#include "mixing-engine/NVTSAudioEngineGraph.h"
#include "mixing-engine/NVTSAudioEngineGraphRelay.h"
#include "mixing-engine/NVTSAudioGraphMixerInput.h"
#include "mixing-engine/NVTSAudioOutputBase.h"
#include "mixing-engine/NVTSPluginParameterCommunication.h"
#include "portable-core/log/DebugPrint.h"

#include <algorithm>

namespace {
NPL_DBG_MODULE("NVTSAudioGraphMixer");

// Works on its own copy of the text: "a.b.c" gives "a_b_c" and the caller's string keeps its dots.
// In D2 a dot in a key means nesting, so an identifier with dots can't serve as a key unchanged.
std::string underscored(std::string text)
{
    std::replace(text.begin(), text.end(), '.', '_');
    return text;
}
}  // namespace

NVTSAudioGraphMixer::NVTSAudioGraphMixer(const std::string& name, const std::string& mixerID)
    : NVTSAudioMixerBase(name, mixerID)
{
    NVTSPluginParameterCommunication::getPluginParameterCommunicationInstance();
}

NVTSAudioGraphMixer::~NVTSAudioGraphMixer()
{
    // Stops the graph explicitly, so that stopping does not depend on this being the last
    // reference to it.
    if (mAudioGraph) {
        mAudioGraph->stop();
        mAudioGraph.reset();
    }
}

// Returns a copy of the list, in the order of mAudioInputs, without inputs of other types. Callers
// walk it with the lock released, and the shared pointers keep each input alive even if it leaves
// the mix meanwhile.
std::vector<std::shared_ptr<NVTSAudioGraphMixerInput>> NVTSAudioGraphMixer::GetGraphMixerInputs() const
{
    std::lock_guard<std::recursive_mutex> lock(mInputsMutex);
    std::vector<std::shared_ptr<NVTSAudioGraphMixerInput>> inputs;
    for (const auto& input : mAudioInputs)
        if (auto graphInput = std::dynamic_pointer_cast<NVTSAudioGraphMixerInput>(input))
            inputs.push_back(graphInput);
    return inputs;
}

// Returns null for an unknown identifier, which callers must check; if two inputs shared an
// identifier, the first would win.
std::shared_ptr<NVTSAudioGraphMixerInput> NVTSAudioGraphMixer::GetGraphMixerInputWithID(
    const std::string& identifier) const
{
    for (const auto& input : GetGraphMixerInputs())
        if (input->GetIdentifier() == identifier)
            return input;
    return {};
}

NVAVResult NVTSAudioGraphMixer::AudioUnitStart(NVAVTimestamp)
{
    // Both must hold to skip the work: a mix marked as running but left without a graph is built
    // again.
    if (mAudioGraph && IsAudioUnitRunning())
        return NVAVResult(NVAVResult::OkNoDataChanged);
    RestartAudioGraph();
    // Set even if RestartAudioGraph gave up for want of an output. SetOutputIdentifier rebuilds
    // only a running mix, so this is what lets an output that arrives later start the sound.
    mAudioUnitRunning = true;
    return NVAVResult(NVAVResult::Ok);
}

NVAVResult NVTSAudioGraphMixer::StartMixing(NVAVTimestamp startTime)
{
    AudioUnitStart(startTime);
    return NVAVResult(NVAVResult::Ok);
}

void NVTSAudioGraphMixer::StopMixing()
{
    if (!mAudioGraph && !IsAudioUnitRunning())
        return;
    mAudioGraph.reset();
    mAudioUnitRunning = false;
    // Comes after the graph is gone: the engine's UpdateDeviceRest skips a mix without a relay, so
    // from here on this mix calls for no device.
    NeedsChanged();
}

// Only makes the input; AddInputToMixerSource gives it a place in the running graphs. Returns null
// for a missing configuration or for a type other than the three accepted below.
std::shared_ptr<NVTSAudioInputBase> NVTSAudioGraphMixer::CreateInput(
    const std::shared_ptr<NVTSInputConfiguration>& configuration)
{
    if (!configuration)
        return {};
    const NVTSEngineItemType type = configuration->GetItemType();
    if (type != NVTSEngineItemTypeSystemDevice && type != NVTSEngineItemTypeVirtualDevice &&
        type != NVTSEngineItemTypeApplicationAudio) {
        NPL_ERR("unhandled input type %d", static_cast<int>(type));
        return {};
    }
    auto input = std::make_shared<NVTSAudioGraphMixerInput>(type, configuration->GetName());
    input->SetFilterConfigurations(configuration->GetFilterConfigurations());
    input->SetDefaultFilterConfigurations(configuration->GetDefaultFilterConfigurations());
    // Mute has no field of its own here, it is gain 0: a muted input with volume 0.8 gets mGain
    // 0.0. The 0.8 stays in the configuration, so whoever unmutes has to supply it again.
    input->mGain = configuration->GetMutedForMixer(mMixerID) ? 0.0 : configuration->GetVolumeForMixer(mMixerID);
    input->SetIdentifier(configuration->GetIdentifier());
    // Called last, so that it receives an input whose filters, gain and identifier are already
    // set.
    ConfigureNewInput(input);
    return input;
}

void NVTSAudioGraphMixer::AddInputToMixerSource(const std::shared_ptr<NVTSAudioInputBase>& input, int32_t)
{
    auto graphInput = std::dynamic_pointer_cast<NVTSAudioGraphMixerInput>(input);
    // Without a graph there is nothing to join: RestartAudioGraph takes its inputs from the mix's
    // list.
    if (!graphInput || !mAudioGraph)
        return;
    mAudioGraph->AddInput(graphInput);
    // Sends the input's own gain to the graph. Old and new gain are the same value here, so this
    // does not count as a raise and mInputRaised stays quiet.
    SetGainForInputWithIdentifier(graphInput->GetIdentifier(), graphInput->mGain);
}

void NVTSAudioGraphMixer::RemoveMixerNodeForInput(const std::shared_ptr<NVTSAudioInputBase>& input)
{
    auto graphInput = std::dynamic_pointer_cast<NVTSAudioGraphMixerInput>(input);
    if (!graphInput || !mAudioGraph)
        return;
    mAudioGraph->RemoveInputWithID(graphInput->GetIdentifier());
    NeedsChanged();
}

// Stores the gain on the input first and then passes it to the graph, so a gain set while there is
// no graph survives until the next restart.
void NVTSAudioGraphMixer::SetGainForInputWithIdentifier(std::string identifier, double gain)
{
    bool raised = false;
    if (auto input = GetGraphMixerInputWithID(identifier)) {
        // True only for a step up from silence: 0 to 0.5 is a raise, while 0.3 to 0.5 and 0.5 to 0
        // are not. It must be worked out before mGain is overwritten.
        raised = input->mGain <= 0 && gain > 0;
        input->mGain = gain;
    }
    if (mAudioGraph)
        mAudioGraph->SetGainForInputWithIdentifier(identifier, gain);
    // Runs on the calling thread, after mGain and the graph have the new gain, so the callee sees
    // the input as audible. The callback may be unset.
    if (raised && mInputRaised)
        mInputRaised(mMixerID, identifier);
    NeedsChanged();
}

// The volume to return to comes from the caller, as muting overwrites mGain with 0. Unmuting with
// volume 0.7 sets 0.7; unmuting with volume 0 leaves the input silent and is no raise.
void NVTSAudioGraphMixer::SetMuteForInput(const std::string& identifier, bool muted, double volume)
{
    SetGainForInputWithIdentifier(identifier, muted ? 0.0 : volume);
}

NVAVResult NVTSAudioGraphMixer::SetMixerOutputMute(bool muted)
{
    NVTSAudioMixerBase::SetMixerOutputMute(muted);
    if (mAudioGraph) {
        auto output = GetOutput();
        // Unmuting goes back to the output's level, or to full volume if the mix has no output.
        mAudioGraph->SetOutputVolume(muted ? 0.0f : float(output ? output->GetOutputLevel() : 1.0));
    }
    return NVAVResult(NVAVResult::Ok);
}

NVAVResult NVTSAudioGraphMixer::SetMixerOutputLevel(double level)
{
    NVTSAudioMixerBase::SetMixerOutputLevel(level);
    if (mAudioGraph) {
        auto output = GetOutput();
        // A level set while the output is muted must not make it audible: with mute on, level 0.6
        // sends 0 to the graph, and SetMixerOutputMute later passes on the output's level.
        mAudioGraph->SetOutputVolume(output && output->GetOutputMute() ? 0.0f : float(level));
    }
    return NVAVResult(NVAVResult::Ok);
}

// Makes a graph over the mix's current inputs but does not start it; the caller sets gains and
// volume first and then calls start.
std::shared_ptr<NVTSAudioEngineGraph> NVTSAudioGraphMixer::CreateAudioEngineGraph(const std::string& deviceID,
                                                                                  bool monitor)
{
    const std::string name = monitor ? mMixerID + " Monitor" : mMixerID;
    std::weak_ptr<NVTSAudioGraphMixer> weakSelf = weak_from_this();
    // Holds the mixer weakly, since the mixer owns the graph that receives this block and a strong
    // pointer could keep both alive for good. It schedules the restart rather than doing it here,
    // because RestartAudioGraph destroys the graph that may be making this call.
    StreamChangedBlock restart = [weakSelf](const std::string&) {
        NPL_INF("stream changed block called");
        if (auto self = weakSelf.lock())
            self->ScheduleRestart();
    };
    return std::make_shared<NVTSAudioEngineGraph>(GetGraphMixerInputs(), deviceID, name, restart, mEngineDelegate);
}

// Each call queues a restart of its own on the main queue; if the mixer is gone when the delay
// ends, nothing happens.
void NVTSAudioGraphMixer::ScheduleRestart()
{
    std::weak_ptr<NVTSAudioGraphMixer> weakSelf = weak_from_this();
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, kRestartDelayNanoseconds), dispatch_get_main_queue(), [weakSelf] {
        if (auto self = weakSelf.lock())
            self->RestartAudioGraph();
    });
}

// Sets up a monitor graph directly, as the relay does not have it yet and cannot forward calls to
// it. A filter is enabled only if its mActiveMixerIDs contains this mix: one active for mix A
// alone is switched off in mix B's monitor.
void NVTSAudioGraphMixer::ApplyEffectStatesToMonitor(const std::shared_ptr<NVTSAudioEngineGraph>& graph)
{
    for (const auto& input : GetGraphMixerInputs()) {
        graph->SetGainForInputWithIdentifier(input->GetIdentifier(), input->mGain);
        for (const auto& filter : input->mFilterConfigs)
            if (filter)
                graph->UpdateEnabledForInputFilterWithID(input->GetIdentifier(), filter->mFilterConfigID,
                                                         filter->mActiveMixerIDs.count(mMixerID) > 0);
    }
}

// Replaces all graphs of the mix. The order matters: old graph stopped, captures released, new
// graphs built, gains and volume set, started, and only then published in mAudioGraph.
void NVTSAudioGraphMixer::RestartAudioGraph()
{
    std::set<std::string> activeIDs;
    if (mAudioGraph) {
        // Read before the old graph goes, as it is needed for the notice at the end; on a first
        // start the set stays empty.
        activeIDs = mAudioGraph->GetActiveFilterConfigIDs();
        mAudioGraph->stop();
        mAudioGraph.reset();
    }
    auto output = GetOutput();
    // The old graph is already gone here, so a mix whose output was cleared stays without one
    // until a later restart finds an output.
    if (!output || output->GetIdentifier().empty()) {
        NPL_INF("canceled restarting audio graph");
        return;
    }
    // Captures of this mix's applications restart with the new graphs; one another mix still
    // plays stays as it is.
    for (const auto& input : GetGraphMixerInputs())
        if (input->GetItemType() == NVTSEngineItemTypeApplicationAudio && !input->GetApplicationSharedWithOtherInput())
            NVTSDeviceObserverAppAudio::DeactivateAppAudioDevice(input->GetIdentifier());
    NPL_INF("restarting audio graph %s", mMixerID.c_str());

    std::shared_ptr<NVTSAudioEngineGraph> primary = CreateAudioEngineGraph(output->GetIdentifier(), false);
    std::shared_ptr<NVTSAudioEngineGraph> monitorGraph;
    auto monitor = GetMonitoringOutput();
    if (monitor && !monitor->GetIdentifier().empty()) {
        monitorGraph = CreateAudioEngineGraph(monitor->GetIdentifier(), true);
        ApplyEffectStatesToMonitor(monitorGraph);
    }
    auto relay = std::make_shared<NVTSAudioEngineGraphRelay>(primary, monitorGraph);
    // Gains and output volume are set before start, so the first audio already plays at the stored
    // values.
    for (const auto& input : GetGraphMixerInputs())
        relay->SetGainForInputWithIdentifier(input->GetIdentifier(), input->mGain);
    relay->SetOutputVolume(output->GetOutputMute() ? 0.0f : float(output->GetOutputLevel()));
    relay->start();
    // Published only once started: other callers find either no graph or one that runs.
    // NeedsChanged follows, because the mix's devices are read from this graph.
    mAudioGraph = relay;
    NeedsChanged();
    // Posted last, so that whoever reacts by asking the mixer for a filter's plug-in reaches the
    // new graph.
    NVTSAudioEngineGraphRelay::PostAudioNodeChanged(activeIDs);
}

void NVTSAudioGraphMixer::SetOutputIdentifier(const std::string& identifier, NVTSEngineItemType itemType)
{
    auto output = GetOutput();
    NPL_DBG("setting output id for mixer %s to %s (old: %s)", mMixerID.c_str(), identifier.c_str(),
            output ? output->GetIdentifier().c_str() : "");
    // An unchanged output must not interrupt the sound, as any change below rebuilds the graphs of
    // a running mix.
    if (output && output->GetIdentifier() == identifier)
        return;
    NVTSAudioMixerBase::SetOutputIdentifier(identifier, itemType);
    if (!IsAudioUnitRunning())
        return;
    // The aggregate gets the delayed restart; for any other output the graphs are rebuilt before
    // this returns, which SetSecondaryOutputIdentifier relies on when it leaves the aggregate.
    if (identifier == NVTSSharedNames::kAggregateOutputUID)
        ScheduleRestart();
    else
        RestartAudioGraph();
}

// Swaps the monitor graph alone, so the primary graph plays on without a break. If the mix is not
// running, the identifier is only stored and RestartAudioGraph uses it later.
void NVTSAudioGraphMixer::SetMonitorIdentifier(const std::string& identifier)
{
    auto monitor = GetMonitoringOutput();
    if (monitor && monitor->GetIdentifier() == identifier)
        return;
    NVTSAudioMixerBase::SetMonitorIdentifier(identifier);
    auto relay = std::dynamic_pointer_cast<NVTSAudioEngineGraphRelay>(mAudioGraph);
    if (!IsAudioUnitRunning() || !relay)
        return;
    monitor = GetMonitoringOutput();
    if (monitor && !monitor->GetIdentifier().empty()) {
        if (relay->GetMonitorGraph())
            relay->GetMonitorGraph()->stop();
        // The old monitor graph is stopped and released before its successor is made, so the two
        // never run side by side.
        relay->SetMonitorGraph(nullptr);
        std::shared_ptr<NVTSAudioEngineGraph> graph = CreateAudioEngineGraph(monitor->GetIdentifier(), true);
        ApplyEffectStatesToMonitor(graph);
        relay->SetMonitorGraph(graph);
        // A new graph does not know the mix's volume; the relay's current value also carries a
        // mute, as 0.
        graph->SetOutputVolume(relay->GetOutputVolume());
        graph->start();
    } else {
        relay->SetMonitorGraph(nullptr);
    }
    NeedsChanged();
}

// Changing from device A to B on a running mix goes through these steps: the output moves to the
// stream output with an immediate restart, the aggregate of A is destroyed, one of B and the
// stream output is created, and the output moves to it with a delayed restart.
void NVTSAudioGraphMixer::SetSecondaryOutputIdentifier(const std::string& identifier)
{
    if (identifier == mSecondaryOutputID)
        return;
    if (mMixerID != NVTSSharedNames::kMixIDStream) {
        NPL_WRN("secondary output %s ignored for mixer %s: only the stream mix has one", identifier.c_str(),
                mMixerID.c_str());
        return;
    }
    NPL_DBG("setting secondary output id to %s", identifier.c_str());
    // Stored before the aggregate is made, so a failed creation is not tried again at every update
    // with the same identifier; GetOutputIdentifierWithSecondaryOutput recognises that case by it.
    mSecondaryOutputID = identifier;
    if (NVTSAggreateAudioDeviceManager::GetHasDeviceWithUID(NVTSSharedNames::kAggregateOutputUID)) {
        // Must come before the destruction, so that no graph still plays on the aggregate when it
        // disappears.
        SetOutputIdentifier(NVTSSharedNames::kStreamOutputUID, NVTSEngineItemTypeVirtualDevice);
        NVTSAggreateAudioDeviceManager::DestroyAggregateDeviceWithUID(NVTSSharedNames::kAggregateOutputUID);
    }
    if (identifier.empty())
        return;
    OSStatus status = NVTSAggreateAudioDeviceManager::CreateAggregateDevice(NVTSSharedNames::kAggregateOutputUID, NVTSSharedNames::kAggregateOutputName,
                                                                           identifier, NVTSSharedNames::kStreamOutputUID);
    // If the aggregate could not be made, the mix plays on the stream output alone.
    SetOutputIdentifier(status == 0 ? std::string(NVTSSharedNames::kAggregateOutputUID) : std::string(NVTSSharedNames::kStreamOutputUID),
                        NVTSEngineItemTypeVirtualDevice);
}

std::string NVTSAudioGraphMixer::GetOutputIdentifierWithSecondaryOutput(const std::string& outputID,
                                                                       const std::string& secondaryID)
{
    if (mMixerID != NVTSSharedNames::kMixIDStream)
        return outputID;  // the warning comes with SetSecondaryOutputIdentifier
    // The same secondary output without its aggregate: creation failed before, the fallback holds.
    if (secondaryID == mSecondaryOutputID &&
        !NVTSAggreateAudioDeviceManager::GetHasDeviceWithUID(NVTSSharedNames::kAggregateOutputUID))
        return NVTSSharedNames::kStreamOutputUID;
    // Also the answer for a new secondary output whose aggregate does not exist yet:
    // SetSecondaryOutputIdentifier creates it afterwards or falls back.
    return NVTSSharedNames::kAggregateOutputUID;
}

// A bypass for this mix empties the list for application and virtual inputs, while a system device
// keeps its filters regardless. The configuration must not be null.
std::vector<std::shared_ptr<NVTSFilterConfiguration>> NVTSAudioGraphMixer::EffectiveFilters(
    NVTSEngineItemType itemType, const std::shared_ptr<NVTSInputConfiguration>& configuration) const
{
    if (itemType != NVTSEngineItemTypeSystemDevice && configuration->GetAllFiltersAreBypassedForMixer(mMixerID))
        return {};
    return configuration->GetFilterConfigurations();
}

void NVTSAudioGraphMixer::updateWithConfiguration(const std::shared_ptr<NVTSEngineConfiguration>& configuration)
{
    if (!configuration)
        return;
    auto before = GetOutput();
    // Copied as text before the base class updates, since the output object may itself be changed
    // by that call.
    const std::string oldOutputID = before ? before->GetIdentifier() : std::string();
    NVTSAudioMixerBase::updateWithConfiguration(configuration);

    bool restart = false;
    bool bypassUpdate = false;
    auto output = GetOutput();
    if (output && output->GetIdentifier() != oldOutputID) {
        // The aggregate device is made below; its restart is already scheduled.
        restart = output->GetIdentifier() != NVTSSharedNames::kAggregateOutputUID;
    } else {
        for (const auto& inputConfiguration : configuration->GetPlainInputsDeep()) {
            auto input = inputConfiguration ? GetGraphMixerInputWithID(inputConfiguration->GetIdentifier()) : nullptr;
            if (!input)
                continue;
            // 0 leaves the input alone, 4 is met by new enabled flags, and any other value calls
            // for a restart. With results 4, 0 and 1 for three inputs, both flags end up set and
            // the restart wins below.
            const int change = NVTSFilterConfiguration::GetFilterConfigChangeType(
                input->mFilterConfigs, EffectiveFilters(input->GetItemType(), inputConfiguration));
            if (change == 0)
                continue;
            if (change == 4) {
                bypassUpdate = true;
                continue;
            }
            restart = true;
            break;
        }
    }
    if (IsAudioUnitRunning()) {
        if (restart)
            RestartAudioGraph();
        else if (bypassUpdate)
            UpdateFiltersBypassedSetting(configuration);
    }
    // Follows the restart decision because it can move the output again. Returned inputs come
    // last, so they join the graphs that are left after these changes.
    SetSecondaryOutputIdentifier(configuration->GetSecondaryOutputIDForMixerID(mMixerID));
    TakeBackReturnedInputs();
}

// A device input whose device was missing when the graphs were built has no slot: it joins them
// once its device is back (an update follows every change of the system's devices).
void NVTSAudioGraphMixer::TakeBackReturnedInputs()
{
    auto relay = std::dynamic_pointer_cast<NVTSAudioEngineGraphRelay>(mAudioGraph);
    if (!IsAudioUnitRunning() || !relay || !relay->GetPrimaryGraph())
        return;
    const auto inputs = GetGraphMixerInputs();
    // Inputs past the graph's limit are not considered. An input is passed over if it is
    // application audio, already has a slot (index 0 or higher), or its device is still missing
    // (device ID 0).
    for (size_t i = 0; i < inputs.size() && i < size_t(NVTSAudioEngineGraph::kMaxGraphInputs); ++i) {
        const auto& input = inputs[i];
        if (input->GetItemType() == NVTSEngineItemTypeApplicationAudio ||
            relay->GetPrimaryGraph()->GetIndexOfInputWithID(input->GetIdentifier()) >= 0 ||
            NVTSAudioEngineGraph::GetAudioDeviceIDForInputDeviceID(mEngineDelegate, input->GetIdentifier()) == 0)
            continue;
        NPL_INF("input %s is back: it joins mix %s", input->GetIdentifier().c_str(), mMixerID.c_str());
        AddInputToMixerSource(input, 0);
    }
}

// Compares the input's stored filters with those in effect for this mix and sends the graph the
// smallest update: flags alone for 4, the whole list otherwise.
void NVTSAudioGraphMixer::UpdateAudioFiltersForInput(const std::shared_ptr<NVTSAudioInputBase>& input,
                                                     const std::shared_ptr<NVTSInputConfiguration>& configuration)
{
    if (!input || !configuration)
        return;
    auto graphInput = GetGraphMixerInputWithID(input->GetIdentifier());
    if (!graphInput)
        return;
    std::vector<std::shared_ptr<NVTSFilterConfiguration>> filters =
        EffectiveFilters(input->GetItemType(), configuration);
    const int change = NVTSFilterConfiguration::GetFilterConfigChangeType(graphInput->mFilterConfigs, filters);
    if (change == 0)
        return;
    if (mAudioGraph) {
        if (change == 4) {
            for (const auto& filter : filters)
                mAudioGraph->UpdateEnabledForInputFilterWithID(input->GetIdentifier(), filter->mFilterConfigID,
                                                               filter->mActiveMixerIDs.count(mMixerID) > 0);
        } else {
            mAudioGraph->UpdateFiltersForInputWithID(input->GetIdentifier(), filters);
        }
    }
    // Stored even without a graph, so that the next restart builds with these filters and the next
    // comparison starts from them.
    graphInput->SetFilterConfigurations(filters);
}

// Goes to the shared plug-in communication object, not to the graph, so it works whether or not
// the mix is running.
void NVTSAudioGraphMixer::UpdateDefaultAudioFiltersForInput(const std::shared_ptr<NVTSInputConfiguration>& configuration)
{
    if (!configuration)
        return;
    auto* communication = NVTSPluginParameterCommunication::getPluginParameterCommunicationInstance();
    for (const auto& filter : configuration->GetDefaultFilterConfigurations())
        communication->setDefaultPluginState(filter, configuration->GetIdentifier());
}

void NVTSAudioGraphMixer::UpdateFiltersBypassedSetting(const std::shared_ptr<NVTSEngineConfiguration>& configuration)
{
    if (!mAudioGraph || !configuration)
        return;
    // The graphs' inputs carry the identifiers of plain inputs, so those are the ones walked.
    for (const auto& inputConfiguration : configuration->GetPlainInputsDeep())
        if (inputConfiguration)
            for (const auto& filter : inputConfiguration->GetFilterConfigurations())
                mAudioGraph->UpdateEnabledForInputFilterWithID(inputConfiguration->GetIdentifier(),
                                                               filter->mFilterConfigID,
                                                               filter->mActiveMixerIDs.count(mMixerID) > 0);
}

std::shared_ptr<NVTSAudioPluginInstanceBase> NVTSAudioGraphMixer::GetAudioPluginInstance(
    const std::string& inputID, const std::string& filterConfigID)
{
    return mAudioGraph ? mAudioGraph->GetAudioPluginInstance(inputID, filterConfigID) : nullptr;
}

void NVTSAudioGraphMixer::UpdateSettingsForInputFilterWithID(const std::string& inputID,
                                                             const std::string& filterConfigID,
                                                             const std::vector<uint8_t>& settings)
{
    if (mAudioGraph)
        mAudioGraph->UpdateSettingsForInputFilterWithID(inputID, filterConfigID, settings);
}

// Without a graph, left and right are not written, so the caller has to initialise them; the other
// level getters behave the same way.
void NVTSAudioGraphMixer::GetLevelsForInput(const std::string& inputID, double& left, double& right) const
{
    if (mAudioGraph)
        mAudioGraph->GetLevelsForInput(inputID, left, right);
}

void NVTSAudioGraphMixer::GetCombinedLevelsForInputs(const std::set<std::string>& inputIDs, double& left,
                                                     double& right) const
{
    if (mAudioGraph)
        mAudioGraph->GetCombinedLevelsForInputs(inputIDs, left, right);
}

void NVTSAudioGraphMixer::GetLevelsForOutput(double& left, double& right) const
{
    if (mAudioGraph)
        mAudioGraph->GetLevelsForOutput(left, right);
}

// For mix "a.b" the text opens with "NVTSAudioGraphMixer_a_b: Mixer a_b {". A mix without a graph
// yields an empty block, which is still complete.
std::string NVTSAudioGraphMixer::GetD2DescriptionString() const
{
    const std::string name = underscored(mMixerID);
    std::string text = "NVTSAudioGraphMixer_" + name + ": Mixer " + name + " {\n";
    if (mAudioGraph)
        text += mAudioGraph->GetD2DescriptionString(name, mMixerID, "Relay Mixer");
    text += "}\n";
    return text;
}
