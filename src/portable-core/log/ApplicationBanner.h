// The banner at the top of every log: program, version, build, machine, and the times the
// log session and the current log file started.
//
// Threads: written during start-up and when a new log file starts, from the thread that
// starts it; two threads building a banner at once agree on the session start time.
#pragma once

#include <string>
#include <string_view>

namespace NorvaneLogging {

inline constexpr std::string_view HeaderLine =
    "================================================================================";
inline constexpr std::string_view SeparatorLine =
    "--------------------------------------------------------------------------------";
inline constexpr std::string_view KeySentryUserID = "Sentry User ID";
static_assert(HeaderLine.size() == 80 && SeparatorLine.size() == 80);

// A line feed, four spaces, the key padded to 24 characters (a longer key is kept whole),
// then the value; no line feed at the end.
std::string FormatKeyValueLine(std::string_view key, std::string_view value);

} // namespace NorvaneLogging

std::string NplDebug_LogAppInfo_toString();
// Writes the banner to every sink that is on, at information level, regardless of flags.
void NplDebug_LogAppInfo();
