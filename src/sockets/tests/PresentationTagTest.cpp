// Presentation-time tags, their manager and the latency checkpoint names.
#include "sockets/tags/CBitstreamTagManager.h"
#include "sockets/tags/CTSLatencyTraits.h"

#include "portable-core/relay/CRelayBuffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The fixed arguments show up in the printed description: 7 as Seed, 12 as Pos, -1 as QTS and
// 90000 as Scale. A DTS of -1 counts as unset, and shifts leave it at -1.
CCountedPtr<CBitstreamTagPTS> Tag(Int64 pts, Int64 dts = -1)
{
    return CCountedPtr<CBitstreamTagPTS>(new CBitstreamTagPTS(pts, 7, 12, dts, -1, 90000, nullptr));
}

template <class T>
std::string Describe(const T& object)
{
    CRelayBuffer buffer;
    object.GetDescription(buffer);
    return buffer.GetText();
}

TEST(PresentationTag, ComputedShiftTable)
{
    struct Case {
        Int64 computed, adjusted, delta;
        bool ok;
        Int64 computedAfter, adjustedAfter;
        bool synthesized;
    };
    // A shift is all or nothing: 5 - 10 would be -5, so neither value moves. A value of -1 is
    // unset and stays out of both the check and the sum, so {-1, 20} shifted by -10 gives {-1,
    // 10}. A zero delta succeeds without marking the tag, while the last row is marked although
    // neither value moved.
    const Case cases[] = {
        {5, 5, -10, false, 5, 5, false},
        {-1, 20, -10, true, -1, 10, true},
        {5, 20, -10, false, 5, 20, false},   // the computed PTS would turn negative
        {30, 20, 0, true, 30, 20, false},
        {30, 20, 15, true, 45, 35, true},
        {-1, -1, -1000, true, -1, -1, true},
    };
    for (const Case& c : cases) {
        CTSPlayerComputedPTS tag(c.computed, 90000, nullptr);
        tag.SetAdjustedPTS(c.adjusted);
        EXPECT_EQ(tag.SynthesizeShift(c.delta, false), c.ok) << c.computed << " " << c.delta;
        EXPECT_EQ(tag.GetComputedPTS(), c.computedAfter);
        EXPECT_EQ(tag.GetAdjustedPTS(), c.adjustedAfter);
        EXPECT_EQ(tag.AreTimestampsSynthesized(), c.synthesized);
    }
}

TEST(PresentationTag, PTSShiftTable)
{
    struct Case {
        Int64 pts, dts, delta;
        bool ok;
        Int64 ptsAfter, dtsAfter;
        bool synthesized;
    };
    // The PTS and DTS move together or not at all. With 100 and 40, a delta of -50 would leave a
    // valid PTS of 50 but a DTS of -10, so both stay; -40 brings the DTS to exactly 0, which is
    // still allowed. An unset PTS does not stop the DTS from moving.
    const Case cases[] = {
        {100, -1, -150, false, 100, -1, false},
        {100, -1, 0, true, 100, -1, false},
        {100, 40, -50, false, 100, 40, false},  // the DTS would turn negative
        {100, 40, -40, true, 60, 0, true},
        {-1, 10, 5, true, -1, 15, true},
    };
    for (const Case& c : cases) {
        auto tag = Tag(c.pts, c.dts);
        EXPECT_EQ(tag->SynthesizeShift(c.delta, true), c.ok) << c.pts << " " << c.delta;
        EXPECT_EQ(tag->GetPTS(), c.ptsAfter);
        EXPECT_EQ(tag->GetDTS(), c.dtsAfter);
        EXPECT_EQ(tag->GetComputedPTS(), c.ptsAfter);
        EXPECT_EQ(tag->GetAdjustedPTS(), c.ptsAfter);
        EXPECT_EQ(tag->AreTimestampsSynthesized(), c.synthesized);
    }
}

TEST(PresentationTag, DescriptionsAndDuplicates)
{
    auto tag = Tag(400);
    EXPECT_EQ(Describe(*tag), "[PTS:400 DTS:-1 Comp:400 Adj:400 Scale:90000 Pos:12 QTS:-1 Seed:7]");
    tag->SetSeq(3);
    tag->SetTimestampsAreFinalized();
    tag->SetTimestampsAreSynthesized(true);
    EXPECT_EQ(Describe(*tag), "[PTS:400 DTS:-1 Comp:400 Adj:400 Scale:90000 Fin Synth Pos:12 QTS:-1 Seed:7 Seq:3]");
    tag->OverridePTS(9);
    EXPECT_EQ(tag->GetAdjustedPTS(), 9);

    // rc_Dup returns the base counted type, so the cast checks that the copy kept its concrete
    // type. dup holds the reference while the raw pointer is in use.
    CCountedPtr<CCountedObject> dup = tag->rc_Dup();
    auto* copy = dynamic_cast<CBitstreamTagPTS*>(dup.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, tag.get());
    EXPECT_EQ(Describe(*copy), Describe(*tag));
    EXPECT_TRUE(IsCBitstreamTagPTS(CCountedPtr<CBitstreamTag>(copy)));
    EXPECT_TRUE(IsCTSPlayerComputedPTS(CCountedPtr<CBitstreamTag>(copy)));
    // The type checks follow inheritance one way: a PTS tag also passes as a computed one, but a
    // plain computed tag is no PTS tag.
    EXPECT_FALSE(IsCBitstreamTagPTS(CCountedPtr<CBitstreamTag>(new CTSPlayerComputedPTS(1, 1, nullptr))));
    EXPECT_FALSE(IsCBitstreamTagPTS(nullptr));
    EXPECT_EQ(Describe(CTSPlayerComputedPTS(5, 48000, nullptr)), "[Comp:5 Adj:5 Scale:48000]");
}

TEST(PresentationTag, ManagerClonesAndTimes)
{
    const CBitstreamPTSTagManager manager(90000);
    EXPECT_EQ(manager.GetTimeScaleHz(), 90000);
    auto tag = Tag(400, 300);

    struct Case {
        Int64 stamp;
        bool cloned;
        Int64 pts, dts;
        bool synthesized;
    };
    // The stamp sets the clone's PTS and the DTS moves by the same distance: 1000 - 400 is 600, so
    // 300 becomes 900. Stamp 50 means a shift of -350, which would put the DTS at -50, so no clone
    // comes back and the zeros in that row are never compared. Stamp -1 keeps the tag's own times
    // and leaves the clone unmarked.
    const Case cases[] = {{-1, true, 400, 300, false}, {1000, true, 1000, 900, true}, {50, false, 0, 0, false}};
    for (const Case& c : cases) {
        CCountedPtr<CBitstreamTag> clone = manager.CloneTag(CCountedPtr<CBitstreamTag>(tag), CTimeValue(c.stamp, 0.0), 0, true);
        ASSERT_EQ(static_cast<bool>(clone), c.cloned) << c.stamp;
        if (!clone)
            continue;
        auto* pts = dynamic_cast<CBitstreamTagPTS*>(clone.get());
        EXPECT_NE(pts, tag.get());
        EXPECT_EQ(pts->GetPTS(), c.pts);
        EXPECT_EQ(pts->GetDTS(), c.dts);
        EXPECT_EQ(pts->AreTimestampsSynthesized(), c.synthesized);
    }
    EXPECT_EQ(tag->GetPTS(), 400);
    EXPECT_FALSE(manager.CloneTag(CCountedPtr<CBitstreamTag>(new CBitstreamTag)));
    EXPECT_FALSE(manager.CloneTag(nullptr));

    EXPECT_EQ(manager.GetTagTimestamp(CCountedPtr<CBitstreamTag>(tag)).whole, 400);
    EXPECT_EQ(manager.GetTagTimestamp(nullptr).whole, -1);
    const CDuration duration(CTimeValue(90, 0.0));
    CPlaybackInterval interval = manager.GetTagPlaybackInterval(CCountedPtr<CBitstreamTag>(tag), &duration, false);
    EXPECT_EQ(interval.sample.start.whole, 400);
    EXPECT_EQ(interval.sample.end.whole, 490);
    EXPECT_EQ(interval.presentation.end.whole, 490);
    EXPECT_EQ(interval.dts.whole, 300);
    EXPECT_EQ(interval.qts.whole, -1);
    // Without a tag the duration is not added: the end stays at -1 and does not become 89.
    interval = manager.GetTagPlaybackInterval(nullptr, &duration, false);
    EXPECT_EQ(interval.sample.start.whole, -1);
    EXPECT_EQ(interval.presentation.end.whole, -1);

    EXPECT_FALSE(manager.IsInitialFillContent(CCountedPtr<CBitstreamTag>(tag)));
    tag->SetInitialFillContentFlag(true);
    EXPECT_TRUE(manager.IsInitialFillContent(CCountedPtr<CBitstreamTag>(tag)));
}

TEST(PresentationTag, LatencyCheckpointNames)
{
    EXPECT_STREQ(CTSLatencyTraits::GetName(0), "None");
    EXPECT_STREQ(CTSLatencyTraits::GetName(10), "FrameDataCreated");
    // 19 has a name and 20 has none, which pins the upper edge of the table; a negative index
    // takes the same fallback text.
    EXPECT_STREQ(CTSLatencyTraits::GetName(19), "ForwarderAccepted");
    EXPECT_STREQ(CTSLatencyTraits::GetName(20), "<Unknown>");
    EXPECT_STREQ(CTSLatencyTraits::GetName(-1), "<Unknown>");
}

}  // namespace
