// Plug-in folders with hostile bundles (tests/hostile/make_hostile_plugins.py): no description or
// library stops the scan or the process, the good effects are listed (a broken copy of a URI does
// not hide the complete one), failures are stored and the next start answers from what was
// stored; an instance reads only the bundle that was described; stored LV2 states that lilv
// cannot take are refused before it sees them.

#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/InstalledPlugIns.h"
#include "audio-toolbox/tests/ComponentName.h"
#include "audio-toolbox/Lv2StateCheck.h"
#include "audio-toolbox/Simulation.h"
#include "audio-toolbox/tests/LogLines.h"
#include "audio-toolbox/tests/PlugInFolderTest.h"
#include "core-audio/Simulation.h"
#include "core-foundation/CoreFoundation.h"
#include "portable-core/tests/SourceTree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <iterator>
#include <mutex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace hostilebundles {

namespace fs = std::filesystem;

std::vector<std::string> effectNames() {
    std::vector<std::string> names;
    const AudioComponentDescription fx{kAudioUnitType_Effect, 0, 0, 0, 0};
    for (AudioComponent c = AudioComponentFindNext(nullptr, &fx); c; c = AudioComponentFindNext(c, &fx))
        names.push_back(componentName(c));
    return names;
}

AudioComponent named(const std::string& name) {
    const AudioComponentDescription fx{kAudioUnitType_Effect, 0, 0, 0, 0};
    for (AudioComponent c = AudioComponentFindNext(nullptr, &fx); c; c = AudioComponentFindNext(c, &fx))
        if (componentName(c) == name) return c;
    return nullptr;
}

const std::string kScript = "platform/audio-toolbox/tests/hostile/make_hostile_plugins.py";

class HostileBundles : public PlugInFolderTest {
protected:
    void SetUp() override {
        PlugInFolderTest::SetUp();
        const std::string command = "python3 '" + SourceTreePath(kScript) + "' '" + (folder / "plugins").string() + "' '" +
                                    PathFromProgram(HOSTILE_PLUGINS_LIBDIR) + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        setenv("LV2_PATH", (folder / "plugins" / "lv2").c_str(), 1);
        setenv("VST3_PATH", "", 1);  // the hanging module costs its scan's limit: one test has it
    }
    // The bundle of the good effects alone in a plug-in folder of its own, the only one scanned;
    // its scanners may be killed while they read a pipe.
    fs::path hostileBundleAloneIn(const char* name) {
        std::signal(SIGPIPE, SIG_IGN);
        const fs::path lv2 = folder / name;
        fs::create_directories(lv2);
        fs::rename(folder / "plugins" / "lv2" / "hostile.lv2", lv2 / "hostile.lv2");
        setenv("LV2_PATH", lv2.c_str(), 1);
        return lv2;
    }
    void TearDown() override {
        std::system(("python3 '" + SourceTreePath(kScript) + "' --remove '" + (folder / "plugins").string() + "'").c_str());
        PlugInFolderTest::TearDown();
    }
};

// The first scan lists the good effects and records the rest; the next start answers from the
// stored scan at once, before its background scan has described a bundle added since.
TEST_F(HostileBundles, TheGoodEffectsAreListedAndFailuresAreStoredForTheNextStart) {
    setenv("VST3_PATH", (folder / "plugins" / "vst3").c_str(), 1);
    RegistryLogLines log;
    const auto names = effectNames();
    for (const char* good : {"Tessaro Tests: Good Gain", "Tessaro Tests: Crash In Instantiate", "Tessaro Tests: Hang In Run",
                             "Tessaro Tests: Crash In Run", "Tessaro Tests: Hang In Instantiate"})
        EXPECT_EQ(std::count(names.begin(), names.end(), good), 1) << good;
    for (const char* bad : {"Broken Copy", "Missing Library", "Index Out Of Range", "Many Ports"})
        EXPECT_TRUE(std::none_of(names.begin(), names.end(), [bad](const std::string& n) { return n.find(bad) != n.npos; }))
            << bad;
    EXPECT_EQ(log.count("urn:tessaro-test:missing-library"), 1);
    EXPECT_EQ(log.count("urn:tessaro-test:index-out-of-range (" + (folder / "plugins/lv2/index-out-of-range.lv2").string() +
                        ") is skipped: its port indexes are not 0 to 2"),
              1);
    EXPECT_EQ(log.count("is skipped: it has more than 4096 ports"), 1);
    EXPECT_EQ(log.count("dynamic-manifest.lv2 is skipped"), 0) << "its library was not loaded";
    EXPECT_EQ(log.count("Hanging.vst3 is skipped: the scan took longer than 5 s"), 1);
    const int crashed = log.count("Crashing.vst3 is skipped: the scan crashed");
    EXPECT_EQ(crashed + log.count("Crashing.vst3 is skipped: the bundle cannot be loaded"), 1);

    // The next start, in the background: the stored scan answers (a module that cannot be loaded
    // not described again, a timeout and a crash tried again), while a hanging bundle added since
    // is described behind it.
    const fs::path added = folder / "plugins" / "vst3" / "Added.vst3" / "Contents" / "x86_64-linux";
    fs::create_directories(added);
    fs::copy_file(PathFromProgram(HOSTILE_PLUGINS_LIBDIR) + "/HangingModule.so", added / "Added.so");
    AudioToolboxSimulation::forgetInstalledPlugInScans(true);
    AudioToolboxSimulation::scanInstalledPlugInsInBackground(true);
    RegistryLogLines next;
    EXPECT_NE(named("Tessaro Tests: Good Gain"), nullptr);
    EXPECT_EQ(next.count("Added.vst3 is skipped"), 0) << "the walk did not wait for the scan";
    AudioToolboxSimulation::scanInstalledPlugInsInBackground(false);
    EXPECT_NE(named("Tessaro Tests: Good Gain"), nullptr);  // waits for the background scan
    EXPECT_EQ(next.count("Added.vst3 is skipped: the scan took longer than 5 s"), 1);
    EXPECT_EQ(next.count("Hanging.vst3 is skipped: the scan took longer than 5 s"), 1) << "a timeout is tried again";
    EXPECT_EQ(next.count("Crashing.vst3 is skipped"), crashed) << "only a crash is tried again";
}

// A lookup of another type (the output unit) neither waits for a scan nor for a walk that waits
// for one.
TEST_F(HostileBundles, ALookupOfAnotherTypeNeverWaitsForTheScan) {
    setenv("LV2_PATH", "", 1);
    setenv("VST3_PATH", (folder / "plugins" / "vst3").c_str(), 1);
    std::atomic<bool> walked{false};
    std::thread effects([&walked] {
        effectNames();  // waits for the hanging module's limit
        walked = true;
    });
    RegistryLogLines log;
    // The scan is under way once the crashing module is done.
    for (int i = 0; i < 6000 && log.count("Crashing.vst3 is skipped") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const AudioComponentDescription output{kAudioUnitType_Output, kAudioUnitSubType_HALOutput, kAudioUnitManufacturer_Apple, 0, 0};
    AudioComponent hal = AudioComponentFindNext(nullptr, &output);
    EXPECT_NE(hal, nullptr);
    EXPECT_FALSE(walked) << "the output unit was found while the effects' walk still waited";
    EXPECT_EQ(log.count("Hanging.vst3 is skipped"), 0);
    effects.join();
    EXPECT_EQ(log.count("Hanging.vst3 is skipped: the scan took longer than 5 s"), 1);
}

// An instance reads its bundle again in this process, and only as it was described: a bundle
// changed since is refused, with the ports checked again.
TEST_F(HostileBundles, AnInstanceReadsItsBundleOnlyAsItWasDescribed) {
    AudioComponent good = named("Tessaro Tests: Good Gain");
    ASSERT_NE(good, nullptr);
    AudioUnit unit = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(good, &unit), noErr);
    AudioComponentInstanceDispose(unit);

    // The description changed in place (the folder's listing is unchanged: no rescan yet).
    const fs::path manifest = folder / "plugins" / "lv2" / "hostile.lv2" / "manifest.ttl";
    std::string text;
    {
        std::ifstream in(manifest);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t at = text.find("lv2:index 2");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 11, "lv2:index 4000000000");
    std::ofstream(manifest) << text;
    RegistryLogLines log;
    unit = nullptr;
    EXPECT_NE(AudioComponentInstanceNew(good, &unit), noErr);
    EXPECT_EQ(unit, nullptr);
    EXPECT_EQ(log.count("urn:tessaro-test:good-gain is not instantiated: its bundle"), 1);
}

// A stored state reaches lilv only when it is one preset of this plug-in in a shape lilv can
// read; a refused one leaves the effect's settings and says so.
TEST_F(HostileBundles, StoredStatesAreCheckedBeforeLilvReadsThem) {
    const std::string prefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                 "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                 "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";
    auto preset = [&prefixes](const std::string& plugIn, const std::string& body) {
        return prefixes + "<urn:tessaro:lv2-state> a pset:Preset ; lv2:appliesTo <" + plugIn + "> " + body + " .\n";
    };
    const std::string self = "urn:tessaro-test:good-gain";
    const std::string half = "; lv2:port [ lv2:symbol \"gain\" ; pset:value \"0.5\"^^<http://www.w3.org/2001/XMLSchema#float> ]";
    struct Case {
        const char* what;
        std::string text;
        float gain;  // after the state: 0.5 when taken, the default 1 when refused
    };
    const Case cases[] = {
        {"none", "", 1.0f},
        {"empty", "   \n", 1.0f},
        {"no preset subject", "<urn:a> <urn:b> <urn:c> .", 1.0f},
        {"not Turtle", "this is { not turtle", 1.0f},
        {"another plug-in's", preset("urn:tessaro-test:other", half), 1.0f},
        {"no plug-in named", prefixes + "<urn:s> a pset:Preset " + half + " .", 1.0f},
        {"two presets", preset(self, half) +
                            "<urn:t> a pset:Preset ; lv2:appliesTo <" + self + "> .\n", 1.0f},
        {"a port without symbol", preset(self, "; lv2:port [ pset:value \"0.5\"^^<http://www.w3.org/2001/XMLSchema#float> ]"), 1.0f},
        {"a port without value", preset(self, "; lv2:port [ lv2:symbol \"gain\" ]"), 1.0f},
        {"a cyclic state", preset(self, half + " ; state:state _:s") +
                               "_:s <urn:key> _:s .\n", 1.0f},
        {"a cyclic list", preset(self, "; lv2:port [ lv2:symbol \"gain\" ; pset:value _:l ]") +
                              "_:l <http://www.w3.org/1999/02/22-rdf-syntax-ns#first> 1 ; "
                              "<http://www.w3.org/1999/02/22-rdf-syntax-ns#rest> _:l .\n", 1.0f},
        {"a good one", preset(self, half), 0.5f},
    };
    AudioComponent good = named("Tessaro Tests: Good Gain");
    ASSERT_NE(good, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AudioUnit unit = nullptr;
        ASSERT_EQ(AudioComponentInstanceNew(good, &unit), noErr);
        CFPropertyListRef info = nullptr;
        UInt32 size = sizeof info;
        ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &info, &size), noErr);
        CFMutableDictionaryRef changed = CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(info));
        CFRelease(info);
        CFDataRef bytes = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(c.text.data()), CFIndex(c.text.size()));
        CFDictionarySetValue(changed, CFSTR("jucePluginState"), bytes);
        CFRelease(bytes);
        RegistryLogLines log;
        CFPropertyListRef list = changed;
        EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &list, sizeof list), noErr);
        CFRelease(changed);
        float gain = -1;
        ASSERT_EQ(AudioUnitGetParameter(unit, 2, kAudioUnitScope_Global, 0, &gain), noErr);
        EXPECT_EQ(gain, c.gain);
        EXPECT_EQ(log.count("the stored state is refused"), c.gain == 1.0f && !c.text.empty() ? 1 : 0);
        AudioComponentInstanceDispose(unit);
    }
    // The state a unit saves is taken back as it was.
    AudioUnit unit = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(good, &unit), noErr);
    ASSERT_EQ(AudioUnitSetParameter(unit, 2, kAudioUnitScope_Global, 0, 0.25f, 0), noErr);
    CFPropertyListRef info = nullptr;
    UInt32 size = sizeof info;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &info, &size), noErr);
    CFDataRef saved = static_cast<CFDataRef>(CFDictionaryGetValue(static_cast<CFDictionaryRef>(info), CFSTR("jucePluginState")));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(AudioToolboxInternal::lv2StateProblem(
                  std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(saved)), size_t(CFDataGetLength(saved))), self),
              "");
    CFRelease(info);
    AudioComponentInstanceDispose(unit);
}

// A bundle whose manifest is a pipe: its scanner waits until the test feeds it, one copy for each
// reader; the pipe's time is set back after each, so the bundle's stamp stays as it was.
class SlowManifest {
public:
    explicit SlowManifest(const fs::path& bundle) : mPath(bundle / "manifest.ttl") {
        std::ifstream in(mPath);
        mText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        fs::remove(mPath);
        EXPECT_EQ(mkfifo(mPath.c_str(), 0644), 0);
        stat(mPath.c_str(), &mStamp);
    }
    ~SlowManifest() { hold(); }
    void feed() {
        mStop = false;
        mFeeder = std::thread([this] {
            while (!mStop) {
                const int fd = open(mPath.c_str(), O_WRONLY | O_CLOEXEC);
                if (fd < 0) return;
                if (!mStop) (void)!write(fd, mText.data(), mText.size());
                close(fd);
                restoreTime();
                for (int i = 0; i < 10 && !mStop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    void hold() {
        if (!mFeeder.joinable()) return;
        mStop = true;
        const int reader = open(mPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // wakes a waiting feeder
        mFeeder.join();
        if (reader >= 0) close(reader);
        restoreTime();
    }

private:
    void restoreTime() const {
        const timespec times[2] = {mStamp.st_atim, mStamp.st_mtim};
        utimensat(AT_FDCWD, mPath.c_str(), times, 0);
    }
    fs::path mPath;
    std::string mText;
    struct stat mStamp {};
    std::atomic<bool> mStop{false};
    std::thread mFeeder;
};

// A plug-in whose bundle is still being described is not a plug-in gone: the scan's state says
// whether the list a walk answered with holds every installed plug-in, and when a scan ends.
TEST_F(HostileBundles, TheScanStateTellsAPlugInNotDescribedYetFromOneThatIsGone) {
    const fs::path lv2 = hostileBundleAloneIn("slow");
    auto manifest = std::make_unique<SlowManifest>(lv2 / "hostile.lv2");
    std::mutex mutex;
    std::condition_variable changed;
    int ends = 0;
    AudioInstalledPlugIns::setScanEndedHandler([&] {
        std::lock_guard<std::mutex> lock(mutex);
        ++ends;
        changed.notify_all();
    });
    struct Unset {
        ~Unset() { AudioInstalledPlugIns::setScanEndedHandler(nullptr); }  // it points into this frame
    } unset;
    auto waitForEnd = [&](int n) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return ends >= n; });
    };
    AudioToolboxSimulation::scanInstalledPlugInsInBackground(true);
    AudioToolboxSimulation::setInstalledPlugInScanLimits(20, 60, 0);
    const std::string good = "Tessaro Tests: Good Gain";

    // Nothing stored and the scanner held: the walk answers at once with an incomplete list.
    EXPECT_EQ(named(good), nullptr);
    EXPECT_FALSE(AudioInstalledPlugIns::scanState().ended);
    EXPECT_FALSE(AudioInstalledPlugIns::scanState().complete());

    manifest->feed();
    ASSERT_TRUE(waitForEnd(1));
    EXPECT_TRUE(AudioInstalledPlugIns::scanState().ended);
    EXPECT_FALSE(AudioInstalledPlugIns::scanState().complete()) << "this thread's list is the one from before the end";
    // What a walk asks of each plug-in it lists leaves the walk's list as old as it is.
    AudioInstalledPlugIns::formatOf(AudioComponentDescription{});
    EXPECT_FALSE(AudioInstalledPlugIns::scanState().complete()) << "a format looked up made an old list current";
    EXPECT_NE(named(good), nullptr);
    EXPECT_TRUE(AudioInstalledPlugIns::scanState().complete());
    bool otherThread = true;
    std::thread([&otherThread] { otherThread = AudioInstalledPlugIns::scanState().complete(); }).join();
    EXPECT_FALSE(otherThread) << "a thread that has not walked since knows nothing of the list";

    // Gone from disk: the walk that sees the changed folder starts a scan; once it has ended, a
    // walk's list lacks the plug-in and is complete.
    manifest.reset();
    fs::remove_all(lv2 / "hostile.lv2");
    named(good);
    EXPECT_FALSE(AudioInstalledPlugIns::scanState().complete());
    ASSERT_TRUE(waitForEnd(2));
    EXPECT_EQ(named(good), nullptr);
    EXPECT_TRUE(AudioInstalledPlugIns::scanState().complete());

    // A bundle over its own limit is recorded failed, but its plug-ins may yet be there.
    fs::create_directories(lv2 / "stuck.lv2");
    std::ofstream(lv2 / "stuck.lv2" / "manifest.ttl") << "";
    SlowManifest stuck(lv2 / "stuck.lv2");
    AudioToolboxSimulation::setInstalledPlugInScanLimits(1, 60, 0);
    named(good);
    ASSERT_TRUE(waitForEnd(3));
    named(good);
    const auto state = AudioInstalledPlugIns::scanState();
    EXPECT_TRUE(state.ended);
    EXPECT_EQ(state.walkedSerial, state.serial);
    EXPECT_EQ(state.unresolved, 1u);
    EXPECT_FALSE(state.complete());
}

// A plug-in whose bundle is there but cannot be described now (its library renamed away, as an
// interrupted upgrade leaves it; its description over its limit) is held, not gone: the list is
// complete without it, the reason is known by its codes, and once its bundle can be described
// again (the library back; the description tried again at the next start, whose files have not
// changed) it is listed again.
TEST_F(HostileBundles, APlugInWhoseBundleCannotBeDescribedNowIsHeldNotGone) {
    const fs::path lv2 = hostileBundleAloneIn("held");
    AudioToolboxSimulation::setInstalledPlugInScanLimits(2, 60, 3);
    const std::string good = "Tessaro Tests: Good Gain";
    const fs::path library = lv2 / "hostile.lv2" / "HostilePlugIns.so";
    AudioComponent found = named(good);
    ASSERT_NE(found, nullptr);
    AudioComponentDescription d{};
    ASSERT_EQ(AudioComponentGetDescription(found, &d), noErr);
    EXPECT_EQ(AudioInstalledPlugIns::whyNotDescribed(d), "");
    std::unique_ptr<SlowManifest> slow;
    struct Case {
        const char* what;
        std::function<void()> make, undo;
        const char* why;
    } cases[] = {
        {"its library renamed away", [&] { fs::rename(library, library.string() + ".part"); },
         [&] { fs::rename(library.string() + ".part", library); }, "its library is missing"},
        {"its description over its limit", [&] { slow = std::make_unique<SlowManifest>(lv2 / "hostile.lv2"); },
         [&] { slow->feed(); }, "the scan took longer than 2 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        AudioToolboxSimulation::forgetInstalledPlugInScans(true);  // a later start, its walk waiting for the scan
        EXPECT_EQ(named(good), nullptr);
        EXPECT_TRUE(AudioInstalledPlugIns::scanState().complete());
        EXPECT_EQ(AudioInstalledPlugIns::whyNotDescribed(d), c.why);
        const AudioComponentDescription other{d.componentType, d.componentSubType, d.componentManufacturer ^ 1, 0, 0};
        EXPECT_EQ(AudioInstalledPlugIns::whyNotDescribed(other), "") << "another maker's plug-in";
        c.undo();
        AudioToolboxSimulation::forgetInstalledPlugInScans(true);
        EXPECT_NE(named(good), nullptr);
        EXPECT_EQ(AudioInstalledPlugIns::whyNotDescribed(d), "");
    }
    slow.reset();
}

// A description that outlasts its limit is never final: it is tried at the next start, then
// after one, two, four... starts passed over, as long as the bundle's files stay as they are.
TEST_F(HostileBundles, ADescriptionOverItsLimitIsTriedAgainWithABackOff) {
    std::signal(SIGPIPE, SIG_IGN);
    const fs::path lv2 = folder / "stuck";
    fs::create_directories(lv2 / "stuck.lv2");
    std::ofstream(lv2 / "stuck.lv2" / "manifest.ttl") << "";
    SlowManifest stuck(lv2 / "stuck.lv2");
    setenv("LV2_PATH", lv2.c_str(), 1);
    AudioToolboxSimulation::setInstalledPlugInScanLimits(1, 60, 3);
    const int described[] = {1, 1, 0, 1, 0, 0, 1};
    const char* said[] = {"at the next scan", "after the next scan", nullptr, "after 2 more scans", nullptr, nullptr,
                          "after 4 more scans"};
    for (size_t start = 0; start < std::size(described); ++start) {
        SCOPED_TRACE(start);
        AudioToolboxSimulation::forgetInstalledPlugInScans(true);
        RegistryLogLines log;
        effectNames();
        EXPECT_EQ(log.count("stuck.lv2 is skipped: the scan took longer than 1 s"), described[start]);
        if (said[start]) EXPECT_EQ(log.count(std::string("; it is described again ") + said[start]), 1);
        EXPECT_EQ(AudioInstalledPlugIns::scanState().unresolved, 1u) << "what it holds is not known";
    }
}

}  // namespace hostilebundles
