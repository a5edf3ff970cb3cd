// The plug-in scan as a start reads it and the scanners as the registry runs them: the stored
// scan is the user's alone and bounded, and names no bundle outside the plug-in folders; a
// listing is checked before its numbers are used; one plug-in's name costs its bundle nothing
// and reaches menus and log lines clean; a scanner knows its parent, only the bundle's own
// failures are failures, and what a scanned module starts ends with its scan.

#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/HostedPlugIns.h"
#include "audio-toolbox/Lv2Host.h"
#include "audio-toolbox/Simulation.h"
#include "audio-toolbox/tests/LogLines.h"
#include "audio-toolbox/tests/PlugInFolderTest.h"
#include "core-audio/Simulation.h"
#include "core-foundation/CoreFoundation.h"
#include "portable-core/tests/SourceTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace pluginscan {

namespace fs = std::filesystem;
using AudioToolboxInternal::ScannerResult;

std::vector<std::string> effectNames() {
    std::vector<std::string> names;
    const AudioComponentDescription fx{kAudioUnitType_Effect, 0, 0, 0, 0};
    for (AudioComponent c = AudioComponentFindNext(nullptr, &fx); c; c = AudioComponentFindNext(c, &fx)) {
        CFStringRef name = nullptr;
        if (AudioComponentCopyName(c, &name) != noErr) continue;
        std::vector<char> text(size_t(CFStringGetMaximumSizeForEncoding(CFStringGetLength(name), kCFStringEncodingUTF8)) + 1);
        CFStringGetCString(name, text.data(), CFIndex(text.size()), kCFStringEncodingUTF8);
        CFRelease(name);
        names.push_back(text.data());
    }
    return names;
}

bool listed(const std::string& name) {
    const auto names = effectNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

fs::path storedScan() {
    const char* state = std::getenv("XDG_STATE_HOME");
    return (state && *state == '/' ? fs::path(state) : fs::path(std::getenv("HOME")) / ".local/state") / "Tessaro" /
           "plug-in-scan.txt";
}

// An LV2 listing of one effect: audio in and out and a control output at index 2.
std::string lv2Listing(const std::string& uri, const std::string& name, int latency = -1) {
    return "plugin\t" + uri + "\t" + name + "\tTessaro Tests\t0\t0\t0\t" + std::to_string(latency) +
           "\t3\n"
           "port\t0\t0\tin\tIn\t0\t1\t0\t0\t0\t0\t0\t\t0\t0\t0\n"
           "port\t1\t1\tout\tOut\t0\t1\t0\t0\t0\t0\t0\t\t0\t0\t0\n"
           "port\t2\t3\tlatency\tLatency\t0\t1000\t0\t0\t0\t0\t0\t\t0\t0\t0\n";
}

struct StoredRecord {
    char tag;
    fs::path bundle;
    std::string listing;
};

// Writes the stored scan as the program does, each bundle with its present stamp.
void writeStoredScan(const std::vector<StoredRecord>& records, mode_t mode = 0600) {
    fs::create_directories(storedScan().parent_path());
    fs::remove(storedScan());
    {
        std::ofstream out(storedScan(), std::ios::binary);
        out << "Tessaro plug-in scan 2\n";
        for (const auto& r : records)
            out << r.tag << '\t' << r.bundle.string() << '\t' << AudioToolboxInternal::bundleStamp(r.bundle) << "\t1\t"
                << r.listing.size() << '\n'
                << r.listing << '\n';
    }
    chmod(storedScan().c_str(), mode);
}

class PlugInScan : public PlugInFolderTest {
protected:
    void SetUp() override {
        PlugInFolderTest::SetUp();
        fs::create_directories(folder / "lv2");
        fs::create_directories(folder / "vst3");
        setenv("LV2_PATH", (folder / "lv2").c_str(), 1);
        setenv("VST3_PATH", (folder / "vst3").c_str(), 1);
    }
    // A bundle folder with nothing in it: the scanner lists nothing, a stored record says the rest.
    fs::path emptyBundle(const fs::path& where) {
        fs::create_directories(where);
        return where;
    }
    // The next start, answering from the stored scan at once.
    void startFromStoredScan() {
        AudioToolboxSimulation::forgetInstalledPlugInScans(true);
        AudioToolboxSimulation::scanInstalledPlugInsInBackground(true);
    }
};

// A scan is stored for the user alone whatever the umask; a stored scan that others may write
// to, or that is a link, is not read (its records would name the code the program loads).
TEST_F(PlugInScan, TheStoredScanIsTheUsersAloneAndOnlySuchAFileIsRead) {
    const fs::path planted = emptyBundle(folder / "lv2" / "planted.lv2");
    const mode_t before = umask(0);
    effectNames();
    umask(before);
    struct stat st {};
    ASSERT_EQ(stat(storedScan().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    struct Case {
        const char* what;
        mode_t mode;
        bool link;
        const char* refusal;  // null: the stored scan is used
    };
    for (const Case& c : {Case{"the user's own", 0600, false, nullptr},
                          Case{"the group may write", 0620, false, "others may write to it"},
                          Case{"anyone may write", 0666, false, "others may write to it"},
                          Case{"a link", 0600, true, "it cannot be opened"}}) {
        SCOPED_TRACE(c.what);
        writeStoredScan({{'L', planted, lv2Listing("urn:tessaro-test:planted", "Planted")}}, c.mode);
        if (c.link) {
            fs::rename(storedScan(), folder / "elsewhere.txt");
            fs::create_symlink(folder / "elsewhere.txt", storedScan());
        }
        startFromStoredScan();
        RegistryLogLines log;
        EXPECT_EQ(listed("Tessaro Tests: Planted"), c.refusal == nullptr);
        if (c.refusal) {
            EXPECT_EQ(log.count(std::string("the stored plug-in scan ") + storedScan().string()), 1);
            EXPECT_EQ(log.count(c.refusal), 1);
        }
        AudioToolboxSimulation::forgetInstalledPlugInScans(true);  // the background scan is done
        if (c.link) fs::remove(storedScan());
    }
    // What the next scan stores instead is the user's alone again.
    AudioToolboxSimulation::scanInstalledPlugInsInBackground(false);
    effectNames();
    ASSERT_EQ(stat(storedScan().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A stored record counts only for a bundle the plug-in folders hold; a stored scan larger than
// any the program writes is refused without being read.
TEST_F(PlugInScan, TheStoredScanNamesOnlyBundlesInTheFoldersAndIsBounded) {
    const fs::path inside = emptyBundle(folder / "lv2" / "inside.lv2");
    const fs::path outside = emptyBundle(folder / "elsewhere" / "outside.lv2");
    writeStoredScan({{'L', inside, lv2Listing("urn:tessaro-test:inside", "Inside")},
                     {'L', outside, lv2Listing("urn:tessaro-test:outside", "Outside")},
                     {'L', folder / "lv2" / ".." / "elsewhere" / "outside.lv2", lv2Listing("urn:tessaro-test:around", "Around")},
                     {'V', outside, "class-id\tOutside VST3\tTessaro Tests\t0\n"}});
    startFromStoredScan();
    auto names = effectNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "Tessaro Tests: Inside"), 1);
    for (const char* other : {"Tessaro Tests: Outside", "Tessaro Tests: Around", "Tessaro Tests: Outside VST3"})
        EXPECT_EQ(std::count(names.begin(), names.end(), other), 0) << other;

    // 600 MiB of one line, on disk as a hole.
    AudioToolboxSimulation::forgetInstalledPlugInScans(true);
    writeStoredScan({{'L', inside, lv2Listing("urn:tessaro-test:inside", "Inside")}});
    ASSERT_EQ(truncate(storedScan().c_str(), off_t(600) << 20), 0);
    startFromStoredScan();
    RegistryLogLines log;
    EXPECT_FALSE(listed("Tessaro Tests: Inside"));
    EXPECT_EQ(log.count("is not used: it is too large"), 1);
}

// A listing's numbers are checked against each other: a latency port beyond the ports makes the
// listing unusable, and a plug-in made with one is not trusted with it.
TEST_F(PlugInScan, ALatencyPortBeyondThePortsIsRefused) {
    struct Case {
        const char* name;
        int latency;
        bool listed;
    };
    const Case cases[] = {{"None", -1, true}, {"Last", 2, true}, {"Just Beyond", 3, false}, {"Far Beyond", 4095, false}};
    std::vector<StoredRecord> records;
    for (const Case& c : cases) {
        std::string bundle = std::string(c.name) + ".lv2";
        std::replace(bundle.begin(), bundle.end(), ' ', '-');
        records.push_back({'L', emptyBundle(folder / "lv2" / bundle),
                           lv2Listing("urn:tessaro-test:" + bundle, c.name, c.latency)});
    }
    writeStoredScan(records);
    startFromStoredScan();
    RegistryLogLines log;
    const auto names = effectNames();
    for (const Case& c : cases)
        EXPECT_EQ(std::count(names.begin(), names.end(), std::string("Tessaro Tests: ") + c.name), c.listed ? 1 : 0)
            << c.name;
    // Both refused with a reason (a background scan of the same listing may say it again).
    EXPECT_GE(log.count("its listing is unusable"), 2);
    EXPECT_EQ(log.count("its listing is unusable") % 2, 0);

    AudioToolboxInternal::Lv2PlugIn plugIn;
    const std::string listing = lv2Listing("urn:x", "x");
    plugIn.portLines = listing.substr(listing.find('\n') + 1);
    plugIn.portCount = 3;
    plugIn.latencyPort = 4095;
    std::string why;
    ASSERT_TRUE(AudioToolboxInternal::lv2ReadPorts(plugIn, why)) << why;
    EXPECT_EQ(plugIn.latencyPort, -1);
}

// Texts from a description as a menu or a log line shows them.
TEST(HostedText, ControlsAndBrokenBytesAreReplacedAndTheCutKeepsCharactersWhole) {
    const std::string blank = " ", replacement = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        std::string text;
        size_t most;
        std::string shown;
    };
    const Case cases[] = {
        {"plain", "Plain Gain", 64, "Plain Gain"},
        {"other scripts", "\xE6\x97\xA5\xE6\x9C\xAC \xC3\xA9", 64, "\xE6\x97\xA5\xE6\x9C\xAC \xC3\xA9"},
        {"a terminal's escape", "Red\x1b[31m Alert\a", 64, "Red" + blank + "[31m Alert" + blank},
        {"line breaks", "two\nlines\r\x7f", 64, "two lines  "},
        {"a C1 control", "a\xC2\x9B" "b", 64, "a b"},
        {"text that runs the other way", "a\xE2\x80\xAE" "b\xE2\x81\xA6", 64, "a b "},
        // Format characters: the Arabic letter mark, zero-width space and joiner, a byte-order
        // mark, a soft hyphen, a tag character.
        {"unseen characters", "a\xD8\x9C" "b\xE2\x80\x8B" "c\xE2\x80\x8D" "d\xEF\xBB\xBF" "e\xC2\xAD" "f\xF3\xA0\x81\x81",
         64, "a b c d e f "},
        {"not UTF-8", "a\xFF" "b", 64, "a" + replacement + "b"},
        {"a sequence cut short", "a\xC3", 64, "a" + replacement},
        {"an overlong sequence", "\xC0\xAF", 64, replacement + replacement},
        {"a surrogate", "\xED\xA0\x80", 64, replacement + replacement + replacement},
        {"cut at the bound", "abcdef", 4, "abcd"},
        {"cut before a character", "a\xC3\xA9", 2, "a"},
        {"cut before a replacement", "ab\xFF", 4, "ab"},
    };
    for (const Case& c : cases) EXPECT_EQ(AudioToolboxInternal::hostedText(c.text, c.most), c.shown) << c.what;
}

// A name too long is cut and one with control characters cleaned; the other plug-ins of its
// bundle stay listed (LV2 through the scanner, VST3 from a stored listing).
TEST_F(PlugInScan, OneBadNameCostsItsBundleNothingAndReachesTheMenuClean) {
    const fs::path bundle = folder / "lv2" / "names.lv2";
    fs::create_directories(bundle);
    std::ofstream(bundle / "names.so") << "";
    auto effect = [](const std::string& key, const std::string& name) {
        return "<urn:tessaro-test:" + key + "> a lv2:Plugin ; lv2:binary <names.so> ; doap:name \"" + name +
               "\" ;\n  doap:maintainer [ foaf:name \"Tessaro\\u202ETests\" ] ;\n"
               "  lv2:port [ a lv2:InputPort, lv2:AudioPort ; lv2:index 0 ; lv2:symbol \"in\" ; lv2:name \"In\" ] ,\n"
               "    [ a lv2:OutputPort, lv2:AudioPort ; lv2:index 1 ; lv2:symbol \"out\" ; lv2:name \"Out\" ] .\n";
    };
    std::string longName = "x";
    for (int i = 0; i < 1500; ++i) longName += "\\u00E9";
    std::ofstream(bundle / "manifest.ttl")
        << "@prefix doap: <http://usefulinc.com/ns/doap#> .\n@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
           "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << effect("plain", "Plain") << effect("long", longName) << effect("escape", "Red\\u001B[31m Alert\\u0007");
    std::string cut = "x";
    for (int i = 0; i < 511; ++i) cut += "\xC3\xA9";  // 1023 bytes: the next would pass 1024

    const fs::path vst3 = emptyBundle(folder / "vst3" / "Names.vst3");
    writeStoredScan({{'V', vst3, "plain-id\tPlain VST3\tTessaro Tests\t0\nlong-id\t" + std::string(5000, 'v') +
                                     "\tTessaro Tests\t0\nescape-id\tBell\aVST3\tTessaro\x1b]0;Tests\t0\n"}});
    startFromStoredScan();
    AudioToolboxSimulation::scanInstalledPlugInsInBackground(false);  // waits for the LV2 bundle's scan
    const auto names = effectNames();
    for (const std::string& name :
         {std::string("Tessaro Tests: Plain"), "Tessaro Tests: " + cut, std::string("Tessaro Tests: Red [31m Alert "),
          std::string("Tessaro Tests: Plain VST3"), "Tessaro Tests: " + std::string(1024, 'v'),
          std::string("Tessaro ]0;Tests: Bell VST3")})
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name.substr(0, 80);
}

// The scanner's exit as the registry reads it: the bundle's failures are failures, and a scanner
// that could not run, or whose parent is gone, leaves the bundle to be tried again.
TEST_F(PlugInScan, OnlyTheBundlesOwnFailuresCountAndTheScannerKnowsItsParent) {
    struct Case {
        const char* what;
        std::string script;  // null script: no such program
        ScannerResult::Kind kind;
    };
    const Case cases[] = {
        {"listed, told its parent", "[ \"$2\" = \"$PPID\" ] || exit 3\nprintf 'listing %s\\n' \"$1\"", ScannerResult::Listed},
        {"the bundle cannot be loaded", "exit 1", ScannerResult::Failed},
        {"a module ended the scanner", "exit 42", ScannerResult::Failed},
        {"the scanner crashed", "kill -SEGV $$", ScannerResult::Failed},
        {"called wrongly", "exit 2", ScannerResult::Abandoned},
        {"its parent is gone", "exit 3", ScannerResult::Abandoned},
        {"no such program", "", ScannerResult::Abandoned},
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path program = folder / "scanner.sh";
        fs::remove(program);
        if (!c.script.empty()) {
            std::ofstream(program) << "#!/bin/sh\n" << c.script << "\n";
            fs::permissions(program, fs::perms::owner_all);
        }
        const ScannerResult r = AudioToolboxInternal::runScanner(program, "/the/bundle", deadline);
        EXPECT_EQ(r.kind, c.kind) << r.text;
        if (c.kind == ScannerResult::Listed) {
            EXPECT_EQ(r.text, "listing /the/bundle\n");
        }
    }

    // The scanners themselves refuse to work for a parent they do not have.
    const fs::path plugins = fs::path(PathFromProgram(LOOPKEEP_VST3_BUNDLE)).parent_path();
    for (const char* scanner : {"lv2-scan", "vst3-scan"}) {
        const std::string command = "'" + (plugins / scanner).string() + "' '" + (folder / "lv2").string() + "' 1 >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << scanner << " " << status;
    }
}

// A pid's process has ended (gone, or a zombie left to its new parent).
bool ended(pid_t pid) {
    for (int i = 0; i < 1000; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        const size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A VST3 bundle of the forking module (tests/hostile/ForkingModule.c) in the folders; the file in
// which the module leaves its child's pid.
fs::path forkingBundle(const fs::path& vst3, const std::string& name) {
    const fs::path binary = vst3 / (name + ".vst3") / "Contents" / "x86_64-linux";
    fs::create_directories(binary);
    fs::copy_file(PathFromProgram(HOSTILE_PLUGINS_LIBDIR) + "/ForkingModule.so", binary / (name + ".so"));
    return binary / (name + ".so.child");
}

void expectEnded(const fs::path& childFile) {
    pid_t child = 0;
    std::ifstream(childFile) >> child;
    ASSERT_GT(child, 0) << childFile;
    const bool gone = ended(child);
    EXPECT_TRUE(gone) << childFile;
    if (!gone) kill(child, SIGKILL);
}

// A module that starts a process as it loads neither holds its scan until the bundle's limit
// (the process keeps the scanner's output open) nor leaves the process behind, whether its
// scanner ends or is ended at the limit, also when the process left the scanner's session.
TEST_F(PlugInScan, WhatAScannedModuleStartsEndsWithItsScan) {
    std::vector<fs::path> children;
    for (const char* name : {"Forking", "ForkingHang", "ForkingSetsid", "ForkingSetsidHang"})
        children.push_back(forkingBundle(folder / "vst3", name));
    RegistryLogLines log;
    effectNames();
    EXPECT_EQ(log.count("Forking.vst3 is skipped: the bundle cannot be loaded"), 1);
    EXPECT_EQ(log.count("ForkingHang.vst3 is skipped: the scan took longer than 5 s"), 1);
    EXPECT_EQ(log.count("ForkingSetsid.vst3 is skipped: the bundle cannot be loaded"), 1);
    EXPECT_EQ(log.count("ForkingSetsidHang.vst3 is skipped: the scan took longer than 5 s"), 1);
    for (const auto& child : children) expectEnded(child);
}

// Code is loaded only from a path nobody else can change: every name on the way as given is
// checked, a link only from a folder found trusted, and the path returned is the one resolved.
// (Owners other than this user cannot be made without privileges: the modes stand for them.)
TEST(TrustedCode, EveryNameOnTheWayIsCheckedAndTheResolvedPathIsLoaded) {
    std::string pattern = (fs::temp_directory_path() / "tessaro-trust-XXXXXX").string();
    const fs::path root = fs::canonical(mkdtemp(pattern.data()));
    chmod(root.c_str(), 0755);
    fs::create_directories(root / "own" / "lib");
    std::ofstream(root / "own" / "lib" / "code.so") << "x";
    chmod((root / "own" / "lib" / "code.so").c_str(), 0644);
    fs::create_directories(root / "shared");
    chmod((root / "shared").c_str(), 0777);
    fs::create_directories(root / "sticky");
    chmod((root / "sticky").c_str(), 01777);
    fs::create_symlink(root / "own" / "lib", root / "shared" / "link");
    fs::create_symlink(root / "own" / "lib", root / "sticky" / "link");
    fs::create_symlink("../own/lib/code.so", root / "own" / "relative.so");
    fs::create_directories(root / "own" / "open");
    std::ofstream(root / "own" / "open" / "code.so") << "x";
    chmod((root / "own" / "open").c_str(), 0777);
    fs::create_symlink(root / "own" / "open" / "code.so", root / "own" / "to-open.so");
    std::ofstream(root / "own" / "writable.so") << "x";
    chmod((root / "own" / "writable.so").c_str(), 0666);
    const std::string code = (root / "own" / "lib" / "code.so").string();
    struct Case {
        const char* what;
        fs::path path;
        std::string resolved;  // empty: refused
    } cases[] = {
        {"a file in the user's folders", root / "own" / "lib" / "code.so", code},
        {"through a link in a folder anyone may change", root / "shared" / "link" / "code.so", ""},
        {"through the user's link in a sticky folder", root / "sticky" / "link" / "code.so", code},
        {"a relative link", root / "own" / "relative.so", code},
        {"dots on the way", root / "own" / "lib" / ".." / "lib" / "." / "code.so", code},
        {"a link into a folder anyone may write", root / "own" / "to-open.so", ""},
        {"a file anyone may write", root / "own" / "writable.so", ""},
        {"a file that is not there", root / "own" / "none.so", ""},
        {"a relative path", "own/lib/code.so", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AudioToolboxInternal::trustedCodePath(c.path.string()), c.resolved) << c.what;
        EXPECT_EQ(AudioToolboxInternal::trustedForCode(c.path.string()), !c.resolved.empty()) << c.what;
    }
    fs::remove_all(root);
}

// A VST3 module reached through a folder others may write to is never loaded by its scanner:
// the module, which leaves a file as it loads, leaves none.
TEST_F(PlugInScan, AModuleOthersCouldSwapIsNotLoadedByItsScanner) {
    const fs::path child = forkingBundle(folder / "vst3", "Swappable");
    chmod(child.parent_path().c_str(), 0777);
    RegistryLogLines log;
    effectNames();
    EXPECT_EQ(log.count("Swappable.vst3 is skipped: the bundle cannot be loaded"), 1);
    EXPECT_FALSE(fs::exists(child)) << "the module was loaded";
}

// A stored scan refused for what it holds says why, once, each start that describes every
// bundle again because of it.
TEST_F(PlugInScan, AStoredScanRefusedForItsTextSaysWhy) {
    const fs::path bundle = emptyBundle(folder / "lv2" / "inside.lv2");
    const std::string stamp = AudioToolboxInternal::bundleStamp(bundle);
    const std::string listing = lv2Listing("urn:tessaro-test:inside", "Inside");
    struct Case {
        const char* what;
        std::string text;
        const char* why;
    } cases[] = {
        {"an unknown header", "Tessaro plug-in scan 9\n", "its first line is \"Tessaro plug-in scan 9\""},
        {"too few fields", "Tessaro plug-in scan 3\nL\t" + bundle.string() + "\t" + stamp + "\t1\n",
         "record 1: its fields are wrong"},
        {"a length beyond the text", "Tessaro plug-in scan 3\nL\t" + bundle.string() + "\t" + stamp + "\t1\t99999\t0\t0\t0\n" + listing + "\n\n",
         "record 1: its text is not as long as it says"},
        {"a negative number", "Tessaro plug-in scan 3\nL\t" + bundle.string() + "\t" + stamp + "\t1\t-1\t0\t0\t0\n",
         "record 1: a number is wrong"},
        {"a line too long", "Tessaro plug-in scan 3\nL\t" + bundle.string() + std::string(20000, 'x') + "\n",
         "record 1: its line is longer than 16384 bytes or unended"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AudioToolboxSimulation::forgetInstalledPlugInScans(true);
        fs::create_directories(storedScan().parent_path());
        std::ofstream(storedScan(), std::ios::binary | std::ios::trunc) << c.text;
        chmod(storedScan().c_str(), 0600);
        RegistryLogLines log;
        startFromStoredScan();
        effectNames();
        EXPECT_EQ(log.count(std::string("is not used: ") + c.why + "; every bundle is described again"), 1);
        AudioToolboxSimulation::scanInstalledPlugInsInBackground(false);
    }
    // What a first version stored is read.
    AudioToolboxSimulation::forgetInstalledPlugInScans(true);
    writeStoredScan({{'L', bundle, listing}});
    startFromStoredScan();
    RegistryLogLines log;
    EXPECT_TRUE(listed("Tessaro Tests: Inside"));
    EXPECT_EQ(log.count("is not used"), 0);
}

// A bundle's stamp sees a file added, removed or renamed anywhere in its three levels, also
// past the files whose sizes and times it reads; a bundle within them keeps its earlier stamp.
TEST(BundleStamp, AChangeBeyondTheStampedFilesIsSeen) {
    std::string pattern = (fs::temp_directory_path() / "tessaro-stamp-XXXXXX").string();
    const fs::path bundle = mkdtemp(pattern.data());
    // Past the first level's 20,001 entries, the second and third levels count by their names
    // and folders' times alone: an earlier stamp stopped before them.
    const fs::path deeper = bundle / "a-sub" / "deeper";
    fs::create_directories(deeper);
    std::ofstream(deeper / "one") << "1";
    const std::string small = AudioToolboxInternal::bundleStamp(bundle.string());
    EXPECT_EQ(small.substr(small.find('-')), "-4") << "the bundle, its folders and its file, as before";
    for (int i = 0; i < 20000; ++i) std::ofstream(bundle / ("f" + std::to_string(i)));
    const std::string before = AudioToolboxInternal::bundleStamp(bundle.string());
    for (const auto& change : {std::function<void()>([&] { std::ofstream(deeper / "two") << "2"; }),
                               std::function<void()>([&] { fs::rename(deeper / "two", deeper / "three"); }),
                               std::function<void()>([&] { fs::remove(deeper / "three"); })}) {
        const std::string was = AudioToolboxInternal::bundleStamp(bundle.string());
        change();
        EXPECT_NE(AudioToolboxInternal::bundleStamp(bundle.string()), was);
    }
    EXPECT_NE(before.find('+'), std::string::npos);
    fs::remove_all(bundle);
}

// The lock one reader of a bundle holds is a file of the user's own in the runtime folder, one for
// each bundle: a lock on the bundle's shared folder, which anyone who may read it can take, is
// not it, and the bundle's folder gets nothing written into it.
TEST(Lv2BundleReadLock, IsAFileOfTheUsersOwnThatALockOnTheBundlesFolderDoesNotHold) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(runtime, nullptr);
    std::string pattern = (fs::temp_directory_path() / "tessaro-lock-XXXXXX").string();
    const fs::path bundles = mkdtemp(pattern.data());
    fs::create_directories(bundles / "one.lv2");
    fs::create_directories(bundles / "two.lv2");
    const int folderLock = open((bundles / "one.lv2").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(flock(folderLock, LOCK_EX | LOCK_NB), 0) << "as another user may";
    // The lock files in the runtime folder that a reader holds now.
    auto held = [runtime] {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(runtime)) {
            if (!entry.is_regular_file()) continue;
            const int fd = open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            if (flock(fd, LOCK_EX | LOCK_NB) != 0) files.push_back(entry.path());
            close(fd);
        }
        return files;
    };
    ASSERT_TRUE(held().empty());
    {
        const AudioToolboxInternal::Lv2BundleReadLock one((bundles / "one.lv2").string());
        const auto locked = held();
        ASSERT_EQ(locked.size(), 1u) << "taken while the folder's lock is held";
        struct stat st {};
        ASSERT_EQ(lstat(locked[0].c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        const AudioToolboxInternal::Lv2BundleReadLock two((bundles / "two.lv2").string());
        EXPECT_EQ(held().size(), 2u) << "another bundle's lock is another file";
    }
    EXPECT_TRUE(held().empty()) << "let go with the reader";
    EXPECT_TRUE(fs::is_empty(bundles / "one.lv2"));
    close(folderLock);
    fs::remove_all(bundles);
}

// A program that exits while such a module's scan runs in the background ends the module's
// process with its scanner.
TEST_F(PlugInScan, WhatAScannedModuleStartsEndsWhenTheProgramExits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child runs this test again, alone
    setenv("TESSARO_TEST_VST3", (folder / "vst3").c_str(), 0);  // the child's folder is the parent's
    const fs::path vst3 = std::getenv("TESSARO_TEST_VST3");
    const fs::path childFile = vst3 / "ForkingHang.vst3" / "Contents" / "x86_64-linux" / "ForkingHang.so.child";
    EXPECT_EXIT(
        {
            fs::remove_all(folder);  // the child's own, unused
            setenv("VST3_PATH", vst3.c_str(), 1);
            forkingBundle(vst3, "ForkingHang");
            AudioToolboxSimulation::scanInstalledPlugInsInBackground(true);
            effectNames();  // the first start waits 3 s at most; the scan goes on
            for (int i = 0; i < 2000 && !fs::exists(childFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::exit(fs::exists(childFile) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    unsetenv("TESSARO_TEST_VST3");
    expectEnded(childFile);
}

// A program killed outright (SIGKILL, a crash: no exit handler runs) while such a module's scan
// runs leaves neither the scanner nor the module's process behind.
TEST_F(PlugInScan, WhatAScannedModuleStartsEndsWhenTheProgramIsKilled) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("TESSARO_TEST_VST3", (folder / "vst3").c_str(), 0);
    const fs::path vst3 = std::getenv("TESSARO_TEST_VST3");
    const fs::path childFile = vst3 / "ForkingHang.vst3" / "Contents" / "x86_64-linux" / "ForkingHang.so.child";
    EXPECT_EXIT(
        {
            fs::remove_all(folder);
            setenv("VST3_PATH", vst3.c_str(), 1);
            forkingBundle(vst3, "ForkingHang");
            AudioToolboxSimulation::scanInstalledPlugInsInBackground(true);
            effectNames();
            for (int i = 0; i < 2000 && !fs::exists(childFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    unsetenv("TESSARO_TEST_VST3");
    expectEnded(childFile);
}

}  // namespace pluginscan
