// The process's count of the graph's frames, and a device's time line on it: where each cycle's
// frames start as the graph's position moves, skips, runs a stream twice, or comes from another
// driver.
#include "core-audio/GraphTimeLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using CoreAudioInternal::GraphFrames;
using CoreAudioInternal::GraphTimeLine;

struct Call {
    uint64_t position;
    UInt32 graphRate;
    Float64 start;  // where the cycle's frames go
    bool again;     // the line says the position has run
    UInt32 frames = 256;
};

struct Case {
    const char* name;
    Float64 first;  // where the line starts
    std::vector<Call> calls;
    Float64 rate = 48000;  // the line's
};

class GraphTimeLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(GraphTimeLineTest, StartsEachCycleWhereTheGraphPutsIt) {
    const Case& c = GetParam();
    GraphTimeLine line;
    line.restart(c.first);
    for (size_t i = 0; i < c.calls.size(); ++i) {
        const Call& call = c.calls[i];
        Float64 start = -1;
        const bool again =
            line.begin(call.position, call.graphRate, c.rate, start) == GraphTimeLine::Start::Again;
        EXPECT_EQ(again, call.again) << "call " << i;
        EXPECT_DOUBLE_EQ(start, call.start) << "call " << i;
        if (!again) line.end(start, call.frames);  // an input drops what an Again call read
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cycles, GraphTimeLineTest,
    ::testing::Values(
        Case{"Steady", 1000, {{5000, 48000, 1000, false}, {5256, 48000, 1256, false}, {5512, 48000, 1512, false}}},
        // A cycle the graph skipped is a gap: the next cycle keeps its place against the graph.
        Case{"SkippedCycleLeavesAGap", 0, {{5000, 48000, 0, false}, {5512, 48000, 512, false}, {5768, 48000, 768, false}}},
        // Called twice in one graph cycle: the second call's frames are dropped, and the next
        // cycle goes on in its place (counting would put every later cycle one behind).
        Case{"SecondCallInOneCycleIsAgain", 0,
             {{5000, 48000, 0, false}, {5256, 48000, 256, false}, {5256, 48000, 512, true}, {5512, 48000, 512, false}}},
        // Another driver: a position far back or far ahead continues the line where it is.
        Case{"PositionBackContinues", 0, {{900000, 48000, 0, false}, {1024, 48000, 256, false}, {1280, 48000, 512, false}}},
        Case{"LeapOfMoreThanASecondContinues", 0,
             {{1024, 48000, 0, false}, {1024 + 96256, 48000, 256, false}, {1024 + 96512, 48000, 512, false}}},
        Case{"WithoutPositionCounts", 7, {{0, 0, 7, false}, {0, 0, 263, false}}},
        // A 96 kHz line on a 48 kHz graph: the resampler's cycles of a frame more or less follow
        // each other; a skipped cycle is a gap of the line's frames; a new graph rate goes on.
        Case{"ResampledLineFollowsThePosition", 0,
             {{5000, 48000, 0, false, 511}, {5256, 48000, 511, false, 513}, {5512, 48000, 1024, false, 512},
              {6024, 48000, 2048, false, 512}, {6000, 44100, 2560, false, 557}, {6256, 44100, 3117, false, 557}},
             96000}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Cycles the driver skipped for the whole graph are not counted (every stream's audio goes on
// without a gap); cycles an input found the buffers of were run by the graph and are counted;
// another driver's position counts as one cycle.
TEST(GraphFramesTest, CountsTheCyclesTheProcessMetOrMissed) {
    struct Step {
        uint64_t position, duration;
        size_t cycles;  // buffers an input found; 0: another stream
        uint64_t frames;
    };
    const Step steps[] = {
        {1000, 256, 0, 1000},    // the first cycle starts the count
        {1000, 256, 1, 1000},    // the same cycle: the same place for every stream
        {1256, 256, 1, 1256},    //
        {1768, 256, 1, 1512},    // the driver skipped a cycle: not counted
        {2280, 256, 2, 2024},    // the input found two cycles' buffers: both counted
        {2536, 512, 4, 2280},    // never more than the position passed
        {900, 512, 1, 2792},     // another driver, its position behind: one cycle (of 512)
        {900 + 96000, 512, 0, 3304},  // leaping more than a second: one cycle
        {0, 512, 0, 0},          // no position
    };
    GraphFrames counted;
    for (const Step& s : steps)
        EXPECT_EQ(counted.at(s.position, s.duration, 48000, s.cycles), s.frames) << "at " << s.position;
}

// An input woken late reads the position after the driver has moved on (the next cycle's), and
// the same position again in that next cycle: its buffers there are the next cycle's, placed right
// after the last ones (never dropped as a second call), and every stream of the process meets
// that cycle at the same place; a second input in the same cycle is not a cycle of its own.
TEST(GraphFramesTest, AnInputThatReadTheNextCycleEarlyGoesOnInTheCycleAfter) {
    struct Step {
        uint64_t position;
        bool input;      // the input stream (one buffer), else the clock or an output
        uint64_t place;  // where the cycle's frames go
    };
    const Step steps[] = {
        {1000, false, 1000}, {1000, true, 1000},  // in step
        {1256, false, 1256}, {1512, true, 1512},  // late: the driver is at the next cycle already
        {1512, false, 1512}, {1512, true, 1768},  // the next cycle: the input's buffer goes on after
        {1768, false, 2024}, {1768, true, 2024},  // and every stream goes on from there
        {2024, true, 2280}, {2024, false, 2280},
    };
    GraphFrames counted;
    uint64_t inputLast = UINT64_MAX, otherLast = UINT64_MAX;
    std::vector<uint64_t> inputPlaces;
    for (const Step& s : steps) {
        const uint64_t met = counted.at(s.position, 256, 48000, s.input ? 1 : 0);
        const uint64_t place = s.input ? counted.follow(met, 256, 1, inputLast) : counted.follow(met, 256, 0, otherLast);
        EXPECT_EQ(place, s.place) << "at " << s.position << (s.input ? " (input)" : "");
        if (s.input) inputPlaces.push_back(place);
    }
    for (size_t i = 1; i < inputPlaces.size(); ++i)
        EXPECT_GT(inputPlaces[i], inputPlaces[i - 1]) << "the input's cycle " << i << " takes an earlier one's place";
    GraphFrames two;
    uint64_t a = UINT64_MAX, b = UINT64_MAX;
    EXPECT_EQ(two.follow(two.at(5000, 256, 48000, 1), 256, 1, a), 5000u);
    EXPECT_EQ(two.follow(two.at(5000, 256, 48000, 1), 256, 1, b), 5000u);
    EXPECT_EQ(two.follow(two.at(5256, 256, 48000, 1), 256, 1, a), 5256u);
    EXPECT_EQ(two.follow(two.at(5256, 256, 48000, 1), 256, 1, b), 5256u);
}

}  // namespace
