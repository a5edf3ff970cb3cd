#include "audio-toolbox/HostedPlugIns.h"

#include "audio-toolbox/AudioUnit.h"
#include "audio-toolbox/Lv2Host.h"
#include "audio-toolbox/Vst3Host.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace AudioToolboxInternal {

OSType hostedCode(const std::string& text, UInt32 salt) {
    // FNV-1a, then four letters or digits: codes stay printable and free of '/'.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    uint64_t h = 1469598103934665603ull ^ salt;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    OSType code = 0;
    for (int i = 0; i < 4; ++i) {
        code = code << 8 | OSType(alphabet[h % 62]);
        h /= 62;
    }
    return code;
}

std::vector<std::string> plugInFolders(const char* variable, const char* inHome, std::vector<std::string> system) {
    std::vector<std::string> folders;
    if (const char* path = std::getenv(variable)) {
        std::stringstream in(path);
        for (std::string f; std::getline(in, f, ':');)
            if (!f.empty() && f[0] == '/') folders.push_back(f);
        return folders;
    }
    if (const char* home = std::getenv("HOME"); home && *home == '/') folders.push_back(std::string(home) + "/" + inHome);
    folders.insert(folders.end(), system.begin(), system.end());
    return folders;
}

std::string hostedRegistryName(const std::string& maker, const std::string& name) {
    // The plug-in identifier splits at '/', and the maker ends at the first ": ".
    auto clean = [](std::string s, bool isMaker) {
        std::replace(s.begin(), s.end(), '/', '-');
        for (auto& c : s)
            if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        if (isMaker)
            for (size_t at; (at = s.find(": ")) != std::string::npos;) s.replace(at, 2, " - ");
        return s;
    };
    return clean(maker, true) + ": " + clean(name, false);
}

void assignHostedCodes(std::vector<std::pair<std::shared_ptr<HostedPlugIn>, std::string>>& plugIns) {
    std::sort(plugIns.begin(), plugIns.end(), [](const auto& a, const auto& b) { return a.first->key < b.first->key; });
    std::set<std::pair<OSType, OSType>> taken;
    for (auto& [plugIn, maker] : plugIns) {
        plugIn->description = {kAudioUnitType_Effect, 0, hostedCode(maker), 0, 0};
        for (UInt32 salt = 0;; ++salt) {
            plugIn->description.componentSubType = hostedCode(plugIn->key, salt);
            if (taken.emplace(plugIn->description.componentSubType, plugIn->description.componentManufacturer).second) break;
        }
    }
}

namespace {

// The folders' and their entries' modification times: any bundle added, removed or replaced
// changes it.
std::string folderStamp(const std::vector<std::string>& folders) {
    std::string stamp;
    auto add = [&stamp](const std::string& path) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) return false;
        stamp += path + '@' + std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) + ';';
        return S_ISDIR(st.st_mode);
    };
    for (const auto& folder : folders) {
        if (!add(folder)) continue;
        std::error_code ec;
        std::vector<std::string> entries;
        for (const auto& e : fs::directory_iterator(folder, ec)) entries.push_back(e.path().string());
        std::sort(entries.begin(), entries.end());
        for (const auto& e : entries) add(e);
    }
    return stamp;
}

using Found = std::vector<std::pair<std::shared_ptr<HostedPlugIn>, std::string>>;

// One format's folders, their stamp at the last scan and what it found.
struct Format {
    std::vector<std::string> (*folders)();
    Found (*scan)(const std::vector<std::string>&);
    bool scanned = false;
    std::string stamp;
    Found found;
};

}  // namespace

HostedPlugInList installedHostedPlugIns() {
    static std::mutex mutex;
    static Format formats[] = {{&lv2Folders, &scanLv2, false, {}, {}}, {&vst3Folders, &scanVst3, false, {}, {}}};
    static HostedPlugInList all;
    std::lock_guard<std::mutex> lock(mutex);
    bool changed = false;
    for (auto& format : formats) {
        const std::vector<std::string> folders = format.folders();
        std::string stamp = folderStamp(folders);
        if (format.scanned && stamp == format.stamp) continue;
        format.found = format.scan(folders);
        format.stamp = std::move(stamp);
        format.scanned = true;
        changed = true;
    }
    if (changed) {
        Found every;
        for (const auto& format : formats) every.insert(every.end(), format.found.begin(), format.found.end());
        assignHostedCodes(every);
        all.clear();
        for (auto& [plugIn, maker] : every) all.push_back(plugIn);
    }
    return all;
}

}  // namespace AudioToolboxInternal
