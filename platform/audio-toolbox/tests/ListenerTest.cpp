// Parameter and event listeners on the driven host clock: delivery on the creating thread's run
// loop in the listener's mode, merging by granularity and interval, the sending listener, removal
// and disposal, and changes a unit makes on its render thread.

#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/Simulation.h"
#include "portable-core/tests/AllocationCounter.h"
#include "core-audio/Simulation.h"
#include "dispatch/Simulation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Checks when, on which thread and in what merged form parameter changes reach their listeners. A
// change set through AUParameterSet, sent with AUEventListenerNotify or announced by a plug-in
// while it renders stays pending until the listener's own thread runs its loop; it then ends as a
// Notice in a Recorder. The host clock is driven, so the tests move time with advance() and
// deliver with run(), and can check the two conditions apart. The fixture owns the mixer and the
// listeners its helpers make, while the announcer tests make and dispose a unit of their own.
struct Notice {
    void* object;
    AudioUnitEventType type;
    AudioUnitParameter parameter;
    float value;
    std::thread::id thread;
};

// Passed as refCon, so it must outlive the last loop pass that can deliver to it. The vector has
// no lock: a test reads it when no callback can be running.
struct Recorder {
    std::vector<Notice> notices;
    // This callback is given no event type, so it fills in the value change; both callbacks then
    // leave notices that compare alike.
    static void parameter(void* refCon, void* object, const AudioUnitParameter* p, AudioUnitParameterValue v) {
        static_cast<Recorder*>(refCon)->notices.push_back(
            {object, kAudioUnitEvent_ParameterValueChange, *p, v, std::this_thread::get_id()});
    }
    // Reads the parameter member of the event's argument, which fits the gesture and value-change
    // events registered here but not a property change.
    static void event(void* refCon, void* object, const AudioUnitEvent* e, UInt64, AudioUnitParameterValue v) {
        static_cast<Recorder*>(refCon)->notices.push_back(
            {object, e->mEventType, e->mArgument.mParameter, v, std::this_thread::get_id()});
    }
};

// Nanoseconds in a millisecond, the unit advanceClock takes: 400 * kMs is 0.4 s.
constexpr uint64_t kMs = 1'000'000ull;

class Listeners : public ::testing::Test {
protected:
    void SetUp() override {
        CoreAudioSimulation::reset();
        AudioToolboxSimulation::reset();
        DispatchSimulation::useDrivenClock();
        AudioComponentDescription d{kAudioUnitType_Mixer, kAudioUnitSubType_MultiChannelMixer,
                                    kAudioUnitManufacturer_Apple, 0, 0};
        ASSERT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &d), &mixer), noErr);
    }
    // Listeners go before the mixer whose parameters they watch, and work still queued finishes
    // before the real clock returns. The loop is not run here, because the test's Recorders are
    // already gone.
    void TearDown() override {
        for (auto l : listeners) AUListenerDispose(l);
        AudioComponentInstanceDispose(mixer);
        DispatchSimulation::waitUntilIdle();
        DispatchSimulation::useRealClock();
        AudioToolboxSimulation::reset();
    }

    AudioUnitParameter volume(AudioUnitScope scope, AudioUnitElement element) {
        return {mixer, kMultiChannelMixerParam_Volume, scope, element};
    }
    // Binds the listener to the loop of the calling thread, so it must be called on the thread
    // that will run it. The fixture keeps the reference and disposes it in TearDown.
    AUParameterListenerRef parameterListener(Recorder& r, Float32 interval, CFStringRef mode = kCFRunLoopDefaultMode) {
        AUParameterListenerRef l = nullptr;
        EXPECT_EQ(AUListenerCreate(&Recorder::parameter, &r, CFRunLoopGetCurrent(), mode, interval, &l), noErr);
        listeners.push_back(l);
        return l;
    }
    // Both times are in seconds: the interval spaces out deliveries to the listener, the
    // granularity merges close changes of one parameter.
    AUEventListenerRef eventListener(Recorder& r, Float32 interval, Float32 granularity) {
        AUEventListenerRef l = nullptr;
        EXPECT_EQ(AUEventListenerCreate(&Recorder::event, &r, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode, interval,
                                        granularity, &l),
                  noErr);
        listeners.push_back(l);
        return l;
    }
    // For a listener made by the helpers above: it is also taken off the list, or TearDown would
    // dispose it a second time.
    void dispose(AUParameterListenerRef l) {
        ASSERT_EQ(AUListenerDispose(l), noErr);
        listeners.erase(std::find(listeners.begin(), listeners.end(), l));
    }
    // Moves time and waits for the work that became due. Notices still need a run() afterwards to
    // reach a Recorder.
    static void advance(uint64_t ns) {
        DispatchSimulation::advanceClock(ns);
        ASSERT_TRUE(DispatchSimulation::waitUntilIdle());
    }
    // Zero seconds means a single pass that does not wait, so an empty result shows that nothing
    // was ready.
    static void run(CFStringRef mode = kCFRunLoopDefaultMode) { CFRunLoopRunInMode(mode, 0, false); }
    // With a null sender no listener is skipped; a listener given as sender does not hear of its
    // own change.
    void set(const AudioUnitParameter& p, float value, AUParameterListenerRef sender = nullptr) {
        ASSERT_EQ(AUParameterSet(sender, nullptr, &p, value, 0), noErr);
    }

    AudioUnit mixer = nullptr;
    std::vector<AUParameterListenerRef> listeners;
};

TEST_F(Listeners, NoticesArriveOnTheCreatingThreadOnlyWhileItRunsItsLoopInTheListenersMode) {
    Recorder r;
    CFStringRef mode = CFSTR("test.listener.mode");
    // Its address alone matters: it must come back unchanged as the notice's object.
    int object = 0;
    const auto p = volume(kAudioUnitScope_Input, 3);
    ASSERT_EQ(AUListenerAddParameter(parameterListener(r, 0.0f, mode), &object, &p), noErr);
    set(p, 0.5f);
    EXPECT_TRUE(r.notices.empty());  // nothing runs the loop yet
    run(kCFRunLoopDefaultMode);
    EXPECT_TRUE(r.notices.empty());  // another mode
    run(mode);
    // The pass in the default mode did not use up the notice; it stayed pending for this one.
    ASSERT_EQ(r.notices.size(), 1u);
    EXPECT_EQ(r.notices[0].object, &object);
    EXPECT_EQ(r.notices[0].parameter.mElement, 3u);
    EXPECT_EQ(r.notices[0].parameter.mScope, kAudioUnitScope_Input);
    EXPECT_EQ(r.notices[0].value, 0.5f);
    EXPECT_EQ(r.notices[0].thread, std::this_thread::get_id());

    // A listener made on another thread hears nothing until that thread runs its own loop.
    Recorder other;
    // Hands the turn back and forth: 1 registered, 2 changed and run on the main thread, 3
    // delivered on the other, 4 checked. The main thread reads other.notices at 1 and 3, while the
    // other thread waits, so the plain vector needs no lock.
    std::atomic<int> step{0};
    std::thread t([&] {
        // Made without the fixture's helper: the loop must be this thread's, and the listeners
        // vector stays with the main thread.
        AUParameterListenerRef l = nullptr;
        ASSERT_EQ(AUListenerCreate(&Recorder::parameter, &other, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode, 0.0f, &l),
                  noErr);
        ASSERT_EQ(AUListenerAddParameter(l, nullptr, &p), noErr);
        step = 1;
        while (step.load() != 2) std::this_thread::yield();
        run();
        step = 3;
        while (step.load() != 4) std::this_thread::yield();
        AUListenerDispose(l);
    });
    while (step.load() != 1) std::this_thread::yield();
    set(p, 0.25f);
    run();  // the main loop does not carry the other thread's listener
    EXPECT_TRUE(other.notices.empty());
    step = 2;
    while (step.load() != 3) std::this_thread::yield();
    ASSERT_EQ(other.notices.size(), 1u);
    EXPECT_EQ(other.notices[0].value, 0.25f);
    EXPECT_NE(other.notices[0].thread, std::this_thread::get_id());
    step = 4;
    t.join();
}

TEST_F(Listeners, GranularityMergesChangesOfOneParameterThatFollowWithinIt) {
    struct Case {
        uint64_t apart;
        std::vector<float> expected;
    };
    // With a granularity of 1 s, a second change after 0.4 s replaces the first and 0.7 alone
    // arrives; after 1.2 s it stands by itself and both arrive in order.
    for (const Case& c : {Case{400 * kMs, {0.7f}}, Case{1200 * kMs, {0.3f, 0.7f}}}) {
        SCOPED_TRACE(c.apart);
        Recorder r;
        const auto p = volume(kAudioUnitScope_Input, 0);
        AUEventListenerRef l = eventListener(r, 0.0f, 1.0f);
        ASSERT_EQ(AUListenerAddParameter(l, nullptr, &p), noErr);
        set(p, 0.3f);
        run();
        EXPECT_TRUE(r.notices.empty());  // held for the granularity
        advance(c.apart);
        set(p, 0.7f);
        // Three seconds outlast the granularity, so the last change is released too. The loop has
        // not run since the first set, so in the second case both values were waiting.
        advance(3000 * kMs);
        run();
        std::vector<float> values;
        for (const auto& n : r.notices) values.push_back(n.value);
        EXPECT_EQ(values, c.expected);
        // Before r goes out of scope, and so that the next case's changes do not reach this
        // listener.
        dispose(l);
    }
}

TEST_F(Listeners, TheIntervalLetsAListenerDeliverAtMostEveryTenthOfASecond) {
    Recorder r;
    const auto p = volume(kAudioUnitScope_Output, 0);
    // A second parameter on the same listener shows that the interval holds for the whole
    // listener, while merging goes by parameter.
    const auto q = volume(kAudioUnitScope_Input, 1);
    AUParameterListenerRef l = parameterListener(r, 0.1f);
    ASSERT_EQ(AUListenerAddParameter(l, nullptr, &p), noErr);
    ASSERT_EQ(AUListenerAddParameter(l, nullptr, &q), noErr);
    set(p, 0.2f);
    run();
    ASSERT_EQ(r.notices.size(), 1u);  // nothing delivered lately: at once
    advance(50 * kMs);
    set(p, 0.3f);
    set(p, 0.4f);
    set(q, 0.9f);
    run();
    EXPECT_EQ(r.notices.size(), 1u);
    // 50 + 49 = 99 ms since the delivery, still too early; the next millisecond makes 100, which
    // is enough.
    advance(49 * kMs);
    run();
    EXPECT_EQ(r.notices.size(), 1u);
    advance(1 * kMs);
    run();
    ASSERT_EQ(r.notices.size(), 3u);  // the later value of p, and q
    EXPECT_EQ(r.notices[1].value, 0.4f);
    EXPECT_EQ(r.notices[2].value, 0.9f);
}

TEST_F(Listeners, ParameterSetSkipsTheSendingListenerAndReachesTheOthers) {
    Recorder sending, other, events;
    const auto p = volume(kAudioUnitScope_Input, 2);
    // Its 0.1 s times are far shorter than the second that passes below, so an empty Recorder
    // means it was skipped, not that it is still waiting.
    AUEventListenerRef sender = eventListener(sending, 0.1f, 0.1f);
    AUParameterListenerRef l = parameterListener(other, 0.0f);
    AUEventListenerRef e = eventListener(events, 0.0f, 0.0f);
    ASSERT_EQ(AUListenerAddParameter(sender, nullptr, &p), noErr);
    ASSERT_EQ(AUListenerAddParameter(l, nullptr, &p), noErr);
    AudioUnitEvent gesture{};
    gesture.mArgument.mParameter = p;
    for (AudioUnitEventType type : {kAudioUnitEvent_BeginParameterChangeGesture, kAudioUnitEvent_EndParameterChangeGesture,
                                    kAudioUnitEvent_ParameterValueChange}) {
        gesture.mEventType = type;
        ASSERT_EQ(AUEventListenerAddEventType(e, nullptr, &gesture), noErr);
    }
    // The same event with another type: a property change that names a parameter is refused.
    gesture.mEventType = kAudioUnitEvent_PropertyChange;
    EXPECT_EQ(AUEventListenerAddEventType(e, nullptr, &gesture), kAudio_ParamError);

    gesture.mEventType = kAudioUnitEvent_BeginParameterChangeGesture;
    ASSERT_EQ(AUEventListenerNotify(nullptr, nullptr, &gesture), noErr);
    set(p, 0.6f, sender);
    gesture.mEventType = kAudioUnitEvent_EndParameterChangeGesture;
    ASSERT_EQ(AUEventListenerNotify(nullptr, nullptr, &gesture), noErr);
    advance(1000 * kMs);
    run();
    EXPECT_TRUE(sending.notices.empty());
    // One notice, not three: a plain parameter registration does not receive the gestures around
    // the change.
    ASSERT_EQ(other.notices.size(), 1u);
    EXPECT_EQ(other.notices[0].value, 0.6f);
    ASSERT_EQ(events.notices.size(), 3u);
    EXPECT_EQ(events.notices[0].type, kAudioUnitEvent_BeginParameterChangeGesture);
    EXPECT_EQ(events.notices[1].type, kAudioUnitEvent_ParameterValueChange);
    EXPECT_EQ(events.notices[2].type, kAudioUnitEvent_EndParameterChangeGesture);
    float stored = 0;
    // Skipping the sender concerns the notice alone; the value itself reached the mixer.
    ASSERT_EQ(AudioUnitGetParameter(mixer, 0, kAudioUnitScope_Input, 2, &stored), noErr);
    EXPECT_EQ(stored, 0.6f);
    // A refused set notifies nobody.
    EXPECT_NE(AUParameterSet(nullptr, nullptr, &p, 7.0f, 0), noErr);
    run();
    EXPECT_EQ(other.notices.size(), 1u);
}

TEST_F(Listeners, RemovalWithANullObjectUndoesEveryRegistrationOfTheParameter) {
    Recorder r;
    const auto p = volume(kAudioUnitScope_Input, 0);
    const auto q = volume(kAudioUnitScope_Input, 1);
    int a = 0, b = 0;
    AUParameterListenerRef l = parameterListener(r, 0.0f);
    ASSERT_EQ(AUListenerAddParameter(l, &a, &p), noErr);
    ASSERT_EQ(AUListenerAddParameter(l, &b, &p), noErr);
    ASSERT_EQ(AUListenerAddParameter(l, &a, &q), noErr);
    set(p, 0.1f);
    run();
    EXPECT_EQ(r.notices.size(), 2u);  // one per object

    ASSERT_EQ(AUListenerRemoveParameter(l, &b, &p), noErr);  // that object's only
    set(p, 0.2f);
    run();
    ASSERT_EQ(r.notices.size(), 3u);
    EXPECT_EQ(r.notices[2].object, &a);

    // The object's registration is already gone, and removing it again still succeeds. It is then
    // added once more, so that the null object has two registrations to undo.
    ASSERT_EQ(AUListenerRemoveParameter(l, &b, &p), noErr);
    ASSERT_EQ(AUListenerAddParameter(l, &b, &p), noErr);
    ASSERT_EQ(AUListenerRemoveParameter(l, nullptr, &p), noErr);
    set(p, 0.3f);
    set(q, 0.4f);
    run();
    ASSERT_EQ(r.notices.size(), 4u);  // only q is left
    EXPECT_EQ(r.notices[3].parameter.mElement, 1u);
}

TEST_F(Listeners, DisposeStopsDeliveryAlsoOfPendingNotices) {
    Recorder r;
    const auto p = volume(kAudioUnitScope_Input, 0);
    // The granularity of 1 s holds the change back, so it is still pending when the listener is
    // disposed.
    AUEventListenerRef l = eventListener(r, 0.0f, 1.0f);
    ASSERT_EQ(AUListenerAddParameter(l, nullptr, &p), noErr);
    set(p, 0.5f);
    dispose(l);
    // Long past the granularity: a notice that had survived the disposal would arrive in the next
    // pass.
    advance(2000 * kMs);
    run();
    set(p, 0.6f);
    run();
    EXPECT_TRUE(r.notices.empty());
    EXPECT_EQ(AUListenerDispose(nullptr), kAudio_ParamError);
}

// A plug-in that announces a change of its parameter from its render thread.
struct Announcer {
    AudioComponentPlugInParameterListener listener = nullptr;
    void* context = nullptr;
    float level = 0.0f;
};
// Entries are matched by position, so one added or left out shifts the meaning of those after it.
// The instance pointer is an Announcer behind an opaque type, and each entry that uses it casts it
// back.
const AudioComponentPlugInInterface kAnnouncerTable{
    AUDIO_COMPONENT_PLUGIN_INTERFACE_VERSION,
    [] { return reinterpret_cast<AudioComponentPlugInInstance*>(new Announcer()); },
    [](AudioComponentPlugInInstance* i) { delete reinterpret_cast<Announcer*>(i); },
    [](AudioComponentPlugInInstance*, double, uint32_t, uint32_t) -> int32_t { return 0; },
    [](AudioComponentPlugInInstance* i, float* const*, uint32_t, uint32_t) {
        auto* a = reinterpret_cast<Announcer*>(i);
        // Grows by 0.25 a render whatever the frame count. These steps are exact in a float, so
        // the tests can compare with ==: the first render announces 0.25, the fourth 1.0.
        a->level += 0.25f;
        // Called in the middle of the render, on whichever thread renders; index 0 is the
        // plug-in's one parameter.
        if (a->listener) a->listener(a->context, 0, a->level);
    },
    [](AudioComponentPlugInInstance*) -> uint32_t { return 1; },
    [](AudioComponentPlugInInstance*, uint32_t, char* buf, size_t size) -> size_t {
        std::snprintf(buf, size, "Level");
        // The length of "Level" without its terminator.
        return 5;
    },
    [](AudioComponentPlugInInstance* i, uint32_t) { return reinterpret_cast<Announcer*>(i)->level; },
    [](AudioComponentPlugInInstance* i, uint32_t, float v) { reinterpret_cast<Announcer*>(i)->level = v; },
    [](AudioComponentPlugInInstance* i, AudioComponentPlugInParameterListener listener, void* context) {
        reinterpret_cast<Announcer*>(i)->listener = listener;
        reinterpret_cast<Announcer*>(i)->context = context;
    },
    nullptr,
    nullptr,
    nullptr,
    nullptr,    nullptr,
    nullptr,
    nullptr,
};

OSStatus silence(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32, AudioBufferList* io) {
    for (UInt32 b = 0; b < io->mNumberBuffers; ++b) std::memset(io->mBuffers[b].mData, 0, io->mBuffers[b].mDataByteSize);
    return noErr;
}

// Registers before it looks the component up, and sets the input callback before initializing. The
// caller disposes the unit.
AudioUnit newAnnouncer() {
    const AudioComponentDescription d{kAudioUnitType_Effect, FourCC("Anno"), FourCC("Test"), 0, 0};
    AudioToolboxSimulation::registerComponent(d, "Test: Announcer", 1, &kAnnouncerTable);
    AudioUnit unit = nullptr;
    EXPECT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &d), &unit), noErr);
    AURenderCallbackStruct cb{&silence, nullptr};
    EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &cb, sizeof cb),
              noErr);
    EXPECT_EQ(AudioUnitInitialize(unit), noErr);
    return unit;
}

std::vector<float> left(512), right(512);  // made before any render thread runs

// Uses the stack and the buffers above, so it adds no allocation of its own to a counted render.
// Those buffers are shared, so two renders must not overlap.
OSStatus renderOnce(AudioUnit unit) {
    // AudioBufferList has room for one buffer; the added AudioBuffer holds the second channel.
    alignas(AudioBufferList) unsigned char storage[sizeof(AudioBufferList) + sizeof(AudioBuffer)];
    auto* list = reinterpret_cast<AudioBufferList*>(storage);
    list->mNumberBuffers = 2;
    // One channel of 512 four-byte floats, 2048 bytes.
    list->mBuffers[0] = {1, 512 * 4, left.data()};
    list->mBuffers[1] = {1, 512 * 4, right.data()};
    AudioTimeStamp time{};
    time.mFlags = kAudioTimeStampSampleTimeValid;
    AudioUnitRenderActionFlags flags = 0;
    return AudioUnitRender(unit, &flags, &time, 0, 512, list);
}

TEST_F(Listeners, AChangeOnTheRenderThreadReachesTheListenerWithoutAnAllocationThere) {
    AudioUnit unit = newAnnouncer();
    Recorder r;
    const AudioUnitParameter level{unit, 0, kAudioUnitScope_Global, 0};
    ASSERT_EQ(AUListenerAddParameter(parameterListener(r, 0.0f), nullptr, &level), noErr);

    std::thread render([&] {
        AllocationCounting::resetTotal();
        AllocationCounting::countOnThisThread(true);
        // The status is kept and checked after counting stops, so that the check's own allocations
        // are not counted.
        const OSStatus status = renderOnce(unit);
        AllocationCounting::countOnThisThread(false);
        EXPECT_EQ(status, noErr);
    });
    render.join();
    EXPECT_EQ(AllocationCounting::total(), 0);
    // Waits until the notice has left the render thread's queue for the listener; the loop pass
    // below then delivers it.
    ASSERT_TRUE(AudioToolboxSimulation::waitForParameterNotices());
    EXPECT_TRUE(r.notices.empty());  // the loop has not run
    run();
    ASSERT_EQ(r.notices.size(), 1u);
    EXPECT_EQ(r.notices[0].value, 0.25f);
    EXPECT_EQ(r.notices[0].parameter.mAudioUnit, unit);
    AudioComponentInstanceDispose(unit);
}

TEST_F(Listeners, AFullQueueDropsAndCountsAndTheRestArrive) {
    AudioUnit unit = newAnnouncer();
    Recorder r;
    const AudioUnitParameter level{unit, 0, kAudioUnitScope_Global, 0};
    ASSERT_EQ(AUListenerAddParameter(parameterListener(r, 0.0f), nullptr, &level), noErr);
    // Starts from an empty queue, or earlier notices would take up places and change the count
    // below.
    ASSERT_TRUE(AudioToolboxSimulation::waitForParameterNotices());
    // The count may already be above zero, so the test compares the difference.
    const uint64_t droppedBefore = AudioToolboxSimulation::droppedParameterNotices();
    AudioToolboxSimulation::holdParameterNotices(true);
    for (int i = 0; i < 1100; ++i) ASSERT_EQ(renderOnce(unit), noErr);
    EXPECT_EQ(AudioToolboxSimulation::droppedParameterNotices() - droppedBefore, 76u);  // 1024 fit
    AudioToolboxSimulation::holdParameterNotices(false);
    ASSERT_TRUE(AudioToolboxSimulation::waitForParameterNotices());
    run();
    ASSERT_EQ(r.notices.size(), 1u);  // merged: they came at one host time
    // The queue keeps the earliest notices and drops the late ones: the last value is that of
    // render 1024, which is 256, not the 275 of render 1100.
    EXPECT_EQ(r.notices[0].value, 1024 * 0.25f);
    AudioComponentInstanceDispose(unit);
}

}  // namespace
