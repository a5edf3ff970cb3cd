/*
 * Checks how frame memory is described, allocated, resized, handed over and copied. Raw frames use
 * the library's raw operations, while object frames use a small int-based set of operations
 * defined here, which logs when blocks start and stop being tracked. Errors arrive in two ways: a
 * constructor throws an int code, and a resize returns the same code and leaves the array as it
 * was. The main allocation test carries one array through successive resizes, so each step relies
 * on the state left by the one before.
 */
#include "sockets/data/CFrameArray.h"

#include "portable-core/relay/CRelayBuffer.h"
#include "portable-core/runtime/NPLResult.h"
#include "portable-core/runtime/SafeVar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string Text(const CDataTraits& traits)
{
    CRelayBuffer buffer;
    traits.GetDescription(buffer);
    return buffer.GetText();
}

// Turns a thrown int into a return value; an exception of another type passes through and fails
// the calling test. The result 0 means that the body returned normally, so the helper suits
// nonzero codes.
int ThrownCode(const std::function<void()>& body)
{
    try {
        body();
    } catch (int code) {
        return code;
    }
    return 0;
}

TEST(DataTraits, DescriptionsAndCompatibility)
{
    EXPECT_EQ(Text(CDataTraits::Raw(4)), "[Raw:4]");
    EXPECT_EQ(Text(CDataTraits(8, 0, nullptr)), "[Object:Null/8]");
    EXPECT_EQ(Text(CDataTraits(8, 0, GetRawFrameOps())), "[Object:[Raw]]");
    // With null operations the second argument decides the match: 1 describes the same frames as
    // Raw(4), while 0 describes object frames without operations and does not match.
    EXPECT_TRUE(CDataTraits::Raw(4).IsCompatibleWith(CDataTraits(4, 1, nullptr)));
    EXPECT_FALSE(CDataTraits::Raw(4).IsCompatibleWith(CDataTraits::Raw(8)));
    EXPECT_FALSE(CDataTraits::Raw(4).IsCompatibleWith(CDataTraits(4, 0, nullptr)));
    EXPECT_EQ(GetRawFrameOps(), GetRawFrameOps());
    ASSERT_NE(SafeVarUnitRecord::Find("CDataTraits"), nullptr);
    // The recorded line is pinned, so an edit that shifts it must update this number too.
    EXPECT_EQ(SafeVarUnitRecord::Find("CDataTraits")->Line(), 216);

    CFrameOps* raw = GetRawFrameOps();
    const CFramePointer none(CDataTraits::Raw(4), nullptr);
    // The third argument selects the unit: 1 gives bytes (10 frames x 4), 2 gives frames, and 4
    // gives nothing for raw memory. The null block shows that the answer comes from the traits and
    // count alone.
    EXPECT_EQ(raw->GetResourceUsage(none, 10, 1, nullptr), 40);
    EXPECT_EQ(raw->GetResourceUsage(none, 10, 2, nullptr), 10);
    EXPECT_EQ(raw->GetResourceUsage(none, 10, 4, nullptr), 0);
}

TEST(FrameArray, AllocationReallocationAndSteal)
{
    const CDataTraits stereo = CDataTraits::Raw(8);
    CFrameArray empty(stereo, 0, false);
    EXPECT_EQ(empty.GetAddress(), nullptr);
    EXPECT_EQ(empty.GetCount(), 0);

    CFrameArray array(stereo, 4, true);
    ASSERT_NE(array.GetAddress(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(array.GetAddress()) % 64, 0u);
    auto* bytes = static_cast<uint8_t*>(array.GetAddress());
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 32), std::vector<uint8_t>(32, 0));
    std::memset(bytes, 0xAB, 32);

    void* before = array.GetAddress();
    EXPECT_EQ(array.Realloc(4, true, nullptr, false), 0);
    EXPECT_EQ(array.Realloc(4, true, &stereo, false), 0);
    const CDataTraits sameRaw(8, 1, nullptr);
    // Equal traits in a different object still count as no change, so the block is neither moved
    // nor cleared.
    EXPECT_EQ(array.Realloc(4, true, &sameRaw, false), 0);
    EXPECT_EQ(array.GetAddress(), before) << "nothing to change";

    // Growing keeps the old frames at the start; the added ones are zero only when asked.
    ASSERT_EQ(array.Realloc(8, true, nullptr, true), 0);
    bytes = static_cast<uint8_t*>(array.GetAddress());
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 32), std::vector<uint8_t>(32, 0xAB));
    EXPECT_EQ(std::vector<uint8_t>(bytes + 32, bytes + 64), std::vector<uint8_t>(32, 0));

    // Another frame size: nothing is copied.
    const CDataTraits mono = CDataTraits::Raw(4);
    // The block held 0xAB in its first 32 bytes, so zeros here prove that the old contents were
    // dropped. The new size is 8 frames x 4 bytes = 32.
    ASSERT_EQ(array.Realloc(8, true, &mono, true), 0);
    bytes = static_cast<uint8_t*>(array.GetAddress());
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 32), std::vector<uint8_t>(32, 0));
    EXPECT_EQ(array.GetTraits().GetFrameSize(), 4);

    CFrameArray thief(stereo, 2, false);
    void* stolen = array.GetAddress();
    // The thief drops its own two frames and takes over address, count and traits. The source is
    // emptied but keeps its traits.
    thief.Steal(array);
    EXPECT_EQ(thief.GetAddress(), stolen);
    EXPECT_EQ(thief.GetCount(), 8);
    EXPECT_EQ(thief.GetTraits().GetFrameSize(), 4);
    EXPECT_EQ(array.GetAddress(), nullptr);
    EXPECT_EQ(array.GetCount(), 0);
    EXPECT_EQ(array.GetTraits().GetFrameSize(), 4);
}

TEST(FrameArray, SizesThatOverflowOrReachFourGibibytesAreRefused)
{
    struct Case {
        int32_t frameSize;
        Int64 count;
    } cases[] = {
        {8, Int64{1} << 29},          // exactly 4 GiB: a 32-bit product would wrap to 0
        {16, (Int64{1} << 28) + 1},   // wraps to 16 bytes in 32 bits
        {1 << 30, Int64{1} << 40},    // overflows 64 bits
        {-4, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ThrownCode([&] { CFrameArray array(CDataTraits::Raw(c.frameSize), c.count, false); }),
                  kNPLResultOutOfMemory)
            << c.frameSize << " x " << c.count;
        // A fresh array for each case shows that a refused resize changes neither address, count
        // nor frame size, even though new traits were passed with it.
        CFrameArray array(CDataTraits::Raw(8), 3, false);
        void* address = array.GetAddress();
        const CDataTraits traits = CDataTraits::Raw(c.frameSize);
        EXPECT_EQ(array.Realloc(c.count, true, &traits, false), kNPLResultOutOfMemory);
        EXPECT_EQ(array.GetAddress(), address);
        EXPECT_EQ(array.GetCount(), 3);
        EXPECT_EQ(array.GetTraits().GetFrameSize(), 8);
    }
}

// Object frames: each frame is an int; blocks are booked, negative values are refused.
struct IntObject : CCountedObject {
    explicit IntObject(int v) : value(v) {}
    int value;
};

class IntFrameOps : public CFrameOps {
public:
    CFramePointer Alloc(const CDataTraits& traits, Int64 count, bool) override
    {
        // The trailing parentheses zero the ints, so the unnamed flag can be ignored. A count of 0
        // gives a null address, which Free may pass to delete[].
        return {traits, count > 0 ? new int[count]() : nullptr};
    }
    void StartTrackingBlock(const CFramePointer& block, Int64 count) override
    {
        log.push_back("start " + std::to_string(count) + (block.address ? "" : " null"));
    }
    void StopTrackingBlock(const CFramePointer& block, Int64 count) override
    {
        log.push_back("stop " + std::to_string(count) + (block.address ? "" : " null"));
    }
    Int64 GetResourceUsage(const CFramePointer&, Int64, int32_t, void*) override { return 0; }
    void Free(const CFramePointer& block, Int64) override { delete[] static_cast<int*>(block.address); }
    CFramePointer Clear(const CFramePointer& frames, Int64 count) override { return frames.Advanced(count); }
    CFramePointer Copy(const CFramePointer& d, const CFrameConstPointer& s, Int64 count) override
    {
        std::memmove(d.address, s.address, count * sizeof(int));
        return d.Advanced(count);
    }
    CCountedPtr<CCountedObject> GetCastedBase(const CFrameConstPointer& frame) override
    {
        return new IntObject(*static_cast<const int*>(frame.address));
    }
    bool SetCastedBase(const CFramePointer& frame, const CCountedPtr<CCountedObject>& object) override
    {
        const int value = static_cast<IntObject*>(object.get())->value;
        // Refusing negatives gives the copy a place to stop, and the factor of ten tells a frame
        // stored through this method from one moved by Copy.
        if (value < 0)
            return false;
        *static_cast<int*>(frame.address) = value * 10;
        return true;
    }
    void GetDescription(CRelayBuffer& buffer) override { buffer.AddString("[Int]"); }
    std::vector<std::string> log;
};

TEST(FrameArray, ObjectFramesAreBookedAndCopiedOneByOne)
{
    IntFrameOps ops;
    const CDataTraits ints(sizeof(int), 0, &ops);
    EXPECT_EQ(Text(ints), "[Object:[Int]]");
    {
        CFrameArray array(ints, 3, false);
        // The old block leaves the books before the new one enters them. The inner scope ends
        // before the log is read, so that the destructor's last entry is included.
        EXPECT_EQ(array.Realloc(5, true, nullptr, false), 0);
    }
    EXPECT_EQ(ops.log, (std::vector<std::string>{"start 3", "stop 3", "start 5", "stop 5"}));

    int source[4] = {1, 2, -3, 4};
    int destination[4] = {};
    const CFramePointer to(ints, destination);
    // Each frame travels through GetCastedBase and then SetCastedBase: 1 becomes 10, 2 becomes 20,
    // and -3 is refused. The returned pointer marks the refused frame, and the 4 behind it is not
    // stored.
    const CFramePointer end = to.DoubleDynamicCastFrameCopy(CFrameConstPointer(ints, source), 4);
    EXPECT_EQ(static_cast<int*>(end.address), destination + 2) << "stops at the refused frame";
    EXPECT_EQ(destination[0], 10);
    EXPECT_EQ(destination[1], 20);
    EXPECT_EQ(destination[2], 0);
}

}  // namespace
