/*
 * Routes sources through the PCM mixer into sinks and checks the mixed output, the level meters,
 * the JSON configuration and the behaviour while another thread holds the mixer's lock. Routing
 * works on object IDs of units registered with the manager, and the mixer assigns each ID one of
 * eight input or output slots. Blocks enter by input slot once the mixer is Running, and the mix
 * is pulled from the queue of the sink's output pin. The last tests hold the lock on a helper
 * thread to show that sending a block and looking up a slot do not wait for it.
 */
#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVAudioMixerPCM.h"
#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVFilterDelay.h"
#include "av-engine/NVAVManager.h"
#include "av-engine/NVAVMediaBufferLock.h"
#include "av-engine/NVAVQueueInterface.h"
#include "av-engine/NVAVUnitInputPin.h"
#include "av-engine/NVAVUnitOutputPin.h"
#include "device-support/tests/LogCapture.h"
#include "portable-core/tests/AllocationCounter.h"
#include "portable-core/tests/LockCounter.h"
#include "portable-core/tests/TestOutputFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

namespace {

// One stereo float frame takes 8 bytes. The duration follows from the frame count: 480 frames at
// 48000 Hz last 10000 us, so a block stamped 1000 ends at 11000, where a following block should
// start.
std::shared_ptr<NVAVAudioBuffer> filledFrames(int frames, float value, int64_t timestampUs = 1000)
{
    std::vector<float> data(size_t(frames) * 2, value);
    const long long bytes = frames * 8LL;
    auto made = NVAVAudioBuffer::GetAudioBuffer("in", bytes, NVAVAudioFormat(48000, 2, NVAVAudioSampleTypeFloat, 0),
                                                data.data(), bytes);
    made->timestamp = NVAVTimestamp(timestampUs);
    made->duration = NVAVDuration(frames * 1000000LL / 48000);
    return made;
}

// One sample stands for the whole block when it was mixed from constant blocks. The buffer must
// not be empty.
float firstSample(const std::shared_ptr<NVAVAudioBuffer>& buffer)
{
    std::shared_ptr<NVAVBufferRAM> memory;
    NVAVMediaBufferReadLock lock(buffer, &memory);
    return reinterpret_cast<const float*>(memory->GetData())[0];
}

// Fills in only the identifier, which is what the tests look the slot up by afterwards.
NVAVSourceDescriptor source(const std::shared_ptr<NVAVUnit>& unit)
{
    NVAVSourceDescriptor descriptor;
    descriptor.identifier = unit->GetObjectID();
    return descriptor;
}

// The manager is a process-wide instance, so it is destroyed before and after each test. Units
// registered by one test would otherwise still be active in the next.
class AudioMixerPCMTest : public LogCapture {
protected:
    void SetUp() override
    {
        LogCapture::SetUp();
        NVAVManager::DestroyNVAVManagerInstance();
        mixer = std::make_shared<NVAVAudioMixerPCM>(NVAVFilterConfig{NVAVFilterTypeAudioMixerPCM});
        ASSERT_EQ(mixer->Init(), NVAVResult::Ok);
    }
    void TearDown() override
    {
        // The mixer goes first, then the units it was routed to, and the manager last.
        mixer.reset();
        units.clear();
        NVAVManager::DestroyNVAVManagerInstance();
        LogCapture::TearDown();
    }
    // A unit the manager knows as active.
    std::shared_ptr<NVAVUnit> active()
    {
        auto unit = std::make_shared<NVAVFilterDelay>(NVAVFilterConfig{NVAVFilterTypeDelay});
        NVAVManager::GetNVAVManager()->AddFilter(unit);
        units.push_back(unit);
        return unit;
    }
    std::shared_ptr<NVAVAudioMixerPCM> mixer;
    // Keeps the units alive for the test. The last test shortens this list from the end, so
    // active() must go on appending.
    std::vector<std::shared_ptr<NVAVUnit>> units;
};

}  // namespace

TEST_F(AudioMixerPCMTest, StartsWithSlotZeroIntoSinkZero)
{
    EXPECT_EQ(mixer->GetUnitState(), NVAVUnitStatePaused);
    // j is the input slot and k the output slot. A new mixer has just the route from 0 to 0, unit
    // gain on every input and silent meters.
    for (unsigned j = 0; j < 8; ++j) {
        for (unsigned k = 0; k < 8; ++k)
            EXPECT_EQ(mixer->GetMixerNode(j, k), j == 0 && k == 0);
        EXPECT_EQ(mixer->GetInputGain(j), 1.0);
        EXPECT_EQ(mixer->GetVULevelChannel(int(j), 0), -144.0);
    }
    EXPECT_EQ(mixer->GetVULevelChannel(8, 0), 0.0);
    EXPECT_EQ(mixer->GetInputChannelConfig(), "null");
    // Valid indexes are 0 to 7 on both sides, and a route with either index at 8 is ignored.
    mixer->SetMixerNode(8, 0, true);
    mixer->SetMixerNode(1, 8, true);
    EXPECT_FALSE(mixer->GetMixerNode(1, 0));
    EXPECT_EQ(mixer->GetIdxForSource(""), 0) << "an empty text finds the first free slot";

    // Output -1 is output 0; there is no output 8.
    NVAVAudioBufferPtr out;
    // Output 0 exists but has nothing queued, which gives ErrNoData. Output 8 has no pin at all
    // and gives a different error.
    EXPECT_EQ(mixer->PullAudioFrame(NVAVTimestamp(0), &out, NVAVDuration(10000), -1), NVAVResult::ErrNoData);
    EXPECT_EQ(mixer->PullAudioFrame(NVAVTimestamp(0), &out, NVAVDuration(10000), 8), NVAVResult::ErrNullPointer);
    EXPECT_EQ(mixer->RequestAudioFrame(NVAVTimestamp(0), NVAVDuration(10000), 0), NVAVResult::ErrInvalidState);
}

TEST_F(AudioMixerPCMTest, MixesTwoSourcesIntoOneSinkAndMetersEverySlot)
{
    auto a = active();
    auto b = active();
    auto sink = active();
    EXPECT_EQ(mixer->SetAudioRouting({source(a), source(b)}, a->GetObjectID(), sink->GetObjectID(), true),
              NVAVResult::Ok);
    // The mixer chooses the slots itself, so they are looked up by ID. A look-up returns -1 for an
    // unknown ID, and the checks below keep that from being used as an index.
    const int k = mixer->GetIdxForSink(sink->GetObjectID());
    const int ja = mixer->GetIdxForSource(a->GetObjectID());
    const int jb = mixer->GetIdxForSource(b->GetObjectID());
    ASSERT_GE(k, 0);
    ASSERT_GE(ja, 0);
    ASSERT_GE(jb, 0);
    // The second argument of SetAudioRouting names the base source, and its input slot becomes the
    // base slot of the sink's node.
    EXPECT_EQ(mixer->GetBaseSlot(unsigned(k)), ja);
    const auto routed = mixer->GetAudioRouting(sink->GetObjectID());
    ASSERT_EQ(routed.size(), 2u);
    EXPECT_EQ(routed[0].identifier, a->GetObjectID());
    EXPECT_EQ(routed[1].identifier, b->GetObjectID());

    mixer->StoreUnitState(NVAVUnitStateRunning);
    // The base source sends first, as its block starts the mix that the second block is added to:
    // 0.25 + 0.5 = 0.75.
    ASSERT_EQ(mixer->GetInputPin(ja)->SendFrame(filledFrames(480, 0.25f)), NVAVResult::Ok);
    ASSERT_EQ(mixer->GetInputPin(jb)->SendFrame(filledFrames(480, 0.5f)), NVAVResult::Ok);
    NVAVAudioBufferPtr out;
    EXPECT_EQ(mixer->GetOutputPin(k)->GetQueue()->GetCurrentNumItems(), 2) << "the mix is handed out once per routed source";
    ASSERT_EQ(mixer->PullAudioFrame(NVAVTimestamp(20000), &out, NVAVDuration(10000), k), NVAVResult::Ok);
    EXPECT_FLOAT_EQ(firstSample(out), 0.75f);
    EXPECT_NEAR(mixer->GetVULevelChannel(jb, 0), -6.0206, 1e-3);

    // A slot routed nowhere is still metered, sends nothing and answers Ok; +1 dB resets it once.
    EXPECT_EQ(mixer->InputMediaBufferReceived(nullptr, 5, filledFrames(480, 1.5f)), NVAVResult::Ok);
    // 1.5 is 3.52 dB, above the +1 dB limit. The first read returns it and resets the slot, so the
    // second read already shows silence.
    EXPECT_GT(mixer->GetVULevelChannel(5, 0), 1.0);
    EXPECT_EQ(mixer->GetVULevelChannel(5, 0), -144.0);
    EXPECT_EQ(mixer->GetVULevelChannel(5, 1), -144.0) << "the reset clears every channel";
    EXPECT_EQ(mixer->InputMediaBufferReceived(nullptr, 5, filledFrames(480, 0.25f)), NVAVResult::Ok);
    // 0.25 is -12.0412 dB. Had the peak of 3.52 dB been kept, 10 ms at 48 dB per second would have
    // lowered it by just 0.48 dB, and the new level would be hidden below it.
    EXPECT_NEAR(mixer->GetVULevelChannel(5, 0), -12.0412, 1e-3) << "metered from silence, not the clipped peak";

    // The configuration: eight entries in slot order, read by Python's json.
    const std::string text = mixer->GetInputChannelConfig();
    const TestOutputFolder folder("tessaro-mixer-pcm-test");
    const std::string path = folder.file("mixer-config.json");
    std::ofstream(path) << text;
    // Prints three numbers: the count of entries, the count of entries with a source, and the
    // index of the first base track. With two routed sources that is 8, 2 and the slot of a, which
    // also proves that entries stand in slot order.
    const std::string command = "/usr/bin/python3 -c 'import json,sys; d=json.load(open(sys.argv[1]))[\"inputChannels\"]; "
                                "print(len(d), [c[\"inputSourceID\"] != \"\" for c in d].count(True), "
                                "[c[\"isBaseTrack\"] for c in d].index(True))' " + path;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[128] = {};
    ASSERT_NE(fgets(line, sizeof(line), pipe), nullptr);
    pclose(pipe);
    EXPECT_EQ(std::string(line), "8 2 " + std::to_string(ja) + "\n");
    // Applying the mixer's own configuration must change nothing, so the text read back is
    // identical.
    ASSERT_EQ(mixer->SetInputChannelConfig(text), NVAVResult::Ok);
    EXPECT_EQ(mixer->GetInputChannelConfig(), text);
}

TEST_F(AudioMixerPCMTest, ASixteenBitSourceBesideTheBaseSourceIsMixedAsFloat)
{
    auto a = active();
    auto b = active();
    auto sink = active();
    ASSERT_EQ(mixer->SetAudioRouting({source(a), source(b)}, a->GetObjectID(), sink->GetObjectID(), true),
              NVAVResult::Ok);
    const int k = mixer->GetIdxForSink(sink->GetObjectID());
    const int ja = mixer->GetIdxForSource(a->GetObjectID());
    const int jb = mixer->GetIdxForSource(b->GetObjectID());
    ASSERT_GE(k, 0);
    mixer->StoreUnitState(NVAVUnitStateRunning);

    // 16384 / 32768 is 0.5, the same level as the float source in the test above, so the same mix
    // of 0.75 is expected.
    std::vector<int16_t> data(480 * 2, 16384);
    auto int16 = NVAVAudioBuffer::GetAudioBuffer("in16", 480 * 4, NVAVAudioFormat(48000, 2, NVAVAudioSampleTypeInt16, 0),
                                                 data.data(), 480 * 4);
    // The time fields are set by hand to match filledFrames(480, ...), so both sources cover the
    // same 10 ms.
    int16->timestamp = NVAVTimestamp(1000);
    int16->duration = NVAVDuration(10000);
    ASSERT_EQ(mixer->GetInputPin(ja)->SendFrame(filledFrames(480, 0.25f)), NVAVResult::Ok);
    ASSERT_EQ(mixer->GetInputPin(jb)->SendFrame(int16), NVAVResult::Ok);
    NVAVAudioBufferPtr out;
    ASSERT_EQ(mixer->PullAudioFrame(NVAVTimestamp(20000), &out, NVAVDuration(10000), k), NVAVResult::Ok);
    std::shared_ptr<NVAVBufferRAM> memory;
    // The lock stays in scope to the end of the test because mixed points into the buffer's
    // memory.
    NVAVMediaBufferReadLock lock(out, &memory);
    // 480 stereo frames in float are 3840 bytes. A mix left in 16 bits would have 1920.
    ASSERT_EQ(memory->GetUsedSize(), 480 * 8);
    const float* mixed = reinterpret_cast<const float*>(memory->GetData());
    EXPECT_EQ(std::vector<float>(mixed, mixed + 480 * 2), std::vector<float>(480 * 2, 0.75f));
}

TEST_F(AudioMixerPCMTest, EachSlotDecaysAtItsOwnRateAndBadTextIsAnError)
{
    auto a = active();
    auto sink = active();
    ASSERT_EQ(mixer->SetAudioRouting({source(a)}, "", sink->GetObjectID(), false), NVAVResult::Ok);
    const std::string text = mixer->GetInputChannelConfig();
    ASSERT_NE(text.find("\"vuDecreaseValue\": 48.0"), std::string::npos);
    std::string faster = text;
    // 23 is the length of the replaced text. Only the first match changes, and since entries are
    // written in slot order, that is the entry of slot 0.
    faster.replace(faster.find("\"vuDecreaseValue\": 48.0"), 23, "\"vuDecreaseValue\": 96.0");
    ASSERT_EQ(mixer->SetInputChannelConfig(faster), NVAVResult::Ok);
    const std::string read = mixer->GetInputChannelConfig();
    // The first and last matches are at the same place, so the new rate appears exactly once and
    // the other slots keep theirs.
    EXPECT_EQ(read.find("\"vuDecreaseValue\": 96.0"), read.rfind("\"vuDecreaseValue\": 96.0")) << "only slot 0";

    EXPECT_EQ(mixer->SetInputChannelConfig("{oops"), NVAVResult::ErrInvalidParameter);
    // The property setter returns no result, so a text of the wrong shape must be dropped quietly:
    // no exception, and the configuration stays as it was.
    EXPECT_NO_THROW(mixer->SetJsonProperty(kNVAVPropAudioMixerChannelConfig, "[1,2]"));
    EXPECT_EQ(mixer->GetInputChannelConfig(), read);
}

TEST_F(AudioMixerPCMTest, ANinthSourceOrSinkIsRefused)
{
    // These eight sources take all the input slots, and the single sink takes one of the eight
    // output slots.
    std::vector<NVAVSourceDescriptor> eight;
    for (int i = 0; i < 8; ++i)
        eight.push_back(source(active()));
    auto sink = active();
    ASSERT_EQ(mixer->SetAudioRouting(eight, "", sink->GetObjectID(), true), NVAVResult::Ok);
    // The sink already has its slot, so it is the new source that finds no room.
    EXPECT_EQ(mixer->SetAudioRouting({source(active())}, "", sink->GetObjectID(), true),
              NVAVResult::ErrInsufficientMemory);
    // Seven more sinks fill the outputs. The source is one that already has a slot, so the refusal
    // after the loop can come only from the sinks.
    for (int i = 0; i < 7; ++i)
        ASSERT_EQ(mixer->SetAudioRouting({eight[0]}, "", active()->GetObjectID(), true), NVAVResult::Ok);
    EXPECT_EQ(mixer->SetAudioRouting({eight[0]}, "", active()->GetObjectID(), true), NVAVResult::ErrInsufficientMemory);
    // A sink the manager does not know.
    EXPECT_EQ(mixer->SetAudioRouting({eight[0]}, "", "unknown", true), NVAVResult::ErrNotFound);
}

namespace {

// A mixer whose lock a test can hold from another thread.
struct HeldMixer : NVAVAudioMixerPCM {
    using NVAVAudioMixerPCM::NVAVAudioMixerPCM;
    // The mutex is recursive: a thread that already holds it could lock it again without waiting.
    // The tests therefore have to hold it from a second thread.
    std::recursive_mutex& Mutex() { return m_mutex; }
};

// Holds a mixer's lock on another thread, as a routing change would, until released (10 s at
// most, so that a look-up that waits ends in a failure rather than a hang).
class MixerHolder {
public:
    // Returns only when the helper thread has the lock, so the caller can rely on the mixer being
    // held from the next statement on.
    explicit MixerHolder(std::recursive_mutex& mutex)
        : m_thread([this, &mutex] {
              std::lock_guard<std::recursive_mutex> lock(mutex);
              m_holding = true;
              const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
              while (!m_release && std::chrono::steady_clock::now() < giveUp)
                  std::this_thread::yield();
              // Set while the lock guard is still in scope. A false value therefore proves that
              // the lock was still held at that moment.
              m_released = true;
          })
    {
        while (!m_holding)
            std::this_thread::yield();
    }
    ~MixerHolder() { release(); }
    // True once the lock was given up (released or timed out).
    bool released() const { return m_released; }
    // Can be called more than once: after the first join the thread is no longer joinable. The
    // destructor relies on this when a test has already released the lock.
    void release()
    {
        m_release = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    // The flags stand before m_thread because members are initialised in this order, and the
    // thread uses them as soon as it starts.
    std::atomic<bool> m_holding{false}, m_release{false}, m_released{false};
    std::thread m_thread;
};

}  // namespace

TEST_F(AudioMixerPCMTest, ABusyMixerSkipsTheBlockWithoutWaitingOrAllocating)
{
    auto held = std::make_shared<HeldMixer>(NVAVFilterConfig{NVAVFilterTypeAudioMixerPCM});
    ASSERT_EQ(held->Init(), NVAVResult::Ok);
    auto a = active();
    auto sink = active();
    ASSERT_EQ(held->SetAudioRouting({source(a)}, a->GetObjectID(), sink->GetObjectID(), true), NVAVResult::Ok);
    const int k = held->GetIdxForSink(sink->GetObjectID());
    const int j = held->GetIdxForSource(a->GetObjectID());
    held->StoreUnitState(NVAVUnitStateRunning);
    // Mixing one block up front shows that the route works and gets first-use allocations done
    // before any are counted.
    ASSERT_EQ(held->InputMediaBufferReceived(nullptr, j, filledFrames(480, 0.25f, 1000)), NVAVResult::Ok);
    const auto queued = [&] { return held->GetOutputPin(k)->GetQueue()->GetCurrentNumItems(); };
    const int before = queued();

    // Another thread holds the mixer (as a routing change would) until released; a sender that
    // waited would return only after the safety net of 10 s and find the block mixed.
    MixerHolder holder(held->Mutex());
    // Built before the counter starts so that its own memory is not counted. Its timestamp
    // continues the first block: 1000 + 10000 = 11000.
    auto block = filledFrames(480, 0.5f, 11000);
    long allocations = 0;
    NVAVResult result = NVAVResult::ErrUnknown;
    {
        AllocationCounter counter;
        result = held->InputMediaBufferReceived(nullptr, j, block);
        allocations = counter.count();
    }
    // Has to be read before release(), which makes released() true. The checks wait until the lock
    // is free and the counter is gone.
    const bool stillHeld = !holder.released();
    holder.release();
    EXPECT_TRUE(stillHeld);
    EXPECT_EQ(result, NVAVResult::OkNoDataChanged);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(held->GetSkippedInputBlocks(), 1);
    EXPECT_EQ(queued(), before) << "the skipped block was not mixed";

    // Free again: blocks are mixed as before.
    EXPECT_EQ(held->InputMediaBufferReceived(nullptr, j, block), NVAVResult::Ok);
    // The same block is accepted on the second try. With one routed source, each mixed block adds
    // one item to the queue, and the skip count stays at 1.
    EXPECT_EQ(queued(), before + 1);
    EXPECT_EQ(held->GetSkippedInputBlocks(), 1);
}

TEST_F(AudioMixerPCMTest, SlotLookUpsNeitherWaitNorAllocateAndFollowEveryRoutingChange)
{
    auto held = std::make_shared<HeldMixer>(NVAVFilterConfig{NVAVFilterTypeAudioMixerPCM});
    ASSERT_EQ(held->Init(), NVAVResult::Ok);
    auto a = active();
    auto b = active();
    auto sink = active();
    ASSERT_EQ(held->SetAudioRouting({source(a), source(b)}, a->GetObjectID(), sink->GetObjectID(), true),
              NVAVResult::Ok);
    // The IDs are copied beforehand so that building strings does not show up in the allocation
    // count below.
    const std::string aID = a->GetObjectID(), bID = b->GetObjectID(), sinkID = sink->GetObjectID();
    const int ja = held->GetIdxForSource(aID), jb = held->GetIdxForSource(bID), k = held->GetIdxForSink(sinkID);
    ASSERT_GE(ja, 0);
    ASSERT_GE(jb, 0);
    ASSERT_GE(k, 0);

    // While a routing change holds the mixer, the audio side still finds its slots at once.
    MixerHolder holder(held->Mutex());
    long allocations = 0, locks = 0;
    // -2 is no possible answer, since -1 means not found. A look-up that never ran would thus be
    // noticed.
    int foundA = -2, foundSink = -2, foundNone = -2, firstFree = -2;
    {
        AllocationCounter allocationCounter;
        LockCounter lockCounter;
        foundA = held->GetIdxForSource(aID);
        foundSink = held->GetIdxForSink(sinkID);
        // Sources and sinks are looked up separately: the ID of a source is not found among the
        // sinks.
        foundNone = held->GetIdxForSink(aID);
        // An empty ID asks for the first free output. Only one sink is routed, so that is slot 0,
        // or slot 1 if the sink sits in 0.
        firstFree = held->GetIdxForSink("");
        allocations = allocationCounter.count();
        locks = lockCounter.count();
    }
    const bool answeredWhileHeld = !holder.released();
    holder.release();
    EXPECT_TRUE(answeredWhileHeld);
    EXPECT_EQ(foundA, ja);
    EXPECT_EQ(foundSink, k);
    EXPECT_EQ(foundNone, -1);
    EXPECT_EQ(firstFree, k == 0 ? 1 : 0);
    EXPECT_EQ(allocations, 0);
    // Lock counting does not work in every build, so the count is judged only where it does.
    if (LockCounting::available()) {
        EXPECT_EQ(locks, 0);
    }

    // Sources and sinks come and go on a control thread while an audio thread looks up: the
    // settled slots never move, and a churned unit is found in a real slot or not at all.
    std::atomic<bool> done{false};
    // The audio thread only counts mismatches, and the test thread judges them after the join.
    std::atomic<int> wrong{0}, lookUps{0};
    std::thread audio([&] {
        while (!done) {
            if (held->GetIdxForSource(aID) != ja || held->GetIdxForSource(bID) != jb ||
                held->GetIdxForSink(sinkID) != k)
                ++wrong;
            const int free = held->GetIdxForSource("");
            // -1 is allowed because all slots may be taken for a moment. A slot of a settled
            // source must never be offered as free.
            if (free < -1 || free >= NVAVAudioMixerPCM::kSlots || free == ja || free == jb)
                ++wrong;
            ++lookUps;
        }
    });
    NVAVManager* manager = NVAVManager::GetNVAVManager();
    // There are just eight slots on each side, so 200 rounds can succeed only if the slots of
    // removed units are used again. Otherwise the routing would soon fail with
    // ErrInsufficientMemory.
    for (int round = 0; round < 200; ++round) {
        auto extra = active();
        auto extraSink = active();
        ASSERT_EQ(held->SetAudioRouting({source(extra)}, "", extraSink->GetObjectID(), true), NVAVResult::Ok);
        EXPECT_GE(held->GetIdxForSource(extra->GetObjectID()), 0);
        EXPECT_GE(held->GetIdxForSink(extraSink->GetObjectID()), 0);
        // Removing the pair from the manager makes it inactive. Its slots are freed by the routing
        // change of the next round, not here.
        manager->RemoveUnit(extra);
        manager->RemoveUnit(extraSink);
        // Drops the two references active() has just appended, so the list does not grow with the
        // rounds.
        units.resize(units.size() - 2);
    }
    // The last churned pair is no longer active: the next routing change frees their slots.
    auto last = active();
    ASSERT_EQ(held->SetAudioRouting({source(last)}, "", sinkID, true), NVAVResult::Ok);
    // The thread must be stopped and joined before its counters are read and before the mixer goes
    // away.
    done = true;
    audio.join();
    EXPECT_EQ(wrong.load(), 0);
    // Without at least one look-up, zero mismatches would prove nothing.
    EXPECT_GT(lookUps.load(), 0);
    EXPECT_EQ(held->GetIdxForSource(aID), ja);
    EXPECT_EQ(held->GetIdxForSink(sinkID), k);
    EXPECT_GE(held->GetIdxForSource(last->GetObjectID()), 0);
}
