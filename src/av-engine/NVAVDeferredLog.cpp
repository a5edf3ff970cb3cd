#include "av-engine/NVAVDeferredLog.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {
constexpr char kModuleName[] = "NVAVLogging";
NPL_DBG_MODULE(kModuleName);

enum : int { kFree, kWriting, kReady, kReading };

struct Record {
    std::atomic<int> state{kFree};
    uint64_t sequence = 0;
    int level = 0;
    const char* product = nullptr;
    const char* function = nullptr;
    char module[64] = {};
    char text[NVAVDeferredLog::kTextSize] = {};
};

Record gRecords[NVAVDeferredLog::kRecords];
std::atomic<uint64_t> gSequence{0};
std::atomic<int64_t> gDropped{0};
int64_t gDroppedReported = 0;  // under gFlushMutex
std::mutex gFlushMutex;
thread_local bool tDeferring = false;

void Copy(char* target, size_t size, const char* text)
{
    const size_t length = text != nullptr ? std::min(std::strlen(text), size - 1) : 0;
    if (length > 0)
        std::memcpy(target, text, length);
    target[length] = '\0';
}
}  // namespace

namespace NVAVDeferredLog {

ThreadScope::ThreadScope() : m_previous(tDeferring) { tDeferring = true; }
ThreadScope::~ThreadScope() { tDeferring = m_previous; }

bool IsDeferring() { return tDeferring; }

void Print(int level, const char* product, const char* moduleName, const char* function, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VPrint(level, product, moduleName, function, format, args);
    va_end(args);
}

void VPrint(int level, const char* product, const char* moduleName, const char* function, const char* format,
            va_list args)
{
    if (!tDeferring) {
        dbgvprintf_(level, product, moduleName, function, format, args);
        return;
    }
    for (Record& record : gRecords) {
        int expected = kFree;
        if (!record.state.compare_exchange_strong(expected, kWriting, std::memory_order_acquire))
            continue;
        record.sequence = gSequence.fetch_add(1, std::memory_order_relaxed);
        record.level = level;
        record.product = product;
        record.function = function;
        Copy(record.module, sizeof record.module, moduleName);
        if (std::vsnprintf(record.text, sizeof record.text, format != nullptr ? format : "", args) < 0)
            record.text[0] = '\0';
        record.state.store(kReady, std::memory_order_release);
        return;
    }
    gDropped.fetch_add(1, std::memory_order_relaxed);
}

int Flush()
{
    std::lock_guard<std::mutex> lock(gFlushMutex);
    Record* ready[kRecords];
    int count = 0;
    for (Record& record : gRecords) {
        int expected = kReady;
        if (record.state.compare_exchange_strong(expected, kReading, std::memory_order_acquire))
            ready[count++] = &record;
    }
    std::sort(ready, ready + count, [](const Record* a, const Record* b) { return a->sequence < b->sequence; });
    for (int i = 0; i < count; ++i) {
        Record& record = *ready[i];
        dbgprintf_(record.level, record.product, record.module, record.function, "%s", record.text);
        record.state.store(kFree, std::memory_order_release);
    }
    const int64_t dropped = gDropped.load(std::memory_order_relaxed);
    if (dropped > gDroppedReported) {
        NPL_WRN("%lld log lines of audio threads were dropped", static_cast<long long>(dropped - gDroppedReported));
        gDroppedReported = dropped;
    }
    return count;
}

int64_t DroppedLines() { return gDropped.load(std::memory_order_relaxed); }

}  // namespace NVAVDeferredLog
