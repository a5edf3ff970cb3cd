// A device's time line of frames on the PipeWire graph's clock, kept by the data thread of the
// streams that carry the device's audio.
#pragma once

#include "core-audio/CoreAudioTypes.h"

#include <cmath>
#include <cstdint>

namespace CoreAudioInternal {

// Each cycle starts where the graph's position puts it, so a cycle the graph skipped (a thread
// that woke late, an overrun) leaves a gap and every device of the driver group keeps its place
// against the others: counting frames instead would move a device that missed a cycle one
// cycle behind the rest for good. A stream at another rate than the graph's (its frames
// resampled) counts its frames; so does a line whose position went back or leapt ahead by more
// than a second (another driver took the group over): it goes on where it was from there.
class GraphTimeLine {
public:
    enum class Start {
        Follows,  // the cycle's frames start where the line goes on, or after a gap
        Again,    // the graph's position has run already (a stream called twice in one cycle)
    };

    // The start of the cycle at the graph's position (frames of the graph's rate; 0 when
    // unknown). Again leaves the line as it was and gives where it goes on: an input drops what
    // it read there (its frames would take the place of the next cycle's); an output writes
    // them there and calls follow().
    Start begin(uint64_t position, UInt32 graphRate, Float64 rate, Float64& start) {
        start = mNext;
        if (position == 0 || graphRate == 0 || !(std::abs(rate - graphRate) < 0.5)) {
            mFollowing = false;
            return Start::Follows;
        }
        const Float64 at = Float64(position) + mOffset;
        const Float64 ahead = at - mNext;
        if (mFollowing && std::abs(ahead) < 0.5) return Start::Follows;
        if (mFollowing && ahead > 0 && ahead <= rate) {
            start = at;
            return Start::Follows;
        }
        if (mFollowing && ahead < 0 && ahead >= -rate) return Start::Again;
        follow(position);
        return Start::Follows;
    }
    // The line goes on where it is at the graph's position.
    void follow(uint64_t position) {
        mFollowing = true;
        mOffset = mNext - Float64(position);
    }
    // The cycle's frames have gone to or come from start.
    void end(Float64 start, UInt32 frames) { mNext = start + frames; }
    // Where the next cycle goes on unless the graph skipped one.
    Float64 next() const { return mNext; }
    void restart(Float64 next) {
        mNext = next;
        mFollowing = false;
    }

private:
    Float64 mNext = 0;
    Float64 mOffset = 0;  // the line's frame at the graph's position 0
    bool mFollowing = false;
};

}  // namespace CoreAudioInternal
