// Application-audio capture on the simulated capture kit: the de-interleaved blocks the
// callbacks receive, the IO side's freedom from allocation while callbacks come and go, the
// restart after a format change of the default output, ACE and icons.
#include "appkit/NSWorkspace.h"
#include "appkit/Simulation.h"
#include "capture-kit/Simulation.h"
#include "core-audio/AudioHardware.h"
#include "core-audio/Simulation.h"
#include "devices-ace/NVTSACESDKChecker.h"
#include "devices/NVTSARKAudioSource.h"
#include "devices/NVTSDeviceObserverAppAudio.h"
#include "dispatch/Simulation.h"
#include "portable-core/tests/AllocationCounter.h"
#include "device-support/tests/LogLines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>
#include <unistd.h>

namespace kit = CaptureKitSimulation;
namespace audio = CoreAudioSimulation;
namespace sim = AppKitSimulation;
using AppAudio = NVTSDeviceObserverAppAudio;

namespace {

// The simulated clock counts nanoseconds. At 48000 frames a second, 20 * kMs is 960 frames, or two
// blocks of 480.
constexpr uint64_t kMs = 1'000'000ull;

// What one registered input received; room reserved so that the callback never allocates.
struct Input {
    // Room for 65536 frames a channel, about 1.4 s at 48000. The longest run checked sample by
    // sample, 200 ms at 96000, needs 19200.
    Input() {
        left.reserve(1 << 16);
        right.reserve(1 << 16);
        pieces.reserve(1024);
    }
    std::vector<float> left, right;
    struct Piece {
        UInt64 frames;
        Float64 rate;
        UInt32 buffers, bytes0, bytes1, channels0;
    };
    std::vector<Piece> pieces;
    // Atomic because the test's threads and the IO side both touch them while capture runs.
    std::atomic<bool> removed{false};
    std::atomic<int> callsAfterRemoval{0};
    // Stays -1 until Counted has run twice for this input, so an expected 0 also proves that the
    // counter was read.
    std::atomic<long> allocations{-1};
};

void Received(AudioBufferList* list, UInt64 frames, Float64 rate, int64_t, void* context) {
    auto* in = static_cast<Input*>(context);
    if (in->removed.load()) ++in->callsAfterRemoval;
    // A block that does not fit is dropped whole. Growing a vector here would allocate on the IO
    // side, which is what one of the tests counts, and storing half a block would break the match
    // between pieces and samples.
    if (in->left.size() + frames > in->left.capacity() || in->pieces.size() == in->pieces.capacity()) return;
    in->pieces.push_back({frames, rate, list->mNumberBuffers, list->mBuffers[0].mDataByteSize,
                          list->mBuffers[1].mDataByteSize, list->mBuffers[0].mNumberChannels});
    const auto* l = static_cast<const float*>(list->mBuffers[0].mData);
    const auto* r = static_cast<const float*>(list->mBuffers[1].mData);
    in->left.insert(in->left.end(), l, l + frames);
    in->right.insert(in->right.end(), r, r + frames);
}

void Counted(AudioBufferList* list, UInt64 frames, Float64 rate, int64_t value, void* context) {
    // Opened in the first call, the counter sees what the IO side does between the later ones.
    static thread_local std::unique_ptr<AllocationCounter> counter;
    // The count is taken on entry and is cumulative: the last call leaves the total of all
    // allocations seen since the first one, including those in the earlier Received calls. The
    // counter's own creation comes before the counting and is not part of it.
    auto* in = static_cast<Input*>(context);
    if (counter == nullptr) counter = std::make_unique<AllocationCounter>();
    else in->allocations = counter->count();
    Received(list, frames, rate, value, context);
}

class Capture : public ::testing::Test {
protected:
    // Starts each test from empty simulations. Blocks still queued from before are run off ahead
    // of the setup, and from useDrivenClock on time moves only through advanceClock, which makes
    // frame counts and delays exact. The speakers become the default output because the restart
    // tests change the format of that device.
    void SetUp() override {
        sim::reset();
        kit::reset();
        audio::reset();
        DispatchSimulation::drainMainQueue();
        audio::useDrivenClock();
        speakers = audio::addDevice(audio::builtInSpeakers());
        audio::setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, speakers);
    }
    // The capture sources are reached through static functions and outlive a test, so they are
    // taken down here. Capture stops first; then an initialised observer has to be alive while the
    // applications end and the main queue is drained, as it is what notices their end. The
    // simulations are reset only after that.
    void TearDown() override {
        AppAudio::DeactiveAllAppAudioDevices();
        AppAudio cleaner;
        cleaner.Init();
        // The test process itself may be in the list and must not be terminated.
        for (auto& app : NSWorkspace::sharedWorkspace().runningApplications())
            if (app->processIdentifier() != getpid()) sim::terminateApplication(app->processIdentifier());
        DispatchSimulation::drainMainQueue();
        audio::reset();
        kit::reset();
        audio::useRealTime();
        sim::reset();
    }
    // Starts an application that plays the ramp. Draining the main queue delivers the news of the
    // launch before the caller asks for the application's source.
    void launch(const std::string& id, double rate, uint32_t channels, uint32_t block) {
        kit::Audio ramp;
        ramp.sampleRate = rate;
        ramp.channels = channels;
        ramp.blockFrames = block;
        kit::launchApplication({id, "Player"}, ramp);
        DispatchSimulation::drainMainQueue();
    }
    AudioObjectID speakers = 0;
};

// Runs stereo, mono, four channels and a large block, each as an application of its own, since the
// id carries channels and block size: com.example.Player2x512. Two mixes listen to each, and both
// must get the same samples.
TEST_F(Capture, TheRampReachesEveryMixAsLeftAndRightSampleExact) {
    const struct {
        uint32_t channels, block;
        double rate;
    } cases[] = {{2, 512, 48000}, {1, 256, 44100}, {4, 480, 48000}, {2, 8192, 96000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.block) + " frames");
        const std::string id = "com.example.Player" + std::to_string(c.channels) + "x" + std::to_string(c.block);
        launch(id, c.rate, c.channels, c.block);
        auto a = std::make_unique<Input>(), b = std::make_unique<Input>();
        ASSERT_EQ(AppAudio::ActivateAppAudioDevice(id, Received, a.get(), "mixA"), "9999");
        ASSERT_EQ(AppAudio::ActivateAppAudioDevice(id, Received, b.get(), "mixB"), "9999");
        // The same function, context and mix again. A second entry would deliver each block twice
        // to b, and its samples would no longer follow the ramp.
        ASSERT_EQ(AppAudio::ActivateAppAudioDevice(id, Received, b.get(), "mixB"), "9999");  // no second entry
        auto source = AppAudio::AppAudioForBundleIdentifier(id);
        EXPECT_EQ(source->GetCountOfCallbacksForMixerID("mixB"), 1u);
        EXPECT_TRUE(kit::isMuted(id));
        ASSERT_TRUE(audio::advanceClock(200 * kMs));
        AppAudio::DeactivateAppAudioDevice(id);
        EXPECT_FALSE(source->GetIsActive());
        EXPECT_EQ(source->GetCountOfCallbacksForMixerID("mixA"), 1u);  // kept for the next activation

        for (Input* in : {a.get(), b.get()}) {
            // Only whole blocks may arrive. 200 ms at 48000 are 9600 frames, which 512 does not
            // divide, so the test asks for a multiple of the block and not for an exact length.
            ASSERT_GE(in->left.size(), size_t(c.block));
            EXPECT_EQ(in->left.size() % c.block, 0u);
            for (size_t f = 0; f < in->left.size(); ++f) {
                // The index runs on across the pieces, so a lost, repeated or exchanged block
                // shows at its first frame. Right is the source's second channel, or the first
                // again for a mono source; channels three and four must not appear.
                ASSERT_EQ(in->left[f], kit::rampSample(f, 0)) << f;
                ASSERT_EQ(in->right[f], kit::rampSample(f, c.channels > 1 ? 1 : 0)) << f;
            }
            for (const auto& p : in->pieces) {
                // The limit holds for the 8192-frame block as well, whatever number of pieces that
                // takes.
                EXPECT_LE(p.frames, NVTSARKAudioSource::kCaptureFrames);
                EXPECT_EQ(p.buffers, 2u);
                EXPECT_EQ(p.channels0, 1u);
                // Four bytes for each float, and one channel in each of the two buffers.
                EXPECT_EQ(p.bytes0, p.frames * 4);
                EXPECT_EQ(p.bytes1, p.frames * 4);
                EXPECT_EQ(p.rate, c.rate);
            }
        }
        EXPECT_EQ(a->left, b->left);
    }
}

// One thread adds and removes a callback as fast as it can while the main thread drives IO cycles
// with another callback that stays. The one that stays measures allocations, the one that changes
// detects calls after its removal.
TEST_F(Capture, TheIOSideAllocatesNothingWhileCallbacksComeAndGo) {
    launch("com.example.Player", 48000, 2, 128);
    auto kept = std::make_unique<Input>(), churned = std::make_unique<Input>();
    ASSERT_EQ(AppAudio::ActivateAppAudioDevice("com.example.Player", Counted, kept.get(), "mixA"), "9999");
    auto source = AppAudio::AppAudioForBundleIdentifier("com.example.Player");
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread gui([&] {
        while (!stop.load()) {
            // Lowered before the callback is added, because the IO side may call it at once.
            churned->removed = false;
            source->AddCallback(Received, churned.get(), "mixB");
            std::this_thread::yield();
            source->RemoveCallBack(churned.get(), "mixB");
            churned->removed = true;  // from here on the IO side must not call it
            ++rounds;
        }
    });
    // At least 100 cycles, and on until the GUI side has gone round often enough: on a loaded
    // machine that thread may get little time, so the bound only guards against a hang.
    for (int i = 0; (i < 100 || rounds.load() < 200) && i < 2'000'000; ++i) {
        // 3 ms at 48000 are 144 frames, a little more than one block of 128. The 100 steps at
        // least therefore make 14400 frames, or 112 blocks, which is why more than 100 pieces are
        // expected below.
        ASSERT_TRUE(audio::advanceClock(3 * kMs));
        if (i % 64 == 63) std::this_thread::yield();
    }
    stop = true;
    gui.join();
    AppAudio::DeactivateAppAudioDevice("com.example.Player");
    // Fails if the loop above ran into its bound before the other thread had gone round often
    // enough.
    EXPECT_GE(rounds.load(), 200);
    // After 512 blocks of 128 frames the sample vectors are full and later blocks are dropped,
    // while Counted goes on reading the allocation count.
    EXPECT_GT(kept->pieces.size(), 100u);
    EXPECT_EQ(kept->allocations.load(), 0);
    EXPECT_EQ(churned->callsAfterRemoval.load(), 0);
    // The other thread leaves its loop only after a removal, so nothing of mixB may remain.
    EXPECT_EQ(source->GetCountOfCallbacksForMixerID("mixB"), 0u);
}

// Offers room for a single id, so one stream is returned; the result stays 0 when the query writes
// nothing.
AudioObjectID firstOutputStream(AudioObjectID device) {
    const AudioObjectPropertyAddress list{kAudioDevicePropertyStreams, kAudioObjectPropertyScopeOutput, 0};
    AudioObjectID stream = 0;
    UInt32 size = sizeof stream;
    AudioObjectGetPropertyData(device, &list, 0, nullptr, &size, &stream);
    return stream;
}

// Only the rate differs between calls. The rest describes packed stereo floats: two channels of 4
// bytes give 8 bytes a frame, and one frame makes a packet.
bool changeRate(AudioObjectID stream, double rate) {
    AudioStreamBasicDescription format{rate, kAudioFormatLinearPCM, kAudioFormatFlagsNativeFloatPacked, 8, 1, 8, 2, 32, 0};
    return audio::changeStreamFormat(stream, format);
}

// Follows the restart in its two steps: the format change stops capture, and 100 ms later it
// starts again. Each change needs waitForNotifications for the listener and then a drained main
// queue for the work the listener leaves there.
TEST_F(Capture, AFormatChangeOfTheDefaultOutputRestartsCaptureAbout100msLater) {
    launch("com.example.Player", 48000, 2, 480);
    auto in = std::make_unique<Input>();
    ASSERT_EQ(AppAudio::ActivateAppAudioDevice("com.example.Player", Received, in.get(), "mixA"), "9999");
    auto source = AppAudio::AppAudioForBundleIdentifier("com.example.Player");
    ASSERT_TRUE(audio::advanceClock(20 * kMs));
    const size_t before = in->left.size();
    EXPECT_GT(before, 0u);

    ASSERT_TRUE(changeRate(firstOutputStream(speakers), 44100));
    ASSERT_TRUE(audio::waitForNotifications());
    DispatchSimulation::drainMainQueue();
    EXPECT_FALSE(source->GetIsActive());
    // 99 ms and then 1 ms more pin the delay from both sides, which only the driven clock makes
    // possible.
    ASSERT_TRUE(audio::advanceClock(99 * kMs));
    DispatchSimulation::drainMainQueue();
    EXPECT_FALSE(source->GetIsActive());
    // Nothing was delivered during the pause.
    EXPECT_EQ(in->left.size(), before);
    ASSERT_TRUE(audio::advanceClock(1 * kMs));
    DispatchSimulation::drainMainQueue();
    EXPECT_TRUE(source->GetIsActive());
    EXPECT_EQ(source->GetCountOfCallbacksForMixerID("mixA"), 1u);
    ASSERT_TRUE(audio::advanceClock(20 * kMs));
    EXPECT_GT(in->left.size(), before);

    // Stopped by someone else in between (all capture stopped, say before sleep): the restart
    // leaves it stopped.
    ASSERT_TRUE(changeRate(firstOutputStream(speakers), 48000));
    ASSERT_TRUE(audio::waitForNotifications());
    DispatchSimulation::drainMainQueue();
    EXPECT_FALSE(source->GetIsActive());
    // The source is already stopped at this point, but its restart is still pending. Stopping
    // everything has to cancel that as well, so 150 ms later, well past the delay, it is still
    // inactive.
    AppAudio::DeactiveAllAppAudioDevices();
    ASSERT_TRUE(audio::advanceClock(150 * kMs));
    DispatchSimulation::drainMainQueue();
    EXPECT_FALSE(source->GetIsActive());

    // The listeners move with the default output.
    ASSERT_TRUE(source->Activate());
    const AudioObjectID phones = audio::addDevice(audio::headphones());
    audio::setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, phones);
    ASSERT_TRUE(audio::waitForNotifications());
    DispatchSimulation::drainMainQueue();
    EXPECT_TRUE(source->GetIsActive());  // moving the default does not restart
    // The speakers are no longer the default output, so their change must not stop capture; the
    // same change on the headphones must.
    ASSERT_TRUE(changeRate(firstOutputStream(speakers), 44100));
    ASSERT_TRUE(audio::waitForNotifications());
    DispatchSimulation::drainMainQueue();
    EXPECT_TRUE(source->GetIsActive());  // the old default no longer counts
    ASSERT_TRUE(changeRate(firstOutputStream(phones), 44100));
    ASSERT_TRUE(audio::waitForNotifications());
    DispatchSimulation::drainMainQueue();
    EXPECT_FALSE(source->GetIsActive());
}

TEST_F(Capture, WithoutCallbacksNothingIsCalledAndAGoneSourceIsNotRestarted) {
    launch("com.example.Player", 48000, 2, 480);
    // Called for its effect, as the result is not used: no callback has been activated yet, and
    // the lookup below needs a source to exist.
    AppAudio::GetAppAudioSources();
    auto source = AppAudio::AppAudioForBundleIdentifier("com.example.Player");
    ASSERT_NE(source, nullptr);
    {
        // Cycles after the owner took its callbacks away and before it stops the source are the
        // normal order of teardown, not an error.
        LogLines log;
        auto input = std::make_unique<Input>();
        ASSERT_EQ(AppAudio::ActivateAppAudioDevice("com.example.Player", Received, input.get(), "mixA"), "9999");
        ASSERT_TRUE(audio::advanceClock(20 * kMs));
        AppAudio::RemoveAppAudioCallback("com.example.Player", input.get(), "mixA");
        ASSERT_TRUE(audio::advanceClock(30 * kMs));
        // 30 ms at 48000 are 1440 frames, or three blocks of 480. The two cycles before the
        // removal had a callback and do not count.
        EXPECT_EQ(source->GetCyclesWithoutCallbacks(), 3u);
        AppAudio::DeactivateAppAudioDevice("com.example.Player");
        EXPECT_FALSE(log.Contains("no callbacks in place"));
    }
    LogLines log;
    ASSERT_TRUE(source->Activate());
    EXPECT_FALSE(source->Activate());  // already active
    ASSERT_TRUE(audio::advanceClock(50 * kMs));
    // 50 ms make five cycles. The count is 5 and not 8, so it starts anew with each activation.
    EXPECT_EQ(source->GetCyclesWithoutCallbacks(), 5u);

    // The restart's first step has run when the application ends and its source goes.
    ASSERT_TRUE(changeRate(firstOutputStream(speakers), 44100));
    ASSERT_TRUE(audio::waitForNotifications());
    DispatchSimulation::drainMainQueue();
    EXPECT_FALSE(source->GetIsActive());
    EXPECT_TRUE(log.Contains("no callbacks in place"));  // active all along without a callback
    // Has to be initialised before the application ends, so that the end is noticed and the source
    // dropped.
    AppAudio observer;
    observer.Init();
    sim::terminateApplications("com.example.Player");
    DispatchSimulation::drainMainQueue();
    EXPECT_EQ(AppAudio::AppAudioForBundleIdentifier("com.example.Player"), nullptr);
    // The list no longer holds the source, so this pointer was the last one expected to keep it
    // alive.
    source.reset();  // destroyed: its listeners are gone
    ASSERT_TRUE(audio::advanceClock(150 * kMs));
    // The return value is the number of blocks run. The delayed step is still queued and runs, but
    // must cope with a source that no longer exists.
    EXPECT_EQ(DispatchSimulation::drainMainQueue(), 1);  // the second step, finding nothing
    ASSERT_TRUE(changeRate(firstOutputStream(speakers), 48000));
    ASSERT_TRUE(audio::waitForNotifications());
    // A listener left behind would have queued a block for this change.
    EXPECT_EQ(DispatchSimulation::drainMainQueue(), 0);
    EXPECT_EQ(kit::runningSessions(), 0);
}

TEST(ACESDK, RequiredUpdatableInstallAndLogging) {
    const struct {
        const char* what;
        long minor;
        const char* installed;
        const char* carried;
        bool required, canUpdate;
    } cases[] = {
        {"14.3 with nothing installed", 3, "", "1.0", false, false},
        {"14.2 with nothing installed", 2, "", "1.0", true, false},
        {"older installed", 2, "1.0", "1.2", true, true},
        {"same installed", 2, "1.2", "1.2", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::setOperatingSystemVersion(NSOperatingSystemVersion{14, c.minor, 0});
        kit::ACEState state;
        state.installedVersion = c.installed;
        state.carriedVersion = c.carried;
        kit::setACEState(state);
        EXPECT_EQ(NVTSACESDKChecker::GetACESDKRequired(), c.required);
        EXPECT_EQ(NVTSACESDKChecker::CanUpdateSDK(), c.canUpdate);
    }
    // With no version set in the simulation, the kit is expected to be required.
    sim::setOperatingSystemVersion(std::nullopt);
    EXPECT_TRUE(NVTSACESDKChecker::GetACESDKRequired());
    kit::ACEState failing;
    failing.installedVersion = "";
    failing.installSucceeds = false;
    kit::setACEState(failing);
    EXPECT_FALSE(NVTSACESDKChecker::InstallSDK());
    kit::setACEState(kit::ACEState{});
    EXPECT_TRUE(NVTSACESDKChecker::InstallSDK());
    // The failed attempt counts too, and replacing the state in between does not reset the count.
    EXPECT_EQ(kit::aceInstallCount(), 2);
    NVTSACESDKChecker::EnableLog();
    EXPECT_TRUE(kit::aceLoggingEnabled());
    // This test does not use the fixture, so it clears the simulations itself for those that
    // follow.
    kit::reset();
    sim::reset();
}

// pngcheck's verdict and the picture's size, e.g. "64x64".
std::string pngcheck(const void* data, int size) {
    // A writable array, since mkstemp puts the real name in place of the X characters.
    char path[] = "/tmp/tessaro-icon-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "no file";
    (void)!write(fd, data, size_t(size));
    close(fd);
    std::string out;
    // Error output is joined in, so that a complaint from the tool ends up in the returned text
    // and in the test's message.
    if (FILE* p = popen((std::string("pngcheck ") + path + " 2>&1").c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof line, p)) out += line;
        // The prefix keeps a failed run from passing the check for OK below, whatever the tool
        // printed.
        if (pclose(p) != 0) out = "failed: " + out;
    }
    unlink(path);
    if (out.rfind("OK:", 0) != 0) return out;
    // Takes what stands between the bracket and the first comma after it: a line ending in (64x64,
    // 32-bit RGB+alpha) gives 64x64.
    const auto open = out.find('(');
    return out.substr(open + 1, out.find(',', open) - open - 1);
}

TEST_F(Capture, IconsArePNGOfTheRequestedSize) {
    if (std::system("command -v pngcheck > /dev/null") != 0) GTEST_SKIP() << "pngcheck missing";
    sim::installApplication({"com.example.Painter", "Painter"});  // icons of 32, 128 and 512 pixels
    const struct {
        int width, height;
        bool resize;
        const char* size;
    } cases[] = {{64, 64, true, "64x64"}, {100, 100, false, "128x128"}, {128, 128, true, "128x128"}, {48, 20, true, "48x20"}};
    // With resize the picture has exactly the requested size, even 48x20, which is not square.
    // Without it one of the icon's own sizes is returned: for 100 that is 128, the next larger of
    // 32, 128 and 512.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        void* png = nullptr;
        const int bytes = AppAudio::CopyImageDataFromBundleID("com.example.Painter", &png, c.width, c.height, c.resize);
        ASSERT_GT(bytes, 0);
        EXPECT_EQ(pngcheck(png, bytes), c.size);
        // The caller owns the returned buffer and releases it with free.
        std::free(png);
    }
    void* none = nullptr;
    EXPECT_EQ(AppAudio::CopyImageDataFromBundleID("com.example.Missing", &none, 32, 32, true), 0);
    EXPECT_EQ(none, nullptr);
    // The application is installed but was never launched, so this call, which goes through a
    // source, finds none, although the call by bundle id above worked.
    EXPECT_EQ(AppAudio::CopyImageData("com.example.Painter", &none, 32, 32, true), 0);  // no source yet
}

}  // namespace
