/*
 * Checks that moving frames costs no heap allocations once the sockets are warm. A source that
 * tags its reads sits behind eight forwarding pull sockets and a discarding sink behind eight
 * forwarding push sockets; frames pass between the two ends first by hand, then through a pump. In
 * both cases one uncounted transfer comes first, and an allocation counter then watches the
 * repeats. A separate test covers the growable array: its reference counts, its moves and a resize
 * that fails.
 */
#include "sockets/core/CDataForwardPullSocket.h"
#include "sockets/core/CDataForwardPushSocket.h"
#include "sockets/core/CDataTossSocket.h"
#include "sockets/core/CDataZeroPullSocket.h"
#include "sockets/core/TGrowablePointerArray.h"
#include "sockets/pump/CDataPumpSocket.h"

#include "portable-core/tests/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kFrames = 480;

class TaggingZero : public CDataZeroPullSocket {
public:
    using CDataZeroPullSocket::CDataZeroPullSocket;

protected:
    // Adds one element per read before the base class fills the frames. The tag is made once and
    // shared, so a read needs a new list node but no new tag.
    Int64 DoRead(const CSocketReadRequest& r) override
    {
        r.sidebandList->Insert(CSidebandElement(tag, 0));
        return CDataZeroPullSocket::DoRead(r);
    }

public:
    CCountedPtr<CBitstreamTag> tag{new CBitstreamTag};
};

TEST(SocketAllocations, TransfersThroughForwardingChainsAllocateNothing)
{
    const CDataTraits stereoFloat = CDataTraits::Raw(8);
    CCountedPtr<TaggingZero> zero(new TaggingZero(stereoFloat, kInt64Unknown));
    CCountedPtr<CDataPullSocket> head(zero);
    // Each new socket wraps the previous head, so a read passes through eight forwarders before it
    // reaches the source.
    for (int i = 0; i < 8; ++i)
        head = new CDataForwardPullSocket(head);
    CCountedPtr<CDataPushSocket> sinkHead(new CDataTossSocket(stereoFloat));
    for (int i = 0; i < 8; ++i)
        sinkHead = new CDataForwardPushSocket(sinkHead);

    // Starts at 1.0 so that the zeros written by the source can be told from untouched memory.
    std::vector<float> frames(kFrames * 2, 1.0f);
    const CFramePointer buffer(stereoFloat, frames.data());
    CSidebandList bands;
    // Both requests use the same side-band list, which carries the element from the read to the
    // write. A failing ASSERT leaves only this lambda, not the test.
    auto transfer = [&] {
        const CSocketReadRequest read(buffer, kFrames, &bands, CSocketRequest::kThrowReadOther, 0);
        ASSERT_EQ(head->Read(read), kFrames);
        const CSocketWriteRequest write(buffer, kFrames, &bands, CSocketRequest::kThrowWriteOther, 0);
        ASSERT_EQ(sinkHead->Write(write), kFrames);
    };
    // Each read inserts a side-band node (and the write passes it on); released nodes serve
    // the next reads.
    transfer();
    {
        // Counting starts after the first transfer, whose allocations are allowed.
        AllocationCounter counter;
        for (int i = 0; i < 100; ++i)
            transfer();
        EXPECT_EQ(counter.count(), 0) << "side-band nodes come back recycled";
    }
    EXPECT_EQ(frames[7], 0.0f);

    // A pump over the chain allocates its buffer once, in its first run.
    const CCountedPtr<CDataPumpSocket> pump = head->MakePump(sinkHead, kFrames, nullptr, false, "", false);
    {
        const CSocketRequest warmUp(&bands, kFrames, 0, 0, LXTimeStamp::Forever(), nullptr);
        ASSERT_EQ(pump->Run(warmUp, 0), kFrames);
    }
    AllocationCounter counter;
    // Ten times the pump's buffer, so the run repeats the step that the warm-up took once.
    const CSocketRequest run(&bands, 10 * kFrames, 0, 0, LXTimeStamp::Forever(), nullptr);
    EXPECT_EQ(pump->Run(run, 0), 10 * kFrames);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(counter.count(), 0) << "a side-band node per step, recycled";
}

TEST(GrowablePointerArray, ResizesKeepingCountedElements)
{
    struct Counted : CCountedObject {};
    CCountedPtr<Counted> a(new Counted), b(new Counted);
    TGrowablePointerArray<CCountedPtr<Counted>> array;
    const CCountedPtr<Counted> source[2] = {a, b};
    ASSERT_EQ(array.Resize(4, 2, source), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(array.GetElements()) % 16, 0u);
    // The three are a itself, source[0] and the array's copy.
    EXPECT_EQ(a->rc_GetRefCount(), 3u) << "copies take references";
    // Slots past the two copied elements are null, not uninitialised.
    EXPECT_FALSE(array[3]);
    // Passing the array's own elements moves them into the larger block, so the count stays at 3
    // and does not rise to 4.
    ASSERT_EQ(array.Resize(8, 2, array.GetElements()), 0);  // its own block: moved
    EXPECT_EQ(a->rc_GetRefCount(), 3u);
    EXPECT_EQ(array[1], b);
    EXPECT_EQ(array.GetCount(), 2);
    EXPECT_EQ(array.GetCapacity(), 8);
    ASSERT_EQ(array.Resize(1, 1, array.GetElements()), 0);
    // Left are b itself and source[1].
    EXPECT_EQ(b->rc_GetRefCount(), 2u) << "dropped elements are released";
    // The failure comes back as a negative result, and the old block with its element stays in
    // use.
    EXPECT_EQ(array.Resize(1 << 30, 0, nullptr), static_cast<int32_t>(0x8007000Eu));
    EXPECT_EQ(array[0], a) << "unchanged after a failed resize";

    TGrowablePointerArray<int64_t> values;
    const int64_t numbers[3] = {4, 5, 6};
    ASSERT_EQ(values.Resize(5, 3, numbers), 0);
    EXPECT_EQ(values[2], 6);
    // Plain numbers past the copied ones are zero.
    EXPECT_EQ(values[4], 0);
}

}  // namespace
