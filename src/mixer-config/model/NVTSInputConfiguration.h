// One channel source: per-mix volumes, mutes and effect bypasses, the effect chain, the
// stored states of the channel's other audio nodes and the microphone's hardware settings.
// Threads: GUI thread only; no locks.
#pragma once

#include "mixer-config/model/NVTSEngineItemConfiguration.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixer-config/model/NVTSMicrophoneSettings.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class NVTSInputConfiguration : public NVTSEngineItemConfiguration {
public:
    NVTSInputConfiguration(const std::string& identifier, const std::string& name, NVTSEngineItemType itemType);
    // Copies the containers; effects and microphone settings stay shared with the original.
    NVTSInputConfiguration(const NVTSInputConfiguration& other) = default;

    std::string DefaultImageName(bool withExtension) const override;

    virtual std::string GetUserProvidedName() const { return mUserProvidedName; }
    virtual void SetUserProvidedName(const std::string& name) { mUserProvidedName = name; }
    virtual bool GetVolumesLinked() const { return mVolumesLinked; }
    // 1.0 when the mix has no entry.
    virtual double GetVolumeForMixer(std::string mixerID) const;
    virtual bool GetMutedForMixer(std::string mixerID) const;
    // A volume that is not finite is refused: the last one stays.
    virtual void SetVolumeForMixer(double volume, std::string mixerID);
    virtual void SetMutedForMixer(bool muted, std::string mixerID);
    virtual std::string GetDisplayName() const;
    virtual void SetMicrophoneSettings(std::shared_ptr<NVTSMicrophoneSettings> settings);
    virtual std::shared_ptr<NVTSMicrophoneSettings> GetMicrophoneSettings() const;
    virtual void SetVolumesLinked(bool linked) { mVolumesLinked = linked; }
    virtual uint64_t GetFilterCount() const { return mFilterConfigurations.size(); }
    virtual void AddFilterConfiguration(std::shared_ptr<NVTSFilterConfiguration> filter);
    // An index above the count is refused with a log line.
    virtual void InsertFilterConfigurationAtIndex(uint64_t index, std::shared_ptr<NVTSFilterConfiguration> filter);
    virtual void SetFilterConfigurationAtIndex(uint64_t index, std::shared_ptr<NVTSFilterConfiguration> filter);
    virtual void SetFilterConfigurationWithID(const std::string& filterConfigID,
                                              std::shared_ptr<NVTSFilterConfiguration> filter);
    virtual bool GetAllFiltersAreBypassedForMixer(const std::string& mixerID) const;
    virtual void SetAllFiltersAreBypassedForMixer(const std::string& mixerID, bool bypassed);
    virtual std::shared_ptr<NVTSFilterConfiguration> GetFilterConfigurationAtIndex(uint64_t index) const;
    virtual std::shared_ptr<NVTSFilterConfiguration> GetFilterConfigurationWithID(const std::string& filterConfigID) const;
    virtual void RemoveFilterConfigurationAtIndex(uint64_t index);
    // Whether any effect not named in names is active in the monitor or stream mix.
    virtual bool HasActiveFiltersIngoringFilterNames(std::vector<std::string> names) const;
    virtual void SetSettingsForFilterConfigWithID(const std::string& filterConfigID, const std::vector<uint8_t>& settings);
    virtual NVTSFilterConfigurationList GetFilterConfigurations() const { return mFilterConfigurations; }
    virtual void SetFilterConfigurations(NVTSFilterConfigurationList filters);
    virtual NVTSFilterConfigurationList GetDefaultFilterConfigurations() const { return mDefaultFilterConfigurations; }
    virtual std::shared_ptr<NVTSFilterConfiguration> GetDefaultFilterConfigurationWithID(
        const std::string& filterConfigID) const;
    virtual void AddDefaultFilterConfig(std::shared_ptr<NVTSFilterConfiguration> filter);
    virtual void UpdateDefaultFilterConfigSettingsWithID(const std::string& filterConfigID, std::vector<uint8_t> settings);
    virtual void MoveFilterConfigurationAtIndexToIndex(uint64_t from, uint64_t to);
    virtual void RemoveAllFilterConfigurationsWithPluginIDs(std::vector<std::string> pluginIDs);
    virtual bool GetIsMemberInGroup() const { return mIsMemberInGroup; }
    virtual void SetIsMemberInGroup(bool member) { mIsMemberInGroup = member; }
    virtual std::set<std::string> GetDeviceIdentifiers() const;
    // Empties volumes, mutes, bypasses and the effect chain.
    virtual void ClearMixerSettings();
    // Gives target exactly this input's volumes, mutes, bypasses, linked flag and effects.
    virtual void InjectMixerSettings(std::shared_ptr<NVTSInputConfiguration> target) const;

    std::map<std::string, double> mVolumes;
    std::vector<std::string> mMutedMixerIDs;
    std::vector<std::string> mBypassedFiltersForMixerIDs;
    NVTSFilterConfigurationList mFilterConfigurations;
    NVTSFilterConfigurationList mDefaultFilterConfigurations;
    std::string mUserProvidedName;
    bool mVolumesLinked = false;
    bool mIsMemberInGroup = false;
    std::shared_ptr<NVTSMicrophoneSettings> mMicrophoneSettings;
    bool mLowLatencyMonitoring = false;
};

using NVTSInputConfigurationList = std::vector<std::shared_ptr<NVTSInputConfiguration>>;
using NVTSInputConfigurationWeakPtr = std::weak_ptr<NVTSInputConfiguration>;
