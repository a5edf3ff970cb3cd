#include "av-engine/NVAVLogging.h"

#include "av-engine/NVAVCommonConstants.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/log/ApplicationBanner.h"
#include "portable-core/log/DebugPrint.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <tuple>
#include <vector>

namespace {
NPL_DBG_MODULE("NVAVLogging");

constexpr char kTempSuffix[] = "_TEMP";

// The renumbering position of one of the engine's log files: 0 for Trace.log, n for TraceNN.log
// (also with the renumbering's "_TEMP" suffix); -1 for any other name.
int64_t logFileNumber(const std::string& name)
{
    std::string_view rest(name);
    const std::string_view base = kNVAVTraceLogBaseName;
    if (rest.substr(0, base.size()) != base)
        return -1;
    rest.remove_prefix(base.size());
    if (rest.size() >= sizeof kTempSuffix - 1 && rest.substr(rest.size() - (sizeof kTempSuffix - 1)) == kTempSuffix)
        rest.remove_suffix(sizeof kTempSuffix - 1);
    const std::string_view suffix = kNVAVTraceLogSuffix;
    if (rest.size() < suffix.size() || rest.substr(rest.size() - suffix.size()) != suffix)
        return -1;
    rest.remove_suffix(suffix.size());
    if (rest.empty())
        return 0;
    if (rest.size() > 9 || !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::stoll(std::string(rest));
}

struct LogFile {
    int64_t time;
    int64_t number;
    std::string path;
};

// The folder's log files, oldest first. Files of one modification time (it has whole seconds)
// are ordered by their number: a higher number is older, Trace.log is the newest.
std::vector<LogFile> listLogFiles(const std::string& folder)
{
    std::vector<std::string> names;
    NplFile_EnumFilesInFolder(folder, names, false);
    std::vector<LogFile> files;
    for (const auto& name : names) {
        const int64_t number = logFileNumber(name);
        const std::string path = NplFile_AddPathComponent(folder, name);
        if (number < 0 || !NplFile_FileExists(path))
            continue;
        files.push_back({NplFile_GetFileTime(path), number, path});
    }
    std::sort(files.begin(), files.end(), [](const LogFile& a, const LogFile& b) {
        return std::make_tuple(a.time, -a.number, a.path) < std::make_tuple(b.time, -b.number, b.path);
    });
    return files;
}

std::string numberedName(size_t n)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s%s%zu%s", kNVAVTraceLogBaseName, n <= 9 ? "0" : "", n, kNVAVTraceLogSuffix);
    return name;
}
}  // namespace

void NVAVLog::NVAVInitLogFile(const std::string& folder, int64_t maxFiles)
{
    if (NplFile_FolderExists(folder)) {
        NVAVLog_DeleteOldLogFiles(folder, maxFiles);
        NVAVLog_RenameOldLogFiles(folder);
    } else {
        NplFile_CreateFolder(folder, true);
    }
    // The whole path: a command cut to a fixed buffer would point the log at another file.
    const std::string command = "logfile " + NplFile_AddPathComponent(folder, kNVAVTraceLogFileName);
    dbgcommand(command.c_str());
    dbgcommand("noaddtag");
    dbgcommand("threadid");
    NplDebug_LogAppInfo();
}

void NVAVLog_DeleteOldLogFiles(const std::string& folder, int64_t maxFiles)
{
    const std::vector<LogFile> files = listLogFiles(folder);
    if (maxFiles < 1 || int64_t(files.size()) < maxFiles)
        return;
    const size_t remove = files.size() - size_t(maxFiles - 1);
    for (size_t i = 0; i < remove; ++i)
        if (!NplFile_Delete(files[i].path))
            NPL_WRN("Could not delete the old log file %s", files[i].path.c_str());
}

void NVAVLog_RenameOldLogFiles(const std::string& folder)
{
    try {
        const std::vector<LogFile> files = listLogFiles(folder);
        // Through temporary names first, so that no file is renamed onto one still to be moved.
        size_t n = files.size();
        for (const auto& file : files) {
            const std::string temp = NplFile_AddPathComponent(folder, numberedName(n--) + kTempSuffix);
            NplFile_Rename(file.path, temp, true);
        }
        for (n = files.size(); n >= 1; --n) {
            const std::string name = NplFile_AddPathComponent(folder, numberedName(n));
            NplFile_Rename(name + kTempSuffix, name, true);
        }
    } catch (const std::exception&) {
    }
}

void NVAVLog_SectionMarker(const char* title)
{
    const std::string rule(68, '=');
    const std::string text = "\n\n\n" + rule + "\n#### SECTION: " + (title ? title : "") + "\n" + rule + "\n\n\n";
    NPL_INF("%s", text.c_str());
}

bool SafeFormatting(char* buffer, int32_t size, const char* format, va_list args)
{
    if (buffer != nullptr && size > 0)
        std::vsnprintf(buffer, size_t(size), format, args);
    return true;
}
