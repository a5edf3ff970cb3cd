// The desktop's packaged effects as a careful host runs them: any bus layout, controls in their
// true ranges and scales, both builds of one effect told apart. Each case is skipped where its
// package is not installed; lilv's own lv2info judges the ranges.

#include "audio-toolbox/EffectHosts.h"
#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/InstalledPlugIns.h"
#include "audio-toolbox/Lv2Host.h"
#include "audio-toolbox/Simulation.h"
#include "audio-toolbox/tests/ComponentName.h"
#include "audio-toolbox/tests/DesktopPlugInFolders.h"
#include "core-audio/Simulation.h"
#include "core-foundation/CoreFoundation.h"
#include "portable-core/tests/AllocationCounter.h"
#include "portable-core/tests/SourceTree.h"

#include <functional>
#include <chrono>
#include <thread>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace desktopplugins {

constexpr double kRate = 48000;
constexpr UInt32 kSlice = 512;


// A unit at 48 kHz, planar float of the given channels, fed a 1 kHz sine of amplitude 0.25.
struct ToneUnit {
    ToneUnit(AudioComponent component, UInt32 channels) : channels(channels) {
        EXPECT_EQ(AudioComponentInstanceNew(component, &unit), noErr);
        if (!unit) return;
        const AudioStreamBasicDescription format{kRate, kAudioFormatLinearPCM,
                                                 kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked |
                                                     kAudioFormatFlagIsNonInterleaved,
                                                 4, 1, 4, channels, 32, 0};
        for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
            EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &format, sizeof format), noErr);
        const UInt32 slice = kSlice;
        AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &slice, 4);
        AURenderCallbackStruct source{&feed, this};
        EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &source,
                                       sizeof source),
                  noErr);
        initialized = AudioUnitInitialize(unit);
    }
    ~ToneUnit() {
        if (unit) AudioComponentInstanceDispose(unit);
    }
    static OSStatus feed(void* context, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                         AudioBufferList* io) {
        auto* self = static_cast<ToneUnit*>(context);
        for (UInt32 b = 0; b < io->mNumberBuffers; ++b)
            for (UInt32 f = 0; f < frames; ++f)
                static_cast<float*>(io->mBuffers[b].mData)[f] =
                    float(0.25 * std::sin(2.0 * M_PI * 1000.0 * double(self->frame + f) / kRate));
        self->frame += frames;
        return noErr;
    }
    // The RMS level of each channel over the last half of seconds of output, in dB below full
    // scale; the allocations the renders of that half made land in allocations.
    std::vector<double> levels(double seconds, long* allocations = nullptr) {
        std::vector<std::vector<float>> out(channels, std::vector<float>(size_t(seconds * kRate) / kSlice * kSlice));
        std::vector<unsigned char> storage(offsetof(AudioBufferList, mBuffers) + channels * sizeof(AudioBuffer));
        auto* list = reinterpret_cast<AudioBufferList*>(storage.data());
        std::unique_ptr<AllocationCounter> counter;
        for (size_t at = 0; at + kSlice <= out[0].size(); at += kSlice) {
            if (!counter && at >= out[0].size() / 2) counter = std::make_unique<AllocationCounter>();
            list->mNumberBuffers = channels;
            for (UInt32 c = 0; c < channels; ++c) (&list->mBuffers[0])[c] = {1, kSlice * 4, out[c].data() + at};
            AudioTimeStamp t{};
            t.mSampleTime = double(at);
            t.mFlags = kAudioTimeStampSampleTimeValid;
            AudioUnitRenderActionFlags flags = 0;
            EXPECT_EQ(AudioUnitRender(unit, &flags, &t, 0, kSlice, list), noErr);
        }
        if (allocations) *allocations = counter ? counter->count() : -1;
        std::vector<double> dB;
        for (const auto& channel : out) {
            double sum = 0;
            for (size_t i = channel.size() / 2; i < channel.size(); ++i) sum += double(channel[i]) * channel[i];
            dB.push_back(10 * std::log10(sum / double(channel.size() - channel.size() / 2) + 1e-30));
        }
        return dB;
    }
    UInt32 channels;
    uint64_t frame = 0;
    AudioUnit unit = nullptr;
    OSStatus initialized = -1;
};

const double kToneDb = 20 * std::log10(0.25 / std::sqrt(2.0));

AudioUnitParameterInfo parameterInfo(AudioUnit unit, AudioUnitParameterID id) {
    AudioUnitParameterInfo info{};
    UInt32 size = sizeof info;
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, &info, &size), noErr);
    return info;
}

std::vector<AudioUnitParameterID> parameterList(AudioUnit unit) {
    UInt32 size = 0;
    AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size, nullptr);
    std::vector<AudioUnitParameterID> ids(size / 4);
    if (size) AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(), &size);
    return ids;
}

class DesktopPlugIns : public ::testing::Test {
protected:
    void SetUp() override {
        CoreAudioSimulation::reset();
        AudioToolboxSimulation::reset();
    }
    void TearDown() override { AudioToolboxSimulation::reset(); }
};

// Mono, side-chained and stereo effects, LV2 and VST3, on a stereo channel: each passes the tone
// on both channels (mono effects run once per channel, a side chain hears silence), and the
// renders that fit the layouts allocate nothing.
TEST_F(DesktopPlugIns, EffectsOfEveryBusLayoutPassAToneOnAStereoChannel) {
    Folder vst3("VST3_PATH", "/usr/lib/vst3", {"ZamEQ2.vst3", "ZamCompX2.vst3"});
    Folder lv2("LV2_PATH", "/usr/lib/lv2", {"ZamComp.lv2", "lowpass_iir-swh.lv2"});
    if (!vst3.missing.empty() || !lv2.missing.empty()) GTEST_SKIP() << "zam-plugins and swh-lv2 are not installed";
    struct Case {
        const char* name;
        const char* format;
        UInt32 channels;
    };
    for (const Case& c : {Case{"ZamEQ2", "VST3", 2}, Case{"ZamEQ2", "VST3", 1}, Case{"ZamCompX2", "VST3", 2},
                          Case{"ZamComp", "LV2", 2}, Case{"ZamCompX2", "VST3", 1}}) {
        SCOPED_TRACE(std::string(c.name) + " (" + c.format + ") on " + std::to_string(c.channels) + " channels");
        AudioComponent component = effectNamed(c.name, c.format);
        ASSERT_NE(component, nullptr);
        ToneUnit unit(component, c.channels);
        ASSERT_EQ(unit.initialized, noErr);
        long allocations = -1;
        for (double level : unit.levels(1.0, &allocations)) EXPECT_NEAR(level, kToneDb, 12.0) << "the tone passes";
        EXPECT_EQ(allocations, 0);
    }
}

// lilv's own reading of a plug-in's control ports: name to (minimum, maximum, default, properties).
struct Lv2InfoPort {
    double minimum = 0, maximum = 0, defaultValue = 0;
    std::string properties;
};
std::map<std::string, Lv2InfoPort> lv2info(const std::string& uri) {
    std::map<std::string, Lv2InfoPort> ports;
    FILE* pipe = popen(("lv2info '" + uri + "' 2>/dev/null").c_str(), "r");
    if (!pipe) return ports;
    std::string text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
    std::istringstream lines(text);
    std::string line, name;
    bool inProperties = false;
    while (std::getline(lines, line)) {
        const auto at = line.find_first_not_of(" \t");
        if (at == std::string::npos) continue;
        const std::string body = line.substr(at);
        auto value = [&body](const char* key) { return std::string(body.substr(std::string(key).size())); };
        const bool property = body.rfind("Properties:", 0) == 0;
        if (body.rfind("Name:", 0) == 0 && line.find("\t\t") == 0) name = value("Name:"), name = name.substr(name.find_first_not_of(' '));
        else if (body.rfind("Minimum:", 0) == 0) ports[name].minimum = std::stod(value("Minimum:"));
        else if (body.rfind("Maximum:", 0) == 0) ports[name].maximum = std::stod(value("Maximum:"));
        else if (body.rfind("Default:", 0) == 0) ports[name].defaultValue = std::stod(value("Default:"));
        else if (property || (inProperties && body.rfind("http", 0) == 0)) ports[name].properties += " " + body;
        inProperties = property || (inProperties && body.rfind("http", 0) == 0);
    }
    return ports;
}

// Ranges given in fractions of the rate are scaled by it (and follow a new rate); logarithmic
// controls are shown so; the filter at its defaults passes 1 kHz.
TEST_F(DesktopPlugIns, Lv2ControlsMatchLv2infoAtTheRunningRate) {
    Folder lv2("LV2_PATH", "/usr/lib/lv2", {"lowpass_iir-swh.lv2", "decimator-swh.lv2"});
    if (!lv2.missing.empty()) GTEST_SKIP() << "swh-lv2 is not installed";
    if (std::system("command -v lv2info >/dev/null 2>&1") != 0) GTEST_SKIP() << "lilv-utils (lv2info) is not installed";
    struct Case {
        const char* name;
        const char* uri;
    };
    // In process, and in an effect host (which reports them again once it runs at the rate).
    for (const bool hosted : {false, true})
    for (const Case& c : {Case{"Glame Lowpass Filter", "http://plugin.org.uk/swh-plugins/lowpass_iir"},
                          Case{"Decimator", "http://plugin.org.uk/swh-plugins/decimator"}}) {
        SCOPED_TRACE(std::string(c.name) + (hosted ? " in its host" : " in process"));
        AudioEffectHosts::setEnabled(hosted);
        struct Hosting {
            ~Hosting() { AudioEffectHosts::setEnabled(false); }
        } hosting;
        auto ready = [hosted](AudioUnit u) {
            if (!hosted) return true;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!AudioToolboxSimulation::effectHostReady(u) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return AudioToolboxSimulation::effectHostReady(u);
        };
        AudioComponent component = effectNamed(c.name, "LV2");
        ASSERT_NE(component, nullptr);
        const auto reference = lv2info(c.uri);
        ASSERT_FALSE(reference.empty());
        ToneUnit unit(component, 1);
        ASSERT_EQ(unit.initialized, noErr);
        ASSERT_TRUE(ready(unit.unit));
        size_t scaled = 0;
        for (AudioUnitParameterID id : parameterList(unit.unit)) {
            const AudioUnitParameterInfo info = parameterInfo(unit.unit, id);
            const auto it = reference.find(info.name);
            ASSERT_NE(it, reference.end()) << info.name;
            const bool sampleRate = it->second.properties.find("lv2core#sampleRate") != std::string::npos;
            const bool logarithmic = it->second.properties.find("port-props#logarithmic") != std::string::npos;
            const double scale = sampleRate ? kRate : 1.0;
            scaled += sampleRate;
            EXPECT_NEAR(info.minValue, it->second.minimum * scale, 1e-3 * scale) << info.name;
            EXPECT_NEAR(info.maxValue, it->second.maximum * scale, 1e-3 * scale) << info.name;
            EXPECT_NEAR(info.defaultValue, it->second.defaultValue * scale, 1e-3 * scale) << info.name;
            EXPECT_EQ((info.flags & kAudioUnitParameterFlag_DisplayLogarithmic) != 0, logarithmic) << info.name;
            // The values at the running rate come with the host's description at it, handed to
            // the unit a moment after the description on a slow (sanitized, busy) machine.
            AudioUnitParameterValue value = -1;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            do {
                AudioUnitGetParameter(unit.unit, id, kAudioUnitScope_Global, 0, &value);
                if (std::fabs(value - info.defaultValue) <= 1e-3 * scale) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            } while (std::chrono::steady_clock::now() < until);
            EXPECT_NEAR(value, info.defaultValue, 1e-3 * scale) << "a new effect starts at its default";
        }
        EXPECT_GT(scaled, 0u) << "each has a control in fractions of the rate";
        if (std::string(c.name) == "Glame Lowpass Filter") {
            EXPECT_NEAR(unit.levels(1.0)[0], kToneDb, 1.0) << "at its defaults the filter passes 1 kHz";
            // Another rate: the range follows it.
            AudioUnitUninitialize(unit.unit);
            const AudioStreamBasicDescription format{44100, kAudioFormatLinearPCM,
                                                     kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked |
                                                         kAudioFormatFlagIsNonInterleaved,
                                                     4, 1, 4, 1, 32, 0};
            for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
                ASSERT_EQ(AudioUnitSetProperty(unit.unit, kAudioUnitProperty_StreamFormat, scope, 0, &format, sizeof format),
                          noErr);
            ASSERT_EQ(AudioUnitInitialize(unit.unit), noErr);
            ASSERT_TRUE(ready(unit.unit));
            EXPECT_NEAR(parameterInfo(unit.unit, 0).maxValue, 0.45 * 44100, 1.0);
        }
    }
}

// A VST3 meter is read-only and cannot be set; the parameter's own texts are shown. Parameters
// the plug-in hides (its framework's "Sample Rate" and "Buffer Size", which its separate
// controller keeps at a rate of its own) are not listed. Setting a value allocates nothing (an
// effect host sets them on its render thread).
TEST_F(DesktopPlugIns, Vst3MetersAreReadOnly) {
    Folder vst3("VST3_PATH", "/usr/lib/vst3", {"ZamCompX2.vst3"});
    if (!vst3.missing.empty()) GTEST_SKIP() << "zam-plugins is not installed";
    AudioComponent component = effectNamed("ZamCompX2", "VST3");
    ASSERT_NE(component, nullptr);
    ToneUnit unit(component, 2);
    ASSERT_EQ(unit.initialized, noErr);
    size_t writable = 0;
    bool meter = false;
    for (AudioUnitParameterID id : parameterList(unit.unit)) {
        const AudioUnitParameterInfo info = parameterInfo(unit.unit, id);
        SCOPED_TRACE(info.name);
        EXPECT_NE(std::string(info.name), "Sample Rate");
        EXPECT_NE(std::string(info.name), "Buffer Size");
        AudioUnitParameterValue value = 0;
        ASSERT_EQ(AudioUnitGetParameter(unit.unit, id, kAudioUnitScope_Global, 0, &value), noErr);
        long allocations = 0;
        OSStatus set = noErr;
        {
            AllocationCounter counter;
            set = AudioUnitSetParameter(unit.unit, id, kAudioUnitScope_Global, 0, value, 0);
            allocations = counter.count();
        }
        EXPECT_EQ(allocations, 0) << "allocations setting its value";
        if (info.flags & kAudioUnitParameterFlag_IsWritable) {
            EXPECT_EQ(set, noErr);
            ++writable;
            continue;
        }
        meter = meter || std::string(info.name) == "Gain Reduction";
        EXPECT_TRUE(info.flags & kAudioUnitParameterFlag_IsReadable);
        EXPECT_NE(set, noErr);
    }
    EXPECT_TRUE(meter) << "its gain reduction meter is read-only";
    EXPECT_GE(writable, 5u);
}

// A mono VST3 effect on a stereo chain runs once per channel in its host; a setting changed
// through the unit is in the state its host reports a moment later (so the configuration takes
// it), and that state gives another instance the setting.
TEST_F(DesktopPlugIns, AMonoVst3EffectInAHostReportsItsSettingsInItsState) {
    Folder vst3("VST3_PATH", "/usr/lib/vst3", {"ZamEQ2.vst3"});
    if (!vst3.missing.empty()) GTEST_SKIP() << "zam-plugins is not installed";
    AudioComponent component = effectNamed("ZamEQ2", "VST3");
    ASSERT_NE(component, nullptr);
    AudioEffectHosts::setEnabled(true);
    struct Hosting {
        ~Hosting() { AudioEffectHosts::setEnabled(false); }
    } hosting;
    auto eventually = [](const std::function<bool()>& condition) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return condition();
    };
    ToneUnit unit(component, 2);
    ASSERT_EQ(unit.initialized, noErr);
    ASSERT_TRUE(eventually([&] { return AudioToolboxSimulation::effectHostReady(unit.unit); }));
    AudioUnitParameterID changed = ~0u;
    AudioUnitParameterInfo info{};
    for (AudioUnitParameterID id : parameterList(unit.unit)) {
        info = parameterInfo(unit.unit, id);
        // A setting of its own (its program number is kept apart from the state).
        if ((info.flags & kAudioUnitParameterFlag_IsWritable) && info.maxValue > info.defaultValue &&
            std::string(info.name).find("Program") == std::string::npos) {
            changed = id;
            break;
        }
    }
    ASSERT_NE(changed, ~0u);
    const uint32_t before = AudioEffectHosts::stateSerial(unit.unit);
    ASSERT_EQ(AudioUnitSetParameter(unit.unit, changed, kAudioUnitScope_Global, 0, info.maxValue, 0), noErr);
    unit.levels(0.2);  // rendered, as its chain is: a VST3 processor takes a value in its next cycle
    ASSERT_TRUE(eventually([&] { return AudioEffectHosts::stateSerial(unit.unit) != before; }))
        << "its host reports a state with the change";
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    ASSERT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size),
              noErr);
    ToneUnit copy(component, 2);
    ASSERT_EQ(AudioUnitSetProperty(copy.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, sizeof state),
              noErr);
    CFRelease(state);
    ASSERT_TRUE(eventually([&] { return AudioToolboxSimulation::effectHostReady(copy.unit); }));
    EXPECT_TRUE(eventually([&] {
        AudioUnitParameterValue v = 0;
        return AudioUnitGetParameter(copy.unit, changed, kAudioUnitScope_Global, 0, &v) == noErr &&
               std::fabs(v - info.maxValue) < 1e-3f * std::max(1.0f, std::fabs(info.maxValue));
    })) << "the setting travels in the state: " << info.name;
}

// Both builds of one plug-in are there under their own codes; the registry tells their formats.
TEST_F(DesktopPlugIns, TheTwoBuildsOfOnePlugInAreToldApart) {
    Folder vst3("VST3_PATH", "/usr/lib/vst3", {"ZamComp.vst3"});
    Folder lv2("LV2_PATH", "/usr/lib/lv2", {"ZamComp.lv2"});
    if (!vst3.missing.empty() || !lv2.missing.empty()) GTEST_SKIP() << "zam-plugins is not installed";
    AudioComponent asLv2 = effectNamed("ZamComp", "LV2"), asVst3 = effectNamed("ZamComp", "VST3");
    ASSERT_NE(asLv2, nullptr);
    ASSERT_NE(asVst3, nullptr);
    EXPECT_NE(asLv2, asVst3);
}

// What no package shows, in a fixture of our own: a log control from 0, a unit only the
// vocabulary names, an atom port asking for a larger buffer than the host's (it plays only with
// one), described as the scanner does and run on a stereo channel.
TEST_F(DesktopPlugIns, AnEffectAskingForALargeBufferGetsItAndItsListingCarriesScalesAndUnits) {
    const fs::path folder = PathFromProgram(TEST_PROBE_LV2_FOLDER);
    const std::string listing = AudioToolboxInternal::lv2DescribeBundle((folder / "buffer-probe.lv2").string());
    auto fields = [&listing](const std::string& symbol) {
        std::istringstream lines(listing);
        std::vector<std::string> f;
        for (std::string line; std::getline(lines, line);)
            if (line.find("port\t") == 0 && line.find("\t" + symbol + "\t") != std::string::npos) {
                std::istringstream in(line);
                for (std::string s; std::getline(in, s, '\t');) f.push_back(s);
            }
        return f;
    };
    ASSERT_NE(listing.find("plugin\turn:tessaro-test:buffer-probe"), std::string::npos) << listing;
    const auto level = fields("level"), pressure = fields("pressure"), notify = fields("notify");
    ASSERT_EQ(level.size(), 16u);
    EXPECT_EQ(level[10], "1") << "logarithmic from 0";
    ASSERT_EQ(pressure.size(), 16u);
    if (fs::exists("/usr/lib/lv2/units.lv2/units.ttl")) {
        EXPECT_EQ(pressure[12], "bars") << "the vocabulary's symbol";
    }
    ASSERT_EQ(notify.size(), 16u);
    EXPECT_EQ(notify[14], "65536");

    setenv("LV2_PATH", folder.c_str(), 1);
    AudioComponent probe = effectNamed("Buffer Probe", "LV2");
    ASSERT_NE(probe, nullptr);
    ToneUnit unit(probe, 2);
    ASSERT_EQ(unit.initialized, noErr);
    for (double level : unit.levels(0.5)) EXPECT_NEAR(level, kToneDb, 0.01) << "its buffer is as large as it asks";
    const AudioUnitParameterInfo info = parameterInfo(unit.unit, 2);
    EXPECT_TRUE(info.flags & kAudioUnitParameterFlag_DisplayLogarithmic);
    EXPECT_EQ(info.minValue, 0.0f);
    setenv("LV2_PATH", "", 1);
}

}  // namespace desktopplugins
