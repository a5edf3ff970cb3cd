// The single owner and editor of the active mixer configuration. Every edit changes the
// configuration, brings the mixing engine in step (a whole push or a call on one mix's mixer)
// and tells the observers in registration order. The reduced variant
// (NVTSLightEngineConfigurationManager.h) has no engine and never pushes.
// So far: the core (observers, delegates, writer, activation, engine push and restart, buffer
// sizes), input and group edits, following system devices, input volumes, mutes and levels,
// outputs and mix routing (the system default output included), effect-chain edits, the
// microphone settings flow both ways and the lists of devices not yet configured.
// Threads: GUI thread only; no locks. Observer and delegate calls are synchronous and may call
// back into the manager.
#pragma once

#include "config-manager/NVTSConfigurationObserverInterface.h"
#include "config-manager/NVTSDeviceGroupingDelegate.h"
#include "config-manager/NVTSSystemAudioObserverInterface.h"
#include "config-manager/NVTSVolumePolicyDelegate.h"
#include "mixer-config/model/NVTSEngineConfiguration.h"
#include "mixer-config/model/NVTSSystemDevice.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class NVTSAudioEngineInterface;
class NVTSAudioMixerBase;
class NVTSAudioPluginManager;
class NVTSMicrophoneFeatures;
class NVTSMicrophoneSettingsWriter;
class NVTSSystemDeviceManager;

// The value limited to 0..1.
double GetClippedVolume(double volume);

class NVTSEngineConfigurationManager : public std::enable_shared_from_this<NVTSEngineConfigurationManager> {
public:
    // Starts with an empty configuration and creates its system device manager. The engine may
    // be empty (the reduced variant).
    explicit NVTSEngineConfigurationManager(std::shared_ptr<NVTSAudioEngineInterface> engine);
    virtual ~NVTSEngineConfigurationManager();
    NVTSEngineConfigurationManager(const NVTSEngineConfigurationManager&) = delete;
    NVTSEngineConfigurationManager& operator=(const NVTSEngineConfigurationManager&) = delete;

    // Forwards to the active configuration.
    virtual uint64_t getInputCount() const;
    virtual NVTSInputConfigurationWeakPtr getInputAtIndex(size_t index);
    virtual NVTSInputConfigurationWeakPtr getInputWithID(const std::string& identifier);
    virtual std::weak_ptr<NVTSInputConfigurationGroup> GetInputGroupWithChildInputID(const std::string& identifier);
    virtual std::weak_ptr<NVTSInputConfigurationGroup> getInputGroupAtIndex(size_t index);
    virtual std::weak_ptr<NVTSInputConfigurationGroup> GetInputGroupWithID(const std::string& identifier);
    virtual NVTSInputConfigurationWeakPtr GetChildInputWithID(const std::string& identifier);
    virtual uint64_t getOutputCount() const;
    virtual std::weak_ptr<NVTSOutputConfiguration> getOutputAtIndex(size_t index) const;
    virtual std::weak_ptr<NVTSOutputConfiguration> getOutputWithID(const std::string& identifier,
                                                                   bool matchSecondary) const;
    virtual std::string GetOutputIDForMixerID(const std::string& mixerID) const;
    virtual std::string GetSecondaryOutputIDForMixerID(const std::string& mixerID) const;

    // Inserts, brings the configuration up to date with the present devices, pushes and tells
    // the observers (a group's members after the group, all with the group's index). An empty
    // input or an index past the end is a warning and no change.
    virtual NVTSInputConfigurationWeakPtr addInput(const std::string& identifier, const std::string& name,
                                                   NVTSEngineItemType itemType);
    virtual NVTSInputConfigurationWeakPtr insertInput(const std::string& identifier, const std::string& name,
                                                      NVTSEngineItemType itemType, size_t index);
    virtual void insertInput(std::shared_ptr<NVTSInputConfiguration> input, size_t index);
    // Adds the present system devices of toAdd to the group and removes the members of
    // toRemove (each set in ascending order), then refreshes and pushes once. Only what
    // happened is announced: an identifier without a present device, or already a member,
    // adds nothing and gets no callback; one that is not a member is not removed and gets no
    // callback; a group that is not a top-level entry changes and announces nothing. Returns
    // the added members in the order added. The flag has no effect.
    std::vector<NVTSInputConfigurationWeakPtr> ChangeInputGroupSelection(const std::string& groupID,
                                                                         const std::set<std::string>& toAdd,
                                                                         const std::set<std::string>& toRemove,
                                                                         bool flag);
    // One member from the system device of that identifier (name and item type are the
    // device's); empty when nothing was added.
    virtual NVTSInputConfigurationWeakPtr AddInputToGroup(const std::string& inputID, const std::string& name,
                                                          NVTSEngineItemType itemType, const std::string& groupID);
    virtual void removeInputFromGroup(const std::string& inputID, const std::string& groupID, bool flag);
    // Removes every top-level entry; didRemoveInputWithIdentifier with each old index, no
    // "will" callbacks.
    virtual void clearInputs();
    // Any input, member or group; no push (saving is the observers' business).
    void SetInputNodeUserProvidedName(const std::string& inputID, const std::string& name);
    // The channel now stands for another device: name and identifier change, item type and
    // availability follow the device when it is present, and the mixers follow the input.
    virtual void ChangeInputWithIDToID(const std::string& oldID, const std::string& newID,
                                       const std::string& newName);
    // The first group with exactly one hardware member / whose own item type is hardware.
    std::weak_ptr<NVTSInputConfigurationGroup> GetFirstNonCirroMicInputGroup();
    std::weak_ptr<NVTSInputConfigurationGroup> GetFirstPhysicalInput();
    // Removes the top-level entry (a group as one entry); an index past the end is a warning
    // and no change.
    virtual void removeInputAtIndex(size_t index);
    // The first top-level entry with the identifier; members are not searched.
    virtual void removeInputWithID(const std::string& identifier);
    // Moves the group at from to to; either index out of range is a warning and no change.
    virtual void MoveInputAtIndexToIndex(size_t from, size_t to);

    // The output of the mix takes over the listed user-visible device and the mix is rebound to
    // it; false when the ids are equal, the output or device is missing, or the policy refuses.
    virtual bool ChangeOutputWithIDToID(const std::string& outputID, const std::string& deviceID);

    // Registration moves an observer to the end; every removal also drops expired entries.
    virtual void addConfigurationObserver(NVTSConfigurationObserverPtr observer);
    virtual void removeConfigurationObserver(NVTSConfigurationObserverPtr observer);
    virtual void addSystemAudioObserver(NVTSSystemAudioObserverPtr observer);
    virtual void removeSystemAudioObserver(NVTSSystemAudioObserverPtr observer);
    virtual void setVolumePolicyDelegate(NVTSVolumePolicyDelegatePtr delegate);
    virtual NVTSDeviceGroupingDelegatePtr getDeviceGroupingDelegate();
    virtual void setDeviceGroupingDelegate(NVTSDeviceGroupingDelegatePtr delegate);
    virtual bool GetUserInterfaceEnabledForInputGroup(std::shared_ptr<NVTSInputConfigurationGroup> group);
    // Called after every change of the active configuration, whoever made it (each announced
    // change, and the edits nobody is told of: effect settings, filters set in place, buffer
    // sizes, microphone settings, a setting changed on a microphone); the application saves the
    // configuration a moment later. Not for what only follows the devices present (a device gone
    // or back, the system's default output followed): that is no setting, and a file saved
    // during an outage would keep it.
    void SetConfigurationChangedHandler(std::function<void()> handler) { mChangedHandler = std::move(handler); }
    // For callers that change the configuration's objects themselves.
    void ConfigurationChanged()
    {
        if (mChangedHandler && mFollowingDevices == 0)
            mChangedHandler();
    }
    // Stores the writer and writes the stored microphone settings of every plain input.
    virtual void SetUSBSettingsWriter(std::weak_ptr<NVTSMicrophoneSettingsWriter> writer);
    virtual void RestartAudioEngine();
    // The whole push: the engine takes the configuration and starts mixing when there are
    // outputs and it is idle.
    virtual void updateAudioEngineWithActiveConfiguration();
    virtual bool GetCurrentConfigHasAnyInputsWithIDs(const std::vector<std::string>& identifiers);
    virtual void setupSystemDeviceManager();

    // Refreshes from the devices, follows the default output, pushes, writes microphone
    // settings, then tells system-audio and configuration observers. An empty configuration
    // is refused with a warning.
    void SetActiveConfiguration(const std::shared_ptr<NVTSEngineConfiguration>& configuration);
    std::shared_ptr<NVTSEngineConfiguration> GetActiveConfiguration() const { return mActiveConfiguration; }
    std::shared_ptr<NVTSOutputConfiguration> GetOutputForMixerID(const std::string& mixerID) const;
    void NotifySystemAudioObserversAfterInputChange();
    void NotifySystemAudioObserversAfterOutputChange();
    NVTSSystemDeviceManager* GetSystemDeviceManager() const { return mSystemDeviceManager.get(); }

    unsigned int getInputBufferSizeMSec() const;
    void setInputBufferSizeMSec(unsigned int ms);
    unsigned int getOutputBufferSizeMSec() const;
    void setOutputBufferSizeMSec(unsigned int ms);
    unsigned int getMixerBufferSizeMSec() const;
    void setMixerBufferSizeMSec(unsigned int ms);
    static bool IsRunningOnMac() { return true; }
    static bool IsRunningOnWindows() { return false; }

    // Devices and applications that appeared or vanished (the system device manager calls
    // these after marking its caches stale). The configuration follows the devices present;
    // the engine push waits for the last notice of a burst; observers learn which channels
    // and outputs became active or inactive (ascending identifiers, each direction apart).
    virtual void handleAppearedSystemInputs(const std::vector<std::string>& inputIDs, bool moreNotificationsComing);
    virtual void handleDisappearedSystemInputs(const std::vector<std::string>& inputIDs, bool moreNotificationsComing);
    virtual void handleAppearedSystemOutputs(const std::vector<std::string>& outputIDs, bool moreNotificationsComing);
    virtual void handleDisappearedSystemOutputs(const std::vector<std::string>& outputIDs,
                                                bool moreNotificationsComing);
    // Enabled top-level groups / enabled outputs whose secondary device (if any) is present.
    std::vector<std::string> GetActiveInputIdentifiers();
    std::vector<std::string> GetActiveOutputIdentifiers();
    void NotifyDelegatesAboutAppearedInputs(std::vector<std::string> before, std::vector<std::string> after);
    void NotifyDelegatesAboutDisappearedInputs(std::vector<std::string> before, std::vector<std::string> after);
    void NotifyDelegatesAboutAppearedOutputs(std::vector<std::string> before, std::vector<std::string> after);
    void NotifyDelegatesAboutDisappearedOutputs(std::vector<std::string> before, std::vector<std::string> after);
    // Devices no input, group or member of the configuration uses, in the system device
    // manager's order. By item type: 1 hardware, 3 applications, 4 internal, 5 nothing, any
    // other value every kind.
    NVTSSystemInputDeviceList GetUnconfiguredAudioInputs(NVTSEngineItemType itemType);
    NVTSSystemInputDeviceList GetUnconfiguredSystemAudioInputs();
    NVTSSystemInputDeviceList GetUnconfiguredAppAudioInputs();
    NVTSSystemInputDeviceList GetUnconfiguredInternalAudioInputs();
    NVTSSystemInputDeviceList GetAllUnconfiguredAudioInputs();
    NVTSSystemInputDeviceList GetUnconfiguredAudioInputsFromList(const NVTSSystemInputDeviceList& devices);
    // Hardware, then internal, then application inputs; never a virtual device.
    NVTSSystemInputDeviceList GetAllUnconfiguredInputs();
    std::shared_ptr<NVTSSystemInputDevice> GetUnconfiguredAudioInputWithID(const std::string& identifier);
    // The candidates no top-level group has, in the given order.
    std::vector<std::string> GetUnconfiguredInputConfigGroupIDs(const std::vector<std::string>& candidates) const;
    // The user-visible outputs; unless all, only those no output uses as device or secondary device.
    NVTSSystemOutputDeviceList GetUserVisibleOutputs(bool all);

    // Outputs and mix routing.
    // Inserts (an index past the end is a warning and no change), refreshes and pushes.
    virtual std::weak_ptr<NVTSOutputConfiguration> addOutput(const std::string& identifier, const std::string& name,
                                                             NVTSEngineItemType itemType, const std::string& mixerID,
                                                             NVTSAudioOutputTerminalType terminalType);
    virtual std::weak_ptr<NVTSOutputConfiguration> insertOutput(const std::string& identifier,
                                                                const std::string& name, NVTSEngineItemType itemType,
                                                                const std::string& mixerID,
                                                                NVTSAudioOutputTerminalType terminalType, size_t index);
    // Removes an output (an index past the end is a warning and no change) and pushes.
    virtual void removeOutputAtIndex(size_t index);
    // The output's secondary device (the stream mix plays to it and the stream loop-back);
    // the engine change runs with device notices ignored. False when the output is missing
    // or the id is unchanged; an id no visible device has keeps the terminal types.
    virtual bool ChangeSecondaryOutputOfOuputWithIDToID(const std::string& outputID, const std::string& secondaryID,
                                                        const std::string& name);
    void NotifySecondaryOutputSelectionChanged(std::shared_ptr<NVTSOutputConfiguration> output);
    // False when no output has the id.
    virtual bool UpdateNameForOutputWithID(const std::string& outputID, const std::string& name);
    virtual void SetMonitorDeviceIDForOutputWithID(const std::string& outputID, const std::string& monitorID);
    // The engine mixer's monitoring output only; nothing stored or announced.
    virtual void SetMonitorDeviceMutedForMixer(const std::string& mixerID, bool muted);
    // Unmuting also gives the engine the stored volume, which may have moved while muted.
    void SetOutputNodeMutedForMixer(const std::string& mixerID, bool muted);
    // A muted output keeps its silent engine level; linked: every other output moves by the
    // same difference, or not at all when it would leave the volume window.
    void SetVolumeForOutputWithID(const std::string& outputID, double volume, bool linked);
    void SetVolumeDiffForAllOutputs(const std::string& mixerID, double difference);
    // The engine's monitoring device of a mix (empty: none); removing it leaves the stored
    // identifier and announces nothing.
    virtual std::string GetMonitorDeviceIDForMixerID(const std::string& mixerID);
    virtual void RemoveMonitorDeviceForMixerWithID(const std::string& mixerID);
    virtual void removeOutputWithID(const std::string& outputID);
    virtual void handleDefaultSystemOutChanged(const std::string& deviceID, bool moreNotificationsComing);
    void NotifyOutputSelectionChanged(std::shared_ptr<NVTSOutputConfiguration> output);

    // Microphone settings. Writes go through the settings writer, synchronously (a USB
    // transfer each). Settings are stored on the input even when no writer is in place.
    // Writes the stored settings of every plain input.
    void updateMicrophonesSettingsWithActiveConfiguration();
    // Stores the settings object itself on the input and writes it live; true when the write succeeded.
    bool SetMicrophoneSettingsForInput(const std::string& inputID, std::shared_ptr<NVTSMicrophoneSettings> settings);
    // The same for the microphone member of a microphone channel; false for any other group.
    bool SetMicrophoneSettingsForInputGroup(const std::string& groupID,
                                            std::shared_ptr<NVTSMicrophoneSettings> settings);
    // The volume policy's answer about the new direct-monitor value; true without a policy.
    bool ShouldSetMicrophoneSettingsForInput(const std::string& inputID,
                                             std::shared_ptr<NVTSMicrophoneSettings> settings,
                                             double currentDirectMonitorValue);
    // Writes the input's settings to be kept by the microphone.
    bool PersistCurrentMicrophoneSettingsForInputToDevice(const std::string& inputID);
    // Every microphone channel in order: a live write, and a kept one for devices that keep
    // settings. Null settings: each channel's own.
    void PersistCurrentMicrophoneSettingsForAllDevice(std::shared_ptr<NVTSMicrophoneSettings> settings);
    // A change made on the hardware: the reported keys of the hardware's settings replace those
    // of the input's (in a new settings object; the others keep their configured values), then
    // each key is announced in order. Dropped while the microphone still waits for its initial
    // settings. Nothing is written back.
    void UpdateMicrophoneSettingsAfterUSBChange(std::string inputID, std::shared_ptr<NVTSMicrophoneSettings> settings,
                                                const std::vector<std::string>& changedKeys);
    // False without a writer.
    bool SetMicrophoneSampleRate(const std::string& inputID, uint32_t sampleRate);
    // Our microphones among all inputs, groups and members (only the present ones if asked).
    std::vector<std::string> GetNorvaneMicrophoneIdentifiers(bool presentOnly);
    std::vector<std::string> GetActiveNorvaneMicrophoneIdentifiers();

    // Volumes, mutes and levels.
    double GetInputNodeVolumeForMixer(const std::string& inputID, const std::string& mixerID);
    double volumeChangeAdjustedForBoundaries(const std::string& inputID, double difference);
    // A linked change (the input's flag, or forceLink) moves every mix by one difference;
    // false when the boundary rule had to shrink it.
    bool SetInputNodeVolumeForMixer(const std::string& inputID, const std::string& mixerID, double volume,
                                    bool forceLink);
    bool SetInputNodeMutedForMixer(const std::string& inputID, const std::string& mixerID, bool muted);
    // Engine only: no policy, no configuration change, no observers.
    void SetInputNodeMutedForMixerBypassDelegate(const std::string& inputID, const std::string& mixerID, bool muted);
    bool GetInputNodeMutedForMixer(const std::string& inputID, const std::string& mixerID);
    void GetCurrentSoundLevel(const std::string& inputID, double& left, double& right) const;
    void GetCombinedSoundLevelsOfInputs(const std::set<std::string>& inputIDs, double& left, double& right) const;
    void GetCurrentOutputSoundLevel(const std::string& outputID, double& left, double& right) const;

    // Effect chains. The push flag asks for a whole push at the end; false lets a caller batch.
    uint64_t GetFilterCountForInputWithID(const std::string& inputID);
    void AddFilterConfigurationForInputWithID(const std::string& inputID,
                                              std::shared_ptr<NVTSFilterConfiguration> filter, bool push);
    std::shared_ptr<NVTSFilterConfiguration> AddFilterConfigurationForInputWithID(
        const std::string& inputID, const std::string& pluginID, const std::string& pluginOriginalName,
        const std::string& pluginDisplayName, const std::string& pluginCategory, const std::string& pluginVendor);
    void InsertFilterConfigurationAtIndexForInputWithID(const std::string& inputID, uint64_t index,
                                                        std::shared_ptr<NVTSFilterConfiguration> filter);
    void SetFilterConfigurationAtIndexForInputWithID(const std::string& inputID, uint64_t index,
                                                     std::shared_ptr<NVTSFilterConfiguration> filter);
    void SetFilterConfigurationForInputFilterWithID(std::string inputID, const std::string& filterID,
                                                    std::shared_ptr<NVTSFilterConfiguration> filter);
    std::shared_ptr<NVTSFilterConfiguration> GetFilterConfigurationAtIndexForInputWithID(const std::string& inputID,
                                                                                          uint64_t index);
    std::shared_ptr<NVTSFilterConfiguration> GetFilterConfigurationWithIDForInputWithID(const std::string& inputID,
                                                                                         const std::string& filterID);
    int64_t GetIndexOfFilterConfigurationWithIDForInputWithID(const std::string& inputID,
                                                              const std::string& filterID);
    void ChangeStateForInputFilterConfig(const std::string& inputID, const std::string& filterID, bool on, bool push);
    void ChangeStateForInputDefaultFilterConfig(const std::string& inputID, const std::string& filterID, bool on);
    void RemoveFilterConfigurationAtIndexForInputWithID(const std::string& inputID, uint64_t index, bool push);
    void RemoveFilterConfigurationWithIDForInputWithID(const std::string& inputID, const std::string& filterID,
                                                       bool push);
    // The states of effects run in effect hosts that changed since the last call, into the
    // configuration as SetSettingsForInputFilterWithID puts them (NVTSHostedEffectStates.cpp).
    // Returns how many changed.
    size_t TakeHostedEffectStates();
    // To the running plug-ins (each member of a group) and into the configuration; no push.
    void SetSettingsForInputFilterWithID(const std::string& inputID, const std::string& filterID,
                                         std::vector<uint8_t> settings);
    bool GetAllFiltersBypassedForInputWithIDAndMixer(const std::string& inputID, const std::string& mixerID);
    void SetAllFiltersBypassedForInputWithIDAndMixer(const std::string& inputID, const std::string& mixerID,
                                                     bool bypassed, bool push);
    // Both positions must name effects of the chain; otherwise a warning and nothing else.
    void MoveEffectAtIndexToIndex(const std::string& inputID, int from, int to);

    // The mixing engine (empty for the reduced variant); the application's mixer policies
    // reach single mixers through it.
    std::shared_ptr<NVTSAudioEngineInterface> GetAudioEngine() const { return mAudioEngine; }

    std::shared_ptr<NVTSMicrophoneFeatures> mMicrophoneFeatures;
    std::shared_ptr<NVTSAudioPluginManager> mPluginManager;

private:
    // Every refresh and device lookup goes through the system device manager; without one the
    // configuration is left as it is.
    void RefreshFromSystemDevices();
    std::shared_ptr<NVTSSystemOutputDevice> FindUserVisibleOutput(const std::string& deviceID);
    void handleSystemOutputsChanged(bool appeared, bool moreNotificationsComing);
    void ApplyVolumeToMixer(const std::shared_ptr<NVTSInputConfiguration>& input, const std::string& mixerID,
                            const std::shared_ptr<NVTSAudioMixerBase>& mixer, double volume);
    // The volume of one mix alone, asked of the policy; also a linked change's refused share.
    bool SetInputNodeVolumeForOneMixer(const std::string& inputID, const std::string& mixerID, double volume);
    std::shared_ptr<NVTSAudioMixerBase> GetMixer(const std::string& mixerID) const;
    std::string GetLevelMixerID() const;

    // Calls f(observer) on every live configuration observer of a snapshot of the list.
    template <class F>
    void NotifyConfigurationObservers(F&& f)
    {
        const auto observers = mConfigurationObservers;
        for (const auto& entry : observers)
            if (auto observer = entry.lock())
                f(*observer);
        ConfigurationChanged();  // every announcement follows (or, for a "will", precedes) a change
    }
    template <class F>
    void NotifySystemAudioObservers(F&& f)
    {
        const auto observers = mSystemAudioObservers;
        for (const auto& entry : observers)
            if (auto observer = entry.lock())
                f(*observer);
    }

    std::shared_ptr<NVTSEngineConfiguration> mActiveConfiguration;
    std::vector<NVTSConfigurationObserverPtr> mConfigurationObservers;
    std::vector<NVTSSystemAudioObserverPtr> mSystemAudioObservers;
    NVTSVolumePolicyDelegatePtr mVolumePolicyDelegate;
    NVTSDeviceGroupingDelegatePtr mDeviceGroupingDelegate;
    std::shared_ptr<NVTSAudioEngineInterface> mAudioEngine;
    std::map<std::string, uint32_t> mHostedStateSerials;  // by member input, effect and mix
    std::weak_ptr<NVTSMicrophoneSettingsWriter> mMicrophoneSettingsWriter;
    std::unique_ptr<NVTSSystemDeviceManager> mSystemDeviceManager;
    std::function<void()> mChangedHandler;
    int mFollowingDevices = 0;  // inside a device notice's handling: no change is reported
    struct FollowingDevices {
        explicit FollowingDevices(NVTSEngineConfigurationManager& manager) : m(manager) { ++m.mFollowingDevices; }
        ~FollowingDevices() { --m.mFollowingDevices; }
        FollowingDevices(const FollowingDevices&) = delete;
        FollowingDevices& operator=(const FollowingDevices&) = delete;
        NVTSEngineConfigurationManager& m;
    };
};
