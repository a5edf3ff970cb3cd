/*
 * Lists the installed Audio Unit effects, checks the effects of a mixer configuration against that
 * list and opens units by identifier. A plug-in is known by a path-like identifier that holds its
 * three component codes and its registry name; the list is built with it, configurations store it,
 * and the query methods split it back into codes for the component search, the guard and the
 * effect hosts. The list is filled on first use or on a rescan, together with a serial and a
 * completeness flag. Effects are removed from a configuration only while that flag is set.
 */
#include "mixing-engine/NVTSAudioPluginManager.h"

#include "audio-toolbox/AUGraph.h"
#include "audio-toolbox/EffectGuard.h"
#include "audio-toolbox/EffectHosts.h"
#include "audio-toolbox/InstalledPlugIns.h"
#include "av-engine/NVAVCoreAudioUtilities.h"
#include "mixer-config/model/NVTSEngineConfiguration.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixer-config/model/NVTSInputConfiguration.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/log/DebugPrint.h"

#include <algorithm>
#include <mutex>

NPL_DBG_MODULE("NVTSAudioPluginManager");

namespace {

// Writes the highest byte first, so 0x61756678 becomes "aufx". The result has four characters even
// if some of them are zero bytes; codeOfComponent is the reverse.
std::string fourCharacters(UInt32 code)
{
    return {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
            static_cast<char>(code)};
}

// First four bytes of a component, big-endian, padded with zero bytes.
UInt32 codeOfComponent(const std::string& identifier, size_t index)
{
    const std::vector<std::string> components = NplFile_SplitPath(identifier);
    // Six parts are the leading slash, "audiounit", the three codes and the registry name. The
    // check also keeps the index in range for the callers, which pass 2 to 4.
    if (components.size() < 6) return 0;
    const std::string& text = components[index];
    UInt32 code = 0;
    // A short text such as "ab" gives 0x61620000. The unsigned cast stops bytes above 0x7F from
    // being sign-extended over the bytes already collected.
    for (size_t i = 0; i < 4; ++i) code = (code << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    return code;
}

// Every top-level entry: plain inputs and input groups alike.
template <typename Visit>
void forEachTopLevelInput(const NVTSEngineConfiguration& configuration, Visit visit)
{
    // Entries that no longer exist are skipped. The visitor returns false to end the walk early.
    for (uint64_t i = 0; i < configuration.getInputCount(); ++i)
        if (const auto input = configuration.getInputAtIndex(i).lock())
            if (!visit(*input)) return;
}

} // namespace

// ---- base ----------------------------------------------------------------------------------

NVTSAudioPluginManagerBase::PluginList NVTSAudioPluginManagerBase::GetAvailablePlugins()
{
    return mAvailablePlugins;
}

void NVTSAudioPluginManagerBase::RescanPlugins(bool force)
{
    mAvailablePlugins = RescanPluginsAtPath(mPluginDirectoryPath, force);
}

// Compares the whole identifier, registry name included, so a plug-in with the same codes but a
// changed name is not found. Returns null when nothing matches.
std::shared_ptr<NVTSAudioPlugin> NVTSAudioPluginManagerBase::GetPluginForIdentifier(const std::string& identifier) const
{
    for (const auto& plugin : mAvailablePlugins)
        if (plugin && plugin->GetIdentifier() == identifier)
            return plugin;
    return nullptr;
}

void NVTSAudioPluginManagerBase::SetPluginDirectoryPath(std::string path)
{
    // Setting the same path again does not cause a rescan. A new path only marks the list as
    // outdated; the scan itself waits for the next GetAvailablePlugins of the Audio Unit manager.
    if (path == mPluginDirectoryPath) return;
    mPluginDirectoryPath = std::move(path);
    mNeedsRescan = true;
}

NVTSAudioPluginManagerBase::PluginList NVTSAudioPluginManagerBase::RescanPluginsAtPath(std::string, bool)
{
    return {};
}

// Returns the removed filters so that the caller can tell which effects went. The kept ones stay
// in their order.
std::vector<std::shared_ptr<NVTSFilterConfiguration>>
NVTSAudioPluginManagerBase::RemoveMissingAudioPluginsFromInputConfigurations(
    std::shared_ptr<NVTSEngineConfiguration> configuration)
{
    std::vector<std::shared_ptr<NVTSFilterConfiguration>> removed;
    if (!configuration) return removed;
    // With an incomplete list, a plug-in that has merely not been scanned yet would look
    // uninstalled and its effect would be lost from the configuration.
    if (!mListComplete) {
        NPL_INF("the plug-in list is not complete yet: effects of plug-ins not listed keep their place");
        return removed;
    }
    forEachTopLevelInput(*configuration, [&](NVTSInputConfiguration& input) {
        NVTSFilterConfigurationList kept;
        for (const auto& filter : input.GetFilterConfigurations()) {
            // A plug-in that is held back counts as present although the list lacks it. Null
            // entries go into neither list and so disappear.
            if (filter && (GetPluginForIdentifier(filter->mPluginID) || IsPluginHeldBack(filter->mPluginID)))
                kept.push_back(filter);
            else if (filter)
                removed.push_back(filter);
        }
        input.SetFilterConfigurations(kept);
        return true;
    });
    return removed;
}

void NVTSAudioPluginManagerBase::AddMissingOriginalPluginNamesToFilterConfigs(
    std::shared_ptr<NVTSEngineConfiguration> configuration)
{
    if (!configuration) return;
    forEachTopLevelInput(*configuration, [&](NVTSInputConfiguration& input) {
        // Only empty names are filled, so a name recorded earlier survives. A filter whose plug-in
        // is not listed stays empty and can be filled by a later call.
        for (const auto& filter : input.GetFilterConfigurations())
            if (filter && filter->mPluginOriginalName.empty())
                if (const auto plugin = GetPluginForIdentifier(filter->mPluginID))
                    filter->mPluginOriginalName = plugin->GetName();
        return true;
    });
}

bool NVTSAudioPluginManagerBase::IsPluginUsedByAnyInput(const std::string& pluginID,
                                                        std::shared_ptr<NVTSEngineConfiguration> configuration)
{
    if (!configuration) return false;
    bool used = false;
    forEachTopLevelInput(*configuration, [&](NVTSInputConfiguration& input) {
        const std::string identifier = input.GetIdentifier();
        const uint64_t count = configuration->GetFilterCountForInputWithID(identifier);
        // The test of the flag in the loop condition keeps a later filter from overwriting a
        // match; the visitor's return value then ends the walk over the inputs.
        for (uint64_t i = 0; i < count && !used; ++i) {
            const auto filter = configuration->GetFilterConfigurationAtIndexForInputWithID(identifier, i);
            used = filter && filter->mPluginID == pluginID;
        }
        return !used;
    });
    return used;
}

// ---- Audio Units ---------------------------------------------------------------------------

NVTSAudioPluginManagerBase::PluginList NVTSAudioPluginManager::GetAvailablePlugins()
{
    if (mNeedsRescan) RescanPlugins(false);
    return mAvailablePlugins;
}

void NVTSAudioPluginManager::RescanPlugins(bool force)
{
    mAvailablePlugins = RescanPluginsAtPath(mPluginDirectoryPath, force);
    const PluginList units = GetAudioUnitEffectPlugins();
    // Audio Units go in front of whatever the directory scan returned.
    mAvailablePlugins.insert(mAvailablePlugins.begin(), units.begin(), units.end());
    mNeedsRescan = false;
    // Read after the walk in GetAudioUnitEffectPlugins, so that serial and completeness describe
    // the scan the list was built from. RefreshListState later compares against this serial.
    const auto state = AudioInstalledPlugIns::scanState();
    mListSerial = state.walkedSerial;
    mListComplete = state.complete();
}

// Updates the completeness flag without rebuilding the list. Returns false when the scan serial
// has moved on since the list was made, which means that RescanPlugins is due.
bool NVTSAudioPluginManager::RefreshListState()
{
    const auto state = AudioInstalledPlugIns::scanState();
    mListComplete = state.completeSince(mListSerial);
    return state.serial == mListSerial;
}

void NVTSAudioPluginManager::SetInstalledPluginsScannedHandler(std::function<void()> handler)
{
    AudioInstalledPlugIns::setScanEndedHandler(std::move(handler));
}

bool NVTSAudioPluginManager::IsPluginAwaitingScan(const std::string& identifier)
{
    // A shorter identifier would give zero codes, which the component search takes as wildcards,
    // so it would match an unrelated component.
    if (NplFile_SplitPath(identifier).size() != 6) return false;
    const AudioComponentDescription description{GetComponentTypeCodeForIdentifier(identifier),
                                                GetEffectTypeCodeForIdentifier(identifier),
                                                GetManufacturerCodeForIdentifier(identifier), 0, 0};
    // The walk first: the state then tells whether it answered from a complete scan.
    return AudioComponentFindNext(nullptr, &description) == nullptr && !AudioInstalledPlugIns::scanState().complete();
}

// Gives an empty text for an identifier that does not have the six parts of an Audio Unit.
std::string NVTSAudioPluginManager::GetPluginBundleProblem(const std::string& identifier)
{
    if (NplFile_SplitPath(identifier).size() != 6) return {};
    return AudioInstalledPlugIns::whyNotDescribed({GetComponentTypeCodeForIdentifier(identifier),
                                                   GetEffectTypeCodeForIdentifier(identifier),
                                                   GetManufacturerCodeForIdentifier(identifier), 0, 0});
}

NVTSAudioPluginManagerBase::PluginList NVTSAudioPluginManager::GetAudioUnitEffectPlugins()
{
    PluginList plugins, named;
    // An all-zero description matches every component, so the walk visits all of them and the type
    // is filtered below.
    AudioComponentDescription any{};
    for (AudioComponent component = AudioComponentFindNext(nullptr, &any); component;
         component = AudioComponentFindNext(component, &any)) {
        any = AudioComponentDescription{};
        AudioComponentDescription description{};
        if (AudioComponentGetDescription(component, &description) != noErr) continue;
        if (description.componentType != kAudioUnitType_Effect &&
            description.componentType != kAudioUnitType_MusicEffect)
            continue;
        // The name comes back as a copy that must be released here; the text is converted before
        // that.
        CFStringRef cfName = nullptr;
        if (AudioComponentCopyName(component, &cfName) != noErr || cfName == nullptr) continue;
        const std::string fullName = NVAVUTF8StringFromCFString(cfName);
        CFRelease(cfName);

        // The delay effect of the system becomes "/audiounit/aufx/dely/appl/Apple: AUDelay". It
        // keeps the full registry name, while the listed name becomes "Delay" and the category
        // "Apple".
        const std::string identifier = "/audiounit/" + fourCharacters(description.componentType) + "/" +
                                       fourCharacters(description.componentSubType) + "/" +
                                       fourCharacters(description.componentManufacturer) + "/" + fullName;
        const auto [name, manufacturer] = SplitRegistryName(fullName, true);
        NPL_INF("did find plugin \"%s\" (%s) from category \"%s\"", name.c_str(), identifier.c_str(),
                manufacturer.c_str());
        plugins.push_back(std::make_shared<NVTSAudioPlugin>(identifier, name, manufacturer, "",
                                                            AudioInstalledPlugIns::formatOf(description), ""));
    }
    // One plug-in installed in two formats: each name says its format (the identifiers stay).
    for (auto& plugin : plugins) {
        if (plugin->GetFormatName().empty()) continue;
        // A twin has the same name and maker but another format; two entries of one format do not
        // count.
        const bool twin = std::any_of(plugins.begin(), plugins.end(), [&plugin](const auto& other) {
            return other->GetName() == plugin->GetName() && other->GetCategory() == plugin->GetCategory() &&
                   !other->GetFormatName().empty() && other->GetFormatName() != plugin->GetFormatName();
        });
        // Collected first and renamed afterwards: if the first twin were renamed at once, the
        // second would no longer find an equal name and would stay without its format.
        if (twin) named.push_back(plugin);
    }
    // A listed plug-in cannot be changed, so a new object with the longer name takes its place.
    for (auto& plugin : named)
        plugin = std::make_shared<NVTSAudioPlugin>(plugin->GetIdentifier(),
                                                   plugin->GetName() + " (" + plugin->GetFormatName() + ")",
                                                   plugin->GetCategory(), plugin->GetVendor(), plugin->GetFormatName(),
                                                   plugin->GetFilePath());
    // The identifier links each renamed object to its original, whose position in the list is
    // kept.
    for (auto& plugin : plugins)
        for (const auto& renamed : named)
            if (renamed->GetIdentifier() == plugin->GetIdentifier()) plugin = renamed;
    NPL_INF("did find %zu plugins", plugins.size());
    return plugins;
}

// Splits at the first ": ", so "Foo: Bar: Baz" gives the name "Bar: Baz" and the manufacturer
// "Foo". Without a separator the whole text is the name and the manufacturer is empty.
std::pair<std::string, std::string> NVTSAudioPluginManager::SplitRegistryName(const std::string& fullName,
                                                                               bool appleRule)
{
    const size_t separator = fullName.find(": ");
    if (separator == std::string::npos) return {fullName, ""};
    const std::string manufacturer = fullName.substr(0, separator);
    std::string name = fullName.substr(separator + 2);
    if (appleRule && manufacturer == "Apple") {
        // "AUGraphicEQ" becomes "Graphic EQ": the prefix goes, run-together words get a blank.
        if (name.size() >= 2 && name.compare(0, 2, "AU") == 0) name.erase(0, 2);
        std::string spaced;
        // Set after a capital that got a blank, so that a run such as "EQ" stays together. The
        // first letter leaves it unset: "NBandEQ" becomes "N Band EQ", with a blank before the B.
        bool inCapitals = false;
        for (const char c : name) {
            if (c < 'A' || c > 'Z') {
                spaced += c;
                inCapitals = false;
            } else if (name.find(c) == 0) {
                spaced += c;
            } else {
                if (!inCapitals) spaced += ' ';
                spaced += c;
                inCapitals = true;
            }
        }
        name = spaced;
    }
    return {name, manufacturer};
}

// Index 2 because the leading slash and "audiounit" come first; the subtype and the manufacturer
// follow at 3 and 4. An identifier with fewer than six parts gives 0.
UInt32 NVTSAudioPluginManager::GetComponentTypeCodeForIdentifier(const std::string& identifier)
{
    return codeOfComponent(identifier, 2);
}

UInt32 NVTSAudioPluginManager::GetEffectTypeCodeForIdentifier(const std::string& identifier)
{
    return codeOfComponent(identifier, 3);
}

UInt32 NVTSAudioPluginManager::GetManufacturerCodeForIdentifier(const std::string& identifier)
{
    return codeOfComponent(identifier, 4);
}

std::string NVTSAudioPluginManager::GetTrackingIDForIdentifier(const std::string& identifier)
{
    const std::vector<std::string> components = NplFile_SplitPath(identifier);
    if (components.size() < 6) return {};
    // The Apple rule is off, so the registry spelling stays: "Apple: AUDelay" gives
    // "Apple:AUDelay". A name without a manufacturer gives a text that begins with the colon.
    const auto [name, manufacturer] = SplitRegistryName(components[5], false);
    return manufacturer + ":" + name;
}

bool NVTSAudioPluginManager::IsPluginBypassed(const std::string& identifier)
{
    if (NplFile_SplitPath(identifier).size() != 6) return false;
    const AudioComponentDescription description{GetComponentTypeCodeForIdentifier(identifier),
                                                GetEffectTypeCodeForIdentifier(identifier),
                                                GetManufacturerCodeForIdentifier(identifier), 0, 0};
    // Only the three codes are asked about, so the registry name in the identifier plays no part
    // in the answer.
    return AudioEffectGuard::isBypassed(description);
}

bool NVTSAudioPluginManager::IsPluginUnprepared(const std::string& identifier)
{
    if (NplFile_SplitPath(identifier).size() != 6) return false;
    const AudioComponentDescription description{GetComponentTypeCodeForIdentifier(identifier),
                                                GetEffectTypeCodeForIdentifier(identifier),
                                                GetManufacturerCodeForIdentifier(identifier), 0, 0};
    return AUGraphEffectIsSkipped(&description);
}

bool NVTSAudioPluginManager::IsPluginStarting(const std::string& identifier)
{
    // Any identifier without exactly six parts counts as not starting, and the hosts are not
    // asked.
    if (NplFile_SplitPath(identifier).size() != 6) return false;
    const AudioComponentDescription description{GetComponentTypeCodeForIdentifier(identifier),
                                                GetEffectTypeCodeForIdentifier(identifier),
                                                GetManufacturerCodeForIdentifier(identifier), 0, 0};
    return AudioEffectHosts::isStarting(description);
}

// Handlers can be added but not removed, so whatever one captures must stay valid for the rest of
// the program.
void NVTSAudioPluginManager::AddEffectHostsChangedHandler(std::function<void()> handler)
{
    // The hosts tell one handler, which tells every one added, on their thread.
    struct Handlers {
        std::mutex mutex;
        std::vector<std::function<void()>> list;
    };
    // The static initialiser runs once, even with concurrent first calls, so the hosts' single
    // handler is set one time.
    static Handlers* const handlers = [] {
        auto* made = new Handlers;  // lives as long as the hosts' thread may call it
        AudioEffectHosts::setChangeHandler([made] {
            std::vector<std::function<void()>> list;
            {
                std::lock_guard<std::mutex> lock(made->mutex);
                // The list is copied so that the handlers run without the lock: one that adds
                // another handler would otherwise block on the mutex. A handler added meanwhile is
                // first called at the next change.
                list = made->list;
            }
            for (const auto& handler : list)
                handler();
        });
        return made;
    }();
    std::lock_guard<std::mutex> lock(handlers->mutex);
    handlers->list.push_back(std::move(handler));
}

// Creates a new instance that belongs to the caller, who has to dispose of it. Returns null when
// the identifier is malformed, no component matches or the instance cannot be made.
AudioUnit NVTSAudioPluginManager::GetAudioUnitForIdentifier(const std::string& identifier)
{
    const std::vector<std::string> components = NplFile_SplitPath(identifier);
    if (components.size() != 6) return nullptr;
    const UInt32 type = GetComponentTypeCodeForIdentifier(identifier);
    const UInt32 subtype = GetEffectTypeCodeForIdentifier(identifier);
    const UInt32 manufacturer = GetManufacturerCodeForIdentifier(identifier);
    AudioComponentDescription any{};
    for (AudioComponent component = AudioComponentFindNext(nullptr, &any); component;
         component = AudioComponentFindNext(component, &any)) {
        AudioComponentDescription description{};
        if (AudioComponentGetDescription(component, &description) != noErr) continue;
        // A component of another maker under the same name is not the one the effect was made with.
        if (description.componentType != type || description.componentSubType != subtype ||
            description.componentManufacturer != manufacturer)
            continue;
        CFStringRef cfName = nullptr;
        if (AudioComponentCopyName(component, &cfName) != noErr || cfName == nullptr) continue;
        // The codes alone are not enough here: the full registry name has to match too, before the
        // Apple rule shortens anything.
        const bool same = NVAVUTF8StringFromCFString(cfName) == components[5];
        CFRelease(cfName);
        if (!same) continue;
        AudioUnit unit = nullptr;
        // A failure ends the search; later components are not tried.
        if (AudioComponentInstanceNew(component, &unit) != noErr) return nullptr;
        return unit;
    }
    return nullptr;
}
