// The capture kit against a real PipeWire daemon: the private session of
// scripts/pipewire-session.sh (CTest starts and stops it around this program), with pw-play as
// the programs whose sound is captured and pw-record of the default sink's monitor as what the
// user hears.
#include "appkit/NSWorkspace.h"
#include "capture-kit/ARKSessionRunner.h"
#include "capture-kit/CaptureGuardClient.h"
#include "capture-kit/Simulation.h"
#include "dispatch/Simulation.h"
#include "portable-core/tests/AllocationCounter.h"
#include "portable-core/tests/LockCounter.h"
#include "portable-core/tests/TestOutputFolder.h"

#include "core-audio/PipeWireConnection.h"
#include "core-audio/tests/PipeWireTestTools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <dirent.h>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSARO_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(TESSARO_TEST_ASAN)
// A frame that has returned stays poisoned, so a job that reaches into one is reported.
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=1"; }
#endif

namespace {

namespace tools = PipeWireTestTools;
using namespace std::chrono_literals;

const char* const kIdentifierA = "pw-cat:Tone A";
const char* const kIdentifierB = "pw-cat:Tone B";
const double kToneDb = 20 * std::log10(0.25 / std::sqrt(2.0));  // the players' sines at 0.25

bool eventuallyTrue(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        DispatchSimulation::drainMainQueue();
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    DispatchSimulation::drainMainQueue();
    return condition();
}

std::vector<std::string> runningIdentifiers() {
    std::vector<std::string> ids;
    for (const auto& app : NSWorkspace::sharedWorkspace().runningApplications()) ids.push_back(app->bundleIdentifier());
    return ids;
}

bool isRunning(const std::string& identifier) {
    const auto ids = runningIdentifiers();
    return std::find(ids.begin(), ids.end(), identifier) != ids.end();
}

// A program playing a tone for half a minute under its own application name.
std::unique_ptr<tools::Child> playTone(const std::filesystem::path& folder, const std::string& name, int frequency) {
    const auto file = folder / (std::to_string(frequency) + ".wav");
    if (!std::filesystem::exists(file) &&
        !tools::run({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", file.string(), "synth", "30", "sine",
                     std::to_string(frequency), "vol", "0.25"}))
        return nullptr;
    auto child = std::make_unique<tools::Child>(
        std::vector<std::string>{"pw-play", "-P", "{ application.name = \"" + name + "\" }", file.string()});
    return child->running() ? std::move(child) : nullptr;
}

// The level of a frequency in samples (every stride-th one), in dBFS of a sine's RMS, as most
// 100 ms blocks have it.
double toneLevelDb(const std::vector<float>& samples, double rate, double frequency, size_t stride = 2) {
    return tools::steadyToneDb(samples, rate, frequency, stride);
}

// The level of a frequency in the left channel of a recording between two times (sox reads it).
std::optional<double> recordedToneDb(const std::filesystem::path& file, double start, double length, double frequency) {
    return tools::steadyToneDb(file, start, length, frequency);
}

// What a session's io block receives, kept without allocating on the data thread.
struct Received {
    std::vector<float> frames = std::vector<float>(48000 * 2 * 4);
    std::atomic<size_t> filled{0};
    std::atomic<int> blocks{0};
    std::atomic<double> rate{0};
    std::atomic<bool> counting{false};
    std::atomic<bool> counted{false};
    std::atomic<float> peak{0};  // the largest sample since it was last cleared

    ARKIOBlock block() {
        return [this](uint64_t, const ARKBuffer& buffer) {
            if (!counted.exchange(true)) {
                AllocationCounting::countOnThisThread(true);
                LockCounting::countOnThisThread(true);
            }
            rate.store(buffer.sampleRate());
            float p = peak.load();
            for (uint32_t i = 0; i < buffer.frameCount() * buffer.channelCount(); ++i) p = std::max(p, std::fabs(buffer.samples()[i]));
            peak.store(p);
            const size_t at = filled.load();
            const size_t n = std::min<size_t>(size_t(buffer.frameCount()) * 2, frames.size() - at);
            std::copy_n(buffer.samples(), n, frames.begin() + ptrdiff_t(at));
            filled.store(at + n);
            blocks.fetch_add(1);
        };
    }
    // The frames after the first half second (the links settle).
    std::vector<float> settled() const {
        const size_t skip = size_t(rate.load() > 0 ? rate.load() : 48000) / 2 * 2;
        const size_t end = filled.load();
        return end > skip ? std::vector<float>(frames.begin() + ptrdiff_t(skip), frames.begin() + ptrdiff_t(end))
                          : std::vector<float>();
    }
};

// The private session's "restart pipewire" (or of the session manager alone).
bool restartSession(bool sessionManagerOnly) {
    const char* script = std::getenv("TESSARO_PIPEWIRE_SESSION_SCRIPT");
    const char* session = std::getenv("TESSARO_PIPEWIRE_SESSION");
    if (!script || !session) return false;
    std::vector<std::string> argv{"bash", script, "restart", session};
    if (sessionManagerOnly) argv.push_back("wireplumber");
    // Not through run(): the daemons it starts would hold its output pipe open.
    tools::Child restart(argv);
    return restart.running() && restart.wait() == 0;
}

// The session manager's process id, 0 when it does not run.
pid_t sessionManagerPid() {
    const char* session = std::getenv("TESSARO_PIPEWIRE_SESSION");
    pid_t pid = 0;
    if (session) std::ifstream(std::string(session) + "/wireplumber.pid") >> pid;
    return pid > 0 && ::kill(pid, 0) == 0 ? pid : 0;
}

bool sessionManagerRuns() { return sessionManagerPid() > 0; }

class PipeWireCaptureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(CaptureKitSimulation::usePipeWire(&error)) << error;
    }
    void SetUp() override {
        ASSERT_TRUE(tools::inPrivateSession());
        // Each test starts with a session manager, on a fresh daemon when it had ended (one started
        // again alone links no new stream).
        if (!sessionManagerRuns()) {
            std::printf("the session manager had ended: the daemons restarted\n");
            std::error_code ignored;
            std::filesystem::remove_all(std::string(std::getenv("TESSARO_PIPEWIRE_SESSION")) + "/state/wireplumber", ignored);
            ASSERT_TRUE(restartSession(false));
            ASSERT_TRUE(eventuallyTrue([] { return CaptureKitSimulation::syncPipeWire(500); }, 10s));
        }
        ASSERT_TRUE(CaptureKitSimulation::syncPipeWire());
        DispatchSimulation::drainMainQueue();
        manager_ = sessionManagerPid();
    }
    void TearDown() override {
        if (!restartsDaemons_) {
            EXPECT_EQ(sessionManagerPid(), manager_) << "the session manager ended during the test";
        }
    }

    // Records the default sink's monitor for the duration of a step.
    std::unique_ptr<tools::Child> recordSink(const std::filesystem::path& file, const std::string& name) {
        return tools::recordFrom(file, "tessaro_test_sink", "monitor_", name);
    }

    TestOutputFolder folder_{"capture-kit-pipewire"};
    pid_t manager_ = 0;
    bool restartsDaemons_ = false;
};

TEST_F(PipeWireCaptureTest, ProgramsWithPlaybackStreamsAreRunningApplicationsUntilTheyEnd) {
    std::vector<std::string> launched, terminated;
    auto& center = NSWorkspace::sharedWorkspace().notificationCenter();
    const int token = 0;
    center.addObserver(&token, NSWorkspaceDidLaunchApplicationNotification,
                       [&](const NSNotification& n) { launched.push_back(n.application->bundleIdentifier()); });
    center.addObserver(&token, NSWorkspaceDidTerminateApplicationNotification,
                       [&](const NSNotification& n) { terminated.push_back(n.application->bundleIdentifier()); });

    auto a = playTone(folder_.path(), "Tone A", 440);
    auto b = playTone(folder_.path(), "Tone B", 1000);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(eventuallyTrue([] { return isRunning(kIdentifierA) && isRunning(kIdentifierB); }));
    for (const auto& app : NSWorkspace::sharedWorkspace().runningApplications()) {
        if (app->bundleIdentifier() != kIdentifierA) continue;
        EXPECT_EQ(app->localizedName(), "Tone A");
        EXPECT_GT(app->processIdentifier(), 0);
        EXPECT_NE(app->processIdentifier(), getpid());
        EXPECT_EQ(app->activationPolicy(), NSApplicationActivationPolicyRegular);
        EXPECT_FALSE(app->executableURLPath().empty());
        // Without a desktop file, the program's executable stands for its bundle.
        EXPECT_EQ(NSWorkspace::sharedWorkspace().absolutePathForAppBundleWithIdentifier(kIdentifierA), app->executableURLPath());
    }
    EXPECT_EQ(std::count(launched.begin(), launched.end(), kIdentifierA), 1);
    EXPECT_EQ(std::count(launched.begin(), launched.end(), kIdentifierB), 1);

    a->stop();
    ASSERT_TRUE(eventuallyTrue([] { return !isRunning(kIdentifierA); }));
    EXPECT_TRUE(isRunning(kIdentifierB));
    EXPECT_EQ(terminated, std::vector<std::string>{kIdentifierA});
    b->stop();
    ASSERT_TRUE(eventuallyTrue([] { return !isRunning(kIdentifierB); }));
    center.removeObserver(&token);
}

// One session's capture of Tone A while Tone B plays too; what the sink receives meanwhile.
struct CaptureRun {
    Received received;
    std::filesystem::path during, after;
};

void captureToneA(const std::filesystem::path& folder, bool mute, CaptureRun& run,
                  const std::function<std::unique_ptr<tools::Child>(const std::filesystem::path&, const std::string&)>& record) {
    auto a = playTone(folder, "Tone A", 440);
    auto b = playTone(folder, "Tone B", 1000);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(eventuallyTrue([] { return isRunning(kIdentifierA) && isRunning(kIdentifierB); }));
    {
        ARKSessionRunner runner;
        auto session = std::make_shared<ARKProcessSession>(std::make_shared<ARKProcess>(kIdentifierA),
                                                           ARKProcessSessionOptions{{ARKProcessSessionOptionMuteKey, mute}});
        ASSERT_TRUE(runner.addSession(session, run.received.block()));
        ASSERT_TRUE(runner.start());
        ASSERT_TRUE(eventuallyTrue([&] { return run.received.blocks.load() > 0; }, 5s)) << "no io block";
        run.during = folder / (mute ? "muted-during.wav" : "during.wav");
        auto recorder = record(run.during, "sink-during");
        ASSERT_TRUE(recorder);
        std::this_thread::sleep_for(1500ms);
        AllocationCounting::resetTotal();
        LockCounting::resetTotal();
        std::this_thread::sleep_for(1000ms);
        EXPECT_EQ(AllocationCounting::total(), 0) << "the capture thread allocated";
        if (LockCounting::available()) {
            EXPECT_EQ(LockCounting::total(), 0) << "the capture thread took a lock";
        }
        recorder->stop();
        runner.stop();
        const int blocks = run.received.blocks.load();
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(run.received.blocks.load(), blocks) << "an io block after stop returned";
    }
    run.after = folder / (mute ? "muted-after.wav" : "after.wav");
    auto recorder = record(run.after, "sink-after");
    ASSERT_TRUE(recorder);
    std::this_thread::sleep_for(1500ms);
    recorder->stop();
}

TEST_F(PipeWireCaptureTest, ASessionReceivesItsProgramAloneAndTheSinkStillHearsIt) {
    CaptureRun run;
    captureToneA(folder_.path(), false, run, [this](auto& f, auto& n) { return recordSink(f, n); });
    if (HasFatalFailure()) return;
    EXPECT_EQ(run.received.rate.load(), 48000.0);
    const auto frames = run.received.settled();
    ASSERT_GT(frames.size(), 48000u);
    EXPECT_NEAR(toneLevelDb(frames, 48000, 440), kToneDb, 0.5);
    EXPECT_LT(toneLevelDb(frames, 48000, 1000), -60.0);
    // Both channels carry it.
    std::vector<float> right(frames.size());
    for (size_t i = 0; i + 1 < frames.size(); i += 2) right[i] = frames[i + 1];
    EXPECT_NEAR(toneLevelDb(right, 48000, 440), kToneDb, 0.5);
    // Not muted: the sink plays both programs throughout.
    const auto during = recordedToneDb(run.during, 0.3, 1.0, 440);
    ASSERT_TRUE(during);
    EXPECT_NEAR(*during, kToneDb, 1.0);
}

TEST_F(PipeWireCaptureTest, AMutingSessionKeepsItsProgramFromTheSinkUntilItEnds) {
    CaptureRun run;
    captureToneA(folder_.path(), true, run, [this](auto& f, auto& n) { return recordSink(f, n); });
    if (HasFatalFailure()) return;
    const auto frames = run.received.settled();
    ASSERT_GT(frames.size(), 48000u);
    EXPECT_NEAR(toneLevelDb(frames, 48000, 440), kToneDb, 0.5);
    const auto mutedA = recordedToneDb(run.during, 0.3, 1.0, 440);
    const auto playingB = recordedToneDb(run.during, 0.3, 1.0, 1000);
    ASSERT_TRUE(mutedA && playingB);
    EXPECT_LT(*mutedA, -50.0) << "the sink still hears the captured program";
    EXPECT_NEAR(*playingB, kToneDb, 1.0);
    const auto backA = recordedToneDb(run.after, 0.3, 1.0, 440);
    ASSERT_TRUE(backA);
    EXPECT_NEAR(*backA, kToneDb, 1.0) << "the program stayed muted after the session";
}

std::vector<std::pair<pid_t, char>> guardChildren();

// Run in a child process by the next test: a muting capture of Tone A that lasts until the
// process is killed.
TEST(PipeWireCaptureHolder, HoldsAMutingCaptureUntilKilled) {
    const char* ready = std::getenv("TESSARO_CAPTURE_HOLDER_READY");
    if (!ready) GTEST_SKIP() << "run by the crash test";
    ASSERT_TRUE(CaptureKitSimulation::usePipeWire());
    ASSERT_TRUE(eventuallyTrue([] { return isRunning(kIdentifierA); }));
    auto runner = new ARKSessionRunner();  // never stopped: the process dies with it
    auto session = std::make_shared<ARKProcessSession>(std::make_shared<ARKProcess>(kIdentifierA),
                                                       ARKProcessSessionOptions{{ARKProcessSessionOptionMuteKey, true}});
    std::atomic<int> blocks{0};
    ASSERT_TRUE(runner->addSession(session, [&blocks](uint64_t, const ARKBuffer&) { blocks.fetch_add(1); }));
    ASSERT_TRUE(runner->start());
    ASSERT_TRUE(eventuallyTrue([&] { return blocks.load() > 0; }));
    std::this_thread::sleep_for(500ms);
    const auto guards = guardChildren();
    ASSERT_EQ(guards.size(), 1u);
    std::ofstream(std::string(ready) + ".part") << getpid() << " " << guards[0].first << "\n";
    std::filesystem::rename(std::string(ready) + ".part", ready);
    for (;;) std::this_thread::sleep_for(1s);
}

TEST_F(PipeWireCaptureTest, AProgramMutedByAProcessThatDiesIsHeardAgain) {
    auto a = playTone(folder_.path(), "Tone A", 440);
    ASSERT_TRUE(a);
    ASSERT_TRUE(eventuallyTrue([] { return isRunning(kIdentifierA); }));
    const auto ready = folder_.path() / "holder-ready";
    setenv("TESSARO_CAPTURE_HOLDER_READY", ready.c_str(), 1);
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    auto holder = std::make_unique<tools::Child>(
        std::vector<std::string>{self, "--gtest_filter=PipeWireCaptureHolder.HoldsAMutingCaptureUntilKilled"});
    unsetenv("TESSARO_CAPTURE_HOLDER_READY");
    ASSERT_TRUE(eventuallyTrue([&] { return std::filesystem::exists(ready); }, 15s)) << "the holder did not capture";

    const auto muted = folder_.path() / "held.wav";
    auto recorder = recordSink(muted, "sink-held");
    ASSERT_TRUE(recorder);
    std::this_thread::sleep_for(1500ms);
    recorder->stop();
    const auto heldLevel = recordedToneDb(muted, 0.3, 1.0, 440);
    ASSERT_TRUE(heldLevel);
    EXPECT_LT(*heldLevel, -50.0) << "the holder did not mute";

    pid_t holderPid = 0, guardPid = 0;
    std::ifstream(ready) >> holderPid >> guardPid;
    ASSERT_GT(holderPid, 0);
    ASSERT_GT(guardPid, 0);
    ::kill(holderPid, SIGKILL);
    holder->wait();
    // The guard outlives it only until it has put the links back.
    EXPECT_TRUE(eventuallyTrue([&] {
        std::ifstream stat("/proc/" + std::to_string(guardPid) + "/stat");
        std::string text;
        std::getline(stat, text);
        const auto close = text.rfind(')');
        return !stat || close == std::string::npos || text.substr(close + 2, 1) == "Z";
    }, 5s)) << "the guard did not end";
    std::this_thread::sleep_for(1000ms);
    const auto after = folder_.path() / "after-crash.wav";
    recorder = recordSink(after, "sink-after-crash");
    ASSERT_TRUE(recorder);
    std::this_thread::sleep_for(1500ms);
    recorder->stop();
    const auto afterLevel = recordedToneDb(after, 0.3, 1.0, 440);
    ASSERT_TRUE(afterLevel);
    EXPECT_NEAR(*afterLevel, kToneDb, 1.0) << "the program stayed muted after the capturing process died";
}

// --- desktop events under a muting capture -----------------------------------------------------

// A program playing a tone under an application and a node name of its own.
std::unique_ptr<tools::Child> playNamed(const std::filesystem::path& folder, const std::string& name,
                                        const std::string& node, int frequency) {
    const auto file = folder / (std::to_string(frequency) + ".wav");
    if (!std::filesystem::exists(file) &&
        !tools::run({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", file.string(), "synth", "30", "sine",
                     std::to_string(frequency), "vol", "0.25"}))
        return nullptr;
    auto child = std::make_unique<tools::Child>(std::vector<std::string>{
        "pw-play", "-P", "{ application.name = \"" + name + "\" node.name = \"" + node + "\" }", file.string()});
    return child->running() ? std::move(child) : nullptr;
}

using LinkSet = std::set<std::pair<std::string, std::string>>;

// The links from a node's output ports, as pw-link lists them ("node:port" to "node:port").
LinkSet linksFrom(const std::string& node) {
    LinkSet links;
    const auto text = tools::run({"pw-link", "-l"});
    if (!text) return links;
    std::istringstream in(*text);
    std::string line, port;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != ' ') port = line;
        else if (const auto at = line.find("|-> "); at != std::string::npos && port.rfind(node + ":", 0) == 0)
            links.insert({port, line.substr(at + 4)});
    }
    return links;
}

// True when every link of the node goes to a Tessaro capture and there is at least one.
bool onlyCaptured(const std::string& node) {
    const auto links = linksFrom(node);
    for (const auto& [from, to] : links)
        if (to.rfind("tessaro.capture:", 0) != 0) return false;
    return !links.empty();
}

// The node's links to anything but a capture.
LinkSet sinkLinks(const std::string& node) {
    LinkSet links;
    for (const auto& link : linksFrom(node))
        if (link.second.rfind("tessaro.capture:", 0) != 0) links.insert(link);
    return links;
}

LinkSet stereoLinks(const std::string& from, const std::string& sink) {
    return {{from + ":output_FL", sink + ":playback_FL"}, {from + ":output_FR", sink + ":playback_FR"}};
}

std::string describe(const LinkSet& links) {
    std::string text;
    for (const auto& [from, to] : links) text += from + " -> " + to + "; ";
    return text;
}

// For half a second, tone-a has no link to a sink.
void expectOffTheSinks(const std::string& when) {
    for (int i = 0; i < 10; ++i) {
        const auto leaked = sinkLinks("tone-a");
        EXPECT_TRUE(leaked.empty()) << when << ": " << describe(leaked);
        std::this_thread::sleep_for(50ms);
    }
}

bool setDefaultSink(const std::string& name) {
    return tools::run({"pw-metadata", "-n", "default", "0", "default.configured.audio.sink",
                       "{ \"name\": \"" + name + "\" }", "Spa:String:JSON"})
        .has_value();
}

// A second sink that is plugged while it lives (a null sink the daemon keeps). WirePlumber 0.4.13
// crashes when a device node it saw go idle is removed before its suspend timer (5 s) fires, so
// the sink asks for no suspend: the tests judge the capture, not that.
class ExtraSink {
public:
    explicit ExtraSink(std::string name) : name_(std::move(name)) {
        tools::run({"pw-cli", "create-node", "adapter",
                    "{ factory.name = support.null-audio-sink node.name = \"" + name_ +
                        "\" media.class = Audio/Sink object.linger = true audio.position = [ FL FR ] audio.rate = 48000"
                        " session.suspend-timeout-seconds = 0 }"});
        plugged_ = tools::waitForOutput({"pw-link", "-i"}, name_ + ":playback_FR");
    }
    ~ExtraSink() { unplug(); }
    bool plugged() const { return plugged_; }
    void unplug() {
        if (!plugged_) return;
        tools::run({"pw-cli", "destroy", name_});
        plugged_ = false;
        for (int i = 0; i < 100; ++i) {
            const auto ports = tools::run({"pw-link", "-i"});
            if (!ports || ports->find(name_ + ":") == std::string::npos) break;
            std::this_thread::sleep_for(50ms);
        }
    }

private:
    std::string name_;
    bool plugged_ = false;
};

// The tessaro-capture-guard processes this process started, with their state letter.
std::vector<std::pair<pid_t, char>> guardChildren() {
    std::vector<std::pair<pid_t, char>> guards;
    DIR* dir = opendir("/proc");
    if (!dir) return guards;
    while (dirent* e = readdir(dir)) {
        const pid_t pid = pid_t(std::atoi(e->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        std::getline(stat, text);
        const auto open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        std::istringstream rest(text.substr(close + 1));
        rest >> state >> parent;
        if (parent == getpid() && text.substr(open + 1, close - open - 1) == "tessaro-capture") guards.push_back({pid, state});
    }
    closedir(dir);
    return guards;
}

struct MutingCapture {
    Received received;
    ARKSessionRunner runner;
    bool start(const std::string& identifier) {
        auto session = std::make_shared<ARKProcessSession>(std::make_shared<ARKProcess>(identifier),
                                                           ARKProcessSessionOptions{{ARKProcessSessionOptionMuteKey, true}});
        return runner.addSession(session, received.block()) && runner.start() &&
               eventuallyTrue([&] { return received.blocks.load() > 0; }, 5s);
    }
};

// Tone A playing and captured by a muting session: its links go to the capture alone.
void captureToneA(const std::filesystem::path& folder, std::unique_ptr<tools::Child>& a, MutingCapture& capture) {
    a = playNamed(folder, "Tone A", "tone-a", 440);
    ASSERT_TRUE(a);
    ASSERT_TRUE(eventuallyTrue([] { return isRunning(kIdentifierA); }));
    ASSERT_TRUE(capture.start(kIdentifierA));
    ASSERT_TRUE(eventuallyTrue([] { return onlyCaptured("tone-a"); }, 5s));
}

TEST_F(PipeWireCaptureTest, ACapturedProgramIsNeverHeardOnASinkThroughPlugsUnplugsAndDefaultSwitches) {
    auto a = playNamed(folder_.path(), "Tone A", "tone-a", 440);
    ASSERT_TRUE(a);
    ASSERT_TRUE(eventuallyTrue([] { return isRunning(kIdentifierA); }));
    ASSERT_TRUE(eventuallyTrue([] { return sinkLinks("tone-a") == stereoLinks("tone-a", "tessaro_test_sink"); }));
    auto second = std::make_unique<ExtraSink>("tessaro_second_sink");
    ASSERT_TRUE(second->plugged());
    {
        MutingCapture capture;
        ASSERT_TRUE(capture.start(kIdentifierA));
        ASSERT_TRUE(eventuallyTrue([] { return onlyCaptured("tone-a"); }, 5s)) << describe(linksFrom("tone-a"));
        const auto heard = folder_.path() / "changes-sink.wav";
        auto recorder = recordSink(heard, "sink-changes");
        ASSERT_TRUE(recorder);
        // Every change makes the session manager link the program anew; freed link ids come
        // back at once for the new links.
        const std::vector<std::pair<std::string, std::function<void()>>> changes = {
            {"default to the second sink", [] { setDefaultSink("tessaro_second_sink"); }},
            {"default back", [] { setDefaultSink("tessaro_test_sink"); }},
            {"default to the second sink again", [] { setDefaultSink("tessaro_second_sink"); }},
            {"second sink unplugged", [&] { second->unplug(); }},
            {"second sink plugged", [&] { second = std::make_unique<ExtraSink>("tessaro_second_sink"); }},
            {"default to the plugged sink", [] { setDefaultSink("tessaro_second_sink"); }},
            {"default back once more", [] { setDefaultSink("tessaro_test_sink"); }},
            {"default to the second sink at last", [] { setDefaultSink("tessaro_second_sink"); }},
        };
        for (const auto& [what, change] : changes) {
            change();
            // The session manager acts within a few hundred ms; every state on the way is checked.
            for (int i = 0; i < 15; ++i) {
                std::this_thread::sleep_for(50ms);
                const auto leaked = sinkLinks("tone-a");
                EXPECT_TRUE(leaked.empty()) << "after " << what << ": " << describe(leaked);
            }
            EXPECT_TRUE(onlyCaptured("tone-a")) << "after " << what << ": " << describe(linksFrom("tone-a"));
        }
        recorder->stop();
        const auto level = recordedToneDb(heard, 0.3, 5.0, 440);
        ASSERT_TRUE(level);
        EXPECT_LT(*level, -50.0) << "the first sink heard the captured program";
        const auto frames = capture.received.settled();
        EXPECT_NEAR(toneLevelDb(frames, 48000, 440), kToneDb, 1.0) << "the capture lost its program";
    }
    // Back on one sink only, not split across the sinks it played on: the last one the session
    // manager sent it to (the second sink, unless WirePlumber 0.4.13 stopped moving streams on the
    // way; the test judges us, not it).
    const auto onOneSink = [] {
        const auto links = sinkLinks("tone-a");
        return links == stereoLinks("tone-a", "tessaro_second_sink") || links == stereoLinks("tone-a", "tessaro_test_sink");
    };
    EXPECT_TRUE(eventuallyTrue(onOneSink, 5s)) << describe(linksFrom("tone-a"));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(onOneSink()) << describe(linksFrom("tone-a"));
    a.reset();
    setDefaultSink("tessaro_test_sink");
    second.reset();
    std::this_thread::sleep_for(1s);
}

// A stand-in for the mixes' output stream: silence in this process's node group (the group the
// capture joins), played on the default sink and following it as the session manager moves it.
std::unique_ptr<tools::Child> playInOurGroup(const std::filesystem::path& folder, const std::string& node) {
    const auto file = folder / "silence.wav";
    if (!std::filesystem::exists(file) &&
        !tools::run({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", file.string(), "trim", "0", "60"}))
        return nullptr;
    const std::string properties =
        "{ node.name = \"" + node + "\" node.group = \"" + CoreAudioInternal::processNodeGroup() + "\" }";
    auto child = std::make_unique<tools::Child>(std::vector<std::string>{"pw-play", "-P", properties, file.string()});
    return child->running() ? std::move(child) : nullptr;
}

// The muted program is linked to the capture alone: whichever sink drove it before may leave
// (headphones unplugged) or its link be taken away, and the capture must run on all the same.
TEST_F(PipeWireCaptureTest, AMutedProgramIsCapturedOnWhileTheHeadphonesLeaveAndComeBack) {
    auto headphones = std::make_unique<ExtraSink>("tessaro_test_headphones");
    ASSERT_TRUE(headphones->plugged());
    ASSERT_TRUE(setDefaultSink("tessaro_test_headphones"));
    auto mix = playInOurGroup(folder_.path(), "tessaro-mix");
    ASSERT_TRUE(mix);
    const auto mixOn = [](const std::string& sink) {
        return eventuallyTrue([&] { return linksFrom("tessaro-mix") == stereoLinks("tessaro-mix", sink); }, 5s);
    };
    ASSERT_TRUE(mixOn("tessaro_test_headphones"));
    std::unique_ptr<tools::Child> a;
    MutingCapture capture;
    captureToneA(folder_.path(), a, capture);
    if (HasFatalFailure()) return;
    // Blocks with the tone arrive now and a second later: a capture that stopped delivers none.
    const auto capturing = [&](const std::string& when) {
        std::this_thread::sleep_for(500ms);  // the session manager's moves and our taking settle
        for (int check = 0; check < 2; ++check) {
            capture.received.peak.store(0);
            EXPECT_TRUE(eventuallyTrue([&] { return capture.received.peak.load() > 0.2f; }, 2s))
                << "no captured tone " << when << "; " << describe(linksFrom("tone-a"));
            std::this_thread::sleep_for(500ms);
        }
        EXPECT_TRUE(onlyCaptured("tone-a")) << when << ": " << describe(linksFrom("tone-a"));
    };
    capturing("at first");
    for (int round = 0; round < 3; ++round) {
        const std::string which = " (round " + std::to_string(round + 1) + ")";
        headphones->unplug();
        EXPECT_TRUE(mixOn("tessaro_test_sink")) << describe(linksFrom("tessaro-mix"));
        capturing("after the headphones left" + which);
        headphones = std::make_unique<ExtraSink>("tessaro_test_headphones");
        ASSERT_TRUE(headphones->plugged());
        ASSERT_TRUE(setDefaultSink("tessaro_test_headphones"));
        EXPECT_TRUE(mixOn("tessaro_test_headphones")) << describe(linksFrom("tessaro-mix"));
        capturing("after the headphones came back" + which);
    }
    a.reset();
    mix.reset();
    setDefaultSink("tessaro_test_sink");
    headphones.reset();
    std::this_thread::sleep_for(1s);
}

TEST_F(PipeWireCaptureTest, EveryLinkTakenComesBackWhenTheCaptureEndsAndNothingElse) {
    ExtraSink cable("tessaro_cable_sink");
    ASSERT_TRUE(cable.plugged());
    auto a = playNamed(folder_.path(), "Tone A", "tone-a", 440);
    ASSERT_TRUE(a);
    ASSERT_TRUE(eventuallyTrue([] { return isRunning(kIdentifierA); }));
    ASSERT_TRUE(eventuallyTrue([] { return sinkLinks("tone-a") == stereoLinks("tone-a", "tessaro_test_sink"); }));
    // The program also plays on a second sink used as a cable, and its left channel on both sides.
    ASSERT_TRUE(tools::run({"pw-link", "tone-a:output_FL", "tessaro_cable_sink:playback_FL"}));
    ASSERT_TRUE(tools::run({"pw-link", "tone-a:output_FR", "tessaro_cable_sink:playback_FR"}));
    ASSERT_TRUE(tools::run({"pw-link", "tone-a:output_FL", "tessaro_cable_sink:playback_FR"}));
    LinkSet before = stereoLinks("tone-a", "tessaro_test_sink");
    before.merge(stereoLinks("tone-a", "tessaro_cable_sink"));
    before.insert({"tone-a:output_FL", "tessaro_cable_sink:playback_FR"});
    ASSERT_TRUE(eventuallyTrue([&] { return sinkLinks("tone-a") == before; }));
    {
        MutingCapture capture;
        ASSERT_TRUE(capture.start(kIdentifierA));
        ASSERT_TRUE(eventuallyTrue([] { return onlyCaptured("tone-a"); }, 5s)) << describe(linksFrom("tone-a"));
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(sinkLinks("tone-a").empty());
    }
    EXPECT_TRUE(eventuallyTrue([&] { return sinkLinks("tone-a") == before; }, 5s))
        << "after: " << describe(sinkLinks("tone-a"));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(sinkLinks("tone-a"), before);
    const auto cableHeard = folder_.path() / "cable.wav";
    auto recorder = tools::recordFrom(cableHeard, "tessaro_cable_sink", "monitor_", "cable-after");
    ASSERT_TRUE(recorder);
    std::this_thread::sleep_for(1500ms);
    recorder->stop();
    const auto left = tools::steadyToneDb(cableHeard, 0.3, 1.0, 440, 1);
    const auto right = tools::steadyToneDb(cableHeard, 0.3, 1.0, 440, 2);
    ASSERT_TRUE(left && right);
    EXPECT_NEAR(*left, kToneDb, 1.0);
    EXPECT_NEAR(*right, kToneDb + 20 * std::log10(2.0), 1.0) << "the cable's right side carries both channels";
}

// A link of the program still being made (the process of its sink stopped while the link
// negotiates) holds back nothing but itself: the links to the default sink go at once, the late
// one goes once made, and all of them come back when the capture ends, the late one counted with
// its port's others, not as a move of the stream.
TEST_F(PipeWireCaptureTest, ALinkStillBeingMadeHoldsBackOnlyItself) {
    const auto pidFile = folder_.path() / "stuck-sink.pid";
    tools::Child stuckSink({"sh", "-c",
                            "echo $$ > '" + pidFile.string() +
                                "'; exec pw-loopback --capture-props='media.class=Audio/Sink node.name=tessaro_stuck_sink "
                                "audio.position=[FL FR] priority.session=1 priority.driver=1 "
                                "session.suspend-timeout-seconds=0' --playback-props='node.name=tessaro_stuck_out "
                                "node.autoconnect=false'"});
    ASSERT_TRUE(tools::waitForOutput({"pw-link", "-i"}, "tessaro_stuck_sink:playback_FL"));
    pid_t stuck = 0;
    std::ifstream(pidFile) >> stuck;
    ASSERT_GT(stuck, 0);
    auto a = playNamed(folder_.path(), "Tone A", "tone-a", 440);
    ASSERT_TRUE(a);
    ASSERT_TRUE(eventuallyTrue([] { return isRunning(kIdentifierA); }));
    ASSERT_TRUE(eventuallyTrue([] { return sinkLinks("tone-a") == stereoLinks("tone-a", "tessaro_test_sink"); }));
    ASSERT_EQ(::kill(stuck, SIGSTOP), 0);
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{stuck};
    const std::pair<std::string, std::string> late{"tone-a:output_FL", "tessaro_stuck_sink:playback_FL"};
    ASSERT_TRUE(tools::run({"pw-link", late.first, late.second}));
    ASSERT_TRUE(eventuallyTrue([&] { return sinkLinks("tone-a").count(late) > 0; }));
    {
        // The daemon makes links one after another: the capture's own wait behind the late one.
        MutingCapture capture;
        auto session = std::make_shared<ARKProcessSession>(std::make_shared<ARKProcess>(kIdentifierA),
                                                           ARKProcessSessionOptions{{ARKProcessSessionOptionMuteKey, true}});
        ASSERT_TRUE(capture.runner.addSession(session, capture.received.block()) && capture.runner.start());
        EXPECT_TRUE(eventuallyTrue([&] { return sinkLinks("tone-a") == LinkSet{late}; }, 5s))
            << describe(sinkLinks("tone-a"));
        ASSERT_EQ(::kill(stuck, SIGCONT), 0);
        EXPECT_TRUE(eventuallyTrue([&] { return capture.received.blocks.load() > 0; }, 5s));
        EXPECT_TRUE(eventuallyTrue([] { return sinkLinks("tone-a").empty(); }, 5s)) << describe(sinkLinks("tone-a"));
    }
    LinkSet before = stereoLinks("tone-a", "tessaro_test_sink");
    before.insert(late);
    EXPECT_TRUE(eventuallyTrue([&] { return sinkLinks("tone-a") == before; }, 5s))
        << "after: " << describe(sinkLinks("tone-a"));
    stuckSink.stop();
}

TEST_F(PipeWireCaptureTest, AGuardThatDiesIsReapedAndReplacedAndTheProgramComesBackAfterwards) {
    auto a = playNamed(folder_.path(), "Tone A", "tone-a", 440);
    ASSERT_TRUE(a);
    ASSERT_TRUE(eventuallyTrue([] { return isRunning(kIdentifierA); }));
    const LinkSet before = stereoLinks("tone-a", "tessaro_test_sink");
    ASSERT_TRUE(eventuallyTrue([&] { return sinkLinks("tone-a") == before; }));
    {
        MutingCapture capture;
        ASSERT_TRUE(capture.start(kIdentifierA));
        ASSERT_TRUE(eventuallyTrue([] { return onlyCaptured("tone-a"); }, 5s));
        auto guards = guardChildren();
        ASSERT_EQ(guards.size(), 1u);
        const pid_t first = guards[0].first;
        ::kill(first, SIGKILL);
        ASSERT_TRUE(eventuallyTrue([&] {
            const auto now = guardChildren();
            return now.size() == 1 && now[0].first != first && now[0].second != 'Z';
        }, 2s)) << "the dead guard was not reaped and replaced";
        EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(first))) << "the dead guard is a zombie";
        // Still muted meanwhile, and the new guard knows the links.
        expectOffTheSinks("after the guard died");
    }
    EXPECT_TRUE(eventuallyTrue([&] { return sinkLinks("tone-a") == before; }, 5s)) << describe(linksFrom("tone-a"));
    EXPECT_TRUE(guardChildren().empty());
}

TEST_F(PipeWireCaptureTest, AProgramThatRestartsIsCapturedAgainWithinTwoSeconds) {
    std::unique_ptr<tools::Child> a;
    MutingCapture capture;
    captureToneA(folder_.path(), a, capture);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(eventuallyTrue([&] { return capture.received.peak.load() > 0.2f; }, 5s));
    for (int restart = 0; restart < 3; ++restart) {
        a->stop();
        a.reset();
        ASSERT_TRUE(eventuallyTrue([] { return !isRunning(kIdentifierA); }));
        std::this_thread::sleep_for(200ms);
        capture.received.peak.store(0);
        a = playNamed(folder_.path(), "Tone A", "tone-a", 440);
        ASSERT_TRUE(a);
        ASSERT_TRUE(eventuallyTrue([] { return isRunning(kIdentifierA); }));
        const auto appeared = std::chrono::steady_clock::now();
        EXPECT_TRUE(eventuallyTrue([&] { return capture.received.peak.load() > 0.2f && onlyCaptured("tone-a"); }, 2s))
            << "restart " << restart << ": not captured again; " << describe(linksFrom("tone-a"));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - appeared);
        std::printf("restart %d: captured again %lld ms after its stream appeared\n", restart, (long long)took.count());
        expectOffTheSinks("restart " + std::to_string(restart));
    }
}

// Last: the daemon restarts under a running capture.
TEST_F(PipeWireCaptureTest, ADaemonRestartEndsThePlayingProgramsAndTheCaptureResumesOnceTheyPlayAgain) {
    restartsDaemons_ = true;
    // From fresh daemons: what the tests before did to the session manager stays out of it.
    ASSERT_TRUE(restartSession(false));
    ASSERT_TRUE(eventuallyTrue([] { return CaptureKitSimulation::syncPipeWire(500); }, 10s));
    std::unique_ptr<tools::Child> a;
    MutingCapture capture;
    captureToneA(folder_.path(), a, capture);
    if (HasFatalFailure()) return;

    ASSERT_TRUE(restartSession(false));
    const auto back = std::chrono::steady_clock::now();
    // The program lost its daemon with everyone else; the workspace heard it end.
    EXPECT_TRUE(eventuallyTrue([] { return !isRunning(kIdentifierA); }, 5s));
    a.reset();
    a = playNamed(folder_.path(), "Tone A", "tone-a", 440);
    ASSERT_TRUE(a);
    capture.received.peak.store(0);
    EXPECT_TRUE(eventuallyTrue([&] { return capture.received.peak.load() > 0.2f && onlyCaptured("tone-a"); }, 5s))
        << describe(linksFrom("tone-a"));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - back);
    std::printf("captured again %lld ms after the daemons were back\n", (long long)took.count());
    EXPECT_TRUE(isRunning(kIdentifierA));
    EXPECT_TRUE(CaptureKitSimulation::syncPipeWire());
    expectOffTheSinks("after the daemon restart");
}

// --- waits and processes that end at awkward moments ------------------------------------------

// Leaves the frame below it full of other values, as the next calls of a thread would.
__attribute__((noinline)) void overwriteStack() {
    volatile char scratch[16384];
    for (size_t i = 0; i < sizeof scratch; ++i) scratch[i] = char(0xA5);
}

TEST_F(PipeWireCaptureTest, ASyncThatTimesOutLeavesAJobThatRunsSafelyLater) {
    std::mutex mutex;
    std::condition_variable changed;
    bool busy = false, release = false;
    ASSERT_TRUE(CaptureKitSimulation::postPipeWireEvent([&] {
        std::unique_lock<std::mutex> lock(mutex);
        busy = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    }));
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return busy; }));
    }
    // The event thread is busy: the wait gives up, its job stays queued behind.
    EXPECT_FALSE(CaptureKitSimulation::syncPipeWire(300));
    overwriteStack();
    std::atomic<bool> ran{false};
    ASSERT_TRUE(CaptureKitSimulation::postPipeWireEvent([&] { ran = true; }));
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
        changed.notify_all();
    }
    // The job left behind runs now, before the one posted after it.
    EXPECT_TRUE(eventuallyTrue([&] { return ran.load(); }, 5s));
    overwriteStack();
    EXPECT_TRUE(CaptureKitSimulation::syncPipeWire());
}

// A guard whose socket has closed while it has not ended yet: the client's send fails before
// the guard's pidfd could tell, and the guard must still be reaped once it ends.
TEST(CaptureGuardClientTest, AGuardStillEndingWhenASendFailsIsReapedOnceItHasEnded) {
    TestOutputFolder folder{"capture-guard-client"};
    const auto stub = folder.path() / "closing-guard.sh";
    {
        std::ofstream script(stub);
        script << "#!/bin/sh\n# Closes its input at once and ends a second later.\nexec 0<&-\nexec sleep 1\n";
    }
    std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
    pw_init(nullptr, nullptr);
    pw_loop* loop = pw_loop_new(nullptr);
    ASSERT_TRUE(loop);
    capturekit::setCaptureGuardProgram(stub.string());
    std::vector<pid_t> guards;
    {
        capturekit::CaptureGuardClient client(loop, "closing guard", [](const std::vector<capturekit::GuardRecord>&) {});
        ASSERT_TRUE(client.start());
        guards.push_back(client.pid());
        const std::string input = "/proc/" + std::to_string(guards[0]) + "/fd/0";
        ASSERT_TRUE(eventuallyTrue([&] { return !std::filesystem::exists(input); }, 5s)) << "the stub kept its input";
        // The loop is never run here: the pidfd cannot tell first.
        client.add({1, 11, 2, 12, 3, 1});
        EXPECT_NE(client.pid(), guards[0]);
        if (client.pid() > 0) guards.push_back(client.pid());
        client.unwatch();
    }
    capturekit::setCaptureGuardProgram("");
    for (const pid_t pid : guards)
        EXPECT_TRUE(eventuallyTrue([&] { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }, 10s))
            << "the guard " << pid << " stayed a zombie";
    pw_loop_destroy(loop);
}

// Captures that start while the session manager links a program that has just started, that
// stop, and programs that restart under them: no link is taken away before it is made (the
// session manager does not survive that), and the session manager lives on throughout.
TEST_F(PipeWireCaptureTest, TheSessionManagerLivesThroughFiftyCapturesAndProgramRestarts) {
    const pid_t manager = sessionManagerPid();
    ASSERT_GT(manager, 0);
    auto a = playNamed(folder_.path(), "Tone A", "tone-a", 440);
    ASSERT_TRUE(a);
    ASSERT_TRUE(eventuallyTrue([] { return isRunning(kIdentifierA); }));
    const LinkSet onSink = stereoLinks("tone-a", "tessaro_test_sink");
    for (int round = 0; round < 50; ++round) {
        {
            MutingCapture capture;
            ASSERT_TRUE(capture.start(kIdentifierA)) << "round " << round;
            ASSERT_TRUE(eventuallyTrue([] { return onlyCaptured("tone-a"); }, 5s))
                << "round " << round << ": " << describe(linksFrom("tone-a"));
            if (round % 2 == 0) {  // the program restarts under the capture, which takes it at once
                a = playNamed(folder_.path(), "Tone A", "tone-a", 440);
                ASSERT_TRUE(a);
                ASSERT_TRUE(eventuallyTrue([] { return onlyCaptured("tone-a"); }, 5s))
                    << "round " << round << ": " << describe(linksFrom("tone-a"));
            }
        }
        ASSERT_TRUE(eventuallyTrue([&] { return sinkLinks("tone-a") == onSink; }, 5s))
            << "round " << round << ": " << describe(linksFrom("tone-a"));
        if (round % 2 == 1) {  // the next capture starts while the new program is being linked
            a = playNamed(folder_.path(), "Tone A", "tone-a", 440);
            ASSERT_TRUE(a);
        }
        ASSERT_EQ(sessionManagerPid(), manager) << "the session manager ended in round " << round;
    }
    a.reset();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(sessionManagerPid(), manager);
}

}  // namespace
