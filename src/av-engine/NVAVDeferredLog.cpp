/*
 * Carries log lines from threads that must not wait to the ordinary log, through one process-wide
 * ring of slots. Enqueue takes from the second's budget, claims a slot by advancing head, formats
 * the line into it and publishes it through the slot's sequence number. Flush claims filled slots
 * by advancing tail, writes them out and hands each back for the next lap. A thread-local mark
 * decides whether VPrint queues or writes at once, while Post queues regardless of it.
 */
#include "av-engine/NVAVDeferredLog.h"

#include "core-foundation/CFRunLoop.h"
#include "dispatch/MachTime.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {
NPL_DBG_MODULE(NVAVDeferredLog::kModuleName);

constexpr size_t kSlots = NVAVDeferredLog::kRecords;
// Lets position & (kSlots - 1) stand for the remainder, also after the counters wrap around.
static_assert((kSlots & (kSlots - 1)) == 0, "the slot count must be a power of two");
constexpr uint64_t kNanosecondsPerSecond = 1'000'000'000ull;

// A bounded multi-producer, multi-consumer queue of fixed slots: each slot's sequence number
// tells whether it is free for the producer or filled for the consumer of that turn.
struct Slot {
    // Equals the position when free for it, position + 1 when filled, and position + kSlots once
    // read. Slot 3 goes 3, 4, 67, then 68 on the second lap.
    std::atomic<size_t> sequence{0};
    int level = 0;
    const char* product = nullptr;
    const char* function = nullptr;
    char module[64] = {};
    char text[NVAVDeferredLog::kTextSize] = {};
};

struct Queue {
    Queue()
    {
        for (size_t i = 0; i < kSlots; ++i)
            slots[i].sequence.store(i, std::memory_order_relaxed);
    }
    std::array<Slot, kSlots> slots;
    // Separate cache lines keep producers moving head from slowing the reader moving tail.
    alignas(64) std::atomic<size_t> head{0};  // next slot to fill
    alignas(64) std::atomic<size_t> tail{0};  // next slot to read
    std::atomic<uint64_t> windowSecond{0};
    std::atomic<int> windowCount{0};
    std::atomic<uint64_t> dropped{0};
    uint64_t reportedDropped = 0;  // under flushMutex
    std::mutex flushMutex;
    std::atomic<CFRunLoopSourceRef> drainSource{nullptr};
};

Queue& TheQueue()
{
    // Built on first use, so a line logged during static initialisation finds a ready queue.
    static Queue q;
    return q;
}

thread_local bool tDeferring = false;

void Copy(char* target, size_t size, const char* text)
{
    // One byte is kept for the terminator, so size must be at least 1; null text becomes an empty
    // string.
    const size_t length = text != nullptr ? std::min(std::strlen(text), size - 1) : 0;
    if (length > 0)
        std::memcpy(target, text, length);
    target[length] = '\0';
}

// The rate limit: a budget of lines per second of host time.
bool TakeBudget(Queue& q)
{
    const uint64_t second = mach_absolute_time() / kNanosecondsPerSecond;
    uint64_t window = q.windowSecond.load(std::memory_order_relaxed);
    // Of several threads that see a new second, the one that wins the exchange resets the count.
    if (window != second && q.windowSecond.compare_exchange_strong(window, second, std::memory_order_relaxed))
        q.windowCount.store(0, std::memory_order_relaxed);
    // The first 20 calls read 0 to 19 and pass; the next reads 20 and is refused. Refused calls
    // count too, until the next reset.
    return q.windowCount.fetch_add(1, std::memory_order_relaxed) < NVAVDeferredLog::kLinesPerSecond;
}

// Queues the line; wake: signal the main run loop's source once Start() has made it (it takes
// the run loop's lock, so a marked thread does not).
void Enqueue(bool wake, int level, const char* product, const char* moduleName, const char* function,
             const char* format, va_list args)
{
    Queue& q = TheQueue();
    if (!TakeBudget(q)) {
        q.dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    size_t position = q.head.load(std::memory_order_relaxed);
    Slot* slot = nullptr;
    for (;;) {
        slot = &q.slots[position & (kSlots - 1)];
        // Pairs with the release store in Flush: once the slot looks free, its last reader is done
        // with it.
        const size_t sequence = slot->sequence.load(std::memory_order_acquire);
        const auto difference = static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(position);
        if (difference == 0) {
            // A failed exchange reloads position, so the loop retries with the current head.
            if (q.head.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                break;
        } else if (difference < 0) {  // full
            // The slot still holds the line of the previous lap: at position 67, slot 3 reads 4
            // until it is flushed. The new line is dropped and the old one kept.
            q.dropped.fetch_add(1, std::memory_order_relaxed);
            return;
        } else {
            // Another producer has already taken this position.
            position = q.head.load(std::memory_order_relaxed);
        }
    }
    slot->level = level;
    slot->product = product;
    slot->function = function;
    Copy(slot->module, sizeof slot->module, moduleName);
    // Text that cannot be formatted is queued empty: a claimed slot has to be published, or Flush
    // would stop at it for good.
    if (std::vsnprintf(slot->text, sizeof slot->text, format != nullptr ? format : "", args) < 0)
        slot->text[0] = '\0';
    // Publishes the fields written above, so it must come after them.
    slot->sequence.store(position + 1, std::memory_order_release);
    if (!wake)
        return;
    // Null until Start() has run; until then lines wait for a direct Flush.
    if (CFRunLoopSourceRef source = q.drainSource.load(std::memory_order_acquire))
        CFRunLoopSourceSignal(source);
}

void PerformFlush(void*)
{
    NVAVDeferredLog::Flush();
}
}  // namespace

namespace NVAVDeferredLog {

// Keeping the earlier mark lets scopes nest: the inner one's end leaves the thread marked.
ThreadScope::ThreadScope() : m_previous(tDeferring) { tDeferring = true; }
ThreadScope::~ThreadScope() { tDeferring = m_previous; }

bool IsDeferring() { return tDeferring; }

void Post(int level, const char* product, const char* moduleName, const char* function, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Enqueue(true, level, product, moduleName, function, format, args);
    va_end(args);
}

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
    if (tDeferring)
        Enqueue(false, level, product, moduleName, function, format, args);
    else
        dbgvprintf_(level, product, moduleName, function, format, args);
}

int Flush()
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.flushMutex);
    int written = 0;
    for (;;) {
        size_t position = q.tail.load(std::memory_order_relaxed);
        Slot* slot = &q.slots[position & (kSlots - 1)];
        const size_t sequence = slot->sequence.load(std::memory_order_acquire);
        // Also stops at a slot that is claimed but not yet published, so later lines never
        // overtake it.
        if (static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(position + 1) < 0)
            break;  // empty
        // The mutex keeps other flushes away, but the weak exchange may fail without cause and is
        // then repeated.
        if (!q.tail.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
            continue;
        // The text is already formatted; passed as the format itself, its percent signs would be
        // read again.
        dbgprintf_(slot->level, slot->product, slot->module, slot->function, "%s", slot->text);
        // Frees the slot for the next lap, and so only after the line has been written.
        slot->sequence.store(position + kSlots, std::memory_order_release);
        ++written;
    }
    const uint64_t dropped = q.dropped.load(std::memory_order_relaxed);
    if (dropped > q.reportedDropped) {
        // The total never goes down, so the difference is what was dropped since the last report.
        // This warning is not in the returned count.
        NPL_WRN("%llu audio-thread log lines left out", static_cast<unsigned long long>(dropped - q.reportedDropped));
        q.reportedDropped = dropped;
    }
    return written;
}

void Start()
{
    Queue& q = TheQueue();
    if (q.drainSource.load(std::memory_order_acquire))
        return;
    CFRunLoopSourceContext context{};
    context.perform = &PerformFlush;
    CFRunLoopSourceRef source = CFRunLoopSourceCreate(nullptr, 0, &context);
    CFRunLoopAddSource(CFRunLoopGetMain(), source, kCFRunLoopCommonModes);
    CFRunLoopSourceRef expected = nullptr;
    // If another call stored its source first, this one is taken off the run loop and released.
    // The stored source keeps its reference.
    if (!q.drainSource.compare_exchange_strong(expected, source, std::memory_order_acq_rel)) {
        CFRunLoopSourceInvalidate(source);
        CFRelease(source);
    }
}

uint64_t DroppedLines() { return TheQueue().dropped.load(std::memory_order_relaxed); }

void ResetBudget()
{
    Queue& q = TheQueue();
    q.windowSecond.store(mach_absolute_time() / kNanosecondsPerSecond, std::memory_order_relaxed);
    q.windowCount.store(0, std::memory_order_relaxed);
}

}  // namespace NVAVDeferredLog
