/*
 * Keeps numbered log files per name and shifts them up by one before a new current file is begun.
 * The stand-alone files live in one map from name to stream: opening adds an entry, logging goes
 * through the open call each time, and closing removes it. The program-wide logger is only told a
 * path and never enters that map.
 */
#include "qt-core/Components/NVQTDebugLogsManager.h"

#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/time/NplTime.h"
#include "qt-core/Components/NVQTApplicationInformation.h"
#include "qt-core/Components/NVQTLog.h"
#include "qt-core/Components/NVQTProcessInformation.h"

#include <map>
#include <regex>

NPL_DBG_MODULE("NVQTDebugLogsManager");

namespace {

// Created at the first call. A null stream is a valid entry and records a failed open.
std::map<std::string, FILE*>& openFiles() {
    static std::map<std::string, FILE*> files;
    return files;
}

// The name "app" with number 3 gives "app3.log" in the folder.
std::string logPath(const std::string& folder, const std::string& name, int number) {
    return NplFile_AddPathComponent(folder, name + std::to_string(number) + ".log");
}

}  // namespace

void NVQTDebugLogsManager::StartLoggingToRotatedLogs(const std::string& name) {
    // Rotation has to come before the logger is pointed at file 0, or the file just begun would be
    // renamed to 1.
    if (!NVQTProcessInformation::IsProcessRunning(NVQTApplicationInformation::GetApplicationIdentifier(), nullptr,
                                                  nullptr))
        RotateLogs(name);
    const std::string path = logPath(NVQTApplicationInformation::GetLogsFolder(), name, 0);
    dbgcommand(("logfile " + path).c_str());
    dbgcommand("threadid");
}

void NVQTDebugLogsManager::RotateLogs(const std::string& name) {
    if (!IsValidLogName(name)) return;
    const std::string folder = NVQTApplicationInformation::GetLogsFolder();
    if (folder.empty()) return;
    RemoveLastLog(name);
    // Runs downwards so that each target has already been vacated; upwards, file 0 would land on 1
    // and then be carried on to 2. Gaps are kept: files 0, 1 and 3 become 1, 2 and 4.
    for (int n = 8; n >= 0; --n) {
        const std::string from = logPath(folder, name, n);
        if (!NplFile_FileExists(from)) continue;
        const std::string to = logPath(folder, name, n + 1);
        if (!NplFile_Rename(from, to, true))
            NVQT_LOG_AS("NVQTDebugLogsManager::RotateLogs", "Failed to rename the old logs file %s to %s", from.c_str(),
                        to.c_str());
    }
}

// A missing file 9 counts as success. RotateLogs ignores the result and tries its renames anyway.
bool NVQTDebugLogsManager::RemoveLastLog(const std::string& name) {
    const std::string path = logPath(NVQTApplicationInformation::GetLogsFolder(), name, 9);
    if (NplFile_FileExists(path) && !NplFile_Delete(path)) {
        NVQT_LOG_AS("NVQTDebugLogsManager::RemoveLastLog", "Failed to delete the old logs file %s", path.c_str());
        return false;
    }
    return true;
}

// The whole name must match, so an empty one fails. "app-1.2" passes while "a/b" and "a..b" do
// not, which keeps the built path inside the log folder.
bool NVQTDebugLogsManager::IsValidLogName(const std::string& name) {
    static const std::regex allowed("[A-Za-z0-9.-]+", std::regex::ECMAScript);
    return std::regex_match(name, allowed) && name.find("..") == std::string::npos;
}

FILE* NVQTDebugLogsManager::OpenLogFile(const std::string& name) {
    if (!IsValidLogName(name)) return nullptr;
    auto& files = openFiles();
    // A stored null is returned as well, so a failed open is not repeated for every message. Once
    // closing has erased the entry, the next open rotates again.
    if (auto it = files.find(name); it != files.end()) return it->second;
    RotateLogs(name);
    const std::string path = logPath(NVQTApplicationInformation::GetLogsFolder(), name, 0);
    FILE* file = NplFile_fopen(path, "a");
    if (file == nullptr) NVQT_LOG_AS("NVQTDebugLogsManager::OpenLogFile", "Failed to open the log file %s", path.c_str());
    files[name] = file;
    return file;
}

void NVQTDebugLogsManager::LogMessage(const std::string& name, const std::string& message) {
    if (message.empty() || !IsValidLogName(name)) return;
    FILE* file = OpenLogFile(name);
    if (file == nullptr) return;
    char time[32];
    // No separator is added between the time and the message.
    const std::string line = std::string(NplTime_GetCurrentTimeString(time, sizeof time)) + message + "\n";
    std::fputs(line.c_str(), file);
    std::fflush(file);
}

bool NVQTDebugLogsManager::CloseLogFile(const std::string& name) {
    auto& files = openFiles();
    auto it = files.find(name);
    // An entry holding null skips fclose and is erased, which allows a new attempt to open.
    if (it == files.end()) return true;
    if (it->second != nullptr && std::fclose(it->second) != 0) {
        NVQT_LOG_AS("NVQTDebugLogsManager::CloseLogFile", "Failed to close the log file %s", name.c_str());
        return false;
    }
    files.erase(it);
    return true;
}

void NVQTDebugLogsManager::CloseAllLogFiles() {
    for (auto& [name, file] : openFiles())
        if (file != nullptr) std::fclose(file);
    // Cleared after the loop, because erasing entries inside it would invalidate the iteration.
    openFiles().clear();
}
