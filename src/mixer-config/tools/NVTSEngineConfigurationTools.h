// Where new devices and applications land: the eight predefined channel groups, the
// numbered groups of our microphones, and the replacement of temporary groups that older
// configurations hold; group icons and colours; microphone-effects eligibility.
// Threads: GUI thread, on configurations the caller owns. The static tables are built once
// and then only read.
//
// The overloads that take the configuration manager are defined with the manager
// (config-manager library), which builds on this one.
#pragma once

#include "mixer-config/model/NVTSEngineConfiguration.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class NVTSEngineConfigurationManager;

class NVTSEngineConfigurationTools {
public:
    static std::shared_ptr<NVTSInputConfigurationGroup> CreatePredefinedInputGroupForIdentifier(
        const std::string& identifier);
    static std::string GetPredefinedInputGroupIdForApp(const std::string& bundleIdentifier);
    static std::string GetUnconfiguredPredefinedInputGroupIdForType(
        NVTSEngineItemType itemType, std::shared_ptr<NVTSEngineConfiguration> configuration);
    static std::string GetCirroDeviceGroupIdentifierWithSuffix(const std::string& suffix);
    static bool IsCirroDeviceGroupIdentifier(const std::string& identifier);
    static bool IsTemporaryGroupIdentifier(const std::string& identifier);
    static std::shared_ptr<NVTSInputConfigurationGroup> CreateInputGroupForCirroDevice(
        const std::string& name, std::shared_ptr<NVTSEngineConfiguration> configuration);
    static std::shared_ptr<NVTSInputConfigurationGroup> CreateInputConfigGroupForInitialDevice(
        const std::string& identifier, const std::string& name, NVTSEngineItemType itemType,
        std::shared_ptr<NVTSEngineConfiguration> configuration);
    static std::weak_ptr<NVTSInputConfigurationGroup> InsertInputConfigGroupForInitialDevice(
        const std::string& identifier, const std::string& name, NVTSEngineItemType itemType, uint64_t index,
        std::shared_ptr<NVTSEngineConfiguration> configuration);
    static std::weak_ptr<NVTSInputConfigurationGroup> AddInputConfigGroupForInitialDevice(
        const std::string& identifier, const std::string& name, NVTSEngineItemType itemType,
        std::shared_ptr<NVTSEngineConfiguration> configuration);
    static std::weak_ptr<NVTSInputConfigurationGroup> InsertInputConfigGroupForInitialDevice(
        const std::string& identifier, const std::string& name, NVTSEngineItemType itemType, uint64_t index,
        std::shared_ptr<NVTSEngineConfigurationManager> manager);
    static std::weak_ptr<NVTSInputConfigurationGroup> AddInputConfigGroupForInitialDevice(
        const std::string& identifier, const std::string& name, NVTSEngineItemType itemType,
        std::shared_ptr<NVTSEngineConfigurationManager> manager);
    // Replaces every temporary group by the group a new device of its member would get, at
    // the same position and with the same settings; a group that cannot be replaced stays.
    static void ReplaceTemporaryInputGroups(std::shared_ptr<NVTSEngineConfiguration> configuration);
    static std::string GetIconNameForInputGroup(const std::string& groupIdentifier, bool withExtension);
    static std::string GetIconBackgroundColorForInputGroup(const std::string& groupIdentifier);
    static bool IsAvailableForMicrophoneFX(std::shared_ptr<NVTSInputConfiguration> input,
                                           std::shared_ptr<NVTSEngineConfigurationManager> manager);

    template <typename T>
    static bool listContainsElement(const std::vector<T>& list, const T& element)
    {
        for (const auto& entry : list)
            if (entry == element)
                return true;
        return false;
    }
};
