#include "portable-core/mx/MxMutexBase.h"
#include "portable-core/mx/TBarebonesHashTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Named {
    const char* name;
};

using TextTable = TBarebonesHashTable<BarebonesTextKey, BarebonesPointerValue<Named>, MxMutexBase>;
using TagTable = TBarebonesHashTable<BarebonesTagKey, BarebonesPointerValue<int>, MxMutexBase>;
using PointerTable = TBarebonesHashTable<BarebonesPointerKey, BarebonesOwnedTextValue, MxMutexBase>;

TEST(BarebonesHashTable, HashesAndSlots)
{
    EXPECT_EQ(BarebonesTextHash("", BarebonesTextKey::kSeed), 0x38D71B63u);
    EXPECT_EQ(BarebonesTextHash("abc", BarebonesTextKey::kSeed), 0x8DB01448u);

    TextTable texts(64);
    Named empty{""}, abc{"abc"};
    texts.Insert(&empty.name, &empty);
    texts.Insert(&abc.name, &abc);
    EXPECT_EQ(texts.SlotIndexOf(&empty.name), 88);
    EXPECT_EQ(texts.SlotIndexOf(&abc.name), 73);
    // Found by an equal text held elsewhere, not only by the same key pointer.
    const char* probe = "abc";
    EXPECT_EQ(texts.Find(&probe), &abc);
    const char* missing = "abd";
    EXPECT_EQ(texts.Find(&missing), nullptr);

    TagTable tags(64);
    int value = 1;
    tags.Insert(0x45676E78u, &value);
    EXPECT_EQ(tags.SlotIndexOf(0x45676E78u), 59);

    PointerTable pointers(64);
    pointers.Insert(reinterpret_cast<const void*>(0x1000), "one");
    EXPECT_EQ(BarebonesPointerKey::Hash(reinterpret_cast<const void*>(0x1000)), 1u);
    EXPECT_EQ(pointers.SlotIndexOf(reinterpret_cast<const void*>(0x1000)), 1);
    EXPECT_STREQ(pointers.Find(reinterpret_cast<const void*>(0x1000)), "one");
}

TEST(BarebonesHashTable, TenthInsertionGrows)
{
    TagTable table(64);
    auto figures = table.GetFigures();
    EXPECT_EQ(figures.size, 97);
    EXPECT_EQ(figures.limit, 9);
    int values[10];
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_FALSE(table.Insert(100 + i, &values[i]));
    EXPECT_EQ(table.GetFigures().size, 97);
    EXPECT_FALSE(table.Insert(109, &values[9]));
    figures = table.GetFigures();
    EXPECT_EQ(figures.size, 193);
    EXPECT_EQ(figures.limit, 19);
    EXPECT_EQ(figures.occupied, 10);
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(table.Find(100 + i), &values[i]);
    EXPECT_EQ(table.Find(99), nullptr);

    // Replacing keeps the count.
    int other = 0;
    EXPECT_TRUE(table.Insert(104, &other));
    EXPECT_EQ(table.Find(104), &other);
    EXPECT_EQ(table.GetFigures().occupied, 10);
}

TEST(BarebonesHashTable, DeletionMarks)
{
    TagTable table(64);
    int a = 1, b = 2;
    // 5 and 102 share slot 5 of 97; 102 lands in slot 6.
    table.Insert(5, &a);
    table.Insert(102, &b);
    ASSERT_EQ(table.SlotIndexOf(102), 6);

    EXPECT_TRUE(table.Remove(5));  // followed by an occupied slot: the mark stays
    EXPECT_TRUE(table.IsDeletedMark(5));
    auto figures = table.GetFigures();
    EXPECT_EQ(figures.occupied, 2);
    EXPECT_EQ(figures.deleted, 1);
    EXPECT_EQ(table.Find(5), nullptr);
    EXPECT_EQ(table.Find(102), &b);  // steps over the mark
    EXPECT_FALSE(table.Remove(5));

    EXPECT_TRUE(table.Remove(102));  // the cluster ends: both marks go
    figures = table.GetFigures();
    EXPECT_EQ(figures.occupied, 0);
    EXPECT_EQ(figures.deleted, 0);
    EXPECT_FALSE(table.IsDeletedMark(5));

    // Deleted marks are never reused: a new key goes past them.
    table.Insert(5, &a);
    table.Insert(102, &b);
    table.Remove(5);
    table.Insert(199, &a);  // hashes to 5 too
    EXPECT_EQ(table.SlotIndexOf(199), 7);
}

TEST(BarebonesHashTable, GrowthAtTheSameSizeClearsMarks)
{
    TagTable table(64);
    int value = 0;
    // Keys 1..9 fill slots 1..9; removing 1..8 leaves marks (9 still follows them).
    for (uint32_t key = 1; key <= 9; ++key)
        table.Insert(key, &value);
    for (uint32_t key = 1; key <= 8; ++key)
        table.Remove(key);
    auto figures = table.GetFigures();
    EXPECT_EQ(figures.occupied, 9);
    EXPECT_EQ(figures.deleted, 8);
    table.Insert(50, &value);  // occupied is at the limit: grows for max(97, 20 x 1)
    figures = table.GetFigures();
    EXPECT_EQ(figures.size, 97);
    EXPECT_EQ(figures.occupied, 2);
    EXPECT_EQ(figures.deleted, 0);
    EXPECT_EQ(table.Find(9), &value);
    EXPECT_EQ(table.Find(50), &value);
}

TEST(BarebonesHashTable, ReplacedTextStaysReadableUntilTheNextGrowth)
{
    PointerTable table(64);
    const void* key = reinterpret_cast<const void*>(0x2000);
    table.Insert(key, "first");
    const char* held = table.Find(key);  // as a lock-free reader would hold it
    EXPECT_TRUE(table.Insert(key, "second"));
    EXPECT_STREQ(table.Find(key), "second");
    EXPECT_STREQ(held, "first");  // not freed yet
    // A growth copies the live text; the block it retires keeps "first" until the next growth.
    for (uintptr_t i = 1; i <= 9; ++i)
        table.Insert(reinterpret_cast<const void*>(0x10000 * i), "filler");
    EXPECT_EQ(table.GetFigures().size, 193);
    EXPECT_STREQ(held, "first");
    EXPECT_STREQ(table.Find(key), "second");
    EXPECT_NE(table.Find(key), nullptr);
    EXPECT_STREQ(table.Find(reinterpret_cast<const void*>(0x3000)), nullptr);
}

// Lookups race growth and replacement. The outcome does not depend on timing: every key that is
// published must be found with a text that was stored for it. Run under ThreadSanitizer too.
TEST(BarebonesHashTable, ReadersDuringGrowth)
{
    PointerTable table(64);
    constexpr uintptr_t kKeys = 3000;
    std::atomic<uintptr_t> published{0};
    std::atomic<bool> done{false};
    std::atomic<long> lookups{0};
    std::atomic<long> faults{0};

    auto reader = [&] {
        uintptr_t step = 0;
        while (!done.load(std::memory_order_acquire) || step < 2 * kKeys) {
            const uintptr_t count = published.load(std::memory_order_acquire);
            if (count == 0)
                continue;
            const uintptr_t key = 1 + (step++ * 7919) % count;
            const char* text = table.Find(reinterpret_cast<const void*>(key * 16));
            if (text == nullptr || (std::strcmp(text, "new") != 0 && std::strcmp(text, "old") != 0))
                faults.fetch_add(1);
            lookups.fetch_add(1, std::memory_order_relaxed);
        }
    };
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back(reader);
    for (uintptr_t key = 1; key <= kKeys; ++key) {
        table.Insert(reinterpret_cast<const void*>(key * 16), "old");
        published.store(key, std::memory_order_release);
        table.Insert(reinterpret_cast<const void*>(((key + 1) / 2) * 16), "new");  // a replacement
    }
    done.store(true, std::memory_order_release);
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_GE(lookups.load(), 3 * 2 * static_cast<long>(kKeys));
    EXPECT_GE(table.GetFigures().size, 20 * static_cast<int32_t>(kKeys) / 2);
}

}  // namespace
