#include "mixing-engine/NVTSAudioPluginManager.h"

std::shared_ptr<NVTSAudioPlugin> NVTSAudioPluginManagerBase::GetPluginForIdentifier(const std::string& identifier) const
{
    for (const auto& plugin : mAvailablePlugins)
        if (plugin && plugin->GetIdentifier() == identifier)
            return plugin;
    return nullptr;
}
