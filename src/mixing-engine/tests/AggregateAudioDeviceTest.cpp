/*
 * Exercises the making, finding, listing and destroying of the aggregate output device against
 * simulated audio hardware with a driven clock. The fixture resets the simulation, adds headphones
 * and a USB microphone, hosts the virtual audio driver from a folder of its own and acts as the
 * program's process. The tests then go through the manager's calls and the device array, and the
 * longest one also plays a ramp into the aggregate and checks it at both ends: the headphones'
 * captured output and a recorder on the stream input device.
 */
#include "core-audio/Simulation.h"
#include "core-foundation/CFNumber.h"
#include "device-support/NVTSSharedNames.h"
#include "mixing-engine/NVTSAggreateAudioDeviceManager.h"
#include "portable-core/tests/SourceTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <unistd.h>

namespace sim = CoreAudioSimulation;
using Manager = NVTSAggreateAudioDeviceManager;

namespace {

constexpr pid_t kGuiPid = 6101, kRecorderPid = 6102;

// A ramp that counts frames, so the order of what arrives can be checked.
OSStatus playRamp(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                  AudioBufferList* out, const AudioTimeStamp* outTime, void*)
{
    // One float is 4 bytes, so 4096 bytes of stereo are 512 frames. The + 1 keeps frame 0 above
    // zero, which lets the checks tell the ramp from silence.
    auto& b = out->mBuffers[0];
    auto* f = static_cast<float*>(b.mData);
    for (UInt32 i = 0; i < b.mDataByteSize / 4 / b.mNumberChannels; ++i)
        for (UInt32 c = 0; c < b.mNumberChannels; ++c)
            f[i * b.mNumberChannels + c] = float(outTime->mSampleTime + i + 1) * 1e-6f;
    return 0;
}

// Counts what a recording callback receives; the test thread reads the result under the same
// mutex.
struct Recording {
    std::mutex mutex;
    long frames = 0, nonSilent = 0;
    static OSStatus proc(AudioObjectID, const AudioTimeStamp*, const AudioBufferList* in, const AudioTimeStamp*,
                         AudioBufferList*, const AudioTimeStamp*, void* data)
    {
        auto* r = static_cast<Recording*>(data);
        std::lock_guard<std::mutex> lock(r->mutex);
        const auto* f = static_cast<const float*>(in->mBuffers[0].mData);
        // Takes the buffer as interleaved stereo floats, 8 bytes a frame, and looks at the left
        // channel.
        for (UInt32 i = 0; i < in->mBuffers[0].mDataByteSize / 8; ++i, ++r->frames)
            r->nonSilent += f[2 * i] != 0.0f;
        return 0;
    }
};

AudioObjectID deviceForUID(const std::string& uid)
{
    CFStringRef text = CFStringCreateWithCString(nullptr, uid.c_str(), kCFStringEncodingUTF8);
    AudioObjectID id = kAudioObjectUnknown;
    UInt32 size = sizeof id;
    const AudioObjectPropertyAddress address{kAudioHardwarePropertyTranslateUIDToDevice, kAudioObjectPropertyScopeGlobal,
                                             kAudioObjectPropertyElementMain};
    // The UID goes in as the qualifier: a pointer to the string reference, with the reference's
    // size. If no answer is written, id stays kAudioObjectUnknown.
    AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, sizeof text, &text, &size, &id);
    CFRelease(text);
    return id;
}

class AggregateOutputDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the name keeps test processes running side by side out of each other's
        // folder.
        folder = (std::filesystem::temp_directory_path() / ("aggregate-" + std::to_string(getpid()))).string();
        std::filesystem::remove_all(folder);
        sim::reset();
        sim::useDrivenClock();
        auto spec = sim::headphones();
        spec.sampleRate = 96000.0;
        headphones = sim::addDevice(spec);
        microphone = sim::addDevice(sim::usbMicrophone());
        std::string error;
        ASSERT_TRUE(sim::hostDriver(PathFromProgram(TESSARO_VIRTUAL_AUDIO_MODULE), folder, &error)) << error;
        sim::actAsProcess(kGuiPid, "com.norvane.Tessaro");
    }
    void TearDown() override
    {
        sim::reset();
        sim::useRealTime();
        std::filesystem::remove_all(folder);
    }
    std::string folder;
    AudioObjectID headphones = 0;
    AudioObjectID microphone = 0;
    const std::string uid = NVTSSharedNames::kAggregateOutputUID;
};

TEST_F(AggregateOutputDevice, StackedAggregateIsMadeFoundPlayedAndDestroyed)
{
    ASSERT_EQ(uid, "com.norvane.tessaro.aggregateoutput");
    EXPECT_FALSE(Manager::GetHasDeviceWithUID(uid));
    ASSERT_EQ(Manager::CreateAggregateDevice(uid, NVTSSharedNames::kAggregateOutputName, "headphones",
                                             NVTSSharedNames::kStreamOutputUID),
              0);
    EXPECT_TRUE(Manager::GetHasDeviceWithUID(uid));
    // Lookup wants the whole UID in its exact case: neither a change of case nor a mere beginning
    // matches.
    EXPECT_FALSE(Manager::GetHasDeviceWithUID("COM.norvane.tessaro.aggregateoutput"));
    EXPECT_FALSE(Manager::GetHasDeviceWithUID("com.norvane.tessaro"));
    const AudioObjectID aggregate = deviceForUID(uid);
    ASSERT_NE(aggregate, kAudioObjectUnknown);

    // A second creation (a device left by an earlier run) replaces the first: one at most.
    ASSERT_EQ(Manager::CreateAggregateDevice(uid, NVTSSharedNames::kAggregateOutputName, "headphones",
                                             NVTSSharedNames::kStreamOutputUID),
              0);
    // Despite its name the array lists devices with output, so the microphone must be missing from
    // it. The caller releases it.
    CFArrayRef devices = CreateInputDeviceArray();
    ASSERT_NE(devices, nullptr);
    int withUID = 0;
    AudioObjectID playing = kAudioObjectUnknown;
    for (CFIndex i = 0; i < CFArrayGetCount(devices); ++i) {
        auto entry = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(devices, i));
        if (CFEqual(CFDictionaryGetValue(entry, CFSTR("deviceUID")), CFSTR("com.norvane.tessaro.aggregateoutput"))) {
            ++withUID;
            SInt32 id = 0;
            CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(entry, CFSTR("deviceID"))),
                             kCFNumberSInt32Type, &id);
            playing = AudioObjectID(id);
            EXPECT_TRUE(CFEqual(CFDictionaryGetValue(entry, CFSTR("deviceName")), CFSTR("Tessaro Aggregate Output")));
        }
        EXPECT_FALSE(CFEqual(CFDictionaryGetValue(entry, CFSTR("deviceUID")), CFSTR("usb-microphone")));
    }
    CFRelease(devices);
    EXPECT_EQ(withUID, 1);
    // A different object id shows that the second creation made a new device rather than keeping
    // the first.
    EXPECT_NE(playing, aggregate);

    // Playing into the aggregate reaches the headphones and the stream device's In twin.
    sim::captureOutput(headphones, 4096);
    AudioDeviceIOProcID player = nullptr;
    ASSERT_EQ(AudioDeviceCreateIOProcID(playing, playRamp, nullptr, &player), 0);
    ASSERT_EQ(AudioDeviceStart(playing, player), 0);
    // The recorder acts as another process than the player; the identity goes back before the
    // player is stopped, so each callback is stopped by the process that started it.
    sim::actAsProcess(kRecorderPid, "com.example.Recorder");
    const AudioObjectID streamIn = deviceForUID("NorvaneTessaroStreamIn");
    ASSERT_NE(streamIn, kAudioObjectUnknown);
    Recording recording;
    AudioDeviceIOProcID recorder = nullptr;
    ASSERT_EQ(AudioDeviceCreateIOProcID(streamIn, Recording::proc, &recording, &recorder), 0);
    ASSERT_EQ(AudioDeviceStart(streamIn, recorder), 0);
    // 512 frames at 96000 Hz last 5,333,333 ns; forty such cycles are 20,480 frames, enough to
    // fill the 4096-frame capture.
    const uint64_t cycle = uint64_t(512 * 1e9 / 96000.0);
    ASSERT_TRUE(sim::advanceClock(40 * cycle, cycle / 2));
    ASSERT_EQ(AudioDeviceStop(streamIn, recorder), 0);
    sim::actAsProcess(kGuiPid, "com.norvane.Tessaro");
    ASSERT_EQ(AudioDeviceStop(playing, player), 0);
    AudioDeviceDestroyIOProcID(playing, player);

    const std::vector<float> heard = sim::capturedOutput(headphones);
    ASSERT_EQ(heard.size(), 4096u * 2);
    EXPECT_NE(heard.back(), 0.0f);
    {
        std::lock_guard<std::mutex> lock(recording.mutex);
        // 30 cycles of the 40 must carry sound, 15,360 frames, which leaves room for latency at
        // the start.
        EXPECT_GE(recording.nonSilent, 30 * 512);
    }

    EXPECT_EQ(Manager::DestroyAggregateDeviceWithUID(uid), 0);
    EXPECT_FALSE(Manager::GetHasDeviceWithUID(uid));
    // Gone already: nothing to destroy, no failure.
    EXPECT_EQ(Manager::DestroyAggregateDeviceWithUID(uid), 0);
}

TEST_F(AggregateOutputDevice, AStaleDeviceWithoutStreamsIsReplacedToo)
{
    // Left by an earlier run, its sub-devices gone: no output stream, so not in the list.
    const void* keys[] = {CFSTR("uid"), CFSTR("name")};
    // A UID and a name but no sub-device list, so the device is made without streams.
    const void* values[] = {CFSTR("com.norvane.tessaro.aggregateoutput"), CFSTR("Tessaro Aggregate Output")};
    CFDictionaryRef description =
        CFDictionaryCreate(nullptr, keys, values, 2, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    AudioObjectID stale = 0;
    ASSERT_EQ(AudioHardwareCreateAggregateDevice(description, &stale), 0);
    CFRelease(description);
    // The lookup by list misses the stale device, so creation has to find it another way to
    // replace it.
    EXPECT_FALSE(Manager::GetHasDeviceWithUID(uid));

    ASSERT_EQ(Manager::CreateAggregateDevice(uid, NVTSSharedNames::kAggregateOutputName, "headphones",
                                             NVTSSharedNames::kStreamOutputUID),
              0);
    EXPECT_TRUE(Manager::GetHasDeviceWithUID(uid));
    EXPECT_NE(deviceForUID(uid), stale);
}

TEST_F(AggregateOutputDevice, MicrophonesAreNeverListed)
{
    EXPECT_FALSE(Manager::GetHasDeviceWithUID("usb-microphone"));
    EXPECT_TRUE(Manager::GetHasDeviceWithUID("headphones"));
    // Destroying by the UID of a device that is not an aggregate fails and leaves it.
    EXPECT_NE(DestroyAggregateDevice(headphones), 0);
    EXPECT_TRUE(Manager::GetHasDeviceWithUID("headphones"));
}

TEST_F(AggregateOutputDevice, ListingFailureFindsNothing)
{
    sim::failProperty(kAudioObjectSystemObject, kAudioHardwarePropertyDevices, kAudioHardwareUnspecifiedError);
    EXPECT_EQ(CreateInputDeviceArray(), nullptr);
    EXPECT_FALSE(Manager::GetHasDeviceWithUID("headphones"));
    // With the device list unreadable a device counts as not found, and destroying one that is not
    // found succeeds.
    EXPECT_EQ(Manager::DestroyAggregateDeviceWithUID("headphones"), 0);
    // A status of 0 takes the injected failure away again.
    sim::failProperty(kAudioObjectSystemObject, kAudioHardwarePropertyDevices, 0);
}

}  // namespace
