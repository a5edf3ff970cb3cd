/*
 * Holds a filter's identity and plug-in details, and compares two filter chains to tell what kind
 * of change lies between them.
 */
#include "mixer-config/model/NVTSFilterConfiguration.h"

#include "portable-core/log/DebugPrint.h"

namespace {
NPL_DBG_MODULE("NVTSEngineItemConfiguration");
}

NVTSFilterConfiguration::NVTSFilterConfiguration(const std::string& filterConfigID, const std::string& pluginID,
                                                 const std::string& pluginOriginalName,
                                                 const std::string& pluginDisplayName,
                                                 const std::string& pluginCategory,
                                                 const std::string& pluginVendor, const std::string& pluginURL)
    : mFilterConfigID(filterConfigID),
      mPluginID(pluginID),
      mPluginOriginalName(pluginOriginalName),
      mPluginDisplayName(pluginDisplayName),
      mPluginCategory(pluginCategory),
      mPluginVendor(pluginVendor),
      mPluginURL(pluginURL)
{
}

// Returns 0 for equal chains, 1 when second is longer, 2 when it is shorter, 3 for another effect,
// 4 for other active mixers and 5 for other settings. The first difference decides: if entry 0
// differs in settings and entry 1 in plug-in, the result is 5, not 3. Names, category, vendor and
// URL are not compared.
int NVTSFilterConfiguration::GetFilterConfigChangeType(List first, List second)
{
    if (first.size() < second.size())
        return 1;
    if (first.size() > second.size())
        return 2;
    for (size_t i = 0; i < first.size(); ++i) {
        const auto& a = first[i];
        const auto& b = second[i];
        // Chains normally hold no empty entry; one that does counts as another effect there.
        if (!a || !b) {
            // Exactly one side is empty here; two empty entries count as equal.
            if (a || b)
                return 3;
            continue;
        }
        if (a->mFilterConfigID != b->mFilterConfigID || a->mPluginID != b->mPluginID)
            return 3;
        if (a->mActiveMixerIDs != b->mActiveMixerIDs)
            return 4;
        if (a->mFilterSettings != b->mFilterSettings)
            return 5;
    }
    return 0;
}

bool NVTSFilterConfiguration::GetFilterConfigsAreEqual(List first, List second)
{
    // Both lists are by-value parameters, so they can be moved on.
    return GetFilterConfigChangeType(std::move(first), std::move(second)) == 0;
}
