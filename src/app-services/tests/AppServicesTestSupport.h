// Shared pieces of the application-services tests: the application object, a private folder
// for every per-user path, a thread-safe capture of the log and a way to run Python helpers.
#pragma once

#include <QStringList>

#include <mutex>
#include <string>
#include <vector>

namespace AppServicesTest {

// Creates the application object once; before that, points $HOME and the XDG folders into a
// private folder.
void EnsureApp();
// The private folder.
const std::string& Root();
// The folder of the Python helpers.
std::string HelperPath(const std::string& name);

// Collects every log line while it lives (lines may come from any thread).
class LogLines {
public:
    LogLines();
    ~LogLines();
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;
    int Count(const std::string& text) const;
    bool Contains(const std::string& text) const { return Count(text) > 0; }
    std::vector<std::string> Lines() const;

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mLines;
};

}  // namespace AppServicesTest
