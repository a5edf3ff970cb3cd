/*
 * Keeps the process-wide list of audio components and makes unit instances from them. Entries come
 * from the built-in units, from registrations by the program, from bundles found in folders, and
 * from installed plug-ins. A lookup brings the list up to date and then matches descriptions;
 * instantiate takes the chosen entry and picks the way to create its unit. Callers hold plain
 * pointers to entries, so an entry that goes away is marked and not deleted. One mutex guards the
 * list, the folders and the scan flag, and methods whose names end in Locked expect it to be held.
 */
#include "audio-toolbox/ComponentRegistry.h"

#include "audio-toolbox/ConverterUnit.h"
#include "audio-toolbox/EffectGuard.h"
#include "audio-toolbox/HALOutputUnit.h"
#include "audio-toolbox/HostedEffectUnit.h"
#include "audio-toolbox/MultiChannelMixerUnit.h"
#include "audio-toolbox/PlugInUnit.h"
#include "audio-toolbox/SimulatedEffectUnit.h"
#include "audio-toolbox/Version3Unit.h"
#include "core-foundation/CFArray.h"
#include "core-foundation/CFDictionary.h"
#include "core-foundation/CFNumber.h"
#include "core-foundation/CFPropertyList.h"
#include "core-foundation/MachODyld.h"
#include "stand-in-log/StandInLog.h"

#include <dlfcn.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

STANDIN_LOG_MODULE("AudioToolbox");

namespace fs = std::filesystem;

namespace AudioToolboxInternal {

namespace {

// Gives an empty string for null, for a value that is not a string and for a failed conversion, so
// callers can treat a wrong type in a property list like a missing key.
std::string utf8(CFTypeRef s) {
    if (s == nullptr || CFGetTypeID(s) != CFStringGetTypeID()) return {};
    auto str = static_cast<CFStringRef>(s);
    std::vector<char> buf(size_t(CFStringGetMaximumSizeForEncoding(CFStringGetLength(str), kCFStringEncodingUTF8)) + 1);
    return CFStringGetCString(str, buf.data(), CFIndex(buf.size()), kCFStringEncodingUTF8) ? std::string(buf.data())
                                                                                          : std::string();
}

// The result is borrowed from the dictionary: callers must not release it, nor use it after the
// dictionary is released. It is null when the key is absent.
CFTypeRef value(CFDictionaryRef dict, const char* key) {
    CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    CFTypeRef v = CFDictionaryGetValue(dict, k);
    CFRelease(k);
    return v;
}

// The text must be exactly four bytes long, such as "aufx"; otherwise code is left as it was.
bool fourCC(const std::string& text, OSType* code) {
    if (text.size() != 4) return false;
    *code = FourCC({text[0], text[1], text[2], text[3], 0});
    return true;
}

// A symbol or file name taken from a bundle's Info.plist must not reach outside the bundle.
bool plainName(const std::string& s) {
    if (s.empty() || s.size() > 255 || s == "." || s == "..") return false;
    // A slash is not in the set, so the name is a single path step: "../x" fails at its slash.
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.' || c == ' ';
    });
}

// A zero field in the description matches any value, and a null description matches every entry
// that is present and not hidden.
bool matches(const Component& c, const AudioComponentDescription* d) {
    if (!c.present || c.hidden) return false;
    if (d == nullptr) return true;
    return (d->componentType == 0 || d->componentType == c.description.componentType) &&
           (d->componentSubType == 0 || d->componentSubType == c.description.componentSubType) &&
           (d->componentManufacturer == 0 || d->componentManufacturer == c.description.componentManufacturer);
}

std::string processorFolder() {
    utsname u{};
    uname(&u);
    // On a 64-bit x86 machine this gives "x86_64-linux", the folder inside a bundle that holds the
    // library for this processor.
    return std::string(u.machine) + "-linux";
}

std::string userComponentFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored and HOME is tried instead. With neither usable the
    // result is empty, which scanFolderLocked skips.
    if (data && *data == '/') return std::string(data) + "/Audio/Plug-Ins/Components";
    const char* home = std::getenv("HOME");
    return home && *home == '/' ? std::string(home) + "/.local/share/Audio/Plug-Ins/Components" : std::string();
}

// The caller takes ownership. The entry has no bundlePath, and by that the scans and the
// registrations tell it from entries found on disk.
Component* builtIn(const char* type, const char* subtype, const char* name, UnitFactory factory) {
    auto* c = new Component();
    c->description = {FourCC({type[0], type[1], type[2], type[3], 0}),
                      FourCC({subtype[0], subtype[1], subtype[2], subtype[3], 0}), kAudioUnitManufacturer_Apple,
                      kAudioComponentFlag_SandboxSafe, 0};
    c->name = name;
    c->version = 0x10000;
    c->builtIn = factory;
    return c;
}

}  // namespace

namespace {
std::mutex& programFoldersMutex() {
    // A static inside a function is built on first use, so a folder can be added even from another
    // file's static initializer.
    static std::mutex m;
    return m;
}
std::vector<std::string>& programFoldersAdded() {
    static std::vector<std::string> folders;
    return folders;
}
}  // namespace

// The folder is only noted here. Each scan asks programPlugInFolders again, which checks it then,
// and reset() does not drop it as it drops those given to addFolder.
void addProgramPlugInFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(programFoldersMutex());
    programFoldersAdded().push_back(folder);
}

// <program folder>/plugins, the private folder's plugins/ as installed, and the build's plugins/
// when the program runs from its build tree: programs lie two folders below the build's root,
// a place fixed when the program is built. Only folders that others cannot write to count.
std::vector<std::string> programPlugInFolders() {
    char path[4096];
    uint32_t size = sizeof path;
    if (_NSGetExecutablePath(path, &size) != 0) return {};
    std::error_code ec;
    // Links are resolved first, so a program started through a link looks beside its real file and
    // not beside the link.
    const fs::path dir = fs::weakly_canonical(fs::path(path), ec).parent_path();
    std::vector<fs::path> candidates{dir / "plugins"};
#ifdef TESSARO_PRIVATE_FROM_PROGRAM
    candidates.push_back((dir / TESSARO_PRIVATE_FROM_PROGRAM / "plugins").lexically_normal());
#endif
#ifdef TESSARO_BUILD_PLUGINS_FROM_PROGRAM
    const fs::path built = (dir / TESSARO_BUILD_PLUGINS_FROM_PROGRAM).lexically_normal();
    // A CMakeCache.txt next to the plugins folder marks a build tree; without it this candidate is
    // left out.
    if (fs::exists(built.parent_path() / "CMakeCache.txt", ec)) candidates.push_back(built);
#endif
    {
        // Scans reach this point with the registry's mutex held, so the order is registry first,
        // then folders. Code that holds this mutex must not call the registry, or two threads
        // could block each other.
        std::lock_guard<std::mutex> lock(programFoldersMutex());
        for (const auto& f : programFoldersAdded()) candidates.emplace_back(f);
    }
    std::vector<std::string> folders;
    for (const auto& c : candidates) {
        if (!fs::is_directory(c, ec)) continue;
        if (!trustedForCode(c.string())) {
            STANDIN_WRN("%s is not used: others may write to it or a folder above it", c.c_str());
            continue;
        }
        folders.push_back(c.string());
    }
    return folders;
}

ComponentRegistry& ComponentRegistry::get() {
    static ComponentRegistry registry;
    return registry;
}

ComponentRegistry::ComponentRegistry() {
    // The built-in units come first in the list, so a walk meets them before registered components
    // and bundles.
    mEntries.emplace_back(builtIn("auou", "ahal", "Apple: AUHAL", &HALOutputUnit::create));
    mEntries.emplace_back(builtIn("aufc", "conv", "Apple: AUConverter", &ConverterUnit::create));
    mEntries.emplace_back(builtIn("aufc", "vari", "Apple: AUVarispeed", &VarispeedUnit::create));
    mEntries.emplace_back(builtIn("aufc", "tmpt", "Apple: AUTimePitch", &TimePitchUnit::create));
    mEntries.emplace_back(builtIn("aumx", "mcmx", "Apple: AUMultiChannelMixer", &MultiChannelMixerUnit::create));
}

// Turns each item of each bundle's AudioComponents array into an entry and marks it present. The
// seen list is carried from folder to folder and decides which of several entries with equal codes
// counts. A bad bundle or item is logged or passed over, and the rest are still read.
void ComponentRegistry::scanFolderLocked(const std::string& folder, std::vector<Component*>& seen) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return;
    std::vector<fs::path> bundles;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".component" && entry.is_directory(ec)) bundles.push_back(entry.path());
    // Directory order is unspecified; sorting makes the same bundle win each time when two in one
    // folder carry the same codes.
    std::sort(bundles.begin(), bundles.end());
    for (const auto& bundle : bundles) {
        std::ifstream in(bundle / "Contents" / "Info.plist", std::ios::binary);
        // A file that cannot be opened yields no bytes, so the test for an empty file covers it as
        // well.
        const std::vector<UInt8> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (bytes.empty() || bytes.size() > (1u << 20)) {
            STANDIN_WRN("%s: Info.plist cannot be read (missing, empty or larger than 1 MiB)", bundle.c_str());
            continue;
        }
        CFDataRef data = CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
        CFPropertyListRef info = CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr);
        CFRelease(data);
        if (info == nullptr || CFGetTypeID(info) != CFDictionaryGetTypeID()) {
            STANDIN_WRN("%s: Info.plist is not a property list", bundle.c_str());
            // CFRelease must not be given null, and info is null when parsing failed.
            if (info) CFRelease(info);
            continue;
        }
        auto dict = static_cast<CFDictionaryRef>(info);
        const std::string executable = utf8(value(dict, "CFBundleExecutable"));
        CFTypeRef list = value(dict, "AudioComponents");
        if (!plainName(executable) || list == nullptr || CFGetTypeID(list) != CFArrayGetTypeID()) {
            STANDIN_WRN("%s: no executable or no AudioComponents", bundle.c_str());
            CFRelease(info);
            continue;
        }
        // For the executable name "Foo" in Foo.component this gives
        // Foo.component/Contents/x86_64-linux/Foo.so on such a machine.
        const std::string library = (bundle / "Contents" / processorFolder() / (executable + ".so")).string();
        auto components = static_cast<CFArrayRef>(list);
        for (CFIndex i = 0; i < CFArrayGetCount(components); ++i) {
            CFTypeRef item = CFArrayGetValueAtIndex(components, i);
            if (item == nullptr || CFGetTypeID(item) != CFDictionaryGetTypeID()) continue;
            auto d = static_cast<CFDictionaryRef>(item);
            AudioComponentDescription desc{};
            const std::string name = utf8(value(d, "name")), factory = utf8(value(d, "factoryFunction"));
            // The factory is looked up as a symbol, so the space, dot and dash that plainName
            // permits in file names are refused here. One incomplete item does not stop the others
            // of its bundle.
            if (!fourCC(utf8(value(d, "type")), &desc.componentType) ||
                !fourCC(utf8(value(d, "subtype")), &desc.componentSubType) ||
                !fourCC(utf8(value(d, "manufacturer")), &desc.componentManufacturer) || name.empty() ||
                !plainName(factory) || factory.find_first_of(" .-") != std::string::npos) {
                STANDIN_WRN("%s: component %ld is incomplete", bundle.c_str(), long(i));
                continue;
            }
            // The version is optional: without a number under that key it stays 0.
            SInt64 version = 0;
            if (CFTypeRef v = value(d, "version"); v && CFGetTypeID(v) == CFNumberGetTypeID())
                CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt64Type, &version);
            // A component is known by its bundle and codes; a rescan keeps its handle.
            Component* found = nullptr;
            for (auto& e : mEntries)
                if (e->bundlePath == bundle.string() && e->description.componentType == desc.componentType &&
                    e->description.componentSubType == desc.componentSubType &&
                    e->description.componentManufacturer == desc.componentManufacturer)
                    found = e.get();
            bool duplicate = false;
            // An entry is not its own duplicate, so meeting the same bundle and codes again only
            // refreshes it. Built-in and registered entries are in seen from the start of a full
            // scan, so a bundle cannot replace them.
            for (Component* s : seen)
                if (s != found && s->description.componentType == desc.componentType &&
                    s->description.componentSubType == desc.componentSubType &&
                    s->description.componentManufacturer == desc.componentManufacturer)
                    duplicate = true;
            // An entry known from an earlier scan but now shadowed also ends here, and so stays
            // marked as not present.
            if (duplicate) continue;  // the first folder that has the component wins
            if (found == nullptr) {
                mEntries.emplace_back(new Component());
                found = mEntries.back().get();
                found->bundlePath = bundle.string();
                found->description = desc;
            }
            found->name = name;
            found->version = UInt32(version);
            // A table belongs to one library and factory. When either changes it is dropped, so
            // the next instance loads the new library; otherwise a rescan keeps it and nothing is
            // loaded again.
            if (found->libraryPath != library || found->factoryName != factory) found->table = nullptr;
            found->libraryPath = library;
            found->factoryName = factory;
            found->present = true;
            seen.push_back(found);
        }
        CFRelease(info);
    }
}

// Marks the bundle entries absent and lets the folder scans mark again those still on disk, so a
// deleted bundle drops out of lookups while its handle stays. A null list means that installed
// plug-ins were not asked for; an empty list means that there are none.
void ComponentRegistry::scanLocked(const HostedPlugInList* installed) {
    // A lookup of another type (the output unit, a converter) never asks for the installed
    // plug-ins; they keep what the last walk found.
    const bool hosted = installed != nullptr;
    std::vector<Component*> seen;
    for (auto& e : mEntries) {
        if (e->hosted && !hosted)
            continue;
        if (e->removed)
            e->present = false;
        else if (e->bundlePath.empty())
            seen.push_back(e.get());
        else
            e->present = false;
    }
    // The order is the precedence, as the first entry with given codes wins: folders set by the
    // program, then the user's, then those that belong to the program.
    std::vector<std::string> folders = mFolders;
    folders.push_back(userComponentFolder());
    for (auto& f : programPlugInFolders()) folders.push_back(f);
    std::vector<fs::path> scanned;  // a folder named twice (set by the program and found beside it) once
    for (const auto& folder : folders) {
        std::error_code ec;
        // Only the comparison uses the resolved path. The scan gets the folder as it was given,
        // and that spelling becomes part of the bundlePath which later scans compare as text.
        const fs::path same = fs::weakly_canonical(folder, ec);
        if (std::find(scanned.begin(), scanned.end(), same) != scanned.end()) continue;
        scanned.push_back(same);
        scanFolderLocked(folder, seen);
    }
    if (hosted)
        scanHostedLocked(*installed, seen);
    mScanned = true;
}

void ComponentRegistry::scanHostedLocked(const HostedPlugInList& installed, std::vector<Component*>& seen) {
    for (const auto& plugIn : installed) {
        const auto& desc = plugIn->description;
        auto same = [&desc](const Component* e) {
            return e->description.componentType == desc.componentType &&
                   e->description.componentSubType == desc.componentSubType &&
                   e->description.componentManufacturer == desc.componentManufacturer;
        };
        if (std::any_of(seen.begin(), seen.end(), same)) continue;  // the registry's own bundles come first
        // Known by its key; a rescan keeps its handle.
        Component* found = nullptr;
        // Both key and codes must agree, as one key may come with several descriptions. A plug-in
        // that changes its codes therefore gets a new entry.
        for (auto& e : mEntries)
            if (e->hosted && e->hosted->key == plugIn->key && same(e.get())) found = e.get();
        if (found == nullptr) {
            mEntries.emplace_back(new Component());
            found = mEntries.back().get();
            found->description = desc;
        }
        found->bundlePath = plugIn->bundle;
        found->name = plugIn->name;
        found->version = plugIn->version;
        // An instantiate running at this time has its own shared pointer, so replacing this one
        // does not free the object under it.
        found->hosted = plugIn;
        found->present = true;
        seen.push_back(found);
    }
}

namespace {

// Installed plug-ins are only of use to a lookup that can match an effect: one for effects, for
// any type, or without a description.
bool wantsHosted(const AudioComponentDescription* desc) {
    return desc == nullptr || desc->componentType == 0 || desc->componentType == kAudioUnitType_Effect;
}

}  // namespace

// Walks the list: null starts it, and passing the last result goes on from there. It returns null
// at the end, or when after is not in the list.
Component* ComponentRegistry::findNext(Component* after, const AudioComponentDescription* desc) {
    // The installed plug-ins are fetched outside the lock: other lookups never wait on them.
    HostedPlugInList installed;
    // scanned() takes the mutex itself and so must run before the lock below; a std::mutex cannot
    // be locked twice by one thread. Going on from an earlier result skips the scan once one has
    // been made.
    const bool rescan = after == nullptr || !scanned();
    if (rescan && wantsHosted(desc)) installed = installedHostedPlugIns();
    std::lock_guard<std::mutex> lock(mMutex);
    // A walk from the start sees bundles installed since the last one.
    if (rescan || !mScanned) scanLocked(rescan && wantsHosted(desc) ? &installed : nullptr);
    size_t i = 0;
    // The place is found by pointer, since a registration may have inserted entries and shifted
    // positions since the last step.
    if (after != nullptr) {
        while (i < mEntries.size() && mEntries[i].get() != after) ++i;
        if (i == mEntries.size()) return nullptr;
        ++i;
    }
    for (; i < mEntries.size(); ++i)
        if (matches(*mEntries[i], desc)) return mEntries[i].get();
    return nullptr;
}

// Scans every time, so the count includes bundles installed since the last lookup; hidden entries
// are not counted.
UInt32 ComponentRegistry::count(const AudioComponentDescription* desc) {
    HostedPlugInList installed;
    if (wantsHosted(desc)) installed = installedHostedPlugIns();
    std::lock_guard<std::mutex> lock(mMutex);
    scanLocked(wantsHosted(desc) ? &installed : nullptr);
    UInt32 n = 0;
    for (auto& e : mEntries) n += matches(*e, desc) ? 1 : 0;
    return n;
}

bool ComponentRegistry::scanned() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mScanned;
}

// Only addresses are compared and component is not followed, so any pointer value may be asked
// about. An entry that is hidden or no longer present still counts as valid.
bool ComponentRegistry::valid(const Component* component) {
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto& e : mEntries)
        if (e.get() == component) return true;
    return false;
}

// Scans just the bundle's parent folder, with an empty seen list, so the component is found even
// if another folder or a built-in unit has the same codes. The path must be spelled without a
// trailing slash: the parent of "/p/A.component/" is the bundle itself, and nothing would be
// found.
Component* ComponentRegistry::bundleComponent(const std::string& bundlePath, const AudioComponentDescription& desc) {
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<Component*> seen;
    scanFolderLocked(fs::path(bundlePath).parent_path().string(), seen);
    for (Component* c : seen)
        if (c->bundlePath == bundlePath && c->description.componentType == desc.componentType &&
            c->description.componentSubType == desc.componentSubType &&
            c->description.componentManufacturer == desc.componentManufacturer)
            return c;
    return nullptr;
}

// Runs once per entry if it succeeds, and the table is kept for later instances. A failure leaves
// the table null, so the next instance tries everything again.
bool ComponentRegistry::loadLocked(Component* c) {
    if (c->table) return true;
    // This check has to come before dlopen, which already runs the library's initializers.
    if (!trustedForCode(c->libraryPath)) {
        STANDIN_ERR("%s is not loaded: it is missing, or others may write to it or a folder above it", c->libraryPath.c_str());
        return false;
    }
    // Libraries stay loaded: a plug-in's threads may outlive its last instance.
    void* library = dlopen(c->libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    // With RTLD_NOW a function that cannot be resolved makes the load fail here, not at its first
    // call later.
    if (library == nullptr) {
        STANDIN_ERR("cannot load %s: %s", c->libraryPath.c_str(), dlerror());
        return false;
    }
    auto factory = reinterpret_cast<AudioComponentPlugInFactory>(dlsym(library, c->factoryName.c_str()));
    if (factory == nullptr) {
        STANDIN_ERR("%s has no factory %s", c->libraryPath.c_str(), c->factoryName.c_str());
        return false;
    }
    // The factory is told the codes, so one function can serve several components. The description
    // lives only until loadLocked returns, so the factory must not keep its address.
    const AudioComponentPlugInDescription d{c->description.componentType, c->description.componentSubType,
                                            c->description.componentManufacturer};
    const AudioComponentPlugInInterface* table = factory(&d);
    // Versions from 1 up to the one this program was built with are accepted, and open and close
    // must be there.
    if (table == nullptr || table->interfaceVersion < 1 ||
        table->interfaceVersion > AUDIO_COMPONENT_PLUGIN_INTERFACE_VERSION || table->open == nullptr ||
        table->close == nullptr) {
        STANDIN_ERR("%s: the factory gave no usable interface for %s", c->libraryPath.c_str(), c->name.c_str());
        return false;
    }
    // The pointer is stored, not a copy, so the table must live as long as the library stays
    // loaded.
    c->table = table;
    return true;
}

// Checks the handle and copies what it needs under the lock, then creates the unit by the first
// kind that applies: built-in, in a host, simulated effect, installed plug-in, version 3 class, or
// table from a library.
AudioUnitBase* ComponentRegistry::instantiate(Component* c, OSStatus* status) {
    const AudioComponentPlugInInterface* table = nullptr;
    Version3Factory version3 = nullptr;
    std::shared_ptr<const HostedPlugIn> hosted;
    const AudioToolboxSimulation::EffectSpec* effect = nullptr;  // entries are never freed
    bool guarded = false;
    bool inHost = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The handle is looked up by address before it is followed, so an unknown pointer gives
        // badComponentType.
        bool known = false;
        for (auto& e : mEntries) known = known || e.get() == c;
        if (!known || !c->present) {
            *status = badComponentType;
            return nullptr;
        }
        if (c->builtIn) {
            *status = noErr;
            // This factory runs with the mutex held, so the create function of a built-in unit
            // must not call the registry.
            return c->builtIn(c);
        }
        effect = c->effect.get();
        version3 = c->version3;
        hosted = c->hosted;
        // Code that is not the program's own: a bundle, an installed plug-in, a test effect.
        guarded = effect || hosted || (!c->passThrough && !c->bundlePath.empty());
        inHost = hostsComponent(*c);
    }
    // Comes before the host is chosen, so a bypassed component is not started there either.
    // Version 3 classes and tables registered by the program have no bundle and skip this test.
    if (guarded && AudioEffectGuard::isBypassed(c->description)) {
        STANDIN_WRN("\"%s\" is bypassed: it crashed or stopped responding before", c->name.c_str());
        *status = kAudioUnitErr_FailedInitialization;
        return nullptr;
    }
    // Code that is not ours runs in a host of its own: the program never loads it.
    if (inHost) return HostedEffectUnit::create(c, status);
    // A bundle's library is loaded only now, at its first instance, and not when it is found. A
    // passThrough component has nothing to load and reaches PlugInUnit::create with a null table.
    if (!effect && !hosted && !version3) {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!c->passThrough && !c->bundlePath.empty() && !loadLocked(c)) {
            *status = kAudioUnitErr_FailedInitialization;
            return nullptr;
        }
        table = c->table;
    }
    // Outside the lock: a class's constructor may use the registry.
    AudioUnitBase* unit = nullptr;
    if (effect) {
        *status = noErr;
        unit = new SimulatedEffectUnit(c, *effect);
    } else if (hosted) {
        unit = hosted->instantiate(c, status);
    } else if (version3) {
        return Version3Unit::create(c, version3, status);
    } else {
        unit = PlugInUnit::create(c, table, status);
    }
    return unit;
}

void ComponentRegistry::registerInProcess(const AudioComponentDescription& desc, const std::string& name,
                                          UInt32 version, const AudioComponentPlugInInterface* table) {
    // Equal codes are not looked for, so registering twice gives two entries, and a lookup from
    // the start meets the earlier one first.
    std::lock_guard<std::mutex> lock(mMutex);
    auto* c = new Component();
    c->description = desc;
    c->name = name;
    c->version = version;
    c->table = table;
    // No table means that there is no code to call, and instantiate neither guards nor loads such
    // a component.
    c->passThrough = table == nullptr;
    // In registration order, after the built-in units and the earlier in-process components.
    auto it = std::find_if(mEntries.begin(), mEntries.end(),
                           [](const std::unique_ptr<Component>& e) { return !e->bundlePath.empty(); });
    // Bundles found before keep their handles; only the order of the list changes.
    mEntries.emplace(it, c);
}

void ComponentRegistry::registerVersion3(const AudioComponentDescription& desc, const std::string& name,
                                         UInt32 version, Version3Factory factory) {
    std::lock_guard<std::mutex> lock(mMutex);
    // Only version 3 entries are searched. Updating one in place keeps its handle, and instances
    // made from then on use the new factory.
    for (auto& e : mEntries) {
        const auto& d = e->description;
        if (e->version3 && d.componentType == desc.componentType && d.componentSubType == desc.componentSubType &&
            d.componentManufacturer == desc.componentManufacturer) {
            e->name = name;  // registered again: the later class and name hold
            e->version = version;
            e->version3 = factory;
            return;
        }
    }
    auto* c = new Component();
    c->description = desc;
    // The flag is set whatever the caller passed, so lookups can tell the component as version 3
    // from its description.
    c->description.componentFlags |= kAudioComponentFlag_IsV3AudioUnit;
    c->name = name;
    c->version = version;
    c->version3 = factory;
    auto it = std::find_if(mEntries.begin(), mEntries.end(),
                           [](const std::unique_ptr<Component>& e) { return !e->bundlePath.empty(); });
    mEntries.emplace(it, c);
}

void ComponentRegistry::registerEffect(const AudioComponentDescription& desc, const std::string& name,
                                       const AudioToolboxSimulation::EffectSpec& spec) {
    std::lock_guard<std::mutex> lock(mMutex);
    auto* c = new Component();
    c->description = desc;
    c->name = name;
    c->version = 1;
    // The entry owns a copy of the spec, so the caller's may go away; instantiate hands out a
    // reference to this copy.
    c->effect = std::make_unique<AudioToolboxSimulation::EffectSpec>(spec);
    auto it = std::find_if(mEntries.begin(), mEntries.end(),
                           [](const std::unique_ptr<Component>& e) { return !e->bundlePath.empty(); });
    mEntries.emplace(it, c);
}

void ComponentRegistry::setHidden(const AudioComponentDescription& desc, bool hidden) {
    std::lock_guard<std::mutex> lock(mMutex);
    // Codes are compared exactly, so zero is no wildcard here. Every entry with these codes
    // changes, but one found later starts with its own setting. Hiding affects lookups only: a
    // handle obtained before can still be instantiated.
    for (auto& e : mEntries) {
        const auto& d = e->description;
        if (d.componentType == desc.componentType && d.componentSubType == desc.componentSubType &&
            d.componentManufacturer == desc.componentManufacturer)
            e->hidden = hidden;
    }
}

void ComponentRegistry::addFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mMutex);
    mFolders.push_back(folder);
    // Makes even a walk already under way scan again at its next step. A folder added twice does
    // no harm, as scanLocked takes each one once.
    mScanned = false;
}

void ComponentRegistry::reset() {
    std::lock_guard<std::mutex> lock(mMutex);
    mFolders.clear();
    // Handles stay valid for instances that still exist: entries are hidden, not freed.
    for (auto& e : mEntries) {
        e->hidden = false;
        if (e->builtIn || e->version3) continue;  // registered classes last as long as the process
        // Bundles stay known but absent, and the next scan brings back those it still finds, under
        // the same handles.
        e->present = false;
        // Without this mark the next scan would put the entry in its seen list, where it would
        // keep out a bundle with the same codes although it is no longer present itself.
        if (e->bundlePath.empty()) e->removed = true;
    }
    mScanned = false;
}

}  // namespace AudioToolboxInternal
