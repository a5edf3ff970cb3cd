/*
 * Checks two byte queues: a wrapping ring that accepts writes beyond its room and gives up old
 * bytes for them, and a bip buffer that hands out contiguous blocks through reserve, commit and
 * decommit. The ring tests store bytes whose values follow from their positions, force an overflow
 * and read everything back, so a lost or reordered byte shows in the comparison. Reading consumes,
 * so each read-back also empties the ring for the next step.
 */
#include "portable-core/buffers/CNplRingBuffer.h"
#include "portable-core/buffers/NplBipBuffer.h"

#include "LoggerFixture.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// Values are cut to 8 bits and repeat after 256: Sequence(400, 600) begins with 600 mod 256 = 88.
std::vector<uint8_t> Sequence(int count, int first = 0)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(first + i);
    return bytes;
}

std::vector<uint8_t> ReadAll(CNplRingBuffer& ring)
{
    // Asks for 16 bytes more than the ring can hold, so a read that returned too much would show
    // up as extra bytes.
    std::vector<uint8_t> out(static_cast<size_t>(ring.Size()) + 16);
    out.resize(static_cast<size_t>(ring.Read(out.data(), static_cast<int32_t>(out.size()), false)));
    return out;
}

// A buffer of 1000 holding bytes 0..999 (the byte at position i is i mod 256), full to the
// read position without overflow.
class FullRing : public LoggerTest {
protected:
    void SetUp() override
    {
        LoggerTest::SetUp();
        ASSERT_TRUE(ring.Create(1000));
        // The flag starts as true, so the write itself has to clear it. Filling up in two steps
        // shows that reaching exactly 1000 does not count as an overflow.
        bool overflow = true;
        EXPECT_EQ(ring.Write(Sequence(600).data(), 600, &overflow, false), 600);
        EXPECT_FALSE(overflow);
        EXPECT_EQ(ring.GetMaxWriteSize(), 400);
        EXPECT_EQ(ring.Write(Sequence(400, 600).data(), 400, &overflow, false), 400);
        EXPECT_FALSE(overflow);
        EXPECT_EQ(ring.Fill(), 1000);
        EXPECT_EQ(ring.GetMaxWriteSize(), 0);
    }
    CNplRingBuffer ring{"test ring"};
};

TEST_F(FullRing, DiscardHalfKeepsTheNewestHalfInOrderAndWarnsEveryThirtieth)
{
    lines.clear();
    const uint8_t newByte = 0xEE;
    bool overflow = false;
    // Half the size remains, counting the new byte: the 499 old bytes from 501 to 999 and the new
    // one make 500.
    EXPECT_EQ(ring.Write(&newByte, 1, &overflow, true), 1);
    EXPECT_TRUE(overflow);
    std::vector<uint8_t> expected = Sequence(499, 501);
    expected.push_back(newByte);
    EXPECT_EQ(ReadAll(ring), expected);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("<test ring> WARNING: Discarded half buffer on overflow <LOGCOUNT: 1>"), std::string::npos);

    // Overflows 2 to 30 are silent, the 31st is logged again.
    const std::vector<uint8_t> refill(1000, 1);
    ring.Write(refill.data(), 1000, &overflow, true);  // into the emptied buffer
    ASSERT_FALSE(overflow);
    // Each block of 1000 meets a ring that still holds unread bytes, so each write overflows.
    // These 30 and the first overflow above make 31.
    for (int i = 2; i <= 31; ++i) {
        std::vector<uint8_t> block(1000, static_cast<uint8_t>(i));
        ring.Write(block.data(), 1000, &overflow, true);
        ASSERT_TRUE(overflow);
    }
    EXPECT_EQ(ring.OverflowCount(), 31);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("<LOGCOUNT: 31>"), std::string::npos);
}

TEST_F(FullRing, OverflowWithoutDiscardReadsOldestKeptByteFirstNeverOlderAfterNewer)
{
    const uint8_t newByte = 0xEE;
    bool overflow = false;
    // Without discarding, only as many old bytes go as the new ones need. Position 0 now holds the
    // newest byte, so the reader has to move on to position 1.
    EXPECT_EQ(ring.Write(&newByte, 1, &overflow, false), 1);
    EXPECT_TRUE(overflow);
    EXPECT_EQ(ring.Fill(), 1000);
    std::vector<uint8_t> expected = Sequence(999, 1);  // byte 0 was overwritten
    expected.push_back(newByte);
    EXPECT_EQ(ReadAll(ring), expected);
}

TEST_F(FullRing, WrappingOverflowOfAPartlyReadBufferKeepsOrder)
{
    // Skipping 300 frees 300 bytes, so a write of 500 runs 200 past the reader, over positions 300
    // to 499. Reading then has to start at 500: the old bytes there come first, followed by the
    // new block from the start of the storage.
    EXPECT_EQ(ring.Skip(300), 300);  // reader at 300, 700 unread
    const std::vector<uint8_t> block = Sequence(500, 100);
    bool overflow = false;
    EXPECT_EQ(ring.Write(block.data(), 500, &overflow, false), 500);  // positions 0..499 overwritten
    EXPECT_TRUE(overflow);
    std::vector<uint8_t> expected = Sequence(500, 500);  // positions 500..999 are the oldest kept
    expected.insert(expected.end(), block.begin(), block.end());
    EXPECT_EQ(ReadAll(ring), expected);
}

// Discarding half of a full buffer leaves exactly the newest bytes readable, and the reader stays
// level with the writer afterwards, for odd sizes as well as even ones.
TEST(RingBuffer, DiscardHalfLeavesTheNewestBytesForEverySize)
{
    for (int32_t size : {4, 5, 7, 1000, 1001}) {
        SCOPED_TRACE(size);
        CNplRingBuffer ring("odd");
        ASSERT_TRUE(ring.Create(size));
        bool overflow = false;
        ASSERT_EQ(ring.Write(Sequence(size).data(), size, &overflow, true), size);
        ASSERT_FALSE(overflow);
        const uint8_t newByte = 0xEE;
        ring.Write(&newByte, 1, &overflow, true);
        ASSERT_TRUE(overflow);
        // The half is rounded down: of size 5 two bytes stay, byte 4 and the new one, and of size
        // 7 three stay, bytes 5 and 6 and the new one.
        ASSERT_EQ(ring.Fill(), size / 2);
        std::vector<uint8_t> expected = Sequence(size / 2 - 1, size + 1 - size / 2);
        expected.push_back(newByte);
        EXPECT_EQ(ReadAll(ring), expected);
        // One more byte after emptying shows whether reader and writer still agree; a reader that
        // was off by one would not return just this byte.
        const uint8_t next = 0xAB;
        ring.Write(&next, 1, &overflow, true);
        EXPECT_FALSE(overflow);
        EXPECT_EQ(ReadAll(ring), std::vector<uint8_t>{next});
    }
}

TEST(RingBuffer, LongWriteKeepsItsLastBytesInOrder)
{
    CNplRingBuffer ring("long");
    ASSERT_TRUE(ring.Create(1000));
    const std::vector<uint8_t> bytes = Sequence(2500);
    bool overflow = true;
    // A write longer than the ring stores only its tail, from byte 2500 - 1000 = 1500 on, and
    // returns the 1000 bytes stored. The ring was empty, so no unread data is lost and no overflow
    // is reported.
    EXPECT_EQ(ring.Write(bytes.data(), 2500, &overflow, false), 1000);
    EXPECT_FALSE(overflow);
    EXPECT_EQ(ReadAll(ring), std::vector<uint8_t>(bytes.begin() + 1500, bytes.end()));
}

TEST(RingBuffer, NullPointersMissingStorageSkipAndReset)
{
    CNplRingBuffer ring(nullptr);
    EXPECT_EQ(ring.Name(), "");
    const uint8_t bytes[4] = {1, 2, 3, 4};
    uint8_t out[4] = {};
    // Without storage both directions answer 0. The overflow pointer is optional and may be null.
    EXPECT_EQ(ring.Write(bytes, 4, nullptr, false), 0);  // before Create
    EXPECT_EQ(ring.Read(out, 4, false), 0);
    ASSERT_TRUE(ring.Create(16));
    EXPECT_EQ(ring.Write(nullptr, 4, nullptr, false), 0);
    EXPECT_EQ(ring.Write(bytes, 4, nullptr, false), 4);
    EXPECT_EQ(ring.Read(nullptr, 4, false), 0);  // no destination, no skip: nothing changes
    EXPECT_EQ(ring.Fill(), 4);
    // Skip is limited to the 4 bytes present and returns how many it dropped.
    EXPECT_EQ(ring.Skip(10), 4);
    EXPECT_EQ(ring.Fill(), 0);
    ring.Write(bytes, 4, nullptr, false);
    ring.Reset();
    EXPECT_EQ(ring.Fill(), 0);
    EXPECT_EQ(ring.OverflowCount(), 0);
    EXPECT_EQ(ring.Read(out, 4, false), 0);
    ring.Destroy();
    EXPECT_EQ(ring.Size(), 0);
}

TEST(BipBuffer, AllocationStates)
{
    NplBipBuffer bip;
    EXPECT_FALSE(bip.isInitialized());
    // A size of 0 is refused and leaves the buffer uninitialized.
    EXPECT_FALSE(bip.allocate(0));
    EXPECT_FALSE(bip.isInitialized());
    EXPECT_TRUE(bip.allocate(64));
    EXPECT_TRUE(bip.isInitialized());
    EXPECT_EQ(bip.getBufferSize(), 64u);
    bip.deallocate();
    EXPECT_FALSE(bip.isInitialized());
    EXPECT_EQ(bip.getBufferSize(), 0u);
}

TEST(BipBuffer, ReserveCommitWrapsIntoRegionB)
{
    NplBipBuffer bip;
    ASSERT_TRUE(bip.allocate(100));
    uint8_t* base = nullptr;
    size_t granted = 0;
    base = bip.reserve(30, granted);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(granted, 30u);
    bip.commit(30);
    // A reservation may be smaller than asked: 30 of 100 bytes are taken, so a request for 80 gets
    // the 70 left at the end. Callers have to go by the granted size.
    uint8_t* block = bip.reserve(80, granted);
    EXPECT_EQ(block, base + 30);
    EXPECT_EQ(granted, 70u);
    bip.commit(70);
    // A refused reservation leaves the size argument as it was, so the null pointer is the sign of
    // failure and not granted.
    granted = 12345;
    EXPECT_EQ(bip.reserve(1, granted), nullptr);
    EXPECT_EQ(granted, 12345u);

    bip.decommitBlock(50);  // A = 50..100
    // Region A ends at 100 and nothing is free behind it, so the block comes from the 50 bytes
    // released in front and opens region B.
    block = bip.reserve(40, granted);
    EXPECT_EQ(block, base);
    EXPECT_EQ(granted, 40u);
    bip.commit(40);  // B = 0..40
    EXPECT_EQ(bip.getCommittedSize(), 90u);
    size_t size = 0;
    // Only region A is offered although 90 bytes are committed, because B does not follow it in
    // memory. B is reached once A has been released in full.
    EXPECT_EQ(bip.getContiguousBlock(size), base + 50);
    EXPECT_EQ(size, 50u);
    bip.decommitBlock(50);  // B becomes A
    EXPECT_EQ(bip.getContiguousBlock(size), base);
    EXPECT_EQ(size, 40u);
    EXPECT_EQ(bip.getCommittedSize(), 40u);
}

TEST(BipBuffer, CommitIsCutToTheReservationAndZeroCancels)
{
    NplBipBuffer bip;
    ASSERT_TRUE(bip.allocate(100));
    size_t granted = 0;
    bip.reserve(10, granted);
    EXPECT_EQ(bip.getReservationSize(), 10u);
    // Committing 0 gives the reservation up without publishing any bytes.
    bip.commit(0);
    EXPECT_EQ(bip.getReservationSize(), 0u);
    EXPECT_EQ(bip.getCommittedSize(), 0u);
    bip.reserve(10, granted);
    // 25 exceeds the reservation of 10, so only the reserved bytes become readable.
    bip.commit(25);
    EXPECT_EQ(bip.getCommittedSize(), 10u);
}

TEST(BipBuffer, CopyHasItsOwnStorageWithTheSameContentAndRegions)
{
    NplBipBuffer bip;
    ASSERT_TRUE(bip.allocate(32));
    size_t granted = 0;
    uint8_t* block = bip.reserve(5, granted);
    std::iota(block, block + 5, uint8_t{1});
    bip.commit(5);
    NplBipBuffer copy(bip);
    size_t size = 0;
    uint8_t* original = bip.getContiguousBlock(size);
    uint8_t* copied = copy.getContiguousBlock(size);
    ASSERT_EQ(size, 5u);
    EXPECT_NE(copied, original);
    EXPECT_EQ(std::vector<uint8_t>(copied, copied + 5), std::vector<uint8_t>(original, original + 5));
    // A write through the copy must not show in the original, or the two would share storage.
    copied[0] = 99;
    EXPECT_EQ(original[0], 1);
}

}  // namespace
