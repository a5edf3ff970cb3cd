// The mixing engine's list of available effect plug-ins. So far the least the effect
// presets need: the list, as the scan of installed plug-ins fills it, and the lookup by
// identifier.
// Threads: GUI thread only.
#pragma once

#include "mixing-engine/NVTSAudioPlugin.h"

#include <memory>
#include <string>
#include <vector>

class NVTSAudioPluginManagerBase {
public:
    virtual ~NVTSAudioPluginManagerBase() = default;

    // The first available plug-in whose identifier equals identifier exactly; empty when none.
    std::shared_ptr<NVTSAudioPlugin> GetPluginForIdentifier(const std::string& identifier) const;
    std::vector<std::shared_ptr<NVTSAudioPlugin>> GetAvailablePlugins() const { return mAvailablePlugins; }

protected:
    std::vector<std::shared_ptr<NVTSAudioPlugin>> mAvailablePlugins;
};

class NVTSAudioPluginManager : public NVTSAudioPluginManagerBase {
public:
    // Replaces the list with the plug-ins a scan found.
    void SetAvailablePlugins(std::vector<std::shared_ptr<NVTSAudioPlugin>> plugins)
    {
        mAvailablePlugins = std::move(plugins);
    }
};
