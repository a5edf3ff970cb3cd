#include "portable-core/log/ApplicationBanner.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/system/NorvaneSystemInfo.h"
#include "portable-core/time/NplTime.h"

#include <mutex>

namespace {

constexpr size_t kKeyWidth = 24;

// "Aug 11 2026 14:45:24": the compiler's date pads a one-digit day with a second space.
std::string buildTime()
{
    std::string date = __DATE__;
    if (date.size() > 4 && date[4] == ' ')
        date.erase(4, 1);
    return date + " " + __TIME__;
}

std::string currentTime()
{
    char text[128];
    NplTime_GetCustomCurrentDateTimeString(text, sizeof text, "%Y-%m-%d %X %z");
    return text;
}

const std::string& sessionStart(const std::string& now)
{
    static std::once_flag once;
    static std::string* start = nullptr;  // kept to the very end: a banner may be logged late
    std::call_once(once, [&now] { start = new std::string(now); });
    return *start;
}

} // namespace

namespace NorvaneLogging {

std::string FormatKeyValueLine(std::string_view key, std::string_view value)
{
    std::string line = "\n    ";
    line += key;
    if (key.size() < kKeyWidth)
        line.append(kKeyWidth - key.size(), ' ');
    line += value;
    return line;
}

} // namespace NorvaneLogging

std::string NplDebug_LogAppInfo_toString()
{
    using NorvaneLogging::FormatKeyValueLine;
    const std::string path = NorvaneSystemInfo::GetExecutableFilePath();
    const std::string qtVersion = NorvaneSystemInfo::GetQtVersionString();
    const std::string now = currentTime();
    const std::string& session = sessionStart(now);

    std::string banner = "\n\n";
    banner += NorvaneLogging::HeaderLine;
    banner += FormatKeyValueLine("APPLICATION", NorvaneSystemInfo::GetProcessName());
    banner += FormatKeyValueLine("VERSION", NorvaneSystemInfo::GetFileVersionString(path));
    banner += FormatKeyValueLine("BUILD TIME", buildTime());
    banner += FormatKeyValueLine("PATH", path);
    banner += "\n";
    banner += NorvaneLogging::SeparatorLine;
    banner += FormatKeyValueLine("OS VERSION", NorvaneSystemInfo::GetOSVersionString());
    // Logs travel with support requests: the salted hash of the usage reports, never the raw id.
    banner += FormatKeyValueLine("MACHINE ID", NorvaneSystemInfo::GetHashedMachineID());
    if (!qtVersion.empty())
        banner += FormatKeyValueLine("QT VERSION", qtVersion);
    banner += "\n";
    banner += NorvaneLogging::SeparatorLine;
    banner += FormatKeyValueLine("LOG SESSION STARTED", session);
    banner += FormatKeyValueLine("LOG FILE STARTED", now);
    banner += "\n";
    banner += NorvaneLogging::SeparatorLine;
    banner += "\n\n";
    return banner;
}

void NplDebug_LogAppInfo()
{
    const std::string banner = NplDebug_LogAppInfo_toString();
    dbgprintf_(eDbgPrintLevelInfo, NPL_DBG_PRODUCT, "", "void NplDebug_LogAppInfo()", "%s", banner.c_str());
}
