#include "av-engine/NVAVSlowLog.h"

#include "av-engine/NVAVDeferredLog.h"
#include "portable-core/threads/NplDispatchQueue.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {
NPL_DBG_MODULE(NVAVDeferredLog::kModuleName);

int64_t hostTime()
{
    return NVAVGetHostTime().Microseconds();
}

void sleepMicroseconds(int64_t microseconds)
{
    ::usleep(useconds_t(uint32_t(microseconds)));
}

constexpr int64_t kMinimumInterval = 101000;  // shorter intervals log only the first call
}  // namespace

int64_t (*NVAVSlowLog::sHostTimeMicroseconds)() = hostTime;
void (*NVAVSlowLog::sSleepMicroseconds)(int64_t) = sleepMicroseconds;

NVAVSlowLog::NVAVSlowLog(int32_t everyNthCall, eDbgPrintLevel level)
    : m_everyNthCall(everyNthCall), m_level(level), m_moduleName(NVAVDeferredLog::kModuleName)
{
}

NVAVSlowLog::NVAVSlowLog(NVAVDuration minimumInterval, eDbgPrintLevel level, bool delayed)
    : NVAVSlowLog(0, level)
{
    m_minimumInterval = minimumInterval;
    m_delayed = delayed;
    if (delayed)
        m_queue = std::make_unique<NplDispatchQueue>("Slow log dispatch queue", 1);
}

NVAVSlowLog::~NVAVSlowLog()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
    }
    std::unique_ptr<NplDispatchQueue> queue = std::move(m_queue);
    queue.reset();
}

bool NVAVSlowLog::Log(const char* function, const char* format, ...)
{
    const int32_t calls = m_calls.load(std::memory_order_relaxed);
    const bool first = m_logAlways.load(std::memory_order_relaxed) || calls == 0;
    bool due = first || (m_everyNthCall > 0 && calls % m_everyNthCall == 0);
    if (!due && m_minimumInterval.Microseconds() >= kMinimumInterval) {
        const int64_t last = m_lastLine.load(std::memory_order_relaxed);
        due = last < 0 || sHostTimeMicroseconds() - last >= m_minimumInterval.Microseconds();
    }
    if (m_delayed) {
        {
            std::lock_guard<std::mutex> lock(m_messageMutex);
            va_list args;
            va_start(args, format);
            std::vsnprintf(m_message, sizeof m_message, format, args);
            va_end(args);
        }
        // The call that opens a window posts its one emission; later calls only count. (A job
        // per call that emits only while the count is exactly 1 would stay silent for good
        // once a second call came before the worker ran.)
        if (m_skipped.fetch_add(1, std::memory_order_acq_rel) == 0 && m_queue)
            m_queue->dispatch([this, function] { EmitDelayed(function); });
    } else if (due) {
        // A thread that must not wait only tries the mutex: while another thread emits, its
        // line counts as skipped.
        std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
        if (NVAVDeferredLog::IsDeferring())
            due = lock.try_lock();
        else
            lock.lock();
        if (due) {
            va_list args;
            va_start(args, format);
            std::vsnprintf(m_message, sizeof m_message, format, args);
            va_end(args);
            Emit(function);
        } else {
            m_skipped.fetch_add(1, std::memory_order_relaxed);
        }
    } else {
        m_skipped.fetch_add(1, std::memory_order_relaxed);
    }
    m_calls.fetch_add(1, std::memory_order_relaxed);
    return due;
}

// Under m_mutex. On a thread that must not log the line is left for the reporter.
void NVAVSlowLog::Emit(const char* function)
{
    const int32_t skipped = m_skipped.load(std::memory_order_relaxed);
    const char* module = m_moduleName.c_str();
    using NVAVDeferredLog::Print;
    if (m_logAlways.load(std::memory_order_relaxed))
        Print(m_level, NPL_DBG_PRODUCT, module, function, "%s", m_message);
    else if (m_calls.load(std::memory_order_relaxed) == 0)
        Print(m_level, NPL_DBG_PRODUCT, module, function, "%s (SLOW: first call)", m_message);
    else if (m_everyNthCall > 0)
        Print(m_level, NPL_DBG_PRODUCT, module, function, "%s (SLOW: %d logs skipped)", m_message, skipped);
    else if (m_minimumInterval.Microseconds() > 0)
        Print(m_level, NPL_DBG_PRODUCT, module, function, "%s (SLOW: %d logs skipped, interval %.2fs)", m_message,
              skipped, double(m_minimumInterval.Microseconds()) / 1000000.0);
    m_lastLine.store(sHostTimeMicroseconds(), std::memory_order_relaxed);
    m_skipped.store(0, std::memory_order_relaxed);
}

// On the queue's worker: the first call of a window waits for the interval, then reports the
// latest message and every call made meanwhile.
void NVAVSlowLog::EmitDelayed(const char* function)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    sSleepMicroseconds(m_minimumInterval.Microseconds());
    char message[kMessageSize];
    {
        std::lock_guard<std::mutex> bufferLock(m_messageMutex);
        std::memcpy(message, m_message, sizeof message);
    }
    const int32_t skipped = m_skipped.exchange(0, std::memory_order_acq_rel);
    dbgprintf_(m_level, NPL_DBG_PRODUCT, m_moduleName.c_str(), function,
               "%s (SLOW: %d logs skipped within the last %.2fs)", message, skipped,
               double(m_minimumInterval.Microseconds()) / 1000000.0);
}
