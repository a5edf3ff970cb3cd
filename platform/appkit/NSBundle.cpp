/*
 * Answers bundle queries from one of two sources. A bundle holding a CFBundleRef asks
 * CoreFoundation and converts the strings and URLs it gets back; one without it uses its own path
 * and information map, filled from the installed applications in the shared state. The presence of
 * bundle_ selects the source in each query.
 */
#include "appkit/NSBundle.h"

#include "appkit/AppKitState.h"
#include "core-foundation/CFBundle.h"
#include "core-foundation/Simulation.h"

#include <sys/stat.h>

namespace {

std::string utf8(CFStringRef s) {
    if (s == nullptr) return {};
    const CFIndex length = CFStringGetLength(s);
    // The extra byte is for the terminator. When CoreFoundation cannot express the size it returns
    // -1, which becomes 0 here and is caught by the next check.
    const CFIndex size = CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8) + 1;
    if (size <= 0) return {};
    std::string text(size_t(size), '\0');
    if (!CFStringGetCString(s, text.data(), size, kCFStringEncodingUTF8)) return {};
    // The buffer has worst-case size, so it is cut back to the text before the terminator.
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

// Takes over the caller's reference and releases it on success and failure alike, so it must be
// given only URLs from Copy or Create functions.
std::string urlPath(CFURLRef url) {
    if (url == nullptr) return {};
    char path[4096];
    const bool ok = CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path), sizeof path);
    CFRelease(url);
    if (!ok) return {};
    std::string p(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

CFStringRef makeString(const std::string& s) { return CFStringCreateWithCString(nullptr, s.c_str(), kCFStringEncodingUTF8); }

}  // namespace

std::shared_ptr<NSBundle> NSBundle::mainBundle() { return std::make_shared<NSBundle>(CFBundleGetMainBundle()); }

std::shared_ptr<NSBundle> NSBundle::bundleWithPath(const std::string& path) {
    if (path.empty()) return nullptr;
    auto main = mainBundle();
    // Checked first, so the main bundle's path gives the CoreFoundation-backed object even if an
    // installed application has the same path.
    if (main->bundlePath() == path) return main;
    std::lock_guard<std::recursive_mutex> lock(appkit::state().mutex);
    for (const auto& [id, app] : appkit::state().installed) {
        // The map is keyed by identifier, not path, so the entries are searched in turn; the first
        // match in identifier order wins.
        if (appkit::bundlePathOf(app) != path) continue;
        return std::make_shared<NSBundle>(path, std::map<std::string, std::string>{
                                                    {"CFBundleIdentifier", id},
                                                    {"CFBundleName", app.localizedName},
                                                    {"CFBundleShortVersionString", app.shortVersion},
                                                    {"CFBundleVersion", app.version}});
    }
    return nullptr;
}

std::string NSBundle::bundleIdentifier() const {
    if (!bundle_) return objectForInfoDictionaryKey("CFBundleIdentifier");
    return utf8(CFBundleGetIdentifier(bundle_));
}

std::string NSBundle::objectForInfoDictionaryKey(const std::string& key) const {
    if (!bundle_) {
        auto it = info_.find(key);
        return it == info_.end() ? std::string() : it->second;
    }
    CFStringRef k = makeString(key);
    CFTypeRef value = CFBundleGetValueForInfoDictionaryKey(bundle_, k);
    CFRelease(k);
    // The value follows the Get rule and is not released here. Values that are not strings, such
    // as numbers or arrays, read as missing.
    if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID()) return {};
    return utf8(static_cast<CFStringRef>(value));
}

std::string NSBundle::bundlePath() const { return bundle_ ? urlPath(CFBundleCopyBundleURL(bundle_)) : path_; }

std::string NSBundle::resourcePath() const {
    return bundle_ ? urlPath(CFBundleCopyResourcesDirectoryURL(bundle_)) : path_ + "/Contents/Resources";
}

std::string NSBundle::pathForResource(const std::string& name, const std::string& type) const {
    if (name.empty()) return {};
    if (bundle_) {
        CFStringRef n = makeString(name);
        // A null type tells CoreFoundation that the name is already complete, extension included.
        CFStringRef t = type.empty() ? nullptr : makeString(type);
        const std::string path = urlPath(CFBundleCopyResourceURL(bundle_, n, t, nullptr));
        CFRelease(n);
        if (t) CFRelease(t);
        return path;
    }
    // Only direct children of the resources folder can be found this way; a name with a slash is
    // refused.
    if (name.find('/') != std::string::npos) return {};
    const std::string path = resourcePath() + "/" + name + (type.empty() ? "" : "." + type);
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? path : std::string();
}

namespace AppKitSimulation {

void setMainBundle(const std::string& rootFolder, const std::string& bundleIdentifier, const std::string& shortVersion,
                   const std::string& version) {
    // Takes the last path component and drops a ".app" ending: "/Apps/Demo.app" gives "Demo".
    // Without a slash, npos + 1 wraps to 0 and the whole string is used.
    std::string name = rootFolder.substr(rootFolder.find_last_of('/') + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".app") == 0) name.resize(name.size() - 4);
    // Registration comes first, because the main bundle is then chosen by its identifier.
    CFSimulation::registerBundle(bundleIdentifier, rootFolder,
                                 {{"CFBundleShortVersionString", shortVersion},
                                  {"CFBundleVersion", version},
                                  {"CFBundleName", name}});
    CFSimulation::setMainBundle(bundleIdentifier);
}

}  // namespace AppKitSimulation
