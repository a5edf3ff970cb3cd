// The driver's devices seen through the application-side audio hardware layer, beside
// simulated hardware: per-client visibility and loop-back between two client processes.
#include "core-audio/AudioHardware.h"
#include "core-audio/Simulation.h"
#include "core-foundation/CFArray.h"
#include "core-foundation/CFDictionary.h"
#include "core-foundation/CFNumber.h"
#include "portable-core/tests/SourceTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <vector>
#include <unistd.h>

namespace sim = CoreAudioSimulation;

namespace {

// Runs the driver module inside a simulated audio server and checks it through ordinary
// AudioObject and AudioDevice calls. The fixture resets the simulation, puts it on a driven clock,
// adds speakers and hosts the driver, in that order. Each test then picks the acting process,
// since the device list, UID lookups and the right to start IO depend on it. In the audio tests
// one IO proc writes samples computed from the sample time, a second proc tallies what comes back,
// and advancing the clock runs the cycles between them. The tallies are read under their mutex
// once IO has stopped.
constexpr pid_t kHostedGuiPid = 5101, kHostedRecorderPid = 5102;

AudioObjectPropertyAddress globalAddress(AudioObjectPropertySelector selector) {
    return {selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
}

// The size goes in as the capacity in bytes (64 IDs of 4 bytes, so 256) and comes back as the
// bytes filled in. Five devices give 20, and the vector shrinks to 5.
std::vector<AudioObjectID> devices() {
    const auto addr = globalAddress(kAudioHardwarePropertyDevices);
    std::vector<AudioObjectID> ids(64);
    UInt32 size = UInt32(ids.size() * 4);
    EXPECT_EQ(AudioObjectGetPropertyData(kAudioObjectSystemObject, &addr, 0, nullptr, &size, ids.data()), 0);
    ids.resize(size / 4);
    return ids;
}

// Fetches the list anew on each call, so the answer follows the process acting at that moment.
bool listed(AudioObjectID id) {
    const auto ids = devices();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The UID travels as the qualifier: the call gets the address of the CFStringRef and the size of
// that pointer, not the text. A UID that the acting process can't see is still a successful call,
// with kAudioDeviceUnknown as the ID, so callers compare the ID and not a status.
AudioObjectID deviceForUID(const char* text) {
    CFStringRef uid = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
    AudioObjectID id = 0;
    UInt32 size = sizeof id;
    const auto addr = globalAddress(kAudioHardwarePropertyTranslateUIDToDevice);
    EXPECT_EQ(AudioObjectGetPropertyData(kAudioObjectSystemObject, &addr, sizeof uid, &uid, &size, &id), 0);
    CFRelease(uid);
    return id;
}

// Depends on nothing but sample time and channel, so the recorder can recompute what the player
// wrote and compare it exactly. The phase offset tells the channels apart and keeps frame 0 from
// looking silent: channel 0 is 0 there, channel 1 about 0.14.
float tone(Float64 frame, UInt32 channel) { return float(0.3 * std::sin(frame * 0.0191 + 0.5 * channel)); }

// Assumes interleaved stereo floats, 8 bytes a frame: a 4096-byte buffer holds 512 frames.
OSStatus playTone(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                  AudioBufferList* out, const AudioTimeStamp* outTime, void*) {
    auto& b = out->mBuffers[0];
    auto* f = static_cast<float*>(b.mData);
    for (UInt32 i = 0; i < b.mDataByteSize / 8; ++i)
        for (UInt32 c = 0; c < 2; ++c) f[2 * i + c] = tone(outTime->mSampleTime + i, c);
    return 0;
}

// Sorts each recorded frame into exactly one of silent, matching or wrong, so the three always add
// up to frames. Matching is judged against the input's own sample time, so audio that arrives
// shifted by even one frame counts as wrong.
struct Recording {
    std::mutex mutex;
    long frames = 0, matching = 0, silent = 0, wrong = 0;
    static OSStatus proc(AudioObjectID, const AudioTimeStamp*, const AudioBufferList* in, const AudioTimeStamp* inTime,
                         AudioBufferList*, const AudioTimeStamp*, void* data) {
        auto* r = static_cast<Recording*>(data);
        std::lock_guard<std::mutex> lock(r->mutex);
        const auto* f = static_cast<const float*>(in->mBuffers[0].mData);
        for (UInt32 i = 0; i < in->mBuffers[0].mDataByteSize / 8; ++i) {
            ++r->frames;
            // Both channels must be zero, because a played tone can cross zero in one of them.
            if (f[2 * i] == 0.0f && f[2 * i + 1] == 0.0f)
                ++r->silent;
            else if (f[2 * i] == tone(inTime->mSampleTime + i, 0) && f[2 * i + 1] == tone(inTime->mSampleTime + i, 1))
                ++r->matching;
            else
                ++r->wrong;
        }
        return 0;
    }
};

// A fatal failure in SetUp makes GoogleTest skip the test body but still run TearDown, so the
// clean-up there has to cope with a driver that was not hosted.
class HostedDevicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process ID keeps test programs running at the same time out of each other's folder.
        // An earlier run may have had the same ID, hence the removal before use.
        folder = (std::filesystem::temp_directory_path() / ("tva-hosted-" + std::to_string(getpid()))).string();
        std::filesystem::remove_all(folder);
        sim::reset();
        sim::useDrivenClock();
        speakers = sim::addDevice(sim::builtInSpeakers());
        std::string error;
        ASSERT_TRUE(sim::hostDriver(PathFromProgram(TESSARO_VIRTUAL_AUDIO_MODULE), folder, &error)) << error;
    }
    void TearDown() override {
        // The simulation is reset before the folder goes, because the hosted driver was given that
        // folder. The clock mode is shared by the whole program and has to be put back for later
        // tests.
        sim::reset();
        sim::useRealTime();
        std::filesystem::remove_all(folder);
    }
    std::string folder;
    AudioObjectID speakers = 0;
};

}  // namespace

TEST_F(HostedDevicesTest, EachClientSeesItsSideBesideTheHardware) {
    // From here the calls are made as the GUI, identified by process ID and bundle ID. The numeric
    // device IDs are the driver's own: 266 is the stream's Out side and 276 the In side that loops
    // it back.
    sim::actAsProcess(kHostedGuiPid, "com.norvane.Tessaro");
    EXPECT_TRUE(listed(speakers));
    EXPECT_TRUE(listed(266));
    EXPECT_TRUE(listed(286));
    EXPECT_FALSE(listed(276));
    EXPECT_FALSE(listed(296));
    EXPECT_EQ(deviceForUID("NorvaneTessaroStreamOut"), 266u);
    // Lookup by UID follows the same visibility as the list.
    EXPECT_EQ(deviceForUID("NorvaneTessaroStreamIn"), kAudioDeviceUnknown);
    CFStringRef name = nullptr;
    UInt32 size = sizeof name;
    const auto nameAddr = globalAddress(kAudioObjectPropertyName);
    ASSERT_EQ(AudioObjectGetPropertyData(266, &nameAddr, 0, nullptr, &size, &name), 0);
    EXPECT_TRUE(CFEqual(name, CFSTR("Tessaro Stream")));
    // The name is returned with a reference that the caller owns.
    CFRelease(name);

    sim::actAsProcess(kHostedRecorderPid, "com.example.Recorder");
    EXPECT_TRUE(listed(speakers));
    EXPECT_FALSE(listed(266));
    EXPECT_TRUE(listed(276));
    EXPECT_TRUE(listed(296));
    UInt32 hidden = 0;
    // The size is both input and output, so it is set again before each differently sized read.
    size = sizeof hidden;
    const auto hiddenAddr = globalAddress(kAudioDevicePropertyIsHidden);
    // A device left out of the list still answers when asked by ID, and reports itself hidden to
    // this client.
    ASSERT_EQ(AudioObjectGetPropertyData(266, &hiddenAddr, 0, nullptr, &size, &hidden), 0);
    EXPECT_EQ(hidden, 1u);

    // The IO buffer size is the server's own, answered for hosted devices too.
    UInt32 frames = 0;
    size = sizeof frames;
    const auto framesAddr = globalAddress(kAudioDevicePropertyBufferFrameSize);
    ASSERT_EQ(AudioObjectGetPropertyData(276, &framesAddr, 0, nullptr, &size, &frames), 0);
    EXPECT_EQ(frames, 512u);

    // So is the stream configuration, from the driver's streams: one stereo buffer on the device's
    // own side, none on the other.
    const struct {
        AudioObjectID device;
        AudioObjectPropertyScope scope;
        UInt32 buffers;
    } configurations[] = {{266, kAudioObjectPropertyScopeOutput, 1}, {266, kAudioObjectPropertyScopeInput, 0},
                          {276, kAudioObjectPropertyScopeInput, 1}, {276, kAudioObjectPropertyScopeOutput, 0}};
    for (const auto& c : configurations) {
        const AudioObjectPropertyAddress layout{kAudioDevicePropertyStreamConfiguration, c.scope,
                                                kAudioObjectPropertyElementMain};
        ASSERT_EQ(AudioObjectGetPropertyDataSize(c.device, &layout, 0, nullptr, &size), 0) << c.device;
        // The extra word covers a size that is not a multiple of 4 and keeps room for the buffer
        // count. A size of 24 bytes gives 7 words.
        std::vector<UInt32> words(size / sizeof(UInt32) + 1);
        auto* list = reinterpret_cast<AudioBufferList*>(words.data());
        ASSERT_EQ(AudioObjectGetPropertyData(c.device, &layout, 0, nullptr, &size, list), 0) << c.device;
        // Fatal on a mismatch, because the next check reads the first buffer and relies on this
        // count.
        ASSERT_EQ(list->mNumberBuffers, c.buffers) << c.device << " scope " << c.scope;
        if (c.buffers > 0)
            EXPECT_EQ(list->mBuffers[0].mNumberChannels, 2u) << c.device;
    }
}

TEST_F(HostedDevicesTest, AudioPlayedByTheGuiIsRecordedByAnotherClient) {
    // Another application may not play into the Out device.
    sim::actAsProcess(kHostedRecorderPid, "com.example.Recorder");
    AudioDeviceIOProcID player = nullptr;
    // Creating the proc succeeds even for a client that may not play; the refusal comes at the
    // start.
    ASSERT_EQ(AudioDeviceCreateIOProcID(266, playTone, nullptr, &player), 0);
    EXPECT_EQ(AudioDeviceStart(266, player), kAudioHardwareIllegalOperationError);

    // Destroyed before the variable is reused for the GUI's proc, or its handle would be lost.
    ASSERT_EQ(AudioDeviceDestroyIOProcID(266, player), 0);

    // An IO proc plays as the process that created it, whichever process is current when it
    // starts: the GUI's proc, started while the recorder acts, still writes.
    sim::actAsProcess(kHostedGuiPid, "com.norvane.Tessaro");
    ASSERT_EQ(AudioDeviceCreateIOProcID(266, playTone, nullptr, &player), 0);
    sim::actAsProcess(kHostedRecorderPid, "com.example.Recorder");
    ASSERT_EQ(AudioDeviceStart(266, player), 0);

    Recording recording;
    AudioDeviceIOProcID recorder = nullptr;
    // The proc keeps a plain pointer to the local recording, so the recorder has to be stopped
    // before that goes out of scope.
    ASSERT_EQ(AudioDeviceCreateIOProcID(276, Recording::proc, &recording, &recorder), 0);
    ASSERT_EQ(AudioDeviceStart(276, recorder), 0);

    // The length of 512 frames at 96 kHz in nanoseconds, 5333333.3 cut to 5333333. Sixty cycles
    // make about 0.32 s, or 30720 frames.
    const uint64_t cycle = uint64_t(512 * 1e9 / 96000.0);
    ASSERT_TRUE(sim::advanceClock(60 * cycle, cycle));
    // Each process stops only its own IO: the GUI's proc stopped while the recorder acts.
    ASSERT_EQ(AudioDeviceStop(266, player), 0);
    ASSERT_EQ(AudioDeviceStop(276, recorder), 0);

    std::lock_guard<std::mutex> lock(recording.mutex);
    // Allows five cycles for starting up: 28160 of 30720 frames. With at most 1536 silent and none
    // wrong, at least 26624 must match the tone.
    EXPECT_GE(recording.frames, 55 * 512);
    EXPECT_EQ(recording.wrong, 0);
    EXPECT_LE(recording.silent, 3 * 512);  // only before the first written frames
    EXPECT_EQ(recording.matching + recording.silent, recording.frames);
}

TEST_F(HostedDevicesTest, DriverNoticesReachTheListenersOfItsObjects) {
    sim::actAsProcess(kHostedGuiPid, "com.norvane.Tessaro");
    std::atomic<int> volumeNotices{0}, otherNotices{0};
    // Held in a shared pointer because adding and removing the listener must pass the same object.
    // It captures the local counters by reference, so it is removed before the test returns.
    auto onVolume = std::make_shared<const std::function<void(UInt32, const AudioObjectPropertyAddress*)>>(
        [&](UInt32 n, const AudioObjectPropertyAddress* a) {
            // Counts addresses and not calls, since one notice may carry several.
            for (UInt32 i = 0; i < n; ++i) (a[i].mSelector == kAudioLevelControlPropertyScalarValue ? volumeNotices : otherNotices)++;
        });
    const auto scalar = globalAddress(kAudioLevelControlPropertyScalarValue);
    ASSERT_EQ(AudioObjectAddPropertyListenerBlock(268, &scalar, nullptr, onVolume), 0);
    Float32 half = 0.5f;
    ASSERT_EQ(AudioObjectSetPropertyData(268, &scalar, 0, nullptr, sizeof half, &half), 0);
    // Writing the value already set must not send a second notice, hence the single one expected
    // below.
    ASSERT_EQ(AudioObjectSetPropertyData(268, &scalar, 0, nullptr, sizeof half, &half), 0);  // unchanged
    // The counters mean something only after pending notices have been delivered.
    ASSERT_TRUE(sim::waitForNotifications());
    EXPECT_EQ(volumeNotices.load(), 1);
    EXPECT_EQ(otherNotices.load(), 0);  // the decibel notice was not listened for
    Float32 back = 0;
    UInt32 size = sizeof back;
    ASSERT_EQ(AudioObjectGetPropertyData(268, &scalar, 0, nullptr, &size, &back), 0);
    EXPECT_EQ(back, 0.5f);
    AudioObjectRemovePropertyListenerBlock(268, &scalar, nullptr, onVolume);
}

namespace {
// A ramp that counts frames, so the order of what arrives can be checked.
OSStatus playRamp(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                  AudioBufferList* out, const AudioTimeStamp* outTime, void*) {
    auto& b = out->mBuffers[0];
    auto* f = static_cast<float*>(b.mData);
    // Starts at 1 because RampCheck takes 0 for silence: a cycle at sample time 512 writes 513 to
    // 1024. Floats hold whole numbers exactly up to 16777216, far above the 20480 frames played
    // here.
    for (UInt32 i = 0; i < b.mDataByteSize / 4 / b.mNumberChannels; ++i)
        for (UInt32 c = 0; c < b.mNumberChannels; ++c) f[i * b.mNumberChannels + c] = float(outTime->mSampleTime + i + 1);
    return 0;
}

// Checks continuity and not absolute position, so the recorder may join the ramp anywhere. It
// looks at the left channel only.
struct RampCheck {
    std::mutex mutex;
    long frames = 0, nonSilent = 0, breaks = 0;
    float last = 0;
    static OSStatus proc(AudioObjectID, const AudioTimeStamp*, const AudioBufferList* in, const AudioTimeStamp*,
                         AudioBufferList*, const AudioTimeStamp*, void* data) {
        auto* r = static_cast<RampCheck*>(data);
        std::lock_guard<std::mutex> lock(r->mutex);
        const auto* f = static_cast<const float*>(in->mBuffers[0].mData);
        for (UInt32 i = 0; i < in->mBuffers[0].mDataByteSize / 8; ++i) {
            ++r->frames;
            // Silence leaves the last value alone, so a ramp that resumes after a gap must still
            // carry on from where it stopped.
            if (f[2 * i] == 0.0f) continue;
            // The first audible frame has no predecessor and only sets the base. After 1025 comes
            // 1026; a jump to 1028 counts as one break, since the check then goes on from 1028.
            if (r->nonSilent > 0 && f[2 * i] != r->last + 1.0f) ++r->breaks;
            r->last = f[2 * i];
            ++r->nonSilent;
        }
        return 0;
    }
};
}  // namespace

TEST_F(HostedDevicesTest, StackedAggregatePlaysIntoTheStreamDevice) {
    auto spec = sim::builtInSpeakers("Monitor", "monitor-out");
    // Set to the 96 kHz that the cycle length below is worked out from.
    spec.sampleRate = 96000.0;
    const AudioObjectID monitor = sim::addDevice(spec);
    sim::captureOutput(monitor, 4096);
    sim::actAsProcess(kHostedGuiPid, "com.norvane.Tessaro");

    const void* subKey[] = {CFSTR("uid")};
    const void* first[] = {CFSTR("monitor-out")};
    const void* second[] = {CFSTR("NorvaneTessaroStreamOut")};
    CFDictionaryRef sub1 = CFDictionaryCreate(nullptr, subKey, first, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDictionaryRef sub2 = CFDictionaryCreate(nullptr, subKey, second, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    const void* subs[] = {sub1, sub2};
    CFArrayRef list = CFArrayCreate(nullptr, subs, 2, &kCFTypeArrayCallBacks);
    const void* keys[] = {CFSTR("uid"), CFSTR("name"), CFSTR("subdevices"), CFSTR("master"), CFSTR("stacked")};
    // Stacked means that the sub-devices all play the same channels instead of being laid side by
    // side, so one stereo ramp should reach both the monitor and the stream device.
    const void* values[] = {CFSTR("com.norvane.tessaro.aggregateoutput"), CFSTR("Tessaro Aggregate Output"), list,
                            CFSTR("monitor-out"), kCFBooleanTrue};
    CFDictionaryRef description =
        CFDictionaryCreate(nullptr, keys, values, 5, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    AudioObjectID aggregate = 0;
    ASSERT_EQ(AudioHardwareCreateAggregateDevice(description, &aggregate), 0);
    // The collections retain what they hold, so these calls give up only the references made here.
    for (CFTypeRef r : {CFTypeRef(description), CFTypeRef(list), CFTypeRef(sub1), CFTypeRef(sub2)}) CFRelease(r);

    AudioDeviceIOProcID player = nullptr;
    ASSERT_EQ(AudioDeviceCreateIOProcID(aggregate, playRamp, nullptr, &player), 0);
    ASSERT_EQ(AudioDeviceStart(aggregate, player), 0);
    sim::actAsProcess(kHostedRecorderPid, "com.example.Recorder");
    RampCheck check;
    AudioDeviceIOProcID recorder = nullptr;
    ASSERT_EQ(AudioDeviceCreateIOProcID(276, RampCheck::proc, &check, &recorder), 0);
    ASSERT_EQ(AudioDeviceStart(276, recorder), 0);

    const uint64_t cycle = uint64_t(512 * 1e9 / 96000.0);
    // Steps by half a cycle, 2666666 ns, over a total of 40 cycles or 20480 frames.
    ASSERT_TRUE(sim::advanceClock(40 * cycle, cycle / 2));
    ASSERT_EQ(AudioDeviceStop(276, recorder), 0);
    sim::actAsProcess(kHostedGuiPid, "com.norvane.Tessaro");
    // The aggregate's IO is stopped before the aggregate itself is destroyed.
    ASSERT_EQ(AudioDeviceStop(aggregate, player), 0);
    EXPECT_EQ(AudioHardwareDestroyAggregateDevice(aggregate), 0);

    // The capture was limited to 4096 frames, fewer than were played, so it must be exactly full:
    // 8192 stereo samples.
    EXPECT_EQ(sim::capturedOutput(monitor).size(), 4096u * 2);  // the hardware sub-device played too
    std::lock_guard<std::mutex> lock(check.mutex);
    EXPECT_GE(check.nonSilent, 30 * 512);  // the ramp arrived at the In twin ...
    EXPECT_EQ(check.breaks, 0);            // ... in order, nothing lost or repeated
}
