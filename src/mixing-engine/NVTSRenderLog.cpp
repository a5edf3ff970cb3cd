/*
 * Lines posted by any thread wait in a process-wide ring of 64 slots until drain() writes them
 * out. post() first spends from the current second's budget, then claims a position through head,
 * fills the slot and publishes it through the slot's sequence number; drain() claims positions
 * through tail and hands each slot back for the next turn. After start(), a post also signals a
 * source on the main run loop, whose perform callback drains. Lines refused by the budget or by a
 * full ring add to one running count.
 */
#include "mixing-engine/NVTSRenderLog.h"

#include "core-foundation/CFRunLoop.h"
#include "dispatch/MachTime.h"

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
NPL_DBG_MODULE("RenderLog");

constexpr size_t kSlots = 64;  // a power of two
constexpr uint64_t kNanosecondsPerSecond = 1'000'000'000ull;

// A bounded multi-producer, multi-consumer queue of fixed slots: each slot's sequence number
// tells whether it is free for the producer or filled for the consumer of that turn.
struct Slot {
    // Equal to a position when free for it, position + 1 once filled. Slot 6 goes 6, 7, then 70
    // after the drain, when position 70 maps to it.
    std::atomic<size_t> sequence{0};
    int level = 0;
    const char* moduleName = nullptr;
    const char* function = nullptr;
    char text[NVTSRenderLog::kLineBytes] = {};
};

struct Queue {
    Queue()
    {
        for (size_t i = 0; i < kSlots; ++i) slots[i].sequence.store(i, std::memory_order_relaxed);
    }
    std::array<Slot, kSlots> slots;
    alignas(64) std::atomic<size_t> head{0};  // next slot to fill
    alignas(64) std::atomic<size_t> tail{0};  // next slot to read
    std::atomic<uint64_t> windowSecond{0};
    std::atomic<int> windowCount{0};
    std::atomic<uint64_t> dropped{0};
    std::atomic<uint64_t> reportedDropped{0};
    std::atomic<CFRunLoopSourceRef> drainSource{nullptr};
};

Queue& queue()
{
    static Queue q;
    return q;
}

// The rate limit: a budget of lines per second of host time.
bool takeBudget(Queue& q)
{
    const uint64_t second = mach_absolute_time() / kNanosecondsPerSecond;
    uint64_t window = q.windowSecond.load(std::memory_order_relaxed);
    // Of several threads that see a new second, the one whose exchange succeeds resets the count.
    if (window != second && q.windowSecond.compare_exchange_strong(window, second, std::memory_order_relaxed))
        q.windowCount.store(0, std::memory_order_relaxed);
    // fetch_add answers the count before this line, so 0 to 19 pass and the 21st line of a second
    // is refused.
    return q.windowCount.fetch_add(1, std::memory_order_relaxed) < NVTSRenderLog::kLinesPerSecond;
}

void performDrain(void*)
{
    NVTSRenderLog::drain();
}
}  // namespace

void NVTSRenderLog::post(int level, const char* moduleName, const char* function, const char* format, ...)
{
    Queue& q = queue();
    if (!takeBudget(q)) {
        q.dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    size_t position = q.head.load(std::memory_order_relaxed);
    Slot* slot = nullptr;
    for (;;) {
        slot = &q.slots[position & (kSlots - 1)];
        const size_t sequence = slot->sequence.load(std::memory_order_acquire);
        const auto difference = static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(position);
        if (difference == 0) {
            if (q.head.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) break;
        } else if (difference < 0) {  // full
            q.dropped.fetch_add(1, std::memory_order_relaxed);
            return;
        } else {
            position = q.head.load(std::memory_order_relaxed);
        }
    }
    slot->level = level;
    slot->moduleName = moduleName;
    slot->function = function;
    va_list args;
    va_start(args, format);
    std::vsnprintf(slot->text, sizeof(slot->text), format, args);
    va_end(args);
    // Publishes the fields above: the release pairs with the acquire in drain(), so it must come
    // after them.
    slot->sequence.store(position + 1, std::memory_order_release);
    if (CFRunLoopSourceRef source = q.drainSource.load(std::memory_order_acquire)) CFRunLoopSourceSignal(source);
}

int NVTSRenderLog::drain()
{
    Queue& q = queue();
    int written = 0;
    for (;;) {
        size_t position = q.tail.load(std::memory_order_relaxed);
        Slot* slot = &q.slots[position & (kSlots - 1)];
        const size_t sequence = slot->sequence.load(std::memory_order_acquire);
        // A slot claimed but not yet published also counts as empty, so lines behind it wait for a
        // later drain.
        if (static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(position + 1) < 0) break;  // empty
        if (!q.tail.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) continue;
        dbgprintf_(slot->level, NPL_DBG_PRODUCT, slot->moduleName, slot->function, "%s", slot->text);
        slot->sequence.store(position + kSlots, std::memory_order_release);
        ++written;
    }
    const uint64_t dropped = q.dropped.load(std::memory_order_relaxed);
    const uint64_t reported = q.reportedDropped.exchange(dropped, std::memory_order_relaxed);
    if (dropped > reported)
        NPL_WRN("%llu audio-thread log lines left out", static_cast<unsigned long long>(dropped - reported));
    return written;
}

void NVTSRenderLog::start()
{
    Queue& q = queue();
    if (q.drainSource.load(std::memory_order_acquire)) return;
    CFRunLoopSourceContext context{};
    context.perform = &performDrain;
    CFRunLoopSourceRef source = CFRunLoopSourceCreate(nullptr, 0, &context);
    CFRunLoopAddSource(CFRunLoopGetMain(), source, kCFRunLoopCommonModes);
    CFRunLoopSourceRef expected = nullptr;
    // A thread that loses this race must undo its own source, which is already on the main run
    // loop.
    if (!q.drainSource.compare_exchange_strong(expected, source, std::memory_order_acq_rel)) {
        CFRunLoopSourceInvalidate(source);
        CFRelease(source);
    }
}

uint64_t NVTSRenderLog::droppedLines()
{
    return queue().dropped.load(std::memory_order_relaxed);
}

void NVTSRenderLog::resetBudget()
{
    Queue& q = queue();
    q.windowSecond.store(mach_absolute_time() / kNanosecondsPerSecond, std::memory_order_relaxed);
    q.windowCount.store(0, std::memory_order_relaxed);
}
