/*
 * Sends each message to the program-wide log and to a date-stamped file of its own. Open trims the
 * folder, then swaps in a new file; Trace appends one line while a file is open, and Close or the
 * destructor ends it. The mutex guards the file pointer, and null means that no file is open.
 */
#include "av-engine/NVAVFileLogger.h"

#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/threads/CNplThreadMutex.h"
#include "portable-core/time/NplTime.h"

#include <algorithm>
#include <cstdarg>
#include <ctime>
#include <functional>
#include <vector>

namespace {
NPL_DBG_MODULE("NVAVLogging");

constexpr size_t kKeptOlderFiles = 9;

const char* levelTag(eDbgPrintLevel level)
{
    switch (level) {
    case eDbgPrintLevelError: return "ERR";
    case eDbgPrintLevelWarning: return "wrn";
    default: return "   ";
    }
}
}  // namespace

NVAVFileLogger::NVAVFileLogger() : m_mutex(std::make_unique<CNplThreadMutex>()) {}

NVAVFileLogger::~NVAVFileLogger()
{
    Close();
}

bool NVAVFileLogger::IsLogFileName(const std::string& name)
{
    // Here 'd' stands for one digit and any other character must match itself. Only the form
    // counts, so "9999-99-99 99-99-99.log" passes too, while "2024-3-1 14-05-09.log" fails on its
    // length.
    static constexpr char kPattern[] = "dddd-dd-dd dd-dd-dd.log";
    if (name.size() != sizeof kPattern - 1)
        return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (kPattern[i] == 'd' ? (name[i] < '0' || name[i] > '9') : name[i] != kPattern[i])
            return false;
    return true;
}

bool NVAVFileLogger::Open(const std::string& folder, const std::string&)
{
    if (!NplFile_FolderExists(folder))
        NplFile_CreateFolder(folder, true);
    std::vector<std::string> names;
    NplFile_EnumFilesInFolder(folder, names, false);
    std::erase_if(names, [](const std::string& name) { return !IsLogFileName(name); });
    // The names have a fixed width with the year first, so descending text order puts the newest
    // first and the oldest at the back. With 12 matching names, three are deleted from the back
    // and nine stay beside the new file.
    std::sort(names.begin(), names.end(), std::greater<>());
    while (names.size() > kKeptOlderFiles) {
        NplFile_Delete(NplFile_AddPathComponent(folder, names.back()));
        names.pop_back();
    }
    char stamp[54];
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", &local);
    char name[1024];
    std::snprintf(name, sizeof name, "%s.log", stamp);
    const std::string path = NplFile_AddPathComponent(folder, name);
    m_mutex->Lock();
    if (m_file != nullptr)
        std::fclose(m_file);
    m_file = NplFile_fopen(path, "w");
    const bool open = m_file != nullptr;
    m_mutex->UnLock();
    return open;
}

void NVAVFileLogger::Trace(eDbgPrintLevel level, const char* format, ...)
{
    char message[4096];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 4095 characters. The finished text then goes out through "%s", so
    // a percent sign in it is not read as a format again.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    NPL_LOG(level, "%s", message);
    m_mutex->Lock();
    if (m_file != nullptr) {
        char time[32];
        NplTime_GetCurrentTimeString(time, sizeof time);
        std::fprintf(m_file, "%s %s %s\n", time, levelTag(level), message);
    }
    m_mutex->UnLock();
}

bool NVAVFileLogger::Close()
{
    m_mutex->Lock();
    if (m_file != nullptr)
        std::fclose(m_file);
    // Cleared under the lock, so that a later Trace, Close or destructor does not touch the closed
    // file.
    m_file = nullptr;
    m_mutex->UnLock();
    return true;
}
