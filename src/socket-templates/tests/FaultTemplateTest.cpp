// The partial time-out and outage generators on the driven clock, with a seeded random source.
#include "socket-templates/adapters/TOutageGeneratorSocket.h"
#include "socket-templates/adapters/TPartialTimeoutsGeneratorSocket.h"
#include "socket-templates/tests/TemplateTestSupport.h"
#include "sockets/core/CDataForwardPullSocket.h"
#include "sockets/core/CDataForwardPushSocket.h"
#include "sockets/time/LXClockSimulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace templatetest;

namespace {

// Seeded is handed over as a plain function without arguments, so its state has to live at file
// scope.
std::mt19937 sGenerator;
uint32_t Seeded()
{
    return static_cast<uint32_t>(sGenerator());
}

// Reseeding before each test gives it the same draws whatever ran before it. TearDown takes the
// random source out again, so that tests after these do not draw from it.
class FaultTemplateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sGenerator.seed(1234);
        CPartialTimeoutsGenerator::SetRandomSource(&Seeded);
    }
    void TearDown() override { CPartialTimeoutsGenerator::SetRandomSource(nullptr); }

    // Lives as long as the fixture. Time moves by the sleeps and by advanceClock, which lets the
    // tests compare waits of seconds to the exact nanosecond.
    LXClockSimulation::StDrivenClock clock;
};

struct Outcome {
    Int64 done;
    int32_t result;
};

Outcome Read(CDataPullSocket& socket, Int64 count, LXTimeStamp deadline)
{
    // At least one element, so that a read of 0 frames still has a valid buffer address.
    std::vector<int32_t> out(size_t(std::max<Int64>(count, 1)));
    CSidebandList bands;
    const CSocketReadRequest r(CFramePointer(Frames4(), out.data()), count, &bands, 0, kInt64Unknown, deadline);
    socket.Read(r);
    return {r.done, r.result};
}

// Counts from the driven clock's present time, so the deadline must be made right before the read
// that uses it.
LXTimeStamp In(int64_t nanoseconds)
{
    return LXTimeStamp{LXTimeStamp::Now().nanoseconds + nanoseconds};
}

// Finds the smallest draw that scales to 1 or more by bisection, which relies on Scale not falling
// as the draw grows. All draws from low to the 32-bit maximum then qualify, which is 2^32 - low of
// them. The 64-bit variables keep low + high from overflowing.
TEST_F(FaultTemplateTest, TheDrawConstantReachesOneForExactly6573Values)
{
    uint64_t low = 0;
    uint64_t high = 0xFFFFFFFFu;
    while (low < high) {
        const uint64_t mid = (low + high) / 2;
        if (CPartialTimeoutsGenerator::Scale(uint32_t(mid)) >= 1)
            high = mid;
        else
            low = mid + 1;
    }
    EXPECT_EQ(0x100000000u - low, 6573u);
}

TEST_F(FaultTemplateTest, PartialTimeoutsCutRequestsWithDeadlines)
{
    CCountedPtr<PositionSource> source(new PositionSource);
    using Reader = TPartialReadTimeoutsGeneratorSocket<CDataForwardPullSocket>;
    // The arguments after the source are the probability of a cut, the fraction that governs its
    // length, and whether to wait for the deadline.
    CCountedPtr<Reader> always(new Reader(source, 1, 0.5, false));
    // Without a deadline, or with nothing asked, nothing is cut.
    EXPECT_EQ(Read(*always, 1000, LXTimeStamp::Forever()).result, 0);
    EXPECT_EQ(Read(*always, 0, In(1'000'000)).result, 0);
    EXPECT_EQ(always->GetInjectedCount(), 0);
    int cuts = 0;
    for (int i = 0; i < 200; ++i) {
        const Outcome o = Read(*always, 1000, In(1'000'000'000));
        if (o.result == kSocketTimedOut) {
            ++cuts;
            EXPECT_LT(o.done, 1000);
        } else {
            EXPECT_EQ(o.done, 1000);
        }
    }
    // Even at probability 1 a request may come through whole, so 2 of the 200 may do so. The
    // counter below must match the cuts the caller saw.
    EXPECT_GE(cuts, 198);
    EXPECT_EQ(always->GetInjectedCount(), cuts);
    EXPECT_EQ(LXClockSimulation::sleptNanoseconds(), 0) << "no waiting unless asked";

    // Fraction 2 never cuts; probability 0 never cuts.
    for (const auto& [probability, fraction] : {std::pair{1.0, 2.0}, std::pair{0.0, 0.5}}) {
        CCountedPtr<Reader> never(new Reader(source, probability, fraction, false));
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(Read(*never, 100, In(1'000'000)).result, 0);
        EXPECT_EQ(never->GetInjectedCount(), 0);
    }

    // A cut to 0 frames reads nothing; with waitForDeadline the report waits for the deadline.
    CCountedPtr<Reader> nothing(new Reader(source, 1, -1, true));
    const size_t readsBefore = source->reads.size();
    const Outcome o = Read(*nothing, 100, In(250'000'000));
    EXPECT_EQ(o.done, 0);
    EXPECT_EQ(o.result, kSocketTimedOut);
    EXPECT_EQ(source->reads.size(), readsBefore);
    // No earlier read slept, so the total is exactly this one wait until the deadline.
    EXPECT_EQ(LXClockSimulation::sleptNanoseconds(), 250'000'000);
    // A shortened transfer that fails reports its own error and does not wait.
    source->answer = kSocketIOError;
    CCountedPtr<Reader> half(new Reader(source, 1, 0.5, true));
    EXPECT_EQ(Read(*half, 1000, In(250'000'000)).result, kSocketIOError);
    // The same total as before the failed read proves that it added no wait.
    EXPECT_EQ(LXClockSimulation::sleptNanoseconds(), 250'000'000);

    // The write generator hands the first frames to the destination.
    CCountedPtr<ValueSink> sink(new ValueSink);
    using Writer = TPartialWriteTimeoutsGeneratorSocket<CDataForwardPushSocket>;
    CCountedPtr<Writer> writer(new Writer(sink, 1, 0.5, false));
    std::vector<int32_t> frames(1000);
    for (int i = 0; i < 1000; ++i)
        frames[size_t(i)] = i;
    CSidebandList bands;
    const CSocketWriteRequest w(CFramePointer(Frames4(), frames.data()), 1000, &bands, 0, kInt64Unknown,
                                In(1'000'000));
    writer->Write(w);
    EXPECT_EQ(w.result, kSocketTimedOut);
    // The sink must hold exactly as many frames as the request reports, so a writer can go on from
    // there.
    EXPECT_EQ(Int64(sink->values.size()), w.done);
    EXPECT_EQ(writer->GetInjectedCount(), 1);
}

TEST_F(FaultTemplateTest, OutagePhasesFollowTheReads)
{
    CCountedPtr<PositionSource> source(new PositionSource);
    using Outage = TOutageGeneratorSocket<CDataForwardPullSocket>;
    // Ten seconds of flow, two of outage, and a first flow of five seconds.
    CCountedPtr<Outage> socket(new Outage(source, 10, 2, 5));
    // Reads every 100 ms: 5 s of flow, then one read waits 2 s, then 10 s of flow.
    int64_t waited = 0;
    int waits = 0;
    const int64_t start = LXTimeStamp::Now().nanoseconds;
    std::vector<int64_t> waitStarts;
    for (int i = 0; i < 200; ++i) {
        const int64_t before = LXClockSimulation::sleptNanoseconds();
        const int64_t at = LXTimeStamp::Now().nanoseconds - start;
        // Without a deadline the read waits out the whole outage and still delivers its 10 frames.
        EXPECT_EQ(Read(*socket, 10, LXTimeStamp::Forever()).done, 10);
        const int64_t slept = LXClockSimulation::sleptNanoseconds() - before;
        if (slept > 0) {
            ++waits;
            waited += slept;
            waitStarts.push_back(at);
        }
        LXClockSimulation::advanceClock(100'000'000);
    }
    // The entries of waitStarts are indexed next, so a wrong count has to stop the test here. The
    // 200 reads cover 20 s plus 4 s of waits, and a third outage would not start before 29.2 s.
    ASSERT_EQ(waits, 2);
    EXPECT_EQ(waitStarts[0], 5'000'000'000);
    // The first outage ends at 7 s and the next read comes at 7.1 s. The 10 s of flow count from
    // that read, not from the end of the outage, so the second wait starts at 17.1 s.
    EXPECT_EQ(waitStarts[1], 5'000'000'000 + 2'000'000'000 + 100'000'000 + 10'000'000'000);
    EXPECT_EQ(waited, 4'000'000'000);

    // During an outage a deadline 500 ms ahead ends the read with a time-out and no frames.
    CCountedPtr<Outage> now(new Outage(source, 10, 2, 0));
    const int64_t before = LXClockSimulation::sleptNanoseconds();
    const size_t reads = source->reads.size();
    EXPECT_EQ(Read(*now, 10, In(500'000'000)).result, kSocketTimedOut);
    EXPECT_EQ(LXClockSimulation::sleptNanoseconds() - before, 500'000'000);
    EXPECT_EQ(source->reads.size(), reads);
    EXPECT_TRUE(now->IsInOutage());

    const double nan = std::nan("");
    // Each line spoils a different duration, with a NaN, a value too large and an infinity, so
    // each argument must be checked on its own.
    EXPECT_THROW(Outage(source, nan, 1, 1), int32_t);
    EXPECT_THROW(Outage(source, 1, 1e10, 1), int32_t);
    EXPECT_THROW(Outage(source, 1, 1, std::numeric_limits<double>::infinity()), int32_t);
}

}  // namespace
