// Rate-limited logging for messages that would flood the log from audio, device and worker
// threads. Built from a count N, every N-th call is logged with the number skipped since the
// last line; built from an interval, a call is logged when the interval (at least 101 ms) has
// passed since the last line. In delayed mode the first call after a quiet spell opens a
// window of one interval, and one line at its end carries the latest message and the number
// of calls in the window.
//
// Threads: Log from any thread. A call that is not due formats nothing, takes no lock and
// allocates nothing (two counter updates and, with an interval, one clock read). A due call
// formats and logs under the logger's mutex. In delayed mode every call formats under a short
// buffer lock and posts a job to the logger's own queue ("Slow log dispatch queue"); the job
// sleeps for the interval without blocking callers. Destroy the logger from a thread that is
// not its queue's worker. On a thread marked through NVAVDeferredLog (the processor's audio
// thread) a due call only tries the mutex (busy: the call counts as skipped) and leaves its
// finished line for the reporter instead of writing it; the delayed mode is not for such threads.
#pragma once

#include "device-support/NVAVTime.h"
#include "portable-core/log/DebugPrint.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class NplDispatchQueue;

class NVAVSlowLog {
public:
    NVAVSlowLog(int32_t everyNthCall, eDbgPrintLevel level);
    NVAVSlowLog(NVAVDuration minimumInterval, eDbgPrintLevel level, bool delayed);
    ~NVAVSlowLog();
    NVAVSlowLog(const NVAVSlowLog&) = delete;
    NVAVSlowLog& operator=(const NVAVSlowLog&) = delete;

    // function: the caller's name for the line's function field (a text that outlives the
    // call, such as __func__). Returns whether this call was due.
    bool Log(const char* function, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // With it set every call is due and logged plainly (verbose units).
    void SetLogAlways(bool on) { m_logAlways.store(on, std::memory_order_relaxed); }

    // The host clock in microseconds and the delayed mode's sleep; tests drive their own.
    static int64_t (*sHostTimeMicroseconds)();
    static void (*sSleepMicroseconds)(int64_t microseconds);

    static constexpr int kMessageSize = 4096;

private:
    void Emit(const char* function);
    void EmitDelayed(const char* function);

    int32_t m_everyNthCall = 0;
    NVAVDuration m_minimumInterval;
    eDbgPrintLevel m_level;
    std::string m_moduleName;
    char m_message[kMessageSize] = {};
    std::atomic<int32_t> m_calls{0};
    std::atomic<int32_t> m_skipped{0};
    std::atomic<int64_t> m_lastLine{-1};
    std::atomic<bool> m_logAlways{false};
    bool m_delayed = false;
    std::mutex m_mutex;          // held while a line is emitted (and while a delayed job sleeps)
    std::mutex m_messageMutex;   // guards m_message in delayed mode
    std::unique_ptr<NplDispatchQueue> m_queue;
};
