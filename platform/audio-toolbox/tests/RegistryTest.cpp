// The registry: order, names, in-process effects, plug-in bundles (Loopkeep among them) and the
// bundles it refuses.

#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/Simulation.h"
#include "audio-toolbox/tests/LogLines.h"
#include "core-audio/Simulation.h"
#include "core-foundation/CoreFoundation.h"
#include "portable-core/tests/SourceTree.h"
#include "stand-in-log/StandInLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Returns the string as UTF-8. The buffer is sized for the worst case of the encoding plus one
// byte for the terminator, so CFStringGetCString has room for what it writes; if the conversion
// still fails, the result is an empty string.
std::string text(CFStringRef s) {
    std::vector<char> buf(size_t(CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8)) + 1);
    return CFStringGetCString(s, buf.data(), CFIndex(buf.size()), kCFStringEncodingUTF8) ? buf.data() : "";
}

// Unpacks a four-character code from the highest byte down, the order in which FourCC literals
// read: 0x61756678 gives 0x61, 0x75, 0x66, 0x78, which is "aufx".
std::string code(OSType c) {
    return {char(c >> 24), char(c >> 16), char(c >> 8), char(c)};
}

std::string nameOf(AudioComponent c) {
    CFStringRef name = nullptr;
    if (AudioComponentCopyName(c, &name) != noErr) return "<none>";
    std::string s = text(name);
    CFRelease(name);
    return s;
}

// The identifier the plug-in manager builds: "/audiounit/type/subtype/manufacturer/name".
std::string identifierOf(AudioComponent c) {
    // Starts zeroed, so a failed lookup would give codes of four NUL characters rather than stray
    // memory.
    AudioComponentDescription d{};
    AudioComponentGetDescription(c, &d);
    return "/audiounit/" + code(d.componentType) + "/" + code(d.componentSubType) + "/" +
           code(d.componentManufacturer) + "/" + nameOf(c);
}

// Lists the registry in its own order. The all-zero description matches every component, and each
// search resumes after the component found last, until null ends the loop.
std::vector<AudioComponent> walk() {
    std::vector<AudioComponent> all;
    AudioComponentDescription any{};
    for (AudioComponent c = AudioComponentFindNext(nullptr, &any); c; c = AudioComponentFindNext(c, &any)) all.push_back(c);
    return all;
}

// Compares whole identifiers, so type, subtype, manufacturer and name must all agree. Returns null
// when nothing matches, which callers have to check before they make an instance.
AudioComponent byIdentifier(const std::string& id) {
    for (AudioComponent c : walk())
        if (identifierOf(c) == id) return c;
    return nullptr;
}

// A gain effect with one parameter and four state bytes (the gain).
struct GainEffect {
    // Unity gain until a parameter or state is set, so a fresh instance leaves the samples as they
    // are. The tests rely on this default to tell restored state from an untouched instance.
    float gain = 1.0f;
    bool bypass = false;
};
// The function table for GainEffect. Its entries are matched by position, so their order must
// follow the interface struct. The lambdas capture nothing, which lets them convert to plain
// function pointers; each gets at its object by casting the opaque instance pointer back. The
// table has static storage, so its address stays valid for as long as a test has it registered.
const AudioComponentPlugInInterface kGainTable{
    AUDIO_COMPONENT_PLUGIN_INTERFACE_VERSION,
    [] { return reinterpret_cast<AudioComponentPlugInInstance*>(new GainEffect()); },
    [](AudioComponentPlugInInstance* i) { delete reinterpret_cast<GainEffect*>(i); },
    [](AudioComponentPlugInInstance*, double, uint32_t, uint32_t) -> int32_t { return 0; },
    [](AudioComponentPlugInInstance* i, float* const* ch, uint32_t n, uint32_t frames) {
        auto* e = reinterpret_cast<GainEffect*>(i);
        // Samples are processed in place, so returning early leaves the input in the buffers as
        // the output.
        if (e->bypass) return;
        for (uint32_t c = 0; c < n; ++c)
            for (uint32_t f = 0; f < frames; ++f) ch[c][f] *= e->gain;
    },
    [](AudioComponentPlugInInstance*) -> uint32_t { return 1; },
    [](AudioComponentPlugInInstance*, uint32_t, char* buf, size_t size) -> size_t {
        // The write is bounded by the caller's size, while the returned 4 is the full length of
        // "Gain" without its terminator.
        std::snprintf(buf, size, "Gain");
        return 4;
    },
    [](AudioComponentPlugInInstance* i, uint32_t) { return reinterpret_cast<GainEffect*>(i)->gain; },
    [](AudioComponentPlugInInstance* i, uint32_t, float v) { reinterpret_cast<GainEffect*>(i)->gain = v; },
    [](AudioComponentPlugInInstance*, AudioComponentPlugInParameterListener, void*) {},
    [](AudioComponentPlugInInstance* i, int32_t b) { reinterpret_cast<GainEffect*>(i)->bypass = b != 0; },
    [](AudioComponentPlugInInstance* i) -> int32_t { return reinterpret_cast<GainEffect*>(i)->bypass; },
    [](AudioComponentPlugInInstance* i, void* buf, size_t cap) -> size_t {
        // The size is returned whether or not anything is copied, so a call with a null or short
        // buffer works as a question about how much room is needed. The four bytes are the raw
        // float.
        if (buf && cap >= 4) std::memcpy(buf, &reinterpret_cast<GainEffect*>(i)->gain, 4);
        return 4;
    },
    [](AudioComponentPlugInInstance* i, const void* data, size_t size) {
        // State of any other length is ignored and the present gain stays.
        if (size == 4) std::memcpy(&reinterpret_cast<GainEffect*>(i)->gain, data, 4);
    },    nullptr,
    nullptr,
    nullptr,
};

// Gives the tests a registry without the components or folders that an earlier test added. It is
// reset on both sides of a test, so nothing registered here outlives the test that did it.
class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        CoreAudioSimulation::reset();
        AudioToolboxSimulation::reset();
    }
    void TearDown() override { AudioToolboxSimulation::reset(); }
};

// Checks that enumeration keeps registration order across types (effect, instrument, music effect
// are not regrouped), and how a description with zero and non-zero fields selects components.
TEST_F(Registry, ListsBuiltInsThenInProcessThenBundlesInOrder) {
    AudioToolboxSimulation::registerComponent({FourCC("aufx"), FourCC("TstA"), FourCC("Test"), 0, 0}, "Test: Alpha");
    AudioToolboxSimulation::registerComponent({FourCC("aumu"), FourCC("TstB"), FourCC("Test"), 0, 0}, "Test: Synth");
    AudioToolboxSimulation::registerComponent({FourCC("aumf"), FourCC("TstC"), FourCC("Test"), 0, 0}, "Test: Music");
    std::vector<std::string> names;
    for (AudioComponent c : walk()) {
        AudioComponentDescription d{};
        AudioComponentGetDescription(c, &d);
        // Registered version-3 classes last as long as the process; other tests may have made one.
        if (!(d.componentFlags & kAudioComponentFlag_IsV3AudioUnit)) names.push_back(nameOf(c));
    }
    // Eight names have a fixed place, five built-in and three registered above; the ninth stands
    // for at least one bundle after them. The assertion also guards the iterator arithmetic on the
    // next line.
    ASSERT_GE(names.size(), 9u);
    const std::vector<std::string> first(names.begin(), names.begin() + 8);
    EXPECT_EQ(first, (std::vector<std::string>{"Apple: AUHAL", "Apple: AUConverter", "Apple: AUVarispeed",
                                               "Apple: AUTimePitch", "Apple: AUMultiChannelMixer", "Test: Alpha", "Test: Synth",
                                               "Test: Music"}));

    // Zero fields match anything; the others must match exactly.
    AudioComponentDescription music{FourCC("aumf"), 0, 0, 0, 0};
    AudioComponent c = AudioComponentFindNext(nullptr, &music);
    EXPECT_EQ(nameOf(c), "Test: Music");
    // Continuing from the one match ends the search, so the non-zero type really filters: the
    // "aufx" and "aumu" entries are not returned.
    EXPECT_EQ(AudioComponentFindNext(c, &music), nullptr);
    AudioComponentDescription mixer{kAudioUnitType_Mixer, kAudioUnitSubType_MultiChannelMixer, kAudioUnitManufacturer_Apple, 0, 0};
    EXPECT_EQ(AudioComponentCount(&mixer), 1u);
    // The type alone would match "Test: Alpha"; the unknown subtype has to rule it out.
    AudioComponentDescription none{FourCC("aufx"), FourCC("Nope"), 0, 0, 0};
    EXPECT_EQ(AudioComponentFindNext(nullptr, &none), nullptr);

    // After a reset the in-process components are gone.
    AudioToolboxSimulation::reset();
    EXPECT_EQ(AudioComponentFindNext(nullptr, &music), nullptr);
}

// Takes one in-process effect through its life: register, find, instantiate, set parameters,
// render, bypass, then carry its state to a second instance.
TEST_F(Registry, InProcessEffectRendersWithItsParameterBypassAndState) {
    const AudioComponentDescription desc{FourCC("aufx"), FourCC("Gain"), FourCC("Test"), 0, 0};
    AudioToolboxSimulation::registerComponent(desc, "Test: Gain", 3, &kGainTable);
    AudioComponent c = AudioComponentFindNext(nullptr, &desc);
    ASSERT_NE(c, nullptr);
    UInt32 version = 0;
    AudioComponentGetVersion(c, &version);
    EXPECT_EQ(version, 3u);
    AudioUnit unit = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(c, &unit), noErr);

    AudioUnitParameterInfo info{};
    UInt32 size = sizeof info;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 0, &info, &size), noErr);
    EXPECT_STREQ(info.name, "Gain");
    // Sets the gain that the rest of the test counts on. The two calls below must fail and leave
    // it at 0.25: one value is out of range, and parameter 1 does not exist because the table
    // reports a single parameter.
    EXPECT_EQ(AudioUnitSetParameter(unit, 0, kAudioUnitScope_Global, 0, 0.25f, 0), noErr);
    EXPECT_EQ(AudioUnitSetParameter(unit, 0, kAudioUnitScope_Global, 0, 2.0f, 0), kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(AudioUnitSetParameter(unit, 1, kAudioUnitScope_Global, 0, 0.5f, 0), kAudioUnitErr_InvalidParameter);

    // The input source fills every buffer with 0.5 on each pull. It needs no context, so its
    // reference pointer is null.
    AURenderCallbackStruct source{[](void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                                     AudioBufferList* io) -> OSStatus {
                                      for (UInt32 b = 0; b < io->mNumberBuffers; ++b)
                                          for (UInt32 f = 0; f < frames; ++f) static_cast<float*>(io->mBuffers[b].mData)[f] = 0.5f;
                                      return noErr;
                                  },
                                  nullptr};
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &source, sizeof source), noErr);
    ASSERT_EQ(AudioUnitInitialize(unit), noErr);
    std::vector<float> left(256), right(256);
    // AudioBufferList declares room for one buffer, so a stereo list needs storage measured by
    // hand: the offset of the array plus two AudioBuffer entries.
    std::vector<UInt8> storage(offsetof(AudioBufferList, mBuffers) + 2 * sizeof(AudioBuffer));
    auto* list = reinterpret_cast<AudioBufferList*>(storage.data());
    auto render = [&] {
        // The list is filled in afresh for each call, so one render does not depend on what the
        // previous one left in it. Each buffer holds one channel of 256 floats, which is 1024
        // bytes.
        list->mNumberBuffers = 2;
        list->mBuffers[0] = {1, 1024, left.data()};
        (&list->mBuffers[0])[1] = {1, 1024, right.data()};
        AudioTimeStamp t{};
        t.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        return AudioUnitRender(unit, &flags, &t, 0, 256, list);
    };
    ASSERT_EQ(render(), noErr);
    // 0.5 from the source times the gain of 0.25 is 0.125. These values are exact in binary
    // floating point, so plain equality is sound. The second check covers the other channel and
    // the last frame.
    EXPECT_EQ(left[10], 0.125f);
    EXPECT_EQ(right[255], 0.125f);
    const UInt32 on = 1;
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &on, 4), noErr);
    ASSERT_EQ(render(), noErr);
    // The buffers held 0.125 after the first render, so 0.5 shows that the source was pulled again
    // and the gain was skipped.
    EXPECT_EQ(left[10], 0.5f);

    // Class info carries the state bytes and refuses another unit's.
    CFPropertyListRef state = nullptr;
    size = sizeof state;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size), noErr);
    AudioUnit second = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(c, &second), noErr);
    ASSERT_EQ(AudioUnitSetProperty(second, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, sizeof state), noErr);
    float gain = 0;
    AudioUnitGetParameter(second, 0, kAudioUnitScope_Global, 0, &gain);
    // A new GainEffect starts at 1.0, so 0.25 can only have come through the class info.
    EXPECT_EQ(gain, 0.25f);
    AudioComponentDescription conv{kAudioUnitType_FormatConverter, kAudioUnitSubType_AUConverter, kAudioUnitManufacturer_Apple, 0, 0};
    AudioUnit converter = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &conv), &converter), noErr);
    // The state names the gain effect's component, so a unit of another type must reject it
    // instead of taking in bytes that mean nothing to it.
    EXPECT_EQ(AudioUnitSetProperty(converter, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, sizeof state),
              kAudioUnitErr_InvalidPropertyValue);
    // The getter handed over a reference, and it is dropped only after the last unit has been
    // offered the state.
    CFRelease(state);
    AudioComponentInstanceDispose(converter);
    AudioComponentInstanceDispose(second);
    AudioComponentInstanceDispose(unit);
}

// Does with a plug-in loaded from a real bundle what the test above does with a function table:
// finds it by identifier, reads its parameters, and passes its state through serialised bytes.
TEST_F(Registry, FindsTheLoopkeepBundleListsItsParametersAndRoundTripsItsState) {
    AudioComponent c = byIdentifier("/audiounit/aufx/Dado/Manu/Norvane: Norvane Sample Recorder");
    ASSERT_NE(c, nullptr) << "the built plug-in folder beside the test program holds Loopkeep.component";
    AudioUnit unit = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(c, &unit), noErr);

    UInt32 size = 0;
    ASSERT_EQ(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size, nullptr), noErr);
    // The property size is in bytes and each parameter ID takes four, so the list is measured
    // first and then fetched.
    std::vector<AudioUnitParameterID> ids(size / 4);
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(), &size), noErr);
    std::vector<std::string> names;
    for (AudioUnitParameterID id : ids) {
        AudioUnitParameterInfo info{};
        UInt32 infoSize = sizeof info;
        ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, &info, &infoSize), noErr);
        names.push_back(info.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Recording", "Playing", "Has recording", "Reset recording", "Position",
                                               "Save file", "Bypass", "Reset Playhead"}));

    // Bypass through the property reaches the plug-in's own parameter.
    const UInt32 on = 1;
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &on, 4), noErr);
    float bypass = 0;
    // Parameter 6 is "Bypass", counting from zero in the list of names above.
    AudioUnitGetParameter(unit, 6, kAudioUnitScope_Global, 0, &bypass);
    EXPECT_EQ(bypass, 1.0f);

    // Class info as the mixing engine stores it: a binary property list, read back into a new instance.
    CFPropertyListRef info = nullptr;
    size = sizeof info;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &info, &size), noErr);
    // Going through bytes proves that the class info holds nothing but property-list types; an
    // object of any other kind could not be written out.
    CFDataRef bytes = CFPropertyListCreateData(nullptr, info, kCFPropertyListBinaryFormat_v1_0, 0, nullptr);
    ASSERT_NE(bytes, nullptr);
    CFPropertyListRef restored = CFPropertyListCreateWithData(nullptr, bytes, kCFPropertyListImmutable, nullptr, nullptr);
    ASSERT_NE(restored, nullptr);
    AudioUnit second = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(c, &second), noErr);
    ASSERT_EQ(AudioUnitSetProperty(second, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &restored, sizeof restored), noErr);
    AudioUnitGetParameter(second, 6, kAudioUnitScope_Global, 0, &bypass);
    EXPECT_EQ(bypass, 1.0f);
    CFPropertyListRef again = nullptr;
    size = sizeof again;
    ASSERT_EQ(AudioUnitGetProperty(second, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &again, &size), noErr);
    // Compares by content, not by pointer: the second instance must report the same state as the
    // first after the round trip.
    EXPECT_TRUE(CFEqual(again, info));
    // All four are references this test owns. The casts give the list a single element type.
    for (CFTypeRef r : {CFTypeRef(info), CFTypeRef(bytes), CFTypeRef(restored), CFTypeRef(again)}) CFRelease(r);
    AudioComponentInstanceDispose(second);
    AudioComponentInstanceDispose(unit);
}

// Creates the smallest bundle the registry looks at, a Contents folder with an Info.plist. The
// text is written by length, so an embedded NUL survives, and the temporary stream closes at the
// end of the statement, so the file is complete on return.
void writeBundle(const std::filesystem::path& folder, const std::string& bundle, const std::string& infoPlist) {
    const auto contents = folder / bundle / "Contents";
    std::filesystem::create_directories(contents);
    std::ofstream(contents / "Info.plist", std::ios::binary).write(infoPlist.data(), std::streamsize(infoPlist.size()));
}

// Describes one component with a fixed type, subtype and manufacturer (aufx, Fake, Test); the name
// tells the bundles apart. Arguments go into the XML as they are, so they must not contain markup
// characters.
std::string infoPlist(const std::string& executable, const std::string& name, const std::string& factory) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleExecutable</key><string>" + executable + "</string>"
           "<key>AudioComponents</key><array><dict>"
           "<key>type</key><string>aufx</string><key>subtype</key><string>Fake</string>"
           "<key>manufacturer</key><string>Test</string><key>name</key><string>" + name + "</string>"
           "<key>factoryFunction</key><string>" + factory + "</string><key>version</key><integer>7</integer>"
           "</dict></array></dict></plist>";
}

// Each bundle differs in one way: an executable path that climbs out of the bundle, a factory name
// that is not a plain identifier, contents that are no property list, and a well-formed
// description whose library does not exist. Only the last may be listed.
TEST_F(Registry, RefusesBundlesThatCouldReachOutsideThemselves) {
    // The process ID keeps runs that happen at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("at-bundles-" + std::to_string(::getpid()));
    writeBundle(folder, "A.component", infoPlist("../../../tmp/evil", "Test: Escaping", "Factory"));
    writeBundle(folder, "B.component", infoPlist("Fake", "Test: Bad factory", "dlopen; rm"));
    writeBundle(folder, "C.component", "not a property list");
    writeBundle(folder, "D.component", infoPlist("Missing", "Test: No library", "Factory"));
    AudioToolboxSimulation::addComponentFolder(folder.string());
    std::vector<std::string> names;
    for (AudioComponent c : walk()) names.push_back(nameOf(c));
    EXPECT_EQ(std::count(names.begin(), names.end(), "Test: Escaping"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Test: Bad factory"), 0);
    // Listing goes by Info.plist alone, so a missing library does not hide the component. This
    // must hold before the search below, which needs a component to find.
    ASSERT_EQ(std::count(names.begin(), names.end(), "Test: No library"), 1);
    // Listed, but its code cannot be loaded: an error, not a crash.
    AudioComponentDescription fake{FourCC("aufx"), FourCC("Fake"), FourCC("Test"), 0, 0};
    AudioUnit unit = nullptr;
    EXPECT_NE(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &fake), &unit), noErr);
    EXPECT_EQ(unit, nullptr);
    std::filesystem::remove_all(folder);
}

// No folder is added here: the registry has to look in the data home by itself, and has to notice
// a bundle that appears or goes between two walks.
TEST_F(Registry, FindsBundlesInTheUserComponentFolder) {
    const char* data = std::getenv("XDG_DATA_HOME");
    // Building a path from a null pointer is undefined, so the test stops here when the variable
    // is not set.
    ASSERT_NE(data, nullptr) << "the test runs with a data home of its own";
    const auto folder = std::filesystem::path(data) / "Audio" / "Plug-Ins" / "Components";
    writeBundle(folder, "Store.component", infoPlist("Store", "Vendor: Downloaded", "Factory"));
    std::vector<std::string> names;
    for (AudioComponent c : walk()) names.push_back(nameOf(c));
    EXPECT_EQ(std::count(names.begin(), names.end(), "Vendor: Downloaded"), 1);
    std::filesystem::remove_all(folder / "Store.component");
    names.clear();
    for (AudioComponent c : walk()) names.push_back(nameOf(c));
    EXPECT_EQ(std::count(names.begin(), names.end(), "Vendor: Downloaded"), 0) << "a walk sees removed bundles go";
}

// One malformed bundle in the user's folder (a NUL inside a string of its Info.plist, which
// the property-list library cannot read as a C string; or an empty Info.plist) is skipped with
// a log line, and the bundles beside it are still found.
TEST_F(Registry, ABundleWhoseInfoCannotBeReadIsSkippedWithALogLine) {
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr) << "the test runs with a data home of its own";
    const auto folder = std::filesystem::path(data) / "Audio" / "Plug-Ins" / "Components";
    std::string withNul = infoPlist("Broken", "Vendor: Broken", "Factory");
    // The first "Broken" is the executable's name, which becomes "Bro", a NUL, then "ken". The
    // component's own name further on is unchanged.
    withNul.insert(withNul.find("Broken") + 3, 1, '\0');
    writeBundle(folder, "Broken.component", withNul);
    writeBundle(folder, "Empty.component", "");
    writeBundle(folder, "Good.component", infoPlist("Good", "Vendor: Good", "Factory"));
    std::vector<std::string> names;
    RegistryLogLines log;
    for (AudioComponent c : walk()) names.push_back(nameOf(c));
    EXPECT_EQ(std::count(names.begin(), names.end(), "Vendor: Good"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Vendor: Broken"), 0);
    // The walk searches once per component and once more to reach the end, yet the message is
    // expected a single time, so one bad bundle does not repeat itself in the log.
    EXPECT_EQ(log.count("Broken.component: Info.plist is not a property list"), 1);
    EXPECT_EQ(log.count("Empty.component: Info.plist cannot be read"), 1);
    for (const char* bundle : {"Broken.component", "Empty.component", "Good.component"})
        std::filesystem::remove_all(folder / bundle);
}

// A bundle's code is loaded only when others cannot write to it or to a folder above it, and
// when it belongs to this user or to root.
TEST_F(Registry, CodeIsLoadedOnlyFromFilesOthersCannotChange) {
    namespace fs = std::filesystem;
    // mkdtemp replaces the X characters in place, so the template has to be a writable string. It
    // creates the folder with access for its owner alone.
    std::string pattern = (fs::temp_directory_path() / "at-trust-XXXXXX").string();
    const fs::path folder = mkdtemp(pattern.data());
    // Works on a copy, so the changes of mode and owner below do not touch the built bundle that
    // other tests load.
    fs::copy(PathFromProgram(LOOPKEEP_COMPONENT_BUNDLE), folder / "Loopkeep.component", fs::copy_options::recursive);
    const fs::path contents = folder / "Loopkeep.component" / "Contents";
    fs::path library;
    // Looks for the library by its extension, so the test does not depend on the folder layout
    // inside the bundle.
    for (const auto& e : fs::recursive_directory_iterator(contents)) {
        if (e.path().extension() == ".so") library = e.path();
    }
    ASSERT_FALSE(library.empty());
    AudioToolboxSimulation::addComponentFolder(folder.string());
    const AudioComponentDescription recorder{FourCC("aufx"), FourCC("Dado"), FourCC("Manu"), 0, 0};
    // One change that must make loading fail: permission bits to add to a path, an owner to give
    // it, or both.
    struct Case {
        const char* what;
        fs::path path;
        fs::perms added;
        uid_t owner;  // 0: unchanged
    };
    const Case cases[] = {
        {"a folder others may write to", contents, fs::perms::others_write, 0},
        {"a library its group may write to", library, fs::perms::group_write, 0},
        {"a library of another user", library, fs::perms::none, 54321},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The owner is noted before any change so that it can be put back after the case.
        const uid_t before = [&] {
            struct stat st {};
            stat(c.path.c_str(), &st);
            return st.st_uid;
        }();
        // The group argument of -1 leaves the group alone. Without the right to change owners this
        // case is skipped, while the two permission cases still run.
        if (c.owner != 0 && chown(c.path.c_str(), c.owner, uid_t(-1)) != 0) continue;  // only root may give files away
        fs::permissions(c.path, c.added, fs::perm_options::add);
        RegistryLogLines log;
        AudioComponent component = AudioComponentFindNext(nullptr, &recorder);
        ASSERT_NE(component, nullptr);
        AudioUnit unit = nullptr;
        // The component is still found; the refusal comes when its code is needed. The log line
        // names the copied library, so the failure is tied to that file.
        EXPECT_NE(AudioComponentInstanceNew(component, &unit), noErr);
        EXPECT_EQ(unit, nullptr);
        EXPECT_EQ(log.count(library.string() + " is not loaded"), 1);
        // Each case undoes its change. Otherwise the next one could be refused for this reason
        // instead of its own, and the final load would fail.
        fs::permissions(c.path, c.added, fs::perm_options::remove);
        if (c.owner != 0) {
            ASSERT_EQ(chown(c.path.c_str(), before, uid_t(-1)), 0);
        }
    }
    AudioUnit unit = nullptr;
    // With everything put back the same bundle loads, which shows that the refusals came from the
    // modes and owner and not from a broken copy.
    ASSERT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &recorder), &unit), noErr);
    AudioComponentInstanceDispose(unit);
    fs::remove_all(folder);
}

}  // namespace
