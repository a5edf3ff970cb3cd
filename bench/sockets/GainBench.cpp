// FadeBuffer (float, and int16 through the limiter) and a four-source mixer read, in bytes per
// second beside memcpy of the same bytes; the chunked sample-rate converter beside the exact one
// (44.1 -> 48 kHz stereo float).
#include "sockets/gain/CGainUnit.h"
#include "sockets/gain/CSoundMixerSocket.h"
#include "sockets/rate/CSampleRateConverterChunky.h"
#include "sockets/rate/CSampleRateConverterExact.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kChannels = 2;
constexpr int kFrames = 4096;

// An endless stereo float stream that repeats one second of a sine.
class LoopSource : public CSoundPullSocket {
public:
    // Holds rate frames, thus one second. The sine runs over the interleaved samples, so left and
    // right are neighbouring points of one curve with a peak of 0.25.
    explicit LoopSource(int rate) : CSoundPullSocket(CSoundTraits(CSampleType(6), kChannels, rate)), m_data(size_t(rate) * kChannels)
    {
        for (size_t i = 0; i < m_data.size(); ++i)
            m_data[i] = 0.25f * float(std::sin(0.001 * double(i)));
    }

protected:
    Int64 DoRead(const CSocketReadRequest& r) override
    {
        const Int64 period = Int64(m_data.size()) / kChannels;
        auto* out = static_cast<float*>(r.buffer.address);
        // A request without a usable position continues where the last read ended; one with a
        // position is served from there.
        Int64 position = r.position == kInt64Unknown || r.position < 0 ? m_cursor : r.position;
        for (Int64 done = 0; done < r.requested;) {
            const Int64 at = position % period;
            // Copies up to the end of the stored second at most, then wraps. At 44100 Hz, a read
            // of 4096 frames from position 43000 takes 1100 frames from the end and 2996 from the
            // start.
            const Int64 n = std::min<Int64>(r.requested - done, period - at);
            std::memcpy(out + done * kChannels, m_data.data() + at * kChannels, size_t(n) * kChannels * sizeof(float));
            done += n;
            position += n;
        }
        // Kept unwrapped, because the modulo is applied when the position is used. Positioned
        // reads move the cursor as well.
        m_cursor = position;
        r.SetResult(0, r.requested, false);
        return r.Emit();
    }

private:
    std::vector<float> m_data;
    Int64 m_cursor = 0;
};

// Must be called after the timed loop, when the iteration count is final.
void Bytes(benchmark::State& state, size_t bytes)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_Memcpy(benchmark::State& state)
{
    const size_t bytes = size_t(kFrames) * kChannels * size_t(state.range(0));
    std::vector<uint8_t> a(bytes, 1), b(bytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
    }
    Bytes(state, bytes);
}
// The argument is the sample size: 4 gives the 32768 bytes of the float rows, 2 the 16384 of the
// int16 row.
BENCHMARK(BM_Memcpy)->Arg(4)->Arg(2);

void BM_FadeBufferFloat(benchmark::State& state)
{
    std::vector<float> samples(size_t(kFrames) * kChannels, 0.5f);
    const CSoundTraits traits(CSampleType(6), kChannels, 48000);
    CGainUnit unit(0.5);
    CGainUnit* units[] = {&unit};
    for (auto _ : state) {
        // Puts both channel gains back before the volume change is requested, so each pass asks
        // for the same change from the same starting point.
        unit.current[0] = unit.current[1] = 0.5;
        unit.ChangeVolume(-6.0, 20.0, false);
        CGainUnit::FadeBuffer(samples.data(), nullptr, false, kFrames, traits, units, 1, 1.0, 1e-6);
        benchmark::DoNotOptimize(samples.data());
    }
    Bytes(state, samples.size() * sizeof(float));
}
BENCHMARK(BM_FadeBufferFloat);

void BM_FadeBufferShortLimited(benchmark::State& state)
{
    std::vector<int16_t> samples(size_t(kFrames) * kChannels, 20000);
    const CSoundTraits traits(CSampleType(2), kChannels, 48000);
    CGainUnit unit(1.5);
    CGainUnit* units[] = {&unit};
    for (auto _ : state) {
        // The fade works in place with a gain of 1.5, so without the refill the gain would
        // compound from pass to pass. 20000 * 1.5 = 30000 is about 0.92 of full scale, above the
        // 0.8 passed below. The refill is inside the measured time.
        std::fill(samples.begin(), samples.end(), int16_t(20000));
        CGainUnit::FadeBuffer(samples.data(), nullptr, true, kFrames, traits, units, 1, 0.8, 1e-6);
        benchmark::DoNotOptimize(samples.data());
    }
    Bytes(state, samples.size() * sizeof(int16_t));
}
BENCHMARK(BM_FadeBufferShortLimited);

void BM_MixerFourSources(benchmark::State& state)
{
    CCountedPtr<CSoundMixerSocket> mixer(new CSoundMixerSocket(CSoundTraits(CSampleType(6), kChannels, 48000), 0, -1.0,
                                                               kFrames, 0, nullptr, CSoundMixerSocket::kLimitAlways,
                                                               -100.0));
    for (int i = 0; i < 4; ++i)
        mixer->AddSource(CCountedPtr<CSoundPullSocket>(new LoopSource(48000)), false, false,
                         CSoundMixerSource::kReadWhenMuted, -6.0 - i);
    std::vector<float> out(size_t(kFrames) * kChannels);
    CSidebandList bands;
    for (auto _ : state) {
        const CSocketReadRequest r(CFramePointer(mixer->GetDataTraits(), out.data()), kFrames, &bands);
        mixer->Read(r);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts the mixed output only, 32768 bytes per read, not the four inputs behind it.
    Bytes(state, out.size() * sizeof(float));
}
BENCHMARK(BM_MixerFourSources);

template <bool kChunky>
void BM_RateConverter(benchmark::State& state)
{
    const auto spec = CResamplingFilterSpec::FromRates(44100, 48000, 48, &CResamplingFilterSpec::BlackmanWindow);
    CCountedPtr<CSoundPullSocket> source(new LoopSource(44100));
    CCountedPtr<CSampleRateConverterBase> converter;
    // Both converters are held through their common base, so the loop below is the same for either
    // and only the construction differs.
    if (kChunky)
        converter = new CSampleRateConverterChunky(source, spec, 1 << 22, false);
    else
        converter = new CSampleRateConverterExact(source, spec, true, 65536, 0, kInt64Unknown);
    std::vector<float> out(size_t(kFrames) * kChannels);
    CSidebandList bands;
    Int64 position = 0;
    for (auto _ : state) {
        const CSocketReadRequest r(CFramePointer(converter->GetDataTraits(), out.data()), kFrames, &bands, 0, position);
        // Advances by what the read returned, not by what was asked, so the next request continues
        // exactly where the delivered frames end.
        position += converter->Read(r);
        benchmark::DoNotOptimize(out.data());
    }
    // The rate flag divides the frames by the elapsed time and the invert flag turns that into
    // seconds per output frame. 4096 frames in 40.96 microseconds give 1e-8, shown as 10n, which
    // reads as nanoseconds.
    state.counters["ns/frame"] = benchmark::Counter(double(kFrames) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_TEMPLATE(BM_RateConverter, false)->Name("BM_RateConverterExact");
BENCHMARK_TEMPLATE(BM_RateConverter, true)->Name("BM_RateConverterChunky");

}  // namespace

// Defines main, as the channel benchmark does too, so the two have to be linked into separate
// programs.
BENCHMARK_MAIN();
