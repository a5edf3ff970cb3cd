// The engine's log files and log helpers: the Trace.log set-up with the renumbering and
// deletion of earlier runs' files, a section marker, and a bounded formatting call.
// NVAVSlowLog (rate-limited lines) and NVAVFileLogger (date-stamped files) have headers of
// their own.
//
// Only the engine's own log files take part in renumbering and deletion: "Trace.log" and
// "Trace" + digits + ".log" (with "_TEMP" appended while a renumbering is in progress). Every
// other entry of the folder, hidden files included, is left alone, so a wrong folder loses no
// user file.
//
// Threads: the set-up runs once, on the thread that initialises the engine; the marker and
// SafeFormatting on any thread but an audio thread.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace NVAVLog {
// Renumbers and trims the folder's earlier log files (or creates the folder), points the
// process-wide logger at <folder>/Trace.log without the product tag and with thread ids, and
// writes the application banner.
void NVAVInitLogFile(const std::string& folder, int64_t maxFiles);
}  // namespace NVAVLog

// Keeps the maxFiles - 1 newest log files and deletes the older ones, so that the new run's
// file makes maxFiles. Nothing happens for maxFiles below 1 or fewer than maxFiles files.
void NVAVLog_DeleteOldLogFiles(const std::string& folder, int64_t maxFiles);
// Renames the log files to Trace01.log, Trace02.log, ... by age, the newest numbered 1.
void NVAVLog_RenameOldLogFiles(const std::string& folder);
// Logs a framed "#### SECTION: <title>" heading at INF when the module's INF switch is on.
void NVAVLog_SectionMarker(const char* title);

// vsnprintf into the buffer (always terminated when size > 0); returns true.
bool SafeFormatting(char* buffer, int32_t size, const char* format, va_list args);
