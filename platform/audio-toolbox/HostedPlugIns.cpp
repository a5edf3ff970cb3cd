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
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

extern char** environ;

STANDIN_LOG_MODULE("AudioToolboxHosted");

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
    // FNV-1a over the files' relative paths, sizes and modification times, in name order.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const std::string& s) {
        for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
        h = (h ^ 0xff) * 1099511628211ull;
    };
    size_t files = 0;
    auto add = [&](const std::string& path, const struct stat& s) {
        mix(path);
        mix(std::to_string(s.st_size) + "@" + std::to_string(s.st_mtim.tv_sec) + "." + std::to_string(s.st_mtim.tv_nsec));
        ++files;
    };
    add(".", st);
    std::vector<std::pair<std::string, int>> pending{{bundle, 0}};
    while (!pending.empty() && files < 20000) {
        auto [folder, depth] = pending.back();
        pending.pop_back();
        std::error_code ec;
        std::vector<fs::path> entries;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
        std::sort(entries.begin(), entries.end());
        for (const auto& e : entries) {
            struct stat es {};
            if (stat(e.c_str(), &es) != 0) continue;  // a dangling or looping link
            add(e.string().substr(bundle.size()), es);
            if (S_ISDIR(es.st_mode) && depth < 2) pending.emplace_back(e.string(), depth + 1);
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "%016llx-%zu", static_cast<unsigned long long>(h), files);
    return text;
}

bool trustedForCode(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::canonical(path, ec);
    if (ec) return false;
    const uid_t user = geteuid();
    for (bool first = true;; first = false) {
        struct stat st {};
        if (stat(p.c_str(), &st) != 0) return false;
        if (st.st_uid != user && st.st_uid != 0) return false;
        const bool sticky = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0;
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (first || !sticky)) return false;
        if (p == p.root_path() || !p.has_parent_path()) return true;
        p = p.parent_path();
    }
}

namespace {

std::atomic<int> gBundleSeconds{kBundleScanSeconds}, gDeadlineSeconds{kScanDeadlineSeconds},
    gFirstWaitSeconds{kFirstScanWaitSeconds};
// The process is exiting: a background scan ends its scanners, stores nothing and logs nothing,
// since the log's own statics are about to go.
std::atomic<bool> gExiting{false};

// How a bundle that outlasted its own limit is recorded: its plug-ins may yet be there.
constexpr const char kTookLonger[] = "the scan took longer than ";

}  // namespace

void setHostedScanLimits(int bundleSeconds, int deadlineSeconds, int firstWaitSeconds) {
    gBundleSeconds = bundleSeconds;
    gDeadlineSeconds = deadlineSeconds;
    gFirstWaitSeconds = firstWaitSeconds;
}

ScannerResult runScanner(const std::string& program, const std::string& bundle,
                         std::chrono::steady_clock::time_point overallDeadline) {
    ScannerResult result;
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
    const char* argv[] = {program.c_str(), bundle.c_str(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        result.text = "the scanner could not be started";
        return result;
    }
    const int limit = gBundleSeconds;
    const auto own = std::chrono::steady_clock::now() + std::chrono::seconds(limit);
    const auto deadline = std::min(own, overallDeadline);
    bool timedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        if (gExiting) {
            timedOut = true;
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        if (poll(&p, 1, int(std::min<int64_t>(left.count(), 200))) <= 0) continue;
        char buf[16384];
        const ssize_t n = read(pipeFds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (result.text.size() < (16u << 20)) result.text.append(buf, size_t(n));
    }
    close(pipeFds[0]);
    if (timedOut) kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) {
        result.kind = own <= overallDeadline && !gExiting ? ScannerResult::Failed : ScannerResult::Abandoned;
        result.text = kTookLonger + std::to_string(limit) + " s";
        return result;
    }
    if (WIFSIGNALED(status)) {
        // Ended from outside (the session ending takes the program's group with it): tried again.
        const int signal = WTERMSIG(status);
        const bool crashed = signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE ||
                             signal == SIGABRT || signal == SIGSYS || signal == SIGTRAP;
        result.kind = crashed ? ScannerResult::Failed : ScannerResult::Abandoned;
        result.text = std::string(crashed ? "the scan crashed (" : "the scan was ended (") + strsignal(signal) + ")";
        return result;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        result.text = "the bundle cannot be loaded";
        return result;
    }
    result.kind = ScannerResult::Listed;
    return result;
}

namespace {

const HostedFormat* const kFormats[] = {&lv2Format(), &vst3Format()};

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
};

std::string stateFolder() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') return std::string(state) + "/Tessaro";
    const char* home = std::getenv("HOME");
    return home && *home == '/' ? std::string(home) + "/.local/state/Tessaro" : std::string();
}

constexpr const char* kStoredName = "plug-in-scan.txt";
constexpr const char* kStoredHeader = "Tessaro plug-in scan 1";

// The stored scan: a header line, then per bundle "tag TAB bundle TAB stamp TAB listed TAB
// length" and that many bytes of text and a line end. Anything unexpected discards it whole.
bool loadRecords(std::vector<Record>& records) {
    const std::string folder = stateFolder();
    if (folder.empty()) return false;
    std::ifstream in(folder + "/" + kStoredName, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line) || line != kStoredHeader) return false;
    std::vector<Record> read;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string s; std::getline(fields, s, '\t');) f.push_back(s);
        if (f.size() != 5 || f[0].size() != 1 || f[1].empty() || f[1][0] != '/' || (f[3] != "0" && f[3] != "1"))
            return false;
        char* end = nullptr;
        const unsigned long long length = std::strtoull(f[4].c_str(), &end, 10);
        if (end == f[4].c_str() || *end != 0 || length > (16u << 20)) return false;
        Record r{f[0][0], f[1], f[2], f[3] == "1", std::string(size_t(length), '\0')};
        if (!in.read(r.text.data(), std::streamsize(length)) || in.get() != '\n') return false;
        read.push_back(std::move(r));
    }
    records = std::move(read);
    return true;
}

void saveRecords(const std::vector<Record>& records) {
    const std::string folder = stateFolder();
    if (folder.empty()) return;
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string path = folder + "/" + kStoredName, temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << kStoredHeader << '\n';
        for (const auto& r : records)
            out << r.tag << '\t' << r.bundle << '\t' << r.stamp << '\t' << (r.listed ? 1 : 0) << '\t' << r.text.size() << '\n'
                << r.text << '\n';
        if (!out.flush()) {
            STANDIN_WRN("the plug-in scan cannot be stored in %s", path.c_str());
            fs::remove(temporary, ec);
            return;
        }
    }
    fs::rename(temporary, path, ec);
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
        const std::string name = line.substr(uri, why - uri), reason = line.substr(why + 1);
        if (skipped)
            STANDIN_WRN("plug-in %s (%s) is skipped: %s", name.c_str(), r.bundle.c_str(), reason.c_str());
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

    HostedPlugInList current() {
        const std::string stamp = folderStamp();
        std::unique_lock<std::mutex> lock(mMutex);
        if (!mLoaded) {
            mLoaded = true;
            mHaveStored = loadRecords(mRecords);
            if (mHaveStored) mList = build(mRecords, false);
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
        // Only the first start waits in the background mode: a saved configuration's effects
        // must not count as missing because nothing was stored yet.
        if (mRunning && (mWait || !mHaveStored)) {
            const auto bound = std::chrono::seconds(mWait ? gDeadlineSeconds + 5 : gFirstWaitSeconds.load());
            if (!mDone.wait_for(lock, bound, [this] { return !mRunning; }) && !mHaveStored) {
                // What is done so far serves, and is stored for the next start.
                std::vector<Record> done;
                for (const auto& r : mPartial)
                    if (r) done.push_back(*r);
                saveRecords(done);
                mList = build(done, true);
                mHaveStored = true;
            }
        }
        tServed = mSerial;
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
        mStamp.clear();
        mLoaded = false;
        mHaveStored = false;
        mEnded = false;
        ++mSerial;
        std::error_code ec;
        if (!keepStored) fs::remove(stateFolder() + "/" + kStoredName, ec);
    }

private:
    // The plug-ins of the records' listings, in record order; one key from several bundles: the
    // first that lists it. present: only bundles that still exist.
    static HostedPlugInList build(const std::vector<Record>& records, bool checked) {
        HostedFound every;
        std::set<std::pair<char, std::string>> keys;
        for (const auto& r : records) {
            if (!r.listed) continue;
            if (!checked && !fs::is_directory(r.bundle)) continue;
            const HostedFormat* format = nullptr;
            for (const HostedFormat* f : kFormats)
                if (f->tag == r.tag) format = f;
            if (format == nullptr) continue;
            HostedFound found;
            std::string why;
            if (!format->read(r.bundle, r.stamp, r.text, found, why)) {
                STANDIN_WRN("%s bundle %s is skipped: its listing is unusable (%s)", format->name, r.bundle.c_str(), why.c_str());
                continue;
            }
            for (auto& f : found)
                if (keys.emplace(r.tag, f.first->key).second) every.push_back(std::move(f));
        }
        assignHostedCodes(every);
        HostedPlugInList list;
        for (auto& [plugIn, maker] : every) list.push_back(plugIn);
        return list;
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
        };
        std::vector<Job> jobs;
        for (const HostedFormat* format : kFormats) {
            const std::string scanner = format->scanner();
            for (const auto& bundle : format->bundles(format->folders())) {
                if (bundle.find_first_of("\t\n") != std::string::npos) continue;  // cannot be stored
                Job job{{format->tag, bundle, bundleStamp(bundle), false, {}}, {}};
                auto same = std::find_if(known.begin(), known.end(), [&](const Record& r) {
                    return r.tag == format->tag && r.bundle == bundle && r.stamp == job.record.stamp;
                });
                if (same != known.end() && !job.record.stamp.empty()) {
                    job.record = *same;
                } else if (scanner.empty()) {
                    job.keep = false;
                    STANDIN_WRN("%s bundle %s is not described: the program has no %s scanner", format->name, bundle.c_str(),
                                format->name);
                } else {
                    job.scanner = scanner;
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
                if (gExiting) {
                    job.keep = false;
                } else if (r.kind == ScannerResult::Abandoned) {
                    job.keep = false;
                    STANDIN_INF("bundle %s was not described before the scan's deadline", job.record.bundle.c_str());
                } else if (r.kind == ScannerResult::Failed) {
                    STANDIN_WRN("bundle %s is skipped: %s", job.record.bundle.c_str(), r.text.c_str());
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

        // Bundles whose plug-ins may yet be there: left at the deadline, without a scanner, or
        // over their own limit.
        size_t unresolved = 0;
        for (const auto& job : jobs)
            unresolved += !job.keep || (!job.record.listed && job.record.text.rfind(kTookLonger, 0) == 0) ? 1 : 0;
        std::vector<Record> records;
        for (auto& job : jobs)
            if (job.keep) records.push_back(std::move(job.record));
        // Nothing new: the list and its records stay as they are.
        const bool same = records.size() == known.size() &&
                          std::equal(records.begin(), records.end(), known.begin(), [](const Record& a, const Record& b) {
                              return a.tag == b.tag && a.bundle == b.bundle && a.stamp == b.stamp && a.listed == b.listed &&
                                     a.text == b.text;
                          });
        HostedPlugInList list;
        if (!same && !gExiting) list = build(records, true);
        std::function<void()> ended;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (generation == mGeneration && (!same || !mHaveStored) && !gExiting) {
                saveRecords(records);
                mList = same ? build(records, true) : std::move(list);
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
};

thread_local uint64_t Scans::tServed = ~uint64_t(0);

}  // namespace

HostedPlugInList installedHostedPlugIns() { return Scans::get().current(); }

void setHostedScansWait(bool wait) { Scans::get().setWait(wait); }

void forgetHostedScans(bool keepStored) { Scans::get().forget(keepStored); }

}  // namespace AudioToolboxInternal

namespace AudioInstalledPlugIns {

ScanState scanState() { return AudioToolboxInternal::Scans::get().state(); }

void setScanEndedHandler(std::function<void()> handler) {
    AudioToolboxInternal::Scans::get().setEndedHandler(std::move(handler));
}

}  // namespace AudioInstalledPlugIns
