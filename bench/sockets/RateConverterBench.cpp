// The exact sample-rate converter beside libsamplerate and libsoxr, 44.1 -> 48 kHz stereo float,
// reported as ns per output frame per channel and as a multiple of real time; and the design of
// the coefficient tables (time and bytes) for 44.1 <-> 48 kHz and 44100 -> 48001 Hz.
#include "sample-loops/TResamplingFilterCoefficients.h"
#include "sockets/rate/CSampleRateConverter.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <soxr.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Spec = CResamplingFilterSpec;

constexpr int kChannels = 2;
// Making 4800 frames at 48 kHz uses up 4410 frames at 44.1 kHz on average.
constexpr int kOutputFrames = 4800;  // 100 ms at 48 kHz per iteration

// A linear congruential generator with a fixed seed, so each run and each converter gets the same
// input. The top 24 bits of the state are centred on zero and scaled into [-0.5, 0.5): a shifted
// value of 0 gives -0.5, and 2^23 gives 0. The unsigned multiplication wraps by design of the
// language.
std::vector<float> Noise(size_t samples)
{
    std::vector<float> values(samples);
    uint32_t state = 1;
    for (float& v : values) {
        state = state * 1664525u + 1013904223u;
        v = float(int32_t(state >> 8) - (1 << 23)) / float(1 << 24);
    }
    return values;
}

// An endless stereo float stream at 44.1 kHz that repeats one second of noise.
class LoopSource : public CSoundPullSocket {
public:
    LoopSource() : CSoundPullSocket(CSoundTraits(CSampleType(6), kChannels, 44100)), m_data(Noise(44100 * kChannels)) {}

protected:
    Int64 DoRead(const CSocketReadRequest& r) override
    {
        auto* out = static_cast<float*>(r.buffer.address);
        // A request without a known position is served from the start of the loop.
        Int64 position = r.position == kInt64Unknown ? 0 : r.position;
        // A request that crosses the end of the stored second is split. At position 44000 with 300
        // frames wanted, the first pass copies 100 frames, then the index wraps to 0 and the
        // second pass copies 200. Requests longer than a second simply take more passes.
        for (Int64 done = 0; done < r.requested;) {
            const Int64 at = position % 44100;
            const Int64 n = std::min<Int64>(r.requested - done, 44100 - at);
            std::memcpy(out + done * kChannels, m_data.data() + at * kChannels, size_t(n) * kChannels * sizeof(float));
            done += n;
            position += n;
        }
        // Reports the whole request as filled, which the loop above guarantees for any length.
        r.SetResult(0, r.requested, false);
        return r.Emit();
    }

private:
    std::vector<float> m_data;
};

// Expects each iteration to have produced exactly kOutputFrames frames per channel; a benchmark
// that makes another amount would get wrong figures here. The library multiplies the values by the
// iteration count and divides by the time, and kInvert turns the first one into time per unit. At
// 96 us per iteration that gives 96e-6 / (9600 * 1e-9) = 10 ns per frame and channel, and 0.1 s /
// 96 us, or about 1042 times real time.
void SetCounters(benchmark::State& state)
{
    const double frames = double(kOutputFrames);
    state.counters["ns/frame/ch"] =
        benchmark::Counter(frames * kChannels * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["x realtime"] = benchmark::Counter(frames / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Ours(benchmark::State& state)
{
    CCountedPtr<CSoundPullSocket> source(new LoopSource);
    const int mode = int(state.range(0));  // 1 double table, 2 float table
    CCountedPtr<CSampleRateConverter> converter(new CSampleRateConverter(
        source, 48000, CSoundFilterQuality{0.2, 4194304, mode, false}, &Spec::BlackmanWindow, kInt64Unknown));
    std::vector<float> out(size_t(kOutputFrames) * kChannels);
    CSidebandList bands;
    // The converter lives across iterations, so its construction is not timed.
    for (auto _ : state) {
        const CSocketReadRequest read(CFramePointer(converter->GetDataTraits(), out.data()), kOutputFrames, &bands);
        benchmark::DoNotOptimize(converter->Read(read));
    }
    SetCounters(state);
}
BENCHMARK(BM_Ours)->Arg(1)->Arg(2)->ArgNames({"mode"});

void BM_LibSampleRate(benchmark::State& state)
{
    int error = 0;
    SRC_STATE* src = src_new(int(state.range(0)), kChannels, &error);
    const std::vector<float> input = Noise(size_t(44100) * kChannels);
    std::vector<float> out(size_t(kOutputFrames) * kChannels);
    // The input index outlives the iteration: the resampler keeps its own history, and the next
    // block has to continue from the frame after the last one consumed.
    long at = 0;
    for (auto _ : state) {
        long made = 0;
        // One call cannot fill the block: 2048 input frames yield about 2229 output frames at this
        // ratio, so it takes several calls to reach 4800.
        while (made < kOutputFrames) {
            // Zero initialisation leaves end_of_input at 0, which tells the library that more
            // input follows, so it does not flush its tail.
            SRC_DATA data{};
            const long available = 44100 - at;
            data.data_in = input.data() + at * kChannels;
            // Capped by what is left before the end of the buffer; at index 43000 only 1100 frames
            // are offered.
            data.input_frames = std::min<long>(available, 2048);
            data.data_out = out.data() + made * kChannels;
            data.output_frames = kOutputFrames - made;
            data.src_ratio = 48000.0 / 44100.0;
            src_process(src, &data);
            // Advances by the frames consumed, which can be fewer than offered when the output
            // fills first. Reaching 44100 wraps to 0, so the next call again has input.
            at = (at + data.input_frames_used) % 44100;
            made += data.output_frames_gen;
        }
        benchmark::DoNotOptimize(out.data());
    }
    src_delete(src);
    SetCounters(state);
}
BENCHMARK(BM_LibSampleRate)->Arg(SRC_SINC_FASTEST)->Arg(SRC_SINC_MEDIUM_QUALITY)->ArgNames({"type"});

void BM_LibSoxr(benchmark::State& state)
{
    const soxr_quality_spec_t quality = soxr_quality_spec(unsigned(state.range(0)), 0);
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_error_t error = nullptr;
    // The null runtime specification selects the library's defaults; input and output are both
    // interleaved float, as in the other converters.
    soxr_t soxr = soxr_create(44100, 48000, kChannels, &error, &io, &quality, nullptr);
    const std::vector<float> input = Noise(size_t(44100) * kChannels);
    std::vector<float> out(size_t(kOutputFrames) * kChannels);
    size_t at = 0;
    for (auto _ : state) {
        size_t made = 0;
        while (made < size_t(kOutputFrames)) {
            size_t used = 0, done = 0;
            // The same chunk limit as for libsamplerate, so both libraries are fed alike.
            const size_t n = std::min<size_t>(44100 - at, 2048);
            soxr_process(soxr, input.data() + at * kChannels, n, &used, out.data() + made * kChannels,
                         size_t(kOutputFrames) - made, &done);
            // Input and output counts are tracked apart, because a call may take input while
            // giving no output yet.
            at = (at + used) % 44100;
            made += done;
        }
        benchmark::DoNotOptimize(out.data());
    }
    soxr_delete(soxr);
    SetCounters(state);
}
BENCHMARK(BM_LibSoxr)->Arg(SOXR_LQ)->Arg(SOXR_MQ)->ArgNames({"recipe"});

// Design of a table without the cache: 0 = 44.1 -> 48, 1 = 48 -> 44.1, 2 = 44100 -> 48001 Hz.
template <class Coefficient>
void BM_Design(benchmark::State& state)
{
    // Rows are indexed by the benchmark argument, so a new row also needs a wider DenseRange in
    // both registrations below.
    static const int rates[3][2] = {{44100, 48000}, {48000, 44100}, {44100, 48001}};
    const int* r = rates[state.range(0)];
    const Spec spec = Spec::FromRates(r[0], r[1], 48, &Spec::BlackmanWindow);
    // The table is built and destroyed in every iteration; the specification is computed once,
    // outside the timing.
    for (auto _ : state) {
        TResamplingFilterCoefficients<Coefficient, double> table(spec);
        benchmark::DoNotOptimize(table.coefficients);
    }
    // Computed from the specification, not measured: the coefficients, 8 bytes per phase and a
    // fixed 128. With 160 phases of float, the part that does not depend on the taps is 160 * 8 +
    // 128 = 1408 bytes.
    const double bytes = double(spec.interpolation) * spec.tapsPerPhase * sizeof(Coefficient) + spec.interpolation * 8.0 + 128;
    state.counters["L"] = spec.interpolation;
    state.counters["bytes"] = bytes;
}
BENCHMARK_TEMPLATE(BM_Design, double)->DenseRange(0, 2)->ArgNames({"rates"})->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Design, float)->DenseRange(0, 2)->ArgNames({"rates"})->Unit(benchmark::kMicrosecond);

}  // namespace
