// Starting an effect host (EffectChainHosts.h): the host program found beside the program, its
// process with a socket and a sealed shared mapping and nothing else, then its requests: each
// member made, given its last state, and the format once a member has one.

#include "audio-toolbox/EffectChainHosts.h"

#include "audio-toolbox/ComponentRegistry.h"
#include "audio-toolbox/HostedPlugIns.h"
#include "stand-in-log/StandInLog.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

STANDIN_LOG_MODULE("EffectHosts");

namespace AudioToolboxInternal {

using namespace EffectHostWire;

namespace {

int openPidfd(pid_t pid) { return int(syscall(SYS_pidfd_open, pid, 0)); }

// ---- starting a host -----------------------------------------------------------------------

std::string hostProgram() {
    for (const auto& folder : programPlugInFolders()) {
        const std::string program = folder + "/tessaro-effect-host";
        if (access(program.c_str(), X_OK) == 0 && trustedForCode(program)) return program;
    }
    return {};
}

}  // namespace

// The fields of an effect's Make request after its member index, read from its component on
// the thread that makes its unit (the registry may rescan its components on that thread later).
std::string makeFields(const Component& c) {
    Writer w(Message::Make);
    w.u32(c.description.componentType).u32(c.description.componentSubType).u32(c.description.componentManufacturer);
    w.text(c.name).u32(c.version);
    if (c.hosted) {
        w.u32(uint32_t(c.hosted->formatTag)).text(c.hosted->key).text(c.hosted->bundle).text(c.hosted->listedStamp);
        w.text(c.hosted->listing ? *c.hosted->listing : std::string());
    } else {
        w.u32('B').text(c.bundlePath).text(c.libraryPath).text(c.factoryName).text(std::string());
    }
    return w.data().substr(8);  // without the type and id
}

namespace {

// The host's process, its socket and its sealed mapping; null when it does not start.
bool spawnHost(ChainHost& host) {
    // Never destroyed: the supervisor's thread may start a host while the process exits.
    static const std::string& program = *new std::string(hostProgram());
    if (program.empty()) {
        STANDIN_ERR("%s not made: the effect host program is missing", host.names.c_str());
        return false;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
    // Sealed before the host starts: it may write the mapping, never shrink or grow it (a read of
    // the program past a shrunk file's end would be a SIGBUS in the program).
    const int memory = memfd_create("tessaro-effect-host", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    void* mapped = MAP_FAILED;
    if (memory >= 0 && ftruncate(memory, sizeof(Shared)) == 0 &&
        fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0)
        mapped = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
    if (mapped == MAP_FAILED) {
        close(pair[0]);
        close(pair[1]);
        if (memory >= 0) close(memory);
        return false;
    }
    host.socket = pair[0];
    host.shared = static_cast<Shared*>(mapped);
    // The host gets 0-2, its socket as 3 and the mapping as 4, nothing else; a group of its own.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pair[1], kSocketFd);
    posix_spawn_file_actions_adddup2(&actions, memory, kSharedFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, kSharedFd + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    const std::string parent = std::to_string(getpid());
    const char* argv[] = {program.c_str(), parent.c_str(), nullptr};
    pid_t child = -1;
    // Started from the supervisor's thread: the parent-death signal follows the thread that
    // started a process, and this one lives as long as the program.
    const int spawned =
        posix_spawn(&child, program.c_str(), &actions, &attributes, const_cast<char* const*>(argv), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(pair[1]);
    close(memory);
    if (spawned != 0) {
        STANDIN_ERR("the effect host for %s does not start: %s", host.names.c_str(), std::strerror(spawned));
        return false;
    }
    host.pid = child;
    host.pidfd = openPidfd(child);
    if (host.pidfd < 0) {
        kill(-child, SIGKILL);
        waitpid(child, nullptr, 0);
        return false;
    }
    return true;
}

}  // namespace

namespace EffectHostSupervisor {

std::shared_ptr<ChainHost> startHost(const std::shared_ptr<EffectChain>& chain,
                                     const std::vector<std::shared_ptr<HostedMember>>& members, double rate,
                                     uint32_t channels, uint32_t maxFrames) {
    if (members.size() > kMaxMembers) return nullptr;  // more than its shared mapping has room for
    auto host = std::make_shared<ChainHost>();
    host->chain = chain;
    host->members = members;
    host->rate = rate;
    host->channels = channels;
    host->maxFrames = maxFrames;
    for (auto& m : members) host->names += (host->names.empty() ? "\"" : ", \"") + m->name + "\"";
    host->startedAt = monotonicNanos();
    if (rate > 0) host->periodNanos.store(int64_t(double(std::max<uint32_t>(maxFrames, 1)) * 1e9 / rate));
    if (!spawnHost(*host)) return nullptr;
    watch(host);
    for (uint32_t i = 0; i < members.size(); ++i) {
        HostedMember& m = *members[i];
        host->send(Writer(Message::Make).u32(i).append(m.makeFields).take());
        std::vector<uint8_t> state;
        {
            std::lock_guard<std::mutex> lock(m.mutex);
            if (m.stateKnown || m.restorePending) state = m.lastState;
        }
        if (!state.empty()) host->send(Writer(Message::Restore).u32(i).bytes(state).take());
    }
    // No member initialised yet: the effects are made (their parameters known), not configured.
    if (rate > 0) {
        uint32_t serial;
        {
            std::lock_guard<std::mutex> lock(host->mutex);
            serial = ++host->configureSerial;
        }
        host->send(Writer(Message::Configure, serial).f64(rate).u32(channels).u32(maxFrames).take());
    }
    return host;
}


}  // namespace EffectHostSupervisor

}  // namespace AudioToolboxInternal
