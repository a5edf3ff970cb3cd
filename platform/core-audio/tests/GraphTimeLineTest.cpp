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

}  // namespace
