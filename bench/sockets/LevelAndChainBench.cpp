// The level processor per sample beside a plain peak loop, and the engine's conversion chain
// (int16 stereo 44.1 kHz to float stereo 48 kHz, 10 ms reads) as a multiple of real time.
#include "sockets/level/CNplAudioProcessor.h"
#include "sockets/sound/CSoundPullSocket.h"

#include "portable-core/tests/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Items are single samples, as in the plain loop below, so the two rates compare directly: 3840
// per iteration.
void BM_MeasureAudioLevel(benchmark::State& state)
{
    CNplAudioProcessor processor(CSampleType(6), 8, 48000);
    processor.SetDecreaseDbPerSecond(48);
    // 480 interleaved frames of 8 floats, which is 10 ms at 48 kHz.
    std::vector<float> buffer(8 * 480);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = 0.5f * std::sin(0.01f * float(i));
    // The length goes in as bytes, not samples: 3840 floats make 15360.
    for (auto _ : state)
        processor.MeasureAudioLevel(buffer.data(), int(buffer.size() * sizeof(float)));
    state.SetItemsProcessed(state.iterations() * int64_t(buffer.size()));
}
BENCHMARK(BM_MeasureAudioLevel);

void BM_PlainPeakLoop(benchmark::State& state)
{
    std::vector<float> buffer(8 * 480);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = 0.5f * std::sin(0.01f * float(i));
    // The peaks carry over from one iteration to the next. Later passes still visit all 3840
    // samples, so the work stays the same although the values settle after the first pass.
    float peaks[8] = {};
    for (auto _ : state) {
        for (size_t i = 0; i < buffer.size(); ++i)
            peaks[i % 8] = std::max(peaks[i % 8], std::fabs(buffer[i]));
        // Marks the array as used; without this the optimizer could drop the loop that fills it.
        benchmark::DoNotOptimize(peaks);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(buffer.size()));
}
BENCHMARK(BM_PlainPeakLoop);

// An endless int16 stereo tone at 44.1 kHz.
class ToneSource : public CSoundPullSocket {
public:
    ToneSource() : CSoundPullSocket(CSoundTraits(CSampleType(2), 2, 44100)) {}

protected:
    Int64 DoRead(const CSocketReadRequest& r) override
    {
        auto* out = static_cast<int16_t*>(r.buffer.GetRawAddress());
        // Both channels get the same value. 0.0627 radians per frame at 44100 Hz is a tone of
        // about 440 Hz, and the peak of 8000 fits int16. The modulo bounds the sine's argument
        // while the frame counter itself keeps growing.
        for (Int64 i = 0; i < r.requested; ++i, ++m_frame)
            out[2 * i] = out[2 * i + 1] = int16_t(8000 * std::sin(0.0627 * double(m_frame % 100000)));
        r.SetResult(0, r.requested, false);
        return r.Emit();
    }

private:
    // Kept between reads so that each read continues the tone where the last one stopped; the
    // request's position is not consulted.
    Int64 m_frame = 0;
};

void BM_EngineChain(benchmark::State& state)
{
    CCountedPtr<CSoundPullSocket> source(new ToneSource);
    const CSoundFilterQuality quality{0.2, 4194304, 1, false};
    // 441 source frames at 44100 Hz last 10 ms, the same time as the 480 frames read at 48000 Hz.
    CCountedPtr<CSoundPullSocket> chain = source->MakeTraitsConverter(CSoundTraits(CSampleType(6), 2, 48000), quality, 441);
    std::vector<float> out(2 * 480);
    CSidebandList bands;
    // Ten untimed reads come before the allocation counter is created, so one-time setup in the
    // chain does not show up in the figure per read.
    for (int i = 0; i < 10; ++i) {
        const CSocketReadRequest warm(CFramePointer(chain->GetDataTraits(), out.data()), 480, &bands);
        chain->Read(warm);
    }
    AllocationCounter counter;
    for (auto _ : state) {
        const CSocketReadRequest read(CFramePointer(chain->GetDataTraits(), out.data()), 480, &bands);
        benchmark::DoNotOptimize(chain->Read(read));
    }
    // An average over the timed loop: 500 allocations in 1000 reads would show as 0.5.
    state.counters["allocs_per_read"] = double(counter.count()) / double(state.iterations());
    // 10 ms of audio per read: real-time multiple = 0.01 s / seconds per read.
    state.counters["x_real_time"] =
        benchmark::Counter(0.01 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineChain);

}  // namespace

