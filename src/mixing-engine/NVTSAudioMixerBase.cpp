/*
 * Keeps the inputs, mixer nodes and outputs of one mix in step with the engine configuration. An
 * update settles the outputs first, then drops inputs that have gone, adds new ones, and finally
 * hands each input to the effect hooks. Producing sound is left to virtual hooks, whose versions
 * here do nothing or return empty results, so a subclass supplies inputs, nodes, gains and levels.
 * Inputs, nodes and outputs have a recursive mutex each; where they nest, the order is inputs,
 * nodes, output, and new code must keep it to avoid a deadlock.
 */
#include "mixing-engine/NVTSAudioMixerBase.h"

#include "device-support/NVTSSharedNames.h"
#include "mixer-config/model/NVTSEngineConfiguration.h"
#include "mixer-config/model/NVTSInputConfiguration.h"
#include "mixer-config/model/NVTSOutputConfiguration.h"
#include "mixing-engine/NVTSAudioInputBase.h"
#include "mixing-engine/NVTSAudioMixerNodeBase.h"
#include "mixing-engine/NVTSAudioOutput.h"
#include "portable-core/log/DebugPrint.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
NPL_DBG_MODULE("NVTSAudioMixerBase");

using Lock = std::lock_guard<std::recursive_mutex>;
}

NVTSAudioMixerBase::NVTSAudioMixerBase(const std::string& name, const std::string& mixerID) : mMixerID(mixerID)
{
    (void)name;
    // Needs mMixerID, which the initializer list has set by now, for the placeholder output
    // configurations.
    InitMixerNodeSlots();
}

NVTSAudioMixerBase::~NVTSAudioMixerBase()
{
    // Fixes the order of release, monitoring output first, whatever the order in which the members
    // are declared.
    mMonitoringOutput.reset();
    mOutput.reset();
}

void NVTSAudioMixerBase::InitMixerNodeSlots()
{
    for (unsigned slot = 0; slot < kMixerNodeSlots; ++slot)
        InitMixerNodeSlot(slot);
}

// Fills the slot with a placeholder node instead of leaving it null. Slot index -1 marks it as
// free: GetFreeMixerNodeSlot looks for that value, and EnumerateMixerNodes skips such nodes.
void NVTSAudioMixerBase::InitMixerNodeSlot(unsigned slot)
{
    if (slot >= kMixerNodeSlots)
        return;
    auto input = std::make_shared<NVTSInputConfiguration>("fake", "fake", NVTSEngineItemTypeVirtualDevice);
    auto output = std::make_shared<NVTSOutputConfiguration>("fake", "fake", NVTSEngineItemTypeVirtualDevice, mMixerID);
    auto node = std::make_shared<NVTSAudioMixerNodeBase>(input, output, "fakeMixerID");
    node->SetSlotIndex(-1);
    mMixerNodes[slot] = node;
}

// Returns the lowest free slot, or -1 when none is free. It takes no lock and reserves nothing, so
// a caller must hold the nodes mutex from this call until the node is stored.
int32_t NVTSAudioMixerBase::GetFreeMixerNodeSlot() const
{
    for (int32_t slot = 0; slot < kMixerNodeSlots; ++slot)
        if (mMixerNodes[slot] && mMixerNodes[slot]->GetSlotIndex() == -1)
            return slot;
    return -1;
}

// Compares pointers, not identifiers, and returns the position in the array rather than the index
// the node itself reports.
int32_t NVTSAudioMixerBase::GetMixerNodeSlotForMixerNode(const std::shared_ptr<NVTSAudioMixerNodeBase>& node) const
{
    if (!node)
        return -1;
    for (int32_t slot = 0; slot < kMixerNodeSlots; ++slot)
        if (mMixerNodes[slot] == node)
            return slot;
    return -1;
}

std::shared_ptr<NVTSAudioMixerNodeBase> NVTSAudioMixerBase::GetMixerNodeWithID(const std::string& identifier) const
{
    // Recursive, so CreateMixerNodeForInput can call this while it already holds the mutex.
    Lock lock(mMixerNodesMutex);
    for (const auto& node : mMixerNodes)
        if (node && node->mIdentifier == identifier)
            return node;
    return {};
}

int32_t NVTSAudioMixerBase::GetMixerNodeSlotForInput(const std::shared_ptr<NVTSAudioInputBase>& input) const
{
    if (!input)
        return -1;
    auto node = GetMixerNodeWithID(input->GetIdentifier());
    // A node with index -1 counts as no node, so a placeholder's position is not handed out as an
    // input's slot.
    if (!node || node->GetSlotIndex() == -1)
        return -1;
    return GetMixerNodeSlotForMixerNode(node);
}

// Calls f for each occupied slot in ascending order until f sets its flag to true. The nodes mutex
// is held during the calls, so f may use the node lookups on this thread but should be short and
// must not wait for a thread that needs the mutex.
void NVTSAudioMixerBase::EnumerateMixerNodes(
    const std::function<void(const std::shared_ptr<NVTSAudioMixerNodeBase>&, bool*)>& f)
{
    Lock lock(mMixerNodesMutex);
    for (const auto& node : mMixerNodes) {
        if (!node || node->GetSlotIndex() == -1)
            continue;
        bool stop = false;
        f(node, &stop);
        if (stop)
            break;
    }
}

void NVTSAudioMixerBase::UpdateAudioLevels()
{
    if (!GetNeedsAudioLevelUpdates())
        return;
    // A query without a reading (NaN) leaves the meter as it is.
    EnumerateMixerNodes([this](const std::shared_ptr<NVTSAudioMixerNodeBase>& node, bool*) {
        for (int32_t channel = 0; channel < 2; ++channel) {
            double level = GetVULevelForMixerNode(node, channel);
            if (!std::isnan(level))
                node->SetVULevel(level, channel);
        }
    });
    // The local pointer keeps the output alive through the loop, even if another thread replaces
    // it after the lock in GetOutput is released.
    std::shared_ptr<NVTSAudioOutputBase> output = GetOutput();
    if (output) {
        for (int32_t channel = 0; channel < 2; ++channel) {
            double level = GetOutputVULevel(channel);
            if (!std::isnan(level))
                output->SetVULevel(level, channel);
        }
    }
}

std::shared_ptr<NVTSAudioInputBase> NVTSAudioMixerBase::GetInput(
    const std::shared_ptr<NVTSInputConfiguration>& configuration) const
{
    if (!configuration)
        return {};
    return GetInputWithID(configuration->GetIdentifier());
}

std::shared_ptr<NVTSAudioInputBase> NVTSAudioMixerBase::GetInputWithID(const std::string& identifier) const
{
    Lock lock(mInputsMutex);
    for (const auto& input : mAudioInputs)
        if (input && input->GetIdentifier() == identifier)
            return input;
    return {};
}

// Creates the input and appends it to the list, without starting it, giving it a node or checking
// for a duplicate identifier. Callers do these steps; an empty result means that nothing was
// added.
std::shared_ptr<NVTSAudioInputBase> NVTSAudioMixerBase::AddInputToMixer(
    const std::shared_ptr<NVTSInputConfiguration>& configuration)
{
    std::shared_ptr<NVTSAudioInputBase> input = CreateInput(configuration);
    if (input)
        AddInput(input);
    return input;
}

// Gives the input the buffer size stored at this moment. A later SetBufferSizeMSec does not reach
// inputs configured before it.
void NVTSAudioMixerBase::ConfigureNewInput(const std::shared_ptr<NVTSAudioInputBase>& input)
{
    if (input)
        input->SetBufferSizeMSec(mInputBufferSizeMSec);
}

std::shared_ptr<NVTSAudioOutputBase> NVTSAudioMixerBase::GetOutput() const
{
    Lock lock(mOutputMutex);
    return mOutput;
}

std::shared_ptr<NVTSAudioOutputBase> NVTSAudioMixerBase::GetMonitoringOutput() const
{
    Lock lock(mOutputMutex);
    return mMonitoringOutput;
}

// Ignores both identifiers: here every mix with a secondary output plays into the aggregate
// device. A subclass can choose by mix or by device.
std::string NVTSAudioMixerBase::GetOutputIdentifierWithSecondaryOutput(const std::string&, const std::string&)
{
    return NVTSSharedNames::kAggregateOutputUID;
}

// Brings the mix in line with the configuration and can be repeated: inputs that stay are only
// updated, not created again. A null configuration changes nothing.
void NVTSAudioMixerBase::updateWithConfiguration(const std::shared_ptr<NVTSEngineConfiguration>& configuration)
{
    if (!configuration)
        return;
    const std::string outputID = configuration->GetOutputIDForMixerID(mMixerID);
    std::shared_ptr<NVTSOutputConfiguration> output = configuration->getOutputWithID(outputID, false).lock();
    const std::string secondaryID = configuration->GetSecondaryOutputIDForMixerID(mMixerID);
    const NVTSEngineItemType outputType = output ? output->GetItemType() : NVTSEngineItemType(0);

    // One replacement with the final device: a mix with a secondary output does not pass
    // through its configured output on every update (a subclass restarts on each change).
    const bool available = output && output->GetIsAvailable();
    std::string target = available ? outputID : std::string();
    NVTSEngineItemType targetType = available ? outputType : NVTSEngineItemType(0);
    // The secondary output counts even when the main one is unavailable. For a main output "A"
    // that is unavailable and a secondary "S", target goes from "" to whatever the hook returns
    // for ("", "S"), here the aggregate's UID, and the type is again that of "A".
    if (!secondaryID.empty()) {
        target = GetOutputIdentifierWithSecondaryOutput(target, secondaryID);
        targetType = outputType;
    }
    // Must come before UpdateOutput, which writes volume and mute into the current output and
    // would otherwise set them on the one about to be replaced.
    SetOutputIdentifier(target, targetType);
    SetMonitorIdentifier(output ? output->mMonitorDeviceID : std::string());
    if (output)
        UpdateOutput(output);

    // Held to the end of the function, including the hook calls. GetInput and AddInput lock the
    // same mutex again, which works only because it is recursive.
    Lock lock(mInputsMutex);
    // Collected first and erased afterwards, because erasing from mAudioInputs inside the loop
    // over it would invalidate the loop's iterator.
    std::vector<std::shared_ptr<NVTSAudioInputBase>> removals;
    for (const auto& input : mAudioInputs) {
        // The plain input, as below where inputs are added: a group may carry its member's
        // identifier and stay available when the member has gone (an application that ended).
        auto inputConfiguration = configuration->GetChildInputWithID(input->GetIdentifier()).lock();
        if (inputConfiguration && inputConfiguration->GetIsAvailable())
            continue;
        if (IsAudioUnitRunning()) {
            // The input is taken out of the mix before it is stopped, so the mix lets go of it
            // while it is still running.
            RemoveInputSourceFromMixer(input);
            input->AudioUnitStop();
        }
        RemoveMixerNodeForInput(input);
        removals.push_back(input);
    }
    for (const auto& removed : removals) {
        auto it = std::find_if(mAudioInputs.begin(), mAudioInputs.end(), [&](const auto& input) {
            return input->GetIdentifier() == removed->GetIdentifier();
        });
        if (it != mAudioInputs.end())
            mAudioInputs.erase(it);
    }

    for (const auto& inputConfiguration : configuration->GetPlainInputsDeep()) {
        if (!inputConfiguration || !inputConfiguration->GetIsAvailable())
            continue;
        // An input that is already in the mix only gets its volume and mute again. A new one gets
        // them in CreateMixerNodeForInput, once it has a node.
        if (GetInput(inputConfiguration)) {
            UpdateInput(inputConfiguration);
            continue;
        }
        std::shared_ptr<NVTSAudioInputBase> input = AddInputToMixer(inputConfiguration);
        if (!input)
            continue;
        // The node has to exist before the source is added, since the slot passed below is looked
        // up through it. Without a node that slot is -1, which an override of
        // AddInputToMixerSource must accept.
        CreateMixerNodeForInput(input, configuration);
        if (IsAudioUnitRunning()) {
            input->AudioUnitStart(NVAVGetHostTime());
            AddInputToMixerSource(input, GetMixerNodeSlotForInput(input));
        }
    }

    // Iterates over a copy: the mutex is recursive, so an effect hook that adds or removes inputs
    // on this thread would otherwise invalidate the loop.
    const auto inputs = mAudioInputs;
    for (const auto& input : inputs) {
        auto inputConfiguration = configuration->getInputWithID(input->GetIdentifier()).lock();
        // The configuration is passed on unchecked and is null when the lookup finds nothing, so
        // overrides of both effect hooks must handle null.
        UpdateAudioFiltersForInput(input, inputConfiguration);
        const NVTSEngineItemType type = input->GetItemType();
        if (type == NVTSEngineItemTypeSystemDevice || type == NVTSEngineItemTypeInternalDevice)
            UpdateDefaultAudioFiltersForInput(inputConfiguration);
    }
}

void NVTSAudioMixerBase::UpdateAudioFiltersForInput(const std::shared_ptr<NVTSAudioInputBase>&,
                                                    const std::shared_ptr<NVTSInputConfiguration>&)
{
}

void NVTSAudioMixerBase::UpdateDefaultAudioFiltersForInput(const std::shared_ptr<NVTSInputConfiguration>&) {}

// Sets volume first and mute last, because mute is expressed as gain 0. For volume 0.8 and muted,
// the gain becomes 0.8 and then 0; in the reverse order the muted input would end at 0.8.
void NVTSAudioMixerBase::UpdateInput(const std::shared_ptr<NVTSInputConfiguration>& configuration)
{
    if (!configuration)
        return;
    const double volume = configuration->GetVolumeForMixer(mMixerID);
    const bool muted = configuration->GetMutedForMixer(mMixerID);
    SetGainForInputWithIdentifier(configuration->GetIdentifier(), volume);
    SetMuteForInput(configuration->GetIdentifier(), muted, volume);
}

void NVTSAudioMixerBase::CreateMixerNodeForInput(const std::shared_ptr<NVTSAudioInputBase>& input,
                                                 const std::shared_ptr<NVTSEngineConfiguration>& configuration)
{
    if (!input || !configuration)
        return;
    // Covers both the search for an existing node and the store into the slot, so two threads
    // cannot both create a node for the same identifier.
    Lock lock(mMixerNodesMutex);
    const std::string identifier = input->GetIdentifier();
    auto inputConfiguration = configuration->getInputWithID(identifier).lock();
    if (GetMixerNodeWithID(identifier))
        return;
    std::shared_ptr<NVTSOutputConfiguration> outputConfiguration;
    // Looked up by the identifier of the output in use, not the configured one. It stays null when
    // there is no output or the configuration does not know that identifier, so CreateMixerNode
    // must accept null for either argument.
    if (auto output = GetOutput())
        outputConfiguration = configuration->getOutputWithID(output->GetIdentifier(), false).lock();
    std::shared_ptr<NVTSAudioMixerNodeBase> node = CreateMixerNode(inputConfiguration, outputConfiguration);
    if (!node)
        return;
    // The node chooses its own slot in CreateMixerNode. An index outside 0 to kMixerNodeSlots - 1
    // is not stored in the array, but the input still records it.
    const int32_t slot = node->GetSlotIndex();
    if (slot >= 0 && slot < kMixerNodeSlots)
        mMixerNodes[slot] = node;
    input->mMixerNodeSlot = slot;
    if (inputConfiguration)
        SetMuteForInput(identifier, inputConfiguration->GetMutedForMixer(mMixerID),
                        inputConfiguration->GetVolumeForMixer(mMixerID));
}

// Replaces the input object instead of renaming it: the old one is detached, stopped and erased,
// then a new one is built from the configuration. If no new one can be created, the old one is
// gone all the same.
void NVTSAudioMixerBase::UpdateMixerAfterInputIDChange(const std::shared_ptr<NVTSEngineConfiguration>& configuration,
                                                       const std::shared_ptr<NVTSInputConfiguration>& input,
                                                       const std::string& oldIdentifier)
{
    if (std::shared_ptr<NVTSAudioInputBase> old = GetInputWithID(oldIdentifier)) {
        if (IsAudioUnitRunning()) {
            RemoveInputSourceFromMixer(old);
            old->AudioUnitStop();
        }
        Lock lock(mInputsMutex);
        auto it = std::find(mAudioInputs.begin(), mAudioInputs.end(), old);
        if (it != mAudioInputs.end())
            mAudioInputs.erase(it);
    }
    std::shared_ptr<NVTSAudioInputBase> added = AddInputToMixer(input);
    if (!added)
        return;
    // If ChangeMixerNodeInputID has already given the node the new identifier, this call finds it
    // and leaves it as it is, and GetMixerNodeSlotForInput below still returns its slot.
    CreateMixerNodeForInput(added, configuration);
    if (IsAudioUnitRunning()) {
        added->AudioUnitStart(NVAVGetHostTime());
        AddInputToMixerSource(added, GetMixerNodeSlotForInput(added));
    }
}

// Renames the first node with the old identifier. Returns Ok even when there is none, so the
// result does not tell whether anything changed.
NVAVResult NVTSAudioMixerBase::ChangeMixerNodeInputID(const std::string& oldIdentifier, const std::string& newIdentifier)
{
    Lock lock(mMixerNodesMutex);
    for (const auto& node : mMixerNodes) {
        if (node && node->mIdentifier == oldIdentifier) {
            node->mIdentifier = newIdentifier;
            break;
        }
    }
    return NVAVResult(NVAVResult::Ok);
}

void NVTSAudioMixerBase::SetOutputIdentifier(const std::string& identifier, NVTSEngineItemType itemType)
{
    (void)itemType;
    Lock lock(mOutputMutex);
    // An unchanged identifier leaves the output running, so repeated configuration updates do not
    // interrupt the sound.
    if (mOutput && mOutput->GetIdentifier() == identifier)
        return;
    std::shared_ptr<NVTSAudioOutputBase> old = mOutput;
    if (old) {
        old->AudioUnitStop();
        mOutput.reset();
    }
    // An empty identifier leaves the mix without an output. Level and mute go with the old one,
    // and the next output gets them from UpdateOutput or the setters.
    if (identifier.empty())
        return;
    mOutput = std::make_shared<NVTSAudioOutput>(identifier, identifier, mMixerID);
    // The new output has no renderer yet and the old one none any more: their stored buffer
    // sizes, which a start passes to the renderer.
    if (old) {
        // A change of device keeps the level and mute in force, so the new output does not start
        // at its defaults when the mix is running.
        mOutput->SetOutputLevel(old->GetOutputLevel());
        mOutput->SetOutputMute(old->GetOutputMute());
        mOutput->NVTSAudioOutputBase::SetBufferSizeMSec(old->NVTSAudioOutputBase::GetBufferSizeMSec());
    } else {
        mOutput->NVTSAudioOutputBase::SetBufferSizeMSec(mOutputBufferSizeMSec);
    }
    if (IsAudioUnitRunning())
        mOutput->AudioUnitStart(NVAVTimestamp(0));
}

// Unlike SetOutputIdentifier, makes a new monitoring output on each call with an identifier, even
// the same one, and carries no mute over. The state is 0 without a monitor and 2 with one.
void NVTSAudioMixerBase::SetMonitorIdentifier(const std::string& identifier)
{
    Lock lock(mOutputMutex);
    if (mMonitoringOutput)
        mMonitoringOutput->AudioUnitStop();
    if (identifier.empty()) {
        mMonitorState = 0;
        mMonitoringOutput.reset();
        return;
    }
    mMonitorState = 2;
    mMonitoringOutput = std::make_shared<NVTSAudioOutput>(identifier, identifier, mMixerID);
    mMonitoringOutput->NVTSAudioOutputBase::SetBufferSizeMSec(mOutputBufferSizeMSec);
    if (IsAudioUnitRunning())
        mMonitoringOutput->AudioUnitStart(NVAVTimestamp(0));
}

void NVTSAudioMixerBase::SetMonitorMute(bool muted)
{
    Lock lock(mOutputMutex);
    if (mMonitoringOutput)
        mMonitoringOutput->SetOutputMute(muted);
}

// Keeps nothing here. updateWithConfiguration does not call it and passes the secondary device
// through GetOutputIdentifierWithSecondaryOutput instead.
void NVTSAudioMixerBase::SetSecondaryOutputIdentifier(const std::string&) {}

// Copies volume and mute from the configuration into the current output; without an output the
// call has no effect, and the values come with a later update.
void NVTSAudioMixerBase::UpdateOutput(const std::shared_ptr<NVTSOutputConfiguration>& output)
{
    if (!output)
        return;
    Lock lock(mOutputMutex);
    if (!mOutput)
        return;
    mOutput->SetOutputLevel(output->mVolume);
    mOutput->SetOutputMute(output->mMuted);
    // The output's device UID (the configured device's, or the aggregate device's for a mix with
    // a secondary output), which the output looks its device path up by; the configuration's
    // device path is the device's object id, no UID.
    mOutput->SetHardwareID(mOutput->GetIdentifier());
}

// Without an output the level is not remembered: the caller gets ErrNotInitialized and has to set
// it again later.
NVAVResult NVTSAudioMixerBase::SetMixerOutputLevel(double level)
{
    Lock lock(mOutputMutex);
    if (!mOutput)
        return NVAVResult(NVAVResult::ErrNotInitialized);
    mOutput->SetOutputLevel(level);
    return NVAVResult(NVAVResult::Ok);
}

NVAVResult NVTSAudioMixerBase::SetMixerOutputMute(bool muted)
{
    Lock lock(mOutputMutex);
    if (!mOutput)
        return NVAVResult(NVAVResult::ErrNotInitialized);
    mOutput->SetOutputMute(muted);
    return NVAVResult(NVAVResult::Ok);
}

// NaN stands for "no reading", which UpdateAudioLevels skips. Returning 0 instead would set the
// meters to 0 on each update.
double NVTSAudioMixerBase::GetVULevelForMixerNode(const std::shared_ptr<NVTSAudioMixerNodeBase>&, int32_t)
{
    return std::numeric_limits<double>::quiet_NaN();
}

double NVTSAudioMixerBase::GetOutputVULevel(int32_t)
{
    return std::numeric_limits<double>::quiet_NaN();
}

NVAVResult NVTSAudioMixerBase::StartMixing(NVAVTimestamp startTime)
{
    // Stays this way when the mix has no inputs, so the output is not started and the caller gets
    // ErrNotInitialized.
    NVAVResult result(NVAVResult::ErrNotInitialized);
    {
        Lock lock(mInputsMutex);
        for (const auto& input : mAudioInputs) {
            result = input->AudioUnitStart(startTime);
            if (!result.Succeeded()) {
                result.LogError("input start fail");
                // A failed input is logged and then counted as started, so that one bad device
                // keeps neither the other inputs nor the output from starting.
                result = NVAVResult(NVAVResult::Ok);
            }
        }
    }
    std::shared_ptr<NVTSAudioOutputBase> output = GetOutput();
    if (result.Succeeded() && output) {
        output->AudioUnitStart(startTime);
        // Named with its class to bypass the virtual call, so a subclass's override of
        // AudioUnitStart is not entered from here. It is reached only when there is an output.
        result = NVTSAudioUnitInterface::AudioUnitStart(startTime);
        if (!result.Succeeded())
            result.LogError("output start fail");
    }
    return result;
}

// Stops the outputs before the inputs that feed them. The two locks are taken one after the other,
// not nested, so this adds no further lock order.
void NVTSAudioMixerBase::StopMixing()
{
    {
        Lock lock(mOutputMutex);
        if (mOutput)
            mOutput->AudioUnitStop();
        if (mMonitoringOutput)
            mMonitoringOutput->AudioUnitStop();
    }
    {
        Lock lock(mInputsMutex);
        for (const auto& input : mAudioInputs)
            input->AudioUnitStop();
    }
    // The qualified name bypasses a subclass's override of AudioUnitStop; a subclass with more to
    // stop does it in its own StopMixing.
    NVTSAudioMixerBase::AudioUnitStop();
}

void NVTSAudioMixerBase::SetGainForInputWithIdentifier(std::string identifier, double gain)
{
    (void)identifier;
    (void)gain;
}

// Mute has no state of its own here, so the caller passes the volume to return to. With volume
// 0.7, muted gives gain 0 and unmuted gives 0.7.
void NVTSAudioMixerBase::SetMuteForInput(const std::string& identifier, bool muted, double volume)
{
    SetGainForInputWithIdentifier(identifier, muted ? 0.0 : volume);
}

void NVTSAudioMixerBase::GetBufferSizeMSec(int64_t& input, int64_t& mixer, int64_t& output) const
{
    input = mInputBufferSizeMSec;
    mixer = mMixerBufferSizeMSec;
    output = mOutputBufferSizeMSec;
}

// Only stores the sizes; existing inputs and outputs keep theirs. The output size reaches new
// monitoring outputs and a main output that has no predecessor, while one that replaces another
// takes over its predecessor's size.
void NVTSAudioMixerBase::SetBufferSizeMSec(int64_t input, int64_t mixer, int64_t output)
{
    mInputBufferSizeMSec = input;
    mMixerBufferSizeMSec = mixer;
    mOutputBufferSizeMSec = output;
}

// No effects are hosted at this level, so there is no instance to return; callers must expect an
// empty pointer.
std::shared_ptr<NVTSAudioPluginInstanceBase> NVTSAudioMixerBase::GetAudioPluginInstance(const std::string&,
                                                                                       const std::string&)
{
    return {};
}

void NVTSAudioMixerBase::UpdateSettingsForInputFilterWithID(const std::string&, const std::string&,
                                                            const std::vector<uint8_t>&)
{
}

// Does not check for null, which AddInputToMixer does beforehand. Other loops over mAudioInputs
// use the entries without a check, so a null must not get in.
void NVTSAudioMixerBase::AddInput(std::shared_ptr<NVTSAudioInputBase> input)
{
    Lock lock(mInputsMutex);
    mAudioInputs.push_back(std::move(input));
}

// The empty result makes AddInputToMixer add nothing, so a mix has inputs only if a subclass
// overrides this.
std::shared_ptr<NVTSAudioInputBase> NVTSAudioMixerBase::CreateInput(const std::shared_ptr<NVTSInputConfiguration>&)
{
    return {};
}

// With no node, CreateMixerNodeForInput returns before it touches a slot, the input's
// mMixerNodeSlot or its gain.
std::shared_ptr<NVTSAudioMixerNodeBase> NVTSAudioMixerBase::CreateMixerNode(
    const std::shared_ptr<NVTSInputConfiguration>&, const std::shared_ptr<NVTSOutputConfiguration>&)
{
    return {};
}

// The callers here use the two source hooks only while the mix is running, but
// RemoveMixerNodeForInput also when it is stopped, so its override must not rely on a running mix.
void NVTSAudioMixerBase::AddInputToMixerSource(const std::shared_ptr<NVTSAudioInputBase>&, int32_t) {}
void NVTSAudioMixerBase::RemoveInputSourceFromMixer(const std::shared_ptr<NVTSAudioInputBase>&) {}
void NVTSAudioMixerBase::RemoveMixerNodeForInput(const std::shared_ptr<NVTSAudioInputBase>&) {}
