// The processor's audio thread on the real host clock: how late each slot's delivery starts
// against its target (slot time plus processing delay; the pacing polls in 1 ms steps, so up to
// about 1 ms is the design's bound), over 1000 slots of 5 ms with four sources and one routed
// receiver, and the heap allocations the audio thread makes per slot (must be 0).
#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVAudioFormat.h"
#include "av-engine/NVAVManager.h"
#include "av-engine/NVAVProcessor.h"
#include "av-engine/NVAVSinkInterface.h"
#include "av-engine/NVAVSource.h"
#include "portable-core/tests/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <unistd.h>
#include <vector>

namespace {

// The source's one block is built in the constructor and every pull hands out that same block with
// fresh stamps, so a pull makes no heap allocation of its own on the audio thread.
struct BlockSource : NVAVSource {
    explicit BlockSource(const std::string& name)
        : NVAVSource(name, nullptr, NVAVSourceConfig{static_cast<NVAVSourceType>(7), 0, name}, 1)
    {
        // 240 frames are 5 ms at 48 kHz, the slot length the benchmark sets below. Two float
        // channels take 8 bytes a frame, so the 480 samples fill exactly the 1920 bytes passed on.
        std::vector<float> data(240 * 2, 0.1f);
        m_block = NVAVAudioBuffer::GetAudioBuffer(name, 240 * 8, NVAVAudioFormat(48000, 2, NVAVAudioSampleTypeFloat, 0),
                                                  data.data(), 240 * 8);
    }
    bool HasVideo() const override { return false; }
    bool HasAudio() const override { return true; }
    NVAVResult RequestAudioFrame(const NVAVTimestamp&, const NVAVDuration&, int) override { return NVAVResult::Ok; }
    NVAVResult PullAudioFrame(const NVAVTimestamp& time, NVAVAudioBufferPtr* output, const NVAVDuration& duration,
                              int) override
    {
        // The stamps are rewritten in place: whoever still holds the block from an earlier pull
        // sees the new time as well. Each source owns a separate block, so the four don't disturb
        // one another within a slot.
        m_block->timestamp = time;
        m_block->duration = duration;
        *output = m_block;
        return NVAVResult::Ok;
    }
    std::shared_ptr<NVAVAudioBuffer> m_block;
};

// Both globals are set before StartThreads, because the receiver needs them from its first
// delivery on. The processor pointer doesn't own its target.
std::atomic<int64_t> gDelayUs{0};
NVAVProcessor* gProcessor = nullptr;

struct Receiver : NVAVUnit, NVAVUnitPushInterface {
    Receiver() : NVAVUnit("receiver", nullptr, 0, 0) {}
    bool AcceptsVideo() const override { return false; }
    bool AcceptsAudio() const override { return true; }
    // A positive result means late. With a slot time of 2,000,000 us and a delay of 20,000 us, a
    // delivery at 2,020,400 us records 400.
    NVAVResult SendAudioFrame(std::shared_ptr<NVAVAudioBuffer> buffer) override
    {
        // During delivery the processor's next slot time is still the slot being delivered.
        const int64_t late = NVAVGetHostTime().Microseconds() - (gProcessor->GetNextSlotTime().Microseconds() + gDelayUs.load());
        (void)buffer;
        // Deliveries beyond the 1000th are still counted but no longer stored, since the thread
        // keeps delivering until the benchmark shuts the processor down.
        if (count < int64_t(lateness.size()))
            lateness[size_t(count)] = late;
        // The count goes up after the value is stored, so when the waiting benchmark thread reads
        // 1000, those elements have been written.
        ++count;
        return NVAVResult::Ok;
    }
    // Sized up front: growing the vector during delivery would allocate on the very thread whose
    // allocations are being counted.
    std::vector<int64_t> lateness = std::vector<int64_t>(1000);
    std::atomic<int64_t> count{0};
};

// Stands in for the processor's sleep so that the thread which paces itself with it switches on
// its own allocation counting. Repeating the switch on each sleep is harmless, and the requested
// sleep still takes place.
void CountingSleep(int64_t microseconds)
{
    AllocationCounting::countOnThisThread(true);
    usleep(useconds_t(microseconds));
}

void BM_ProcessorSlots(benchmark::State& state)
{
    NVAVManager* manager = NVAVManager::GetNVAVManager();
    // Installed before the threads start, so that the first pacing sleep already goes through it.
    NVAVProcessor::sSleepMicroseconds = CountingSleep;
    for (auto _ : state) {
        std::shared_ptr<NVAVFilter> filter;
        manager->CreateFilter(NVAVFilterConfig{NVAVFilterTypeProcessor}, filter, nullptr, true);
        auto processor = std::dynamic_pointer_cast<NVAVProcessor>(filter);
        processor->SetAudioBufferSizeMsec(5);
        gProcessor = processor.get();
        gDelayUs = processor->GetDelayMsec() * 1000;
        std::vector<NVAVSourceDescriptor> routed;
        std::vector<std::shared_ptr<BlockSource>> sources;
        for (int i = 0; i < 4; ++i) {
            sources.push_back(std::make_shared<BlockSource>("source " + std::to_string(i)));
            manager->AddSource(sources.back());
            processor->AddSource(sources.back());
            NVAVSourceDescriptor descriptor;
            descriptor.identifier = sources.back()->GetObjectID();
            routed.push_back(descriptor);
        }
        auto receiver = std::make_shared<Receiver>();
        manager->AddSink(receiver);
        processor->AddReceiver(receiver);
        processor->SetAudioRouting(routed, routed[0].identifier, receiver->GetObjectID());
        processor->StartThreads();
        processor->SetUnitState(NVAVUnitStateRunning);
        // Twenty slots, about 100 ms, pass first so that allocations made while starting up stay
        // out of the per-slot figure.
        while (processor->GetCounters().slots < 20)
            usleep(1000);
        AllocationCounting::resetTotal();
        const int64_t firstSlot = processor->GetCounters().slots;
        // Zeroing the count sends the receiver back to the first element, so the measured slots
        // overwrite the lateness values of the warm-up.
        receiver->count = 0;
        while (receiver->count.load() < 1000)
            usleep(5000);
        // Read before Deinit, so that nothing allocated during shutdown is charged to the slots.
        const long allocations = AllocationCounting::total();
        const int64_t slots = processor->GetCounters().slots - firstSlot;
        processor->Deinit();
        std::vector<int64_t> late(receiver->lateness);
        std::sort(late.begin(), late.end());
        double sum = 0;
        for (int64_t value : late)
            sum += double(value);
        state.counters["late_mean_us"] = sum / double(late.size());
        // For 1000 sorted values the index is 1000 * 99 / 100 = 990, which leaves nine values
        // after it.
        state.counters["late_p99_us"] = double(late[late.size() * 99 / 100]);
        state.counters["late_max_us"] = double(late.back());
        state.counters["polling_bound_us"] = 1000;
        // The lower limit of 1 avoids a division by zero if the slot counter has not moved.
        state.counters["allocations_per_slot"] = double(allocations) / double(std::max<int64_t>(slots, 1));
        for (const auto& unit : manager->GetActiveUnitList())
            unit->Deinit();
    }
    NVAVManager::DestroyNVAVManagerInstance();
}
// One iteration already spans 1000 deliveries, about 5 s, and the results are in the counters.
// These are assigned rather than summed, so with more iterations the last one would win.
BENCHMARK(BM_ProcessorSlots)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
