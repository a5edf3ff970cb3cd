// The last net before a device: not finite becomes 0, the rest held within +12 dBFS, everything
// else untouched to the bit.
#include "core-audio/OutputBound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using CoreAudioInternal::copyWithinOutputBound;
using CoreAudioInternal::kMaxOutputSample;

TEST(OutputBound, NotFiniteIsSilenceAndTheRestIsHeldWithinTwelveDecibels) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float in;
        float out;
    } cases[] = {
        {nan, 0.0f},
        {-nan, 0.0f},
        {std::numeric_limits<float>::signaling_NaN(), 0.0f},
        {inf, 0.0f},
        {-inf, 0.0f},
        {1e5f, kMaxOutputSample},  // +100 dBFS
        {-1e5f, -kMaxOutputSample},
        {std::numeric_limits<float>::max(), kMaxOutputSample},
        {4.0f, kMaxOutputSample},
        {3.98f, 3.98f},  // within the bound, untouched
        {1.0f, 1.0f},
        {-0.5f, -0.5f},
        {1e-40f, 1e-40f},  // a denormal
        {0.0f, 0.0f},
    };
    // Every case at every place of a run long enough for a vectorised loop and its tail.
    for (size_t shift = 0; shift < 17; ++shift) {
        std::vector<float> in, out;
        for (size_t i = 0; i < 3; ++i)
            for (const auto& c : cases) in.push_back(c.in);
        std::rotate(in.begin(), in.begin() + long(shift % in.size()), in.end());
        out.assign(in.size(), -1.0f);
        copyWithinOutputBound(out.data(), in.data(), in.size());
        for (size_t i = 0; i < in.size(); ++i) {
            const float expected = [&] {
                for (const auto& c : cases)
                    if (std::memcmp(&c.in, &in[i], sizeof(float)) == 0) return c.out;
                return -2.0f;
            }();
            EXPECT_EQ(out[i], expected) << "in " << in[i] << " at " << i << ", shift " << shift;
        }
    }
    EXPECT_NEAR(20 * std::log10(kMaxOutputSample), 12.0, 1e-4);
}

}  // namespace
