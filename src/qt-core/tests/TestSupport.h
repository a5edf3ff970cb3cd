// Shared set-up of the qt-core tests: a private XDG root and main bundle for the whole test
// program, and a second running instance of the test program itself.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace QtCoreTest {

// The private folder that $HOME, $XDG_DATA_HOME, $XDG_STATE_HOME and $XDG_CONFIG_HOME lie in.
const std::string& Root();
// The main bundle's folder ("<root>/bundle/My App.app") and identifier.
const std::string& BundleFolder();
extern const char* const kBundleIdentifier;

// Another process running this test program's executable, idle until stopped.
class SecondInstance {
public:
    SecondInstance();
    ~SecondInstance();
    SecondInstance(const SecondInstance&) = delete;
    SecondInstance& operator=(const SecondInstance&) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = 0;
    int input_ = -1;
};

// Captures the logger's lines while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    // Whether a captured line contains the text.
    bool Contains(const std::string& text) const;
    std::vector<std::string> lines;
};

// Runs python3 with the script; the script's exit status (0: its checks passed).
int RunPython(const std::string& script);

}  // namespace QtCoreTest
