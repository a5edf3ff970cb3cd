// Transfers through chains of forwarding pull sockets over a zero socket (480 stereo float
// frames, 10 ms at 48 kHz), beside a plain chain of virtual calls that clear the same frames,
// and side-band insertion in position order.
#include "sockets/core/CDataForwardPullSocket.h"
#include "sockets/core/CDataZeroPullSocket.h"
#include "sockets/sideband/CSidebandList.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kFrames = 480;
// One stereo float frame, 8 bytes; a whole read moves 3840 bytes.
constexpr int kFrameBytes = 2 * sizeof(float);

void BM_ForwardingChainRead(benchmark::State& state)
{
    const CDataTraits traits = CDataTraits::Raw(kFrameBytes);
    CCountedPtr<CDataPullSocket> head(new CDataZeroPullSocket(traits, kInt64Unknown));
    // Each new socket wraps the previous head, so the zero socket ends up innermost. An argument
    // of 4 gives four forwarders in front of it, and a read passes through five sockets.
    for (int64_t i = 0; i < state.range(0); ++i)
        head = new CDataForwardPullSocket(head);
    std::vector<float> frames(kFrames * 2, 1.0f);
    CSidebandList bands;
    for (auto _ : state) {
        const CSocketReadRequest request(CFramePointer(traits, frames.data()), kFrames, &bands);
        benchmark::DoNotOptimize(head->Read(request));
        // Makes the compiler treat the frames as observed, so the clearing cannot be skipped as a
        // dead store.
        benchmark::ClobberMemory();
    }
    // An item is one read through the whole chain, whatever its depth; dividing the time by the
    // depth is left to the reader.
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kFrames * kFrameBytes);
}
BENCHMARK(BM_ForwardingChainRead)->Arg(1)->Arg(4)->Arg(16);

// The floor: the same number of virtual calls, the last one clearing the frames.
struct Stage {
    virtual ~Stage() = default;
    virtual int64_t Read(void* frames, int64_t count) = 0;
};

struct ClearStage final : Stage {
    int64_t Read(void* frames, int64_t count) override
    {
        std::memset(frames, 0, static_cast<size_t>(count) * kFrameBytes);
        return count;
    }
};

// Does not own the next stage, which must outlive it; the vector in the benchmark below holds
// both.
struct PassStage final : Stage {
    explicit PassStage(Stage* next) : next(next) {}
    int64_t Read(void* frames, int64_t count) override { return next->Read(frames, count); }
    Stage* next;
};

void BM_VirtualCallChainMemset(benchmark::State& state)
{
    std::vector<std::unique_ptr<Stage>> stages;
    stages.push_back(std::make_unique<ClearStage>());
    // The raw pointer stays valid when the vector grows, since that moves the unique_ptrs and not
    // the stages they point to. The clearing stage must go in first because each later stage
    // points at the one before it.
    for (int64_t i = 0; i < state.range(0); ++i)
        stages.push_back(std::make_unique<PassStage>(stages.back().get()));
    Stage* head = stages.back().get();
    std::vector<float> frames(kFrames * 2, 1.0f);
    for (auto _ : state) {
        benchmark::DoNotOptimize(head->Read(frames.data(), kFrames));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kFrames * kFrameBytes);
}
BENCHMARK(BM_VirtualCallChainMemset)->Arg(1)->Arg(4)->Arg(16);

// Positions rise by 480 (0, 480, 960 and so on), so each element belongs at the end of the list. A
// new list per iteration means that its growth and destruction are timed too, while the one tag is
// shared by all the elements.
void BM_SidebandInsertInOrder(benchmark::State& state)
{
    CCountedPtr<CBitstreamTag> tag(new CBitstreamTag);
    for (auto _ : state) {
        CSidebandList list;
        for (int64_t i = 0; i < state.range(0); ++i)
            list.Insert(CSidebandElement(tag, i * 480));
        benchmark::DoNotOptimize(list.GetCount());
    }
    // Counts insertions, so the rates for 16 and 1024 elements show whether the cost per insertion
    // grows with the list.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SidebandInsertInOrder)->Arg(16)->Arg(1024);

}  // namespace
