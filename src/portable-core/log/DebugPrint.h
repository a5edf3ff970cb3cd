// The process-wide debug log: log modules, their flags and the gated log call.
//
// Every source file that logs declares one module:
//     NPL_DBG_MODULE("CRelayLogger");
// and logs through the level macros, which test the module's flag in place and evaluate
// nothing when it is off:
//     NPL_ERR("open failed: %d", errno);
// The product tag of a statement is NPL_DBG_PRODUCT ("npl" unless the target defines it).
//
// Threads: registration runs during static initialisation and destruction; the gate and
// dbgprintf_ may be called from any thread. The logger takes no lock.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

enum eDbgPrintLevel : int32_t {
    eDbgPrintLevelError = 0,
    eDbgPrintLevelWarning = 1,
    eDbgPrintLevelInfo = 2,
    eDbgPrintLevelDebug = 3,
};

// Room for every module the program and its stand-ins register, with a margin.
constexpr int kDbgModuleCount = 256;
constexpr int kDbgFlagCount = 32;

struct DbgInfo {
    char* name = nullptr;
    char* flagNames[kDbgFlagCount] = {};
    std::atomic<uint64_t> flags{0};  // bit i is flag i; only bits 0-31 are ever set
};

// Constant-initialised (no start-up code touches it), so modules may register from any
// static initialiser regardless of order.
extern DbgInfo sDbgInfos[kDbgModuleCount];

struct DbgModuleHandle {
    int32_t moduleIndex;  // -1 when the table was full
    int32_t flagIndices[kDbgFlagCount];
};

struct DbgExtraFlag {
    int32_t position;  // slot in DbgModuleHandle::flagIndices, 0-31
    const char* name;
    bool initialValue;
};

extern "C" {
// -1 when the table is full; the first refusal is reported once on standard error, with the
// whole table, since that file's log lines are lost.
int32_t dbgregister(const char* moduleName);
// True once a registration was refused.
bool dbgModuleTableFullReported();
int32_t _dbgGetModuleIndex(const char* moduleName);
void dbgunregister(const char* moduleName);
void dbgunregisterall();
int32_t dbgregisterflag(int32_t moduleIndex, const char* flagName, int on);
void dbgsetflagvalue(int32_t moduleIndex, int32_t flagIndex, int on);
void NplDebugPrintInit(DbgModuleHandle* handle, const char* moduleName, int startLevel,
                       const DbgExtraFlag* extras, int count);

void dbgprintf_(int level, const char* product, const char* moduleName, const char* function,
                const char* format, ...) __attribute__((format(printf, 5, 6)));
// Builds the line and writes it to the sinks that are on.
void dbgvprintf_(int level, const char* product, const char* moduleName, const char* function,
                 const char* format, va_list args);
// Frees and forgets the log-file path: the file sink writes nothing until it is set again.
void dbgForgetLogFilePath();

// Opens the local system-log connection under the identity (cut at 1023 characters).
void dbgopen(const char* identity);

// Runtime configuration by text commands ("printf", "logfile <path>", "syslog <host>
// RFC5424", "<Module> DBG:1", ...); any thread, normally during start-up.
// dbgcommand returns 0, or the module index for a module command; -1 when the command
// could not be run (not UTF-8, no memory, or a module command that does not fit). dbgquery reads a setting or "<Module> <Flag>" back; -1 when unknown.
int32_t dbgcommand(const char* command);
int32_t dbgquery(const char* query);
// Keeps only lines of the level (1, 2 or 3) whose function name or message contains the
// text, ignoring case; a null or empty text removes the filter.
void dbgsetfilter(const char* text, int level);
// Receives every line (with its line feed) while the "callback" command has it on.
typedef void (*DbgPrintCallback)(void* context, int level, const char* line, int length);
void dbgsetcallback(DbgPrintCallback callback, void* context);
void dbgDumpBufferToFile();

void dbgCheckAssertion(int condition, const char* function, const char* sourcePath, int line);
void dbgPrintContext(const char* what, const char* function, const char* sourcePath, int line);
}

// The per-source-file holder of a log module.
class CDbgModule {
public:
    CDbgModule(const char* moduleName, int startLevel = eDbgPrintLevelInfo,
               const DbgExtraFlag* extras = nullptr, int count = 0);
    ~CDbgModule();
    CDbgModule(const CDbgModule&) = delete;
    CDbgModule& operator=(const CDbgModule&) = delete;

    const DbgModuleHandle& handle() const { return m_handle; }

private:
    char* m_name;
    DbgModuleHandle m_handle;
};

// The gate: one unsigned comparison and one bit test, no call. The level is a constant at
// almost every statement, so its range check folds away.
inline bool dbgIsOn(int32_t moduleIndex, int level)
{
    return static_cast<uint32_t>(moduleIndex) < static_cast<uint32_t>(kDbgModuleCount) &&
           static_cast<uint32_t>(level) < static_cast<uint32_t>(kDbgFlagCount) &&
           (sDbgInfos[moduleIndex].flags.load(std::memory_order_relaxed) >> level & 1u) != 0;
}

#ifndef NPL_DBG_PRODUCT
#define NPL_DBG_PRODUCT "npl"
#endif

// A unity build compiles several source files as one: there each file's module gets a name of its
// own (TESSARO_UNITY_ID is unique per file), and NPL_LOG finds the one of the file it is in.
#ifdef TESSARO_UNITY_ID
#define NPL_DBG_JOIN_(a, b) a##b
#define NPL_DBG_JOIN(a, b) NPL_DBG_JOIN_(a, b)
#define s_dbgModule NPL_DBG_JOIN(s_dbgModule_, TESSARO_UNITY_ID)
#endif

#define NPL_DBG_MODULE(name) \
    static CDbgModule s_dbgModule { name }
#define NPL_DBG_MODULE_LEVEL(name, level) \
    static CDbgModule s_dbgModule { name, level }

// Logs through a given module (for code that does not use the file's s_dbgModule).
#define NPL_LOG_TO(module, level, ...)                                                          \
    do {                                                                                        \
        const int32_t npl_dbgIndex_ = (module).handle().moduleIndex;                            \
        if (dbgIsOn(npl_dbgIndex_, (level)))                                                    \
            dbgprintf_((level), NPL_DBG_PRODUCT, sDbgInfos[npl_dbgIndex_].name,                 \
                       __PRETTY_FUNCTION__, __VA_ARGS__);                                       \
    } while (0)

#define NPL_LOG(level, ...) NPL_LOG_TO(s_dbgModule, level, __VA_ARGS__)
#define NPL_ERR(...) NPL_LOG(eDbgPrintLevelError, __VA_ARGS__)
#define NPL_WRN(...) NPL_LOG(eDbgPrintLevelWarning, __VA_ARGS__)
#define NPL_INF(...) NPL_LOG(eDbgPrintLevelInfo, __VA_ARGS__)
#define NPL_DBG(...) NPL_LOG(eDbgPrintLevelDebug, __VA_ARGS__)
