#include "portable-core/objects/CCountedObject.h"
#include "portable-core/objects/NplRecycledMemory.h"
#include "portable-core/tests/AllocationCounter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct Small : public virtual CCountedObject {
    NPL_RECYCLED_ALLOCATION
    int value = 1;
};

// Inherits the allocation; its own size picks another size class.
struct Large : public Small {
    char payload[300] = {};
};

TEST(RecycledMemory, CountedObjectsComeBackThroughTheirOwnSizeClass)
{
    // Released through the counted base, each object goes back with its own size.
    CCountedPtr<Small> small(new Small);
    CCountedPtr<Small> large(new Large);
    const void* smallBlock = small.get();
    const void* largeBlock = large.get();
    small.reset();
    large.reset();
    {
        AllocationCounter counter;
        CCountedPtr<Small> again(new Large);
        EXPECT_EQ(static_cast<const void*>(again.get()), largeBlock);
        CCountedPtr<Small> other(new Small);
        EXPECT_EQ(static_cast<const void*>(other.get()), smallBlock);
        EXPECT_EQ(counter.count(), 0);
    }

    // Beyond the largest class blocks come from the heap and go back to it.
    void* big = NplRecycledMemory::Take(NplRecycledMemory::kLargestRecycledSize + 1);
    ASSERT_NE(big, nullptr);
    NplRecycledMemory::Give(big, NplRecycledMemory::kLargestRecycledSize + 1);
}

TEST(RecycledMemory, ThreadsTakeAndGiveAtOnce)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 20000; ++i) {
                CCountedPtr<Small> a(new Small);
                CCountedPtr<Small> b(new Large);
                a->value = i;
                ASSERT_EQ(a->value, i);
            }
        });
    for (auto& thread : threads)
        thread.join();
}

}  // namespace
