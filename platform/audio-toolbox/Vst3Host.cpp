/*
 * Connects VST3 bundles to the hosted plug-in machinery in two separate stages. For listing,
 * vst3Format() supplies functions that name the folders, collect the bundles, locate the scanner
 * program and turn its text into Vst3PlugIn entries, without loading the host module. For use, an
 * entry's instantiate() opens its class id through the bridge table of the host module, which is
 * loaded once and shared by all instances. The editor interface comes from the same module.
 */
#include "audio-toolbox/Vst3Host.h"

#include "audio-toolbox/AudioComponentBridge.h"
#include "audio-toolbox/AudioComponentEditor.h"
#include "audio-toolbox/AudioUnit.h"
#include "audio-toolbox/ComponentRegistry.h"
#include "audio-toolbox/PlugInUnit.h"
#include "stand-in-log/StandInLog.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

STANDIN_LOG_MODULE("AudioToolboxVST3");

namespace fs = std::filesystem;

namespace AudioToolboxInternal {

namespace {

// The host module, loaded when the first instance is made; null table when the program has none.
struct Module {
    const AudioComponentBridgeInterface* table = nullptr;
    const AudioComponentEditorInterface* editors = nullptr;  // null in a module without editors
};

// The static initialiser runs once, even when several threads arrive together. A failed search is
// remembered too, so a module installed later is not found until the process restarts. The first
// folder with a usable module wins.
const Module& module() {
    static const Module found = [] {
        Module m;
        for (const auto& folder : programPlugInFolders()) {
            const std::string module = folder + "/vst3-host.so";
            if (access(module.c_str(), R_OK) != 0) continue;
            // An empty result skips this folder and the search goes on. What gets loaded is the
            // resolved path returned here, not the path that was passed in.
            const std::string resolved = trustedCodePath(module);
            if (resolved.empty()) {
                STANDIN_ERR("%s is not loaded: others may write to it or a folder on its way", module.c_str());
                continue;
            }
            // Loaded for the rest of the process: its message thread and the plug-ins' code live in it.
            void* library = dlopen(resolved.c_str(), RTLD_NOW | RTLD_LOCAL);
            auto factory = library ? reinterpret_cast<AudioComponentBridgeFactory>(dlsym(library, "AudioComponentBridge"))
                                   : nullptr;
            const AudioComponentBridgeInterface* table = factory ? factory() : nullptr;
            // The version is compared before the function pointers are looked at, because their
            // layout is only known for the matching version.
            if (table == nullptr || table->interfaceVersion != AUDIO_COMPONENT_BRIDGE_INTERFACE_VERSION ||
                table->open == nullptr || table->plugInInterface == nullptr) {
                STANDIN_ERR("%s is no usable VST3 host: %s", module.c_str(), library ? "no bridge interface" : dlerror());
                continue;
            }
            m.table = table;
            auto editorFactory =
                reinterpret_cast<AudioComponentEditorFactory>(dlsym(library, "AudioComponentBridgeEditor"));
            const AudioComponentEditorInterface* editors = editorFactory ? editorFactory() : nullptr;
            // Editors are optional: a missing, mismatched or incomplete editor table leaves the
            // pointer null, and the module still serves for audio.
            if (editors && editors->interfaceVersion == AUDIO_COMPONENT_EDITOR_INTERFACE_VERSION && editors->hasEditor &&
                editors->open && editors->setSize && editors->close)
                m.editors = editors;
            return m;
        }
        return m;
    }();
    return found;
}

const AudioComponentBridgeInterface* bridge() { return module().table; }

// The scanner beside the host module.
std::string vst3Scanner() {
    // A scanner counts only when the host module is readable in the same folder; otherwise
    // plug-ins would be listed that this folder's host could not open. An empty string means there
    // is none.
    for (const auto& folder : programPlugInFolders()) {
        const std::string module = folder + "/vst3-host.so", scanner = folder + "/vst3-scan";
        if (access(module.c_str(), R_OK) == 0 && access(scanner.c_str(), X_OK) == 0 && trustedForCode(scanner)) return scanner;
    }
    return {};
}

// One listed class of a bundle. readListing() fills in bundle and key, and instantiate() needs
// both to open it.
class Vst3PlugIn final : public HostedPlugIn {
public:
    AudioUnitBase* instantiate(Component* component, OSStatus* status) const override {
        const AudioComponentBridgeInterface* table = bridge();
        // A missing host module and a failed open end in the same error, so callers need not tell
        // them apart.
        AudioComponentPlugInInstance* instance = table ? table->open(bundle.c_str(), key.c_str()) : nullptr;
        if (instance == nullptr) {
            STANDIN_ERR("VST3 plug-in %s of %s could not be opened", name.c_str(), bundle.c_str());
            *status = kAudioUnitErr_FailedInitialization;
            return nullptr;
        }
        *status = noErr;
        return PlugInUnit::adopt(component, table->plugInInterface, instance);
    }
};

std::vector<std::string> vst3Bundles(const std::vector<std::string>& folders) {
    std::vector<std::string> bundles;
    for (const auto& folder : folders) {
        std::error_code ec;
        std::vector<std::string> inFolder;
        // The error code keeps a missing or unreadable folder from throwing: it just adds nothing,
        // and an error midway keeps the bundles found so far. Directory order is unspecified, so
        // each folder is sorted by itself, while the order of the folders is kept.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".vst3") inFolder.push_back(it->path().string());
        std::sort(inFolder.begin(), inFolder.end());
        bundles.insert(bundles.end(), inFolder.begin(), inFolder.end());
    }
    return bundles;
}

// The scanner's lines: class id, name, maker and version, tab-separated.
bool readListing(const std::string& bundle, const std::string&, const std::string& listing, HostedFound& out,
                 std::string& why) {
    std::istringstream lines(listing);
    // Entries gather here and reach out only after the last line, so a malformed line leaves out
    // unchanged.
    HostedFound found;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
        // Empty fields in the middle count, but getline yields none after a final tab: an id
        // followed by three tabs and "7" has four fields, while id, name, maker and a closing tab
        // have three and fail the listing. A blank line fails it as well.
        if (fields.size() != 4 || fields[0].empty()) {
            why = "line \"" + hostedText(line, 80) + "\"";
            return false;
        }
        if (fields[0].size() > 256) continue;  // no class id: this plug-in alone is passed over
        auto plugIn = std::make_shared<Vst3PlugIn>();
        plugIn->key = fields[0];
        plugIn->bundle = bundle;
        // Only the leading digits count: "3.7.1" gives 3, and text without a leading number gives
        // 0.
        plugIn->version = UInt32(std::strtoul(fields[3].c_str(), nullptr, 10));
        // Names are cut and cleaned, not refused: one plug-in's name costs its bundle nothing.
        const std::string maker = fields[2].empty() ? "VST3" : hostedText(fields[2], kMaxHostedNameBytes);
        // A plug-in without a name is listed under its class id.
        plugIn->name = hostedRegistryName(maker, fields[1].empty() ? fields[0] : fields[1]);
        found.emplace_back(std::move(plugIn), maker);
    }
    for (auto& f : found) out.push_back(std::move(f));
    return true;
}

}  // namespace

// Compares table addresses, not contents. Asking loads the host module if nothing has done so yet.
const AudioComponentEditorInterface* vst3Editors(const AudioComponentPlugInInterface* table) {
    const Module& m = module();
    return m.table && table == m.table->plugInInterface ? m.editors : nullptr;
}

std::vector<std::string> vst3Folders() {
    return plugInFolders("VST3_PATH", ".vst3", {"/usr/lib/vst3", "/usr/local/lib/vst3"});
}

const HostedFormat& vst3Format() {
    static const HostedFormat format{'V', "VST3", &vst3Folders, &vst3Bundles, &vst3Scanner, &readListing};
    return format;
}

}  // namespace AudioToolboxInternal
