// The channel selector and the deinterleave / interleave kernels it runs, for stereo and 8
// channels in int16 and float, beside memcpy of the same bytes; each with the vector kernels
// and with the scalar ones (feature word 0). Bytes per second are the interleaved bytes moved.
#include "sockets/channels/CSoundChannelSelectorSocket.h"

#include "portable-core/system/ProcessorDetection.h"
#include "sample-loops/USoundLoops.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr Int64 kFrames = 4096;

// Delivers every read without touching the buffer, so that only the selector's work counts.
class IdleSource : public CSoundPullSocket {
public:
    IdleSource(int32_t type, int channels) : CSoundPullSocket(CSoundTraits(CSampleType(type), channels, 48000)) {}

protected:
    // Claims the full length and leaves the buffer as it is; the selector then reorders whatever
    // bytes are there, which does not matter for timing.
    Int64 DoRead(const CSocketReadRequest& r) override
    {
        r.SetResult(0, r.requested, false);
        return r.Emit();
    }
};

// Switches the process-wide feature word for the lifetime of the object. Instances must be named
// locals that enclose the timed loop; the word is global, so without the restore every benchmark
// run afterwards would stay scalar.
class Features {
public:
    explicit Features(bool scalar) : m_saved(__UP_StaticVars.features)
    {
        if (scalar)
            __UP_StaticVars.features = 0;
    }
    ~Features() { __UP_StaticVars.features = m_saved; }

private:
    uint32_t m_saved;
};

// Arguments: channels, sample type id, scalar (1) or vector (0).
int64_t Bytes(const benchmark::State& state)
{
    // Two channels of int16 give 4096 * 2 * 2 = 16384 bytes, eight of float 4096 * 8 * 4 = 131072.
    return kFrames * state.range(0) * CSampleType(static_cast<int32_t>(state.range(1))).GetSize();
}

// Does not look at the third argument, so the scalar 0 and scalar 1 rows time the same copy.
void BM_Memcpy(benchmark::State& state)
{
    const size_t bytes = static_cast<size_t>(Bytes(state));
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * Bytes(state));
}

void BM_Selector(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const int32_t type = static_cast<int32_t>(state.range(1));
    // Comes before the selector so that its construction and its reads both run under the same
    // feature word.
    const Features features(state.range(2) != 0);
    std::vector<int> reversed;
    // Reversing gives 1, 0 for stereo and 7 down to 0 for eight channels. With an even count no
    // channel keeps its place, so each one really has to be moved.
    for (int c = channels - 1; c >= 0; --c)
        reversed.push_back(c);
    CCountedPtr<CSoundChannelSelectorSocket> selector(new CSoundChannelSelectorSocket(
        CCountedPtr<CSoundPullSocket>(new IdleSource(type, channels)), channels, reversed.data(), kFrames));
    std::vector<uint8_t> out(static_cast<size_t>(Bytes(state)) + 64);
    CSidebandList bands;
    for (auto _ : state) {
        const CSocketReadRequest r(CFramePointer(selector->GetDataTraits(), out.data()), kFrames, &bands);
        benchmark::DoNotOptimize(selector->Read(r));
    }
    state.SetBytesProcessed(state.iterations() * Bytes(state));
}

void Kernel(benchmark::State& state, bool deinterleave)
{
    const int channels = static_cast<int>(state.range(0));
    const int32_t size = CSampleType(static_cast<int32_t>(state.range(1))).GetSize();
    const Features features(state.range(2) != 0);
    // Sized for the largest row, 8 channels of 4-byte samples; a wider row would overrun both
    // arrays and the pointer table below.
    alignas(64) static uint8_t interleaved[kFrames * 8 * 4];
    alignas(64) static uint8_t planes[kFrames * 8 * 4];
    for (auto _ : state) {
        void* pointers[8];
        for (int c = 0; c < channels; ++c)
            pointers[c] = planes + c * kFrames * size;
        void* cell = interleaved;
        // Destination first, source second. The planar side passes the pointer table, the
        // interleaved side a table of one entry, and the flag decides which of them is written.
        USLInterleavePars pars{deinterleave ? static_cast<void*>(pointers) : static_cast<void*>(&cell),
                               deinterleave ? static_cast<void*>(&cell) : static_cast<void*>(pointers),
                               static_cast<int32_t>(kFrames), channels, size, 0};
        if (deinterleave)
            USoundLoops::FastDeinterleaveSamples(&pars);
        else
            USoundLoops::FastInterleaveSamples(&pars);
        benchmark::DoNotOptimize(pars.processed);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * Bytes(state));
}

void BM_Deinterleave(benchmark::State& state)
{
    Kernel(state, true);
}

void BM_Interleave(benchmark::State& state)
{
    Kernel(state, false);
}

// Two values for each of three arguments make 8 rows per benchmark. The order matters, since the
// functions read the arguments by index.
void Arguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"channels", "type", "scalar"});
    for (int64_t channels : {2, 8})
        for (int64_t type : {2, 6})
            for (int64_t scalar : {0, 1})
                b->Args({channels, type, scalar});
}

BENCHMARK(BM_Memcpy)->Apply(Arguments);
BENCHMARK(BM_Selector)->Apply(Arguments);
BENCHMARK(BM_Deinterleave)->Apply(Arguments);
BENCHMARK(BM_Interleave)->Apply(Arguments);

}  // namespace

BENCHMARK_MAIN();
