// Log lines of threads that must not log (the processor's audio thread). Such a thread marks
// itself; on a marked thread the rate-limited logs (NVAVSlowLog) and the audio-path lines
// (NVAV_AUDIO_LOG) leave their finished line in one of a fixed number of records instead of
// writing it, and the processor's reporter thread writes the records out, in the order they
// were left, through the ordinary log. The texts, levels and rate limits stay those of the
// call; only the writing moves. Unmarked threads write as before.
//
// Threads: Print from any thread; on a marked thread it takes no lock, allocates nothing and
// writes nothing (a record is claimed by compare-and-swap; with every record taken the line is
// counted as dropped). Flush from any unmarked thread; flushes run one at a time under a mutex
// no marked thread takes.
#pragma once

#include "portable-core/log/DebugPrint.h"

#include <cstdarg>
#include <cstdint>

namespace NVAVDeferredLog {

constexpr int kRecords = 64;
constexpr int kTextSize = 1024;  // longer lines are cut

// Marks the constructing thread for its lifetime.
class ThreadScope {
public:
    ThreadScope();
    ~ThreadScope();
    ThreadScope(const ThreadScope&) = delete;
    ThreadScope& operator=(const ThreadScope&) = delete;

private:
    bool m_previous;
};

bool IsDeferring();

// Like dbgprintf_: left in a record on a marked thread, written at once elsewhere. The product
// and function must outlive the call until the next Flush (literals, __func__); the module name
// is copied.
void Print(int level, const char* product, const char* moduleName, const char* function, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void VPrint(int level, const char* product, const char* moduleName, const char* function, const char* format,
            va_list args);

// Writes the lines left so far, oldest first, and a warning when lines were dropped since the
// last flush. Returns the lines written.
int Flush();
// Lines dropped because every record was taken (totals over the process's life).
int64_t DroppedLines();

}  // namespace NVAVDeferredLog

// NPL_LOG for code an audio thread runs: the same gate, the line left for the reporter there.
#define NVAV_AUDIO_LOG(level, ...)                                                              \
    do {                                                                                        \
        const int32_t nvav_dbgIndex_ = s_dbgModule.handle().moduleIndex;                        \
        if (dbgIsOn(nvav_dbgIndex_, (level)))                                                   \
            NVAVDeferredLog::Print((level), NPL_DBG_PRODUCT, sDbgInfos[nvav_dbgIndex_].name,    \
                                   __PRETTY_FUNCTION__, __VA_ARGS__);                           \
    } while (0)
#define NVAV_AUDIO_ERR(...) NVAV_AUDIO_LOG(eDbgPrintLevelError, __VA_ARGS__)
#define NVAV_AUDIO_WRN(...) NVAV_AUDIO_LOG(eDbgPrintLevelWarning, __VA_ARGS__)
#define NVAV_AUDIO_INF(...) NVAV_AUDIO_LOG(eDbgPrintLevelInfo, __VA_ARGS__)
