/*
 * Runs the audio processor on a driven clock, so that slots of 20 ms pass as fast as the machine
 * allows, and checks what it mixes, counts and logs. A test makes sources serving constant blocks
 * and receivers noting the first sample, makes them known to the manager, attaches and routes
 * them, starts the threads and waits on the slot counter. Samples then tell which sources were
 * mixed, since the values add up. The clock and the counting switch are shared between the test
 * and the audio thread and are therefore atomic. Exact comparisons with the slot count come after
 * StopThreads, as the counters move until then.
 */
#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVAudioFormat.h"
#include "av-engine/NVAVAudioMixerPCM.h"
#include "av-engine/NVAVDeferredLog.h"
#include "av-engine/NVAVBufferRAM.h"
#include "av-engine/NVAVMediaBufferLock.h"
#include "av-engine/NVAVProcessor.h"
#include "av-engine/NVAVQueueInterface.h"
#include "av-engine/NVAVSinkInterface.h"
#include "av-engine/NVAVUnitOutputPin.h"
#include "av-engine/tests/ManagerTestUnits.h"
#include "portable-core/tests/AllocationCounter.h"
#include "portable-core/tests/LockCounter.h"
#include "portable-core/tests/TestOutputFolder.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <thread>
#include <vector>

using namespace testunits;

namespace {

// The audio thread's clock: every sleep moves it on by the time slept. The thread then sleeps a
// moment for real, so that the test's threads get a turn: a yield on a busy machine hands the core
// to another process for its whole time slice, and the slots crawl.
std::atomic<int64_t> gNow{1000000000};
// The wish to count, set by a test. The audio thread takes it over at its next sleep, which is why
// a test runs two slots after switching it on before it resets the totals.
std::atomic<bool> gCountAllocations{false};
// Set by the first driven sleep of a thread and seen by that thread alone, so a log callback can
// ask whether it runs on the audio thread.
thread_local bool tAudioThread = false;
// The clock stands still while the audio thread works, so a slow machine does not make a slot
// late. It moves with the sleeps and when a test changes gNow.
int64_t DrivenTime() { return gNow.load(); }
// Stands in for the processor's sleep, and is the one place where test code regularly runs on the
// audio thread. It therefore also marks the thread and brings its counting switches up to date.
void DrivenSleep(int64_t microseconds)
{
    tAudioThread = true;
    AllocationCounting::countOnThisThread(gCountAllocations.load());
    LockCounting::countOnThisThread(gCountAllocations.load());
    // An atomic addition, so that a jump a test makes at the same moment is not lost.
    gNow.fetch_add(microseconds);
    std::this_thread::sleep_for(std::chrono::microseconds(1));
}

// Makes a stereo float block holding one value throughout. The default 960 frames are 20 ms at 48
// kHz, the processor's default block, and take 960 * 8 = 7680 bytes.
std::shared_ptr<NVAVAudioBuffer> Constant(float value, int frames = 960)
{
    std::vector<float> data(size_t(frames) * 2, value);
    const long long bytes = frames * 8LL;
    return NVAVAudioBuffer::GetAudioBuffer("constant", bytes, NVAVAudioFormat(48000, 2, NVAVAudioSampleTypeFloat, 0),
                                           data.data(), bytes);
}

// Returns the first sample while the read lock is held, or -1 when the buffer cannot be locked. No
// source here serves -1, so it differs from real audio and from silence, which is 0. The buffer
// must hold at least one float.
float FirstSample(const std::shared_ptr<NVAVAudioBuffer>& buffer)
{
    std::shared_ptr<NVAVBufferRAM> memory;
    NVAVMediaBufferReadLock lock(buffer, &memory);
    return lock.IsLocked() ? reinterpret_cast<const float*>(memory->GetData())[0] : -1.0f;
}

// A source serving one prepared block per pull (or failing), counting the calls.
struct BlockSource : NVAVSource {
    // Usage 1 makes this a main source in the tests. With audio set to false it presents itself as
    // a source without sound. The block is made here once, so that a pull allocates nothing on the
    // audio thread.
    BlockSource(const std::string& name, float value, int32_t usage = 0, bool audio = true)
        : NVAVSource(name, nullptr, NVAVSourceConfig{static_cast<NVAVSourceType>(7), usage, name}, 1),
          m_audio(audio), m_block(Constant(value))
    {
    }
    bool HasVideo() const override { return false; }
    bool HasAudio() const override { return m_audio; }
    // Accepts the request and counts it; the block is handed out by the pull.
    NVAVResult RequestAudioFrame(const NVAVTimestamp&, const NVAVDuration&, int) override
    {
        ++requests;
        return NVAVResult::Ok;
    }
    NVAVResult PullAudioFrame(const NVAVTimestamp& time, NVAVAudioBufferPtr* output, const NVAVDuration& duration,
                              int) override
    {
        // Counted before the failure check, so failed pulls are included; on failure the output
        // pointer is left as it was.
        ++pulls;
        if (failing.load())
            return NVAVResult::ErrNoData;
        // The one block is stamped in place and handed out again at each pull, so whoever still
        // holds it from an earlier pull sees the new time.
        m_block->timestamp = time;
        m_block->duration = duration;
        *output = m_block;
        return NVAVResult::Ok;
    }
    // Counts the call and does nothing else; the failing source test compares this count with the
    // countdown of 25.
    void ResetAudio() override { ++resets; }
    // Atomic because the audio thread counts while the test thread reads.
    std::atomic<int> requests{0}, pulls{0}, resets{0};
    std::atomic<bool> failing{false};

private:
    bool m_audio;
    std::shared_ptr<NVAVAudioBuffer> m_block;
};

// A receiver keeping the first sample of the last block and the block itself.
struct Receiver : NVAVUnit, NVAVUnitPushInterface {
    // Both a unit, so that the manager and the mixer can know it, and a push target for the
    // processor's mixed blocks.
    explicit Receiver(const std::string& name) : NVAVUnit(name, nullptr, 0, 0) {}
    bool AcceptsVideo() const override { return false; }
    bool AcceptsAudio() const override { return true; }
    // Called by the processor for a delivered block. The count is raised last, so a reader who
    // sees the new count also finds the sample of that block or a later one.
    NVAVResult SendAudioFrame(std::shared_ptr<NVAVAudioBuffer> buffer) override
    {
        last.store(FirstSample(buffer));
        // Just the address is kept. The receiver holds no reference, so the block may be reused
        // once the call returns.
        lastBuffer = buffer.get();
        ++received;
        return NVAVResult::Ok;
    }
    // Stays at -1 until something arrives, so a check for 0 proves that silence was delivered and
    // not that nothing came.
    std::atomic<float> last{-1.0f};
    std::atomic<NVAVAudioBuffer*> lastBuffer{nullptr};
    std::atomic<int> received{0};
};

// The mixer's own mutex, named through a member pointer formed in a derived class.
struct MixerMutexOf : NVAVAudioMixerPCM {
    // A protected member may be named through the derived class, and the member pointer so formed
    // belongs to the base class. It can therefore be applied to the processor's real mixer, and no
    // MixerMutexOf object is ever made.
    static std::recursive_mutex& Of(NVAVAudioMixerPCM& mixer) { return mixer.*(&MixerMutexOf::m_mutex); }
};

// Only the identifier is filled in; the other fields of the descriptor keep their defaults.
NVAVSourceDescriptor Descriptor(const std::shared_ptr<NVAVUnit>& unit)
{
    NVAVSourceDescriptor descriptor;
    descriptor.identifier = unit->GetObjectID();
    return descriptor;
}

class ProcessorTest : public ManagerFixture {
protected:
    void SetUp() override
    {
        ManagerFixture::SetUp();
        // These hooks are static and must be set before the processor is created, so that it reads
        // the driven clock from its first moment.
        NVAVProcessor::sHostTimeMicroseconds = DrivenTime;
        NVAVProcessor::sSleepMicroseconds = DrivenSleep;
        std::shared_ptr<NVAVFilter> filter;
        // The processor is created through the manager, which keeps its own reference; the
        // fixture's pointer is a second one.
        ASSERT_EQ(manager->CreateFilter(NVAVFilterConfig{NVAVFilterTypeProcessor}, filter, nullptr, true),
                  NVAVResult::Ok);
        processor = std::dynamic_pointer_cast<NVAVProcessor>(filter);
        ASSERT_TRUE(processor);
    }
    void TearDown() override
    {
        // A test may have given up its pointer already, as the one that destroys a running
        // processor does.
        if (processor)
            processor->Deinit();
        processor.reset();
        ManagerFixture::TearDown();
        // Switched off here too, since a failed assertion can end a test between switching it on
        // and off.
        gCountAllocations = false;
        LockCounting::watchOnly(nullptr);
    }
    // Captures log lines as before, with the thread that wrote each; what the capture itself
    // allocates or locks while it stores a line of the audio thread is not counted.
    void CaptureWritingThreads()
    {
        // The callback captures nothing and gets the fixture as its context. It runs on the thread
        // that writes the line, so the thread-local flag identifies the writer.
        dbgsetcallback(
            [](void* context, int level, const char* line, int length) {
                auto* self = static_cast<ProcessorTest*>(context);
                const bool audio = tAudioThread;
                if (audio) {
                    AllocationCounting::countOnThisThread(false);
                    LockCounting::countOnThisThread(false);
                }
                {
                    // The inner block releases the mutex before the counting is switched on again,
                    // so the unlocking also falls into the uncounted part.
                    std::lock_guard<std::mutex> guard(self->linesMutex);
                    self->lines.emplace_back(level, std::string(line, size_t(length)));
                    self->writers.push_back({self->lines.back().second, audio, std::this_thread::get_id()});
                }
                if (audio) {
                    // Restored from the shared switch and not from a remembered value, so a change
                    // made by the test in the meantime takes effect.
                    AllocationCounting::countOnThisThread(gCountAllocations.load());
                    LockCounting::countOnThisThread(gCountAllocations.load());
                }
            },
            this);
    }
    // The defaults mean "not the audio thread" and an id that matches no running thread. A default
    // writer would thus pass such checks, and a test has to make sure that the line exists.
    struct Writer {
        std::string line;
        bool audioThread = false;
        std::thread::id thread;
    };
    std::vector<std::string> LinesOfTheAudioThread() const
    {
        // Taken under the lock because other threads may still be logging; the lines are returned
        // as copies.
        std::lock_guard<std::mutex> guard(linesMutex);
        std::vector<std::string> found;
        for (const Writer& writer : writers)
            if (writer.audioThread)
                found.push_back(writer.line);
        return found;
    }
    // The writer of the first captured line holding the text (no writer: a default one).
    Writer WriterOf(const std::string& text) const
    {
        std::lock_guard<std::mutex> guard(linesMutex);
        for (const Writer& writer : writers)
            if (writer.line.find(text) != std::string::npos)
                return writer;
        return {};
    }
    // Filled once CaptureWritingThreads has installed its callback, and guarded by linesMutex.
    std::vector<Writer> writers;
    // Waits (real time only as a safety net) until the audio thread has done so many more slots.
    void RunSlots(int64_t slots)
    {
        // The goal counts from the moment of the call, and the audio thread does not stop there:
        // more slots may have run by the time this returns.
        const int64_t until = processor->GetCounters().slots + slots;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (processor->GetCounters().slots < until && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        // A fatal failure leaves this helper but not the test that called it, which goes on with
        // its own checks.
        ASSERT_GE(processor->GetCounters().slots, until);
    }
    // Runs slots until the condition holds: a slot is counted before its drift pass ends.
    template <class Condition> void RunSlotsUntil(Condition condition)
    {
        // Gives up after 20 seconds without failing, so the caller has to check the condition
        // afterwards.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
    }
    // The mixer routes only units the manager knows.
    template <class T> std::shared_ptr<T> Known(std::shared_ptr<T> unit, bool sink)
    {
        // Both branches are compiled for every T, so both calls must accept whatever unit type a
        // test passes in. The unit is returned so that it can be made and registered in one
        // expression.
        if (sink)
            manager->AddSink(unit);
        else
            manager->AddSource(unit);
        return unit;
    }
    void Start()
    {
        // A started thread stays parked until the state is Running, so both steps are needed
        // before slots are counted.
        processor->StartThreads();
        ASSERT_EQ(processor->SetUnitState(NVAVUnitStateRunning), NVAVResult::Ok);
    }
    std::shared_ptr<NVAVProcessor> processor;
};

TEST_F(ProcessorTest, DefaultsPropertiesAndStates)
{
    EXPECT_EQ(processor->GetAudioBlockDuration().Microseconds(), 20000);
    EXPECT_EQ(processor->GetDelayMsec(), 40);
    EXPECT_EQ(processor->GetAudioBufferSizeMsec(), 20);
    EXPECT_EQ(processor->GetUnitState(), NVAVUnitStatePaused);
    ASSERT_TRUE(processor->GetAudioMixer());
    EXPECT_TRUE(processor->GetAudioMixer()->IsOwnedBy(*processor));
    EXPECT_EQ(count("NVAVProc: Updated processing delay to 40 msec", eDbgPrintLevelInfo), 1);

    // The buffer size sets the block duration and the delay along with it: 20 ms gives 40, and 10
    // ms gives 30.
    processor->SetIntProperty("Audio Buffer Size (ms)", 10);
    EXPECT_EQ(processor->GetAudioBlockDuration().Microseconds(), 10000);
    EXPECT_EQ(processor->GetDelayMsec(), 30);
    // A delay set on its own holds until the buffer size is set again; that recomputes it and
    // replaces the 55 with 40.
    processor->SetIntProperty("Delay (ms)", 55);
    EXPECT_EQ(processor->GetIntProperty("Delay (ms)"), 55);
    processor->SetAudioBufferSizeMsec(20);
    EXPECT_EQ(processor->GetDelayMsec(), 40);

    processor->SetBoolProperty("Enable Audio Mixer", false);
    EXPECT_FALSE(processor->IsAudioMixerEnabled());
    // No thread is running yet, so the clock stays at this value and the time base can be compared
    // exactly.
    gNow = 5000000;
    processor->SetBoolProperty("(Cmd) Reset Time Base", true);
    EXPECT_EQ(processor->GetTimeBase().Microseconds(), 5000000);
    EXPECT_EQ(processor->GetNextSlotTime().Microseconds(), 5000000);

    // The state cannot be set back to uninitialised this way: the call fails and the processor
    // stays Paused.
    EXPECT_EQ(processor->SetUnitState(NVAVUnitStateUninitialized), NVAVResult::ErrUnknown);
    EXPECT_EQ(processor->GetUnitState(), NVAVUnitStatePaused);
    EXPECT_EQ(processor->GetAudioRouting("nobody").size(), 0u);

    // Deinit takes the mixer out of the manager.
    auto mixer = processor->GetAudioMixer();
    // The mixer is still held by the test, so its address cannot be taken over by another unit and
    // the comparison below is reliable.
    processor->Deinit();
    EXPECT_FALSE(processor->IsInitialized());
    EXPECT_FALSE(processor->GetAudioMixer());
    EXPECT_EQ(processor->SetAudioRouting({}, "a", "b"), NVAVResult::ErrNotInitialized);
    for (const auto& unit : manager->GetActiveUnitList())
        EXPECT_NE(unit.get(), mixer.get());
}

TEST_F(ProcessorTest, SourceAndReceiverLists)
{
    auto source = Known(std::make_shared<BlockSource>("twice", 0.25f), false);
    auto silentSource = Known(std::make_shared<BlockSource>("video only", 0.0f, 0, false), false);
    processor->AddSource(source);
    processor->AddSource(source);
    processor->AddSource(silentSource);
    // The same source added twice counts twice, and the one without audio is not taken in: 2 and
    // not 3.
    EXPECT_EQ(processor->GetSourceCount(), 2u);
    EXPECT_FALSE(processor->HasNonEmptySource());

    Start();
    RunSlots(5);
    processor->StopThreads();
    // The doubled source is asked twice per slot, so 5 slots make 10 requests. The threads are
    // stopped before this, as a slot in progress would upset the comparison.
    EXPECT_EQ(source->requests.load(), 2 * int(processor->GetCounters().slots));
    EXPECT_EQ(source->pulls.load(), source->requests.load());
    EXPECT_EQ(silentSource->requests.load(), 0);

    processor->RemoveSource(source);
    // One removal takes out both entries of the source; the receivers below behave in the same
    // way.
    EXPECT_EQ(processor->GetSourceCount(), 0u);
    auto receiver = Known(std::make_shared<Receiver>("r"), true);
    processor->AddReceiver(receiver);
    processor->AddReceiver(receiver);
    EXPECT_EQ(processor->GetReceiverCount(), 2u);
    processor->RemoveReceiver(receiver);
    EXPECT_EQ(processor->GetReceiverCount(), 0u);
}

TEST_F(ProcessorTest, MixesRoutedSourcesIntoReceiversAndSilenceElsewhere)
{
    auto main = Known(std::make_shared<BlockSource>("main", 0.25f, 1), false);
    auto second = Known(std::make_shared<BlockSource>("second", 0.5f), false);
    auto unrouted = Known(std::make_shared<BlockSource>("unrouted", 0.125f), false);
    auto routed = Known(std::make_shared<Receiver>("routed sink"), true);
    auto lost = Known(std::make_shared<Receiver>("lost sink"), true);
    // The third source is attached to the processor but left out of the routing, so it is served
    // and must not be heard.
    for (auto& source : {main, second, unrouted})
        processor->AddSource(source);
    processor->AddReceiver(routed);
    processor->AddReceiver(lost);
    ASSERT_EQ(processor->SetAudioRouting({Descriptor(main), Descriptor(second)}, main->GetObjectID(),
                                         routed->GetObjectID()),
              NVAVResult::Ok);
    EXPECT_EQ(processor->GetAudioRouting(routed->GetObjectID()).size(), 2u);

    Start();
    RunSlots(20);
    // 0.25 + 0.5 = 0.75; the unrouted source would have made it 0.875.
    EXPECT_FLOAT_EQ(routed->last.load(), 0.75f);
    // Zero and not the initial -1: a receiver without routing still gets a block, filled with
    // silence.
    EXPECT_EQ(lost->last.load(), 0.0f);
    // An attached source is pulled even when no receiver hears it.
    EXPECT_GT(unrouted->pulls.load(), 0);
    processor->StopThreads();
    const auto counters = processor->GetCounters();
    // One of the two receivers has no routing, which adds one to this counter and one to the
    // silent deliveries in each slot.
    EXPECT_EQ(counters.unroutedReceivers, counters.slots);
    EXPECT_EQ(counters.silentDeliveries, counters.slots);
    EXPECT_EQ(counters.sourceFailures, 0);
    // Rate-limited: one line for twenty slots, written by the reporter, not the audio thread.
    EXPECT_EQ(count("No mixer routing from <lost sink>", eDbgPrintLevelWarning), 1);
    EXPECT_EQ(count("filled", eDbgPrintLevelWarning), 0);
    // The source named "unrouted" must not raise a warning; being attached but not routed is a
    // normal condition.
    EXPECT_EQ(count("unrouted", eDbgPrintLevelWarning), 0);
}

TEST_F(ProcessorTest, FailingSourceIsSilencedCountedAndReset)
{
    auto main = Known(std::make_shared<BlockSource>("main", 0.25f, 1), false);
    auto broken = Known(std::make_shared<BlockSource>("broken", 0.5f), false);
    auto receiver = Known(std::make_shared<Receiver>("sink"), true);
    // Set before the start, so the source fails from the first slot on and the failures equal the
    // slots.
    broken->failing = true;
    processor->AddSource(main);
    processor->AddSource(broken);
    processor->AddReceiver(receiver);
    ASSERT_EQ(processor->SetAudioRouting({Descriptor(main), Descriptor(broken)}, main->GetObjectID(),
                                         receiver->GetObjectID()),
              NVAVResult::Ok);
    Start();
    RunSlots(60);
    processor->StopThreads();
    // The broken source adds silence to the mix, so the main source is heard unchanged at 0.25 and
    // not at 0.75.
    EXPECT_FLOAT_EQ(receiver->last.load(), 0.25f);
    const auto counters = processor->GetCounters();
    EXPECT_EQ(counters.sourceFailures, counters.slots);
    // The reset countdown of 25 failures fires and is re-armed.
    EXPECT_EQ(broken->resets.load(), int(counters.slots / 25));
    EXPECT_EQ(main->resets.load(), 0);
    EXPECT_EQ(count("audio frames with silence for source <broken>", eDbgPrintLevelWarning), 1);
}

TEST_F(ProcessorTest, NoSourcesStillDeliversEverySlot)
{
    auto receiver = Known(std::make_shared<Receiver>("sink"), true);
    processor->AddReceiver(receiver);
    // An empty source list is a valid routing; the receiver is then routed and its mix is silent.
    ASSERT_EQ(processor->SetAudioRouting({}, "", receiver->GetObjectID()), NVAVResult::Ok);
    Start();
    RunSlots(10);
    processor->StopThreads();
    // Allows for one slot that was counted without a delivery to this receiver.
    EXPECT_GE(receiver->received.load(), int(processor->GetCounters().slots) - 1);
    EXPECT_EQ(receiver->last.load(), 0.0f);
    // The clock moves only through the thread's own sleeps here, so no slot can be late, however
    // busy the machine is.
    EXPECT_EQ(processor->GetCounters().lateSlots, 0);
}

TEST_F(ProcessorTest, ClockFarAheadRunsLateSlotsBackToBackWithOneWarning)
{
    auto source = Known(std::make_shared<BlockSource>("s", 0.25f), false);
    processor->AddSource(source);
    Start();
    RunSlots(3);
    EXPECT_EQ(processor->GetCounters().lateSlots, 0);
    gNow.fetch_add(500000);  // the host clock jumps half a second ahead
    RunSlots(40);
    processor->StopThreads();
    // Each late slot sleeps 1 ms, so 500 ms behind catch up in about 26 slots of 20 ms.
    const int64_t late = processor->GetCounters().lateSlots;
    // A late slot makes up 20 - 1 = 19 ms, and 500 / 19 is about 26; the bounds leave some room on
    // both sides.
    EXPECT_GE(late, 20);
    EXPECT_LE(late, 30);
    // The warning is held back while the lateness lasts, so more than twenty late slots still make
    // one line.
    EXPECT_EQ(count("Audio processor is too late", eDbgPrintLevelWarning), 1);
}

TEST_F(ProcessorTest, DriftAgainstTheMainSourceFollowsTheirQueueDelaysFromTheTwelfthPass)
{
    // Each source keeps audio queued before its converter: 20 ms for the main source, 50 ms for
    // the other one, so the other drifts 30 ms behind.
    auto main = Known(std::make_shared<BlockSource>("main", 0.25f, 1), false);
    auto other = Known(std::make_shared<BlockSource>("other", 0.5f, 2), false);
    for (const auto& source : {main, other}) {
        // The converters can be started once the source is initialised and has a state, hence the
        // order of these three calls.
        ASSERT_EQ(source->InitSource(PinTypePull), NVAVResult::Ok);
        source->StoreUnitState(NVAVUnitStatePaused);
        ASSERT_EQ(source->StartAudioConverter(), NVAVResult::Ok);
    }
    // The duration follows from the frame count at 48 kHz: 960 frames are 20000 us, 2400 are 50000
    // and 480 are 10000.
    const auto stamped = [](int frames, int64_t at) {
        auto buffer = Constant(0.1f, frames);
        buffer->timestamp = NVAVTimestamp(at);
        buffer->duration = NVAVDuration(frames * 1000000LL / 48000);
        return buffer;
    };
    ASSERT_EQ(main->GetAudioConverterUnit()->SendFrame(0, stamped(960, 1000)), NVAVResult::Ok);
    ASSERT_EQ(other->GetAudioConverterUnit()->SendFrame(0, stamped(2400, 1000)), NVAVResult::Ok);
    processor->AddSource(main);
    processor->AddSource(other);
    Start();

    RunSlots(14);
    // The slot counter runs ahead of the drift passes, so waiting for 14 slots alone would not
    // guarantee 14 finished passes.
    RunSlotsUntil([&] { return processor->GetCounters().driftPasses >= 14; });
    EXPECT_GE(processor->GetCounters().driftPasses, 14);
    EXPECT_EQ(processor->GetCounters().lastDriftUs, 0) << "the drift seen at the twelfth pass is the baseline";

    // 10 ms more queued before the other source: it moved 10 ms against the baseline.
    ASSERT_EQ(other->GetAudioConverterUnit()->SendFrame(0, stamped(480, 51000)), NVAVResult::Ok);
    RunSlots(2);
    // The new drift appears with a later pass, so the test waits for the value; the check that
    // follows fails if it never came.
    RunSlotsUntil([&] { return processor->GetCounters().lastDriftUs == 10000; });
    EXPECT_EQ(processor->GetCounters().lastDriftUs, 10000);
    ASSERT_EQ(processor->SetUnitState(NVAVUnitStatePaused), NVAVResult::Ok);
    // Brings out the pending reports at once, so that the line can be looked for without waiting
    // for the reporter.
    processor->FlushReports();
    EXPECT_TRUE(has("Audio drift <main>/<other>: ", eDbgPrintLevelInfo));
}

TEST_F(ProcessorTest, PauseParksTheThreadAndRunningRestartsTheClock)
{
    auto source = Known(std::make_shared<BlockSource>("s", 0.25f), false);
    processor->AddSource(source);
    processor->StartThreads();  // still Paused after Init
    // Real time, because a parked thread does no slots and so there is no slot counter to wait on.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(processor->GetCounters().slots, 0);
    EXPECT_EQ(source->requests.load(), 0);

    gNow = 7000000;
    ASSERT_EQ(processor->SetUnitState(NVAVUnitStateRunning), NVAVResult::Ok);
    // Checked as a range because the thread's own sleeps move the clock on. The upper bound of 100
    // ms is still near enough to show that the base was taken at the restart.
    EXPECT_GE(processor->GetTimeBase().Microseconds(), 7000000);
    EXPECT_LT(processor->GetTimeBase().Microseconds(), 7100000);
    RunSlots(5);
    EXPECT_EQ(processor->SetUnitState(NVAVUnitStatePaused), NVAVResult::Ok);
    processor->StopThreads();
    EXPECT_FALSE(processor->IsRunningThreads());
}

TEST_F(ProcessorTest, SteadyStateAudioThreadAllocatesNothing)
{
    std::vector<std::shared_ptr<BlockSource>> sources;
    auto receiver = Known(std::make_shared<Receiver>("sink"), true);
    auto lost = Known(std::make_shared<Receiver>("lost"), true);
    std::vector<NVAVSourceDescriptor> routed;
    for (int i = 0; i < 4; ++i) {
        // The first source gets usage 1 and serves as the main source in the routing below.
        sources.push_back(Known(std::make_shared<BlockSource>("source " + std::to_string(i), 0.125f, i == 0 ? 1 : 0), false));
        processor->AddSource(sources.back());
        routed.push_back(Descriptor(sources.back()));
    }
    // One failing source and one unrouted sink are included, so that the paths for silence and
    // warnings are held to the same rule as plain mixing.
    sources[3]->failing = true;
    processor->AddReceiver(receiver);
    processor->AddReceiver(lost);
    ASSERT_EQ(processor->SetAudioRouting(routed, sources[0]->GetObjectID(), receiver->GetObjectID()),
              NVAVResult::Ok);
    Start();
    RunSlots(50);  // warm up: pools and the mixer's node buffers reach their size
    AllocationCounting::resetTotal();
    // The thread takes the switch over at its next sleep; the two slots after it make sure of
    // that, and the second reset then gives a clean start.
    gCountAllocations = true;
    RunSlots(2);
    AllocationCounting::resetTotal();
    // 500 slots are 10 seconds of audio, long enough for rare work such as the reset after 25
    // failures to come round many times.
    RunSlots(500);
    gCountAllocations = false;
    const long allocations = AllocationCounting::total();
    processor->StopThreads();
    EXPECT_EQ(allocations, 0);
    // Three working sources of 0.125 each; the failing fourth adds nothing.
    EXPECT_FLOAT_EQ(receiver->last.load(), 0.375f);
}

TEST_F(ProcessorTest, AudioThreadNeitherAllocatesNorWaitsForTheMixerWhileSourcesAndSinksComeAndGo)
{
    auto main = Known(std::make_shared<BlockSource>("main", 0.125f, 1), false);
    auto second = Known(std::make_shared<BlockSource>("second", 0.25f), false);
    auto sink = Known(std::make_shared<Receiver>("sink"), true);
    processor->AddSource(main);
    processor->AddSource(second);
    processor->AddReceiver(sink);
    ASSERT_EQ(processor->SetAudioRouting({Descriptor(main), Descriptor(second)}, main->GetObjectID(),
                                         sink->GetObjectID()),
              NVAVResult::Ok);
    auto mixer = std::dynamic_pointer_cast<NVAVAudioMixerPCM>(processor->GetAudioMixer());
    ASSERT_TRUE(mixer);
    // Used both to hold up the mixer from outside and to tell the lock counter which mutex to
    // watch.
    std::recursive_mutex& mixerMutex = MixerMutexOf::Of(*mixer);

    // The control side: a source and a sink join, are routed to each other, play a few slots
    // and leave, round after round.
    int round = 0;
    // A plain integer, since the test thread alone reads and writes it; the same holds for the
    // round number.
    int heard = 0;
    const auto churn = [&](int rounds) {
        // The round number runs on across calls, so the extra units get new names in the warm-up
        // and in the measured part.
        for (int i = 0; i < rounds; ++i, ++round) {
            auto extra = Known(std::make_shared<BlockSource>("extra " + std::to_string(round), 0.5f), false);
            auto extraSink = Known(std::make_shared<Receiver>("extra sink " + std::to_string(round)), true);
            processor->AddSource(extra);
            processor->AddReceiver(extraSink);
            ASSERT_EQ(processor->SetAudioRouting({Descriptor(extra)}, main->GetObjectID(), extraSink->GetObjectID()),
                      NVAVResult::Ok);
            RunSlots(3);
            // Exactly 0.5 means that the sink heard its own source alone: silence would be 0, and
            // with the main source added it would be 0.625.
            if (extraSink->last.load() == 0.5f)
                ++heard;
            // The units leave the processor first and the manager afterwards, so the processor is
            // not left with a unit the manager has dropped.
            processor->RemoveSource(extra);
            processor->RemoveReceiver(extraSink);
            manager->RemoveUnit(extra);
            manager->RemoveUnit(extraSink);
        }
    };
    Start();
    RunSlots(20);
    // Warm up: the pool, the recycled blocks and the queues reach their size.
    churn(20);
    {
        // The warm-up also covers slots during which the mixer is held, as the measured part does
        // this again later.
        std::lock_guard<std::recursive_mutex> lock(mixerMutex);
        RunSlots(5);
    }
    {
        // However many blocks the queues happen to hold: the pool and the recycled blocks
        // already have them.
        std::vector<std::shared_ptr<NVAVAudioBuffer>> burst;
        for (int i = 0; i < 96; ++i)
            burst.push_back(Constant(0.0f));
    }
    // A line the audio thread wrote would be told apart (and not counted as its allocation).
    CaptureWritingThreads();

    // Locks of other mutexes do not count, and counting is per thread. The test thread may
    // therefore take the mixer's lock during its changes without spoiling the result.
    LockCounting::watchOnly(mixerMutex.native_handle());
    gCountAllocations = true;
    RunSlots(2);  // the audio thread switches counting on at its next sleep
    // Both totals restart once the audio thread is surely counting, and the rounds heard during
    // the warm-up are dropped as well.
    AllocationCounting::resetTotal();
    LockCounting::resetTotal();
    heard = 0;
    churn(100);
    const int churnedAndHeard = heard;
    // A meter display polling every source slot's levels the whole time: its reads take no
    // lock, so the audio thread neither waits nor skips a block for them.
    const int mainSlot = mixer->GetIdxForSource(main->GetObjectID());
    std::atomic<bool> displaying{true};
    std::atomic<double> mainLevel{0.0};
    std::atomic<long> displayReads{0};
    const int64_t skippedBeforeDisplay = mixer->GetSkippedInputBlocks();
    std::thread display([&] {
        // Switches counting on for this thread directly, so a lock taken by a level read would
        // show in the same total as one taken by the audio thread.
        LockCounting::countOnThisThread(true);
        while (displaying.load()) {
            // All slots are read, used or not, as a display would do it; the level of the main
            // source is kept from its first channel.
            for (int slot = 0; slot < NVAVAudioMixerPCM::kSlots; ++slot)
                for (int channel = 0; channel < 2; ++channel) {
                    const double level = mixer->GetVULevelChannel(slot, channel);
                    if (slot == mainSlot && channel == 0)
                        mainLevel.store(level);
                }
            ++displayReads;
        }
        LockCounting::countOnThisThread(false);
    });
    // The display reads during the slots: it has begun before they run and reads once more after.
    const auto waitForReadsBeyond = [&](long reads) {
        while (displayReads.load() <= reads)
            std::this_thread::yield();
    };
    // Without this wait the slots could be over before the display thread has read anything, and
    // the checks would prove nothing.
    waitForReadsBeyond(0);
    RunSlots(50);
    // The argument is the count at this moment, so one more full round of reads has to finish
    // after the slots.
    waitForReadsBeyond(displayReads.load());
    displaying = false;
    // Joined before the block goes on, as the thread uses local variables by reference.
    display.join();
    const int64_t skippedForTheDisplay = mixer->GetSkippedInputBlocks() - skippedBeforeDisplay;

    const int64_t skippedBefore = mixer->GetSkippedInputBlocks();
    {
        // A change holding the mixer for many slots: the audio thread goes on without it.
        std::lock_guard<std::recursive_mutex> lock(mixerMutex);
        // These slots must finish while the lock is held here. An audio thread waiting for the
        // mixer would make RunSlots give up after 20 seconds.
        RunSlots(10);
    }
    gCountAllocations = false;
    // Read after the switch is off and before the last five slots, which are not part of the
    // measurement.
    const long allocations = AllocationCounting::total();
    const long mixerLocks = LockCounting::total();
    LockCounting::watchOnly(nullptr);

    // With the lock free again, a few slots bring mixed blocks back to the sink before its last
    // sample is checked.
    RunSlots(5);
    processor->StopThreads();
    EXPECT_EQ(allocations, 0);
    // The lock total is checked just where lock counting is available; the other checks hold
    // without it.
    if (LockCounting::available()) {
        EXPECT_EQ(mixerLocks, 0) << "the audio thread or the meter display took the mixer's lock";
    }
    EXPECT_GT(displayReads.load(), 0);
    EXPECT_EQ(skippedForTheDisplay, 0) << "blocks skipped while the meters were read";
    // 20 * log10(0.125) is -18.0618 dB.
    EXPECT_NEAR(mainLevel.load(), -18.0618, 1e-3) << "the main source's level, 0.125";
    // At least one input block is skipped in each of the ten slots run while the mixer was held.
    EXPECT_GE(mixer->GetSkippedInputBlocks() - skippedBefore, 10) << "held: the blocks were skipped, not waited for";
    EXPECT_EQ(churnedAndHeard, 100) << "every churned sink heard its source";
    const auto audioLines = LinesOfTheAudioThread();
    EXPECT_TRUE(audioLines.empty()) << audioLines.size() << " lines written on the audio thread, first: "
                                    << (audioLines.empty() ? std::string() : audioLines.front());
    // 0.125 + 0.25: the lasting sink still hears its two sources after all the changes around it.
    EXPECT_FLOAT_EQ(sink->last.load(), 0.375f);
    // The sinks that came and went have not moved the first one from its place.
    EXPECT_EQ(mixer->GetIdxForSink(sink->GetObjectID()), 0);
}

TEST_F(ProcessorTest, FaultLinesOfTheUnitsItCallsAreWrittenByTheReporterNotTheAudioThread)
{
    // A source whose ring holds half a block, an hour ahead (never dropped): every pull fails
    // for want of data.
    auto starved = Known(std::make_shared<Source>(NVAVSourceConfig{static_cast<NVAVSourceType>(7), 0, "starved"}),
                         false);
    ASSERT_EQ(starved->InitSource(PinTypePull), NVAVResult::Ok);
    starved->StoreUnitState(NVAVUnitStateRunning);
    // 480 frames are 3840 bytes, while a slot of 20 ms wants 7680; these are the two numbers in
    // the expected log line.
    auto half = Constant(0.5f, 480);
    half->timestamp = NVAVTimestamp(gNow.load() + 3600000000LL);
    half->duration = NVAVDuration(10000);
    ASSERT_EQ(starved->GetOutputPin(0)->GetQueue()->AddBuffer(half), NVAVResult::Ok);
    // A routed sink that is no receiver: nobody pulls its mixer output, whose queue overflows.
    auto main = Known(std::make_shared<BlockSource>("main", 0.25f, 1), false);
    // Known to the manager, so that it can be routed, but not added as a receiver to the
    // processor.
    auto orphan = Known(std::make_shared<Receiver>("orphan"), true);
    processor->AddSource(main);
    processor->AddSource(starved);
    ASSERT_EQ(processor->SetAudioRouting({Descriptor(main)}, main->GetObjectID(), orphan->GetObjectID()),
              NVAVResult::Ok);
    // Installed before the start, so that the first line of the audio thread is already attributed
    // to its writer.
    CaptureWritingThreads();
    Start();
    RunSlots(3);
    gNow.fetch_add(500000);  // and the clock jumps: late slots
    // More slots than the 30 blocks the queue of the orphan sink can hold, so it is sure to
    // overflow.
    RunSlots(60);

    // The reporter writes them while the audio thread runs on.
    const std::pair<const char*, int> expected[] = {
        {"RB: NOT ENOUGH DATA: read 7680, max 3840 bytes", eDbgPrintLevelError},
        {"Queue is full (max. 30)", eDbgPrintLevelWarning},
        {"audio frames with silence for source <Source starved>", eDbgPrintLevelWarning},
        {"Audio processor is too late", eDbgPrintLevelWarning},
    };
    // Asks for the four lines by text and level; the reporter works on its own time, hence the
    // polling below.
    const auto allWritten = [&] {
        for (const auto& [text, level] : expected)
            if (!has(text, level))
                return false;
        return true;
    };
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!allWritten() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The lines were found while the threads still ran, so they did not have to wait for a flush
    // at the stop.
    EXPECT_TRUE(processor->IsRunningThreads());
    const auto audioLines = LinesOfTheAudioThread();
    processor->StopThreads();

    for (const auto& [text, level] : expected) {
        // One line per fault however often it occurred. This check also guards the next ones,
        // because a missing line would yield a default writer, which passes both of them.
        EXPECT_EQ(count(text, level), 1) << text;
        const Writer writer = WriterOf(text);
        EXPECT_FALSE(writer.audioThread) << text;
        EXPECT_NE(writer.thread, std::this_thread::get_id()) << text << ": written by the reporter, not at the stop";
    }
    EXPECT_TRUE(audioLines.empty()) << audioLines.size() << " lines written on the audio thread, first: "
                                    << (audioLines.empty() ? std::string() : audioLines.front());
    // The starved source failed in the processor's view too, and not just in its own log line.
    EXPECT_GT(processor->GetCounters().sourceFailures, 0);
}

TEST_F(ProcessorTest, DestroyedWhileRunningStopsItsThread)
{
    Start();
    RunSlots(2);
    // This drops the fixture's reference while the audio thread is running. The manager's
    // reference keeps the processor alive until the loop below de-initialises the registered
    // units, the processor among them.
    processor.reset();
    EXPECT_EQ(count("Deinit called in destructor", eDbgPrintLevelWarning), 0);  // the manager still holds it
    for (const auto& unit : manager->GetActiveUnitList())
        unit->Deinit();
}

// The dump appends the buffer's used bytes to the file the caller names, and writes nothing for
// a missing or relative path, or on the processor's audio thread.
TEST_F(ProcessorTest, AudioDumpWritesOnlyWhereTheCallerSaysAndNeverOnTheAudioThread)
{
    const TestOutputFolder folder("tessaro-processor-dump");
    const std::string path = folder.file("dump.pcm");
    const auto buffer = Constant(0.5f, 4);  // 32 bytes
    EXPECT_TRUE(DbgDumpAudioToFile(buffer, path));
    // The second call appends and does not overwrite: 32 + 32 makes the 64 bytes expected below.
    EXPECT_TRUE(DbgDumpAudioToFile(buffer, path));
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // An assertion, since the loop reads whole floats and depends on the size being a multiple of
    // four.
    ASSERT_EQ(bytes.size(), 64u);
    for (size_t i = 0; i < bytes.size(); i += sizeof(float)) {
        float sample = 0;
        // Copied and not cast, because a char buffer gives no right to read it as floats.
        std::memcpy(&sample, bytes.data() + i, sizeof sample);
        EXPECT_EQ(sample, 0.5f) << i;
    }

    EXPECT_FALSE(DbgDumpAudioToFile(buffer, ""));
    // A relative path is refused, so the dump cannot land in whatever folder the process happens
    // to run in.
    EXPECT_FALSE(DbgDumpAudioToFile(buffer, "dump-relative.pcm"));
    EXPECT_FALSE(std::filesystem::exists("dump-relative.pcm"));
    EXPECT_FALSE(DbgDumpAudioToFile(nullptr, path));

    const std::string fromAudioThread = folder.file("audio-thread.pcm");
    // Starts as true, so the false expected later must have come from the call on the other
    // thread.
    bool written = true;
    std::thread([&] {
        // Marks this thread as an audio thread for the lifetime of the object. It needs a name: a
        // temporary would end with its own statement, before the dump is tried.
        const NVAVDeferredLog::ThreadScope marked;
        written = DbgDumpAudioToFile(buffer, fromAudioThread);
    }).join();
    EXPECT_FALSE(written);
    // Refusal alone is not enough: the file must not even have been created.
    EXPECT_FALSE(std::filesystem::exists(fromAudioThread));
}

}  // namespace
