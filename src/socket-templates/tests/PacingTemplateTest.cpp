// The forced-frame-count and paced templates on the driven clock.
#include "socket-templates/adapters/TForcedFrameCountSocket.h"
#include "socket-templates/adapters/TPacedSocket.h"
#include "socket-templates/meters/TBalanceMeterSocket.h"
#include "sockets/balance/CAtomicBalanceAccount.h"
#include "socket-templates/tests/TemplateTestSupport.h"
#include "sockets/core/CDataForwardPullSocket.h"
#include "sockets/core/CDataForwardPushSocket.h"
#include "sockets/time/LXClockSimulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace templatetest;

namespace {

// Reads count frames and returns how many were done together with the positions of the side bands
// received. The buffer is filled with -1 beforehand, so a frame that was not written cannot pass
// for a position value. Passing kInt64Unknown as position reads on from where the last read ended.
std::pair<Int64, std::vector<Int64>> ReadAt(CDataPullSocket& socket, std::vector<int32_t>& out, Int64 count,
                                            Int64 position)
{
    out.assign(size_t(count), -1);
    CSidebandList bands;
    const CSocketReadRequest r(CFramePointer(Frames4(), out.data()), count, &bands, 0, position);
    socket.Read(r);
    std::vector<Int64> positions;
    for (int i = 0; i < bands.GetCount(); ++i)
        positions.push_back(bands[i].position);
    return {r.done, positions};
}

TEST(ForcedFrameCountTest, ShiftsPositionsAndReportsTheForcedCount)
{
    CCountedPtr<PositionSource> source(new PositionSource(1000));
    source->tagPositions = {160, 205};
    CCountedPtr<TForcedFrameCountSocket<CDataForwardPullSocket>> socket(
        new TForcedFrameCountSocket<CDataForwardPullSocket>(source, 77, 50));
    // The forced 77 hides the 1000 frames that the source would report.
    EXPECT_EQ(socket->GetFrameCount(), 77);
    std::vector<int32_t> out;
    const auto [done, bands] = ReadAt(*socket, out, 20, 100);
    EXPECT_EQ(done, 20);
    EXPECT_EQ(out.front(), 150);
    // Position 100 reaches the source as 150, and the values show it, since a frame's value is its
    // position in the source.
    EXPECT_EQ(source->reads.back(), std::make_pair(Int64{150}, Int64{20}));
    // Side bands are shifted back on the way out: the tag at 160 lies in the frames 150 to 169 and
    // is delivered as 110. The one at 205 is outside this read.
    EXPECT_EQ(bands, std::vector<Int64>{110});
    // Sequential reads stay sequential; reads past the forced count are not cut.
    const auto seq = ReadAt(*socket, out, 100, kInt64Unknown);
    EXPECT_EQ(seq.first, 100);
    // An unknown position is handed on as it is, without the offset. The source continues at 170
    // by itself, and adding 50 here would break the sequence.
    EXPECT_EQ(source->reads.back().first, kInt64Unknown);
    EXPECT_EQ(out.front(), 170);

    CCountedPtr<TForcedFrameCountSocket<CDataForwardPullSocket>> plain(
        new TForcedFrameCountSocket<CDataForwardPullSocket>(source, kInt64Unknown, 0));
    // An unknown count is forced like any other value, hiding the source's 1000. With offset 0 the
    // read at 200 and the tag at 205 keep their positions.
    EXPECT_EQ(plain->GetFrameCount(), kInt64Unknown);
    const auto same = ReadAt(*plain, out, 10, 200);
    EXPECT_EQ(out.front(), 200);
    EXPECT_EQ(same.second, std::vector<Int64>{205});
}

TEST(PacedSocketTest, HoldsTheStreamToTheRate)
{
    LXClockSimulation::StDrivenClock clock;
    CCountedPtr<PositionSource> source(new PositionSource);
    CCountedPtr<TPacedSocket<CDataForwardPullSocket>> paced(new TPacedSocket<CDataForwardPullSocket>(source, 1000));
    std::vector<int32_t> out;
    // At 1000 frames per second a batch of 100 is worth 100 ms. The schedule may run one second
    // ahead of the clock, so ten batches pass before the first wait.
    for (int batch = 1; batch <= 10; ++batch)
        ReadAt(*paced, out, 100, kInt64Unknown);
    EXPECT_EQ(LXClockSimulation::sleptNanoseconds(), 0) << "the first second's worth passes at once";
    ReadAt(*paced, out, 100, kInt64Unknown);
    EXPECT_EQ(LXClockSimulation::sleptNanoseconds(), 100'000'000);
    // sleptNanoseconds is a running total. Each wait also moves the driven clock; otherwise the
    // twelfth batch would have to wait 200 ms and the total would be 300 ms.
    ReadAt(*paced, out, 100, kInt64Unknown);
    EXPECT_EQ(LXClockSimulation::sleptNanoseconds(), 200'000'000);

    // After a ten-second pause three seconds' worth pass without waiting, then pacing resumes.
    LXClockSimulation::advanceClock(10'000'000'000);
    // The time that can be caught up is limited. Without a limit the ten-second pause would let
    // 100 batches through at once; here 30 pass and the next one waits 100 ms again.
    for (int batch = 0; batch < 30; ++batch)
        ReadAt(*paced, out, 100, kInt64Unknown);
    EXPECT_EQ(LXClockSimulation::sleptNanoseconds(), 200'000'000);
    ReadAt(*paced, out, 100, kInt64Unknown);
    EXPECT_EQ(LXClockSimulation::sleptNanoseconds(), 300'000'000);
    // An empty batch adds nothing to the schedule.
    const int64_t due = paced->GetDueTime();
    ReadAt(*paced, out, 0, kInt64Unknown);
    EXPECT_EQ(paced->GetDueTime(), due);
}

TEST(PacedSocketTest, BatchDurationsAreTruncatedToWholeNanoseconds)
{
    LXClockSimulation::StDrivenClock clock;
    CCountedPtr<ValueSink> sink(new ValueSink);
    CCountedPtr<TPacedSocket<CDataForwardPushSocket>> paced(new TPacedSocket<CDataForwardPushSocket>(sink, 48000));
    std::vector<int32_t> frames(512);
    CSidebandList bands;
    const CSocketWriteRequest first(CFramePointer(Frames4(), frames.data()), 512, &bands);
    paced->Write(first);
    const int64_t due = paced->GetDueTime();
    const CSocketWriteRequest second(CFramePointer(Frames4(), frames.data()), 512, &bands);
    EXPECT_EQ(paced->Write(second), 512);
    // 512 / 48000 s is 10,666,666.67 ns, and the fraction is dropped. Taking the difference of two
    // due times removes the start time of the schedule from the comparison.
    EXPECT_EQ(paced->GetDueTime() - due, 10'666'666);

    // NaN needs its own case because every ordered comparison with it is false, so a check for
    // rate <= 0 alone would let it through.
    for (const double rate : {0.0, -5.0, std::nan("")})
        EXPECT_THROW((TPacedSocket<CDataForwardPushSocket>(sink, rate)), int32_t) << rate;
}

// A tag that is a marker with the given id.
class MarkerTag : public CBitstreamTag {
public:
    explicit MarkerTag(int id) : id(id) {}
    // Returning true is what makes the meter treat this tag as a marker. It then uses the id
    // stored here.
    bool GetMarkerValue(int& value) const override
    {
        value = id;
        return true;
    }
    int id;
};

// Replaces the two marker calls by text entries, so their order and arguments can be compared at
// once. The balance is still kept by the base class.
class RecordingAccount : public CAtomicBalanceAccount {
public:
    void BeginMarker(int marker, int credit) override { calls.push_back("begin " + std::to_string(marker) + "/" + std::to_string(credit)); }
    int EndMarker(int marker) override
    {
        calls.push_back("end " + std::to_string(marker));
        return 0;
    }
    std::vector<std::string> calls;
};

TEST(BalanceMeterTest, BooksWeightedFramesSidebandsAndMarkers)
{
    CCountedPtr<PositionSource> source(new PositionSource);
    source->tagPositions = {3, 5};
    CCountedPtr<RecordingAccount> account(new RecordingAccount);
    using Meter = TBalanceMeterSocket<CDataForwardPullSocket>;
    CCountedPtr<Meter> in(new Meter(source, account, 0, 2, 10));
    std::vector<int32_t> out;
    ReadAt(*in, out, 10, 0);
    // Ten frames at weight 2 give 20, and the side bands at 3 and 5 add 10 each, which makes 40.
    EXPECT_EQ(account->GetBalance(), 2 * 10 + 10 * 2);
    // A meter with weight -1 on the way out takes the frames away again.
    CCountedPtr<ValueSink> sink(new ValueSink);
    CCountedPtr<TBalanceMeterSocket<CDataForwardPushSocket>> outMeter(
        new TBalanceMeterSocket<CDataForwardPushSocket>(sink, account, 0, -4, -10));
    std::vector<int32_t> frames(5);
    CSidebandList bands;
    bands.Insert(CSidebandElement(new CBitstreamTag, 1));
    bands.Insert(CSidebandElement(new CBitstreamTag, 2));
    const CSocketWriteRequest w(CFramePointer(Frames4(), frames.data()), 5, &bands);
    EXPECT_EQ(outMeter->Write(w), 5);
    // Five frames at -4 and two side bands at -10 each take 20 off, so the shared account is back
    // at 0.
    EXPECT_EQ(account->GetBalance(), 40 - 20 - 20);
    // Base tags are no markers; marker tags begin (scale > 0) or end (scale < 0) on the account.
    EXPECT_TRUE(account->calls.empty());
    CSidebandList markers;
    markers.Insert(CSidebandElement(new MarkerTag(7), 0));
    markers.Insert(CSidebandElement(new CBitstreamTag, 1));
    // The scale's sign chooses the call, and its value is the credit: 3 gives "begin 7/3", -1
    // gives "end 7". The plain tag in the list causes no call.
    for (const int scale : {3, -1}) {
        CCountedPtr<TBalanceMeterSocket<CDataForwardPushSocket>> marking(
            new TBalanceMeterSocket<CDataForwardPushSocket>(sink, account, scale, 0, 0));
        // A write of no frames still has its side bands examined. Both weights are 0, so these
        // writes leave the balance alone.
        const CSocketWriteRequest m(CFramePointer(Frames4(), frames.data()), 0, &markers);
        marking->Write(m);
    }
    EXPECT_EQ(account->calls, (std::vector<std::string>{"begin 7/3", "end 7"}));
    EXPECT_THROW((TBalanceMeterSocket<CDataForwardPushSocket>(sink, nullptr, 0, 1, 0)), int32_t);
}

}  // namespace
