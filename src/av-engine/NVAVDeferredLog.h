// Log lines of audio threads. A line is formatted into a fixed slot of one bounded lock-free
// queue (a multi-producer, multi-consumer ring): queuing never allocates, never waits and never
// writes. At most kLinesPerSecond lines per second of host time are kept; the rest are counted
// as left out. The queue is written, in the order the lines were queued, through the ordinary
// log off the audio threads: by Flush() (the processor's reporter calls it), or on the main run
// loop, which a Post wakes through a run-loop source once Start() has made it.
//
// Two ways in. Post always queues: for callbacks of the system's audio threads (render, device
// IO, capture). Print queues only on a thread marked through ThreadScope (the processor's audio
// thread) and writes at once elsewhere: for units shared by both kinds of thread (rings, queues,
// converters, NVAVSlowLog). The texts and levels stay those of the call; only the writing moves.
//
// Threads: Post and Print from any thread; neither takes a lock, allocates or writes on a marked
// thread or when posting (a Print from a marked thread wakes no run loop; the reporter flushes
// its lines). Flush from any unmarked thread; flushes run one at a time under a mutex no audio
// thread takes. Start on the main thread.
#pragma once

#include "portable-core/log/DebugPrint.h"

#include <cstdarg>
#include <cstdint>

namespace NVAVDeferredLog {

// The module the engine's log lines are written under, as text: a logger built by another file's
// static initialiser may run before the module is registered.
constexpr char kModuleName[] = "NVAVLogging";
constexpr int kRecords = 64;        // a power of two
constexpr int kTextSize = 512;      // longer lines are cut
constexpr int kLinesPerSecond = 20;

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

// Queues the line. The product and function must outlive the call until the next Flush
// (literals, __func__); the module name is copied.
void Post(int level, const char* product, const char* moduleName, const char* function, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// Like dbgprintf_: queued on a marked thread, written at once elsewhere.
void Print(int level, const char* product, const char* moduleName, const char* function, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void VPrint(int level, const char* product, const char* moduleName, const char* function, const char* format,
            va_list args);

// Writes the queued lines, oldest first, then one warning with the count of lines left out since
// the last flush, if any. Returns the lines written.
int Flush();
// Makes the main run loop flush the queue whenever a Post queues a line (once per process).
void Start();
// Lines left out so far (over the budget or with every slot taken; totals over the process's life).
uint64_t DroppedLines();
// Starts the current second's budget afresh, for tests whose driven clock starts over at the
// same second in every test. Call while no audio thread queues.
void ResetBudget();

}  // namespace NVAVDeferredLog

// NPL_LOG through the queue's Post or Print: the same gate, the module's name and the caller.
#define NVAV_QUEUED_LOG_(entry, level, ...)                                                     \
    do {                                                                                        \
        const int32_t nvav_dbgIndex_ = s_dbgModule.handle().moduleIndex;                        \
        if (dbgIsOn(nvav_dbgIndex_, (level)))                                                   \
            NVAVDeferredLog::entry((level), NPL_DBG_PRODUCT, sDbgInfos[nvav_dbgIndex_].name,    \
                                   __PRETTY_FUNCTION__, __VA_ARGS__);                           \
    } while (0)
// For callbacks of the system's audio threads: the line is always queued.
#define NVAV_RENDER_LOG(level, ...) NVAV_QUEUED_LOG_(Post, level, __VA_ARGS__)
// For code an audio thread runs: the line is queued on a marked thread, written at once elsewhere.
#define NVAV_AUDIO_LOG(level, ...) NVAV_QUEUED_LOG_(Print, level, __VA_ARGS__)
#define NVAV_AUDIO_ERR(...) NVAV_AUDIO_LOG(eDbgPrintLevelError, __VA_ARGS__)
#define NVAV_AUDIO_WRN(...) NVAV_AUDIO_LOG(eDbgPrintLevelWarning, __VA_ARGS__)
#define NVAV_AUDIO_INF(...) NVAV_AUDIO_LOG(eDbgPrintLevelInfo, __VA_ARGS__)
