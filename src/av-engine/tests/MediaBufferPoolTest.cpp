/*
 * Checks the memory pool that hands out RAM blocks and the media buffers that keep their samples
 * in such memory. The pool tests go through a subclass that counts allocations and frees, since a
 * block that is reused, grown or freed can look the same to the caller. They cover the choice of a
 * block by size, a full pool, freeing, use without locks and use by several threads. The buffer
 * tests then check that locks need memory and that impossible sizes yield an error or no buffer.
 */
#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVBufferRAM.h"
#include "av-engine/NVAVMediaBufferLock.h"
#include "av-engine/NVAVMemoryPoolRAM.h"
#include "av-engine/NVAVSlowLog.h"
#include "device-support/tests/LogCapture.h"
#include "portable-core/tests/AllocationCounter.h"
#include "portable-core/tests/LockCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// A pool that counts its allocations and frees and shows its entries.
class CountingPool : public NVAVMemoryPoolRAM {
public:
    explicit CountingPool(int maxBlocks = 240) : NVAVMemoryPoolRAM("test pool", maxBlocks, 4096) {}
    // Counts the call and leaves the work to the base class. Frees made by the base destructor are
    // not counted, because by then the object is no longer a CountingPool; tests that balance the
    // two counters call FreeAll first.
    unsigned char* DoAlloc(long long size) override
    {
        ++allocs;
        return NVAVMemoryPoolRAM::DoAlloc(size);
    }
    void DoFree(unsigned char* block) override
    {
        ++frees;
        NVAVMemoryPoolRAM::DoFree(block);
    }
    // Passes the address of its own copy of size, so a size written back by GetBuffer is not seen
    // by the caller. With unpooled true, a full pool may still give a block outside its entries.
    unsigned char* Get(long long size, long long* id = nullptr, long long* previous = nullptr, bool unpooled = true)
    {
        return GetBuffer("requester", &size, unpooled, id, previous);
    }
    struct EntryView {
        long long size;
        bool inUse;
    };
    // The index must be below m_maxBlocks. Size and state are two separate loads, so they belong
    // together only while no other thread uses the pool.
    EntryView entry(size_t i)
    {
        EXPECT_LT(int(i), m_maxBlocks);
        return {m_entries[i].size.load(), m_entries[i].state.load() == kInUse};
    }
    // Atomic: a pool may be shared by several threads.
    std::atomic<int> allocs{0};
    std::atomic<int> frees{0};
};

TEST(MemoryPool, ReusesGrowsOrAddsBlocksBySizeClass)
{
    {
        // 1920 then 3840 bytes: the free block is grown and its previous hand-out reported.
        CountingPool pool;
        // previous starts at -1 so that the 0 reported for a block never handed out before is seen
        // to be written.
        long long first = 0, previous = -1;
        unsigned char* block = pool.Get(1920, &first, &previous);
        EXPECT_EQ(previous, 0);
        EXPECT_GT(first, 0);
        pool.ReturnBuffer(block);
        long long second = 0;
        ASSERT_NE(pool.Get(3840, &second, &previous), nullptr);
        EXPECT_EQ(previous, first);
        // The numbers rise with each hand-out. The second one reports the first as previous, which
        // shows that the same entry was used again.
        EXPECT_GT(second, first);
        EXPECT_EQ(pool.GetNumEntries(), 1);
        EXPECT_EQ(pool.entry(0).size, 3840);
        EXPECT_TRUE(pool.entry(0).inUse);
    }
    {
        // A free 4 MiB block does not serve 512 KiB (another class): a new block.
        CountingPool pool;
        pool.ReturnBuffer(pool.Get(4 << 20));
        ASSERT_NE(pool.Get(512 << 10), nullptr);
        EXPECT_EQ(pool.GetNumEntries(), 2);
        // 4 MiB and 512 KiB are 4.5 MiB together, and the total is given in whole megabytes, so 4.
        EXPECT_EQ(pool.GetTotalSizeMB(), 4);
    }
    {
        // A free 4096-byte block serves 1920 bytes and keeps its size.
        CountingPool pool;
        unsigned char* block = pool.Get(4096);
        pool.ReturnBuffer(block);
        EXPECT_EQ(pool.Get(1920), block);
        EXPECT_EQ(pool.GetNumEntries(), 1);
        EXPECT_EQ(pool.entry(0).size, 4096);
        EXPECT_EQ(pool.allocs.load(), 1);
    }
}

TEST(MemoryPool, BeyondTheMaximumBlocksAreUnpooledAndFreedOnReturn)
{
    CountingPool pool;
    // All 240 blocks stay in use, which leaves neither a free entry nor room for a new one. The
    // next request can only be met outside the pool.
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 240; ++i)
        blocks.push_back(pool.Get(1920));
    unsigned char* extra = pool.Get(1920);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(pool.GetNumEntries(), 240);
    // With unpooled false the full pool gives null instead of an extra block.
    EXPECT_EQ(pool.Get(1920, nullptr, nullptr, false), nullptr);
    pool.ReturnBuffer(extra);
    EXPECT_EQ(pool.frees.load(), 1);
    // A pooled block is not freed on return, so the count stays at 1. It is now the only free
    // entry, and the next request must get this very block.
    pool.ReturnBuffer(blocks[7]);
    EXPECT_EQ(pool.frees.load(), 1);
    EXPECT_EQ(pool.Get(1920), blocks[7]);
    for (unsigned char* block : blocks)
        pool.ReturnBuffer(block);
}

TEST(MemoryPool, FreeAllKeepsBlocksThatAreHandedOut)
{
    CountingPool pool;
    unsigned char* kept = pool.Get(1920);
    // The second block is taken while the first is still out, so it gets an entry of its own and
    // is the only one that FreeAll may remove.
    pool.ReturnBuffer(pool.Get(1920));
    pool.FreeAll();
    EXPECT_EQ(pool.GetNumEntries(), 1);
    EXPECT_EQ(pool.frees.load(), 1);
    std::memset(kept, 0x5a, 1920);  // still ours
    pool.ReturnBuffer(kept);
    EXPECT_EQ(pool.frees.load(), 1);  // back in the pool, not freed
    pool.FreeAll();
    EXPECT_EQ(pool.GetNumEntries(), 0);
    EXPECT_EQ(pool.frees.load(), 2);
}

TEST(MemoryPool, PooledHandOutAndReturnTakeNoLockAndAllocateNothing)
{
    CountingPool pool;
    // The four blocks are held at the same time, which forces four entries. Returned, they are
    // enough for the loop below, which holds two at a time, so nothing has to be allocated while
    // the counters run.
    std::vector<unsigned char*> warm;
    for (int i = 0; i < 4; ++i)
        warm.push_back(pool.Get(7680));
    for (unsigned char* block : warm)
        pool.ReturnBuffer(block);
    long allocations = 0, locks = 0;
    {
        AllocationCounter allocationCounter;
        LockCounter lockCounter;
        for (int i = 0; i < 100; ++i) {
            unsigned char* a = pool.Get(7680);
            // Served from a 7680-byte block without a new allocation, which the final count of 4
            // confirms.
            unsigned char* b = pool.Get(3840);  // a smaller request of the same class
            pool.ReturnBuffer(a);
            pool.ReturnBuffer(b);
        }
        // The counts are copied out while the counters live, and the checks come after the block,
        // so that gtest's own allocations and locks are not counted.
        allocations = allocationCounter.count();
        locks = lockCounter.count();
    }
    EXPECT_EQ(allocations, 0);
    if (LockCounting::available()) {
        EXPECT_EQ(locks, 0);
    }
    EXPECT_EQ(pool.allocs.load(), 4);
    EXPECT_EQ(pool.GetNumEntries(), 4);
}

TEST(MemoryPool, ThreadsNeverShareABlock)
{
    // Four threads take and give back blocks of three sizes (grown, reused, beyond the eight
    // pooled ones unpooled); each fills its block with its own mark and finds it intact.
    CountingPool pool(8);
    std::atomic<int> broken{0}, missing{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // The start is shifted by the thread number so that threads ask for different sizes at
            // the same time: in the first round thread 0 takes 1920 and 3840 bytes, thread 1 takes
            // 3840 and 7680.
            const long long sizes[] = {1920, 3840, 7680};
            for (int i = 0; i < 3000; ++i) {
                long long size = sizes[(i + t) % 3];
                unsigned char* first = pool.GetBuffer("worker", &size, true);
                long long other = sizes[(i + t + 1) % 3];
                unsigned char* second = pool.GetBuffer("worker", &other, true);
                if (first == nullptr || second == nullptr) {
                    ++missing;
                    continue;
                }
                // Thread 2, for example, writes 0x12 and 0x22. No two threads share a mark, and
                // one thread's two blocks differ as well, so any overlap shows. The yield gives
                // other threads a chance to write before the check.
                std::memset(first, 0x10 + t, size_t(size));
                std::memset(second, 0x20 + t, size_t(other));
                std::this_thread::yield();
                for (long long k = 0; k < size; ++k)
                    if (first[k] != 0x10 + t) {
                        ++broken;
                        break;
                    }
                for (long long k = 0; k < other; ++k)
                    if (second[k] != 0x20 + t) {
                        ++broken;
                        break;
                    }
                pool.ReturnBuffer(first);
                pool.ReturnBuffer(second);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(broken.load(), 0);
    EXPECT_EQ(missing.load(), 0);
    EXPECT_LE(pool.GetNumEntries(), 8);
    // Every unpooled block was freed on its return; the pooled ones stay until FreeAll.
    EXPECT_EQ(pool.allocs.load() - pool.frees.load(), pool.GetNumEntries());
    pool.FreeAll();
    EXPECT_EQ(pool.GetNumEntries(), 0);
    EXPECT_EQ(pool.allocs.load(), pool.frees.load());
}

class PoolDump : public LogCapture {};

TEST_F(PoolDump, ListsTheEntriesAtMostOnceAMinute)
{
    // Static, so that the lambda below can read it without a capture; only a lambda without
    // captures converts to the plain function pointer of the clock hook.
    static int64_t now = 0;
    auto* saved = NVAVSlowLog::sHostTimeMicroseconds;
    NVAVSlowLog::sHostTimeMicroseconds = [] { return now; };
    {
        CountingPool pool;
        unsigned char* block = pool.Get(1920);
        pool.Dump();
        pool.Dump();
        EXPECT_EQ(count("Memory Pool:", eDbgPrintLevelInfo), 1);
        // The name is set to the right in a field of 60 characters: "requester" has 9, so 51
        // spaces come before it.
        EXPECT_EQ(count("000 <" + std::string(51, ' ') + "requester>, Created: ", eDbgPrintLevelInfo), 1);
        EXPECT_TRUE(has("In use: 1, Size: 1920", eDbgPrintLevelInfo));
        EXPECT_EQ(count(std::string(68, '='), eDbgPrintLevelInfo), 2);
        // The clock is in microseconds, so this is 61 seconds, just past the limit of one minute.
        // The second dump above came at the same instant as the first and was dropped.
        now += 61000000;
        pool.Dump();
        EXPECT_EQ(count("Memory Pool:", eDbgPrintLevelInfo), 2);
        pool.ReturnBuffer(block);
    }
    // The hook is shared by the whole process; left in place, it would give later tests a clock
    // that stands still.
    NVAVSlowLog::sHostTimeMicroseconds = saved;
}

TEST(MediaBuffer, LocksNeedMemoryAndReleaseOnlyWhatTheyTook)
{
    auto buffer = std::make_shared<NVAVAudioBuffer>("no memory", NVAVAudioFormat(48000, 2, NVAVAudioSampleTypeInt16, 0));
    std::shared_ptr<NVAVBuffer> memory;
    EXPECT_EQ(buffer->LockWrite(&memory), NVAVResult::ErrNotInitialized);
    EXPECT_EQ(buffer->LockRead(&memory), NVAVResult::ErrNotInitialized);
    // The cast gives the null pointer the type that LockWrite expects, which a bare nullptr would
    // not name.
    EXPECT_EQ(buffer->LockWrite(static_cast<std::shared_ptr<NVAVBuffer>*>(nullptr)), NVAVResult::ErrNullPointer);
    {
        std::shared_ptr<NVAVBufferRAM> ram;
        NVAVResult result = NVAVResult::Ok;
        // A constructor cannot return a result, so the lock reports through the optional pointer,
        // and IsLocked tells whether it holds anything to release.
        NVAVMediaBufferWriteLock lock(buffer, &ram, &result);
        EXPECT_EQ(result, NVAVResult::ErrNotInitialized);
        EXPECT_FALSE(lock.IsLocked());
    }
    // The part of the text before the first space is left out of the comparison; the rest shows a
    // buffer without a time and without memory.
    EXPECT_EQ(buffer->ToString().substr(buffer->ToString().find(' ')), " -00:00:00.000 Size: 0/0 bytes");
    // With memory, both lock kinds work: no failed attempt left a lock behind.
    ASSERT_EQ(buffer->InitMediaBuffer_RAM(1920, nullptr, 0), NVAVResult::Ok);
    {
        std::shared_ptr<NVAVBufferRAM> ram;
        NVAVMediaBufferWriteLock lock(buffer, &ram);
        ASSERT_TRUE(lock.IsLocked());
        EXPECT_EQ(ram->GetAllocatedSize(), 1920);
    }
    {
        std::shared_ptr<NVAVBufferRAM> a, b;
        // Both read locks are held at once by the same thread, so reading must be shared. The
        // write lock of the block before has to be gone by now, or neither would succeed.
        NVAVMediaBufferReadLock first(buffer, &a);
        NVAVMediaBufferReadLock second(buffer, &b);
        EXPECT_TRUE(first.IsLocked() && second.IsLocked());
    }
    EXPECT_STREQ(NVAVMediaTypeString(NVAVMediaTypeAudio), "Audio");
    EXPECT_STREQ(NVAVMediaTypeString(static_cast<NVAVMediaType>(7)), "[INVALID]");
}

TEST(MediaBuffer, NoBlockFromThePoolIsReportedAndGivesNoBuffer)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer allocator aborts on impossible sizes";
#else
    auto buffer = std::make_shared<NVAVAudioBuffer>("huge", NVAVAudioFormat(48000, 2, NVAVAudioSampleTypeInt16, 0));
    // 2 to the power of 60 bytes is more than any allocator can supply. The error must leave the
    // buffer as it was, with size 0 and nothing to lock.
    EXPECT_EQ(buffer->InitMediaBuffer_RAM(1LL << 60, nullptr, 0), NVAVResult::ErrInsufficientMemory);
    EXPECT_EQ(buffer->GetAllocatedBufferSize(), 0);
    std::shared_ptr<NVAVBuffer> memory;
    EXPECT_EQ(buffer->LockWrite(&memory), NVAVResult::ErrNotInitialized);
    // Nor does a size beyond 32 bits, or a format without frames.
    EXPECT_EQ(NVAVAudioBuffer::GetAudioBuffer("big", 1LL << 33, NVAVAudioFormat(48000, 2, NVAVAudioSampleTypeInt16, 0),
                                              nullptr, 0),
              nullptr);
    EXPECT_EQ(NVAVAudioBuffer::GetAudioBuffer("none", 1920, NVAVAudioFormat(48000, 2, NVAVAudioSampleTypeNone, 0),
                                              nullptr, 0),
              nullptr);
#endif
}

}  // namespace
