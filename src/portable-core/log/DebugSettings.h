// The logger's process-wide settings and its UDP syslog target, shared by the line
// builder, the sinks and the command language. Not for other callers: they change the
// logger with dbgcommand().
//
// Threads: read by every logging thread without a lock; changed by commands, normally
// during start-up. Every field that a line reads is atomic or changes only while no
// line is being written (the texts), as the command language documents.
#pragma once

#include "portable-core/log/DebugPrint.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>

enum : uint32_t {
    kDbgSinkSystemLog = 1u << 0,
    kDbgSinkStandardOutput = 1u << 1,
    kDbgSinkLogFile = 1u << 2,
    kDbgSinkPlatformLog = 1u << 3,  // no command sets it
    kDbgSinkCallback = 1u << 4,
};

using DbgCallback = DbgPrintCallback;

struct DbgCallbackTarget {
    DbgCallback callback;
    void* context;
};

constexpr int kDbgLineSize = 4096;           // every line buffer; a line holds at most 4095
constexpr int kDbgFunctionMinLength = 48;
constexpr int kDbgFunctionFilterLength = 15;

// Descriptor values besides a real descriptor: closed, or being opened by one thread
// (kDbgOpening or below: each opening leaves its own ticket there).
constexpr int kDbgClosed = -1;
constexpr int kDbgOpening = -2;

struct DbgSettings {
    std::atomic<uint32_t> sinks{kDbgSinkSystemLog};
    std::atomic<bool> timeStamp{true};
    std::atomic<bool> functionName{true};
    std::atomic<bool> moduleColumn{true};
    std::atomic<bool> levelColumn{true};
    std::atomic<bool> pureFunctionName{true};
    std::atomic<bool> functionMinLength{true};
    std::atomic<bool> threadId{false};
    std::atomic<bool> levelColours{false};
    std::atomic<int64_t> referenceTime{0};      // microseconds; 0 = off
    std::atomic<bool> deltaTime{false};
    std::atomic<int64_t> previousLineTime{0};   // microseconds
    std::atomic<char*> levelFilters[4] = {};    // heap texts for levels 1-3; null = none
    char functionNameFilter[kDbgFunctionFilterLength + 1] = {};
    std::atomic<char*> logFilePath{nullptr};    // heap text; null = none
    char resolvedLogFilePath[kDbgLineSize] = {};  // written only by the thread opening the file
    std::atomic<int> logFileDescriptor{kDbgClosed};
    // The callback with its context, published as one pair (see dbgsetcallback); null = none.
    std::atomic<const DbgCallbackTarget*> callbackTarget{nullptr};
    char systemLogIdentity[1024] = {};
};

// The UDP syslog target; with an empty host lines go to the local system log.
struct DbgSyslogUDP {
    std::atomic<int32_t> inUse{0};
    char host[64] = {};
    int32_t port = 514;
    sockaddr_in target = {};
    std::atomic<int32_t> socket{kDbgClosed};
    char localAddress[64] = {};
    char applicationName[48] = {};
    int32_t headerForm = 1;  // 0 none, 1 "<PRI> ", 2 RFC 3164, 3 RFC 5424
};

extern constinit DbgSettings sDbgSettings;
extern constinit DbgSyslogUDP sSyslogUDP;

// Opens the UDP socket to sSyslogUDP's host (closing one already open). Leaves the
// socket closed when the host is not a dotted IPv4 address.
void dbgOpenSyslogUDP();
// Closes the UDP socket if it is open.
void dbgCloseSyslogUDP();
// Closes the log file if it is open and forgets its resolved path.
void dbgCloseLogFile();
// Stores a new heap log-file path. The old one is freed only several replacements later,
// as a line may still be reading it.
void dbgReplaceLogFilePath(char* path);
// Frees a heap text that lines may still be reading only several retirements of its kind
// later (null is ignored). Any thread.
enum DbgRetiredText { kDbgRetiredLogFilePath, kDbgRetiredLevelFilter, kDbgRetiredTextKinds };
void dbgRetireText(DbgRetiredText kind, char* text);

// Finds the current user's home folder for relative log-file paths (the user database
// by default; tests point it at a temporary folder).
using DbgHomeFolderFunction = bool (*)(char* home, size_t size);
extern DbgHomeFolderFunction dbgHomeFolderFunction;

// Where a log-file path leads: an absolute path unchanged; a relative one under the
// logs folder of the given home folder. False when there is no home folder or the
// result does not fit in size bytes.
bool dbgResolveLogFilePath(const char* path, const char* home, char* resolved, size_t size);
// The logs folder under a home folder ("<home>/.local/state/Tessaro/logs").
bool dbgLogsFolder(const char* home, char* folder, size_t size);
