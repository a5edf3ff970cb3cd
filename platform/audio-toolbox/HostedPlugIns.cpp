#include "audio-toolbox/HostedPlugIns.h"

#include "audio-toolbox/AudioUnit.h"
#include "audio-toolbox/InstalledPlugIns.h"
#include "audio-toolbox/Lv2Host.h"
#include "audio-toolbox/Vst3Host.h"
#include "stand-in-log/StandInLog.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>

extern char** environ;

STANDIN_LOG_MODULE("AudioToolboxHosted");

namespace fs = std::filesystem;

namespace AudioToolboxInternal {

std::shared_ptr<const HostedPlugIn> hostedPlugInFromListing(char formatTag, const std::string& bundle,
                                                            const std::string& stamp, const std::string& listing,
                                                            const std::string& key,
                                                            const AudioComponentDescription& description) {
    for (const HostedFormat* format : {&lv2Format(), &vst3Format()}) {
        if (format->tag != formatTag) continue;
        HostedFound found;
        std::string why;
        if (!format->read(bundle, stamp, listing, found, why)) return nullptr;
        for (auto& [plugIn, maker] : found)
            if (plugIn->key == key) {
                plugIn->description = description;
                plugIn->formatTag = formatTag;
                plugIn->listedStamp = stamp;
                return plugIn;
            }
    }
    return nullptr;
}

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

namespace {

// Unicode's format characters (category Cf): direction marks and overrides, zero-width
// characters, invisible operators, tags; text that shows other than it reads.
bool isFormatCharacter(uint32_t cp) {
    static constexpr std::pair<uint32_t, uint32_t> kRanges[] = {
        {0x00ad, 0x00ad},   {0x0600, 0x0605},   {0x061c, 0x061c},   {0x06dd, 0x06dd},   {0x070f, 0x070f},
        {0x0890, 0x0891},   {0x08e2, 0x08e2},   {0x180e, 0x180e},   {0x200b, 0x200f},   {0x202a, 0x202e},
        {0x2060, 0x2064},   {0x2066, 0x206f},   {0xfeff, 0xfeff},   {0xfff9, 0xfffb},   {0x110bd, 0x110bd},
        {0x110cd, 0x110cd}, {0x13430, 0x1343f}, {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a}, {0xe0001, 0xe0001},
        {0xe0020, 0xe007f}};
    for (const auto& [first, last] : kRanges)
        if (cp >= first && cp <= last) return true;
    return false;
}

}  // namespace

std::string hostedText(const std::string& text, size_t maxBytes) {
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};  // below these a sequence is overlong
    std::string out;
    out.reserve(std::min(text.size(), maxBytes));
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
        uint32_t cp = n == 1 ? lead : n == 2 ? lead & 0x1fu : n == 3 ? lead & 0x0fu : lead & 0x07u;
        bool valid = n != 0 && i + n <= text.size();
        for (size_t k = 1; valid && k < n; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xc0) == 0x80;
            cp = cp << 6 | (next & 0x3fu);
        }
        valid = valid && cp >= kLeast[n] && (cp < 0xd800 || cp > 0xdfff) && cp <= 0x10ffff;
        std::string_view piece;
        if (!valid) {
            piece = "\xEF\xBF\xBD";
            n = 1;
        } else if (cp < 0x20 || (cp >= 0x7f && cp < 0xa0) || cp == 0x2028 || cp == 0x2029 || isFormatCharacter(cp)) {
            piece = " ";  // a terminal's escapes, line breaks, text that runs the other way, unseen characters
        } else {
            piece = std::string_view(text).substr(i, n);
        }
        if (out.size() + piece.size() > maxBytes) break;
        out += piece;
        i += n;
    }
    return out;
}

std::string hostedRegistryName(const std::string& maker, const std::string& name) {
    // The plug-in identifier splits at '/', and the maker ends at the first ": ".
    auto clean = [](const std::string& text, bool isMaker) {
        std::string s = hostedText(text, kMaxHostedNameBytes);
        std::replace(s.begin(), s.end(), '/', '-');
        if (isMaker)
            for (size_t at; (at = s.find(": ")) != std::string::npos;) s.replace(at, 2, " - ");
        return s;
    };
    return clean(maker, true) + ": " + clean(name, false);
}

void assignHostedCodes(HostedFound& plugIns) {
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

std::string bundleStamp(const std::string& bundle) {
    struct stat st {};
    if (stat(bundle.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    // FNV-1a over the files' relative paths, sizes and modification times, three levels deep, in
    // name order. The walk is bounded by its depth alone: past the first kStampedFiles files only
    // names and the folders' own times count (a file added, removed or renamed is seen there, a
    // rewrite in place is not), which bounds the stat calls of a huge bundle. Bundles within the
    // bound keep the stamps earlier versions stored.
    constexpr size_t kStampedFiles = 20000;
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const std::string& s) {
        for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
        h = (h ^ 0xff) * 1099511628211ull;
    };
    size_t files = 0, beyond = 0;
    auto add = [&](const std::string& path, const struct stat& s) {
        mix(path);
        mix(std::to_string(s.st_size) + "@" + std::to_string(s.st_mtim.tv_sec) + "." + std::to_string(s.st_mtim.tv_nsec));
        ++files;
    };
    add(".", st);
    std::vector<std::pair<std::string, int>> pending{{bundle, 0}};
    while (!pending.empty()) {
        auto [folder, depth] = pending.back();
        pending.pop_back();
        const bool stamped = files < kStampedFiles;
        std::error_code ec;
        std::vector<fs::directory_entry> entries;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
        std::sort(entries.begin(), entries.end());
        for (const auto& e : entries) {
            const std::string relative = e.path().string().substr(bundle.size());
            std::error_code kindError;
            bool isFolder = false;
            if (stamped) {
                struct stat es {};
                if (stat(e.path().c_str(), &es) != 0) continue;  // a dangling or looping link
                add(relative, es);
                isFolder = S_ISDIR(es.st_mode);
            } else {
                isFolder = e.is_directory(kindError);
                struct stat es {};
                mix(relative);
                if (isFolder && stat(e.path().c_str(), &es) == 0)
                    mix(std::to_string(es.st_mtim.tv_sec) + "." + std::to_string(es.st_mtim.tv_nsec));
                ++beyond;
            }
            if (isFolder && depth < 2) pending.emplace_back(e.path().string(), depth + 1);
        }
    }
    char text[48];
    if (beyond == 0)
        std::snprintf(text, sizeof text, "%016llx-%zu", static_cast<unsigned long long>(h), files);
    else
        std::snprintf(text, sizeof text, "%016llx-%zu+%zu", static_cast<unsigned long long>(h), files, beyond);
    return text;
}

namespace {

std::atomic<int> gBundleSeconds{kBundleScanSeconds}, gDeadlineSeconds{kScanDeadlineSeconds},
    gFirstWaitSeconds{kFirstScanWaitSeconds};
// The process is exiting: a background scan ends its scanners, stores nothing and logs nothing,
// since the log's own statics are about to go.
std::atomic<bool> gExiting{false};

// How a bundle that outlasted its own limit is recorded: its plug-ins may yet be there.
constexpr const char kTookLonger[] = "the scan took longer than ";
constexpr const char kCrashed[] = "the scan crashed (";

}  // namespace

void setHostedScanLimits(int bundleSeconds, int deadlineSeconds, int firstWaitSeconds) {
    gBundleSeconds = bundleSeconds;
    gDeadlineSeconds = deadlineSeconds;
    gFirstWaitSeconds = firstWaitSeconds;
}

ScannerResult runScanner(const std::string& program, const std::string& bundle,
                         std::chrono::steady_clock::time_point overallDeadline) {
    // Until the scanner has run, a failure is this process's, not the bundle's.
    ScannerResult result;
    result.kind = ScannerResult::Abandoned;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.text = "no pipe";
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // lilv's and the plug-ins' own complaints would land on the program's standard error; what
    // failed is logged here instead.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Nothing else of the program's (a descriptor opened without O_CLOEXEC) reaches a bundle's code.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // A group of its own: what a bundle's code starts (a module that forks as it loads) is ended
    // with the scanner instead of holding its output open and outliving the program.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    // The scanner compares it with its parent: a scanner whose program is gone stops at once.
    const std::string parent = std::to_string(getpid());
    const char* argv[] = {program.c_str(), bundle.c_str(), parent.c_str(), nullptr};
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, program.c_str(), &actions, &attributes, const_cast<char* const*>(argv), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        result.text = "the scanner could not be started";
        return result;
    }
    // Its end is seen apart from its output, which a child it left behind may hold open.
    const int pidfd = int(syscall(SYS_pidfd_open, child, 0));
    auto ended = [child] {
        siginfo_t info{};
        return waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
    };
    const int limit = gBundleSeconds;
    const auto own = std::chrono::steady_clock::now() + std::chrono::seconds(limit);
    const auto deadline = std::min(own, overallDeadline);
    bool timedOut = false, outputOpen = true;
    char buf[16384];
    auto readSome = [&](int timeoutMs) {
        pollfd p{pipeFds[0], POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return false;
        const ssize_t n = read(pipeFds[0], buf, sizeof buf);
        if (n < 0) return errno == EINTR;
        if (n == 0) {
            outputOpen = false;
            return false;
        }
        if (result.text.size() < (16u << 20)) result.text.append(buf, size_t(n));
        return true;
    };
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || gExiting) {
            timedOut = true;
            break;
        }
        const int wait = int(std::min<int64_t>(left.count(), 200));
        pollfd p[2] = {{outputOpen ? pipeFds[0] : -1, POLLIN, 0}, {pidfd, POLLIN, 0}};
        if (poll(p, 2, wait) < 0 && errno != EINTR) break;
        if (p[0].revents != 0) readSome(0);
        if (pidfd >= 0 ? p[1].revents != 0 : ended()) break;
    }
    // A scanner still running is told to end first: its warden ends every process below it, also
    // those that left the group (a second at most), then the group goes.
    if (timedOut && !ended()) {
        kill(child, SIGTERM);
        for (int i = 0; i < 10 && !ended(); ++i) {
            pollfd p{pidfd, POLLIN, 0};
            if (pidfd < 0 || poll(&p, 1, 100) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    // The scanner has ended (or is ended now); its output up to its end lies in the pipe.
    // Killed while it is still unreaped, the group's number cannot have gone to another process.
    kill(-child, SIGKILL);
    while (outputOpen && readSome(0)) {
    }
    close(pipeFds[0]);
    if (pidfd >= 0) close(pidfd);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) {
        if (gExiting) {
            result.text = "the program is ending";
        } else if (own > overallDeadline) {
            result.text = "the scan's deadline came first";
        } else {
            result.kind = ScannerResult::Failed;
            result.again = true;
            result.text = kTookLonger + std::to_string(limit) + " s";
        }
        return result;
    }
    if (WIFSIGNALED(status)) {
        // Ended from outside (the program's end takes its scanners with it): tried again.
        const int signal = WTERMSIG(status);
        const bool crashed = signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE ||
                             signal == SIGABRT || signal == SIGSYS || signal == SIGTRAP;
        result.kind = crashed ? ScannerResult::Failed : ScannerResult::Abandoned;
        result.again = crashed;
        result.text = std::string(crashed ? kCrashed : "the scan was ended (") + strsignal(signal) + ")";
        return result;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == kScannerExitUsage || code == kScannerExitNoParent) {
        result.text = "the scanner could not run (" + std::to_string(code) + ")";
        return result;
    }
    if (code != 0) {
        // Also a module that ends the process as it loads, or a sanitizer's report of a crash.
        result.kind = ScannerResult::Failed;
        result.text = "the bundle cannot be loaded";
        return result;
    }
    result.kind = ScannerResult::Listed;
    return result;
}

namespace {

const HostedFormat* const kFormats[] = {&lv2Format(), &vst3Format()};

// A plug-in a bundle in the folders holds but that cannot be described now, and why; an empty
// maker: its code unknown (a listing's skipped plug-in).
struct HeldPlugIn {
    std::string key, maker, why;
};

// The folders' and their entries' modification times: any bundle added, removed or replaced
// changes it.
std::string folderStamp() {
    std::string stamp;
    auto add = [&stamp](const std::string& path) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) return false;
        stamp += path + '@' + std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) + ';';
        return S_ISDIR(st.st_mode);
    };
    for (const HostedFormat* format : kFormats) {
        stamp += format->tag;
        for (const auto& folder : format->folders()) {
            if (!add(folder)) continue;
            std::error_code ec;
            std::vector<std::string> entries;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
                entries.push_back(it->path().string());
            std::sort(entries.begin(), entries.end());
            for (const auto& e : entries) add(e);
        }
    }
    return stamp;
}

struct Record {
    char tag = 0;
    std::string bundle, stamp;
    bool listed = false;
    std::string text;  // the listing, or why the bundle failed
    // A description that timed out or crashed, so many times in a row (0: none); it is tried
    // again once `wait` more scans have passed.
    unsigned failures = 0, wait = 0;
    // The listing the bundle last gave, when it holds plug-ins this record does not list: they
    // are there, only not describable now.
    std::string held;
};

// Scans passed over after the n-th failure in a row before the next try: the next scan, then
// after 1, 2, 4... scans, at most 32.
unsigned retryWait(unsigned failures) { return failures <= 1 ? 0 : 1u << std::min(failures - 2, 5u); }

std::string stateFolder() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') return std::string(state) + "/Tessaro";
    const char* home = std::getenv("HOME");
    return home && *home == '/' ? std::string(home) + "/.local/state/Tessaro" : std::string();
}

constexpr const char* kStoredName = "plug-in-scan.txt";
constexpr const char* kStoredHeader = "Tessaro plug-in scan 3";  // 3: failures and held listings; LV2 ports tell sampleRate and minimumSize
// The layout before, five fields a record, without failures and held listings: still read.
constexpr const char* kStoredHeaderBefore = "Tessaro plug-in scan 2";
constexpr size_t kMaxStoredBytes = size_t(64) << 20;   // the whole stored scan
constexpr size_t kMaxListingBytes = size_t(16) << 20;  // one bundle's text, as runScanner keeps it
constexpr size_t kMaxRecordLine = 16384;               // a record's line: tag, path, stamp, flag, length

// A path or a listing's text in a log line.
std::string shown(const std::string& text) { return hostedText(text, 4096); }

// The stored scan: a header line, then per bundle "tag TAB bundle TAB stamp TAB listed TAB
// length TAB failures TAB wait TAB held length" and that many bytes of text and a line end, then
// the held listing and a line end (records of the layout before end after the text). It is used
// only when it is this user's regular file that nobody else may write and within its size;
// anything unexpected in it discards it whole, and says why.
bool loadRecords(std::vector<Record>& records) {
    const std::string folder = stateFolder();
    if (folder.empty()) return false;
    const std::string path = folder + "/" + kStoredName;
    // Not followed where it links to, and not waited on where it is no file.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) return false;
    struct stat st {};
    const char* refused = nullptr;
    if (fd < 0)
        refused = "it cannot be opened";
    else if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        refused = "it is no regular file";
    else if (st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        refused = "others may write to it";
    else if (uint64_t(st.st_size) > kMaxStoredBytes)
        refused = "it is too large";
    std::string data;
    if (refused == nullptr) {
        data.resize(size_t(st.st_size) + 1);  // one more byte: a file that grew since is refused
        size_t got = 0;
        for (ssize_t n; got < data.size() && (n = read(fd, data.data() + got, data.size() - got)) != 0;) {
            if (n > 0) got += size_t(n);
            else if (errno != EINTR) break;
        }
        if (got != size_t(st.st_size)) refused = "it cannot be read";
        data.resize(got);
    }
    if (fd >= 0) close(fd);
    if (refused) {
        STANDIN_WRN("the stored plug-in scan %s is not used: %s", shown(path).c_str(), refused);
        return false;
    }
    size_t at = 0;
    auto nextLine = [&data, &at](std::string& line) {
        const size_t room = std::min(data.size() - at, kMaxRecordLine + 1);
        const void* end = std::memchr(data.data() + at, '\n', room);
        if (end == nullptr) return false;
        const size_t length = size_t(static_cast<const char*>(end) - (data.data() + at));
        line.assign(data, at, length);
        at += length + 1;
        return true;
    };
    // Every start describes every bundle again while the file is refused: said once a start.
    auto discard = [&path](const std::string& why) {
        STANDIN_WRN("the stored plug-in scan %s is not used: %s; every bundle is described again", shown(path).c_str(),
                    why.c_str());
        return false;
    };
    std::string line;
    if (!nextLine(line)) return discard("its first line is too long or unended");
    const bool before = line == kStoredHeaderBefore;
    if (line != kStoredHeader && !before) return discard("its first line is \"" + shown(line.substr(0, 64)) + "\"");
    std::vector<Record> read;
    auto readLength = [](const std::string& text, unsigned long long most, unsigned long long* value) {
        char* end = nullptr;
        *value = std::strtoull(text.c_str(), &end, 10);
        return end != text.c_str() && *end == 0 && text[0] != '-' && *value <= most;
    };
    auto take = [&data, &at](unsigned long long length, std::string* text) {
        if (data.size() - at < length + 1 || data[at + length] != '\n') return false;
        text->assign(data, at, size_t(length));
        at += size_t(length) + 1;
        return true;
    };
    while (at < data.size()) {
        const std::string where = "record " + std::to_string(read.size() + 1);
        if (!nextLine(line)) return discard(where + ": its line is longer than " + std::to_string(kMaxRecordLine) + " bytes or unended");
        std::vector<std::string> f;
        for (size_t from = 0;;) {
            const size_t tab = line.find('\t', from);
            f.push_back(line.substr(from, tab - from));
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
        if (f.size() != (before ? 5u : 8u) || f[0].size() != 1 || f[1].empty() || f[1][0] != '/' ||
            (f[3] != "0" && f[3] != "1"))
            return discard(where + ": its fields are wrong");
        Record r{f[0][0], f[1], f[2], f[3] == "1", {}};
        unsigned long long length = 0, failures = 0, wait = 0, held = 0;
        if (!readLength(f[4], kMaxListingBytes, &length) ||
            (!before && (!readLength(f[5], 1000, &failures) || !readLength(f[6], 1000, &wait) ||
                         !readLength(f[7], kMaxListingBytes, &held))))
            return discard(where + ": a number is wrong");
        if (!take(length, &r.text) || (!before && !take(held, &r.held)))
            return discard(where + ": its text is not as long as it says");
        r.failures = unsigned(failures);
        r.wait = unsigned(wait);
        // The layout before stored timeouts and crashes as final: they are tried again.
        if (before && !r.listed && (r.text.rfind(kTookLonger, 0) == 0 || r.text.rfind(kCrashed, 0) == 0)) r.failures = 1;
        read.push_back(std::move(r));
    }
    records = std::move(read);
    return true;
}

// Written 0600 whatever the umask (the file says which bundles' code the program loads), within
// the size a later start reads; a bundle beyond it is described again at the next start.
void saveRecords(const std::vector<Record>& records) {
    const std::string folder = stateFolder();
    if (folder.empty()) return;
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string path = folder + "/" + kStoredName, temporary = path + ".new";
    std::string data = std::string(kStoredHeader) + '\n';
    for (const auto& r : records) {
        std::string record = std::string(1, r.tag) + '\t' + r.bundle + '\t' + r.stamp + '\t' + (r.listed ? '1' : '0') +
                             '\t' + std::to_string(r.text.size()) + '\t' + std::to_string(r.failures) + '\t' +
                             std::to_string(r.wait) + '\t' + std::to_string(r.held.size()) + '\n';
        if (record.size() > kMaxRecordLine + 1 || r.text.size() > kMaxListingBytes || r.held.size() > kMaxListingBytes ||
            data.size() + record.size() + r.text.size() + r.held.size() + 2 > kMaxStoredBytes) {
            STANDIN_WRN("the plug-in scan of %s is not stored: it would not be read back", shown(r.bundle).c_str());
            continue;
        }
        data += record;
        data += r.text;
        data += '\n';
        data += r.held;
        data += '\n';
    }
    unlink(temporary.c_str());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool written = fd >= 0 && fchmod(fd, 0600) == 0;
    for (size_t at = 0; written && at < data.size();) {
        const ssize_t n = write(fd, data.data() + at, data.size() - at);
        if (n > 0) at += size_t(n);
        else if (n < 0 && errno != EINTR) written = false;
    }
    if (fd >= 0 && close(fd) != 0) written = false;
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        STANDIN_WRN("the plug-in scan cannot be stored in %s", shown(path).c_str());
        unlink(temporary.c_str());
    }
}

// A listing's plug-ins that the scanner refused ("skipped" or "other", URI, why), logged once,
// when the bundle is described.
void logSkipped(const Record& r) {
    std::istringstream lines(r.text);
    for (std::string line; std::getline(lines, line);) {
        const bool skipped = line.compare(0, 8, "skipped\t") == 0, other = line.compare(0, 6, "other\t") == 0;
        if (!skipped && !other) continue;
        const size_t uri = line.find('\t') + 1, why = line.find('\t', uri);
        if (why == std::string::npos) continue;
        const std::string name = shown(line.substr(uri, why - uri)), reason = shown(line.substr(why + 1));
        if (skipped)
            STANDIN_WRN("plug-in %s (%s) is skipped: %s", name.c_str(), shown(r.bundle).c_str(), reason.c_str());
        else
            STANDIN_DBG("plug-in %s is not hosted: %s", name.c_str(), reason.c_str());
    }
}

// The scans of this process: the list answers from the stored or last finished scan while a
// background scan runs.
class Scans {
public:
    static Scans& get() {
        static Scans* scans = new Scans();  // never destroyed: a detached scan may outlive main
        return *scans;
    }

    // walk: the list is the calling thread's walk of the registry (tServed).
    HostedPlugInList current(bool walk) {
        const std::string stamp = folderStamp();
        std::unique_lock<std::mutex> lock(mMutex);
        if (!mLoaded) {
            mLoaded = true;
            mHaveStored = loadRecords(mRecords);
            if (mHaveStored) setBuiltLocked(build(mRecords, false));
        }
        if (!mRunning && stamp != mStamp) {
            mRunning = true;
            mEnded = false;
            mStamp = stamp;
            // Registered after the program's statics were made, so it runs before they go.
            static std::once_flag atExit;
            std::call_once(atExit, [] { std::atexit([] { Scans::get().endAtExit(); }); });
            std::thread([this, generation = mGeneration] { scan(generation); }).detach();
        }
        // With nothing stored the background mode waits up to the first start's wait (the program
        // sets none); a list served before the scan ends is incomplete, so no effect counts as
        // missing meanwhile.
        if (mRunning && (mWait || !mHaveStored)) {
            const auto bound = std::chrono::seconds(mWait ? gDeadlineSeconds + 5 : gFirstWaitSeconds.load());
            if (!mDone.wait_for(lock, bound, [this] { return !mRunning; }) && !mHaveStored) {
                // What is done so far serves, and is stored for the next start.
                std::vector<Record> done;
                for (const auto& r : mPartial)
                    if (r) done.push_back(*r);
                saveRecords(done);
                setBuiltLocked(build(done, true));
                mHaveStored = true;
            }
        }
        if (walk) tServed = mSerial;
        return mList;
    }

    // A scan still running when the process exits ends its scanners and returns before the
    // statics it logs through are destroyed (a second at most).
    void endAtExit() {
        gExiting = true;
        std::unique_lock<std::mutex> lock(mMutex);
        mDone.wait_for(lock, std::chrono::seconds(2), [this] { return !mRunning; });
    }

    void setWait(bool wait) {
        std::lock_guard<std::mutex> lock(mMutex);
        mWait = wait;
    }

    void forget(bool keepStored) {
        std::unique_lock<std::mutex> lock(mMutex);
        mDone.wait(lock, [this] { return !mRunning; });
        ++mGeneration;
        mRecords.clear();
        mList.clear();
        mHeld.clear();
        mStamp.clear();
        mLoaded = false;
        mHaveStored = false;
        mEnded = false;
        ++mSerial;
        std::error_code ec;
        if (!keepStored) fs::remove(stateFolder() + "/" + kStoredName, ec);
    }

private:
    static const HostedFormat* formatOf(char tag) {
        for (const HostedFormat* f : kFormats)
            if (f->tag == tag) return f;
        return nullptr;
    }

    // The keys a listing names, with their makers; false when it cannot be read.
    static bool keysOf(const HostedFormat& format, const Record& r, const std::string& listing,
                       std::vector<std::pair<std::string, std::string>>& out) {
        HostedFound found;
        std::string why;
        if (!format.read(r.bundle, r.stamp, listing, found, why)) return false;
        for (auto& [plugIn, maker] : found) out.emplace_back(plugIn->key, maker);
        return true;
    }

    struct Built {
        HostedPlugInList list;
        std::vector<HeldPlugIn> held;
    };

    // The plug-ins of the records' listings, in record order; one key from several bundles: the
    // first that lists it. Records of this scan are checked; stored ones count only for bundles
    // that the folders hold now, as they were described (a stored record names no code outside
    // them). Held: the plug-ins that bundles in the folders hold but cannot have described now
    // (what a bundle listed before, what its listing skipped), unless another bundle lists them.
    static Built build(const std::vector<Record>& records, bool checked) {
        HostedFound every;
        std::set<std::pair<char, std::string>> keys, present;
        if (!checked)
            for (const HostedFormat* f : kFormats)
                for (auto& bundle : f->bundles(f->folders())) present.emplace(f->tag, std::move(bundle));
        // A stored record of a bundle changed since says nothing of what it holds now: its
        // plug-ins wait for the scan (an instance of the old description would be refused).
        std::map<std::pair<char, std::string>, bool> same;
        auto counts = [&](const Record& r) {
            if (checked) return true;
            if (!present.count({r.tag, r.bundle})) return false;
            auto at = same.find({r.tag, r.bundle});
            if (at == same.end()) at = same.emplace(std::make_pair(r.tag, r.bundle), bundleStamp(r.bundle) == r.stamp).first;
            return at->second;
        };
        for (const auto& r : records) {
            if (!r.listed || !counts(r)) continue;
            const HostedFormat* format = formatOf(r.tag);
            if (format == nullptr) continue;
            HostedFound found;
            std::string why;
            if (!format->read(r.bundle, r.stamp, r.text, found, why)) {
                STANDIN_WRN("%s bundle %s is skipped: its listing is unusable (%s)", format->name, shown(r.bundle).c_str(),
                            shown(why).c_str());
                continue;
            }
            const auto listing = std::make_shared<const std::string>(r.text);
            for (auto& f : found) {
                f.first->formatTag = r.tag;
                f.first->listedStamp = r.stamp;
                f.first->listing = listing;
                if (keys.emplace(r.tag, f.first->key).second) every.push_back(std::move(f));
            }
        }
        assignHostedCodes(every);
        Built built;
        for (auto& [plugIn, maker] : every) built.list.push_back(plugIn);
        for (const auto& r : records) {
            const HostedFormat* format = formatOf(r.tag);
            if (format == nullptr || !counts(r)) continue;
            std::map<std::string, std::string> skipped;  // key: why
            if (r.listed) {
                std::istringstream lines(r.text);
                for (std::string line; std::getline(lines, line);) {
                    if (line.compare(0, 8, "skipped\t") != 0) continue;
                    const size_t why = line.find('\t', 8);
                    if (why != std::string::npos) skipped.emplace(line.substr(8, why - 8), line.substr(why + 1));
                }
            }
            auto hold = [&](const std::string& key, const std::string& maker, const std::string& why) {
                if (!keys.count({r.tag, key})) built.held.push_back({key, maker, hostedText(why, 256)});
            };
            std::vector<std::pair<std::string, std::string>> before;
            if (!r.held.empty() && keysOf(*format, r, r.held, before))
                for (const auto& [key, maker] : before) {
                    auto at = skipped.find(key);
                    hold(key, maker, !r.listed ? r.text : at != skipped.end() ? at->second : "its bundle no longer lists it");
                }
            for (const auto& [key, why] : skipped)
                if (std::none_of(before.begin(), before.end(), [&key = key](const auto& b) { return b.first == key; }))
                    hold(key, {}, why);
        }
        return built;
    }

    void setBuiltLocked(Built built) {
        mList = std::move(built.list);
        mHeld = std::move(built.held);
    }

    void scan(uint64_t generation) {
        std::vector<Record> known;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            known = mRecords;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(gDeadlineSeconds.load());
        struct Job {
            Record record;
            std::string scanner;
            bool keep = true;  // false: abandoned, not stored
            const HostedFormat* format = nullptr;
            std::string before;     // what the bundle listed last, whatever its stamp then
            unsigned failures = 0;  // its timeouts and crashes in a row, at this stamp
        };
        std::vector<Job> jobs;
        for (const HostedFormat* format : kFormats) {
            const std::string scanner = format->scanner();
            for (const auto& bundle : format->bundles(format->folders())) {
                if (bundle.find_first_of("\t\n") != std::string::npos) continue;  // cannot be stored
                Job job{{format->tag, bundle, bundleStamp(bundle), false, {}}, {}};
                job.format = format;
                auto same = std::find_if(known.begin(), known.end(), [&](const Record& r) {
                    return r.tag == format->tag && r.bundle == bundle && r.stamp == job.record.stamp;
                });
                auto previous = std::find_if(known.begin(), known.end(),
                                             [&](const Record& r) { return r.tag == format->tag && r.bundle == bundle; });
                if (previous != known.end()) job.before = previous->listed ? previous->text : previous->held;
                const bool retry = same != known.end() && same->failures > 0 && same->wait == 0;
                if (same != known.end() && !job.record.stamp.empty() && !retry) {
                    job.record = *same;
                    if (job.record.failures > 0) --job.record.wait;  // one scan passed over
                } else if (scanner.empty()) {
                    job.keep = false;
                    STANDIN_WRN("%s bundle %s is not described: the program has no %s scanner", format->name, shown(bundle).c_str(),
                                format->name);
                } else {
                    job.scanner = scanner;
                    if (retry) job.failures = same->failures;
                }
                jobs.push_back(std::move(job));
            }
        }
        auto finished = [&](size_t i) {
            std::lock_guard<std::mutex> lock(mMutex);
            if (generation == mGeneration && jobs[i].keep) mPartial[i] = jobs[i].record;
        };
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mPartial.assign(jobs.size(), std::nullopt);
        }
        std::atomic<size_t> next{0};
        auto work = [&] {
            for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
                Job& job = jobs[i];
                if (gExiting) {
                    job.keep = false;
                    continue;
                }
                if (job.scanner.empty()) {
                    finished(i);
                    continue;
                }
                const ScannerResult r = runScanner(job.scanner, job.record.bundle, deadline);
                job.record.listed = r.kind == ScannerResult::Listed;
                job.record.text = r.text;
                job.record.failures = r.kind == ScannerResult::Failed && r.again ? job.failures + 1 : 0;
                job.record.wait = retryWait(job.record.failures);
                // What the bundle listed before and does not list now is kept: those plug-ins are
                // there, only not describable now, and their effects keep their settings.
                job.record.held.clear();
                if (!job.before.empty() && r.kind != ScannerResult::Abandoned) {
                    std::vector<std::pair<std::string, std::string>> before, now;
                    bool more = keysOf(*job.format, job.record, job.before, before);
                    if (more && job.record.listed && keysOf(*job.format, job.record, job.record.text, now))
                        more = std::any_of(before.begin(), before.end(), [&now](const auto& b) {
                            return std::none_of(now.begin(), now.end(), [&b](const auto& n) { return n.first == b.first; });
                        });
                    if (more) job.record.held = job.before;
                }
                if (gExiting) {
                    job.keep = false;
                } else if (r.kind == ScannerResult::Abandoned) {
                    job.keep = false;
                    STANDIN_INF("bundle %s was not described (%s)", shown(job.record.bundle).c_str(), r.text.c_str());
                } else if (r.kind == ScannerResult::Failed && job.record.failures > 0) {
                    const unsigned wait = job.record.wait;
                    STANDIN_WRN("bundle %s is skipped: %s; it is described again %s", shown(job.record.bundle).c_str(),
                                r.text.c_str(),
                                wait == 0   ? "at the next scan"
                                : wait == 1 ? "after the next scan"
                                            : ("after " + std::to_string(wait) + " more scans").c_str());
                } else if (r.kind == ScannerResult::Failed) {
                    STANDIN_WRN("bundle %s is skipped: %s", shown(job.record.bundle).c_str(), r.text.c_str());
                } else {
                    logSkipped(job.record);
                }
                finished(i);
            }
        };
        const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
        std::vector<std::thread> pool;
        for (unsigned w = 0; w < workers; ++w) pool.emplace_back(work);
        for (auto& t : pool) t.join();

        // Bundles whose plug-ins may yet be any: left at the deadline, without a scanner, or not
        // described and never described before (what they hold is unknown).
        size_t unresolved = 0;
        for (const auto& job : jobs) unresolved += !job.keep || (!job.record.listed && job.record.held.empty()) ? 1 : 0;
        std::vector<Record> records;
        for (auto& job : jobs)
            if (job.keep) records.push_back(std::move(job.record));
        // Nothing new: the list and its records stay as they are.
        const bool same = records.size() == known.size() &&
                          std::equal(records.begin(), records.end(), known.begin(), [](const Record& a, const Record& b) {
                              return a.tag == b.tag && a.bundle == b.bundle && a.stamp == b.stamp && a.listed == b.listed &&
                                     a.text == b.text && a.failures == b.failures && a.wait == b.wait && a.held == b.held;
                          });
        Built list;
        if (!same && !gExiting) list = build(records, true);
        std::function<void()> ended;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (generation == mGeneration && (!same || !mHaveStored) && !gExiting) {
                saveRecords(records);
                setBuiltLocked(same ? build(records, true) : std::move(list));
                mRecords = std::move(records);
                mHaveStored = true;
            }
            if (generation == mGeneration && !gExiting) {
                mEnded = true;
                mUnresolved = unresolved;
                if (!same) ++mSerial;  // a list handed out before is this scan's result only when nothing changed
                ended = mEndedHandler;
            }
            mPartial.clear();
            mRunning = false;
            mDone.notify_all();
        }
        if (ended) ended();
    }

public:
    AudioInstalledPlugIns::ScanState state() {
        std::lock_guard<std::mutex> lock(mMutex);
        AudioInstalledPlugIns::ScanState state;
        state.ended = mEnded && !mRunning;
        state.unresolved = mEnded ? mUnresolved : 0;
        state.serial = mSerial;
        state.walkedSerial = tServed;
        return state;
    }

    std::string heldBack(const AudioComponentDescription& d) {
        if (d.componentType != kAudioUnitType_Effect) return {};
        std::lock_guard<std::mutex> lock(mMutex);
        for (const auto& h : mHeld) {
            if (!h.maker.empty() && hostedCode(h.maker) != d.componentManufacturer) continue;
            // The codes of plug-ins that clash take the next salts (assignHostedCodes).
            for (UInt32 salt = 0; salt < 8; ++salt)
                if (hostedCode(h.key, salt) == d.componentSubType) return h.why;
        }
        return {};
    }

    void setEndedHandler(std::function<void()> handler) {
        std::lock_guard<std::mutex> lock(mMutex);
        mEndedHandler = std::move(handler);
    }

private:

    std::mutex mMutex;
    std::condition_variable mDone;
    bool mLoaded = false, mHaveStored = false, mRunning = false, mWait = true;
    uint64_t mGeneration = 0;  // a forgotten scan's result is dropped
    bool mEnded = false;       // the last scan started has ended (and was not forgotten)
    size_t mUnresolved = 0;    // its bundles that may yet hold plug-ins
    uint64_t mSerial = 0;      // counts the lists handed out: a scan that changed it, a forget
    std::function<void()> mEndedHandler;
    static thread_local uint64_t tServed;  // mSerial when this thread's last list was handed out
    std::string mStamp;        // the folders when the last scan started
    std::vector<Record> mRecords;
    std::vector<std::optional<Record>> mPartial;  // the running scan's bundles done so far, in its order
    HostedPlugInList mList;
    std::vector<HeldPlugIn> mHeld;  // beside mList
};

thread_local uint64_t Scans::tServed = ~uint64_t(0);

}  // namespace

HostedPlugInList installedHostedPlugIns() { return Scans::get().current(true); }

HostedPlugInList peekInstalledHostedPlugIns() { return Scans::get().current(false); }

void setHostedScansWait(bool wait) { Scans::get().setWait(wait); }

void forgetHostedScans(bool keepStored) { Scans::get().forget(keepStored); }

}  // namespace AudioToolboxInternal

namespace AudioInstalledPlugIns {

ScanState scanState() { return AudioToolboxInternal::Scans::get().state(); }

std::string whyNotDescribed(const AudioComponentDescription& description) {
    return AudioToolboxInternal::Scans::get().heldBack(description);
}

void setScanEndedHandler(std::function<void()> handler) {
    AudioToolboxInternal::Scans::get().setEndedHandler(std::move(handler));
}

}  // namespace AudioInstalledPlugIns
