// One effect of a channel: the plug-in, the mixes it is active in and its opaque state;
// and the change code of two effect chains that tells the mixing engine what to rebuild.
// Threads: GUI thread only. Effects are shared objects: every holder sees an edit.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class NVTSFilterConfiguration {
public:
    NVTSFilterConfiguration(const std::string& filterConfigID, const std::string& pluginID,
                            const std::string& pluginOriginalName, const std::string& pluginDisplayName,
                            const std::string& pluginCategory, const std::string& pluginVendor,
                            const std::string& pluginURL);
    NVTSFilterConfiguration(const NVTSFilterConfiguration& other) = default;
    virtual ~NVTSFilterConfiguration() = default;

    using List = std::vector<std::shared_ptr<NVTSFilterConfiguration>>;

    // 0 equal, 1 effects added, 2 effects removed, 3 another effect at the first differing
    // position, 4 only the active mixes differ there, 5 only the plug-in state differs there.
    static int GetFilterConfigChangeType(List first, List second);
    static bool GetFilterConfigsAreEqual(List first, List second);

    std::string mFilterConfigID;
    std::string mPluginID;
    std::string mPluginOriginalName;
    std::string mPluginDisplayName;
    std::string mPluginCategory;
    std::string mPluginVendor;
    std::string mPluginURL;
    bool mIsEnabled = true;
    std::set<std::string> mActiveMixerIDs;
    std::vector<uint8_t> mFilterSettings;
};

using NVTSFilterConfigurationList = NVTSFilterConfiguration::List;
