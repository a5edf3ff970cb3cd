// The capture kit against a real PipeWire daemon: the private session of
// scripts/pipewire-session.sh (CTest starts and stops it around this program), with pw-play as
// the programs whose sound is captured and pw-record of the default sink's monitor as what the
// user hears.
#include "appkit/NSWorkspace.h"
#include "capture-kit/ARKSessionRunner.h"
#include "capture-kit/Simulation.h"
#include "dispatch/Simulation.h"
#include "portable-core/tests/AllocationCounter.h"
#include "portable-core/tests/LockCounter.h"
#include "portable-core/tests/TestOutputFolder.h"

#include "core-audio/tests/PipeWireTestTools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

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

    ARKIOBlock block() {
        return [this](uint64_t, const ARKBuffer& buffer) {
            if (!counted.exchange(true)) {
                AllocationCounting::countOnThisThread(true);
                LockCounting::countOnThisThread(true);
            }
            rate.store(buffer.sampleRate());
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

class PipeWireCaptureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(CaptureKitSimulation::usePipeWire(&error)) << error;
    }
    void SetUp() override {
        ASSERT_TRUE(tools::inPrivateSession());
        ASSERT_TRUE(CaptureKitSimulation::syncPipeWire());
        DispatchSimulation::drainMainQueue();
    }

    // Records the default sink's monitor for the duration of a step.
    std::unique_ptr<tools::Child> recordSink(const std::filesystem::path& file, const std::string& name) {
        return tools::recordFrom(file, "tessaro_test_sink", "monitor_", name);
    }

    TestOutputFolder folder_{"capture-kit-pipewire"};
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
    std::ofstream(std::string(ready) + ".part") << getpid() << "\n";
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

    pid_t holderPid = 0;
    std::ifstream(ready) >> holderPid;
    ASSERT_GT(holderPid, 0);
    ::kill(holderPid, SIGKILL);
    holder->wait();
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

}  // namespace
