// Reads of 480 stereo float frames (10 ms at 48 kHz) through each pass-through template over a
// zero socket, beside the bare forwarding socket; and the amplitude socket's metering beside
// the accumulation kernel alone on the same frames.
#include "socket-templates/adapters/TBlockAlignmentSocket.h"
#include "socket-templates/adapters/TDiverterSocket.h"
#include "socket-templates/adapters/TInputCachingSocket.h"
#include "socket-templates/adapters/TInputSequentializerSocket.h"
#include "socket-templates/adapters/TPacketAdapterSocket.h"
#include "socket-templates/meters/TAmplitudeMeasuringSocket.h"
#include "socket-templates/meters/TFrameRateMeasuringSocket.h"
#include "socket-templates/meters/TThroughputMeasuringSocket.h"

#include "sockets/core/CDataForwardPullSocket.h"
#include "sockets/core/CDataTossSocket.h"
#include "sockets/core/CDataZeroPullSocket.h"
#include "sockets/sound/CSoundForwardPullSocket.h"

#include "sample-loops/USoundLoops.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

namespace {

// One read asks for this many frames. The block, packet and cache arguments below repeat the
// number as a literal 480, so they have to change with it.
constexpr int kFrames = 480;
constexpr int kFrameBytes = 2 * sizeof(float);
const LXDuration kSecond{1'000'000'000};

using Wrap = std::function<CCountedPtr<CDataPullSocket>(const CCountedPtr<CDataPullSocket>&)>;

// Builds the chain once, outside the timing: wrap receives the zero socket and returns the head
// that is read. The lambdas return raw pointers, which the signature of Wrap turns into counted
// ones, so the chain stays alive until this function returns.
void ReadThrough(benchmark::State& state, const Wrap& wrap)
{
    const CDataTraits traits = CDataTraits::Raw(kFrameBytes);
    CCountedPtr<CDataPullSocket> head = wrap(new CDataZeroPullSocket(traits, kInt64Unknown));
    std::vector<float> frames(kFrames * 2, 1.0f);
    CSidebandList bands;
    Int64 position = 0;
    for (auto _ : state) {
        const CSocketReadRequest request(CFramePointer(traits, frames.data()), kFrames, &bands, 0, position);
        benchmark::DoNotOptimize(head->Read(request));
        benchmark::ClobberMemory();
        // Requests run 0, 480, 960 and so on, so a wrapper that looks at positions sees one stream
        // without gaps or repeats.
        position += kFrames;
    }
    // An item here is one read, not one frame. The two amplitude benchmarks at the end count
    // frames, 480 per read, so their item rates are on another scale.
    state.SetItemsProcessed(state.iterations());
}

// The baseline: the other templates are instantiated with this same forwarding class, so a row's
// time above this one is what its template adds.
void BM_ForwardingSocket(benchmark::State& state)
{
    ReadThrough(state, [](const CCountedPtr<CDataPullSocket>& t) { return new CDataForwardPullSocket(t); });
}
BENCHMARK(BM_ForwardingSocket);

void BM_FrameRateMeasuring(benchmark::State& state)
{
    ReadThrough(state, [](const CCountedPtr<CDataPullSocket>& t) {
        return new TFrameRateMeasuringSocket<CDataForwardPullSocket>(t, 0, "", nullptr, 0.1, {}, 0.2, kSecond, false, 0);
    });
}
BENCHMARK(BM_FrameRateMeasuring);

// Takes the same 0.1, 0.2 and kSecond settings as the frame-rate row, which keeps the two meters
// comparable.
void BM_ThroughputMeasuring(benchmark::State& state)
{
    ReadThrough(state, [](const CCountedPtr<CDataPullSocket>& t) {
        return new TThroughputMeasuringSocket<CDataForwardPullSocket>(t, "", nullptr, 0.1, {}, 0.2, kSecond);
    });
}
BENCHMARK(BM_ThroughputMeasuring);

void BM_Diverter(benchmark::State& state)
{
    ReadThrough(state, [](const CCountedPtr<CDataPullSocket>& t) {
        // The side output is built from the traits of t, so both outputs agree on the 8-byte
        // frame.
        return new TDiverterSocket<CDataForwardPullSocket>(t, new CDataTossSocket(t->GetDataTraits()));
    });
}
BENCHMARK(BM_Diverter);

void BM_BlockAlignment(benchmark::State& state)
{
    ReadThrough(state, [](const CCountedPtr<CDataPullSocket>& t) {
        // The size equals the request length and every position is a multiple of it, so this row
        // measures requests that already start and end on a block boundary.
        return new TBlockAlignmentSocket<CDataForwardPullSocket>(t, 480);
    });
}
BENCHMARK(BM_BlockAlignment);

void BM_PacketAdapter(benchmark::State& state)
{
    ReadThrough(state, [](const CCountedPtr<CDataPullSocket>& t) {
        return new TPacketAdapterSocket<CDataForwardPullSocket>(t, 480, 0);
    });
}
BENCHMARK(BM_PacketAdapter);

void BM_InputSequentializer(benchmark::State& state)
{
    ReadThrough(state, [](const CCountedPtr<CDataPullSocket>& t) {
        return new TInputSequentializerSocket<CDataForwardPullSocket>(t, 0, true);
    });
}
BENCHMARK(BM_InputSequentializer);

void BM_InputCaching(benchmark::State& state)
{
    ReadThrough(state, [](const CCountedPtr<CDataPullSocket>& t) {
        return new TInputCachingSocket<CDataForwardPullSocket>(t, 480);
    });
}
BENCHMARK(BM_InputCaching);

// A float stereo source of constant samples for the amplitude socket.
class ConstantSound : public CSoundPullSocket {
public:
    ConstantSound() : CSoundPullSocket(CSoundTraits(CSampleType(6), 2, 48000)) {}

protected:
    // Reports a full read without writing to the buffer. The samples the caller placed there
    // beforehand are therefore what gets metered, and no copying cost enters the result.
    Int64 DoRead(const CSocketReadRequest& r) override
    {
        r.SetResult(0, r.requested, false);
        return r.Emit();
    }
};

void BM_AmplitudeMeasuringRead(benchmark::State& state)
{
    CCountedPtr<CSoundPullSocket> source(new ConstantSound);
    // With 48 as the block length, each 480-frame read spans ten whole blocks.
    CCountedPtr<TAmplitudeMeasuringSocket<CSoundForwardPullSocket>> socket(
        new TAmplitudeMeasuringSocket<CSoundForwardPullSocket>(source, 48));
    alignas(64) static float frames[kFrames * 2];
    // Cycles through -0.75, -0.5 and so on up to 0.75: i = 0 gives -0.75, i = 3 gives 0, i = 6
    // gives 0.75. The period of 7 is odd, so both channels of the interleaved data meet every
    // value. The pattern must match the one in the kernel benchmark below.
    for (int i = 0; i < kFrames * 2; ++i)
        frames[i] = 0.25f * static_cast<float>(i % 7) - 0.75f;
    CSidebandList bands;
    for (auto _ : state) {
        const CSocketReadRequest request(CFramePointer(socket->GetDataTraits(), frames), kFrames, &bands);
        benchmark::DoNotOptimize(socket->Read(request));
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_AmplitudeMeasuringRead);

void BM_AccumulationKernelAlone(benchmark::State& state)
{
    alignas(64) static float frames[kFrames * 2];
    for (int i = 0; i < kFrames * 2; ++i)
        frames[i] = 0.25f * static_cast<float>(i % 7) - 0.75f;
    for (auto _ : state) {
        // Set up afresh on each pass, so every pass accumulates from zero; the clearing is part of
        // the measured time.
        alignas(64) USLAmpMeterIteration pars{};
        pars.data = frames;
        pars.channelCount = 2;
        pars.stepsPerBlock = 12;  // 48-frame blocks of 4-frame steps
        pars.blockCount = kFrames / 48;
        // A step is 4 * 8 = 32 bytes, and 10 blocks * 12 steps * 32 bytes = 3840 bytes, exactly
        // the 480 stereo float frames. The block length of 48 is that of the amplitude socket, so
        // the difference between the two rows is the socket's own work.
        pars.stepBytes = 4 * kFrameBytes;
        USoundLoops::FastAccumulateAlignedFloats(&pars);
        benchmark::DoNotOptimize(pars.peak[0]);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_AccumulationKernelAlone);

}  // namespace
