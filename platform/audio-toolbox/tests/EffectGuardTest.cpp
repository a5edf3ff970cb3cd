// The effect guard's marks: an effect the effect hosts' supervisor reports as crashed or hung is
// bypassed at once and at every later start until the user enables it again, the user is told
// once; marks that earlier runs left count only when their run is gone.

#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/EffectGuard.h"
#include "audio-toolbox/Simulation.h"
#include "core-audio/Simulation.h"
#include "core-foundation/CoreFoundation.h"
#include "portable-core/tests/TestOutputFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

using AudioEffectGuard::Reason;

OSType code(const char* s) { return FourCC({s[0], s[1], s[2], s[3], 0}); }

class EffectGuard : public ::testing::Test {
protected:
    void SetUp() override {
        CoreAudioSimulation::reset();
        AudioToolboxSimulation::reset();
        mOwn = std::make_unique<TestOutputFolder>("effect-guard");
        mFolder = (mOwn->path() / "effects").string();
        AudioEffectGuard::setFolder(mFolder);
    }
    void TearDown() override {
        AudioEffectGuard::setHangHandler(nullptr);
        AudioEffectGuard::setFolder("");
        AudioToolboxSimulation::reset();
    }

    AudioComponent effect(const char* subtype) {
        const AudioComponentDescription desc{FourCC("aufx"), code(subtype), FourCC("Test"), 0, 0};
        AudioToolboxSimulation::registerEffect(desc, std::string("Test: ") + subtype, {});
        return AudioComponentFindNext(nullptr, &desc);
    }

    static AudioUnit made(AudioComponent c) {
        AudioUnit unit = nullptr;
        if (AudioComponentInstanceNew(c, &unit) != noErr) return nullptr;
        if (AudioUnitInitialize(unit) != noErr) {
            AudioComponentInstanceDispose(unit);
            return nullptr;
        }
        return unit;
    }

    // The next start after a failure of the effect: bypassed (the registry refuses it, others
    // load), new once, then told; enabled again, nothing of it is left.
    void expectBypassedAtTheNextStart(AudioComponent failing, AudioComponent healthy, const std::string& name,
                                      Reason reason) {
        AudioComponentDescription desc{};
        ASSERT_EQ(AudioComponentGetDescription(failing, &desc), noErr);
        const std::string key = AudioEffectGuard::effectKey(desc);
        AudioEffectGuard::setFolder(mFolder);  // the next start
        auto list = AudioEffectGuard::bypassedEffects();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].key, key);
        EXPECT_EQ(list[0].name, name);
        EXPECT_EQ(list[0].reason, reason);
        EXPECT_FALSE(list[0].told);
        AudioUnit refused = nullptr;
        EXPECT_EQ(AudioComponentInstanceNew(failing, &refused), kAudioUnitErr_FailedInitialization);
        EXPECT_EQ(refused, nullptr);
        AudioUnit fine = made(healthy);
        EXPECT_NE(fine, nullptr) << "other effects load";
        if (fine) AudioComponentInstanceDispose(fine);

        AudioEffectGuard::setTold({key});
        AudioEffectGuard::setFolder(mFolder);  // the start after: still bypassed, no longer new
        list = AudioEffectGuard::bypassedEffects();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_TRUE(list[0].told);
        EXPECT_TRUE(AudioEffectGuard::isBypassed(desc));

        AudioEffectGuard::enableAgain({key});
        AudioEffectGuard::setFolder(mFolder);
        EXPECT_TRUE(AudioEffectGuard::bypassedEffects().empty());
        EXPECT_FALSE(AudioEffectGuard::isBypassed(desc));
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(mFolder, error))
            EXPECT_EQ(entry.path().filename(), "bypassed-effects") << "no mark is left behind, none of this run's";
    }

    std::unique_ptr<TestOutputFolder> mOwn;
    // Sets the folder on a thread of its own, as a start does: true when it still waited after
    // 5 s; letGo then frees what holds it, again and again, until it is done.
    bool startHeld(const std::function<void()>& letGo) {
        std::atomic<bool> done{false};
        std::thread start([this, &done] {
            AudioEffectGuard::setFolder(mFolder);
            done = true;
        });
        for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const bool waited = !done;
        while (!done) letGo();
        start.join();
        return waited;
    }
    std::string mFolder;
};

// Each reason: the fault bypasses the effect at once (a new instance is refused, others are
// made), the hang handler hears of it; the next start keeps it bypassed, new once, then told;
// enabled again, nothing of it is left.
TEST_F(EffectGuard, AReportedFaultBypassesTheEffectNowAndAtTheNextStartUntilEnabledAgain) {
    const struct {
        const char* subtype;
        Reason reason;
    } cases[] = {{"Make", Reason::Loading}, {"Rend", Reason::Rendering}, {"Hung", Reason::Hang}};
    AudioComponent healthy = effect("Fine");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subtype);
        AudioComponent failing = effect(c.subtype);
        AudioComponentDescription desc{};
        ASSERT_EQ(AudioComponentGetDescription(failing, &desc), noErr);
        std::vector<std::string> told;
        std::mutex mutex;
        AudioEffectGuard::setHangHandler([&](const AudioEffectGuard::BypassedEffect& e) {
            std::lock_guard<std::mutex> lock(mutex);
            told.push_back(e.key);
        });
        AudioUnit before = made(failing);
        ASSERT_NE(before, nullptr);
        AudioToolboxSimulation::reportEffectFault(desc, std::string("Test: ") + c.subtype, c.reason);
        EXPECT_EQ(told, std::vector<std::string>{AudioEffectGuard::effectKey(desc)});
        AudioUnit refused = nullptr;
        EXPECT_EQ(AudioComponentInstanceNew(failing, &refused), kAudioUnitErr_FailedInitialization) << "bypassed at once";
        AudioComponentInstanceDispose(before);
        AudioEffectGuard::setHangHandler(nullptr);
        expectBypassedAtTheNextStart(failing, healthy, std::string("Test: ") + c.subtype, c.reason);
    }
}

// Marks that runs left, as the next start reads them: a loading mark counts only when its run is
// gone. A run is known by the lock it holds on its loading marks, not by a process id that is
// reused (by this very process, by another one); marks of runs before the lock count by id.
TEST_F(EffectGuard, MarksOfRunsThatAreGoneCountWhateverTheirProcessIdNowIs) {
    const std::string own = std::to_string(getpid());
    struct Mark {
        std::string file;
        const char* subtype;
        bool liveRunHoldsIt;
        bool counts;
        Reason reason;
    };
    const std::vector<Mark> marks = {
        {"loading-" + own + "-0123456789abcdef", "OwnP", false, true, Reason::Loading},  // a dead run with this id
        {"loading-1-fedcba9876543210", "Init", false, true, Reason::Loading},            // its id now taken by init
        {"loading-1-00000000000000aa", "Live", true, false, Reason::Loading},            // a run that lives
        {"loading-" + own, "OldO", false, true, Reason::Loading},                         // earlier runs' names
        {"loading-1-1-0", "OldL", false, false, Reason::Loading},
        {"loading-999999999-1-0", "OldG", false, true, Reason::Loading},
        {"crashed-" + own + "-0123456789abcdef-3", "Crsh", false, true, Reason::Rendering},
        {"crashed-999999999-0", "OldC", false, true, Reason::Rendering},
        {"hung-1-0123456789abcdef-7", "Spun", false, true, Reason::Hang},
    };
    AudioEffectGuard::setFolder("");
    std::vector<int> held;
    for (const auto& m : marks) {
        const std::string path = mFolder + "/" + m.file;
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "aufx/%s/Test\tTest: %s\n", m.subtype, m.subtype);
        std::fclose(f);
        if (m.liveRunHoldsIt) {
            held.push_back(open(path.c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_EQ(flock(held.back(), LOCK_EX), 0);
        }
    }
    AudioEffectGuard::setFolder(mFolder);
    const auto list = AudioEffectGuard::bypassedEffects();
    for (const auto& m : marks) {
        const std::string key = std::string("aufx/") + m.subtype + "/Test";
        const auto e = std::find_if(list.begin(), list.end(), [&key](const auto& b) { return b.key == key; });
        EXPECT_EQ(e != list.end(), m.counts) << m.file;
        if (e != list.end()) {
            EXPECT_EQ(e->reason, m.reason) << m.file;
        }
        EXPECT_EQ(std::filesystem::exists(mFolder + "/" + m.file), !m.counts) << m.file;
    }
    for (int fd : held) close(fd);
}

// The marks decide which effects are bypassed: a folder others may write to is not used at all
// (said once, its files left as found), and a mark or list that is no regular file (a pipe) is
// passed over without waiting on it; names read back are cleaned as menus show them.
TEST_F(EffectGuard, OnlyAMarksFolderOfTheUsersAloneAndRegularMarksAreRead) {
    namespace fs = std::filesystem;
    AudioEffectGuard::setFolder("");
    auto mark = [this](const std::string& file, const std::string& text) {
        std::FILE* f = std::fopen((mFolder + "/" + file).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    };
    mark("crashed-999999999-0", "aufx/Open/Test\tTest: Open\n");
    for (mode_t mode : {mode_t(0777), mode_t(0770)}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(mFolder.c_str(), mode), 0);
        RegistryLogLines log;
        AudioEffectGuard::setFolder(mFolder);
        EXPECT_TRUE(AudioEffectGuard::bypassedEffects().empty());
        EXPECT_EQ(log.count("are not used: others may write to it"), 1);
        EXPECT_TRUE(fs::exists(mFolder + "/crashed-999999999-0")) << "left as found";
        AudioEffectGuard::setFolder("");
    }
    ASSERT_EQ(chmod(mFolder.c_str(), 0700), 0);
    fs::remove(mFolder + "/crashed-999999999-0");

    const std::vector<std::string> pipes = {"crashed-999999998-0", "loading-999999997", "bypassed-effects"};
    for (const auto& p : pipes) ASSERT_EQ(mkfifo((mFolder + "/" + p).c_str(), 0600), 0) << p;
    mark("hung-999999996-1", "aufx/Name/Test\tTest: \x1b[31mRed\xE2\x80\xAE" "evil\n");
    EXPECT_FALSE(startHeld([&] {
        for (const auto& p : pipes)
            if (const int fd = open((mFolder + "/" + p).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) close(fd);
    })) << "the start waited on a pipe";
    const auto list = AudioEffectGuard::bypassedEffects();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].key, "aufx/Name/Test");
    EXPECT_EQ(list[0].name, "Test:  [31mRed evil");
}

// What lies at the name the list's temporary file once had (a pipe, a link to a file elsewhere)
// neither holds a start nor loses a mark: the list goes through a fresh name, the thing and what
// it links to are left as they were (a temporary file a run that died left is cleared). A list that cannot be written (a folder in its place) keeps
// the marks on disk until one can: the effect stays bypassed in this run and the next.
TEST_F(EffectGuard, TheListIsWrittenThroughAFreshNameAndAMarkGoesOnlyOnceTheListHoldsIt) {
    namespace fs = std::filesystem;
    const std::string list = mFolder + "/bypassed-effects";
    const std::string temporary = list + ".tmp";
    const std::string elsewhere = (mOwn->path() / "elsewhere").string();
    struct Case {
        const char* what;
        std::function<void()> make;
        bool listWritable;
    };
    const std::vector<Case> cases = {
        {"a pipe at the temporary name", [&] { ASSERT_EQ(mkfifo(temporary.c_str(), 0600), 0); }, true},
        {"a link at the temporary name", [&] { ASSERT_EQ(symlink(elsewhere.c_str(), temporary.c_str()), 0); }, true},
        {"a folder at the list's name", [&] { ASSERT_TRUE(fs::create_directory(list)); }, false},
    };
    const std::string mark = mFolder + "/crashed-999999999-0";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AudioEffectGuard::setFolder("");
        for (const auto& entry : fs::directory_iterator(mFolder)) fs::remove_all(entry.path());
        {
            std::FILE* f = std::fopen(elsewhere.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fputs("not the list\n", f);
            std::fclose(f);
            f = std::fopen(mark.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fputs("aufx/Crsh/Test\tTest: Crsh\n", f);
            std::fclose(f);
        }
        c.make();
        const std::string left = list + ".0123456789abcdef.tmp";  // of a run that died while writing
        std::ofstream(left) << "half a list";
        EXPECT_FALSE(startHeld([&] {
            if (const int fd = open(temporary.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                close(fd);
            }
        })) << "the start waited on a pipe";
        const AudioComponentDescription crashed{FourCC("aufx"), code("Crsh"), FourCC("Test"), 0, 0};
        EXPECT_TRUE(AudioEffectGuard::isBypassed(crashed)) << "bypassed in this run";
        EXPECT_EQ(fs::exists(mark), !c.listWritable) << "the mark goes only with the list on disk";
        EXPECT_FALSE(fs::exists(left)) << "what a run that died left is cleared";

        AudioComponent other = effect("Rend");
        AudioComponentDescription desc{};
        ASSERT_EQ(AudioComponentGetDescription(other, &desc), noErr);
        AudioToolboxSimulation::reportEffectFault(desc, "Test: Rend", Reason::Rendering);
        if (!c.listWritable) {
            AudioEffectGuard::setFolder("");
            fs::remove(list);
        }
        AudioEffectGuard::setFolder(mFolder);  // the next start
        EXPECT_TRUE(AudioEffectGuard::isBypassed(crashed)) << "the crash mark is not lost";
        EXPECT_EQ(AudioEffectGuard::isBypassed(desc), c.listWritable) << "a fault reported in this run";
        EXPECT_FALSE(fs::exists(mark));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(list)));

        std::string text;
        std::FILE* f = std::fopen(elsewhere.c_str(), "r");
        ASSERT_NE(f, nullptr);
        char buffer[64] = {};
        text = std::fgets(buffer, sizeof buffer, f) ? buffer : "";
        std::fclose(f);
        EXPECT_EQ(text, "not the list\n") << "what a link points to is left alone";
        if (c.listWritable) {
            const auto st = fs::symlink_status(temporary).type();
            EXPECT_TRUE(st == fs::file_type::fifo || st == fs::file_type::symlink) << "left as found";
        }
        for (const auto& entry : fs::directory_iterator(mFolder))
            EXPECT_TRUE(entry.path() == temporary || entry.path().extension() != ".tmp")
                << "no temporary file is left: " << entry.path();
    }
}

}  // namespace
