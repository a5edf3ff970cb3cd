/*
 * Runs data pumps from a ramp source into a recording sink and checks what arrived, where it
 * landed and how the run was reported. A test sets the source's or sink's behaviour first, then
 * makes a pump, runs it with a request and reads the sink's records. Two results come back from a
 * run: the return value counts pumped frames, while the request carries the result code and the
 * source position. The helper classes stand in at the pump's outer edges: sinks that misreport,
 * progress objects that stop the loop, and a forwarding pump whose hooks cut the frames.
 */
#include "sockets/core/CDataForwardPullSocket.h"
#include "sockets/core/CDataTossSocket.h"
#include "sockets/core/CDataZeroPullSocket.h"
#include "sockets/pump/CDataForwardPumpSocket.h"
#include "sockets/tests/SocketTestSupport.h"
#include "sockets/time/LXClockSimulation.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace sockettest;

namespace {

// GoogleTest builds a new fixture for each test, so counters such as reads and flushes start
// afresh. The source holds 1000 frames whose values follow their index, which is why the sink's
// content can be compared with Iota.
struct PumpFixture : ::testing::Test {
    CCountedPtr<RampSource> source{new RampSource(1000)};
    CCountedPtr<RecordingSink> sink{new RecordingSink};
    CSidebandList bands;

    // The iteration is the most frames one step moves, not the length of the run: 1000 frames at
    // 256 make steps of 256, 256, 256 and 232. The progress pointer is raw, so the object behind
    // it must outlive the runs.
    CCountedPtr<CDataPumpSocket> Pump(Int64 iteration, CDataSocket::Progress* progress = nullptr, bool clear = false)
    {
        return source->MakePump(CCountedPtr<CDataPushSocket>(sink), iteration, progress, clear, "test", false);
    }
};

// CSocketRequest is not copyable: build it in place.
#define REQUEST(name, ...) const CSocketRequest name(&bands, __VA_ARGS__, LXTimeStamp::Forever(), nullptr)

TEST_F(PumpFixture, MovesFramesAndSideBandsIntoTheDestinationsPositions)
{
    source->tagEvery = 300;
    const CCountedPtr<CDataPumpSocket> pump = Pump(256);
    ASSERT_TRUE(pump);
    // A count of -1 asks for all frames up to the end.
    REQUEST(r, -1, 0, kInt64Default);
    EXPECT_EQ(pump->Run(r, 5000), 1000);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(sink->frames, Iota(0, 1000));
    EXPECT_EQ(sink->writePositions, (std::vector<Int64>{5000, 5256, 5512, 5768}));
    // The source tags frames 0, 300, 600 and 900. The pump shifts them by the distance between
    // source and destination, so 300 becomes 5300 although it lies inside the second write, which
    // starts at 5256.
    EXPECT_EQ(sink->bandPositions, (std::vector<Int64>{5000, 5300, 5600, 5900}));
    EXPECT_EQ(sink->flushes, 1);
    // The two positions advance separately: the request follows the source from 0 to 1000, the
    // pump follows the destination from 5000 to 6000.
    EXPECT_EQ(r.position, 1000);
    EXPECT_EQ(pump->GetWritePosition(), 6000);
    EXPECT_STREQ(pump->GetName(), "test");
}

TEST_F(PumpFixture, RunsThatFinishAtOnce)
{
    const CCountedPtr<CDataPumpSocket> pump = Pump(64);
    {
        REQUEST(r, 0, 0, 0);
        EXPECT_EQ(pump->Run(r, 0), 0);
        EXPECT_EQ(r.result, 0);
    }
    {
        // A counted request that can't get its frames reports the end of the stream, whereas the
        // -1 request below is satisfied by whatever is left, even nothing.
        REQUEST(r, 10, 0, 1000);  // at the end of a known length
        EXPECT_EQ(pump->Run(r, 0), 0);
        EXPECT_EQ(r.result, kSocketEndOfStream);
    }
    {
        REQUEST(r, -1, 0, 1200);  // all frames, past the end
        EXPECT_EQ(pump->Run(r, 0), 0);
        EXPECT_EQ(r.result, 0);
    }
    // The known length settles these runs before any step, so neither the source is read nor the
    // sink flushed.
    EXPECT_EQ(source->reads, 0);
    EXPECT_EQ(sink->flushes, 0);
}

TEST_F(PumpFixture, EndOfSourceEndsTheRunWithWhatWasPumped)
{
    source->length = 300;
    // With the length hidden, the pump can learn of the end only from a short read: steps of 128,
    // 128 and 44 make the 300 frames. The end then shows in the result even for a -1 request.
    source->lengthUnknown = true;
    const CCountedPtr<CDataPumpSocket> pump = Pump(128);
    REQUEST(r, -1, 0, kInt64Default);
    EXPECT_EQ(pump->Run(r, kInt64Default), 300);
    EXPECT_EQ(r.result, kSocketEndOfStream);
    EXPECT_EQ(r.position, kInt64Unknown) << "an unknown length leaves the position untracked";
    EXPECT_EQ(sink->frames, Iota(0, 300));
    EXPECT_EQ(sink->flushes, 1);

    // Without a destination the pump reads and counts.
    const CCountedPtr<RampSource> other(new RampSource(50));
    const CCountedPtr<CDataPumpSocket> counting = other->MakePump(nullptr, 16, nullptr, false, "", false);
    REQUEST(all, -1, 0, 0);
    // Here the length is known, so reaching frame 50 completes the -1 request with result 0.
    EXPECT_EQ(counting->Run(all, 0), 50);
    EXPECT_EQ(all.result, 0);
}

TEST_F(PumpFixture, FramesTheDestinationDidNotTakeGoFirstNextRunUncounted)
{
    const CCountedPtr<CDataPumpSocket> pump = Pump(256);
    sink->takeAtMost = 100;
    {
        // The step reads 256 frames and the sink takes 100, so 156 stay in the pump's buffer for
        // the next run.
        REQUEST(r, 256, 0, 0);
        EXPECT_EQ(pump->Run(r, 0), 100);
        EXPECT_EQ(r.result, kSocketIOError) << "the destination reported its short write";
        EXPECT_EQ(pump->GetBufferedFrames(), 156);
        EXPECT_EQ(sink->flushes, 0) << "a failed write is not followed by a flush";
    }
    sink->takeAtMost = -1;
    {
        // The second run must start at source frame 256, where reading stopped. Starting at 100,
        // where the sink stopped, would deliver frames 100 to 255 twice.
        REQUEST(r, 256, 0, 256);
        // The sink receives 156 + 256 = 412 frames in this run, but the return value covers only
        // the 256 that were newly read.
        EXPECT_EQ(pump->Run(r, kInt64Default), 256);
        EXPECT_EQ(r.result, 0);
    }
    EXPECT_EQ(sink->frames, Iota(0, 512));
    // In order: the short first write at 0, the leftovers at 100 where that write broke off, then
    // the new frames.
    EXPECT_EQ(sink->writePositions, (std::vector<Int64>{0, 100, 0}));
    EXPECT_EQ(pump->GetBufferedFrames(), 0);
}

// A destination that takes part of the frames but reports success.
class QuietPartialSink : public RecordingSink {
protected:
    Int64 DoWrite(const CSocketWriteRequest& w) override
    {
        // The base class records the write first; the lines after it replace its outcome with at
        // most 10 frames and result 0, so done is below requested with no error to explain it.
        RecordingSink::DoWrite(w);
        w.SetResult(0, std::min<Int64>(w.requested, 10), true);
        w.result = 0;
        return w.done;
    }
};

TEST_F(PumpFixture, AQuietPartialWriteEndsTheRunWithAStateError)
{
    const CCountedPtr<QuietPartialSink> quiet(new QuietPartialSink);
    const CCountedPtr<CDataPumpSocket> pump =
        source->MakePump(CCountedPtr<CDataPushSocket>(quiet), 64, nullptr, false, "", false);
    REQUEST(r, 64, 0, 0);
    EXPECT_EQ(pump->Run(r, 0), 10);
    // The sink gave no error code, so the pump supplies one. The other 64 - 10 = 54 frames stay
    // buffered, just as after a write that reports its failure.
    EXPECT_EQ(r.result, kSocketStateError);
    EXPECT_EQ(pump->GetBufferedFrames(), 54);
}

class StepLimit : public CDataSocket::Progress {
public:
    explicit StepLimit(int steps) : steps(steps) {}
    // The post-decrement lets exactly the given number of steps through. The refusal itself also
    // decrements, so a limit that was hit once ends at -1.
    bool LoopStep() override { return steps-- > 0; }
    void ReportFrames(const Int64& frames) override { reported.push_back(frames); }
    int steps;
    std::vector<Int64> reported;
};

TEST_F(PumpFixture, TimeOutsKeepTheRunGoingUntilProgressStopsIt)
{
    source->timeouts = 3;
    StepLimit progress(5);
    const CCountedPtr<CDataPumpSocket> pump = Pump(100, &progress);
    REQUEST(r, -1, 0, 0);
    // Timed-out reads use up steps as well: of the five allowed, three time out and two bring 100
    // frames each. Only those two are reported to the progress object.
    EXPECT_EQ(pump->Run(r, 0), 200);
    EXPECT_EQ(r.result, 0) << "a progress object stops a run cleanly";
    EXPECT_EQ(source->reads, 5);
    EXPECT_EQ(progress.reported, (std::vector<Int64>{100, 100}));

    source->timeouts = -1;  // for ever
    StepLimit stopper(50);
    const CCountedPtr<CDataPumpSocket> pump2 = Pump(100, &stopper);
    REQUEST(r2, 400, 0, 200);
    EXPECT_EQ(pump2->Run(r2, 0), 0);
    EXPECT_EQ(r2.result, kSocketEndOfStream) << "short of the requested count";
    // Fifty steps were granted and the 51st call refused; -1 shows that the pump did not ask again
    // after the refusal.
    EXPECT_EQ(stopper.steps, -1);
}

TEST_F(PumpFixture, WithoutProgressATimingOutSourceEndsAtTheDeadline)
{
    // The driven clock replaces real time for LXTimeStamp::Now(), so waiting takes no real time
    // and the counts below are exact.
    LXClockSimulation::StDrivenClock clock(1'000'000'000);
    source->timeouts = -1;
    source->waitPerTimeout = 300'000;  // each read waits 0.3 ms for data on the driven clock
    const CCountedPtr<CDataPumpSocket> pump = Pump(100);
    // Built without the macro, which fixes the deadline at Forever. This deadline lies 1 ms after
    // the clock's start.
    const CSocketRequest r(&bands, 500, 0, 0, LXTimeStamp{1'001'000'000}, nullptr);
    EXPECT_EQ(pump->Run(r, 0), 0);
    EXPECT_EQ(r.result, kSocketTimedOut);
    // Three waits of 0.3 ms reach 0.9 ms. The fourth is cut at the deadline, so the clock stands
    // at exactly 1.0 ms and not at 1.2 ms.
    EXPECT_EQ(source->reads, 4);
    EXPECT_EQ(LXTimeStamp::Now().nanoseconds, 1'001'000'000);
    EXPECT_EQ(sink->flushes, 1);
}

TEST_F(PumpFixture, ClearAfterWriteClearsTheWrittenFrames)
{
    // Looks at the buffer from inside the progress report, the moment after a step's write and
    // clear and before the next step refills it.
    struct CheckCleared : CDataSocket::Progress {
        RecordingSink* sink = nullptr;
        int cleared = 0;
        void ReportFrames(const Int64& frames) override
        {
            const auto* data = static_cast<const int32_t*>(sink->lastBuffer);
            bool zero = true;
            // A frame is two int32 values, hence twice the frame count.
            for (Int64 i = 0; i < frames * 2; ++i)
                zero = zero && data[i] == 0;
            cleared += zero ? 1 : 0;
        }
    } check;
    // Must be set before the run, as ReportFrames dereferences it without a check.
    check.sink = sink.get();
    const CCountedPtr<CDataPumpSocket> pump = Pump(100, &check, true);
    REQUEST(r, 300, 0, 0);
    EXPECT_EQ(pump->Run(r, 0), 300);
    EXPECT_EQ(check.cleared, 3);
    EXPECT_EQ(sink->frames, Iota(0, 300)) << "the destination saw the frames before they were cleared";
}

// Hooks of a forwarding pump: records the steps, cuts every peek to half.
class HalvingPump : public CDataForwardPumpSocket {
public:
    using CDataForwardPumpSocket::CDataForwardPumpSocket;
    void ForwardBegin(const CSocketRequest& r) override { calls.push_back("begin " + std::to_string(r.requested)); }
    void ForwardAcquired(const CSocketRequest& r) override { calls.push_back("acquired " + std::to_string(r.done)); }
    Int64 ForwardPeek(const CSocketWriteRequest& p) override
    {
        calls.push_back("peek " + std::to_string(p.requested) + " at " + std::to_string(p.position));
        // Half of the frames may pass. The result is set back to 0 afterwards, so the cut counts
        // as a decision of the hook and not as an error.
        p.SetResult(0, p.requested / 2, false);
        p.result = 0;
        return p.done;
    }
    void ForwardEnd(const CSocketRequest& w, Int64 n) override
    {
        calls.push_back("end " + std::to_string(n) + " at " + std::to_string(w.position));
    }
    std::vector<std::string> calls;
};

TEST_F(PumpFixture, AForwardingPumpRunsItsTargetWithItselfAsTheHook)
{
    // The limit sits on the target pump, whose loop does the work. It ends the run after two
    // steps, with 100 of the 200 frames counted.
    StepLimit twoSteps(2);
    const CCountedPtr<CDataPumpSocket> target = Pump(100, &twoSteps);
    const CCountedPtr<HalvingPump> forward(new HalvingPump(target));
    REQUEST(r, 200, 0, 0);
    EXPECT_EQ(forward->Run(r, 40), 100);
    // Both steps read 100 frames and pass 50. The write position moves by what was passed, from 40
    // to 90, while the source moves by what was read.
    EXPECT_EQ(forward->calls, (std::vector<std::string>{"begin 100", "acquired 100", "peek 100 at 40", "end 50 at 40",
                                                        "begin 100", "acquired 100", "peek 100 at 90", "end 50 at 90"}));
    // The cut halves, frames 50 to 99 and 150 to 199, are dropped and not buffered, so the sink
    // goes from 49 straight to 100.
    std::vector<int32_t> written = Iota(0, 50);
    for (int32_t i = 100; i < 150; ++i)
        written.push_back(i);
    EXPECT_EQ(sink->frames, written) << "only the peeked frames are written";
    EXPECT_EQ(r.result, kSocketEndOfStream) << "fewer frames than requested";

    EXPECT_THROW(CDataForwardPumpSocket(CCountedPtr<CDataPumpSocket>()), int);
}

TEST_F(PumpFixture, PumpDataToMakePumpAndTheAuxSource)
{
    REQUEST(r, 10, 0, 0);
    const_cast<CSocketRequest&>(r).auxType = CSocketRequest::kAuxPumpSource;
    EXPECT_EQ(source->PumpDataTo(CCountedPtr<CDataPushSocket>(sink), r, 0, 4, nullptr, false, "p"), 10);
    // Ten frames in steps of 4 make three writes (4, 4, 2), and the tag is present on all three.
    EXPECT_EQ(sink->auxTypes, (std::vector<int32_t>{7, 7, 7}));
    // The cast to CDataPullSocket* comes before the one to void*, because a base class may lie at
    // another address than the whole object and void pointers compare by address alone.
    EXPECT_EQ(sink->auxParameters[0], static_cast<void*>(static_cast<CDataPullSocket*>(source.get())));

    const CCountedPtr<CDataPushSocket> mono(new CDataTossSocket(CDataTraits::Raw(4)));
    // Frames of 4 bytes don't match the source's 8, so no pump is made; a step of 0 frames is
    // refused in the same way.
    EXPECT_FALSE(source->MakePump(mono, 4, nullptr, false, "", false));
    EXPECT_FALSE(source->MakePump(CCountedPtr<CDataPushSocket>(sink), 0, nullptr, false, "", false));
    // A step whose buffer cannot be had ends the run before any read.
    const CCountedPtr<CDataPumpSocket> huge =
        source->MakePump(CCountedPtr<CDataPushSocket>(sink), Int64{1} << 40, nullptr, false, "", false);
    // With the length known, the step would shrink to the 1000 frames there are and the buffer
    // could be had.
    source->lengthUnknown = true;  // no length to limit the step
    REQUEST(all, -1, 0, 0);
    // The source was already read by PumpDataTo above, so the check compares with a saved count
    // instead of 0.
    const int readsBefore = source->reads;
    EXPECT_EQ(huge->Run(all, 0), 0);
    EXPECT_EQ(all.result, static_cast<int32_t>(0x8007000Eu));
    EXPECT_EQ(source->reads, readsBefore);

    REQUEST(failing, 10, 0, 0);
    // PumpDataTo has no pump to return, so it reports the refusal through the request, with 0
    // frames moved.
    EXPECT_EQ(source->PumpDataTo(mono, failing, 0, 4, nullptr, false, ""), 0);
    EXPECT_EQ(failing.result, kSocketStateError);
}

}  // namespace
