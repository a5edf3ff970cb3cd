/*
 * Tests the life of a unit: passing a state on to its children, shutting down, moving frames from
 * input to output, and re-initialising directly or on a worker thread. Small subclasses record
 * what the units under test do, and the fixture builds a parent with four recording children. The
 * units' sleep function is replaced by one that only notes the requested time, so delays can be
 * checked without waiting for them. Tests that involve another thread poll or wait with a time
 * limit.
 */
#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVFilter.h"
#include "av-engine/NVAVManager.h"
#include "av-engine/NVAVSink.h"
#include "av-engine/NVAVSource.h"
#include "av-engine/NVAVUnitConstants.h"
#include "av-engine/NVAVUnitInputPin.h"
#include "av-engine/NVAVUnitOutputPin.h"
#include "device-support/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// No lock guards the list, so recording children must get their state from the test's own thread.
std::vector<std::string> gCalls;  // "<name> <state>" in the order children were set

template <class Base>
struct Recording : Base {
    using Base::Base;
    NVAVResult SetUnitState(NVAVUnitState state) override
    {
        // Logged before the refusal is considered, so a refused call shows up in the list too.
        gCalls.push_back(this->GetFriendlyName() + " " + NVAVUnitStateToString(state));
        if (refuse)
            return NVAVResult::ErrInvalidParameter;
        return Base::SetUnitState(state);
    }
    bool refuse = false;
};

struct AudioSink : NVAVSink {
    using NVAVSink::NVAVSink;
    bool AcceptsVideo() const override { return false; }
    bool AcceptsAudio() const override { return true; }
};

struct AudioSource : NVAVSource {
    using NVAVSource::NVAVSource;
    bool HasVideo() const override { return false; }
    bool HasAudio() const override { return true; }
};

using TestSource = Recording<AudioSource>;
using TestSink = Recording<AudioSink>;
using TestFilter = Recording<NVAVFilter>;

// Receiver for frames that arrive on another thread; the mutex guards the list between delivery
// and waitFor().
struct UnitReceiver : NVAVMediaBufferDelegate {
    explicit UnitReceiver(std::string name) : name(std::move(name)) {}
    NVAVResult MediaBufferReceived(std::shared_ptr<NVAVObject>, std::shared_ptr<NVAVMediaBuffer> b) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        buffers.push_back(b);
        arrived.notify_all();
        return NVAVResult::Ok;
    }
    std::string GetDelegateName() const override { return name; }
    bool waitFor(size_t n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate looks at the list itself, so frames that came before the wait count as
        // well. After ten seconds the result is false instead of a hang.
        return arrived.wait_for(lock, std::chrono::seconds(10), [&] { return buffers.size() >= n; });
    }
    std::string name;
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::shared_ptr<NVAVMediaBuffer>> buffers;
};

// Forwards each frame of input i to output i, stamped as it came.
struct Forwarder : NVAVUnit {
    using NVAVUnit::NVAVUnit;
    NVAVResult InputMediaBufferReceived(std::shared_ptr<NVAVUnitInputPin>, int32_t index,
                                        std::shared_ptr<NVAVMediaBuffer> buffer) override
    {
        // The input's index is used as the output's index, so a frame needs an output with the
        // same number as its input.
        return ProcessFrame(index, std::move(buffer));
    }
    NVAVResult Init() override
    {
        // Counts attempts, including failed ones. A re-initialisation calls Init() again, so the
        // count is one for the first start plus one for each later run.
        ++inits;
        NVAVResult result = NVAVUnit::Init();
        if (result.Succeeded())
            StoreUnitState(NVAVUnitStatePaused);
        return result;
    }
    // Atomic because asynchronous jobs raise it while the test thread polls it.
    std::atomic<int> inits{0};
};

std::mutex gUnitSleepMutex;
std::vector<int64_t> gUnitSleeps;
// Returns at once, so a requested delay of 500000 takes no real time; the lock is needed because
// jobs call it from their own thread.
void recordUnitSleep(int64_t us)
{
    std::lock_guard<std::mutex> lock(gUnitSleepMutex);
    gUnitSleeps.push_back(us);
}

class UnitTest : public LogCapture {
protected:
    void SetUp() override
    {
        LogCapture::SetUp();
        gCalls.clear();
        gUnitSleeps.clear();
        // The hook is static and applies to all units in the process, which is why TearDown() has
        // to put the old one back.
        NVAVUnit::sSleepMicroseconds = recordUnitSleep;
    }
    void TearDown() override
    {
        NVAVUnit::sSleepMicroseconds = savedSleep;
        LogCapture::TearDown();
    }

    // A parent with, added in this order: the processor, a converter, a sink and a source.
    std::shared_ptr<NVAVUnit> family()
    {
        auto parent = std::make_shared<NVAVUnit>("Parent", nullptr, 0, 0);
        EXPECT_EQ(parent->Init(), NVAVResult::Ok);
        parent->StoreUnitState(NVAVUnitStatePaused);
        processor = std::make_shared<TestFilter>("processor", nullptr, NVAVFilterConfig{NVAVFilterTypeProcessor}, 0, 0);
        converter =
            std::make_shared<TestFilter>("converter", nullptr, NVAVFilterConfig{NVAVFilterTypeAudioConverter}, 0, 0);
        sink = std::make_shared<TestSink>("sink", nullptr, NVAVSinkConfig{}, 0);
        source = std::make_shared<TestSource>("source", nullptr, NVAVSourceConfig{}, 0);
        for (std::shared_ptr<NVAVUnit> child : {std::shared_ptr<NVAVUnit>(processor), std::shared_ptr<NVAVUnit>(converter),
                                                std::shared_ptr<NVAVUnit>(sink), std::shared_ptr<NVAVUnit>(source)}) {
            EXPECT_TRUE(child->Init().Succeeded());
            child->StoreUnitState(NVAVUnitStatePaused);
            // Parent and child are linked from both sides: the owner is set on the child and the
            // child is entered in the parent's list.
            child->SetOwner(parent);
            parent->AddChildUnit(child);
        }
        // Leaves the tests with the calls they cause themselves.
        gCalls.clear();
        return parent;
    }

    // Initialised when the fixture is constructed, before SetUp() replaces the hook, so it holds
    // the original function.
    void (*savedSleep)(int64_t) = NVAVUnit::sSleepMicroseconds;
    std::shared_ptr<TestFilter> processor, converter;
    std::shared_ptr<TestSink> sink;
    std::shared_ptr<TestSource> source;
};

}  // namespace

TEST_F(UnitTest, StateGoesToChildrenInOrderAndPausedInReverse)
{
    auto parent = family();
    EXPECT_EQ(parent->SetUnitState(NVAVUnitStateRunning), NVAVResult::Ok);
    // Running reaches the children in the reverse of the order in which family() added them;
    // Paused below goes in the order of adding.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"source Running", "sink Running", "converter Running",
                                                  "processor Running"}));
    EXPECT_EQ(parent->GetUnitState(), NVAVUnitStateRunning);

    gCalls.clear();
    // Asking for the state already held is reported as a success without change, and no child is
    // called.
    EXPECT_EQ(parent->SetUnitState(NVAVUnitStateRunning), NVAVResult::OkNoDataChanged);
    EXPECT_TRUE(gCalls.empty());

    EXPECT_EQ(parent->SetUnitState(NVAVUnitStatePaused), NVAVResult::Ok);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"processor Paused", "converter Paused", "sink Paused",
                                                  "source Paused"}));
    EXPECT_TRUE(parent->IsPaused());

    // The pause property drives the same path.
    gCalls.clear();
    parent->SetBoolProperty(kNVAVPropUnitPauseState, false);
    EXPECT_EQ(gCalls.size(), 4u);
    EXPECT_EQ(parent->GetUnitState(), NVAVUnitStateRunning);
    parent->Deinit();
}

TEST_F(UnitTest, ARefusingChildStopsNoOtherAndTheStateIsStored)
{
    auto parent = family();
    sink->refuse = true;
    const NVAVResult result = parent->SetUnitState(NVAVUnitStateRunning);
    EXPECT_EQ(result, NVAVResult::ErrInvalidParameter);
    // The converter and the processor come after the refusing sink and are still called; the
    // parent returns the sink's error and stores the new state all the same.
    EXPECT_EQ(gCalls.size(), 4u);
    EXPECT_EQ(parent->GetUnitState(), NVAVUnitStateRunning);
    EXPECT_TRUE(has("<Parent> Set child unit <sink> to state <Running> failed.", eDbgPrintLevelError));

    auto fresh = std::make_shared<NVAVUnit>("Fresh", nullptr, 0, 0);
    EXPECT_EQ(fresh->SetUnitState(NVAVUnitStateRunning), NVAVResult::ErrNotInitialized);
    parent->Deinit();
}

TEST_F(UnitTest, DeinitTakesOwnedChildrenOutOfTheManager)
{
    auto parent = family();
    auto* manager = NVAVManager::GetNVAVManager();
    manager->AddFilter(converter);
    ASSERT_EQ(manager->GetUnit(converter->GetObjectID()), converter);
    // The test still holds references to the children, so the checks below see them shut down and
    // detached, not destroyed.
    parent->Deinit();
    EXPECT_FALSE(manager->GetUnit(converter->GetObjectID()));
    EXPECT_TRUE(has("Filter <converter>", eDbgPrintLevelInfo));
    EXPECT_FALSE(parent->HasChild(source->GetObjectID()));
    EXPECT_FALSE(source->IsInitialized());
    EXPECT_FALSE(converter->IsInitialized());
    // Not found, because Deinit() has already taken the converter out.
    EXPECT_EQ(manager->RemoveUnit(converter), NVAVResult::ErrNotFound);
}

TEST_F(UnitTest, FramesPassThroughInputQueueToReceivers)
{
    auto unit = std::make_shared<Forwarder>("Fwd", nullptr, 1, 1);
    ASSERT_EQ(unit->Init(), NVAVResult::Ok);
    auto receiver = std::make_shared<UnitReceiver>("R");
    unit->AddReceiver(0, receiver);
    unit->StoreUnitState(NVAVUnitStateRunning);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(unit->SendFrame(NVAVAudioBuffer::GetAudioBuffer("f", 16, NVAVAudioFormat(48000, 2, NVAVAudioSampleTypeInt16, 0), nullptr, 0)).Succeeded());
    // Frames go through the input's queue and arrive on another thread, so the test has to wait
    // here.
    EXPECT_TRUE(receiver->waitFor(3));
    EXPECT_EQ(unit->SendFrame(1, nullptr), NVAVResult::ErrNullPointer);
    unit->Deinit();
    // After Deinit() the missing initialisation is reported although the frame is null as well.
    EXPECT_EQ(unit->SendFrame(nullptr), NVAVResult::ErrNotInitialized);
}

TEST_F(UnitTest, ReinitKeepsReceiversInOrderAndTheState)
{
    auto unit = std::make_shared<Forwarder>("Fwd", nullptr, 1, 2);
    ASSERT_EQ(unit->Init(), NVAVResult::Ok);
    auto a = std::make_shared<UnitReceiver>("A"), b = std::make_shared<UnitReceiver>("B"), c = std::make_shared<UnitReceiver>("C");
    unit->AddReceiver(0, a);
    unit->AddReceiver(0, b);
    unit->AddReceiver(1, c);
    unit->SetUnitState(NVAVUnitStateRunning);
    // Keeping the old pin alive means its address cannot be reused, so the inequality below proves
    // that a new pin was made.
    const auto oldPin = unit->GetOutputPin(0);

    EXPECT_EQ(unit->Reinit(), NVAVResult::Ok);
    EXPECT_NE(unit->GetOutputPin(0), oldPin);
    auto out0 = unit->GetOutputPin(0)->GetReceivers();
    ASSERT_EQ(out0.size(), 2u);
    EXPECT_EQ(out0[0].lock(), a);
    EXPECT_EQ(out0[1].lock(), b);
    EXPECT_EQ(unit->GetOutputPin(1)->GetReceivers().at(0).lock(), c);
    // Init() of this class stores Paused, so Running can only be here if it was put back after
    // Init().
    EXPECT_EQ(unit->GetUnitState(), NVAVUnitStateRunning);
    EXPECT_EQ(gUnitSleeps, std::vector<int64_t>{100000});
    unit->Deinit();
}

TEST_F(UnitTest, ReinitAsyncRunsInOrderAfterItsDelay)
{
    auto unit = std::make_shared<Forwarder>("Fwd", nullptr, 0, 1);
    ASSERT_EQ(unit->Init(), NVAVResult::Ok);
    unit->ReinitAsync(500000);
    unit->ReinitAsync(0);
    // Polls for up to about five seconds (1000 rounds of 5 ms).
    for (int i = 0; i < 1000 && unit->inits.load() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(unit->inits.load(), 3);
    std::lock_guard<std::mutex> lock(gUnitSleepMutex);
    // The first job contributes its delay of 500000 and the 100000 of the re-initialisation
    // itself, the second just 100000, as a delay of zero is not slept. Jobs running out of order
    // would give another sequence.
    EXPECT_EQ(gUnitSleeps, (std::vector<int64_t>{500000, 100000, 100000}));
    unit->Deinit();
}

// The last reference dropped while a re-initialisation runs: the unit outlives the job and goes
// on another thread (its own queue's worker cannot join itself).
std::atomic<bool> gHoldReinit{false};
// Keeps the job inside its delay until the test clears the flag. The flag has to be set before
// this hook is installed and the job started, or the job would run straight through.
void holdingSleep(int64_t)
{
    while (gHoldReinit.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(UnitTest, AUnitDroppedDuringItsReinitIsDestroyedAfterTheJob)
{
    auto unit = std::make_shared<Forwarder>("Dropped", nullptr, 0, 1);
    ASSERT_EQ(unit->Init(), NVAVResult::Ok);
    std::weak_ptr<Forwarder> watch = unit;
    gHoldReinit.store(true);
    NVAVUnit::sSleepMicroseconds = holdingSleep;
    unit->ReinitAsync(1);  // the job waits in its delay
    // The count rises to two when the job has taken its own reference; dropping the test's
    // reference earlier would not exercise the case.
    for (int i = 0; i < 1000 && unit.use_count() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(unit.use_count(), 2) << "the running job holds the unit";
    if (unit.use_count() != 2)
        gHoldReinit.store(false);  // otherwise the drop below would wait for the held job
    unit.reset();
    EXPECT_FALSE(watch.expired());
    gHoldReinit.store(false);
    for (int i = 0; i < 5000 && !watch.expired(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(watch.expired());
}

TEST_F(UnitTest, ConnectedPinTexts)
{
    auto unit = std::make_shared<NVAVUnit>("Src", nullptr, 0, 2);
    auto next = std::make_shared<NVAVUnit>("Next", nullptr, 1, 0);
    ASSERT_EQ(unit->Init(), NVAVResult::Ok);
    ASSERT_EQ(next->Init(), NVAVResult::Ok);
    // The receiver here is another unit's input pin, so the text for this output is that pin's
    // name.
    unit->AddReceiver(0, next->GetInputPin(0));
    auto gone = std::make_shared<UnitReceiver>("gone");
    unit->AddReceiver(1, gone);
    gone.reset();
    EXPECT_EQ(unit->GetStringProperty(kNVAVPropPinOutput0ConnectedTo), "Next-In 0");
    EXPECT_EQ(unit->GetConnectedPinOut1(), "(no receiver)");
    // A third output is asked for, but the unit was made with two.
    EXPECT_EQ(unit->GetConnectedPinOut2(), "(no pin)");
    EXPECT_EQ(next->GetPinIn0FramerateFps(), -1.0) << "no frame sent in yet";
    unit->Deinit();
    next->Deinit();
}
