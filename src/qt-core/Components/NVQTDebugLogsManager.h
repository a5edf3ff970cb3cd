// The program's log files in the user's log folder (NVQTApplicationInformation::GetLogsFolder)
// as a rotation of ten numbered files: "<name>0.log" is the current one, "<name>1.log" to
// "<name>9.log" older ones (9 the oldest). Points the program-wide logger at the current file
// at start-up, and writes stand-alone log files of its own. A log name is valid when it is made
// of letters, digits, "." and "-" only, without two dots in a row.
//
// Threads: GUI thread (the map of open files takes no lock).
#pragma once

#include <cstdio>
#include <string>

class NVQTDebugLogsManager {
public:
    // Rotates the name's files unless another instance of this program runs (its current file
    // is never moved away under it; both append to it), then sends the logger "logfile <path of
    // file 0>" and "threadid".
    static void StartLoggingToRotatedLogs(const std::string& name);
    // Deletes file 9 and renames 8 to 9 down to 0 to 1; nothing for an invalid name or without
    // a log folder. A failed rename is logged and the rotation goes on.
    static void RotateLogs(const std::string& name);
    // False when file 9 exists and cannot be deleted.
    static bool RemoveLastLog(const std::string& name);
    static bool IsValidLogName(const std::string& name);
    // File 0 of the name opened for appending, rotated at the first open in the process; the
    // same stream on later calls (null, without a retry, after a failed open). Null for an
    // invalid name.
    static FILE* OpenLogFile(const std::string& name);
    // One line: the time of day, the message and a line feed, flushed at once. Nothing for an
    // empty message or an invalid name.
    static void LogMessage(const std::string& name, const std::string& message);
    // True when the name has no open file; false (the entry kept) when fclose fails.
    static bool CloseLogFile(const std::string& name);
    static void CloseAllLogFiles();
};
