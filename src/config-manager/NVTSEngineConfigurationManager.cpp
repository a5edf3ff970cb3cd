/*
 * Keeps the active audio configuration and carries each edit of inputs, outputs, volumes, mutes,
 * microphone settings and effect chains to everyone concerned. An edit typically changes the
 * configuration object first, then the audio engine or the microphone writer, and then tells the
 * observers, so an observer reads the finished state. Where a policy delegate is set it is asked
 * before the change, and items are looked up again afterwards because the question may let other
 * edits in. System device events enter through the handle... methods, which compare the available
 * items before and after. Engine, writer, delegate and device manager can each be absent.
 */
#include "config-manager/NVTSEngineConfigurationManager.h"

#include "config-manager/NVTSRemoteChange.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "device-support/NVTSSharedNames.h"
#include "devices/NVTSMicrophoneSettingsWriter.h"
#include "mixer-config/tools/NVTSConfigurationCalculator.h"
#include "mixing-engine/NVTSAudioEngineInterface.h"
#include "mixing-engine/NVTSAudioMixerBase.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/log/TraceScope.h"
#include "portable-core/time/NplUuid.h"

#include <algorithm>
#include <cmath>
#include <iterator>

NPL_DBG_MODULE("NVTSEngineConfigurationManager");

namespace {

// How much the boundary rule may shrink a linked change before the change counts as not reached.
constexpr double kBoundaryTolerance = 1e-4;

// Drops expired entries and, when the given entry is alive, every entry of the same object.
template <class T>
void RemoveObserverEntries(std::vector<std::weak_ptr<T>>& list, const std::weak_ptr<T>& observer)
{
    // Null when the caller's pointer has already expired. In that case no live entry can match,
    // and the call merely clears out dead ones.
    const auto given = observer.lock();
    std::erase_if(list, [&](const std::weak_ptr<T>& entry) {
        if (entry.expired())
            return true;
        return given && entry.lock() == given;
    });
}

}  // namespace

// Limits a volume to 0..1: 1.2 becomes 1.0, -0.1 becomes 0.0, and 0.4 stays as it is.
double GetClippedVolume(double volume)
{
    return std::min(std::max(volume, 0.0), 1.0);
}

// ---------------------------------------------------------------------------------------------
// Construction

NVTSEngineConfigurationManager::NVTSEngineConfigurationManager(std::shared_ptr<NVTSAudioEngineInterface> engine)
    : mActiveConfiguration(std::make_shared<NVTSEngineConfiguration>()), mAudioEngine(std::move(engine))
{
    // Called during construction, so always this class's version: the reduced variant owns a
    // system device manager too.
    NVTSEngineConfigurationManager::setupSystemDeviceManager();
}

NVTSEngineConfigurationManager::~NVTSEngineConfigurationManager()
{
    // The device manager was given a raw pointer to this object, so it is destroyed first, while
    // the other members still exist.
    mSystemDeviceManager.reset();
}

void NVTSEngineConfigurationManager::setupSystemDeviceManager()
{
    // Receives this as a raw pointer and so must not outlive the object that owns it.
    mSystemDeviceManager = std::make_unique<NVTSSystemDeviceManager>(this);
}

// ---------------------------------------------------------------------------------------------
// Forwards

uint64_t NVTSEngineConfigurationManager::getInputCount() const
{
    return mActiveConfiguration->getInputCount();
}

NVTSInputConfigurationWeakPtr NVTSEngineConfigurationManager::getInputAtIndex(size_t index)
{
    // Callers of the lookups get weak pointers. They have to lock one before use and expect null,
    // since any later edit can remove the item.
    return mActiveConfiguration->getInputAtIndex(index);
}

NVTSInputConfigurationWeakPtr NVTSEngineConfigurationManager::getInputWithID(const std::string& identifier)
{
    return mActiveConfiguration->getInputWithID(identifier);
}

std::weak_ptr<NVTSInputConfigurationGroup> NVTSEngineConfigurationManager::GetInputGroupWithChildInputID(
    const std::string& identifier)
{
    return mActiveConfiguration->GetInputGroupWithChildInputID(identifier);
}

std::weak_ptr<NVTSInputConfigurationGroup> NVTSEngineConfigurationManager::getInputGroupAtIndex(size_t index)
{
    return mActiveConfiguration->getInputGroupAtIndex(index);
}

std::weak_ptr<NVTSInputConfigurationGroup> NVTSEngineConfigurationManager::GetInputGroupWithID(
    const std::string& identifier)
{
    return mActiveConfiguration->GetInputGroupWithID(identifier);
}

NVTSInputConfigurationWeakPtr NVTSEngineConfigurationManager::GetChildInputWithID(const std::string& identifier)
{
    return mActiveConfiguration->GetChildInputWithID(identifier);
}

uint64_t NVTSEngineConfigurationManager::getOutputCount() const
{
    return mActiveConfiguration->getOutputCount();
}

std::weak_ptr<NVTSOutputConfiguration> NVTSEngineConfigurationManager::getOutputAtIndex(size_t index) const
{
    return mActiveConfiguration->getOutputAtIndex(index);
}

std::weak_ptr<NVTSOutputConfiguration> NVTSEngineConfigurationManager::getOutputWithID(const std::string& identifier,
                                                                                       bool matchSecondary) const
{
    return mActiveConfiguration->getOutputWithID(identifier, matchSecondary);
}

std::string NVTSEngineConfigurationManager::GetOutputIDForMixerID(const std::string& mixerID) const
{
    return mActiveConfiguration->GetOutputIDForMixerID(mixerID);
}

std::string NVTSEngineConfigurationManager::GetSecondaryOutputIDForMixerID(const std::string& mixerID) const
{
    return mActiveConfiguration->GetSecondaryOutputIDForMixerID(mixerID);
}

bool NVTSEngineConfigurationManager::GetCurrentConfigHasAnyInputsWithIDs(const std::vector<std::string>& identifiers)
{
    return mActiveConfiguration->GetHasAnyInputsWithIDs(identifiers);
}

std::shared_ptr<NVTSOutputConfiguration> NVTSEngineConfigurationManager::GetOutputForMixerID(
    const std::string& mixerID) const
{
    const std::string outputID = GetOutputIDForMixerID(mixerID);
    // A mix without an output yields an empty identifier, which becomes a null result. The lookup
    // that follows leaves secondary outputs out of the match.
    if (outputID.empty())
        return {};
    return getOutputWithID(outputID, false).lock();
}

unsigned int NVTSEngineConfigurationManager::getInputBufferSizeMSec() const
{
    return mActiveConfiguration->getInputBufferSizeMSec();
}

void NVTSEngineConfigurationManager::setInputBufferSizeMSec(unsigned int ms)
{
    // The three buffer size setters store the value and call ConfigurationChanged(); none of them
    // pushes the configuration into the engine itself.
    mActiveConfiguration->setInputBufferSizeMSec(ms);
    ConfigurationChanged();
}

unsigned int NVTSEngineConfigurationManager::getOutputBufferSizeMSec() const
{
    return mActiveConfiguration->getOutputBufferSizeMSec();
}

void NVTSEngineConfigurationManager::setOutputBufferSizeMSec(unsigned int ms)
{
    mActiveConfiguration->setOutputBufferSizeMSec(ms);
    ConfigurationChanged();
}

unsigned int NVTSEngineConfigurationManager::getMixerBufferSizeMSec() const
{
    return mActiveConfiguration->getMixerBufferSizeMSec();
}

void NVTSEngineConfigurationManager::setMixerBufferSizeMSec(unsigned int ms)
{
    mActiveConfiguration->setMixerBufferSizeMSec(ms);
    ConfigurationChanged();
}

// ---------------------------------------------------------------------------------------------
// Observers and delegates

void NVTSEngineConfigurationManager::addConfigurationObserver(NVTSConfigurationObserverPtr observer)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    // Taking the observer out first means that one object has at most one entry. Adding it a
    // second time moves it to the end of the list and does not make it get each call twice. It
    // must come before the move in the next statement, which empties the argument.
    removeConfigurationObserver(observer);
    mConfigurationObservers.push_back(std::move(observer));
}

void NVTSEngineConfigurationManager::removeConfigurationObserver(NVTSConfigurationObserverPtr observer)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    RemoveObserverEntries(mConfigurationObservers, observer);
}

void NVTSEngineConfigurationManager::addSystemAudioObserver(NVTSSystemAudioObserverPtr observer)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    // The same rule of one entry per object holds for the system audio observers.
    removeSystemAudioObserver(observer);
    mSystemAudioObservers.push_back(std::move(observer));
}

void NVTSEngineConfigurationManager::removeSystemAudioObserver(NVTSSystemAudioObserverPtr observer)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    RemoveObserverEntries(mSystemAudioObservers, observer);
}

void NVTSEngineConfigurationManager::setVolumePolicyDelegate(NVTSVolumePolicyDelegatePtr delegate)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    // The delegate is held weakly. Once it is gone, the edits below go ahead without a question,
    // as if none had been set.
    mVolumePolicyDelegate = std::move(delegate);
}

NVTSDeviceGroupingDelegatePtr NVTSEngineConfigurationManager::getDeviceGroupingDelegate()
{
    return mDeviceGroupingDelegate;
}

void NVTSEngineConfigurationManager::setDeviceGroupingDelegate(NVTSDeviceGroupingDelegatePtr delegate)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    mDeviceGroupingDelegate = std::move(delegate);
}

bool NVTSEngineConfigurationManager::GetUserInterfaceEnabledForInputGroup(
    std::shared_ptr<NVTSInputConfigurationGroup> group)
{
    // With a delegate its answer alone counts, and the group's availability is not looked at here.
    // Without one, a null group counts as disabled.
    if (auto delegate = mVolumePolicyDelegate.lock())
        return delegate->shouldEnableUserInterfaceForInputGroup(group);
    return group && group->GetIsAvailable();
}

void NVTSEngineConfigurationManager::SetUSBSettingsWriter(std::weak_ptr<NVTSMicrophoneSettingsWriter> writer)
{
    mMicrophoneSettingsWriter = std::move(writer);
    // A new writer gets the stored settings of the configured inputs right away, so devices need
    // not wait for the next edit to receive them.
    updateMicrophonesSettingsWithActiveConfiguration();
}

void NVTSEngineConfigurationManager::NotifySystemAudioObserversAfterInputChange()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    NotifySystemAudioObservers([](NVTSSystemAudioObserverInterface& observer) { observer.systemInputsChanged(); });
}

void NVTSEngineConfigurationManager::NotifySystemAudioObserversAfterOutputChange()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    NotifySystemAudioObservers([](NVTSSystemAudioObserverInterface& observer) { observer.systemOutputsChanged(); });
}

// ---------------------------------------------------------------------------------------------
// Activation and the engine

void NVTSEngineConfigurationManager::RefreshFromSystemDevices()
{
    // Brings availability and similar device facts of the configured items up to date. The methods
    // that insert or remove inputs and outputs call this before they push the configuration, so
    // the engine works from a configuration that matches the devices present.
    if (!mSystemDeviceManager) {
        NPL_WRN("no system device manager: the configuration is not brought up to date with the devices");
        return;
    }
    NVTSConfigurationCalculator::updateConfiguration(
        mActiveConfiguration, mSystemDeviceManager->GetAudioInputs(NVTSEngineItemType(0)),
        mSystemDeviceManager->GetAudioOutputs(NVTSEngineItemType(0)));
}

// Replaces the whole configuration. The order matters: first the devices are matched, then the
// monitor output is moved to the system default if it follows it, and only then do the engine and
// the microphones receive the result. Observers are told last and can therefore read the final
// state. A null configuration changes nothing.
void NVTSEngineConfigurationManager::SetActiveConfiguration(
    const std::shared_ptr<NVTSEngineConfiguration>& configuration)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    if (!configuration) {
        NPL_WRN("an empty configuration cannot become active; the active one stays");
        return;
    }
    mActiveConfiguration = configuration;
    RefreshFromSystemDevices();
    // The identifier argument is not read by the callee. With false as the second argument, the
    // callee treats this as the end of a batch and does not hold back its own engine update.
    handleDefaultSystemOutChanged(std::string(), false);
    updateAudioEngineWithActiveConfiguration();
    updateMicrophonesSettingsWithActiveConfiguration();
    NotifySystemAudioObserversAfterInputChange();
    NotifySystemAudioObserversAfterOutputChange();
    NotifyConfigurationObservers([](NVTSConfigurationObserverInterface& observer) {
        observer.didLoadActiveConfiguration();
    });
}

// Pushes the complete configuration into the engine. Edits that touch a single volume, mute or
// output use narrower engine calls instead.
void NVTSEngineConfigurationManager::updateAudioEngineWithActiveConfiguration()
{
    if (!mAudioEngine)
        return;
    mAudioEngine->updateWithConfiguration(mActiveConfiguration);
    // Mixing is started when there is at least one output and it is not running yet. A running
    // engine is not restarted, so this may be called after every edit.
    if (mActiveConfiguration->getOutputCount() > 0 && !mAudioEngine->GetIsMixing())
        (void)mAudioEngine->StartMixing();
}

void NVTSEngineConfigurationManager::RestartAudioEngine()
{
    if (!mAudioEngine)
        return;
    // The engine continues with the configuration it already has; nothing is pushed to it here.
    mAudioEngine->StopMixing();
    (void)mAudioEngine->StartMixing();
}

std::shared_ptr<NVTSAudioMixerBase> NVTSEngineConfigurationManager::GetMixer(const std::string& mixerID) const
{
    // Null without an engine, so callers check the result before using the mixer.
    return mAudioEngine ? mAudioEngine->GetMixerWithIdentifier(mixerID) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Inputs

NVTSInputConfigurationWeakPtr NVTSEngineConfigurationManager::addInput(const std::string& identifier,
                                                                      const std::string& name,
                                                                      NVTSEngineItemType itemType)
{
    // The current count is the position behind the last input, so this appends.
    return insertInput(identifier, name, itemType, getInputCount());
}

NVTSInputConfigurationWeakPtr NVTSEngineConfigurationManager::insertInput(const std::string& identifier,
                                                                         const std::string& name,
                                                                         NVTSEngineItemType itemType, size_t index)
{
    // An index equal to the count is allowed and appends. With three inputs, 0 to 3 are accepted
    // and 4 is refused with an empty result.
    if (index > mActiveConfiguration->getInputCount()) {
        NPL_WRN("Couldn't insert input at index <%zu>", index);
        return {};
    }
    // The strong reference keeps the input alive during the device refresh and the callbacks,
    // either of which could lead to further edits.
    auto input = mActiveConfiguration->insertInput(identifier, name, itemType, index).lock();
    if (!input)
        return {};
    RefreshFromSystemDevices();
    updateAudioEngineWithActiveConfiguration();
    NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
        observer.didAddInputWithIdentifier(index, input->GetIdentifier());
    });
    return input;
}

void NVTSEngineConfigurationManager::insertInput(std::shared_ptr<NVTSInputConfiguration> input, size_t index)
{
    if (!input) {
        dbgCheckAssertion(false, "insertInput", __FILE__, __LINE__);
        return;
    }
    // The insertion below gives no result that is looked at here, so comparing the counts shows
    // whether it took place.
    const uint64_t countBefore = mActiveConfiguration->getInputCount();
    if (index > countBefore) {
        NPL_WRN("Couldn't insert input at index <%zu>", index);
        return;
    }
    mActiveConfiguration->insertInput(input, index);
    if (mActiveConfiguration->getInputCount() == countBefore)
        return;  // refused (index out of range)
    RefreshFromSystemDevices();
    updateAudioEngineWithActiveConfiguration();
    NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
        observer.didAddInputWithIdentifier(index, input->GetIdentifier());
    });
    // A group arrives with its members already in it, so each member is announced after the group.
    // Members have no position of their own in the list and are reported with the group's index.
    if (auto group = std::dynamic_pointer_cast<NVTSInputConfigurationGroup>(input))
        for (const auto& member : group->GetInputs())
            NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
                observer.didAddInputWithIdentifier(index, member->GetIdentifier());
            });
}

// Removes a top-level input in a fixed order: observers hear that it will go while it can still be
// looked up, then the configuration and the engine change, and then they hear that it has gone.
void NVTSEngineConfigurationManager::removeInputAtIndex(size_t index)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    if (index >= mActiveConfiguration->getInputCount()) {
        NPL_WRN("Couldn't get input for index <%zu>", index);
        return;
    }
    auto input = getInputAtIndex(index).lock();
    if (!input)
        return;
    // A copy, because the callback after the removal needs the identifier when the input is no
    // longer in the configuration.
    const std::string identifier = input->GetIdentifier();
    NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
        observer.willRemoveInputWithIdentifier(index, identifier);
    });
    mActiveConfiguration->removeInputAtIndex(index);
    RefreshFromSystemDevices();
    updateAudioEngineWithActiveConfiguration();
    NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
        observer.didRemoveInputWithIdentifier(index, identifier);
    });
    // The device behind the input is now among the unconfigured ones, so users of the device lists
    // are told as well.
    NotifySystemAudioObserversAfterInputChange();
}

void NVTSEngineConfigurationManager::removeInputWithID(const std::string& identifier)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    // Searches the top-level list and removes the first match; an unknown identifier is ignored
    // without a log line. Members of a group are taken out with removeInputFromGroup() instead.
    const auto inputs = mActiveConfiguration->GetInputs();
    for (size_t index = 0; index < inputs.size(); ++index)
        if (inputs[index] && inputs[index]->GetIdentifier() == identifier) {
            removeInputAtIndex(index);
            return;
        }
}

void NVTSEngineConfigurationManager::MoveInputAtIndexToIndex(size_t from, size_t to)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    const uint64_t count = mActiveConfiguration->getInputCount();
    // The bound is checked before the lookup, and anything that is not a group at that position
    // ends in the same warning.
    auto group = from < count ? getInputGroupAtIndex(from).lock() : nullptr;
    if (!group) {
        NPL_WRN("Couldn't get input for indes <%lu>", static_cast<unsigned long>(from));
        return;
    }
    // The target has to be an existing position. With three inputs it may be 0 to 2, unlike
    // insertion, which also accepts 3.
    if (to >= count) {
        NPL_WRN("Couldn't move input to index <%zu>", to);
        return;
    }
    const std::string identifier = group->GetIdentifier();
    // Only the order changes, so no device refresh and no engine update follow. Observers are
    // given the new position.
    mActiveConfiguration->MoveInputAtIndexToIndex(from, to);
    NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
        observer.didMoveInputWithIdentifier(to, identifier);
    });
}

// Adds and removes members of a group in one step, with a single device refresh and engine update
// for the whole change. For a group holding A, adding {A, B} and removing {A} skips A in the first
// loop, adds B, announces that A will go and removes it; after the update observers hear that B
// was added and A removed. The result lists the new members.
std::vector<NVTSInputConfigurationWeakPtr> NVTSEngineConfigurationManager::ChangeInputGroupSelection(
    const std::string& groupID, const std::set<std::string>& toAdd, const std::set<std::string>& toRemove, bool flag)
{
    (void)flag;
    std::vector<NVTSInputConfigurationWeakPtr> added;
    // The index is compared with the count before it is used, so a result past the end for an
    // unknown group leads to a null group and the warning below.
    const uint64_t groupIndex = mActiveConfiguration->GetIndexOfInputWithID(groupID);
    auto group = groupIndex < mActiveConfiguration->getInputCount()
                     ? std::dynamic_pointer_cast<NVTSInputConfigurationGroup>(mActiveConfiguration->GetInputs()[groupIndex])
                     : nullptr;
    if (!group) {
        NPL_WRN("Couldn't get input group <%s>", groupID.c_str());
        return added;
    }
    const size_t index = size_t(groupIndex);
    std::vector<std::string> addedIDs;
    for (const auto& identifier : toAdd) {
        if (group->GetContainsInputWithID(identifier))
            continue;  // already a member: a second copy would play the device twice
        // A member is built from a device the system knows at this moment, so an identifier whose
        // device is absent is logged and left out while the others go on.
        auto device = mSystemDeviceManager ? mSystemDeviceManager->GetSystemAudioInputWithIdentifier(identifier)
                                           : nullptr;
        if (!device) {
            NPL_WRN("Couldn't get system input <%s> to add to group <%s>", identifier.c_str(), groupID.c_str());
            continue;
        }
        auto member = mActiveConfiguration->AddInputToGroup(*device, groupID);
        if (member.expired())
            continue;
        // The two lists run in step: the weak pointers are for the caller, the identifiers for the
        // callbacks below.
        added.push_back(member);
        addedIDs.push_back(identifier);
    }
    std::vector<std::string> removedIDs;
    for (const auto& identifier : toRemove) {
        // An identifier that is not a member is skipped, so it causes no callbacks.
        if (!group->GetContainsInputWithID(identifier))
            continue;
        // At this point the additions are already in the configuration but the engine has not been
        // updated. The index given is that of the group.
        NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
            observer.willRemoveInputWithIdentifier(index, identifier);
        });
        mActiveConfiguration->removeInputFromGroup(identifier, groupID);
        removedIDs.push_back(identifier);
    }
    // Runs once, also when no member was added or removed.
    RefreshFromSystemDevices();
    updateAudioEngineWithActiveConfiguration();
    // The callbacks follow the engine update, additions before removals.
    for (const auto& identifier : addedIDs)
        NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
            observer.didAddInputWithIdentifier(index, identifier);
        });
    for (const auto& identifier : removedIDs)
        NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
            observer.didRemoveInputWithIdentifier(index, identifier);
        });
    return added;
}

NVTSInputConfigurationWeakPtr NVTSEngineConfigurationManager::AddInputToGroup(const std::string& inputID,
                                                                             const std::string& name,
                                                                             NVTSEngineItemType itemType,
                                                                             const std::string& groupID)
{
    (void)name;  // a member is always built from the device's own name and item type
    (void)itemType;
    // Goes through the group selection with one identifier. The result is empty when the input is
    // a member already, when its device is not present or when the group does not exist.
    const auto added = ChangeInputGroupSelection(groupID, {inputID}, {}, false);
    return added.empty() ? NVTSInputConfigurationWeakPtr() : added.front();
}

void NVTSEngineConfigurationManager::removeInputFromGroup(const std::string& inputID, const std::string& groupID,
                                                          bool flag)
{
    (void)flag;
    (void)ChangeInputGroupSelection(groupID, {}, {inputID}, false);
}

void NVTSEngineConfigurationManager::clearInputs()
{
    // The identifiers are collected before the list is emptied, since they cannot be read from the
    // configuration later.
    std::vector<std::string> identifiers;
    for (const auto& input : mActiveConfiguration->GetInputs())
        identifiers.push_back(input->GetIdentifier());
    mActiveConfiguration->clearInputs();
    RefreshFromSystemDevices();
    updateAudioEngineWithActiveConfiguration();
    // The inputs went all at once, so the indices are the positions before clearing. Three inputs
    // are reported as 0, 1 and 2, whereas removing the first one three times would report 0 each
    // time.
    for (size_t index = 0; index < identifiers.size(); ++index)
        NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
            observer.didRemoveInputWithIdentifier(index, identifiers[index]);
        });
    NotifySystemAudioObserversAfterInputChange();
}

void NVTSEngineConfigurationManager::SetInputNodeUserProvidedName(const std::string& inputID, const std::string& name)
{
    auto input = getInputWithID(inputID).lock();
    if (!input) {
        NPL_WRN("Couldn't get input <%s>", inputID.c_str());
        return;
    }
    // The name is stored and announced; the engine is not involved.
    input->SetUserProvidedName(name);
    NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
        observer.didChangeNameForInput(inputID, name);
    });
}

// Lets an existing input stand for another device. The same object is kept and its identifier
// changed, so whatever else is stored on the input stays with it.
void NVTSEngineConfigurationManager::ChangeInputWithIDToID(const std::string& oldID, const std::string& newID,
                                                           const std::string& newName)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    auto input = getInputWithID(oldID).lock();
    if (!input) {
        NPL_WRN("No input available for ID <%s>", oldID.c_str());
        return;
    }
    input->SetName(newName);
    input->SetIdentifier(newID);
    // When the new device is present, its item type is taken over and the input is marked
    // available. Otherwise both keep the values they had under the old identifier.
    if (mSystemDeviceManager)
        for (const auto& device : mSystemDeviceManager->GetAllAudioInputs())
            if (device->mIdentifier == newID) {
                input->SetItemType(device->mItemType);
                input->SetIsAvailable(true);
                break;
            }
    // The mixers still know the input by its old identifier, so the engine is given that one
    // together with the changed input.
    if (mAudioEngine)
        mAudioEngine->UpdateMixersAfterInputIDChange(mActiveConfiguration, input, oldID);
    NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
        observer.didChangeInputToInputWithID(oldID, newID);
    });
}

// Returns the first group with exactly one member that is an ordinary system device. Groups with
// several members, or with a member of another item type, are passed over.
std::weak_ptr<NVTSInputConfigurationGroup> NVTSEngineConfigurationManager::GetFirstNonCirroMicInputGroup()
{
    for (const auto& input : mActiveConfiguration->GetInputs()) {
        auto group = std::dynamic_pointer_cast<NVTSInputConfigurationGroup>(input);
        if (!group)
            continue;
        const auto members = group->GetInputs();
        // The size is tested first, which also keeps front() from being called on an empty group.
        if (members.size() == 1 && members.front()->GetItemType() == NVTSEngineItemTypeSystemDevice)
            return group;
    }
    return {};
}

// Looks at the item type of the group itself and not at its members, in contrast to the search
// above.
std::weak_ptr<NVTSInputConfigurationGroup> NVTSEngineConfigurationManager::GetFirstPhysicalInput()
{
    for (const auto& input : mActiveConfiguration->GetInputs()) {
        auto group = std::dynamic_pointer_cast<NVTSInputConfigurationGroup>(input);
        if (group && group->GetItemType() == NVTSEngineItemTypeSystemDevice)
            return group;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Outputs

std::weak_ptr<NVTSOutputConfiguration> NVTSEngineConfigurationManager::addOutput(
    const std::string& identifier, const std::string& name, NVTSEngineItemType itemType, const std::string& mixerID,
    NVTSAudioOutputTerminalType terminalType)
{
    return insertOutput(identifier, name, itemType, mixerID, terminalType, getOutputCount());
}

std::weak_ptr<NVTSOutputConfiguration> NVTSEngineConfigurationManager::insertOutput(
    const std::string& identifier, const std::string& name, NVTSEngineItemType itemType, const std::string& mixerID,
    NVTSAudioOutputTerminalType terminalType, size_t index)
{
    // Outputs follow the same rule as inputs: an index equal to the count appends, a larger one is
    // refused.
    if (index > mActiveConfiguration->getOutputCount()) {
        NPL_WRN("Couldn't insert output at index <%zu>", index);
        return {};
    }
    auto output = mActiveConfiguration->insertOutput(identifier, name, itemType, mixerID, terminalType, index).lock();
    if (!output)
        return {};
    RefreshFromSystemDevices();
    updateAudioEngineWithActiveConfiguration();
    NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
        observer.didAddOutputWithIdentifier(index, output->GetIdentifier());
    });
    return output;
}

void NVTSEngineConfigurationManager::removeOutputAtIndex(size_t index)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    // An index out of range and an output that is gone both end as null and share the warning.
    auto output = index < mActiveConfiguration->getOutputCount() ? getOutputAtIndex(index).lock() : nullptr;
    if (!output) {
        NPL_WRN("Couldn't get output for index <%zu>", index);
        return;
    }
    // Outputs have no callback ahead of their removal. The identifier is copied here so that the
    // one afterwards can name what went.
    const std::string identifier = output->GetIdentifier();
    mActiveConfiguration->removeOutputAtIndex(index);
    RefreshFromSystemDevices();
    updateAudioEngineWithActiveConfiguration();
    NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
        observer.didRemoveOutputWithIdentifier(index, identifier);
    });
}

std::string NVTSEngineConfigurationManager::GetMonitorDeviceIDForMixerID(const std::string& mixerID)
{
    // Asks the engine and not the configuration's mMonitorDeviceID; without an engine the answer
    // is an empty string.
    return mAudioEngine ? mAudioEngine->GetMonitorIdentifierForMixerWithID(mixerID) : std::string();
}

void NVTSEngineConfigurationManager::RemoveMonitorDeviceForMixerWithID(const std::string& mixerID)
{
    if (mAudioEngine)
        mAudioEngine->RemoveMonitorDeviceForMixerWithID(mixerID);
}

void NVTSEngineConfigurationManager::removeOutputWithID(const std::string& outputID)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    // Works on a list fetched before the search and leaves right after the first removal, so the
    // changed indices do not matter.
    const auto outputs = mActiveConfiguration->GetOutputs();
    for (size_t index = 0; index < outputs.size(); ++index)
        if (outputs[index] && outputs[index]->GetIdentifier() == outputID) {
            removeOutputAtIndex(index);
            return;
        }
}

// Looks among the user-visible outputs and returns null for any other device.
// ChangeOutputWithIDToID() relies on this to refuse a device that is hidden or not there.
std::shared_ptr<NVTSSystemOutputDevice> NVTSEngineConfigurationManager::FindUserVisibleOutput(
    const std::string& deviceID)
{
    if (mSystemDeviceManager)
        for (const auto& device : mSystemDeviceManager->GetAllUserVisibleAudioOutputs())
            if (device->mIdentifier == deviceID)
                return device;
    return nullptr;
}

// Moves an output to another device. The result is true when the output was changed; it is false
// when both identifiers are equal, the output is unknown, the delegate refuses or the device is
// not visible to the user. In those cases nothing is stored and no observer is called.
bool NVTSEngineConfigurationManager::ChangeOutputWithIDToID(const std::string& outputID, const std::string& deviceID)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    if (outputID == deviceID)
        return false;
    auto output = getOutputWithID(outputID, false).lock();
    if (!output)
        return false;
    if (auto delegate = mVolumePolicyDelegate.lock()) {
        // The delegate is told the new device but not which output would move to it.
        if (!delegate->shouldChangeOutput(deviceID))
            return false;
        // The question may have served other edits: apply to what is there now.
        output = getOutputWithID(outputID, false).lock();
        if (!output)
            return false;
    }
    auto device = FindUserVisibleOutput(deviceID);
    if (!device)
        return false;
    // The output object stays the same and takes over the data of the device. From here on it
    // answers to the new identifier, which the notification below reads from it.
    output->UpdateWithOutput(*device);
    NotifyOutputSelectionChanged(output);
    return true;
}

void NVTSEngineConfigurationManager::NotifyOutputSelectionChanged(std::shared_ptr<NVTSOutputConfiguration> output)
{
    if (!output)
        return;
    // Redirects the one mix that belongs to this output instead of pushing the whole
    // configuration. The engine is changed before observers are told.
    if (mAudioEngine)
        mAudioEngine->SetOutputIdentifierForMixerWithID(output->GetIdentifier(), output->GetItemType(),
                                                        output->mMixerID);
    NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
        observer.didChangeMixerToOutputWithID(output->mMixerID, output->GetIdentifier());
    });
}

// Sets the second device of an output. False means that the output is unknown or already has this
// secondary device, and nothing is touched then.
bool NVTSEngineConfigurationManager::ChangeSecondaryOutputOfOuputWithIDToID(const std::string& outputID,
                                                                            const std::string& secondaryID,
                                                                            const std::string& name)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    auto output = getOutputWithID(outputID, false).lock();
    if (!output || output->mSecondaryOutputID == secondaryID)
        return false;
    output->mSecondaryOutputID = secondaryID;
    output->SetName(name);
    output->mIsSecondaryOutputAvailable = true;
    // The terminal type is taken over when the device is found; otherwise the output keeps the one
    // it had, and the change goes on.
    if (auto device = FindUserVisibleOutput(secondaryID))
        output->SetSecondaryTerminalType(device->mTerminalType, true);
    // The engine's new aggregate device makes the system announce devices; they are ours.
    auto announce = [&] { NotifySecondaryOutputSelectionChanged(output); };
    // The callback refers to the local output by reference, so it has to be run before this method
    // returns.
    if (mSystemDeviceManager)
        mSystemDeviceManager->performIgnoringSystemDeviceChanges(announce);
    else
        announce();
    return true;
}

void NVTSEngineConfigurationManager::NotifySecondaryOutputSelectionChanged(
    std::shared_ptr<NVTSOutputConfiguration> output)
{
    if (!output)
        return;
    if (mAudioEngine)
        mAudioEngine->SetSecondaryOutputIdentifierForMixerWithID(output->mSecondaryOutputID, output->mMixerID);
    // Uses the same callback as a change of the main output, with the secondary identifier in its
    // place. Observers cannot tell the two apart by the callback alone.
    NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
        observer.didChangeMixerToOutputWithID(output->mMixerID, output->mSecondaryOutputID);
    });
}

bool NVTSEngineConfigurationManager::UpdateNameForOutputWithID(const std::string& outputID, const std::string& name)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    auto output = getOutputWithID(outputID, false).lock();
    if (!output)
        return false;
    output->SetName(name);
    // There is no callback for an output's name, so observers get the one for a changed output
    // with the identifier it already has and can read the name again.
    NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
        observer.didChangeMixerToOutputWithID(output->mMixerID, outputID);
    });
    return true;
}

void NVTSEngineConfigurationManager::SetMonitorDeviceIDForOutputWithID(const std::string& outputID,
                                                                       const std::string& monitorID)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    auto output = getOutputWithID(outputID, false).lock();
    if (!output) {
        NPL_WRN("No output available for ID <%s>", outputID.c_str());
        return;
    }
    // Stored before the engine is called, so the choice is kept even when there is no engine.
    output->mMonitorDeviceID = monitorID;
    if (mAudioEngine)
        mAudioEngine->SetMonitorIdentifierForMixerWithID(monitorID, output->mMixerID);
    NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
        observer.didSetMonitorIdentifierForMixer(output->mMixerID, monitorID);
    });
}

void NVTSEngineConfigurationManager::SetMonitorDeviceMutedForMixer(const std::string& mixerID, bool muted)
{
    // Acts on the mixer alone: the configuration is not changed and no observer is called. Without
    // a mixer for the identifier nothing happens.
    if (auto mixer = GetMixer(mixerID))
        mixer->SetMonitorMute(muted);
}

// Mutes or unmutes the output of a mix in the configuration, the engine and the observers' view. A
// mix without an output is logged and left alone.
void NVTSEngineConfigurationManager::SetOutputNodeMutedForMixer(const std::string& mixerID, bool muted)
{
    const std::string outputID = GetOutputIDForMixerID(mixerID);
    if (outputID.empty()) {
        NPL_WRN("Couldn't get output for mixer <%s>", mixerID.c_str());
        return;
    }
    auto output = getOutputWithID(outputID, false).lock();
    if (!output)
        return;
    output->mMuted = muted;
    if (mAudioEngine) {
        // The mute is switched before the volume is sent. If an output at 0.8 is muted and then
        // set to 0.3, the engine does not hear of 0.3 until this method unmutes it and passes the
        // stored value on.
        mAudioEngine->SetMuteForOutput(muted, output);
        // Volume changes while muted left the engine's level alone.
        if (!muted)
            mAudioEngine->SetOutputVolumeForMixerWithID(mixerID, output->mVolume);
    }
    NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
        observer.didSetOutputNodeMutedForMixer(mixerID, muted);
    });
}

void NVTSEngineConfigurationManager::SetVolumeForOutputWithID(const std::string& outputID, double volume, bool linked)
{
    auto output = getOutputWithID(outputID, false).lock();
    if (!output) {
        NPL_WRN("No output available for ID <%s>", outputID.c_str());
        return;
    }
    // The old volume is needed for the linked outputs and has to be read before it is overwritten.
    // Going from 0.5 to 0.7 moves the others by 0.2.
    const double oldVolume = output->mVolume;
    output->mVolume = volume;
    // While the output is muted the volume is only stored; the engine receives it on unmuting.
    if (!output->mMuted && mAudioEngine)
        mAudioEngine->SetOutputVolumeForMixerWithID(output->mMixerID, volume);
    NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
        observer.didChangeVolumeForOutputWithID(output->mMixerID, outputID, volume);
    });
    // The linked outputs follow after this one is complete and announced. They are found by mix,
    // so this output is left out by its mixer identifier.
    if (linked)
        SetVolumeDiffForAllOutputs(output->mMixerID, volume - oldVolume);
}

// Moves the outputs of the other mixes by the same amount, each one independently of the rest.
void NVTSEngineConfigurationManager::SetVolumeDiffForAllOutputs(const std::string& mixerID, double difference)
{
    // Observers may edit the list, so the count is read on every round.
    for (size_t index = 0; index < getOutputCount(); ++index) {
        auto output = getOutputAtIndex(index).lock();
        if (!output) {
            NPL_WRN("No output available at index <%lu> to link volume", static_cast<unsigned long>(index));
            continue;
        }
        if (output->mMixerID == mixerID)
            continue;
        const double volume = output->mVolume + difference;
        // With a difference of 0.2, an output at 0.5 goes to 0.7, while one at 0.9 would reach 1.1
        // and stays at 0.9. The margin of 0.001 lets a sum pass that misses 0 or 1 through
        // rounding.
        if (!(volume > -0.001 && volume < 1.001))
            continue;  // moved by the full difference or not at all
        output->mVolume = volume;
        if (!output->mMuted && mAudioEngine)
            mAudioEngine->SetOutputVolumeForMixerWithID(output->mMixerID, volume);
        // Copies, because an observer may change this output during the round; the remaining
        // observers are still given the values of this change.
        const std::string identifier = output->GetIdentifier();
        const std::string outputMixerID = output->mMixerID;
        NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
            observer.didChangeVolumeForOutputWithID(outputMixerID, identifier, volume);
        });
    }
}

// Keeps the monitor mix on the system's default output. An output tied to a device of its own is
// left where it is, an output that follows the default is moved when the default has changed, and
// it is marked unavailable when the system has no default. The handler also runs when a
// configuration becomes active.
void NVTSEngineConfigurationManager::handleDefaultSystemOutChanged(const std::string& deviceID,
                                                                   bool moreNotificationsComing)
{
    // Has to be a named local: it lasts until the method returns, on each of the return paths. The
    // other device handlers begin in the same way.
    const FollowingDevices following(*this);
    (void)deviceID;  // the default is read from the system device manager
    const std::string& monitorMix = NVTSSharedNames::kMixIDMonitor;
    auto output = getOutputWithID(GetOutputIDForMixerID(monitorMix), false).lock();
    if (!output) {
        NPL_ERR("Requesting current monitor output failed");
        return;
    }
    if (!output->GetIsSystemDefaultDevice()) {
        // The output itself needs no change here. While more notifications are announced the
        // engine update is left to the last of them.
        if (!moreNotificationsComing)
            updateAudioEngineWithActiveConfiguration();
        return;
    }
    // A copy of the identifier before any change. It is compared with the new default and also
    // names the output to be moved.
    const std::string keptID = output->GetIdentifier();
    auto defaultOutput = mSystemDeviceManager ? mSystemDeviceManager->GetSystemDefaultOutput() : nullptr;
    if (!defaultOutput) {
        // The system has none (no output device plugged); a default the device layer could not
        // describe is logged there.
        if (mSystemDeviceManager)
            NPL_INF("No system default output: the monitor mix has no output until there is one");
        else
            NPL_ERR("Requesting system default output failed");
        output->SetIsAvailable(false);
        // Observers are told that the monitor mix has an empty output identifier. The output stays
        // in the configuration and can be used again when a default returns.
        NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
            observer.didChangeMixerToOutputWithID(monitorMix, std::string());
        });
        return;
    }
    // Undoes the unavailable mark from a time without a default output. This is needed even when
    // the same device comes back, since the identifier is then unchanged and no move follows.
    if (!output->GetIsAvailable())
        output->SetIsAvailable(true);
    if (defaultOutput->mIdentifier != keptID) {
        NPL_INF("handleDefaultSystemOutChanged: changing local output form %s to %s", keptID.c_str(),
                defaultOutput->mIdentifier.c_str());
        // Takes the same path as a change made by the user, so the delegate can refuse it and the
        // new device has to be a visible one.
        ChangeOutputWithIDToID(keptID, defaultOutput->mIdentifier);
    } else {
        NPL_INF("system default id didn't change, exiting");
    }
}

// ---------------------------------------------------------------------------------------------
// Microphone settings

void NVTSEngineConfigurationManager::updateMicrophonesSettingsWithActiveConfiguration()
{
    // Visits plain inputs, including those inside groups. An input without stored settings is
    // skipped, so nothing is written to its device.
    for (const auto& input : mActiveConfiguration->GetPlainInputsDeep())
        if (auto settings = input->GetMicrophoneSettings())
            (void)SetMicrophoneSettingsForInput(input->GetIdentifier(), settings);
}

// Stores the settings first and then tries to write them. A false result can therefore mean that
// they are in the configuration but did not reach the device; an unknown input is the case in
// which nothing is stored.
bool NVTSEngineConfigurationManager::SetMicrophoneSettingsForInput(const std::string& inputID,
                                                                   std::shared_ptr<NVTSMicrophoneSettings> settings)
{
    auto input = getInputWithID(inputID).lock();
    if (!input) {
        NPL_WRN("Couldn't get input for identifier <%s>", inputID.c_str());
        return false;
    }
    input->SetMicrophoneSettings(settings);
    ConfigurationChanged();
    auto writer = mMicrophoneSettingsWriter.lock();
    if (!writer) {
        NPL_WRN("No USB writer in place to write settings to device <%s>", inputID.c_str());
        return false;
    }
    // The last argument is false for a normal write; the persisting methods below pass true.
    return writer->WriteMicrophoneSettingsToUSBDevice(inputID, settings, false);
}

bool NVTSEngineConfigurationManager::SetMicrophoneSettingsForInputGroup(
    const std::string& groupID, std::shared_ptr<NVTSMicrophoneSettings> settings)
{
    auto group = GetInputGroupWithID(groupID).lock();
    if (!group) {
        NPL_WRN("Couldn't get input for identifier <%s>", groupID.c_str());
        return false;
    }
    // Settings for a group go to the one microphone this call picks out. A group without such a
    // microphone gives false and stays unchanged.
    auto microphone = group->GetExclusiveCirroMicInput();
    if (!microphone)
        return false;
    return SetMicrophoneSettingsForInput(microphone->GetIdentifier(), std::move(settings));
}

bool NVTSEngineConfigurationManager::ShouldSetMicrophoneSettingsForInput(
    const std::string& inputID, std::shared_ptr<NVTSMicrophoneSettings> settings, double currentDirectMonitorValue)
{
    // Asks for permission and changes nothing. Of all the settings only the direct monitor volume
    // is put to the delegate, and without a delegate or settings the answer is yes.
    auto delegate = mVolumePolicyDelegate.lock();
    if (!delegate || !settings)
        return true;
    return delegate->shouldChangeDirectMonitorVolume(inputID, settings->mDirectMonitorVolume,
                                                     currentDirectMonitorValue);
}

bool NVTSEngineConfigurationManager::PersistCurrentMicrophoneSettingsForInputToDevice(const std::string& inputID)
{
    auto input = getInputWithID(inputID).lock();
    if (!input) {
        NPL_WRN("Couldn't get input for identifier <%s>", inputID.c_str());
        return false;
    }
    auto writer = mMicrophoneSettingsWriter.lock();
    if (!writer) {
        NPL_WRN("No USB writer in place to persist settings to device <%s>", inputID.c_str());
        return false;
    }
    // Writes what the configuration holds, this time to be kept by the device. The configuration
    // is not changed, so settings have to be stored before this call to be included.
    return writer->WriteMicrophoneSettingsToUSBDevice(inputID, input->GetMicrophoneSettings(), true);
}

// Writes to the microphone of each input group. Settings passed in go to all of them; with null,
// each group's own settings are used and groups without any are skipped. Settings passed in are
// written to the devices but not stored in the configuration.
void NVTSEngineConfigurationManager::PersistCurrentMicrophoneSettingsForAllDevice(
    std::shared_ptr<NVTSMicrophoneSettings> settings)
{
    auto writer = mMicrophoneSettingsWriter.lock();
    if (!writer) {
        NPL_WRN("No USB writer in place to persist all device settings");
        return;
    }
    for (size_t index = 0; index < mActiveConfiguration->getInputCount(); ++index) {
        auto group = mActiveConfiguration->getInputGroupAtIndex(index).lock();
        if (!group)
            continue;
        auto toWrite = settings ? settings : group->GetMicrophoneSettings();
        if (!toWrite)
            continue;
        auto microphone = group->GetExclusiveCirroMicInput();
        if (!microphone)
            continue;
        (void)writer->WriteMicrophoneSettingsToUSBDevice(microphone->GetIdentifier(), toWrite, false);
        // The normal write above goes to every microphone reached. The persisting one follows only
        // where the device supports it.
        if (microphone->SupportsPersistentDeviceSettings())
            (void)writer->WriteMicrophoneSettingsToUSBDevice(microphone->GetIdentifier(), toWrite, true);
    }
}

namespace {

// Copies the setting a configuration key names; false for a key without a setting.
bool CopyMicrophoneSetting(const std::string& key, const NVTSMicrophoneSettings& from, NVTSMicrophoneSettings& to)
{
    using Copy = void (*)(const NVTSMicrophoneSettings&, NVTSMicrophoneSettings&);
    // One entry per key, compared as exact text including case and spaces. A new setting that the
    // hardware can report needs an entry here; without one its reports are logged as unknown and
    // the configured value stays. The table is built once, and its lambdas capture nothing so that
    // they fit the function pointer type.
    static const std::pair<const char*, Copy> copies[] = {
        {"Microphone Gain", [](const auto& f, auto& t) { t.mGain = f.mGain; }},
        {"Microphone Mute", [](const auto& f, auto& t) { t.mMute = f.mMute; }},
        {"Microphone Output Volume", [](const auto& f, auto& t) { t.mOutputVolume = f.mOutputVolume; }},
        {"Microphone Output Mute", [](const auto& f, auto& t) { t.mOutputMute = f.mOutputMute; }},
        {"Microphone DirectMonitor Volume",
         [](const auto& f, auto& t) { t.mDirectMonitorVolume = f.mDirectMonitorVolume; }},
        {"Microphone Peakveil", [](const auto& f, auto& t) { t.mPeakveil = f.mPeakveil; }},
        {"Microphone LowCut", [](const auto& f, auto& t) { t.mLowCut = f.mLowCut; }},
        {"Microphone Polarization", [](const auto& f, auto& t) { t.mPolarization = f.mPolarization; }},
        {"Microphone GainLock", [](const auto& f, auto& t) { t.mGainLock = f.mGainLock; }},
        {"Microphone Led Flipped", [](const auto& f, auto& t) { t.mLedFlipped = f.mLedFlipped; }},
        {"Microphone Dial Function", [](const auto& f, auto& t) { t.mDialFunction = f.mDialFunction; }},
        {"Microphone Phantom Power", [](const auto& f, auto& t) { t.mPhantomPower = f.mPhantomPower; }},
        {"XLR Gain Reduction LED", [](const auto& f, auto& t) { t.mGainReductionLED = f.mGainReductionLED; }},
        {"XLR Headphone Impedance",
         [](const auto& f, auto& t) { t.mHeadphoneLowImpedance = f.mHeadphoneLowImpedance; }},
        {"XLR Low Cut Type", [](const auto& f, auto& t) { t.mXLRLowCutType = f.mXLRLowCutType; }},
        {"Microphone LED Brightness", [](const auto& f, auto& t) { t.mLedBrightness = f.mLedBrightness; }},
        {"XLR General Color", [](const auto& f, auto& t) { t.mGeneralColor = f.mGeneralColor; }},
        {"XLR Mute Color", [](const auto& f, auto& t) { t.mMuteColor = f.mMuteColor; }},
        {"XLR Gain Reduction Color", [](const auto& f, auto& t) { t.mGainReductionColor = f.mGainReductionColor; }},
        {"Firmware is writing flash",
         [](const auto& f, auto& t) { t.mFirmwareIsWritingFlash = f.mFirmwareIsWritingFlash; }},
    };
    for (const auto& [name, copy] : copies)
        if (key == name) {
            copy(from, to);
            return true;
        }
    return false;
}

}  // namespace

// Takes over changes made on the device itself. Without stored settings the reported ones are
// taken whole; otherwise only the changed keys are copied over the stored ones. Nothing is written
// back, because the device has these values already.
void NVTSEngineConfigurationManager::UpdateMicrophoneSettingsAfterUSBChange(
    std::string inputID, std::shared_ptr<NVTSMicrophoneSettings> settings, const std::vector<std::string>& changedKeys)
{
    auto input = getInputWithID(inputID).lock();
    if (!input || !settings)
        return;
    const auto current = input->GetMicrophoneSettings();
    if (current) {
        auto writer = mMicrophoneSettingsWriter.lock();
        // Until the stored settings have been written to the device, its reports may still show
        // values from before that write. Taking them over would replace the user's settings.
        // Without a writer this check does not apply.
        if (writer && !writer->HaveInitialSettingsBeenWritten(inputID)) {
            NPL_WRN("skipping UpdateMicrophoneSettingsAfterUSBChange for ID <%s>, because initial settings have "
                    "not been written yet",
                    inputID.c_str());
            return;
        }
        // Only what the hardware reported changes: settings it does not report (the output
        // mute, all LEDs off) keep their configured values.
        auto merged = std::make_shared<NVTSMicrophoneSettings>(*current);
        // The copying is done on a new object, so anyone holding the current settings does not see
        // them change halfway. If the gain is the one changed key, mGain comes from the report and
        // mOutputMute keeps its configured value.
        for (const auto& key : changedKeys)
            if (!CopyMicrophoneSetting(key, *settings, *merged))
                NPL_DBG("no microphone setting for key <%s>", key.c_str());
        settings = std::move(merged);
    }
    input->SetMicrophoneSettings(settings);
    // Observers get one call per key, also for keys without an entry in the table.
    for (const auto& key : changedKeys)
        NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
            observer.hardwareDidChangeValueForUSBSetting(inputID, key);
        });
}

bool NVTSEngineConfigurationManager::SetMicrophoneSampleRate(const std::string& inputID, uint32_t sampleRate)
{
    auto writer = mMicrophoneSettingsWriter.lock();
    if (!writer)
        return false;
    // True tells the caller that a writer was there to take the request, not that the device runs
    // at the new rate.
    writer->SetSampleRate(inputID, sampleRate);
    return true;
}

std::vector<std::string> NVTSEngineConfigurationManager::GetNorvaneMicrophoneIdentifiers(bool presentOnly)
{
    std::vector<std::string> identifiers;
    // Members of groups are included. With presentOnly set, microphones that are configured but
    // not available are left out.
    for (const auto& input : mActiveConfiguration->GetAllInputsDeep())
        if (input->GetDeviceType().GetIsTessaroMicrophone() && (!presentOnly || input->GetIsAvailable()))
            identifiers.push_back(input->GetIdentifier());
    return identifiers;
}

std::vector<std::string> NVTSEngineConfigurationManager::GetActiveNorvaneMicrophoneIdentifiers()
{
    return GetNorvaneMicrophoneIdentifiers(true);
}

// ---------------------------------------------------------------------------------------------
// Volumes, mutes and levels

double NVTSEngineConfigurationManager::GetInputNodeVolumeForMixer(const std::string& inputID,
                                                                  const std::string& mixerID)
{
    // An unknown input gives 0.0, which a caller cannot tell from a real volume of zero except by
    // the log; the mute query below answers false in the same way.
    auto input = getInputWithID(inputID).lock();
    if (!input) {
        NPL_WRN("Couldn't get node <%s> for mixer <%s>", inputID.c_str(), mixerID.c_str());
        return 0.0;
    }
    return input->GetVolumeForMixer(mixerID);
}

bool NVTSEngineConfigurationManager::GetInputNodeMutedForMixer(const std::string& inputID, const std::string& mixerID)
{
    auto input = getInputWithID(inputID).lock();
    if (!input) {
        NPL_WRN("Couldn't get node <%s> for mixer <%s>", inputID.c_str(), mixerID.c_str());
        return false;
    }
    return input->GetMutedForMixer(mixerID);
}

void NVTSEngineConfigurationManager::ApplyVolumeToMixer(const std::shared_ptr<NVTSInputConfiguration>& input,
                                                        const std::string& mixerID,
                                                        const std::shared_ptr<NVTSAudioMixerBase>& mixer,
                                                        double volume)
{
    // The stored volume always changes; a channel muted in the mix keeps its silent gain and
    // the engine takes the stored volume when it is unmuted.
    input->SetVolumeForMixer(volume, mixerID);
    // Without a mixer the stored volume is all that changes, which is enough for the engine to
    // pick it up later.
    if (!mixer || input->GetMutedForMixer(mixerID))
        return;
    // The mixer knows the members of a group and not the group, so the group's volume is set on
    // each member.
    if (auto group = std::dynamic_pointer_cast<NVTSInputConfigurationGroup>(input)) {
        for (const auto& member : group->GetInputs())
            mixer->SetGainForInputWithIdentifier(member->GetIdentifier(), volume);
    } else {
        mixer->SetGainForInputWithIdentifier(input->GetIdentifier(), volume);
    }
}

// Shrinks a linked change until none of the mixes it looks at would leave 0..1, so that they keep
// their distance to each other. With volumes of 0.5 and 0.9 and a change of +0.3, the first sum of
// 0.8 is fine, the second of 1.2 is 0.2 too high, and the result is +0.1. Nothing is applied here.
double NVTSEngineConfigurationManager::volumeChangeAdjustedForBoundaries(const std::string& inputID,
                                                                         double difference)
{
    auto input = getInputWithID(inputID).lock();
    if (!input) {
        dbgCheckAssertion(false, "volumeChangeAdjustedForBoundaries", __FILE__, __LINE__);
        return difference;
    }
    auto delegate = mVolumePolicyDelegate.lock();
    for (uint64_t index = 0; index < getOutputCount(); ++index) {
        auto output = getOutputAtIndex(index).lock();
        if (!output)
            continue;
        const std::string& mixerID = output->mMixerID;
        const double current = input->GetVolumeForMixer(mixerID);
        // The policy can take a mix out of the rule; such a mix does not hold the others back and
        // is clipped by the caller instead.
        if (delegate && !delegate->shouldConsiderMixerIDForVolumeBoundaries(mixerID))
            continue;
        // A stored volume that is already out of range cannot set a meaningful limit, so it is
        // passed over.
        if (current < 0.0 || current > 1.0)
            continue;
        // Uses the difference as already reduced by earlier mixes, so the strictest mix decides
        // whatever the order. Downwards, volumes of 0.5 and 0.2 with a change of -0.3 give -0.2.
        const double sum = current + difference;
        if (sum > 1.0)
            difference -= sum - 1.0;
        else if (sum < 0.0)
            difference = -current;
    }
    return difference;
}

// Sets the volume of an input in one mix or, when its volumes are linked or the link is forced,
// moves all mixes by the same difference. The result of a linked change says whether the full
// change was possible; a shortened one is still applied and returns false.
bool NVTSEngineConfigurationManager::SetInputNodeVolumeForMixer(const std::string& inputID,
                                                                const std::string& mixerID, double volume,
                                                                bool forceLink)
{
    auto input = getInputWithID(inputID).lock();
    if (!input) {
        NPL_WRN("Couldn't get input <%s> for mixer <%s>", inputID.c_str(), mixerID.c_str());
        return false;
    }
    auto delegate = mVolumePolicyDelegate.lock();
    const double currentVolume = input->GetVolumeForMixer(mixerID);
    const bool linked = input->GetVolumesLinked();

    // Without a link the other mixes are left alone and the requested volume is used as it is.
    if (!linked && !forceLink)
        return SetInputNodeVolumeForOneMixer(inputID, mixerID, volume);

    // The mix named by the caller serves to work out the difference, which is then added to the
    // volume of each mix.
    double difference = volume - currentVolume;
    bool reached = true;
    // A merely forced link skips the boundary rule, so each mix is clipped by itself. With 0.5 and
    // 0.9 and a change of +0.3 the targets are 0.8 and 1.0, and the distance between the mixes
    // shrinks.
    if (linked) {
        const double adjusted = volumeChangeAdjustedForBoundaries(inputID, difference);
        // In the example of +0.3 cut to +0.1 the two differ by 0.2, so the change counts as not
        // reached. The tolerance absorbs rounding.
        reached = std::fabs(adjusted - difference) < kBoundaryTolerance;
        difference = adjusted;
    }
    // Every mix is kept within 0..1, also one the policy leaves out of the boundary rule.
    std::vector<std::pair<std::string, double>> targets;
    // A first pass works out the targets and asks the policy about each mix. Nothing is changed
    // until all the questions are answered.
    for (uint64_t index = 0; index < getOutputCount(); ++index) {
        auto output = getOutputAtIndex(index).lock();
        if (!output)
            continue;
        const std::string& mix = output->mMixerID;
        const double current = input->GetVolumeForMixer(mix);
        double target = GetClippedVolume(current + difference);
        // A remote change's question about this mix, once accepted, makes this mix's share alone:
        // the other mixes have theirs already.
        const NVTSRemoteChange::Part part(
            [weak = weak_from_this(), inputID, mix = std::string(mix), target] {
                // The callback may run after this method has returned, so it carries copies and a
                // weak reference. That reference can only be locked if the manager is owned by a
                // shared pointer.
                if (const auto manager = weak.lock())
                    manager->SetInputNodeVolumeForOneMixer(inputID, mix, target);
            });
        // A refused mix keeps its volume but stays in the list, so the old value is applied and
        // announced again. An observer showing the refused value is thereby set back.
        if (delegate && !delegate->shouldChangeVolumeForInput(inputID, mix, target, current))
            target = current;
        targets.emplace_back(mix, target);
    }
    if (delegate) {
        // Looked up afresh because the questions may have let another edit remove or replace the
        // input.
        input = getInputWithID(inputID).lock();
        if (!input)
            return false;
    }
    // Mixers are asked about plain inputs by identifier. A group would not be found there, since
    // its members are what a mixer plays, so it is exempt from the check below.
    const bool isGroup = std::dynamic_pointer_cast<NVTSInputConfigurationGroup>(input) != nullptr;
    for (const auto& entry : targets) {
        const std::string& mix = entry.first;
        const double target = entry.second;
        auto mixer = GetMixer(mix);
        // Neither stored nor announced for this mix. Without any mixer, for example when there is
        // no engine, the volume is still stored and announced.
        if (mixer && !isGroup && !mixer->GetInputWithID(inputID))
            continue;  // the mix does not play this input
        ApplyVolumeToMixer(input, mix, mixer, target);
        NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
            observer.didChangeVolumeForInput(inputID, mix, target);
        });
    }
    return reached;
}

bool NVTSEngineConfigurationManager::SetInputNodeVolumeForOneMixer(const std::string& inputID,
                                                                   const std::string& mixerID, double volume)
{
    auto input = getInputWithID(inputID).lock();
    if (!input) {
        NPL_WRN("Couldn't get input <%s> for mixer <%s>", inputID.c_str(), mixerID.c_str());
        return false;
    }
    if (auto delegate = mVolumePolicyDelegate.lock()) {
        // The delegate sees the requested volume next to the current one. A refusal leaves
        // everything as it is and calls no observer.
        if (!delegate->shouldChangeVolumeForInput(inputID, mixerID, volume, input->GetVolumeForMixer(mixerID)))
            return false;
        // A question may have served other edits: apply to what is there now.
        input = getInputWithID(inputID).lock();
        if (!input)
            return false;
    }
    // True is returned even when there is no mixer or the input is muted in the mix; the volume is
    // then only stored.
    ApplyVolumeToMixer(input, mixerID, GetMixer(mixerID), volume);
    NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
        observer.didChangeVolumeForInput(inputID, mixerID, volume);
    });
    return true;
}

// Mutes an input in one mix after asking the delegate. False stands for an unknown input, a
// refusal, or an input that disappeared during the question.
bool NVTSEngineConfigurationManager::SetInputNodeMutedForMixer(const std::string& inputID,
                                                               const std::string& mixerID, bool muted)
{
    auto input = getInputWithID(inputID).lock();
    if (!input) {
        NPL_WRN("Couldn't get input <%s> for mixer <%s>", inputID.c_str(), mixerID.c_str());
        return false;
    }
    if (auto delegate = mVolumePolicyDelegate.lock()) {
        if (!delegate->shouldChangeInputNodeMutedForMixer(inputID, mixerID, muted))
            return false;
        input = getInputWithID(inputID).lock();
        if (!input)
            return false;
    }
    // For a group the mute is stored on the group and on each member. The engine is given the
    // members, each with its own configuration, so their flags have to agree with that of the
    // group.
    input->SetMutedForMixer(muted, mixerID);
    if (auto group = std::dynamic_pointer_cast<NVTSInputConfigurationGroup>(input)) {
        for (const auto& member : group->GetInputs()) {
            member->SetMutedForMixer(muted, mixerID);
            if (mAudioEngine)
                mAudioEngine->SetMuteForInput(member->GetIdentifier(), mixerID, muted, member);
        }
    } else if (mAudioEngine) {
        mAudioEngine->SetMuteForInput(inputID, mixerID, muted, input);
    }
    NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
        observer.didChangeMuteForInput(inputID, mixerID, muted);
    });
    return true;
}

// Switches the mute in the engine alone: the delegate is not asked, the stored flag stays and no
// observer is called. The caller has to undo it with a second call, as the configuration keeps no
// trace of it.
void NVTSEngineConfigurationManager::SetInputNodeMutedForMixerBypassDelegate(const std::string& inputID,
                                                                             const std::string& mixerID, bool muted)
{
    auto input = getInputWithID(inputID).lock();
    if (!input)
        return;
    // If a group has the one microphone this call looks for, that microphone takes the group's
    // place. Any other group is passed on as it is.
    if (auto group = std::dynamic_pointer_cast<NVTSInputConfigurationGroup>(input))
        if (auto microphone = group->GetExclusiveCirroMicInput())
            input = microphone;
    if (!mAudioEngine)
        return;
    // A snapshot for the engine; unmuting restores the configured volume of the mix.
    auto snapshot = std::make_shared<NVTSInputConfiguration>(*input);
    mAudioEngine->SetMuteForInput(input->GetIdentifier(), mixerID, muted, snapshot);
}

// Chooses the mix whose levels are shown: the monitor mix while its output is available, otherwise
// the stream mix. The result is empty when there are no outputs or the stream mix has none either.
std::string NVTSEngineConfigurationManager::GetLevelMixerID() const
{
    if (getOutputCount() == 0)
        return {};
    auto output = GetOutputForMixerID(NVTSSharedNames::kMixIDMonitor);
    if (!output || !output->GetIsAvailable())
        output = GetOutputForMixerID(NVTSSharedNames::kMixIDStream);
    return output ? output->mMixerID : std::string();
}

void NVTSEngineConfigurationManager::GetCurrentSoundLevel(const std::string& inputID, double& left,
                                                          double& right) const
{
    const std::string mixerID = GetLevelMixerID();
    // Without a mix or an engine left and right are not written, so callers have to give them
    // starting values. The two other level queries behave the same way.
    if (!mixerID.empty() && mAudioEngine)
        mAudioEngine->GetCurrentSoundLevel(inputID, mixerID, left, right);
}

void NVTSEngineConfigurationManager::GetCombinedSoundLevelsOfInputs(const std::set<std::string>& inputIDs,
                                                                    double& left, double& right) const
{
    const std::string mixerID = GetLevelMixerID();
    if (!mixerID.empty() && mAudioEngine)
        mAudioEngine->GetCombinedSoundLevelsOfInputs(inputIDs, mixerID, left, right);
}

void NVTSEngineConfigurationManager::GetCurrentOutputSoundLevel(const std::string& outputID, double& left,
                                                                double& right) const
{
    if (getOutputCount() == 0)
        return;
    // Here the mix is the one the output belongs to, not the one chosen by GetLevelMixerID().
    auto output = getOutputWithID(outputID, false).lock();
    if (output && !output->mMixerID.empty() && mAudioEngine)
        mAudioEngine->GetCurrentOutputSoundLevel(output->mMixerID, left, right);
}

// ---------------------------------------------------------------------------------------------
// Effect chains

uint64_t NVTSEngineConfigurationManager::GetFilterCountForInputWithID(const std::string& inputID)
{
    return mActiveConfiguration->GetFilterCountForInputWithID(inputID);
}

// Appends an effect to the chain of an input. With push set to false the engine is not updated,
// which lets a caller add several effects and update it once at the end.
void NVTSEngineConfigurationManager::AddFilterConfigurationForInputWithID(
    const std::string& inputID, std::shared_ptr<NVTSFilterConfiguration> filter, bool push)
{
    if (!filter) {
        NPL_WRN("no effect to add to input <%s>", inputID.c_str());
        return;
    }
    NPL_INF("will add new filter \"%s\" (%s) from category \"%s\"", filter->mPluginDisplayName.c_str(),
            filter->mPluginID.c_str(), filter->mPluginCategory.c_str());
    // The configuration's method gives no result that is used here. A longer chain afterwards
    // shows that the input exists and took the effect.
    const uint64_t countBefore = GetFilterCountForInputWithID(inputID);
    mActiveConfiguration->AddFilterConfigurationForInputWithID(inputID, filter);
    const bool appended = GetFilterCountForInputWithID(inputID) > countBefore;
    if (push)
        updateAudioEngineWithActiveConfiguration();
    if (!appended) {
        NPL_WRN("no input <%s> to add filter \"%s\" to", inputID.c_str(), filter->mFilterConfigID.c_str());
        return;
    }
    NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
        observer.didAddFilterToInput(inputID, filter->mFilterConfigID);
    });
}

std::shared_ptr<NVTSFilterConfiguration> NVTSEngineConfigurationManager::AddFilterConfigurationForInputWithID(
    const std::string& inputID, const std::string& pluginID, const std::string& pluginOriginalName,
    const std::string& pluginDisplayName, const std::string& pluginCategory, const std::string& pluginVendor)
{
    // Each call makes a new identifier, so the same plugin can be in a chain more than once and
    // each copy can be addressed by itself.
    auto filter = std::make_shared<NVTSFilterConfiguration>(NplUuid_GenerateUUIDString(), pluginID,
                                                            pluginOriginalName, pluginDisplayName, pluginCategory,
                                                            pluginVendor, std::string());
    // A new effect starts switched on in the monitor and the stream mix.
    filter->mActiveMixerIDs.insert(NVTSSharedNames::kMixIDMonitor);
    filter->mActiveMixerIDs.insert(NVTSSharedNames::kMixIDStream);
    AddFilterConfigurationForInputWithID(inputID, filter, true);
    // The effect is returned even when no input has the given identifier; it then belongs to no
    // chain, and the warning in the log is the sign of that.
    return filter;
}

void NVTSEngineConfigurationManager::InsertFilterConfigurationAtIndexForInputWithID(
    const std::string& inputID, uint64_t index, std::shared_ptr<NVTSFilterConfiguration> filter)
{
    mActiveConfiguration->InsertFilterConfigurationAtIndexForInputWithID(inputID, index, std::move(filter));
    // Unlike appending, inserting or replacing by index calls no effect callback from here;
    // ConfigurationChanged() is the one notice.
    updateAudioEngineWithActiveConfiguration();
    ConfigurationChanged();
}

void NVTSEngineConfigurationManager::SetFilterConfigurationAtIndexForInputWithID(
    const std::string& inputID, uint64_t index, std::shared_ptr<NVTSFilterConfiguration> filter)
{
    mActiveConfiguration->SetFilterConfigurationAtIndexForInputWithID(inputID, index, std::move(filter));
    updateAudioEngineWithActiveConfiguration();
    ConfigurationChanged();
}

void NVTSEngineConfigurationManager::SetFilterConfigurationForInputFilterWithID(
    std::string inputID, const std::string& filterID, std::shared_ptr<NVTSFilterConfiguration> filter)
{
    // Replaces an effect found by its identifier. In contrast to the two methods above, the engine
    // is not updated here.
    mActiveConfiguration->SetFilterConfigurationForInputFilterWithID(inputID, filterID, std::move(filter));
    ConfigurationChanged();
}

std::shared_ptr<NVTSFilterConfiguration> NVTSEngineConfigurationManager::GetFilterConfigurationAtIndexForInputWithID(
    const std::string& inputID, uint64_t index)
{
    return mActiveConfiguration->GetFilterConfigurationAtIndexForInputWithID(inputID, index);
}

// Position of an effect in the chain, or -1 when the input or the effect is unknown. The result is
// signed for that reason, so callers must check for a negative value before using it as an index.
int64_t NVTSEngineConfigurationManager::GetIndexOfFilterConfigurationWithIDForInputWithID(
    const std::string& inputID, const std::string& filterID)
{
    auto input = getInputWithID(inputID).lock();
    if (!input)
        return -1;
    for (uint64_t index = 0; index < input->GetFilterCount(); ++index) {
        auto filter = input->GetFilterConfigurationAtIndex(index);
        if (filter && filter->mFilterConfigID == filterID)
            return static_cast<int64_t>(index);
    }
    return -1;
}

std::shared_ptr<NVTSFilterConfiguration> NVTSEngineConfigurationManager::GetFilterConfigurationWithIDForInputWithID(
    const std::string& inputID, const std::string& filterID)
{
    const int64_t index = GetIndexOfFilterConfigurationWithIDForInputWithID(inputID, filterID);
    auto input = getInputWithID(inputID).lock();
    // Both checks are needed: the index can be negative for an unknown effect, and the input is a
    // second lookup of its own.
    if (index < 0 || !input)
        return {};
    return input->GetFilterConfigurationAtIndex(static_cast<uint64_t>(index));
}

// Switches an effect on or off for the monitor and stream mixes by editing the list of mixes it is
// active in. The effect stays in the chain with its settings either way.
void NVTSEngineConfigurationManager::ChangeStateForInputFilterConfig(const std::string& inputID,
                                                                     const std::string& filterID, bool on, bool push)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    auto input = getInputWithID(inputID).lock();
    if (!input)
        return;
    auto filter = input->GetFilterConfigurationWithID(filterID);
    if (!filter)
        return;
    // The microphone-effects mix is switched elsewhere.
    for (const char* mix : {NVTSSharedNames::kMixIDMonitor, NVTSSharedNames::kMixIDStream}) {
        if (on)
            filter->mActiveMixerIDs.insert(mix);
        else
            filter->mActiveMixerIDs.erase(mix);
    }
    if (push)
        updateAudioEngineWithActiveConfiguration();
    // Called also when the effect was already in the requested state. With push set to false the
    // engine has not been told yet.
    NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
        observer.didChangeFilterState(inputID, filterID, on);
    });
}

// Announces a state without storing it: no effect is looked up and the engine is not updated. The
// one condition is that the input exists.
void NVTSEngineConfigurationManager::ChangeStateForInputDefaultFilterConfig(const std::string& inputID,
                                                                            const std::string& filterID, bool on)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    if (getInputWithID(inputID).expired())
        return;
    NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
        observer.didChangeFilterState(inputID, filterID, on);
    });
}

// Takes an effect out of a chain with a callback before and one after. An index without an effect
// is logged, and no callback is made.
void NVTSEngineConfigurationManager::RemoveFilterConfigurationAtIndexForInputWithID(const std::string& inputID,
                                                                                    uint64_t index, bool push)
{
    auto filter = mActiveConfiguration->GetFilterConfigurationAtIndexForInputWithID(inputID, index);
    if (!filter) {
        NPL_ERR("couldn't find filter config for index: %lu", static_cast<unsigned long>(index));
        return;
    }
    NPL_INF("will remove filter \"%s\" (%s) from category \"%s\"", filter->mPluginDisplayName.c_str(),
            filter->mPluginID.c_str(), filter->mPluginCategory.c_str());
    // Copied while the effect is at hand. Both callbacks name it by this identifier because its
    // index belongs to something else, or to nothing, after the removal.
    const std::string filterID = filter->mFilterConfigID;
    // The effect is still in the chain and in the engine here, so observers can let go of what
    // they hold for it.
    NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
        observer.willRemoveFilterFromInput(inputID, filterID);
    });
    mActiveConfiguration->RemoveFilterConfigurationAtIndexForInputWithID(inputID, index);
    if (push)
        updateAudioEngineWithActiveConfiguration();
    NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
        observer.didRemoveFilterFromInput(inputID, filterID);
    });
}

void NVTSEngineConfigurationManager::RemoveFilterConfigurationWithIDForInputWithID(const std::string& inputID,
                                                                                   const std::string& filterID,
                                                                                   bool push)
{
    const int64_t index = GetIndexOfFilterConfigurationWithIDForInputWithID(inputID, filterID);
    if (index < 0) {
        NPL_ERR("couldn't find filter config with id %s", filterID.c_str());
        return;
    }
    // The index was found a moment ago and no callback has run since, so it still points at this
    // effect.
    RemoveFilterConfigurationAtIndexForInputWithID(inputID, static_cast<uint64_t>(index), push);
}

// Sends new settings to a running effect and stores them, without pushing the whole configuration.
// An unknown input is ignored.
void NVTSEngineConfigurationManager::SetSettingsForInputFilterWithID(const std::string& inputID,
                                                                     const std::string& filterID,
                                                                     std::vector<uint8_t> settings)
{
    auto input = getInputWithID(inputID).lock();
    if (!input)
        return;
    if (mAudioEngine) {
        auto group = std::dynamic_pointer_cast<NVTSInputConfigurationGroup>(input);
        // The engine is addressed by the identifiers of the members, because the group itself is
        // not played. Both the class and the item type have to say that it is a group.
        if (group && input->GetItemType() == NVTSEngineItemTypeInputGroup) {
            for (const auto& member : group->GetInputs())
                mAudioEngine->UpdateSettingsForInputFilterWithID(member->GetIdentifier(), filterID, settings);
        } else {
            mAudioEngine->UpdateSettingsForInputFilterWithID(inputID, filterID, settings);
        }
    }
    // Stored once on the input named by the caller, which for a group is the group itself.
    input->SetSettingsForFilterConfigWithID(filterID, settings);
    ConfigurationChanged();
}

bool NVTSEngineConfigurationManager::GetAllFiltersBypassedForInputWithIDAndMixer(const std::string& inputID,
                                                                                 const std::string& mixerID)
{
    auto input = getInputWithID(inputID).lock();
    // An unknown input counts as not bypassed.
    return input && input->GetAllFiltersAreBypassedForMixer(mixerID);
}

void NVTSEngineConfigurationManager::SetAllFiltersBypassedForInputWithIDAndMixer(const std::string& inputID,
                                                                                 const std::string& mixerID,
                                                                                 bool bypassed, bool push)
{
    auto input = getInputWithID(inputID).lock();
    if (!input)
        return;
    // One flag per mix: the states of the single effects are not touched, so they apply again when
    // the bypass ends.
    input->SetAllFiltersAreBypassedForMixer(mixerID, bypassed);
    if (push)
        updateAudioEngineWithActiveConfiguration();
    NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
        observer.didChangeFilterBypassStateForInputAndMixer(inputID, mixerID, bypassed);
    });
    // When the identifier names a group, its members are announced too, since an observer may
    // follow a member and not the group.
    if (auto group = GetInputGroupWithID(inputID).lock())
        for (const auto& member : group->GetInputs())
            NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
                observer.didChangeFilterBypassStateForInputAndMixer(member->GetIdentifier(), mixerID, bypassed);
            });
}

// Moves an effect within its chain. Both positions have to exist: a chain of three takes 0 to 2,
// and an empty chain refuses every move.
void NVTSEngineConfigurationManager::MoveEffectAtIndexToIndex(const std::string& inputID, int from, int to)
{
    auto input = getInputWithID(inputID).lock();
    if (!input)
        return;
    // Signed, so that it can be compared with the int positions, which may be negative.
    const int64_t count = static_cast<int64_t>(input->GetFilterCount());
    if (from < 0 || to < 0 || from >= count || to >= count) {
        NPL_WRN("cannot move filter of <%s> from position %d to %d: the chain has %lld filters", inputID.c_str(),
                from, to, static_cast<long long>(count));
        return;
    }
    // The identifier is read before the move, as another effect may stand at this position
    // afterwards.
    auto filter = mActiveConfiguration->GetFilterConfigurationAtIndexForInputWithID(inputID, uint64_t(from));
    const std::string filterID = filter ? filter->mFilterConfigID : std::string();
    input->MoveFilterConfigurationAtIndexToIndex(uint64_t(from), uint64_t(to));
    // The order of the effects is part of what the engine plays, so the whole configuration is
    // pushed.
    updateAudioEngineWithActiveConfiguration();
    NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
        observer.didChangeFilterPosition(inputID, filterID, size_t(from), size_t(to));
    });
}

// ---------------------------------------------------------------------------------------------
// Following system devices

namespace {

// The identifiers of after that are not in before, ascending.
std::vector<std::string> NewIdentifiers(std::vector<std::string> before, std::vector<std::string> after)
{
    // set_difference needs sorted ranges, and the sets provide them and drop duplicates. With
    // before {b, a} and after {c, a, d} the result is {c, d}.
    const std::set<std::string> was(before.begin(), before.end());
    const std::set<std::string> is(after.begin(), after.end());
    std::vector<std::string> result;
    std::set_difference(is.begin(), is.end(), was.begin(), was.end(), std::back_inserter(result));
    return result;
}

}  // namespace

// One half of a comparison: the handlers call this before and after an update, and the difference
// tells which groups became available or were lost.
std::vector<std::string> NVTSEngineConfigurationManager::GetActiveInputIdentifiers()
{
    std::vector<std::string> identifiers;
    for (const auto& group : mActiveConfiguration->GetInputGroups())
        if (group->GetIsAvailable())
            identifiers.push_back(group->GetIdentifier());
    return identifiers;
}

std::vector<std::string> NVTSEngineConfigurationManager::GetActiveOutputIdentifiers()
{
    std::vector<std::string> identifiers;
    // An output counts as active when both it and its secondary device are marked available, so
    // losing either one makes it appear as disabled.
    for (const auto& output : mActiveConfiguration->GetOutputs())
        if (output->GetIsAvailable() && output->mIsSecondaryOutputAvailable)
            identifiers.push_back(output->GetIdentifier());
    return identifiers;
}

void NVTSEngineConfigurationManager::NotifyDelegatesAboutAppearedInputs(std::vector<std::string> before,
                                                                        std::vector<std::string> after)
{
    // What is in the second list but not in the first has appeared. No call is made for groups
    // whose state stayed the same.
    for (const auto& identifier : NewIdentifiers(std::move(before), std::move(after)))
        NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
            observer.didEnableInputWithIdentifier(identifier);
        });
}

void NVTSEngineConfigurationManager::NotifyDelegatesAboutDisappearedInputs(std::vector<std::string> before,
                                                                           std::vector<std::string> after)
{
    // The arguments are swapped on purpose: what was there before and is missing now comes out as
    // the difference.
    for (const auto& identifier : NewIdentifiers(std::move(after), std::move(before)))
        NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
            observer.didDisableInputWithIdentifier(identifier);
        });
}

void NVTSEngineConfigurationManager::NotifyDelegatesAboutAppearedOutputs(std::vector<std::string> before,
                                                                         std::vector<std::string> after)
{
    for (const auto& identifier : NewIdentifiers(std::move(before), std::move(after)))
        NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
            observer.didEnableOutputWithIdentifier(identifier);
        });
}

void NVTSEngineConfigurationManager::NotifyDelegatesAboutDisappearedOutputs(std::vector<std::string> before,
                                                                            std::vector<std::string> after)
{
    // Swapped in the same way as for inputs.
    for (const auto& identifier : NewIdentifiers(std::move(after), std::move(before)))
        NotifyConfigurationObservers([&](NVTSConfigurationObserverInterface& observer) {
            observer.didDisableOutputWithIdentifier(identifier);
        });
}

// Reacts to devices that were plugged in or started. If the configuration uses one of them, its
// inputs are updated and the engine and microphones follow. Users of the device lists are told in
// either case, and observers hear of the groups that became available.
void NVTSEngineConfigurationManager::handleAppearedSystemInputs(const std::vector<std::string>& inputIDs,
                                                                bool moreNotificationsComing)
{
    const FollowingDevices following(*this);
    // Has to be taken before the update, which changes the availability in place.
    const auto before = GetActiveInputIdentifiers();
    if (mSystemDeviceManager && GetCurrentConfigHasAnyInputsWithIDs(inputIDs)) {
        NVTSConfigurationCalculator::updateInputsInConfiguration(
            mActiveConfiguration, mSystemDeviceManager->GetAudioInputs(NVTSEngineItemType(0)));
        // Devices may come in several notifications. The engine is updated with the last one,
        // while the configuration follows each of them.
        if (!moreNotificationsComing)
            updateAudioEngineWithActiveConfiguration();
        // A microphone that has just appeared does not have the configured values yet, so the
        // stored settings are written to it. The handler for lost devices has no such step.
        updateMicrophonesSettingsWithActiveConfiguration();
    }
    NotifySystemAudioObserversAfterInputChange();
    // The second list is read here, after the update, so the difference covers this event alone.
    NotifyDelegatesAboutAppearedInputs(before, GetActiveInputIdentifiers());
}

// The counterpart for devices that go away. Inputs stay in the configuration and lose their
// availability, so they can return with the device.
void NVTSEngineConfigurationManager::handleDisappearedSystemInputs(const std::vector<std::string>& inputIDs,
                                                                   bool moreNotificationsComing)
{
    const FollowingDevices following(*this);
    const auto before = GetActiveInputIdentifiers();
    if (mSystemDeviceManager && GetCurrentConfigHasAnyInputsWithIDs(inputIDs)) {
        NVTSSystemInputDeviceList remaining;
        // The device manager may still list the devices that are going, so they are filtered out
        // by identifier before the inputs are matched.
        for (const auto& device : mSystemDeviceManager->GetAudioInputs(NVTSEngineItemType(0)))
            if (std::find(inputIDs.begin(), inputIDs.end(), device->mIdentifier) == inputIDs.end())
                remaining.push_back(device);
        NVTSConfigurationCalculator::updateInputsInConfiguration(mActiveConfiguration, remaining);
        if (!moreNotificationsComing)
            updateAudioEngineWithActiveConfiguration();
    }
    NotifySystemAudioObserversAfterInputChange();
    NotifyDelegatesAboutDisappearedInputs(before, GetActiveInputIdentifiers());
}

// Shared by both output events. The outputs are matched against the complete device list each
// time, and no list of changed devices is needed.
void NVTSEngineConfigurationManager::handleSystemOutputsChanged(bool appeared, bool moreNotificationsComing)
{
    const FollowingDevices following(*this);
    const auto before = GetActiveOutputIdentifiers();
    if (mSystemDeviceManager)
        NVTSConfigurationCalculator::updateOutputsInConfiguration(
            mActiveConfiguration, mSystemDeviceManager->GetAudioOutputs(NVTSEngineItemType(0)));
    if (!moreNotificationsComing)
        updateAudioEngineWithActiveConfiguration();
    NotifySystemAudioObserversAfterOutputChange();
    // The flag decides which of the two differences is announced. An output that changes the other
    // way during the same update gets no callback from here.
    if (appeared)
        NotifyDelegatesAboutAppearedOutputs(before, GetActiveOutputIdentifiers());
    else
        NotifyDelegatesAboutDisappearedOutputs(before, GetActiveOutputIdentifiers());
}

void NVTSEngineConfigurationManager::handleAppearedSystemOutputs(const std::vector<std::string>& outputIDs,
                                                                 bool moreNotificationsComing)
{
    (void)outputIDs;  // every output is brought up to date
    handleSystemOutputsChanged(true, moreNotificationsComing);
}

void NVTSEngineConfigurationManager::handleDisappearedSystemOutputs(const std::vector<std::string>& outputIDs,
                                                                    bool moreNotificationsComing)
{
    (void)outputIDs;
    handleSystemOutputsChanged(false, moreNotificationsComing);
}

// ---------------------------------------------------------------------------------------------
// Devices the configuration does not use

NVTSSystemInputDeviceList NVTSEngineConfigurationManager::GetUnconfiguredAudioInputsFromList(
    const NVTSSystemInputDeviceList& devices)
{
    NVTSSystemInputDeviceList unconfigured;
    // A device is unconfigured when the configuration has no input with its identifier. Null
    // entries are dropped, so callers can use the result without checking each one.
    for (const auto& device : devices)
        if (device && getInputWithID(device->mIdentifier).expired())
            unconfigured.push_back(device);
    return unconfigured;
}

NVTSSystemInputDeviceList NVTSEngineConfigurationManager::GetUnconfiguredSystemAudioInputs()
{
    // Without a device manager these queries return an empty list, which looks the same as having
    // no unused device.
    if (!mSystemDeviceManager)
        return {};
    return GetUnconfiguredAudioInputsFromList(mSystemDeviceManager->GetSystemAudioInputs());
}

NVTSSystemInputDeviceList NVTSEngineConfigurationManager::GetUnconfiguredAppAudioInputs()
{
    if (!mSystemDeviceManager)
        return {};
    return GetUnconfiguredAudioInputsFromList(mSystemDeviceManager->GetAppAudioInputs());
}

NVTSSystemInputDeviceList NVTSEngineConfigurationManager::GetUnconfiguredInternalAudioInputs()
{
    if (!mSystemDeviceManager)
        return {};
    return GetUnconfiguredAudioInputsFromList(mSystemDeviceManager->GetInternalAudioInputs());
}

NVTSSystemInputDeviceList NVTSEngineConfigurationManager::GetAllUnconfiguredAudioInputs()
{
    if (!mSystemDeviceManager)
        return {};
    return GetUnconfiguredAudioInputsFromList(mSystemDeviceManager->GetAllAudioInputs());
}

NVTSSystemInputDeviceList NVTSEngineConfigurationManager::GetUnconfiguredAudioInputs(NVTSEngineItemType itemType)
{
    // Types with a list of their own use it, and any type not named here gets the list of all
    // devices.
    switch (itemType) {
    case NVTSEngineItemTypeSystemDevice:
        return GetUnconfiguredSystemAudioInputs();
    case NVTSEngineItemTypeApplicationAudio:
        return GetUnconfiguredAppAudioInputs();
    case NVTSEngineItemTypeInternalDevice:
        return GetUnconfiguredInternalAudioInputs();
    case NVTSEngineItemTypeInputGroup:
        return {};  // groups are not devices
    default:
        return GetAllUnconfiguredAudioInputs();
    }
}

NVTSSystemInputDeviceList NVTSEngineConfigurationManager::GetAllUnconfiguredInputs()
{
    // The order of the result is fixed: system devices, then internal ones, then application
    // audio.
    NVTSSystemInputDeviceList all = GetUnconfiguredSystemAudioInputs();
    for (auto list : {GetUnconfiguredInternalAudioInputs(), GetUnconfiguredAppAudioInputs()})
        all.insert(all.end(), list.begin(), list.end());
    return all;
}

std::shared_ptr<NVTSSystemInputDevice> NVTSEngineConfigurationManager::GetUnconfiguredAudioInputWithID(
    const std::string& identifier)
{
    // Builds the full list on each call and returns the first match, or null if the device is in
    // use or unknown.
    for (const auto& device : GetAllUnconfiguredInputs())
        if (device->mIdentifier == identifier)
            return device;
    return nullptr;
}

std::vector<std::string> NVTSEngineConfigurationManager::GetUnconfiguredInputConfigGroupIDs(
    const std::vector<std::string>& candidates) const
{
    // The groups are fetched once for all candidates. The result keeps the order of the
    // candidates, and a candidate given twice comes out twice.
    const auto groups = mActiveConfiguration->GetInputGroups();
    std::vector<std::string> unconfigured;
    for (const auto& candidate : candidates)
        if (std::none_of(groups.begin(), groups.end(),
                         [&](const auto& group) { return group->GetIdentifier() == candidate; }))
            unconfigured.push_back(candidate);
    return unconfigured;
}

// With all set, every visible output is returned, including those in use. Otherwise only the
// devices that no configured output refers to are left.
NVTSSystemOutputDeviceList NVTSEngineConfigurationManager::GetUserVisibleOutputs(bool all)
{
    if (!mSystemDeviceManager)
        return {};
    NVTSSystemOutputDeviceList visible = mSystemDeviceManager->GetAllUserVisibleAudioOutputs();
    if (all)
        return visible;
    NVTSSystemOutputDeviceList unused;
    // Both lookups have to fail: the first goes by the main device, the second also accepts a
    // match with a secondary one. A device used only as a secondary output is therefore not
    // offered as free.
    for (const auto& device : visible)
        if (getOutputWithID(device->mIdentifier, false).expired() && getOutputWithID(device->mIdentifier, true).expired())
            unused.push_back(device);
    return unused;
}
