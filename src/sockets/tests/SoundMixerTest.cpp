/*
 * Exercises the sound mixer through real reads and compares the mixed samples with sums worked out
 * by hand. Constant-valued sources are added to a fresh mixer, Read pulls frames through one
 * request, and the result code, the frame count and the samples are then judged together. Because
 * the inputs are constant, one sample is enough to show which sources took part and at what gain.
 * The remaining cases cover waiting under a simulated clock, refused sources and indexes,
 * allocation in repeated reads, and volume changes made by a second thread.
 */
#include "sockets/core/SocketResults.h"
#include "sockets/gain/CSoundMixerSocket.h"
#include "sockets/tests/SoundTestSupport.h"
#include "sockets/time/LXClockSimulation.h"
#include "sockets/time/LXTimeStamp.h"

#include "portable-core/tests/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace soundtest;

namespace {

// A null helper pointer, shared by the mixers that Mixer builds.
const CCountedPtr<CSidebandMergeHelper> kNoHelper;

// Builds frames times channels samples, each equal to value. The sample type is fixed at float (id
// 6); of the traits only the channel count and the rate are used, so passing 16-bit traits would
// still give a float source.
CCountedPtr<ArraySource> Constant(float value, Int64 frames, const CSoundTraits& traits = kStereoFloat)
{
    auto source = ArraySource::Of<float>(6, traits.GetChannels(), traits.GetSampleRate(),
                                         std::vector<float>(size_t(frames * traits.GetChannels()), value));
    // Without recording, a read appends nothing to the source's vectors. SteadyReadsDoNotAllocate
    // depends on this, as a growing vector would count as an allocation.
    source->record = false;
    return source;
}

// The defaults give a mixer that limits at -1 dB and needs no source before it delivers. Tests
// that expect plain sums pass kLimitOnRequest or stay below the threshold.
CCountedPtr<CSoundMixerSocket> Mixer(CSoundMixerSocket::LimitMode mode = CSoundMixerSocket::kLimitAlways,
                                     double thresholdDB = -1.0, int minimum = 0,
                                     const CSoundTraits& traits = kStereoFloat)
{
    return CCountedPtr<CSoundMixerSocket>(
        new CSoundMixerSocket(traits, minimum, thresholdDB, 4096, 0, kNoHelper, mode, -100.0));
}

// Reads once and returns the whole buffer, not cut to the delivered frames, so a caller that
// expects a short read must look at got. Without a position the sources continue from their own
// cursors, which lets successive calls walk through the stream.
template <class T = float>
std::vector<T> Read(CSoundMixerSocket& mixer, Int64 frames, int32_t* result = nullptr, CSidebandList* bands = nullptr,
                    Int64* got = nullptr, const LXTimeStamp& deadline = LXTimeStamp::Forever(),
                    Int64 position = kInt64Unknown)
{
    // The fill value 7 differs from every level the tests expect. With a zero fill, a read that
    // wrote nothing would look like silence.
    std::vector<T> out(size_t(frames * mixer.GetChannels()), T(7));
    CSidebandList own;
    const CSocketReadRequest r(CFramePointer(mixer.GetDataTraits(), out.data()), frames, bands ? bands : &own, 0,
                               position, deadline);
    const Int64 n = mixer.Read(r);
    // The request is const, yet it carries the outcome: its result field is read only after Read
    // has returned.
    if (result)
        *result = r.result;
    if (got)
        *got = n;
    return out;
}

// The expected limiter curve for a sum y above the threshold t, where t must be below 1. It starts
// at t without a jump and approaches 1 as y grows. For t = 0.794 and y = 1.0, the excess 0.206 is
// divided by 2, giving 0.897.
double Limited(double y, double t)
{
    const double k = 1.0 / (1.0 - t);
    return (y - t) / ((y - t) * k + 1.0) + t;
}

}  // namespace

// One source is required and none is added, so the read can only end by its deadline.
TEST(SoundMixer, WaitsForTheMinimumSourceCountUntilTheDeadline)
{
    LXClockSimulation::StDrivenClock clock;
    auto mixer = Mixer(CSoundMixerSocket::kLimitAlways, -1.0, 1);
    int32_t result = 0;
    // Starting at -1 makes sure that the 0 checked below was stored by the read.
    Int64 got = -1;
    // The deadline is a point in time, not a duration, hence now plus 20 ms.
    Read(*mixer, 512, &result, nullptr, &got, LXTimeStamp{LXTimeStamp::Now().nanoseconds + 20000000});
    EXPECT_EQ(result, kSocketTimedOut);
    EXPECT_EQ(got, 0);
    // Slept time of at least 20 ms shows that the read waited the deadline out; the upper bound of
    // 30 ms shows that it did not wait much beyond it.
    EXPECT_GE(LXClockSimulation::sleptNanoseconds(), 20'000'000);
    EXPECT_LT(LXClockSimulation::sleptNanoseconds(), 30'000'000);
}

// With a minimum of zero, an empty mixer is a valid endless stream: it delivers all 512 frames as
// zeros (1024 samples in stereo), reports success and has no known length.
TEST(SoundMixer, WithoutSourcesDeliversSilence)
{
    auto mixer = Mixer();
    int32_t result = 1;
    Int64 got = 0;
    const auto out = Read(*mixer, 512, &result, nullptr, &got);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(got, 512);
    EXPECT_EQ(out, std::vector<float>(1024, 0.0f));
    EXPECT_EQ(mixer->GetFrameCount(), kInt64Unknown);
}

TEST(SoundMixer, SumsBelowTheThresholdAndLimitsAbove)
{
    // The threshold is converted as a power ratio: -1 dB is 10^(-1/10) = 0.794. Dividing by 20
    // would give 0.891 and a different limiter curve.
    const double t = std::pow(10.0, -0.1);
    // With 0.5 the sum is 0.75, below 0.794, and must come out unchanged. With 0.75 it is 1.0 and
    // must be bent down to about 0.897.
    for (float second : {0.5f, 0.75f}) {
        auto mixer = Mixer();
        ASSERT_EQ(mixer->AddSource(Constant(0.25f, 1024), false, false, CSoundMixerSource::kReadWhenMuted, 0.0), 0);
        ASSERT_EQ(mixer->AddSource(Constant(second, 1024), false, false, CSoundMixerSource::kReadWhenMuted, 0.0), 0);
        const auto out = Read(*mixer, 512);
        const double sum = 0.25 + second;
        const double expected = sum > t ? Limited(sum, t) : sum;
        EXPECT_NEAR(out[0], expected, 1e-4) << second;  // the kernels' limiter works in single precision
        // Sample 1023 is the right channel of frame 511, so the first and last samples of the read
        // are both covered.
        EXPECT_NEAR(out[1023], expected, 1e-4) << second;
        // The count is the full length of the sources, not the 512 frames left after the read.
        EXPECT_EQ(mixer->GetFrameCount(), 1024);
    }
}

TEST(SoundMixer, FirstFlagChoosesTheSourceReadIntoTheCallersBuffer)
{
    // The short source decides where the read ends only while it is first.
    for (bool first : {false, true}) {
        // Limiting on request keeps the limiter away from the sum 0.75, so the exact float
        // comparisons below hold.
        auto mixer = Mixer(CSoundMixerSocket::kLimitOnRequest);
        mixer->AddSource(Constant(0.25f, 512), false, false, CSoundMixerSource::kReadWhenMuted, 0.0);
        mixer->AddSource(Constant(0.5f, 100), false, first, CSoundMixerSource::kReadWhenMuted, 0.0);
        int32_t result = 0;
        Int64 got = 0;
        const auto out = Read(*mixer, 512, &result, nullptr, &got);
        EXPECT_EQ(result, kSocketEndOfStream);
        // With the short source first, the read stops at its 100 frames. Otherwise the long source
        // fills all 512, and the result is end of stream in both cases.
        EXPECT_EQ(got, first ? 100 : 512) << first;
        EXPECT_FLOAT_EQ(out[0], 0.75f);
        // Frame 99 is the last one that the short source has; the index is doubled because the
        // samples are interleaved stereo.
        EXPECT_FLOAT_EQ(out[2 * 99], 0.75f);
        if (!first) {
            EXPECT_FLOAT_EQ(out[2 * 100], 0.25f);  // the second source's part ends after 100 frames
        }
    }
}

TEST(SoundMixer, LastSourceWithTheLimiterEndsInZeros)
{
    // A threshold of -0.1 dB is 0.977, so the sum 0.75 passes the limiter unchanged and can be
    // compared exactly.
    auto mixer = Mixer(CSoundMixerSocket::kLimitAlways, -0.1);
    mixer->AddSource(Constant(0.25f, 512), false, false, CSoundMixerSource::kReadWhenMuted, 0.0);
    mixer->AddSource(Constant(0.5f, 100), false, false, CSoundMixerSource::kReadWhenMuted, 0.0);
    int32_t result = 0;
    Int64 got = 0;
    const auto out = Read(*mixer, 512, &result, nullptr, &got);
    EXPECT_EQ(got, 512);
    EXPECT_EQ(result, kSocketEndOfStream);
    EXPECT_FLOAT_EQ(out[2 * 99], 0.75f);
    // From frame 100 on the short source must add nothing, which leaves 0.25. Stale samples from
    // its last part would show up here.
    EXPECT_FLOAT_EQ(out[2 * 100], 0.25f);
}

TEST(SoundMixer, IndexOutsideTheListChangesNothing)
{
    auto mixer = Mixer(CSoundMixerSocket::kLimitOnRequest);
    mixer->AddSource(Constant(0.25f, 1024), false, false, CSoundMixerSource::kReadWhenMuted, 0.0);
    mixer->AddSource(Constant(0.25f, 1024), false, false, CSoundMixerSource::kReadWhenMuted, 0.0);
    // Valid indexes are 0 and 1. Had either call reached a source, its gain would fall to 0.1 and
    // the sum to 0.275 instead of 0.5.
    mixer->ChangeVolume(5, -10.0, 0.0, false);
    mixer->ChangeVolume(-1, -10.0, 0.0, false);
    EXPECT_FLOAT_EQ(Read(*mixer, 16)[0], 0.5f);
    mixer->ChangeVolume(1, -3.0103, 0.0, false);  // gain 0.5, at once (rate 1)
    // Source 0 still gives 0.25 and source 1 now gives 0.25 * 0.5 = 0.125, together 0.375.
    EXPECT_NEAR(Read(*mixer, 16)[0], 0.375f, 1e-5);
}

TEST(SoundMixer, MutedSourceInModeTwoIsNotRead)
{
    auto mixer = Mixer(CSoundMixerSocket::kLimitOnRequest);
    auto loud = Constant(0.25f, 1024);
    loud->tagEvery = 64;
    auto muted = Constant(0.5f, 1024);
    // Constant turns recording off; it is needed here because the empty readCounts is the proof
    // that the muted source was not touched.
    muted->record = true;
    // A tag on every frame would put 256 tags into the list if this source were read after all.
    muted->tagEvery = 1;
    mixer->AddSource(loud, false, false, CSoundMixerSource::kReadWhenMuted, 0.0);
    mixer->AddSource(muted, false, false, CSoundMixerSource::kNeverReadWhenMuted, -200.0);
    CSidebandList bands;
    int32_t result = 1;
    const auto out = Read(*mixer, 256, &result, &bands, nullptr, LXTimeStamp::Forever(), 0);
    EXPECT_EQ(result, 0);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_TRUE(muted->readCounts.empty());
    // Only the audible source's tags arrive: 256 frames with one tag every 64 give four.
    EXPECT_EQ(Positions(bands), (std::vector<Int64>{0, 64, 128, 192}));
}

TEST(SoundMixer, RefusesSourcesItCannotTake)
{
    auto mixer = Mixer();
    // The rate is 44100 while the mixer runs at 48000. InsertSource takes a ready mixer source and
    // refuses it when the traits differ.
    CCountedPtr<CSoundMixerSource> other(new CSoundMixerSource(CSoundTraits(CSampleType(6), 2, 44100),
                                                               Constant(0.1f, 64), 0,
                                                               CSoundMixerSource::kReadWhenMuted, 0.0, false));
    EXPECT_EQ(mixer->InsertSource(other, 0), kSocketParameterError);
    EXPECT_EQ(mixer->GetSourceCount(), 0);
    CCountedPtr<CSoundMixerSource> fits(new CSoundMixerSource(kStereoFloat, Constant(0.1f, 64), 0,
                                                              CSoundMixerSource::kReadWhenMuted, 0.0, false));
    EXPECT_EQ(mixer->InsertSource(fits, 0), 0);
    // The list holds one entry, this same source, and index 3 lies past its end. The refusal must
    // leave the count at one.
    EXPECT_EQ(mixer->InsertSource(fits, 3), kSocketParameterError);
    EXPECT_EQ(mixer->GetSourceCount(), 1);
    // A null socket has its own code, different from the parameter error above.
    EXPECT_EQ(mixer->AddSource(nullptr, false, false, CSoundMixerSource::kReadWhenMuted, 0.0), kNPLResultInvalidPointer);
    mixer->RemoveSource(fits);
    EXPECT_EQ(mixer->GetSourceCount(), 0);
    const CSoundTraits wide(CSampleType(6), 9, 48000);
    // A constructor cannot return a code, so nine channels are refused by throwing an int.
    EXPECT_THROW(Mixer(CSoundMixerSocket::kLimitAlways, -1.0, 0, wide), int);
}

// The gains 1, 0.5 and 0.25 are paired with 1000, 2000 and 4000, so each source adds 1000.
// Swapping the last two gains would give 1000 + 500 + 2000 = 3500 and fail.
TEST(SoundMixer, SixteenBitSourcesAreEachMixedAtTheirGain)
{
    const CSoundTraits shorts(CSampleType(2), 1, 48000);
    auto mixer = Mixer(CSoundMixerSocket::kLimitOnRequest, -1.0, 0, shorts);
    // Volumes are power decibels, so 10 * log10(0.5) = -3.01 dB stands for a gain of one half.
    const double volumes[] = {0.0, 10.0 * std::log10(0.5), 10.0 * std::log10(0.25)};
    const int16_t values[] = {1000, 2000, 4000};
    for (int i = 0; i < 3; ++i) {
        auto source = ArraySource::Of<int16_t>(2, 1, 48000, std::vector<int16_t>(256, values[i]));
        source->record = false;
        mixer->AddSource(source, false, false, CSoundMixerSource::kReadWhenMuted, volumes[i]);
    }
    const auto out = Read<int16_t>(*mixer, 256);
    EXPECT_NEAR(out[0], 3000, 1);
    EXPECT_NEAR(out[255], 3000, 1);
}

TEST(SoundMixer, SteadyReadsDoNotAllocate)
{
    auto mixer = Mixer();
    mixer->AddSource(Constant(0.25f, 8192), false, false, CSoundMixerSource::kReadWhenMuted, -3.0);
    mixer->AddSource(Constant(0.5f, 8192), false, false, CSoundMixerSource::kReadWhenMuted, 0.0);
    std::vector<float> out(1024);
    CSidebandList bands;
    const CSocketReadRequest warm(CFramePointer(mixer->GetDataTraits(), out.data()), 512, &bands);
    // The first read may allocate whatever the mixer keeps for later; only the second one is
    // measured.
    mixer->Read(warm);
    const CSocketReadRequest steady(CFramePointer(mixer->GetDataTraits(), out.data()), 512, &bands);
    // The counter starts after the second request has been built, so that the count covers the
    // read alone.
    AllocationCounter counter;
    EXPECT_EQ(mixer->Read(steady), 512);
    EXPECT_EQ(counter.count(), 0);
}

TEST(SoundMixer, ChangesFromAnotherThreadReachTheReader)
{
    auto mixer = Mixer(CSoundMixerSocket::kLimitOnRequest);
    // 1,048,576 frames per source far exceed the 200 * 256 + 16384 = 67,584 read below, so the end
    // of the stream cannot disturb the result.
    mixer->AddSource(Constant(0.5f, 1 << 20), false, false, CSoundMixerSource::kReadWhenMuted, 0.0);
    mixer->AddSource(Constant(0.25f, 1 << 20), false, false, CSoundMixerSource::kReadWhenMuted, 0.0);
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        for (int i = 0; !stop.load(); ++i) {
            // Sources alternate while the volumes cycle through 0, -3, -6 and -9 dB, so a new
            // change often arrives before the previous ramp is finished.
            mixer->ChangeVolume(i % 2, -3.0 * (i % 4), 20.0, i % 3 == 0);
            mixer->ChangeOffset(1, 0);
        }
    });
    for (int i = 0; i < 200; ++i) {
        const auto out = Read(*mixer, 256);
        // The level at a given moment depends on how the threads interleave, so only a finite
        // value can be demanded here.
        ASSERT_TRUE(std::isfinite(out[0]));
    }
    // The flag must be set before the join, since the changer loops until it sees it.
    stop = true;
    changer.join();
    // The last change recorded is taken over at the next pass (1000 dB/s: 200 dB in 0.2 s).
    mixer->ChangeVolume(0, -200.0, 1000.0, false);
    mixer->ChangeVolume(1, 0.0, 1000.0, false);
    // At 48 kHz the 0.2 s ramp takes 9600 frames, so it is over well before the last of the 16384.
    // By then source 0 is inaudible and source 1 alone gives 0.25.
    const auto settled = Read(*mixer, 16384);
    EXPECT_NEAR(settled.back(), 0.25f, 1e-6);
}
