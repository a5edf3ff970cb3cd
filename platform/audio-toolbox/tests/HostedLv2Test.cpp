// The desktop's installed LV2 effects as registry components: listed with stable codes, heard
// at their parameters (sox judges the rendered tone), their state carried to another instance,
// rendered without allocating; folders rescanned when they change, broken bundles skipped; code
// loaded only from libraries nobody else may change; a worker the plug-in does not have refused.

#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/Simulation.h"
#include "core-audio/Simulation.h"
#include "core-foundation/CoreFoundation.h"
#include "portable-core/tests/AllocationCounter.h"
#include "portable-core/tests/SourceTree.h"
#include "audio-toolbox/tests/LogLines.h"
#include "audio-toolbox/tests/PlugInFolderTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

namespace hostedlv2 {

namespace fs = std::filesystem;

constexpr double kRate = 48000;
constexpr UInt32 kSlice = 512;
constexpr const char* kSystemLv2 = "/usr/lib/lv2";

std::string nameOf(AudioComponent c) {
    CFStringRef name = nullptr;
    if (AudioComponentCopyName(c, &name) != noErr) return {};
    std::vector<char> buf(size_t(CFStringGetMaximumSizeForEncoding(CFStringGetLength(name), kCFStringEncodingUTF8)) + 1);
    CFStringGetCString(name, buf.data(), CFIndex(buf.size()), kCFStringEncodingUTF8);
    CFRelease(name);
    return buf.data();
}

std::string code(OSType c) { return {char(c >> 24), char(c >> 16), char(c >> 8), char(c)}; }

std::vector<AudioComponent> effects() {
    std::vector<AudioComponent> all;
    AudioComponentDescription fx{kAudioUnitType_Effect, 0, 0, 0, 0};
    for (AudioComponent c = AudioComponentFindNext(nullptr, &fx); c; c = AudioComponentFindNext(c, &fx)) all.push_back(c);
    return all;
}

AudioComponent named(const std::string& name) {
    for (AudioComponent c : effects())
        if (nameOf(c) == name) return c;
    return nullptr;
}

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "tessaro-lv2-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~ScratchFolder() { fs::remove_all(path); }
    fs::path path;
};

// A stereo unit at 48 kHz fed by a generator: left and right sines of their own amplitudes.
struct Tone {
    double frequency = 1000;
    float left = 0.25f, right = 0.25f;
    uint64_t frame = 0;
};

OSStatus feed(void* context, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
              AudioBufferList* io) {
    auto* tone = static_cast<Tone*>(context);
    auto* first = static_cast<float*>(io->mBuffers[0].mData);
    for (UInt32 f = 0; f < frames; ++f) {
        const float s = float(std::sin(2.0 * M_PI * tone->frequency * double(tone->frame + f) / kRate));
        if (io->mNumberBuffers == 1) {  // interleaved
            first[2 * f] = tone->left * s;
            first[2 * f + 1] = tone->right * s;
        } else {
            first[f] = tone->left * s;
            static_cast<float*>((&io->mBuffers[0])[1].mData)[f] = tone->right * s;
        }
    }
    tone->frame += frames;
    return noErr;
}

class Lv2Unit {
public:
    // Planar float, or interleaved float when interleaved is set (the unit then works on copies).
    explicit Lv2Unit(AudioComponent component, Tone* tone, bool interleaved = false) : mInterleaved(interleaved) {
        EXPECT_EQ(AudioComponentInstanceNew(component, &unit), noErr);
        if (!unit) return;
        const AudioStreamBasicDescription format =
            interleaved ? AudioStreamBasicDescription{kRate, kAudioFormatLinearPCM,
                                                      kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked, 8, 1, 8, 2, 32, 0}
                        : AudioStreamBasicDescription{kRate, kAudioFormatLinearPCM,
                                                      kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked |
                                                          kAudioFormatFlagIsNonInterleaved,
                                                      4, 1, 4, 2, 32, 0};
        for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
            EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &format, sizeof format), noErr);
        const UInt32 slice = kSlice;
        EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &slice, 4),
                  noErr);
        AURenderCallbackStruct source{&feed, tone};
        EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &source,
                                       sizeof source),
                  noErr);
        EXPECT_EQ(AudioUnitInitialize(unit), noErr);
    }
    ~Lv2Unit() {
        if (unit) AudioComponentInstanceDispose(unit);
    }
    // Renders seconds of audio; the allocations made meanwhile land in allocations.
    void render(double seconds, std::vector<float>& left, std::vector<float>& right, long* allocations = nullptr) {
        left.assign(size_t(seconds * kRate) / kSlice * kSlice, 0.0f);
        right.assign(left.size(), 0.0f);
        AudioBufferList* list = reinterpret_cast<AudioBufferList*>(storage);
        std::vector<float> frames(mInterleaved ? 2 * kSlice : 0);
        AllocationCounter counter;
        for (size_t at = 0; at + kSlice <= left.size(); at += kSlice) {
            if (mInterleaved) {
                list->mNumberBuffers = 1;
                list->mBuffers[0] = {2, kSlice * 8, frames.data()};
            } else {
                list->mNumberBuffers = 2;
                list->mBuffers[0] = {1, kSlice * 4, left.data() + at};
                (&list->mBuffers[0])[1] = {1, kSlice * 4, right.data() + at};
            }
            AudioTimeStamp t{};
            t.mSampleTime = double(at);
            t.mFlags = kAudioTimeStampSampleTimeValid;
            AudioUnitRenderActionFlags flags = 0;
            ASSERT_EQ(AudioUnitRender(unit, &flags, &t, 0, kSlice, list), noErr);
            silentCycles += (flags & kAudioUnitRenderAction_OutputIsSilence) != 0;
            for (UInt32 f = 0; mInterleaved && f < kSlice; ++f) {
                left[at + f] = frames[2 * f];
                right[at + f] = frames[2 * f + 1];
            }
        }
        if (allocations) *allocations = counter.count();
    }
    bool mInterleaved;
    int silentCycles = 0;  // cycles the unit gave up for a change under way
    AudioUnit unit = nullptr;
    alignas(AudioBufferList) unsigned char storage[offsetof(AudioBufferList, mBuffers) + 2 * sizeof(AudioBuffer)];
};

// A 32-bit float WAV file of two channels.
void writeWav(const fs::path& path, const std::vector<float>& left, const std::vector<float>& right) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&out](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&out](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = uint32_t(left.size() * 8);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(3);
    u16(2);
    u32(uint32_t(kRate));
    u32(uint32_t(kRate) * 8);
    u16(8);
    u16(32);
    out.write("data", 4);
    u32(bytes);
    for (size_t i = 0; i < left.size(); ++i) {
        out.write(reinterpret_cast<const char*>(&left[i]), 4);
        out.write(reinterpret_cast<const char*>(&right[i]), 4);
    }
}

// sox's "stat" of one channel (1 or 2) of a file: the value after label, -1 when missing.
double soxStat(const fs::path& file, int channel, const std::string& label) {
    const std::string command = "sox '" + file.string() + "' -n remix " + std::to_string(channel) + " stat 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char line[256];
    double value = -1;
    while (std::fgets(line, sizeof line, pipe))
        if (std::strncmp(line, label.c_str(), label.size()) == 0)
            value = std::atof(std::strchr(line, ':') + 1);
    pclose(pipe);
    return value;
}

class HostedLv2 : public ::testing::Test {
protected:
    void SetUp() override {
        CoreAudioSimulation::reset();
        AudioToolboxSimulation::reset();
        if (!fs::exists(fs::path(kSystemLv2) / "amp-swh.lv2") || !fs::exists(fs::path(kSystemLv2) / "mda.lv2"))
            GTEST_SKIP() << "swh-lv2 and mda-lv2 are not installed";
        setenv("LV2_PATH", kSystemLv2, 1);
    }
    void TearDown() override {
        setenv("LV2_PATH", "", 1);
        AudioToolboxSimulation::reset();
    }
};

// Effects with audio in and out are listed under "Maker: Name" with printable codes; a rescan
// keeps handles and codes; instruments and generators are not listed.
TEST_F(HostedLv2, PackagedEffectsAreListedWithStableCodesAndOthersAreNot) {
    AudioComponent amp = named("Steve Harris: Simple amplifier");
    ASSERT_NE(amp, nullptr);
    AudioComponentDescription d{};
    ASSERT_EQ(AudioComponentGetDescription(amp, &d), noErr);
    EXPECT_EQ(d.componentType, kAudioUnitType_Effect);
    for (AudioComponent c : effects()) {
        AudioComponentDescription e{};
        AudioComponentGetDescription(c, &e);
        for (char ch : code(e.componentSubType) + code(e.componentManufacturer)) EXPECT_TRUE(std::isalnum((unsigned char)ch));
        EXPECT_EQ(nameOf(c).find('/'), std::string::npos) << nameOf(c);
    }
    std::vector<std::string> names;
    for (AudioComponent c : effects()) names.push_back(nameOf(c));
    auto listed = [&names](const std::string& suffix) {
        return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return n.size() >= suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0;
        });
    };
    EXPECT_TRUE(listed(": MDA Overdrive"));
    EXPECT_FALSE(listed(": MDA JX10")) << "an instrument";
    EXPECT_FALSE(listed(": Analogue Oscillator")) << "no audio input";

    // Another folder in the path: a rescan, same handle and codes.
    ScratchFolder extra;
    setenv("LV2_PATH", (extra.path.string() + ":" + kSystemLv2).c_str(), 1);
    EXPECT_EQ(named("Steve Harris: Simple amplifier"), amp);
    AudioComponentDescription again{};
    AudioComponentGetDescription(amp, &again);
    EXPECT_EQ(again.componentSubType, d.componentSubType);
    EXPECT_EQ(again.componentManufacturer, d.componentManufacturer);
}

// The amplifier (mono, one instance per channel) is heard at its gain, a change of the gain is
// heard, and its state taken by another instance sounds the same; rendering allocates nothing.
TEST_F(HostedLv2, AnAmplifierIsHeardAtItsGainAndItsStateSoundsTheSameElsewhere) {
    AudioComponent amp = named("Steve Harris: Simple amplifier");
    ASSERT_NE(amp, nullptr);
    Tone tone;
    tone.right = 0.125f;
    Lv2Unit unit(amp, &tone);
    ASSERT_NE(unit.unit, nullptr);

    UInt32 size = 0;
    ASSERT_EQ(AudioUnitGetPropertyInfo(unit.unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size, nullptr),
              noErr);
    ASSERT_EQ(size, 4u);
    AudioUnitParameterID gain = 99;
    AudioUnitGetProperty(unit.unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &gain, &size);
    AudioUnitParameterInfo info{};
    size = sizeof info;
    ASSERT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, gain, &info, &size),
              noErr);
    EXPECT_STREQ(info.name, "Amps gain (dB)");
    EXPECT_EQ(info.minValue, -70.0f);
    EXPECT_EQ(info.maxValue, 70.0f);
    EXPECT_EQ(info.defaultValue, 0.0f);
    EXPECT_EQ(AudioUnitSetParameter(unit.unit, gain, kAudioUnitScope_Global, 0, 71.0f, 0), kAudioUnitErr_InvalidParameter);

    ScratchFolder scratch;
    std::vector<float> left, right;
    long allocations = -1;
    unit.render(1.0, left, right, &allocations);
    EXPECT_EQ(allocations, 0);
    writeWav(scratch.path / "unity.wav", left, right);
    EXPECT_NEAR(soxStat(scratch.path / "unity.wav", 1, "RMS     amplitude"), 0.25 / std::sqrt(2.0), 0.002);
    EXPECT_NEAR(soxStat(scratch.path / "unity.wav", 2, "RMS     amplitude"), 0.125 / std::sqrt(2.0), 0.002);
    EXPECT_NEAR(soxStat(scratch.path / "unity.wav", 1, "Rough   frequency"), 1000, 20);

    ASSERT_EQ(AudioUnitSetParameter(unit.unit, gain, kAudioUnitScope_Global, 0, -6.0206f, 0), noErr);
    unit.render(1.0, left, right, &allocations);
    EXPECT_EQ(allocations, 0);
    writeWav(scratch.path / "half.wav", left, right);
    EXPECT_NEAR(soxStat(scratch.path / "half.wav", 1, "RMS     amplitude"), 0.125 / std::sqrt(2.0), 0.002);
    EXPECT_NEAR(soxStat(scratch.path / "half.wav", 2, "RMS     amplitude"), 0.0625 / std::sqrt(2.0), 0.002);

    // Reading the state (an editor polls it) never costs the chain a cycle.
    std::atomic<bool> reading{true};
    std::thread poller([&] {
        while (reading) {
            CFPropertyListRef polled = nullptr;
            UInt32 polledSize = sizeof polled;
            if (AudioUnitGetProperty(unit.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &polled,
                                     &polledSize) == noErr)
                CFRelease(polled);
        }
    });
    unit.render(1.0, left, right);
    reading = false;
    poller.join();
    EXPECT_EQ(unit.silentCycles, 0);

    // The state goes to a new instance, which then sounds the same from the same input.
    CFPropertyListRef state = nullptr;
    size = sizeof state;
    ASSERT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size), noErr);
    Tone sameTone = tone;
    sameTone.frame = 0;
    Lv2Unit copy(amp, &sameTone);
    ASSERT_EQ(AudioUnitSetProperty(copy.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, sizeof state),
              noErr);
    CFRelease(state);
    float restored = 0;
    AudioUnitGetParameter(copy.unit, gain, kAudioUnitScope_Global, 0, &restored);
    EXPECT_NEAR(restored, -6.0206f, 1e-4);
    tone.frame = 0;
    std::vector<float> copyLeft, copyRight;
    unit.render(0.5, left, right);
    copy.render(0.5, copyLeft, copyRight);
    EXPECT_EQ(left, copyLeft);
    EXPECT_EQ(right, copyRight);
}

// A stereo effect keeps its channels apart, sounds the same in an interleaved format, and the
// bypass passes the input through unchanged.
TEST_F(HostedLv2, AStereoEffectKeepsItsChannelsApartAndTheBypassPassesTheInput) {
    AudioComponent drive = nullptr;
    for (AudioComponent c : effects())
        if (nameOf(c).find(": MDA Overdrive") != std::string::npos) drive = c;
    ASSERT_NE(drive, nullptr);
    Tone tone;
    tone.right = 0.0f;
    Lv2Unit unit(drive, &tone);
    std::vector<float> left, right;
    unit.render(0.25, left, right);
    EXPECT_GT(*std::max_element(left.begin(), left.end()), 0.05f);
    EXPECT_EQ(*std::max_element(right.begin(), right.end()), 0.0f);
    Tone sameTone;
    sameTone.right = 0.0f;
    Lv2Unit interleaved(drive, &sameTone, true);
    std::vector<float> otherLeft, otherRight;
    interleaved.render(0.25, otherLeft, otherRight);
    EXPECT_EQ(otherLeft, left);
    EXPECT_EQ(otherRight, right);
    const UInt32 on = 1;
    ASSERT_EQ(AudioUnitSetProperty(unit.unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &on, 4), noErr);
    const uint64_t start = tone.frame;
    unit.render(0.25, left, right);
    for (size_t i = 0; i < left.size(); i += 97)
        ASSERT_EQ(left[i], float(0.25 * std::sin(2.0 * M_PI * 1000.0 * double(start + i) / kRate))) << i;
}

// The largest magnitude of the samples from begin on.
float peak(const std::vector<float>& samples, size_t begin = 0) {
    float most = 0;
    for (size_t i = begin; i < samples.size(); ++i) most = std::max(most, std::fabs(samples[i]));
    return most;
}

// The tests' own plug-in with the worker and state interfaces, from its folder.
AudioComponent workerStatePlugIn() {
    setenv("LV2_PATH", PathFromProgram(TEST_LV2_FOLDER).c_str(), 1);
    return named("Tessaro Tests: Worker State");
}

// A plug-in with the worker and state interfaces (the tests' own, one instance per channel): its
// requests are worked off the audio thread and answered into a later cycle, without an
// allocation there; its own state (the level the worker set) goes to another instance with it.
TEST_F(HostedLv2, WorkerRequestsAreAnsweredOffTheAudioThreadAndThePlugInsOwnStateTravels) {
    AudioComponent component = workerStatePlugIn();
    ASSERT_NE(component, nullptr);
    Tone tone;
    Lv2Unit unit(component, &tone);
    std::vector<float> left, right;
    long allocations = -1;
    unit.render(0.1, left, right, &allocations);
    EXPECT_EQ(allocations, 0);
    EXPECT_NEAR(peak(left), 0.25f, 1e-3);

    ASSERT_EQ(AudioUnitSetParameter(unit.unit, 2, kAudioUnitScope_Global, 0, 0.5f, 0), noErr);
    bool halved = false;
    for (int attempt = 0; attempt < 200 && !halved; ++attempt) {
        unit.render(0.02, left, right, &allocations);
        EXPECT_EQ(allocations, 0);
        halved = peak(left, left.size() / 2) < 0.13f && peak(right, right.size() / 2) < 0.13f;
        if (!halved) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(halved) << "the worker's answer reached the plug-in";

    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    ASSERT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size), noErr);
    Tone sameTone;
    Lv2Unit copy(component, &sameTone);
    ASSERT_EQ(AudioUnitSetProperty(copy.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, sizeof state),
              noErr);
    CFRelease(state);
    copy.render(double(kSlice) / kRate, left, right);
    EXPECT_NEAR(peak(left), 0.125f, 1e-3) << "the level came with the state, before any worker answer";
}

// A reset deactivates and activates the plug-in only while its worker is idle (the tests' own
// plug-in goes silent for good when its activation runs beside its work, which takes 50 ms), and
// the requests made before it are answered after it.
TEST_F(HostedLv2, AResetWaitsForTheWorkerAndLeavesItWorking) {
    AudioComponent component = workerStatePlugIn();
    ASSERT_NE(component, nullptr);
    Tone tone;
    Lv2Unit unit(component, &tone);
    std::vector<float> left, right;
    for (float gain : {0.2f, 0.4f, 0.6f, 0.8f}) {
        ASSERT_EQ(AudioUnitSetParameter(unit.unit, 2, kAudioUnitScope_Global, 0, gain, 0), noErr);
        unit.render(double(kSlice) / kRate, left, right);  // the request
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // its work under way
        ASSERT_EQ(AudioUnitReset(unit.unit, kAudioUnitScope_Global, 0), noErr);
    }
    bool answered = false;
    for (int attempt = 0; attempt < 200 && !answered; ++attempt) {
        unit.render(0.02, left, right);
        answered = std::fabs(peak(left, left.size() / 2) - 0.2f) < 1e-3f;
        if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(answered) << "the effect plays at the last level its worker answered, peak " << peak(left);
}

// The tests' own plug-ins without the desktop's.
class HostedLv2Code : public PlugInFolderTest {};

// A plug-in that lists the worker interface and gives none is told so and its requests are
// refused (the tests' plug-in then takes the value at once), on the audio thread, allocating
// nothing.
TEST_F(HostedLv2Code, AWorkerThePlugInDoesNotHaveRefusesItsRequests) {
    setenv("LV2_PATH", PathFromProgram(TEST_LV2_FOLDER).c_str(), 1);
    RegistryLogLines log;
    AudioComponent component = named("Tessaro Tests: Worker Without Interface");
    ASSERT_NE(component, nullptr);
    Tone tone;
    Lv2Unit unit(component, &tone);
    EXPECT_GE(log.count("urn:tessaro-test:worker-without-interface lists the worker interface but has none"), 1);
    std::vector<float> left, right;
    long allocations = -1;
    unit.render(0.05, left, right, &allocations);
    EXPECT_NEAR(peak(left), 0.25f, 1e-3);
    ASSERT_EQ(AudioUnitSetParameter(unit.unit, 2, kAudioUnitScope_Global, 0, 0.5f, 0), noErr);
    unit.render(double(kSlice) / kRate, left, right, &allocations);
    EXPECT_EQ(allocations, 0);
    EXPECT_NEAR(peak(left), 0.125f, 1e-3);
    EXPECT_NEAR(peak(right), 0.125f, 1e-3);
}

// A plug-in's library is loaded only when it and every folder above it are the user's or root's
// and nobody else may write to them; the same bundle loads again once that holds.
TEST_F(HostedLv2Code, AnInstanceIsMadeOnlyFromALibraryNobodyElseMayChange) {
    const fs::path bundle = folder / "misbehaving.lv2", library = bundle / "Misbehaving.so";
    fs::copy(fs::path(PathFromProgram(TEST_LV2_MISBEHAVING_FOLDER)) / "misbehaving.lv2", bundle,
             fs::copy_options::recursive);
    setenv("LV2_PATH", folder.c_str(), 1);
    AudioComponent component = named("Tessaro Tests: Misbehaving");
    ASSERT_NE(component, nullptr);
    for (const auto& [writable, permission] : {std::pair{library, fs::perms::others_write},
                                               std::pair{library, fs::perms::group_write},
                                               std::pair{bundle, fs::perms::others_write},
                                               std::pair{folder, fs::perms::others_write}}) {
        SCOPED_TRACE(writable.string());
        fs::permissions(writable, permission, fs::perm_options::add);
        RegistryLogLines log;
        AudioUnit refused = nullptr;
        EXPECT_EQ(AudioComponentInstanceNew(component, &refused), kAudioUnitErr_FailedInitialization);
        EXPECT_EQ(refused, nullptr);
        EXPECT_EQ(log.count("Misbehaving.so is missing, or others may write to it or a folder above it"), 1);
        fs::permissions(writable, permission, fs::perm_options::remove);
        AudioUnit made = nullptr;
        EXPECT_EQ(AudioComponentInstanceNew(component, &made), noErr);
        if (made) AudioComponentInstanceDispose(made);
    }
}

// A folder that changes is scanned again: a bundle copied in appears; broken bundles beside it
// are skipped with a log line and stop nothing.
TEST_F(HostedLv2, AChangedFolderIsScannedAgainAndBrokenBundlesAreSkipped) {
    ScratchFolder folder;
    setenv("LV2_PATH", folder.path.string().c_str(), 1);
    EXPECT_EQ(named("Steve Harris: Simple amplifier"), nullptr);

    fs::copy(fs::path(kSystemLv2) / "amp-swh.lv2", folder.path / "amp-swh.lv2", fs::copy_options::recursive);
    fs::create_directories(folder.path / "nolibrary.lv2");
    std::ofstream(folder.path / "nolibrary.lv2" / "manifest.ttl")
        << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "<urn:tessaro-test:nolibrary> a lv2:Plugin ; lv2:binary <missing.so> ;\n"
           "  <http://usefulinc.com/ns/doap#name> \"No Library\" .\n";
    fs::create_directories(folder.path / "garbage.lv2");
    std::ofstream(folder.path / "garbage.lv2" / "manifest.ttl") << "this is { not turtle at all";
    RegistryLogLines log;
    AudioComponent amp = named("Steve Harris: Simple amplifier");
    EXPECT_NE(amp, nullptr);
    EXPECT_EQ(log.count("urn:tessaro-test:nolibrary"), 1);
    Tone tone;
    Lv2Unit unit(amp, &tone);
    std::vector<float> left, right;
    unit.render(0.1, left, right);
    EXPECT_GT(*std::max_element(left.begin(), left.end()), 0.2f);

    fs::remove_all(folder.path / "amp-swh.lv2");
    EXPECT_EQ(named("Steve Harris: Simple amplifier"), nullptr);
    unit.render(0.1, left, right);  // an instance outlives its bundle's listing
    EXPECT_GT(*std::max_element(left.begin(), left.end()), 0.2f);
}

// What an editor needs of each control: switches, lists with their texts, logarithmic scales and
// units, from the port's description (the tests' graphic equaliser).
TEST(HostedLv2Parameters, EachControlTellsItsKindScaleUnitAndTexts) {
    AudioToolboxSimulation::reset();
    setenv("LV2_PATH", PathFromProgram(TEST_EQUALISER_LV2_FOLDER).c_str(), 1);
    AudioComponent component = named("Tessaro Tests: Graphic Equaliser");
    ASSERT_NE(component, nullptr);
    AudioUnit unit = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(component, &unit), noErr);
    auto info = [unit](AudioUnitParameterID id) {
        AudioUnitParameterInfo i{};
        UInt32 size = sizeof i;
        EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, &i, &size), noErr);
        return i;
    };
    auto text = [](CFStringRef s) {
        char buf[128] = {};
        if (s) CFStringGetCString(s, buf, sizeof buf, kCFStringEncodingUTF8);
        return std::string(buf);
    };
    struct Case {
        AudioUnitParameterID id;
        const char* name;
        AudioUnitParameterUnit unit;
        UInt32 flags;  // of ValuesHaveStrings and DisplayLogarithmic
        const char* unitName;
    };
    const UInt32 hasStrings = kAudioUnitParameterFlag_ValuesHaveStrings, logarithmic = kAudioUnitParameterFlag_DisplayLogarithmic;
    for (const Case& c : {Case{2, "Active", kAudioUnitParameterUnit_Boolean, 0, ""},
                          Case{3, "Band shape", kAudioUnitParameterUnit_Indexed, hasStrings, ""},
                          Case{4, "Low cut", kAudioUnitParameterUnit_Hertz, logarithmic, ""},
                          Case{5, "Bandwidth", kAudioUnitParameterUnit_Octaves, 0, ""},
                          Case{6, "Meter rate", kAudioUnitParameterUnit_CustomUnit, 0, "fps"},
                          Case{7, "Output gain", kAudioUnitParameterUnit_Decibels, 0, ""},
                          Case{39, "20 kHz", kAudioUnitParameterUnit_Decibels, 0, ""}}) {
        SCOPED_TRACE(c.name);
        const AudioUnitParameterInfo i = info(c.id);
        EXPECT_STREQ(i.name, c.name);
        EXPECT_EQ(i.unit, c.unit);
        EXPECT_EQ(i.flags & (hasStrings | logarithmic), c.flags);
        EXPECT_EQ(text(i.unit == kAudioUnitParameterUnit_CustomUnit ? i.unitName : nullptr), c.unitName);
        EXPECT_FALSE(i.flags & kAudioUnitParameterFlag_CFNameRelease) << "the names stay the unit's";
    }

    // The list's texts, minimum to maximum, and both ways between a value and its text.
    CFArrayRef strings = nullptr;
    UInt32 size = sizeof strings;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, 3, &strings, &size),
              noErr);
    ASSERT_EQ(CFArrayGetCount(strings), 3);
    EXPECT_EQ(text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(strings, 1))), "Shelf");
    CFRelease(strings);
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, 4, &strings, &size),
              kAudioUnitErr_InvalidProperty)
        << "a frequency has no list";
    const AudioUnitParameterValue two = 2;
    AudioUnitParameterStringFromValue toText{3, &two, nullptr};
    size = sizeof toText;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global, 3, &toText, &size),
              noErr);
    EXPECT_EQ(text(toText.outString), "Notch");
    CFRelease(toText.outString);
    CFStringRef typed = CFStringCreateWithCString(nullptr, "shelf", kCFStringEncodingUTF8);
    AudioUnitParameterValueFromString toValue{3, typed, -1};
    size = sizeof toValue;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterValueFromString, kAudioUnitScope_Global, 3, &toValue, &size),
              noErr);
    EXPECT_EQ(toValue.outValue, 1.0f);
    CFRelease(typed);
    AudioComponentInstanceDispose(unit);
    setenv("LV2_PATH", "", 1);
    AudioToolboxSimulation::reset();
}

}  // namespace hostedlv2
