// A channel made of member inputs. The group keeps its own copy of the channel settings and
// passes every change on to its members; where it wraps exactly one device, names, icon,
// path and the microphone come from that member.
// Threads: GUI thread only; no locks.
#pragma once

#include "mixer-config/model/NVTSInputConfiguration.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class NVTSInputConfigurationGroup : public NVTSInputConfiguration {
public:
    NVTSInputConfigurationGroup(const std::string& identifier, const std::string& name);

    // Marks the input as a member, gives it the group's mixer settings and appends it.
    void AddInput(std::shared_ptr<NVTSInputConfiguration> input);
    void removeInputWithID(const std::string& identifier);
    // All bits set when no member has the identifier.
    uint64_t GetIndexOfInputWithID(std::string identifier) const;
    NVTSInputConfigurationList GetInputs() const { return mInputs; }
    void ClearInputs() { mInputs.clear(); }
    std::weak_ptr<NVTSInputConfiguration> getInputWithID(const std::string& identifier) const;
    bool GetContainsInputWithID(const std::string& identifier) const;

    // The single member when it is one of our microphones / another hardware device.
    std::shared_ptr<NVTSInputConfiguration> GetExclusiveCirroMicInput() const;
    std::shared_ptr<NVTSInputConfiguration> GetExclusiveExternalDeviceInput() const;
    std::shared_ptr<NVTSInputConfiguration> GetExclusiveCirroMicOrExternalDeviceInput() const;
    bool GetIsTessaroMicrophoneGroup() const { return GetExclusiveCirroMicInput() != nullptr; }
    bool GetIsExternalDeviceGroup() const { return GetExclusiveExternalDeviceInput() != nullptr; }
    bool GetIsApplicationGroup() const { return !GetIsTessaroMicrophoneGroup() && !GetIsExternalDeviceGroup(); }

    std::string GetName() const override;
    std::string GetNameByRemovingDuplicateTessaroString() const override;
    std::string DefaultImageName(bool withExtension) const override;
    NVTSEngineItemType GetNodeType() const override;
    bool GetIsSystemDefaultDevice() const override;
    std::string GetDevicePath() const override;
    std::string GetUserProvidedName() const override;
    bool SupportsPersistentDeviceSettings() const override;
    void SetMicrophoneSettings(std::shared_ptr<NVTSMicrophoneSettings> settings) override;
    std::shared_ptr<NVTSMicrophoneSettings> GetMicrophoneSettings() const override;
    std::string GetDisplayName() const override;
    void SetUserProvidedName(const std::string& name) override;
    void SetIsImmutableDevice(bool immutable) override;
    void SetVolumesLinked(bool linked) override;
    void SetVolumeForMixer(double volume, std::string mixerID) override;
    void SetMutedForMixer(bool muted, std::string mixerID) override;
    void SetAllFiltersAreBypassedForMixer(const std::string& mixerID, bool bypassed) override;
    void AddFilterConfiguration(std::shared_ptr<NVTSFilterConfiguration> filter) override;
    void InsertFilterConfigurationAtIndex(uint64_t index, std::shared_ptr<NVTSFilterConfiguration> filter) override;
    void SetFilterConfigurationAtIndex(uint64_t index, std::shared_ptr<NVTSFilterConfiguration> filter) override;
    void SetFilterConfigurationWithID(const std::string& filterConfigID,
                                      std::shared_ptr<NVTSFilterConfiguration> filter) override;
    void RemoveFilterConfigurationAtIndex(uint64_t index) override;
    void MoveFilterConfigurationAtIndexToIndex(uint64_t from, uint64_t to) override;
    void SetSettingsForFilterConfigWithID(const std::string& filterConfigID,
                                          const std::vector<uint8_t>& settings) override;
    void SetFilterConfigurations(NVTSFilterConfigurationList filters) override;
    void RemoveAllFilterConfigurationsWithPluginIDs(std::vector<std::string> pluginIDs) override;
    bool HasActiveFiltersIngoringFilterNames(std::vector<std::string> names) const override;
    // A group is never a member: true is refused.
    void SetIsMemberInGroup(bool member) override;
    std::set<std::string> GetDeviceIdentifiers() const override;
    // Clears the group's settings and every member's, so that settings injected into a
    // group replace the members' settings instead of adding to them.
    void ClearMixerSettings() override;

    virtual void SetVolumeForMixerNonRecursive(double volume, std::string mixerID);
    virtual bool GetHasAvailabeInputs() const;

    NVTSInputConfigurationList mInputs;
};

using NVTSInputConfigurationGroupList = std::vector<std::shared_ptr<NVTSInputConfigurationGroup>>;
