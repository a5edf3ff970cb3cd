// The driver's devices seen through the application-side audio hardware layer, beside
// simulated hardware: per-client visibility and loop-back between two client processes.
#include "core-audio/AudioHardware.h"
#include "core-audio/Simulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace sim = CoreAudioSimulation;

namespace {

constexpr pid_t kGuiPid = 5101, kRecorderPid = 5102;

AudioObjectPropertyAddress address(AudioObjectPropertySelector selector) {
    return {selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
}

std::vector<AudioObjectID> devices() {
    const auto addr = address(kAudioHardwarePropertyDevices);
    std::vector<AudioObjectID> ids(64);
    UInt32 size = UInt32(ids.size() * 4);
    EXPECT_EQ(AudioObjectGetPropertyData(kAudioObjectSystemObject, &addr, 0, nullptr, &size, ids.data()), 0);
    ids.resize(size / 4);
    return ids;
}

bool listed(AudioObjectID id) {
    const auto ids = devices();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

AudioObjectID deviceForUID(const char* text) {
    CFStringRef uid = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
    AudioObjectID id = 0;
    UInt32 size = sizeof id;
    const auto addr = address(kAudioHardwarePropertyTranslateUIDToDevice);
    EXPECT_EQ(AudioObjectGetPropertyData(kAudioObjectSystemObject, &addr, sizeof uid, &uid, &size, &id), 0);
    CFRelease(uid);
    return id;
}

float tone(Float64 frame, UInt32 channel) { return float(0.3 * std::sin(frame * 0.0191 + 0.5 * channel)); }

OSStatus playTone(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                  AudioBufferList* out, const AudioTimeStamp* outTime, void*) {
    auto& b = out->mBuffers[0];
    auto* f = static_cast<float*>(b.mData);
    for (UInt32 i = 0; i < b.mDataByteSize / 8; ++i)
        for (UInt32 c = 0; c < 2; ++c) f[2 * i + c] = tone(outTime->mSampleTime + i, c);
    return 0;
}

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

class HostedDevicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = (std::filesystem::temp_directory_path() / ("tva-hosted-" + std::to_string(getpid()))).string();
        std::filesystem::remove_all(folder);
        sim::reset();
        sim::useDrivenClock();
        speakers = sim::addDevice(sim::builtInSpeakers());
        std::string error;
        ASSERT_TRUE(sim::hostDriver(TESSARO_VIRTUAL_AUDIO_MODULE, folder, &error)) << error;
    }
    void TearDown() override {
        sim::reset();
        sim::useRealTime();
        std::filesystem::remove_all(folder);
    }
    std::string folder;
    AudioObjectID speakers = 0;
};

}  // namespace

TEST_F(HostedDevicesTest, EachClientSeesItsSideBesideTheHardware) {
    sim::actAsProcess(kGuiPid, "com.norvane.Tessaro");
    EXPECT_TRUE(listed(speakers));
    EXPECT_TRUE(listed(266));
    EXPECT_TRUE(listed(286));
    EXPECT_FALSE(listed(276));
    EXPECT_FALSE(listed(296));
    EXPECT_EQ(deviceForUID("NorvaneTessaroStreamOut"), 266u);
    EXPECT_EQ(deviceForUID("NorvaneTessaroStreamIn"), kAudioDeviceUnknown);
    CFStringRef name = nullptr;
    UInt32 size = sizeof name;
    const auto nameAddr = address(kAudioObjectPropertyName);
    ASSERT_EQ(AudioObjectGetPropertyData(266, &nameAddr, 0, nullptr, &size, &name), 0);
    EXPECT_TRUE(CFEqual(name, CFSTR("Tessaro Stream")));
    CFRelease(name);

    sim::actAsProcess(kRecorderPid, "com.example.Recorder");
    EXPECT_TRUE(listed(speakers));
    EXPECT_FALSE(listed(266));
    EXPECT_TRUE(listed(276));
    EXPECT_TRUE(listed(296));
    UInt32 hidden = 0;
    size = sizeof hidden;
    const auto hiddenAddr = address(kAudioDevicePropertyIsHidden);
    ASSERT_EQ(AudioObjectGetPropertyData(266, &hiddenAddr, 0, nullptr, &size, &hidden), 0);
    EXPECT_EQ(hidden, 1u);
}

TEST_F(HostedDevicesTest, AudioPlayedByTheGuiIsRecordedByAnotherClient) {
    // Another application may not play into the Out device.
    sim::actAsProcess(kRecorderPid, "com.example.Recorder");
    AudioDeviceIOProcID player = nullptr;
    ASSERT_EQ(AudioDeviceCreateIOProcID(266, playTone, nullptr, &player), 0);
    EXPECT_EQ(AudioDeviceStart(266, player), kAudioHardwareIllegalOperationError);

    sim::actAsProcess(kGuiPid, "com.norvane.Tessaro");
    ASSERT_EQ(AudioDeviceStart(266, player), 0);

    sim::actAsProcess(kRecorderPid, "com.example.Recorder");
    Recording recording;
    AudioDeviceIOProcID recorder = nullptr;
    ASSERT_EQ(AudioDeviceCreateIOProcID(276, Recording::proc, &recording, &recorder), 0);
    ASSERT_EQ(AudioDeviceStart(276, recorder), 0);

    const uint64_t cycle = uint64_t(512 * 1e9 / 96000.0);
    ASSERT_TRUE(sim::advanceClock(60 * cycle, cycle));
    ASSERT_EQ(AudioDeviceStop(276, recorder), 0);
    sim::actAsProcess(kGuiPid, "com.norvane.Tessaro");
    ASSERT_EQ(AudioDeviceStop(266, player), 0);

    std::lock_guard<std::mutex> lock(recording.mutex);
    EXPECT_GE(recording.frames, 55 * 512);
    EXPECT_EQ(recording.wrong, 0);
    EXPECT_LE(recording.silent, 3 * 512);  // only before the first written frames
    EXPECT_EQ(recording.matching + recording.silent, recording.frames);
}
