#include "core-foundation/CFBundle.h"
#include "core-foundation/CFObject.h"
#include "core-foundation/CFStringImpl.h"
#include "core-foundation/Simulation.h"

#include <climits>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

struct CFBundleImpl : cfimpl::Object {
    CFBundleImpl(const std::string& id, const std::string& rootFolder, const std::map<std::string, std::string>& info)
        : cfimpl::Object(cfimpl::kBundleTypeID, true),
          identifier(CFStringCreateWithCString(nullptr, id.c_str(), kCFStringEncodingUTF8)),
          root(rootFolder) {
        for (const auto& [k, v] : info)
            values.emplace(k, CFStringCreateWithCString(nullptr, v.c_str(), kCFStringEncodingUTF8));
    }
    // Bundles live for the whole process: references handed out by the Get rule stay valid.
    const CFStringRef identifier;
    const std::string root;
    std::map<std::string, CFStringRef> values;
};

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, const CFBundleImpl*> byIdentifier;
    const CFBundleImpl* main = nullptr;     // set by setMainBundle
    const CFBundleImpl* program = nullptr;  // the program's folder: the main bundle while none is set
    std::vector<const CFBundleImpl*> retired;  // replaced or unregistered: earlier holders may still use them
};

Registry& registry() {
    static auto* r = new Registry();  // never destroyed: bundles outlive static destruction
    return *r;
}

using cfimpl::utf8;

const CFBundleImpl* asBundle(CFBundleRef b) { return cfimpl::cast<CFBundleImpl>(b, cfimpl::kBundleTypeID); }

CFURLRef folderURL(const std::string& path) {
    return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                   CFIndex(path.size()), true);
}

}  // namespace

namespace CFSimulation {

void registerBundle(const std::string& identifier, const std::string& rootFolder,
                    const std::map<std::string, std::string>& info) {
    auto& r = registry();
    std::map<std::string, std::string> all = info;
    all["CFBundleIdentifier"] = identifier;
    const auto* bundle = new CFBundleImpl(identifier, rootFolder, all);
    std::lock_guard<std::mutex> lock(r.mutex);
    auto& slot = r.byIdentifier[identifier];
    if (slot != nullptr) r.retired.push_back(slot);
    slot = bundle;
}

void unregisterBundle(const std::string& identifier) {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.byIdentifier.find(identifier);
    if (it == r.byIdentifier.end()) return;
    if (r.main == it->second) r.main = nullptr;
    r.retired.push_back(it->second);
    r.byIdentifier.erase(it);
}

bool setMainBundle(const std::string& identifier) {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.byIdentifier.find(identifier);
    if (it == r.byIdentifier.end()) return false;
    r.main = it->second;
    return true;
}

CFStringRef createStringWithoutDirectText(const char* utf8Text) {
    std::u16string units;
    if (utf8Text == nullptr || !cfimpl::decodeUtf8(utf8Text, std::char_traits<char>::length(utf8Text), units))
        return nullptr;
    return new CFStringImpl(std::move(units), false);
}

}  // namespace CFSimulation

extern "C" {

const CFStringRef kCFBundleIdentifierKey = CFSTR("CFBundleIdentifier");
const CFStringRef kCFBundleVersionKey = CFSTR("CFBundleVersion");

CFTypeID CFBundleGetTypeID(void) { return cfimpl::kBundleTypeID; }

CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef identifier) {
    const std::string id = utf8(identifier);
    if (id.empty()) return nullptr;
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.byIdentifier.find(id);
    return it == r.byIdentifier.end() ? nullptr : it->second;
}

CFBundleRef CFBundleGetMainBundle(void) {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.main != nullptr) return r.main;
    if (r.program == nullptr) {
        char exe[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string folder = "/";
        if (n > 0) {
            folder.assign(exe, size_t(n));
            folder = folder.substr(0, folder.find_last_of('/') + 1);
        }
        r.program = new CFBundleImpl("", folder, {});
    }
    return r.program;
}

CFStringRef CFBundleGetIdentifier(CFBundleRef bundle) {
    const auto* b = asBundle(bundle);
    return b ? b->identifier : nullptr;
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle) {
    const auto* b = asBundle(bundle);
    return b ? folderURL(b->root) : nullptr;
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle) {
    const auto* b = asBundle(bundle);
    return b ? folderURL(b->root + "/Contents/Resources") : nullptr;
}

CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName) {
    const auto* b = asBundle(bundle);
    const std::string name = utf8(resourceName);
    if (b == nullptr || name.empty() || name.find('/') != std::string::npos) return nullptr;
    std::string path = b->root + "/Contents/Resources/";
    const std::string sub = utf8(subDirName);
    if (!sub.empty()) {
        if (sub.find("..") != std::string::npos) return nullptr;
        path += sub + "/";
    }
    path += name;
    const std::string type = utf8(resourceType);
    if (!type.empty()) path += "." + type;
    struct stat st;
    // A resource may be a file or a folder (a nested bundle).
    if (stat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return nullptr;
    return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                   CFIndex(path.size()), S_ISDIR(st.st_mode));
}

CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key) {
    const auto* b = asBundle(bundle);
    if (b == nullptr) return nullptr;
    auto it = b->values.find(utf8(key));
    return it == b->values.end() ? nullptr : it->second;
}

}  // extern "C"
