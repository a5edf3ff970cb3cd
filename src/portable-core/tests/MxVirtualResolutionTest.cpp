#include "portable-core/mx/MxGenericException.h"
#include "portable-core/mx/MxModule.h"
#include "portable-core/mx/MxVirtualResolutionHashTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Tables stay alive to the end, as the process table does: their entries are never freed (stubs
// keep pointers to them), and a destroyed table would leave them unreachable.
MxVirtualResolutionHashTable& KeptTable(int32_t n)
{
    static auto* sTables = new std::vector<MxVirtualResolutionHashTable*>();
    sTables->push_back(new MxVirtualResolutionHashTable(n));
    return *sTables->back();
}

int32_t MxCodeOf(int32_t n)
{
    try {
        MxVirtualResolutionHashTable::FindTableSize(n);
    } catch (const MxGenericException& exception) {
        return exception.GetCode();
    }
    return 0;
}

TEST(MxVirtualResolution, TableSizeLadder)
{
    const struct {
        int32_t n;
        int32_t size;
    } cases[] = {
        {-5, 769},           {0, 769},           {769, 769},           {770, 1543},
        {10000, 12289},      {12289, 12289},     {12290, 24593},       {12582917, 12582917},
        {12582918, 50331653}, {100663319, 100663319},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MxVirtualResolutionHashTable::FindTableSize(c.n), c.size) << c.n;
    EXPECT_EQ(MxCodeOf(100663320), kMxErrTableLimit);
    EXPECT_EQ(MxCodeOf(100663319), 0);
}

TEST(MxVirtualResolution, OneResolutionPerPair)
{
    static const char kRun[] = "Run";
    static const char kRunAgain[] = "Run";  // equal text, another address
    MxVirtualResolutionHashTable& table = KeptTable(100);
    MxStubResolution* a = table.FindOrAdd(kRun, MxUID{1, 1});
    EXPECT_EQ(table.FindOrAdd(kRun, MxUID{1, 1}), a);
    EXPECT_NE(table.FindOrAdd(kRunAgain, MxUID{1, 1}), a);
    MxStubResolution* other = table.FindOrAdd(kRun, MxUID{2, 2});
    EXPECT_NE(other, a);
    EXPECT_EQ(table.GetCount(), 3);

    EXPECT_EQ(a->module, MxModule::FindModule(MxUID{1, 1}));
    EXPECT_EQ(other->module->GetUID(), (MxUID{2, 2}));
    EXPECT_TRUE(a->moduleFixed);
    EXPECT_EQ(a->target, 0u);
    EXPECT_FALSE(a->direct);

    EXPECT_EQ(MxStubResolution::FindVirtualResolution(kRun, MxUID{1, 1}),
              MxStubResolution::FindVirtualResolution(kRun, MxUID{1, 1}));
}

TEST(MxVirtualResolution, GrowsAtATenth)
{
    static char names[2000];
    MxVirtualResolutionHashTable& table = KeptTable(10000);
    EXPECT_EQ(table.GetSize(), 12289);
    std::vector<MxStubResolution*> resolutions;
    for (int i = 0; i < 1228; ++i)
        resolutions.push_back(table.FindOrAdd(&names[i], MxUID{7, 7}));
    EXPECT_EQ(table.GetSize(), 12289);
    EXPECT_EQ(table.GetCount(), 1228);
    table.FindOrAdd(&names[1228], MxUID{7, 7});
    EXPECT_EQ(table.GetSize(), 24593);
    EXPECT_EQ(table.GetCount(), 1);  // counts insertions since the growth
    for (int i = 0; i < 1228; ++i)
        ASSERT_EQ(table.FindOrAdd(&names[i], MxUID{7, 7}), resolutions[size_t(i)]);
    EXPECT_EQ(table.GetCount(), 1);
    table.Rehash(100);  // already larger: nothing
    EXPECT_EQ(table.GetSize(), 24593);
}

TEST(MxVirtualResolution, RacingThreadsEndWithOneEntry)
{
    static char names[64];
    for (int round = 0; round < 64; ++round) {
        MxVirtualResolutionHashTable& table = KeptTable(0);
        std::atomic<int> ready{0};
        MxStubResolution* found[2] = {};
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t)
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                while (ready.load() < 2) {
                }
                found[t] = table.FindOrAdd(&names[round], MxUID{9, 9});
            });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(found[0], found[1]);
        EXPECT_EQ(table.GetCount(), 1);
    }
}

// Readers and inserters while the table grows several times: each pair keeps its one
// resolution, whichever generation a thread read it from.
TEST(MxVirtualResolution, ReadersAndInsertersDuringGrowth)
{
    constexpr int kPairs = 4000;
    constexpr int kThreads = 4;
    static char names[kPairs];
    MxVirtualResolutionHashTable& table = KeptTable(0);  // 769 slots: grows at 76, 154, 307, 615, 1228, ...
    std::vector<std::vector<MxStubResolution*>> seen(kThreads, std::vector<MxStubResolution*>(kPairs));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
            }
            // Each thread walks the pairs from its own starting point, so threads insert and
            // look up the same pairs at different moments.
            for (int i = 0; i < kPairs; ++i) {
                const int pair = (i + t * kPairs / kThreads) % kPairs;
                seen[size_t(t)][size_t(pair)] = table.FindOrAdd(&names[pair], MxUID{uint64_t(pair % 3), 1});
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int pair = 0; pair < kPairs; ++pair) {
        for (int t = 1; t < kThreads; ++t)
            ASSERT_EQ(seen[size_t(t)][size_t(pair)], seen[0][size_t(pair)]) << pair;
        ASSERT_EQ(table.FindOrAdd(&names[pair], MxUID{uint64_t(pair % 3), 1}), seen[0][size_t(pair)]);
    }
    // Growths at 76, 154, 307, 615 and 1228 insertions since the one before: 2380 in all.
    EXPECT_EQ(table.GetSize(), 24593);
}

}  // namespace
