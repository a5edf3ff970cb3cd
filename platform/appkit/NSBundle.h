#pragma once
// Application bundles over the CoreFoundation bundles: the main bundle (this program), and the
// bundles of installed applications found by path. Any thread.

#include <map>
#include <memory>
#include <string>

typedef const struct CFBundleImpl* CFBundleRef;

class NSBundle {
public:
    static std::shared_ptr<NSBundle> mainBundle();
    // The bundle at the path: the main bundle or an installed application; null otherwise.
    static std::shared_ptr<NSBundle> bundleWithPath(const std::string& path);

    // Empty when the bundle has no identifier.
    std::string bundleIdentifier() const;
    // A text value of the information dictionary ("CFBundleShortVersionString",
    // "CFBundleVersion", ...); empty when missing.
    std::string objectForInfoDictionaryKey(const std::string& key) const;
    std::string bundlePath() const;    // the ".app" folder, without a trailing "/"
    std::string resourcePath() const;  // its Contents/Resources folder
    // Path of Resources/name[.type] when it exists, else empty. With an empty type the name is
    // taken as it is.
    std::string pathForResource(const std::string& name, const std::string& type) const;

    explicit NSBundle(CFBundleRef bundle) : bundle_(bundle) {}
    // A bundle known only by its folder and information (an installed application).
    NSBundle(std::string path, std::map<std::string, std::string> info)
        : bundle_(nullptr), path_(std::move(path)), info_(std::move(info)) {}

private:
    CFBundleRef bundle_;
    std::string path_;
    std::map<std::string, std::string> info_;
};
