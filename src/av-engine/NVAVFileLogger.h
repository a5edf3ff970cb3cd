// A self-contained file logger that writes date-stamped files ("2024-03-01 14-05-09.log") into
// a folder, keeping at most nine older ones. Only files with that name form take part in the
// trimming; every other entry of the folder stays.
//
// Threads: Open, Trace and Close from any thread but an audio thread; serialised by a recursive
// mutex.
#pragma once

#include "portable-core/log/DebugPrint.h"

#include <cstdio>
#include <memory>
#include <string>

class CNplThreadMutex;

class NVAVFileLogger {
public:
    NVAVFileLogger();
    virtual ~NVAVFileLogger();
    NVAVFileLogger(const NVAVFileLogger&) = delete;
    NVAVFileLogger& operator=(const NVAVFileLogger&) = delete;

    // Creates the folder when missing, trims the older files and opens a new one named after the
    // local time. An open file is closed first. Returns whether a file is open.
    bool Open(const std::string& folder, const std::string& unused);
    // Logs the message through the program-wide logger when the module's switch for the level
    // is on, and writes "<time> <tag> <message>" to the open file, if any.
    void Trace(eDbgPrintLevel level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool Close();

    // True for a name of the form "YYYY-MM-DD HH-MM-SS.log".
    static bool IsLogFileName(const std::string& name);

private:
    std::unique_ptr<CNplThreadMutex> m_mutex;
    FILE* m_file = nullptr;
};
