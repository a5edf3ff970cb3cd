// The installed effect plug-ins: the list of the Audio Component registry's effects ('aufx' and
// 'aumf') as NVTSAudioPlugin records, lookup by identifier, the Audio Unit codes and tracking id
// an identifier stands for, and the clean-up of a loaded configuration's effect chains.
// Identifier of an Audio Unit: "/audiounit/<type>/<subtype>/<manufacturer>/<registry name>",
// the codes as their four bytes, the registry name as it stands ("Manufacturer: Name").
// Threads: GUI thread only (no lock), the registry calls included.
#pragma once

#include "audio-toolbox/AudioUnit.h"
#include "mixer-config/model/NVTSAudioPluginListInterface.h"
#include "mixing-engine/NVTSAudioPlugin.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class NVTSEngineConfiguration;
class NVTSFilterConfiguration;

class NVTSAudioPluginManagerBase : public NVTSAudioPluginListInterface {
public:
    using PluginList = std::vector<std::shared_ptr<NVTSAudioPlugin>>;

    NVTSAudioPluginManagerBase() = default;
    ~NVTSAudioPluginManagerBase() override = default;

    // A copy of the current list.
    virtual PluginList GetAvailablePlugins();
    // Replaces the list with what RescanPluginsAtPath finds under the directory path.
    virtual void RescanPlugins(bool force);
    // The first listed plug-in whose identifier equals identifier exactly; empty when none.
    // Never scans.
    virtual std::shared_ptr<NVTSAudioPlugin> GetPluginForIdentifier(const std::string& identifier) const;
    bool HasPluginForIdentifier(const std::string& identifier) const override
    {
        return GetPluginForIdentifier(identifier) != nullptr;
    }
    virtual std::string GetPluginDirectoryPath() const { return mPluginDirectoryPath; }
    // A different path asks for a rescan on the next GetAvailablePlugins.
    virtual void SetPluginDirectoryPath(std::string path);
    // Plug-ins found in a folder: none in this program.
    virtual PluginList RescanPluginsAtPath(std::string path, bool force);

    // Takes every effect whose plug-in is not listed out of the configuration's chains (each
    // top-level input and input group, order kept) and returns them, chain by chain. Only from
    // a complete list: while plug-ins may still be described, nothing counts as missing and
    // nothing is taken out. An effect whose plug-in's bundle is installed but cannot be
    // described now (IsPluginHeldBack) is not missing either: it keeps its place and settings.
    std::vector<std::shared_ptr<NVTSFilterConfiguration>> RemoveMissingAudioPluginsFromInputConfigurations(
        std::shared_ptr<NVTSEngineConfiguration> configuration);
    // Gives effects without an original plug-in name the listed plug-in's name.
    void AddMissingOriginalPluginNamesToFilterConfigs(std::shared_ptr<NVTSEngineConfiguration> configuration);
    static bool IsPluginUsedByAnyInput(const std::string& pluginID,
                                       std::shared_ptr<NVTSEngineConfiguration> configuration);

    bool NeedsRescan() const { return mNeedsRescan; }
    // The list holds every installed plug-in: one it lacks is gone, not merely not described yet.
    // False before the first scan.
    bool IsListComplete() const { return mListComplete; }

protected:
    // True when a bundle in the plug-in folders holds the plug-in, which cannot be described now.
    virtual bool IsPluginHeldBack(const std::string&) const { return false; }

    std::string mPluginDirectoryPath;
    PluginList mAvailablePlugins;
    bool mNeedsRescan = true;
    bool mListComplete = false;
    uint64_t mListSerial = ~uint64_t(0);  // the registry's list the last rescan took
};

class NVTSAudioPluginManager : public NVTSAudioPluginManagerBase {
public:
    NVTSAudioPluginManager() = default;

    // Scans first when a rescan is due.
    PluginList GetAvailablePlugins() override;
    // The registry's effects, then what the folder scan finds; clears the rescan flag. The list
    // is complete once the registry's scan of installed plug-ins has ended and described all.
    void RescanPlugins(bool force) override;

    // Replaces the list without a scan (a list prepared elsewhere, and tests); it is complete.
    void SetAvailablePlugins(PluginList plugins)
    {
        mAvailablePlugins = std::move(plugins);
        mNeedsRescan = false;
        mListComplete = true;
    }

    // Without a walk of the registry: true when the list taken at the last rescan is still the
    // registry's (a scan that found nothing new leaves it so); IsListComplete follows the scan.
    bool RefreshListState();

    // Called on the scanning thread each time the background scan of installed plug-ins has
    // ended (a rescan then lists what it found); null: nobody.
    static void SetInstalledPluginsScannedHandler(std::function<void()> handler);
    // True while the plug-in of an effect cannot be made because the scan of installed plug-ins
    // has not described it yet: its effects keep their place, without a unit, until it has.
    static bool IsPluginAwaitingScan(const std::string& identifier);
    // Why the plug-in's bundle, installed in the plug-in folders, cannot be described now (its
    // library gone, its description crashed or took too long); empty when no installed bundle is
    // known to hold it. Its effects keep their place and settings, bypassed, and join their
    // chains once a later scan describes it.
    static std::string GetPluginBundleProblem(const std::string& identifier);

    // The registry's 'aufx' and 'aumf' components in registry order.
    static PluginList GetAudioUnitEffectPlugins();
    // The code of component 2, 3 or 4 of the identifier; 0 when it has fewer than six.
    static UInt32 GetComponentTypeCodeForIdentifier(const std::string& identifier);
    static UInt32 GetEffectTypeCodeForIdentifier(const std::string& identifier);
    static UInt32 GetManufacturerCodeForIdentifier(const std::string& identifier);
    // "Manufacturer:Name" of the registry name; empty for a malformed identifier.
    static std::string GetTrackingIDForIdentifier(const std::string& identifier);
    // A new instance (the caller disposes it) of the component whose codes and registry name
    // the identifier gives; null when there is none.
    static AudioUnit GetAudioUnitForIdentifier(const std::string& identifier);

    // True when the effect crashed or stopped responding in an earlier run (or hung in this one)
    // and the user has not enabled it again: its effects keep their place and settings but get
    // no unit.
    static bool IsPluginBypassed(const std::string& identifier);
    // True when the effect's unit could not be prepared for its chain (a bus layout it refuses):
    // the graph runs without it.
    static bool IsPluginUnprepared(const std::string& identifier);
    // True while an effect of the plug-in waits for its effect host (it plays its input through
    // until the host has made it and prepared it for its chain).
    static bool IsPluginStarting(const std::string& identifier);
    // Adds a handler called on the effect hosts' thread when a host becomes ready, cannot prepare
    // its effect or faults (what the three questions above answer may change); it must not block.
    // Handlers stay for the process's life.
    static void AddEffectHostsChangedHandler(std::function<void()> handler);

    // (plug-in name, manufacturer) of a registry name; the Apple rule tidies Apple's names.
    static std::pair<std::string, std::string> SplitRegistryName(const std::string& name, bool appleRule);

protected:
    bool IsPluginHeldBack(const std::string& identifier) const override
    {
        return !GetPluginBundleProblem(identifier).empty();
    }
};
