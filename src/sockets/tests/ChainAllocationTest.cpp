// Steady reads of conversion chains and of the Audio Unit sockets allocate nothing: after a few
// reads that size the buffers, a reader on an audio thread can pull them every cycle.
#include "sockets/audiounit/CAudioUnitEffectSocket.h"
#include "sockets/tests/SoundTestSupport.h"
#include "sockets/utility/CTimeShifterPullSocket.h"

#include "audio-toolbox/Simulation.h"
#include "portable-core/tests/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using soundtest::ArraySource;

namespace {

template <class T>
CCountedPtr<ArraySource> Source(int32_t type, int channels, int rate, Int64 frames)
{
    std::vector<T> samples(size_t(frames * channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = T(std::sin(0.001 * double(i)) * (sizeof(T) == 2 ? 8000.0 : 0.25));
    CCountedPtr<ArraySource> source = ArraySource::Of<T>(type, channels, rate, samples);
    // A record kept by the source would grow with the reads, and its allocations could be counted
    // as the chain's.
    source->record = false;
    return source;
}

// Allocations of `reads` reads of 480 frames after 20 reads of warm-up.
long SteadyAllocations(const CCountedPtr<CSoundPullSocket>& chain, int reads)
{
    // Sized by the chain's output frames, not the source's, and made before counting starts.
    std::vector<uint8_t> buffer(size_t(480 * chain->GetFrameSize()));
    CSidebandList bands;
    auto read = [&] {
        // Each read must come back full. 20 + 200 reads of 480 take 105600 output frames, and the
        // sources are long enough that the end of the stream never enters the measurement.
        const CSocketReadRequest r(CFramePointer(chain->GetDataTraits(), buffer.data()), 480, &bands);
        EXPECT_EQ(chain->Read(r), 480);
    };
    for (int i = 0; i < 20; ++i)
        read();
    // Created only after the warm-up, so buffers that a chain sizes during its first reads are not
    // counted.
    AllocationCounter counter;
    for (int i = 0; i < reads; ++i)
        read();
    return counter.count();
}

}  // namespace

TEST(ChainAllocations, SteadyReadsAllocateNothing)
{
    // The simulated components are global state, so they are cleared before the test and again
    // after it.
    AudioToolboxSimulation::reset();
    AudioToolboxSimulation::registerEffect({FourCC("aufx"), FourCC("pass"), FourCC("Test"), 0, 0}, "Test: Pass", {});
    // Must match the registration above field by field, as the effect case finds its component by
    // this description.
    const AudioComponentDescription pass{FourCC("aufx"), FourCC("pass"), FourCC("Test"), 0, 0};
    const CSoundFilterQuality quality = CSoundFilterQuality::ChainDefault();
    const CSampleType f32(6);

    struct Case {
        std::string name;
        // A function rather than a finished chain: each chain is built inside its own trace scope
        // and released before the next one. The lambdas refer to the locals above, which outlive
        // the loop.
        std::function<CCountedPtr<CSoundPullSocket>()> make;
    };
    const Case cases[] = {
        {"engine: int16 stereo 44.1 kHz to float 48 kHz",
         [&] { return Source<int16_t>(2, 2, 44100, 441000)->MakeTraitsConverter(CSoundTraits(f32, 2, 48000), quality, 4096); }},
        {"mixdown 6 to 1",
         [&] { return Source<float>(6, 6, 48000, 480000)->MakeTraitsConverter(CSoundTraits(f32, 1, 48000), quality, 4096); }},
        {"replicator 1 to 2 with a type change",
         [&] { return Source<int16_t>(2, 1, 48000, 480000)->MakeTraitsConverter(CSoundTraits(f32, 2, 48000), quality, 4096); }},
        {"general channel path 2 to 3",
         [&] { return Source<float>(6, 2, 48000, 480000)->MakeTraitsConverter(CSoundTraits(f32, 3, 48000), quality, 4096); }},
        {"effect socket",
         [&] {
             return CCountedPtr<CSoundPullSocket>(new CAudioUnitEffectSocket(
                 Source<int16_t>(2, 2, 44100, 441000), CSoundTraits(f32, 2, 48000),
                 AudioComponentFindNext(nullptr, &pass), 0, 1.0f, 2, 128, 2048, 4096));
         }},
        {"time shifter at 1.5",
         [&] {
             return CCountedPtr<CSoundPullSocket>(
                 new CTimeShifterPullSocket(Source<float>(6, 2, 48000, 480000), CSoundTraits(), 1.5));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCountedPtr<CSoundPullSocket> chain = c.make();
        // The count covers the whole chain, including the reads it makes from its source.
        EXPECT_EQ(SteadyAllocations(chain, 200), 0);
    }
    AudioToolboxSimulation::reset();
}
