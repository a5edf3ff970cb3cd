// The time lines of frames on the PipeWire graph's clock that the data thread keeps: the
// process's count of the graph's frames, and each device's line on it.
#pragma once

#include "core-audio/CoreAudioTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace CoreAudioInternal {

// Each cycle starts where the graph's position (PipeWireCycle::graphPosition) puts it, so a
// cycle this device missed (a thread that woke late) leaves a gap and every device of the driver
// group keeps its place against the others: counting its own frames instead would move a device
// that missed a cycle one cycle behind the rest for good. Each cycle is judged against the one
// before: what the graph moved beyond the last cycle's frames, half a cycle or more, is a gap; a
// stream at another rate than the graph's (resampled by the graph, a frame or two more or less
// each cycle) so never drifts into one. A line whose position went back or leapt ahead by more
// than a second, or whose graph changed its rate, goes on where it was.
class GraphTimeLine {
public:
    enum class Start {
        Follows,  // the cycle's frames start where the line goes on, or after a gap
        Again,    // the graph's position has run already (a stream called twice in one cycle)
    };

    // The start of the cycle at the graph's position (frames of the graph's rate; 0 when
    // unknown). Again leaves the line as it was and gives where it goes on: an input drops what it
    // read there (its frames would take the place of the next cycle's); an output writes them
    // there.
    Start begin(uint64_t position, UInt32 graphRate, Float64 rate, Float64& start) {
        start = mNext;
        if (position == 0 || graphRate == 0 || !(rate > 0)) {
            mFollowing = false;
            return Start::Follows;
        }
        const Float64 scale = rate / graphRate;
        if (!mFollowing || scale != mScale) {
            mScale = scale;
            follow(position);
            return Start::Follows;
        }
        if (position == mLastPosition) return Start::Again;
        // Each cycle against the one before (never the sum, so that a resampler's uneven cycles
        // add up to nothing): what the graph moved beyond the last cycle's frames is a gap.
        const Float64 moved = (Float64(position) - Float64(mLastPosition)) * mScale;
        if (position < mLastPosition || moved > rate) {
            follow(position);
            return Start::Follows;
        }
        mLastPosition = position;
        const Float64 beyond = moved - mLastFrames;
        if (beyond >= std::max(0.5, mLastFrames / 2.0)) start = mNext + std::round(beyond);
        return Start::Follows;
    }
    // The cycle's frames have gone to or come from start.
    void end(Float64 start, UInt32 frames) {
        mNext = start + frames;
        mLastFrames = frames;
    }
    void restart(Float64 next) {
        mNext = next;
        mFollowing = false;
    }
    Float64 next() const { return mNext; }

private:
    // The line goes on where it is at the graph's position.
    void follow(uint64_t position) {
        mFollowing = true;
        mLastPosition = position;
    }

    Float64 mNext = 0;
    uint64_t mLastPosition = 0;  // the last cycle's
    Float64 mLastFrames = 0;
    Float64 mScale = 1;  // the line's frames in one of the graph's
    bool mFollowing = false;
};

// The graph's frames as this process's streams meet them (data thread only), the time line their
// devices keep: each graph cycle that one of them runs in counts once, the first to run in it
// deciding. A cycle the driver skipped for the whole graph is not counted (no node ran it, and a
// source's audio just goes on after it); one this process missed while the graph ran it is (its
// thread woke late: an input finds the frames of more than one cycle), so the devices that missed
// it have a gap there. A position that goes back or leaps ahead by more than a second (another
// driver) counts as one cycle.
struct GraphFrames {
    uint64_t lastPosition = 0;  // 0: no cycle yet
    uint64_t lastDuration = 0;
    uint64_t frames = 0;  // at lastPosition
    // cycles: how many cycles' buffers the input that asks found (0 for other streams).
    uint64_t at(uint64_t position, uint64_t duration, uint32_t rate, size_t cycles) {
        if (position == 0) return 0;
        if (lastPosition == 0) {
            frames = position;
        } else if (position != lastPosition) {
            uint64_t step = lastDuration;
            if (position > lastPosition && position - lastPosition <= rate && lastDuration > 0) {
                const uint64_t passed = std::max<uint64_t>((position - lastPosition) / lastDuration, 1);
                step = lastDuration * std::clamp<uint64_t>(cycles, 1, passed);
            }
            frames += step;
        }
        lastPosition = position;
        lastDuration = duration;
        return frames;
    }
    // The place of an input stream's cycle, from the place at() gave it: streamLast is where the
    // stream last ran (UINT64_MAX before its first cycle). A stream woken late reads the position
    // after the driver has moved on to the next cycle, and reads it again in that cycle: buffers
    // found at a place the stream has run at already are the next cycles' (dropping them, or
    // leaving a gap before them, would lose a cycle of its audio), and every stream meets them
    // there.
    uint64_t follow(uint64_t place, uint64_t duration, size_t cycles, uint64_t& streamLast) {
        if (cycles == 0) return place;
        if (place != 0 && streamLast != UINT64_MAX && place <= streamLast && duration > 0) {
            frames = streamLast + duration * cycles;
            place = frames;
        }
        streamLast = place;
        return place;
    }
};

}  // namespace CoreAudioInternal
