/*
 * Gives the tests a private environment: a temporary root holding the home and XDG folders and the
 * main bundle, set up before the first test and removed after the last. It also starts a second
 * process from the same executable, which an environment variable diverts into an idle loop before
 * main runs. A pipe ties the two together, since closing its write end is what stops the child.
 * Log capture and a Python runner complete the helpers.
 */
#include "TestSupport.h"

#include "appkit/Simulation.h"
#include "portable-core/log/DebugPrint.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// A second instance started by SecondInstance idles here until its input closes.
[[maybe_unused]] const bool gIdle = [] {
    if (std::getenv("QTCORE_TEST_IDLE") == nullptr) return false;
    char c;
    // Blocks until the pipe's last write end is closed, when read returns 0; an error ends the
    // loop too.
    while (read(0, &c, 1) > 0) {
    }
    // Leaves before main, so the child runs no tests, and skips static destructors and exit
    // handlers.
    _exit(0);
}();

class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string& root = QtCoreTest::Root();
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"}) {
            const std::string folder = root + "/" + name;
            std::filesystem::create_directories(folder);
            setenv(name, folder.c_str(), 1);
        }
        std::filesystem::create_directories(QtCoreTest::BundleFolder() + "/Contents/Resources/Translations");
        AppKitSimulation::setMainBundle(QtCoreTest::BundleFolder(), QtCoreTest::kBundleIdentifier, "3.1.4", "77");
    }
    void TearDown() override { std::filesystem::remove_all(QtCoreTest::Root()); }
};

// GoogleTest takes ownership of the environment, so it must not be deleted here. Registration has
// to happen before RUN_ALL_TESTS, which a static initialiser ensures.
[[maybe_unused]] const auto* gEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

namespace QtCoreTest {

const char* const kBundleIdentifier = "com.norvane.QtCoreTest";

const std::string& Root() {
    // Created on first use and then kept, so every caller sees the same folder. mkdtemp overwrites
    // the X characters in place, hence the writable array.
    static const std::string root = [] {
        char folder[] = "/tmp/qt-core-test-XXXXXX";
        return std::string(mkdtemp(folder));
    }();
    return root;
}

const std::string& BundleFolder() {
    static const std::string folder = Root() + "/bundle/My App.app";
    return folder;
}

SecondInstance::SecondInstance() {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    // If the child kept its copy of the write end, its own read would never reach end of input.
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.emplace_back("QTCORE_TEST_IDLE=1");
    std::vector<char*> envp;
    // Pointers are taken only after env is complete, because a growing vector may move its
    // strings.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char program[4096];
    // readlink writes no terminator, so one byte is held back for it.
    const ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
    program[n > 0 ? n : 0] = '\0';
    char* argv[] = {program, nullptr};
    // posix_spawn returns once the child runs the new program, so its executable link is set.
    if (posix_spawn(&pid_, program, &actions, nullptr, argv, envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    input_ = fds[1];
}

SecondInstance::~SecondInstance() {
    // Closing comes first: the child exits only at end of input, so waiting before that would
    // hang. The wait then reaps it.
    if (input_ >= 0) close(input_);
    if (pid_ > 0) {
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

LogCapture::LogCapture() {
    dbgsetcallback(
        [](void* context, int, const char* line, int length) {
            // The line is copied with its given length, so it stays valid after the callback
            // returns.
            static_cast<LogCapture*>(context)->lines.emplace_back(line, size_t(length));
        },
        this);
    dbgcommand("callback");
}

LogCapture::~LogCapture() {
    // Undoes the constructor in reverse, so the logger holds no pointer to this object once it is
    // gone.
    dbgcommand("nocallback");
    dbgsetcallback(nullptr, nullptr);
}

bool LogCapture::Contains(const std::string& text) const {
    // Looks within single lines; a text spread over two captured lines is not found.
    for (const auto& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

int RunPython(const std::string& script) {
    const std::string path = Root() + "/check.py";
    // The temporary stream is destroyed at the semicolon, which flushes and closes the script
    // before Python reads it.
    std::ofstream(path) << script;
    const int status = std::system(("python3 " + path).c_str());
    // A script that ends through exit(3) gives 3; a shell that did not exit normally gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace QtCoreTest
