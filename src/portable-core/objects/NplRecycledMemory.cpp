#include "portable-core/objects/NplRecycledMemory.h"

#include <atomic>
#include <cstdlib>
#include <new>

// g++ names the sanitizer with a macro, clang with __has_feature.
#if defined(__SANITIZE_THREAD__)
#define NPL_RECYCLED_MEMORY_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NPL_RECYCLED_MEMORY_TSAN 1
#endif
#endif
#if defined(NPL_RECYCLED_MEMORY_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

constexpr size_t kGranule = 64;
constexpr size_t kClasses = NplRecycledMemory::kLargestRecycledSize / kGranule;

struct FreeBlock {
    FreeBlock* next;
};

struct SizeClass {
    std::atomic_flag busy = ATOMIC_FLAG_INIT;
    FreeBlock* head = nullptr;

    void lock()
    {
        while (busy.test_and_set(std::memory_order_acquire))
            busy.wait(true, std::memory_order_relaxed);
    }
    void unlock()
    {
        busy.clear(std::memory_order_release);
        busy.notify_one();
    }
};

// Made at first use and never destroyed: blocks may come back during static destruction.
SizeClass* Classes()
{
    static SizeClass* classes = new SizeClass[kClasses];
    return classes;
}

size_t ClassIndex(size_t bytes) { return (bytes + kGranule - 1) / kGranule - 1; }

// The thread sanitizer knows locks by their address and forgets one when its memory is freed or
// when it is destroyed after an explicit initialisation. A given-back block is never freed, and
// the standard library's locks are initialised statically: without this, an object made in a
// reused block would inherit the locks of the block's previous object, and the lock orders of
// unrelated objects would add up to cycles that cannot deadlock.
void ForgetLocks([[maybe_unused]] void* block, [[maybe_unused]] size_t bytes)
{
#if defined(NPL_RECYCLED_MEMORY_TSAN)
    for (size_t offset = 0; offset + sizeof(void*) <= bytes; offset += alignof(void*))
        __tsan_mutex_destroy(static_cast<char*>(block) + offset, 0);
#endif
}

}  // namespace

void* NplRecycledMemory::Take(size_t bytes)
{
    if (bytes == 0 || bytes > kLargestRecycledSize)
        return std::malloc(bytes == 0 ? 1 : bytes);
    const size_t index = ClassIndex(bytes);
    SizeClass& sizeClass = Classes()[index];
    sizeClass.lock();
    FreeBlock* block = sizeClass.head;
    if (block != nullptr)
        sizeClass.head = block->next;
    sizeClass.unlock();
    if (block != nullptr)
        return block;
    return std::malloc((index + 1) * kGranule);
}

void NplRecycledMemory::Give(void* block, size_t bytes)
{
    if (block == nullptr)
        return;
    if (bytes == 0 || bytes > kLargestRecycledSize) {
        std::free(block);
        return;
    }
    ForgetLocks(block, bytes);
    SizeClass& sizeClass = Classes()[ClassIndex(bytes)];
    auto* freed = static_cast<FreeBlock*>(block);
    sizeClass.lock();
    freed->next = sizeClass.head;
    sizeClass.head = freed;
    sizeClass.unlock();
}
