#include "audio-toolbox/Vst3Host.h"

#include "audio-toolbox/AudioComponentBridge.h"
#include "audio-toolbox/AudioUnit.h"
#include "audio-toolbox/ComponentRegistry.h"
#include "audio-toolbox/PlugInUnit.h"
#include "stand-in-log/StandInLog.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>

extern char** environ;

STANDIN_LOG_MODULE("AudioToolboxVST3");

namespace fs = std::filesystem;

namespace AudioToolboxInternal {

namespace {

constexpr int kScanSeconds = 30;

struct Bridge {
    const AudioComponentBridgeInterface* table = nullptr;
    std::string scanner;
};

// The host module and its scanner, looked up once; null table when the program has none.
const Bridge& bridge() {
    static const Bridge found = [] {
        Bridge b;
        for (const auto& folder : programPlugInFolders()) {
            const std::string module = folder + "/vst3-host.so", scanner = folder + "/vst3-scan";
            if (access(module.c_str(), R_OK) != 0 || access(scanner.c_str(), X_OK) != 0) continue;
            // Loaded for the rest of the process: its message thread and the plug-ins' code live in it.
            void* library = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
            auto factory = library ? reinterpret_cast<AudioComponentBridgeFactory>(dlsym(library, "AudioComponentBridge"))
                                   : nullptr;
            const AudioComponentBridgeInterface* table = factory ? factory() : nullptr;
            if (table == nullptr || table->interfaceVersion != AUDIO_COMPONENT_BRIDGE_INTERFACE_VERSION ||
                table->open == nullptr || table->plugInInterface == nullptr) {
                STANDIN_ERR("%s is no usable VST3 host: %s", module.c_str(), library ? "no bridge interface" : dlerror());
                continue;
            }
            b.table = table;
            b.scanner = scanner;
            break;
        }
        return b;
    }();
    return found;
}

class Vst3PlugIn final : public HostedPlugIn {
public:
    AudioUnitBase* instantiate(Component* component, OSStatus* status) const override {
        const Bridge& b = bridge();
        AudioComponentPlugInInstance* instance = b.table ? b.table->open(bundle.c_str(), key.c_str()) : nullptr;
        if (instance == nullptr) {
            STANDIN_ERR("VST3 plug-in %s of %s could not be opened", name.c_str(), bundle.c_str());
            *status = kAudioUnitErr_FailedInitialization;
            return nullptr;
        }
        *status = noErr;
        return PlugInUnit::adopt(component, b.table->plugInInterface, instance);
    }
};

struct Listed {
    std::string key, name, maker;
    UInt32 version = 0;
};

// The scanner's listing of one bundle; false (with the reason) when it crashed, hung or failed.
bool runScanner(const std::string& scanner, const std::string& bundle, std::vector<Listed>& out, std::string& why) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        why = "no pipe";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    const char* argv[] = {scanner.c_str(), bundle.c_str(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, scanner.c_str(), &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        why = "the scanner could not be started";
        return false;
    }
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kScanSeconds);
    bool timedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(pipeFds[0], buf, sizeof buf);
        if (n <= 0) break;
        if (text.size() < (1u << 20)) text.append(buf, size_t(n));
    }
    close(pipeFds[0]);
    if (timedOut) kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) {
        why = "the scan took longer than " + std::to_string(kScanSeconds) + " s";
        return false;
    }
    if (WIFSIGNALED(status)) {
        why = std::string("the scan crashed (") + strsignal(WTERMSIG(status)) + ")";
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = "the bundle cannot be loaded";
        return false;
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
        if (fields.size() != 4 || fields[0].empty() || fields[1].empty()) continue;
        out.push_back({fields[0], fields[1], fields[2], UInt32(std::strtoul(fields[3].c_str(), nullptr, 10))});
    }
    return true;
}

std::string bundleStamp(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {};
    return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "/" + std::to_string(st.st_size);
}

}  // namespace

std::vector<std::string> vst3Folders() {
    return plugInFolders("VST3_PATH", ".vst3", {"/usr/lib/vst3", "/usr/local/lib/vst3"});
}

std::vector<std::pair<std::shared_ptr<HostedPlugIn>, std::string>> scanVst3(const std::vector<std::string>& folders) {
    // Listings of unchanged bundles are kept: a folder change scans only what changed.
    static std::mutex mutex;
    static std::map<std::string, std::pair<std::string, std::vector<Listed>>> listings;  // bundle: stamp, plug-ins
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::pair<std::shared_ptr<HostedPlugIn>, std::string>> found;
    const Bridge& b = bridge();
    if (b.table == nullptr) return found;
    for (const auto& folder : folders) {
        std::error_code ec;
        std::vector<std::string> bundles;
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (e.path().extension() == ".vst3") bundles.push_back(e.path().string());
        std::sort(bundles.begin(), bundles.end());
        for (const auto& bundle : bundles) {
            const std::string stamp = bundleStamp(bundle);
            auto it = listings.find(bundle);
            if (it == listings.end() || it->second.first != stamp) {
                std::vector<Listed> listed;
                std::string why;
                if (!runScanner(b.scanner, bundle, listed, why)) STANDIN_WRN("VST3 bundle %s is skipped: %s", bundle.c_str(), why.c_str());
                it = listings.insert_or_assign(bundle, std::make_pair(stamp, std::move(listed))).first;
            }
            for (const auto& l : it->second.second) {
                auto plugIn = std::make_shared<Vst3PlugIn>();
                plugIn->key = l.key;
                plugIn->bundle = bundle;
                plugIn->version = l.version;
                const std::string maker = l.maker.empty() ? "VST3" : l.maker;
                plugIn->name = hostedRegistryName(maker, l.name);
                found.emplace_back(std::move(plugIn), maker);
            }
        }
    }
    // One plug-in installed in two folders: the first folder's holds.
    std::vector<std::pair<std::shared_ptr<HostedPlugIn>, std::string>> unique;
    for (auto& f : found)
        if (std::none_of(unique.begin(), unique.end(), [&f](const auto& u) { return u.first->key == f.first->key; }))
            unique.push_back(std::move(f));
    return unique;
}

}  // namespace AudioToolboxInternal
