#pragma once
// Tests of the desktop's packaged plug-ins: a folder of links to chosen installed bundles, set as
// their format's folder for the test, and an effect found by its name and format.

#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/InstalledPlugIns.h"
#include "audio-toolbox/tests/ComponentName.h"

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace desktopplugins {

// A folder of links to the named packaged bundles, set as the format's folder.
class Folder {
public:
    Folder(const char* variable, const std::filesystem::path& system, const std::vector<std::string>& bundles)
        : mVariable(variable) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessaro-desktop-XXXXXX").string();
        path = mkdtemp(pattern.data());
        for (const auto& b : bundles) {
            if (!std::filesystem::exists(system / b)) {
                missing = b;
                continue;
            }
            std::filesystem::create_directory_symlink(system / b, path / b);
        }
        setenv(variable, path.c_str(), 1);
    }
    ~Folder() {
        setenv(mVariable, "", 1);
        std::filesystem::remove_all(path);
    }
    std::filesystem::path path;
    std::string missing;  // a bundle that is not installed

private:
    const char* mVariable;
};

// The installed effect "<maker>: name" of the format ("LV2", "VST3"); null when none.
inline AudioComponent effectNamed(const std::string& name, const std::string& format) {
    AudioComponentDescription fx{kAudioUnitType_Effect, 0, 0, 0, 0};
    for (AudioComponent c = AudioComponentFindNext(nullptr, &fx); c; c = AudioComponentFindNext(c, &fx)) {
        AudioComponentDescription d{};
        AudioComponentGetDescription(c, &d);
        const std::string n = componentName(c);
        if (n.size() > name.size() + 2 && n.compare(n.size() - name.size() - 2, name.size() + 2, ": " + name) == 0 &&
            AudioInstalledPlugIns::formatOf(d) == format)
            return c;
    }
    return nullptr;
}

}  // namespace desktopplugins
