// The application-side audio hardware stand-in: device list and defaults, listeners, IO procs
// on driven device clocks, drift, and aggregate devices.
#include "core-audio/AudioHardware.h"
#include "core-audio/Simulation.h"

#include "core-foundation/CFArray.h"
#include "core-foundation/CFDictionary.h"
#include "core-foundation/CFNumber.h"

#include "portable-core/tests/LockCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace sim = CoreAudioSimulation;

namespace {

// Builds an address on the main element. Tests that need wildcards spell out the struct
// themselves, because this helper fixes the element. The scope defaults to global, so stream and
// configuration queries must pass input or output explicitly.
AudioObjectPropertyAddress address(AudioObjectPropertySelector selector,
                                   AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal) {
    return {selector, scope, kAudioObjectPropertyElementMain};
}

// Reads the device list in the two usual steps: ask for the size in bytes, then fetch. With two
// devices the size is 8, so the vector gets 8 / 4 = 2 entries.
std::vector<AudioObjectID> devices() {
    const auto addr = address(kAudioHardwarePropertyDevices);
    UInt32 size = 0;
    EXPECT_EQ(AudioObjectGetPropertyDataSize(kAudioObjectSystemObject, &addr, 0, nullptr, &size), 0);
    std::vector<AudioObjectID> ids(size / 4);
    EXPECT_EQ(AudioObjectGetPropertyData(kAudioObjectSystemObject, &addr, 0, nullptr, &size, ids.data()), 0);
    // The second call writes back the bytes it really filled in, so trimming by that size drops
    // entries that were allocated but not answered. An empty list gives size 0 and an empty
    // vector.
    ids.resize(size / 4);
    return ids;
}

AudioObjectID defaultDevice(AudioObjectPropertySelector which) {
    const auto addr = address(which);
    // Starts from a value no test expects, so a call that leaves the variable untouched can't be
    // mistaken for kAudioDeviceUnknown, which is 0 and a valid answer when no device exists.
    AudioObjectID id = 0xFFFF;
    UInt32 size = sizeof id;
    EXPECT_EQ(AudioObjectGetPropertyData(kAudioObjectSystemObject, &addr, 0, nullptr, &size, &id), 0);
    return id;
}

// Records the notices a proc listener receives.
struct NoticeLog {
    std::mutex mutex;
    std::vector<std::pair<AudioObjectID, AudioObjectPropertySelector>> notices;
    std::vector<std::thread::id> threads;
    // Runs on the notification thread, so it appends under the log's mutex. One call may carry
    // several addresses: it adds one notice per address but one thread ID per call, so the two
    // vectors need not have the same length.
    static OSStatus proc(AudioObjectID object, UInt32 n, const AudioObjectPropertyAddress* addresses, void* data) {
        auto* log = static_cast<NoticeLog*>(data);
        std::lock_guard<std::mutex> lock(log->mutex);
        for (UInt32 i = 0; i < n; ++i) log->notices.emplace_back(object, addresses[i].mSelector);
        log->threads.push_back(std::this_thread::get_id());
        return 0;
    }
    // Answers the notices gathered since the previous take and empties the list, so consecutive
    // expectations don't see each other's notices. The thread IDs stay, which lets a test check
    // them all at its end.
    std::vector<std::pair<AudioObjectID, AudioObjectPropertySelector>> take() {
        // Must come before the lock: proc needs the same mutex to record a notice, so waiting
        // while holding it would block the very delivery being waited for.
        sim::waitForNotifications();
        std::lock_guard<std::mutex> lock(mutex);
        auto out = notices;
        notices.clear();
        return out;
    }
};
using Notice = std::pair<AudioObjectID, AudioObjectPropertySelector>;

class AudioHardwareTest : public ::testing::Test {
protected:
    // The simulation is process-wide state, so a test must not start from devices, listeners or
    // faults an earlier one left behind.
    void SetUp() override { sim::reset(); }
    void TearDown() override {
        sim::reset();
        // Puts the clock back for the next test. RealTimeClockRunsIOOnItsOwn doesn't choose a
        // clock itself and would sit out its time limit on a driven clock that nobody advances.
        sim::useRealTime();
    }
};

// Depends on the sample time and channel alone, so a test can recompute the expected value of any
// frame and compare with exact equality. Adding the channel to the phase makes channel 1 differ
// from channel 0, so swapped channels show up.
float tone(Float64 frame, UInt32 channel) { return float(0.25 * std::sin(frame * 0.0573 + channel)); }

// Copies the input it receives, with its sample time, into a preallocated record.
struct InputRecord {
    std::vector<float> frames;
    std::vector<Float64> times;
    std::mutex mutex;
    static OSStatus proc(AudioObjectID, const AudioTimeStamp*, const AudioBufferList* in, const AudioTimeStamp* inTime,
                         AudioBufferList*, const AudioTimeStamp*, void* data) {
        auto* r = static_cast<InputRecord*>(data);
        // The test thread may read the record while the device is still running, so the whole
        // append happens under the lock and a reader sees complete cycles.
        std::lock_guard<std::mutex> lock(r->mutex);
        const auto& b = in->mBuffers[0];
        const auto* f = static_cast<const float*>(b.mData);
        // The byte size covers interleaved floats: 512 mono frames are 2048 bytes, and 2048 / 4 /
        // 1 gives 512 again. A stereo buffer of the same length has 4096 bytes and divides by 2 as
        // well.
        const UInt32 frames = b.mDataByteSize / 4 / b.mNumberChannels;
        for (UInt32 i = 0; i < frames; ++i) {
            // Stores one time per frame but one sample per channel. For a mono device the two
            // vectors therefore share an index, which the bit-exact tone test relies on; with more
            // channels they would not.
            r->times.push_back(inTime->mSampleTime + i);
            for (UInt32 c = 0; c < b.mNumberChannels; ++c) r->frames.push_back(f[i * b.mNumberChannels + c]);
        }
        return 0;
    }
};

// Writes tone(outputTime + i) on every channel.
OSStatus toneOut(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                 AudioBufferList* out, const AudioTimeStamp* outTime, void*) {
    // Uses the output time rather than the input time, so captured frames reveal how far ahead of
    // the input a cycle plays. Only the first buffer is filled, which suits devices with a single
    // output stream.
    auto& b = out->mBuffers[0];
    auto* f = static_cast<float*>(b.mData);
    const UInt32 frames = b.mDataByteSize / 4 / b.mNumberChannels;
    for (UInt32 i = 0; i < frames; ++i)
        for (UInt32 c = 0; c < b.mNumberChannels; ++c) f[i * b.mNumberChannels + c] = tone(outTime->mSampleTime + i, c);
    return 0;
}

// An aggregate device description as callers build it: the sub-devices by UID in order, and the
// name, main sub-device and stacked flag when given. The caller releases it.
CFDictionaryRef aggregateDescription(const char* uid, std::initializer_list<const char*> subUIDs,
                                     const char* name = nullptr, const char* mainUID = nullptr, bool stacked = false) {
    // Returns a reference the caller owns. It is meant to be passed straight into set, which
    // releases it.
    auto text = [](const char* t) { return CFStringCreateWithCString(nullptr, t, kCFStringEncodingUTF8); };
    // Takes over the value: the dictionary's callbacks retain both key and value, so releasing
    // them here leaves the dictionary as the sole holder. Callers must pass a reference they own,
    // or the count drops one too far.
    auto set = [&text](CFMutableDictionaryRef d, const char* key, CFTypeRef value) {
        CFStringRef k = text(key);
        CFDictionarySetValue(d, k, value);
        CFRelease(k);
        CFRelease(value);
    };
    // The CFType callbacks make the dictionary retain and release its contents and compare keys by
    // content. The second part lets a lookup with another string of the same text find an entry.
    auto dictionary = [] {
        return CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    };
    CFMutableDictionaryRef description = dictionary();
    set(description, kAudioAggregateDeviceUIDKey, text(uid));
    if (name) set(description, kAudioAggregateDeviceNameKey, text(name));
    // Keeps the sub-devices in argument order, which matters to an aggregate that is not stacked:
    // the first sub-device gets the first channels. The list itself is handed over to set further
    // down.
    CFMutableArrayRef list = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (const char* sub : subUIDs) {
        CFMutableDictionaryRef entry = dictionary();
        set(entry, kAudioSubDeviceUIDKey, text(sub));
        CFArrayAppendValue(list, entry);
        // The array has retained the entry, so this gives up the creating reference; without it
        // each sub-device entry would leak.
        CFRelease(entry);
    }
    set(description, kAudioAggregateDeviceSubDeviceListKey, list);
    // A null name or main UID leaves its key out altogether instead of storing an empty value, so
    // tests can also describe an aggregate with no main sub-device named.
    if (mainUID) set(description, kAudioAggregateDeviceMainSubDeviceKey, text(mainUID));
    // kCFBooleanTrue is a shared constant this code doesn't own. The extra retain balances the
    // release in set.
    if (stacked) set(description, kAudioAggregateDeviceIsStackedKey, CFRetain(kCFBooleanTrue));
    return description;
}

}  // namespace

TEST_F(AudioHardwareTest, DeviceListAndDefaultsFollowHotPlug) {
    NoticeLog log;
    const auto devs = address(kAudioHardwarePropertyDevices);
    const auto out = address(kAudioHardwarePropertyDefaultOutputDevice);
    const auto in = address(kAudioHardwarePropertyDefaultInputDevice);
    // All three listeners write to one log, so the comparisons below check the order between
    // different properties as well as which of them fired.
    ASSERT_EQ(AudioObjectAddPropertyListener(kAudioObjectSystemObject, &devs, NoticeLog::proc, &log), 0);
    ASSERT_EQ(AudioObjectAddPropertyListener(kAudioObjectSystemObject, &out, NoticeLog::proc, &log), 0);
    ASSERT_EQ(AudioObjectAddPropertyListener(kAudioObjectSystemObject, &in, NoticeLog::proc, &log), 0);
    EXPECT_EQ(defaultDevice(kAudioHardwarePropertyDefaultOutputDevice), kAudioDeviceUnknown);

    const AudioObjectID speakers = sim::addDevice(sim::builtInSpeakers());
    // Object 1 is the system object. The first output device also becomes the default, so the list
    // notice is followed by one for the default output; nothing arrives for the default input, as
    // these speakers bring no input.
    EXPECT_EQ(log.take(), (std::vector<Notice>{{1, kAudioHardwarePropertyDevices}, {1, kAudioHardwarePropertyDefaultOutputDevice}}));
    const AudioObjectID phones = sim::addDevice(sim::headphones());
    // A default already exists, so a second output device changes the list and nothing else.
    EXPECT_EQ(log.take(), (std::vector<Notice>{{1, kAudioHardwarePropertyDevices}}));
    EXPECT_EQ(devices(), (std::vector<AudioObjectID>{speakers, phones}));
    EXPECT_EQ(defaultDevice(kAudioHardwarePropertyDefaultOutputDevice), speakers);

    ASSERT_TRUE(sim::setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, phones));
    EXPECT_EQ(log.take(), (std::vector<Notice>{{1, kAudioHardwarePropertyDefaultOutputDevice}}));
    EXPECT_TRUE(sim::setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, phones));
    EXPECT_TRUE(log.take().empty());  // no change, no notice
    EXPECT_FALSE(sim::setDefaultDevice(kAudioHardwarePropertyDefaultInputDevice, phones));  // no input stream

    // The alive listener sits on the device that is about to go away. It has a log of its own so
    // that its position relative to the system object's notices doesn't matter.
    NoticeLog deviceLog;
    const auto alive = address(kAudioDevicePropertyDeviceIsAlive);
    AudioObjectAddPropertyListener(phones, &alive, NoticeLog::proc, &deviceLog);
    ASSERT_TRUE(sim::removeDevice(phones));
    // The headphones were the default, so their removal changes two properties. The default falls
    // back to the remaining speakers, as the query below confirms.
    EXPECT_EQ(log.take(), (std::vector<Notice>{{1, kAudioHardwarePropertyDevices}, {1, kAudioHardwarePropertyDefaultOutputDevice}}));
    EXPECT_EQ(deviceLog.take(), (std::vector<Notice>{{phones, kAudioDevicePropertyDeviceIsAlive}}));
    EXPECT_EQ(defaultDevice(kAudioHardwarePropertyDefaultOutputDevice), speakers);

    const AudioObjectID mic = sim::addDevice(sim::usbMicrophone());
    EXPECT_EQ(log.take(), (std::vector<Notice>{{1, kAudioHardwarePropertyDevices}, {1, kAudioHardwarePropertyDefaultInputDevice}}));
    EXPECT_EQ(defaultDevice(kAudioHardwarePropertyDefaultInputDevice), mic);
    // take never clears the thread IDs, so this covers every delivery since the test began, not
    // just the last one.
    for (const auto& t : log.threads) EXPECT_NE(t, std::this_thread::get_id());  // the notification thread
}

TEST_F(AudioHardwareTest, DevicesDescribeThemselves) {
    sim::DeviceSpec spec = sim::usbMicrophone("Kestrane Mic", "kestrane-mic");
    // The spec's default offset is 0, so a nonzero value is needed to show that the answer comes
    // from the device's own settings.
    spec.safetyOffset = 24;
    const AudioObjectID mic = sim::addDevice(spec);
    CFStringRef text = nullptr;
    UInt32 size = sizeof text;
    const auto name = address(kAudioObjectPropertyName);
    ASSERT_EQ(AudioObjectGetPropertyData(mic, &name, 0, nullptr, &size, &text), 0);
    EXPECT_TRUE(CFEqual(text, CFSTR("Kestrane Mic")));
    // A string property hands the caller a reference it owns, so each successful read needs one
    // release.
    CFRelease(text);
    UInt32 value = 0;
    // The size is both input and output: it tells the room available and comes back as the bytes
    // written. It still holds the size of a pointer from the name query, so it has to be set again
    // for a 4-byte value.
    size = 4;
    const auto transport = address(kAudioDevicePropertyTransportType);
    AudioObjectGetPropertyData(mic, &transport, 0, nullptr, &size, &value);
    EXPECT_EQ(value, UInt32(kAudioDeviceTransportTypeUSB));
    const auto offset = address(kAudioDevicePropertySafetyOffset, kAudioObjectPropertyScopeInput);
    AudioObjectGetPropertyData(mic, &offset, 0, nullptr, &size, &value);
    EXPECT_EQ(value, 24u);
    const auto inStreams = address(kAudioDevicePropertyStreams, kAudioObjectPropertyScopeInput);
    const auto outStreams = address(kAudioDevicePropertyStreams, kAudioObjectPropertyScopeOutput);
    AudioObjectGetPropertyDataSize(mic, &inStreams, 0, nullptr, &size);
    // Stream lists are measured in bytes: 4 is one stream ID on the input side, and the 0 below
    // means that the output side has none.
    EXPECT_EQ(size, 4u);
    AudioObjectGetPropertyDataSize(mic, &outStreams, 0, nullptr, &size);
    EXPECT_EQ(size, 0u);
    const auto term = address(kAudioStreamPropertyTerminalType, kAudioObjectPropertyScopeOutput);
    // The terminal type belongs to a stream object, not to the device. The device exists, so the
    // answer is an unknown property rather than a bad object, the error that the nonexistent
    // object gets at the end.
    EXPECT_EQ(AudioObjectGetPropertyData(mic, &term, 0, nullptr, &size, &value), kAudioHardwareUnknownPropertyError);
    const auto config = address(kAudioDevicePropertyStreamConfiguration, kAudioObjectPropertyScopeInput);
    // AudioBufferList has a variable length and contains pointers, hence raw bytes with 8-byte
    // alignment. With 8-byte pointers one buffer needs 8 + 16 = 24 bytes, so 64 leaves room for a
    // few.
    alignas(8) UInt8 buffer[64];
    size = sizeof buffer;
    ASSERT_EQ(AudioObjectGetPropertyData(mic, &config, 0, nullptr, &size, buffer), 0);
    EXPECT_EQ(reinterpret_cast<AudioBufferList*>(buffer)->mNumberBuffers, 1u);
    EXPECT_EQ(reinterpret_cast<AudioBufferList*>(buffer)->mBuffers[0].mNumberChannels, 1u);

    CFStringRef uid = CFSTR("kestrane-mic");
    AudioObjectID found = 0;
    size = 4;
    const auto translate = address(kAudioHardwarePropertyTranslateUIDToDevice);
    // The UID travels as the qualifier: the address and size of the CFStringRef variable itself,
    // not of its text.
    ASSERT_EQ(AudioObjectGetPropertyData(kAudioObjectSystemObject, &translate, sizeof uid, &uid, &size, &found), 0);
    EXPECT_EQ(found, mic);

    // An injected failure belongs to one object and selector. The next query, on an ID that no
    // device has, therefore still gets the ordinary bad-object error instead of this one.
    sim::failProperty(mic, kAudioObjectPropertyName, kAudioHardwareUnspecifiedError);
    size = sizeof text;
    EXPECT_EQ(AudioObjectGetPropertyData(mic, &name, 0, nullptr, &size, &text), kAudioHardwareUnspecifiedError);
    EXPECT_EQ(AudioObjectGetPropertyData(4242, &name, 0, nullptr, &size, &text), kAudioHardwareBadObjectError);
}

TEST_F(AudioHardwareTest, ListenersFireOnTheirChangesOnly) {
    const AudioObjectID speakers = sim::addDevice(sim::builtInSpeakers());
    const auto streams = address(kAudioDevicePropertyStreams, kAudioObjectPropertyScopeOutput);
    AudioObjectID stream = 0;
    UInt32 size = 4;
    ASSERT_EQ(AudioObjectGetPropertyData(speakers, &streams, 0, nullptr, &size, &stream), 0);
    // Lets the notices caused by adding the device go out before any listener is registered, so
    // that the logs below start with the changes this test makes.
    sim::waitForNotifications();

    NoticeLog rateLog, formatLog, everything, removed;
    const auto rate = address(kAudioDevicePropertyNominalSampleRate);
    const auto format = address(kAudioStreamPropertyPhysicalFormat);
    // Matches any property of the device it is registered on. Object IDs have no wildcard, so
    // changes on the device's stream stay out of this log.
    const AudioObjectPropertyAddress any{kAudioObjectPropertySelectorWildcard, kAudioObjectPropertyScopeWildcard,
                                         kAudioObjectPropertyElementWildcard};
    AudioObjectAddPropertyListener(speakers, &rate, NoticeLog::proc, &rateLog);
    AudioObjectAddPropertyListener(stream, &format, NoticeLog::proc, &formatLog);
    AudioObjectAddPropertyListener(speakers, &any, NoticeLog::proc, &everything);
    AudioObjectAddPropertyListener(speakers, &rate, NoticeLog::proc, &removed);
    // This registration differs from rateLog's in its client data alone. Removal has to match that
    // too: taking out the wrong one would silence rateLog and leave this log receiving notices.
    ASSERT_EQ(AudioObjectRemovePropertyListener(speakers, &rate, NoticeLog::proc, &removed), 0);
    std::atomic<int> blockCalls{0}, queuedCalls{0};
    auto block = std::make_shared<const std::function<void(UInt32, const AudioObjectPropertyAddress*)>>(
        [&](UInt32, const AudioObjectPropertyAddress*) { ++blockCalls; });
    auto queued = std::make_shared<const std::function<void(UInt32, const AudioObjectPropertyAddress*)>>(
        [&](UInt32, const AudioObjectPropertyAddress*) { ++queuedCalls; });
    AudioObjectAddPropertyListenerBlock(speakers, &rate, nullptr, block);
    // The same change goes out over both routes, a block without a queue and one with a dispatch
    // queue, so each has its own counter.
    AudioObjectAddPropertyListenerBlock(speakers, &rate, dispatch_get_global_queue(0, 0), queued);

    UInt32 frames = 256;
    const auto bufferSize = address(kAudioDevicePropertyBufferFrameSize);
    ASSERT_EQ(AudioObjectSetPropertyData(speakers, &bufferSize, 0, nullptr, 4, &frames), 0);
    Float64 newRate = 96000.0;
    ASSERT_EQ(AudioObjectSetPropertyData(speakers, &rate, 0, nullptr, 8, &newRate), 0);
    // Setting the current value again succeeds but must not notify, which is why each rate
    // expectation below lists a single notice.
    ASSERT_EQ(AudioObjectSetPropertyData(speakers, &rate, 0, nullptr, 8, &newRate), 0);  // unchanged
    Float64 odd = 12345.0;
    // 12345 is not among the device's available rates. The refusal must leave the rate alone and
    // send nothing, or the logs below would hold a second rate notice.
    EXPECT_EQ(AudioObjectSetPropertyData(speakers, &rate, 0, nullptr, 8, &odd), kAudioHardwareIllegalOperationError);

    EXPECT_EQ(rateLog.take(), (std::vector<Notice>{{speakers, kAudioDevicePropertyNominalSampleRate}}));
    // Nobody set the stream's format directly. It changes because the streams follow the device's
    // nominal rate.
    EXPECT_EQ(formatLog.take(), (std::vector<Notice>{{stream, kAudioStreamPropertyPhysicalFormat}}));
    EXPECT_EQ(everything.take(), (std::vector<Notice>{{speakers, kAudioDevicePropertyBufferFrameSize},
                                                      {speakers, kAudioDevicePropertyNominalSampleRate}}));
    EXPECT_TRUE(removed.take().empty());
    // The counters are read after the takes above, whose wait must have covered the blocks as
    // well, including the one that runs on a dispatch queue.
    EXPECT_EQ(blockCalls.load(), 1);
    EXPECT_EQ(queuedCalls.load(), 1);

    // Registration failures can be injected.
    NoticeLog refused;
    sim::failListener(kAudioObjectSystemObject, kAudioHardwarePropertyDevices, kAudioHardwareUnspecifiedError);
    const auto devs = address(kAudioHardwarePropertyDevices);
    EXPECT_EQ(AudioObjectAddPropertyListener(kAudioObjectSystemObject, &devs, NoticeLog::proc, &refused),
              kAudioHardwareUnspecifiedError);
    // Changes the device list, so a listener that had been registered in spite of the reported
    // error would now be called.
    sim::addDevice(sim::headphones());
    EXPECT_TRUE(refused.take().empty());
    sim::failListener(kAudioObjectSystemObject, kAudioHardwarePropertyDevices, 0);

    // A format change made by the hardware reaches the stream's listeners.
    AudioStreamBasicDescription f{};
    size = sizeof f;
    AudioObjectGetPropertyData(stream, &format, 0, nullptr, &size, &f);
    EXPECT_EQ(f.mSampleRate, 96000.0);
    f.mSampleRate = 44100.0;
    // The opposite direction to the earlier rate change: the stream's format is altered and the
    // device's nominal rate follows, so both logs expect a notice.
    ASSERT_TRUE(sim::changeStreamFormat(stream, f));
    EXPECT_EQ(formatLog.take(), (std::vector<Notice>{{stream, kAudioStreamPropertyPhysicalFormat}}));
    EXPECT_EQ(rateLog.take(), (std::vector<Notice>{{speakers, kAudioDevicePropertyNominalSampleRate}}));
    Float64 nominal = 0;
    size = sizeof nominal;
    ASSERT_EQ(AudioObjectGetPropertyData(speakers, &rate, 0, nullptr, &size, &nominal), 0);
    EXPECT_EQ(nominal, 44100.0);
    ASSERT_TRUE(sim::changeStreamFormat(stream, f));  // the same format again: nothing changed
    EXPECT_TRUE(formatLog.take().empty());
    EXPECT_TRUE(rateLog.take().empty());

    // While the device runs its IO thread keeps its channel count.
    ASSERT_EQ(AudioDeviceStart(speakers, nullptr), 0);
    AudioStreamBasicDescription wider = f;
    wider.mChannelsPerFrame = 4;
    // Keeps the format consistent: 4 interleaved float channels are 4 * 4 = 16 bytes per frame,
    // and linear PCM has one frame per packet.
    wider.mBytesPerFrame = wider.mBytesPerPacket = 16;
    EXPECT_FALSE(sim::changeStreamFormat(stream, wider));
    ASSERT_EQ(AudioDeviceStop(speakers, nullptr), 0);
    EXPECT_TRUE(sim::changeStreamFormat(stream, wider));
    // One notice for two attempts: the change refused while the device was running must not have
    // announced anything.
    EXPECT_EQ(formatLog.take(), (std::vector<Notice>{{stream, kAudioStreamPropertyPhysicalFormat}}));
}

// A gate a listener waits at on the notice thread (bounded, so a fault fails instead of hanging).
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, open = false, left = false;
    static OSStatus proc(AudioObjectID, UInt32, const AudioObjectPropertyAddress*, void* data) {
        auto* g = static_cast<Gate*>(data);
        std::unique_lock<std::mutex> lock(g->mutex);
        g->entered = true;
        g->changed.notify_all();
        // Waiting gives up the mutex, so release can take it and open the gate. The predicate also
        // covers a gate opened before the listener arrives, which then passes at once.
        g->changed.wait_for(lock, std::chrono::seconds(10), [g] { return g->open; });
        // Set as the last thing before returning, so a true value tells another thread that the
        // call has done all its work.
        g->left = true;
        return 0;
    }
    bool waitEntered() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [this] { return entered; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};

TEST_F(AudioHardwareTest, RemovedListenerIsNeverCalledAgain) {
    const AudioObjectID speakers = sim::addDevice(sim::builtInSpeakers());
    sim::waitForNotifications();
    const auto rate = address(kAudioDevicePropertyNominalSampleRate);
    const auto bufferSize = address(kAudioDevicePropertyBufferFrameSize);

    // Notices queued behind a slow listener are dropped once their listener is removed: its
    // client data may be gone by then.
    Gate gate;
    NoticeLog late;
    std::atomic<int> blockCalls{0};
    auto block = std::make_shared<const std::function<void(UInt32, const AudioObjectPropertyAddress*)>>(
        [&](UInt32, const AudioObjectPropertyAddress*) { ++blockCalls; });
    // The gate listens to a property of its own, the buffer size. The notice thread can then be
    // held by one change while rate changes pile up behind it.
    ASSERT_EQ(AudioObjectAddPropertyListener(speakers, &bufferSize, Gate::proc, &gate), 0);
    ASSERT_EQ(AudioObjectAddPropertyListener(speakers, &rate, NoticeLog::proc, &late), 0);
    ASSERT_EQ(AudioObjectAddPropertyListenerBlock(speakers, &rate, nullptr, block), 0);
    UInt32 frames = 256;
    ASSERT_EQ(AudioObjectSetPropertyData(speakers, &bufferSize, 0, nullptr, 4, &frames), 0);
    // The rate must not change before the notice thread is stuck in the gate; otherwise its
    // notices could be delivered before the listeners are removed.
    ASSERT_TRUE(gate.waitEntered());
    // Each rate differs from the one before it, so each set is a real change that queues a notice
    // for both listeners.
    for (Float64 r : {96000.0, 44100.0, 48000.0})
        ASSERT_EQ(AudioObjectSetPropertyData(speakers, &rate, 0, nullptr, 8, &r), 0);
    ASSERT_EQ(AudioObjectRemovePropertyListener(speakers, &rate, NoticeLog::proc, &late), 0);
    ASSERT_EQ(AudioObjectRemovePropertyListenerBlock(speakers, &rate, nullptr, block), 0);
    // Opens the gate after both removals. The queued notices are handled only now, when their
    // listeners are gone, and take then waits until the queue has drained.
    gate.release();
    EXPECT_TRUE(late.take().empty());
    EXPECT_EQ(blockCalls.load(), 0);

    // Removing a listener while its notice is being delivered returns after the call has ended.
    Gate running;
    ASSERT_EQ(AudioObjectAddPropertyListener(speakers, &rate, Gate::proc, &running), 0);
    // The loop above ended at 48000, so 96000 is a change and a notice is certain to reach the
    // second gate.
    Float64 r = 96000.0;
    ASSERT_EQ(AudioObjectSetPropertyData(speakers, &rate, 0, nullptr, 8, &r), 0);
    ASSERT_TRUE(running.waitEntered());
    std::atomic<bool> removed{false}, leftBeforeReturn{false};
    // Removal has to wait for the running call, and that call waits for the gate. Removing from a
    // second thread leaves this one free to open it; on a single thread the call would sit out its
    // ten seconds.
    std::thread remover([&] {
        EXPECT_EQ(AudioObjectRemovePropertyListener(speakers, &rate, Gate::proc, &running), 0);
        std::lock_guard<std::mutex> lock(running.mutex);
        // Read right after the removal returned, under the mutex the listener used to set it.
        // False here would mean that removal came back while the listener still had work to do
        // with its client data.
        leftBeforeReturn = running.left;
        removed = true;
    });
    running.release();
    remover.join();
    EXPECT_TRUE(removed.load());
    EXPECT_TRUE(leftBeforeReturn.load());
    // The gate is a local variable, so its listener must be gone before the test returns and the
    // variable dies. The second gate's listener was removed by the thread above.
    AudioObjectRemovePropertyListener(speakers, &bufferSize, Gate::proc, &gate);
}

TEST_F(AudioHardwareTest, ToneFedIntoAMicrophoneComesOutOfAnIOProcBitExact) {
    auto run = [] {
        // Starts each run from an empty system. The fixture resets just once per test, and the
        // second run must not inherit the first one's device or position.
        sim::reset();
        sim::useDrivenClock();
        const AudioObjectID mic = sim::addDevice(sim::usbMicrophone());
        sim::feedInput(mic, [](float* frames, UInt32 count, UInt32 channels, Float64 sampleTime) {
            for (UInt32 i = 0; i < count; ++i)
                for (UInt32 c = 0; c < channels; ++c) frames[i * channels + c] = tone(sampleTime + i, c);
        });
        auto record = std::make_unique<InputRecord>();
        // Room for a full second, more than the 23552 mono samples this run yields, so appending
        // on the IO thread never has to reallocate.
        record->frames.reserve(48000);
        record->times.reserve(48000);
        AudioDeviceIOProcID id = nullptr;
        EXPECT_EQ(AudioDeviceCreateIOProcID(mic, InputRecord::proc, record.get(), &id), 0);
        EXPECT_EQ(AudioDeviceStart(mic, id), 0);
        EXPECT_TRUE(sim::advanceClock(500'000'000ull));  // half a second at 48 kHz
        EXPECT_EQ(AudioDeviceStop(mic, id), 0);
        EXPECT_EQ(AudioDeviceDestroyIOProcID(mic, id), 0);
        // Half a second is 24000 frames, or 46.875 buffers. The unfinished cycle doesn't run,
        // which leaves 46 cycles and 46 * 512 = 23552 frames.
        EXPECT_EQ(sim::ioCycles(mic), 46u);  // 24000 frames / 512
        return record;
    };
    auto first = run();
    ASSERT_EQ(first->frames.size(), 46u * 512u);
    // Compares each sample with the tone at its own recorded time, without tolerance, so a shift
    // by a single frame or any conversion on the way would fail.
    for (size_t i = 0; i < first->frames.size(); ++i)
        ASSERT_EQ(first->frames[i], tone(first->times[i], 0)) << "frame " << i;
    auto second = run();
    EXPECT_EQ(first->frames, second->frames);  // the driven clock makes every run the same
    EXPECT_EQ(first->times, second->times);
}

// Cycles of several devices due in one step run one after another in device order, however
// the threads are scheduled: here the first device is held up at the start of some cycles.
TEST_F(AudioHardwareTest, CyclesDueTogetherRunInDeviceOrder) {
    sim::useDrivenClock();
    struct Order {
        std::mutex mutex;
        std::vector<AudioObjectID> calls;
        static OSStatus proc(AudioObjectID device, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                             AudioBufferList*, const AudioTimeStamp*, void* data) {
            auto* order = static_cast<Order*>(data);
            std::lock_guard<std::mutex> lock(order->mutex);
            order->calls.push_back(device);
            return 0;
        }
    } order;
    const AudioObjectID speakers = sim::addDevice(sim::builtInSpeakers());
    const AudioObjectID mic = sim::addDevice(sim::usbMicrophone());
    const AudioObjectID phones = sim::addDevice(sim::headphones());
    // Device order here means ascending IDs. The expected sequence depends on it, so the test
    // states it instead of assuming it.
    ASSERT_LT(speakers, mic);
    ASSERT_LT(mic, phones);
    // Shared ownership, because the hook stays installed until the fixture's reset, which runs
    // after the test's local variables are gone.
    auto held = std::make_shared<std::atomic<int>>(0);
    sim::onEveryCycle(speakers, [held] {
        // Sleeps on the even calls: the first, third, fifth and so on. In those cycles the other
        // two devices are ready first and would overtake if the order depended on thread
        // scheduling.
        if (held->fetch_add(1) % 2 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    std::vector<AudioDeviceIOProcID> ids;
    for (AudioObjectID device : {phones, mic, speakers}) {  // started in the opposite order
        AudioDeviceIOProcID id = nullptr;
        ASSERT_EQ(AudioDeviceCreateIOProcID(device, Order::proc, &order, &id), 0);
        ids.push_back(id);
    }
    // The list repeats the order in which the IDs were created, so ids[i] belongs to the i-th
    // device here and in the stop loop.
    for (size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(AudioDeviceStart(std::vector{phones, mic, speakers}[i], ids[i]), 0);
    ASSERT_TRUE(sim::advanceClock(100'000'000ull));  // nine cycles of 512 frames
    for (size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(AudioDeviceStop(std::vector{phones, mic, speakers}[i], ids[i]), 0);
    std::vector<AudioObjectID> expected;
    // 100 ms are 4800 frames, and 4800 / 512 = 9.375, so each device runs nine cycles and 27 calls
    // are expected in all.
    for (int cycle = 0; cycle < 9; ++cycle) expected.insert(expected.end(), {speakers, mic, phones});
    EXPECT_EQ(order.calls, expected);
}

TEST_F(AudioHardwareTest, OutputDeviceCapturesWhatItsIOProcsPlay) {
    sim::useDrivenClock();
    const AudioObjectID speakers = sim::addDevice(sim::builtInSpeakers());
    sim::captureOutput(speakers, 4096);
    AudioDeviceIOProcID id = nullptr;
    ASSERT_EQ(AudioDeviceCreateIOProcID(speakers, toneOut, nullptr, &id), 0);
    AudioTimeStamp time{};
    EXPECT_EQ(AudioDeviceGetCurrentTime(speakers, &time), kAudioHardwareNotRunningError);
    ASSERT_EQ(AudioDeviceStart(speakers, id), 0);
    ASSERT_TRUE(sim::advanceClock(100'000'000ull));
    ASSERT_EQ(AudioDeviceStop(speakers, id), 0);
    const auto played = sim::capturedOutput(speakers);
    // The limit counts frames, the result counts samples. Nine cycles play 4608 frames, so the
    // capture fills up during the ninth and drops the rest.
    ASSERT_EQ(played.size(), 4096u * 2);  // kept up to the capture's size
    // The first cycle covers frames 0..511 and plays them for output time 512.
    for (size_t f = 0; f < 4096; ++f)
        for (UInt32 c = 0; c < 2; ++c) ASSERT_EQ(played[f * 2 + c], tone(512.0 + f, c)) << f;
}

// Render threads ask for both devices' times every cycle: the answer takes no lock, and it
// follows starts, stops, rate changes and removal.
TEST_F(AudioHardwareTest, CurrentTimeIsReadWithoutALockAndFollowsTheClock) {
    sim::useDrivenClock();
    const AudioObjectID a = sim::addDevice(sim::builtInSpeakers("A", "a"));
    const AudioObjectID b = sim::addDevice(sim::headphones("B", "b"));
    ASSERT_EQ(AudioDeviceStart(a, nullptr), 0);
    ASSERT_EQ(AudioDeviceStart(b, nullptr), 0);
    ASSERT_TRUE(sim::advanceClock(1'000'000'000ull, 10'000'000ull));
    AudioTimeStamp ta{}, tb{};
    {
        // Counts locks while in scope. Warm-up and clock steps stay outside, so the count covers
        // just the 200 time queries.
        LockCounter locks;
        for (int i = 0; i < 100; ++i) {
            ASSERT_EQ(AudioDeviceGetCurrentTime(a, &ta), 0);
            ASSERT_EQ(AudioDeviceGetCurrentTime(b, &tb), 0);
        }
        // Counting isn't available in all builds. The queries run either way; the count is checked
        // where it means something.
        if (LockCounting::available()) {
            EXPECT_EQ(locks.count(), 0);
        }
    }
    EXPECT_DOUBLE_EQ(ta.mSampleTime, 48000.0);
    EXPECT_DOUBLE_EQ(tb.mSampleTime, 48000.0);
    sim::setRateScalar(b, 1.001);
    ASSERT_TRUE(sim::advanceClock(1'000'000'000ull, 10'000'000ull));
    ASSERT_EQ(AudioDeviceGetCurrentTime(b, &tb), 0);
    // The new scalar applies from now on and doesn't rescale what has passed: 48000 frames from
    // the first second plus 48000 * 1.001 = 48048 from the second.
    EXPECT_NEAR(tb.mSampleTime, 48000.0 + 48048.0, 1e-6);
    EXPECT_EQ(tb.mRateScalar, 1.001);
    ASSERT_EQ(AudioDeviceStop(a, nullptr), 0);
    EXPECT_EQ(AudioDeviceGetCurrentTime(a, &ta), kAudioHardwareNotRunningError);
    ASSERT_TRUE(sim::removeDevice(b));
    // The device was still running when it was removed, so the answer must change from a time to a
    // bad device, not to the not-running error a stopped one gives.
    EXPECT_EQ(AudioDeviceGetCurrentTime(b, &tb), kAudioHardwareBadDeviceError);
}

TEST_F(AudioHardwareTest, DevicesWithDifferentRateScalarsDrift) {
    sim::useDrivenClock();
    const AudioObjectID a = sim::addDevice(sim::builtInSpeakers("A", "a"));
    const AudioObjectID b = sim::addDevice(sim::headphones("B", "b"));
    sim::setRateScalar(b, 1.001);
    ASSERT_EQ(AudioDeviceStart(a, nullptr), 0);
    ASSERT_EQ(AudioDeviceStart(b, nullptr), 0);
    ASSERT_TRUE(sim::advanceClock(10'000'000'000ull, 10'000'000ull));  // ten seconds
    AudioTimeStamp ta{}, tb{};
    ASSERT_EQ(AudioDeviceGetCurrentTime(a, &ta), 0);
    ASSERT_EQ(AudioDeviceGetCurrentTime(b, &tb), 0);
    EXPECT_DOUBLE_EQ(ta.mSampleTime, 480000.0);
    // After ten seconds the faster device stands at 480480 frames against 480000. The tolerance
    // covers rounding in the product with 1.001.
    EXPECT_NEAR(tb.mSampleTime - ta.mSampleTime, 480.0, 1e-6);
    EXPECT_EQ(ta.mRateScalar, 1.0);
    EXPECT_EQ(tb.mRateScalar, 1.001);
    EXPECT_EQ(sim::ioCycles(a), 937u);  // 480000 / 512
    // Cycles follow each device's own clock: 480480 / 512 = 938.4 completes one more cycle than
    // 480000 / 512 = 937.5.
    EXPECT_EQ(sim::ioCycles(b), 938u);  // 480480 / 512
    AudioDeviceStop(a, nullptr);
    AudioDeviceStop(b, nullptr);
}

TEST_F(AudioHardwareTest, AggregateDeviceIsCreatedFoundAndDestroyed) {
    sim::useDrivenClock();
    const AudioObjectID main = sim::addDevice(sim::builtInSpeakers("Main", "main-out"));
    const AudioObjectID second = sim::addDevice(sim::headphones("Second", "second-out"));
    NoticeLog log;
    const auto devs = address(kAudioHardwarePropertyDevices);
    AudioObjectAddPropertyListener(kAudioObjectSystemObject, &devs, NoticeLog::proc, &log);

    CFDictionaryRef description = aggregateDescription("com.norvane.tessaro.aggregateoutput", {"main-out", "second-out"},
                                                       "Tessaro Aggregate Output", "main-out", true);

    AudioObjectID aggregate = 0;
    ASSERT_EQ(AudioHardwareCreateAggregateDevice(description, &aggregate), 0);
    // Passes the same output variable again. The refused call must leave it alone, since the rest
    // of the test uses it as the ID of the first aggregate.
    EXPECT_EQ(AudioHardwareCreateAggregateDevice(description, &aggregate), kAudioHardwareIllegalOperationError);  // same UID
    CFRelease(description);
    // One notice for two creation attempts: the refused one didn't change the list.
    EXPECT_EQ(log.take(), (std::vector<Notice>{{1, kAudioHardwarePropertyDevices}}));
    EXPECT_EQ(devices(), (std::vector<AudioObjectID>{main, second, aggregate}));

    CFStringRef uid = CFSTR("com.norvane.tessaro.aggregateoutput");
    AudioObjectID found = 0;
    UInt32 size = 4;
    const auto translate = address(kAudioHardwarePropertyTranslateUIDToDevice);
    ASSERT_EQ(AudioObjectGetPropertyData(kAudioObjectSystemObject, &translate, sizeof uid, &uid, &size, &found), 0);
    EXPECT_EQ(found, aggregate);
    UInt32 value = 0;
    const auto cls = address(kAudioObjectPropertyClass);
    AudioObjectGetPropertyData(aggregate, &cls, 0, nullptr, &size, &value);
    EXPECT_EQ(value, UInt32(kAudioAggregateDeviceClassID));
    // Offers room for four IDs (16 bytes) and trims to what came back: 8 bytes, so two IDs.
    std::vector<AudioObjectID> active(4);
    size = 16;
    const auto activeAddr = address(kAudioAggregateDevicePropertyActiveSubDeviceList);
    ASSERT_EQ(AudioObjectGetPropertyData(aggregate, &activeAddr, 0, nullptr, &size, active.data()), 0);
    active.resize(size / 4);
    EXPECT_EQ(active, (std::vector<AudioObjectID>{main, second}));

    // Stacked: both sub-devices play the same frames, on the main sub-device's clock.
    sim::captureOutput(main, 1024);
    sim::captureOutput(second, 1024);
    AudioDeviceIOProcID id = nullptr;
    ASSERT_EQ(AudioDeviceCreateIOProcID(aggregate, toneOut, nullptr, &id), 0);
    ASSERT_EQ(AudioDeviceStart(aggregate, id), 0);
    ASSERT_TRUE(sim::advanceClock(50'000'000ull));
    ASSERT_EQ(AudioDeviceStop(aggregate, id), 0);
    // 50 ms are 2400 frames, so four cycles play 2048 frames and the capture stops at 1024 frames
    // of two channels, 2048 samples.
    EXPECT_EQ(sim::capturedOutput(main).size(), 2048u);
    EXPECT_EQ(sim::capturedOutput(main), sim::capturedOutput(second));

    // Destroyed through the HAL plug-in object, found by its bundle identifier.
    CFStringRef bundle = CFSTR(kAudioHardwarePlugInBundleID);
    AudioObjectID plugIn = 0;
    // The translation holds pointers to the input and the output. The plug-in's ID therefore
    // arrives in plugIn, while the struct itself comes back with the same pointers.
    AudioValueTranslation translation{&bundle, sizeof bundle, &plugIn, sizeof plugIn};
    size = sizeof translation;
    const auto pibi = address(kAudioHardwarePropertyPlugInForBundleID);
    ASSERT_EQ(AudioObjectGetPropertyData(kAudioObjectSystemObject, &pibi, 0, nullptr, &size, &translation), 0);
    ASSERT_NE(plugIn, 0u);
    const auto destroy = address(kAudioPlugInDestroyAggregateDevice);
    ASSERT_EQ(AudioObjectGetPropertyDataSize(plugIn, &destroy, 0, nullptr, &size), 0);
    AudioObjectID victim = aggregate;
    // Destroying is a property read with a side effect. The buffer carries the aggregate's ID into
    // the call, so it must be filled beforehand, and its size is the one the plug-in object just
    // reported.
    ASSERT_EQ(AudioObjectGetPropertyData(plugIn, &destroy, 0, nullptr, &size, &victim), 0);
    EXPECT_EQ(devices(), (std::vector<AudioObjectID>{main, second}));
    EXPECT_EQ(AudioHardwareDestroyAggregateDevice(aggregate), kAudioHardwareBadDeviceError);
    size = 4;
    ASSERT_EQ(AudioObjectGetPropertyData(kAudioObjectSystemObject, &translate, sizeof uid, &uid, &size, &found), 0);
    // A UID that no device has is not an error: the call succeeds and answers kAudioDeviceUnknown.
    // Callers must check the ID as well as the status.
    EXPECT_EQ(found, kAudioDeviceUnknown);
    EXPECT_EQ(log.take(), (std::vector<Notice>{{1, kAudioHardwarePropertyDevices}}));
    AudioObjectRemovePropertyListener(kAudioObjectSystemObject, &devs, NoticeLog::proc, &log);
}

TEST_F(AudioHardwareTest, RealTimeClockRunsIOOnItsOwn) {
    auto spec = sim::builtInSpeakers();
    // Short buffers keep the test quick: 64 frames at 48 kHz last about 1.3 ms, so ten cycles fill
    // the 640-frame capture in about 13 ms.
    spec.bufferFrames = 64;
    const AudioObjectID speakers = sim::addDevice(spec);
    sim::captureOutput(speakers, 640);
    AudioDeviceIOProcID id = nullptr;
    ASSERT_EQ(AudioDeviceCreateIOProcID(speakers, toneOut, nullptr, &id), 0);
    ASSERT_EQ(AudioDeviceStart(speakers, id), 0);
    // About 13 ms of audio; bounded by a generous real-time limit.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (sim::ioCycles(speakers) < 10 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(AudioDeviceStop(speakers, id), 0);
    // Not an exact count, because the clock keeps running between the last check and the stop. The
    // capture below does have an exact size, since it ends at its limit.
    EXPECT_GE(sim::ioCycles(speakers), 10u);
    const auto played = sim::capturedOutput(speakers);
    ASSERT_EQ(played.size(), 640u * 2);
    AudioTimeStamp time{};
    EXPECT_EQ(AudioDeviceGetCurrentTime(speakers, &time), kAudioHardwareNotRunningError);
}

TEST_F(AudioHardwareTest, BufferSizeChangesWhileRunning) {
    sim::useDrivenClock();
    const AudioObjectID speakers = sim::addDevice(sim::builtInSpeakers());
    sim::captureOutput(speakers, 48000);
    AudioDeviceIOProcID id = nullptr;
    ASSERT_EQ(AudioDeviceCreateIOProcID(speakers, toneOut, nullptr, &id), 0);
    ASSERT_EQ(AudioDeviceStart(speakers, id), 0);
    // Two buffers last 21333333.33 ns and the conversion cuts off the fraction, which would stop
    // just short of the second cycle's deadline. The extra nanosecond passes it.
    ASSERT_TRUE(sim::advanceClock(uint64_t(2 * 512 * 1e9 / 48000) + 1));  // two cycles of 512
    UInt32 frames = 128;
    const auto size = address(kAudioDevicePropertyBufferFrameSize);
    ASSERT_EQ(AudioObjectSetPropertyData(speakers, &size, 0, nullptr, 4, &frames), 0);
    ASSERT_TRUE(sim::advanceClock(uint64_t(4 * 128 * 1e9 / 48000) + 1));  // four cycles of 128
    ASSERT_EQ(AudioDeviceStop(speakers, id), 0);
    EXPECT_EQ(sim::ioCycles(speakers), 6u);
    const auto played = sim::capturedOutput(speakers);
    // Two cycles of 512 and four of 128 make 1536 stereo frames with no gap at the switch. Were
    // the old size kept, the second stretch would have given one more cycle of 512.
    ASSERT_EQ(played.size(), size_t(2 * 512 + 4 * 128) * 2);
    // Each cycle plays one buffer ahead of the input time: 512 frames ahead, then 128.
    for (size_t f = 0; f < played.size() / 2; ++f)
        ASSERT_EQ(played[2 * f], tone(Float64(f) + (f < 1024 ? 512 : 128), 0)) << f;
    frames = 8;
    EXPECT_EQ(AudioObjectSetPropertyData(speakers, &size, 0, nullptr, 4, &frames), kAudioHardwareIllegalOperationError);
}

TEST_F(AudioHardwareTest, BufferFeedPlaysOnceOrLooped) {
    sim::useDrivenClock();
    auto spec = sim::usbMicrophone();
    spec.bufferFrames = 100;
    const AudioObjectID mic = sim::addDevice(spec);
    // One and a half buffers long, so the end of the clip falls inside the second cycle and that
    // cycle must be half clip, half silence.
    std::vector<float> clip(150);
    // Values run from 1 to 150 and never reach 0, so silence can't be confused with a sample of
    // the clip.
    for (size_t i = 0; i < clip.size(); ++i) clip[i] = float(i + 1);
    auto record = std::make_unique<InputRecord>();
    record->frames.reserve(1000);
    record->times.reserve(1000);
    AudioDeviceIOProcID id = nullptr;
    ASSERT_EQ(AudioDeviceCreateIOProcID(mic, InputRecord::proc, record.get(), &id), 0);

    sim::feedInputBuffer(mic, clip);
    ASSERT_EQ(AudioDeviceStart(mic, id), 0);
    ASSERT_TRUE(sim::advanceClock(uint64_t(300 * 1e9 / 48000) + 1));  // three cycles of 100 frames
    ASSERT_EQ(sim::ioCycles(mic), 3u);
    {
        // The device is still running, so the IO proc's mutex is needed to read and clear the
        // record. The inner scope lets go of it before the clock moves on; otherwise the next
        // cycle would block.
        std::lock_guard<std::mutex> lock(record->mutex);
        ASSERT_EQ(record->frames.size(), 300u);
        for (size_t i = 0; i < 300; ++i) EXPECT_EQ(record->frames[i], i < 150 ? float(i + 1) : 0.0f) << i;
        record->frames.clear();
    }
    sim::feedInputBuffer(mic, clip, true);
    ASSERT_TRUE(sim::advanceClock(uint64_t(300 * 1e9 / 48000) + 1));
    ASSERT_EQ(AudioDeviceStop(mic, id), 0);
    std::lock_guard<std::mutex> lock(record->mutex);
    ASSERT_EQ(record->frames.size(), 300u);
    // Sample 149 is the clip's last value, 150, and sample 150 starts over at 1. The 300 frames
    // thus hold the clip exactly twice, across cycle boundaries.
    for (size_t i = 0; i < 300; ++i) EXPECT_EQ(record->frames[i], float(i % 150 + 1)) << i;
}

namespace {
OSStatus channelNumbers(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                        AudioBufferList* out, const AudioTimeStamp*, void*) {
    auto& b = out->mBuffers[0];
    auto* f = static_cast<float*>(b.mData);
    // Writes the 1-based channel number into each interleaved sample: 1, 2, 3, 4, 1 and so on for
    // four channels. A captured value then tells which channel of the aggregate it came from.
    for (UInt32 i = 0; i < b.mDataByteSize / 4; ++i) f[i] = float(i % b.mNumberChannels + 1);
    return 0;
}
}  // namespace

TEST_F(AudioHardwareTest, AggregateThatIsNotStackedGivesEachSubDeviceItsChannels) {
    sim::useDrivenClock();
    const AudioObjectID left = sim::addDevice(sim::builtInSpeakers("Left", "left"));
    const AudioObjectID right = sim::addDevice(sim::headphones("Right", "right"));
    CFDictionaryRef description = aggregateDescription("wide", {"left", "right"});
    AudioObjectID wide = 0;
    ASSERT_EQ(AudioHardwareCreateAggregateDevice(description, &wide), 0);
    CFRelease(description);

    const auto config = address(kAudioDevicePropertyStreamConfiguration, kAudioObjectPropertyScopeOutput);
    alignas(8) UInt8 buffer[64];
    UInt32 size = sizeof buffer;
    ASSERT_EQ(AudioObjectGetPropertyData(wide, &config, 0, nullptr, &size, buffer), 0);
    // The two stereo sub-devices are joined side by side, 2 + 2 channels in one buffer. A stacked
    // aggregate would instead play the same channels on both.
    EXPECT_EQ(reinterpret_cast<AudioBufferList*>(buffer)->mBuffers[0].mNumberChannels, 4u);

    sim::captureOutput(left, 512);
    sim::captureOutput(right, 512);
    AudioDeviceIOProcID id = nullptr;
    ASSERT_EQ(AudioDeviceCreateIOProcID(wide, channelNumbers, nullptr, &id), 0);
    ASSERT_EQ(AudioDeviceStart(wide, id), 0);
    // Just past the end of one buffer, so exactly one cycle runs and fills both 512-frame
    // captures.
    ASSERT_TRUE(sim::advanceClock(uint64_t(512 * 1e9 / 48000) + 1));
    ASSERT_EQ(AudioDeviceStop(wide, id), 0);
    const auto onLeft = sim::capturedOutput(left), onRight = sim::capturedOutput(right);
    ASSERT_EQ(onLeft.size(), 1024u);
    ASSERT_EQ(onRight.size(), 1024u);
    EXPECT_EQ(onLeft[0], 1.0f);
    EXPECT_EQ(onLeft[1], 2.0f);
    EXPECT_EQ(onRight[0], 3.0f);
    // The last sample of the last frame lies on the right device's second channel, which is
    // channel 4 of the aggregate. Checking both ends shows that the split holds throughout the
    // buffer.
    EXPECT_EQ(onRight[1023], 4.0f);
}

TEST_F(AudioHardwareTest, AggregateRunsOnItsMainSubDevicesClock) {
    sim::useDrivenClock();
    const AudioObjectID main = sim::addDevice(sim::builtInSpeakers("Main", "main-out"));
    sim::addDevice(sim::headphones("Second", "second-out"));
    // Set before the aggregate exists, so its first scalar must be taken over at creation. The
    // loop below then changes it while both are running.
    sim::setRateScalar(main, 1.001);
    CFDictionaryRef description = aggregateDescription("both", {"main-out", "second-out"}, nullptr, "main-out", true);
    AudioObjectID both = 0;
    ASSERT_EQ(AudioHardwareCreateAggregateDevice(description, &both), 0);
    CFRelease(description);

    ASSERT_EQ(AudioDeviceStart(main, nullptr), 0);
    // Both start at the same point of the driven clock, which doesn't move in between, so their
    // sample times can be compared directly.
    ASSERT_EQ(AudioDeviceStart(both, nullptr), 0);
    // The main sub-device's rate scalar, at creation and after a later change.
    for (Float64 scalar : {1.001, 0.999}) {
        sim::setRateScalar(main, scalar);
        ASSERT_TRUE(sim::advanceClock(1'000'000'000ull, 10'000'000ull));
        AudioTimeStamp tm{}, tb{};
        ASSERT_EQ(AudioDeviceGetCurrentTime(main, &tm), 0);
        ASSERT_EQ(AudioDeviceGetCurrentTime(both, &tb), 0);
        EXPECT_EQ(tb.mRateScalar, scalar);
        EXPECT_NEAR(tb.mSampleTime, tm.mSampleTime, 1e-6);
    }
    AudioTimeStamp t{};
    ASSERT_EQ(AudioDeviceGetCurrentTime(both, &t), 0);
    // One second at each scalar: 48000 * 1.001 = 48048, then 48000 * 0.999 = 47952. The
    // aggregate's clock carries on through the change without a jump.
    EXPECT_NEAR(t.mSampleTime, 48048.0 + 47952.0, 1e-6);
    AudioDeviceStop(both, nullptr);
    AudioDeviceStop(main, nullptr);
}

namespace {

// Stops and restarts its own device from inside its first call; records every cycle's input time.
struct Restarter {
    std::mutex mutex;
    std::vector<Float64> times;
    AudioObjectID device = 0;
    AudioDeviceIOProcID id = nullptr;
    static OSStatus proc(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp* inTime,
                         AudioBufferList*, const AudioTimeStamp*, void* data) {
        auto* r = static_cast<Restarter*>(data);
        bool first;
        {
            std::lock_guard<std::mutex> lock(r->mutex);
            // An empty list marks the first call, so the restart happens once. The check and the
            // append share one lock, so two IO threads can't both take themselves for the first.
            first = r->times.empty();
            r->times.push_back(inTime->mSampleTime);
        }
        if (first) {
            // Called on the device's own IO thread, so the stop must not wait for that thread to
            // end. The mutex has been let go by now, so a new IO thread could record its cycle
            // without blocking.
            EXPECT_EQ(AudioDeviceStop(r->device, r->id), 0);
            EXPECT_EQ(AudioDeviceStart(r->device, r->id), 0);
        }
        return 0;
    }
};

}  // namespace

TEST_F(AudioHardwareTest, IOThreadsFollowStartsAndStopsFromAnyThread) {
    sim::useDrivenClock();
    const AudioObjectID speakers = sim::addDevice(sim::builtInSpeakers());

    // A device restarted from its own IO proc runs one IO thread afterwards, not two.
    Restarter restarter;
    restarter.device = speakers;
    ASSERT_EQ(AudioDeviceCreateIOProcID(speakers, Restarter::proc, &restarter, &restarter.id), 0);
    ASSERT_EQ(AudioDeviceStart(speakers, restarter.id), 0);
    ASSERT_TRUE(sim::advanceClock(100'000'000ull));  // 4800 frames
    ASSERT_EQ(AudioDeviceStop(speakers, restarter.id), 0);
    {
        std::lock_guard<std::mutex> lock(restarter.mutex);
        auto times = restarter.times;
        // Sorting puts equal times next to each other, so adjacent_find reports any cycle that two
        // IO threads both ran, whatever order they recorded in.
        std::sort(times.begin(), times.end());
        EXPECT_EQ(std::adjacent_find(times.begin(), times.end()), times.end()) << "a cycle ran twice";
        // The restart in the first cycle (frames 0..511, run at frame 512) resumes at frame 1024.
        EXPECT_EQ(times, (std::vector<Float64>{0, 1024, 1536, 2048, 2560, 3072, 3584, 4096}));
    }
    ASSERT_EQ(AudioDeviceDestroyIOProcID(speakers, restarter.id), 0);

    // Starts and stops racing on several threads leave one consistent device.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([speakers] {
            // Starts and stops are balanced on each thread and the driven clock stands still
            // meanwhile. Whatever the interleaving, the device must end up stopped, at the same
            // frame as before.
            for (int i = 0; i < 100; ++i) {
                EXPECT_EQ(AudioDeviceStart(speakers, nullptr), 0);
                EXPECT_EQ(AudioDeviceStop(speakers, nullptr), 0);
            }
        });
    for (auto& t : threads) t.join();
    ASSERT_EQ(AudioDeviceStart(speakers, nullptr), 0);
    // The counter includes the cycles from the first half of the test, so the check below uses the
    // difference.
    const uint64_t before = sim::ioCycles(speakers);
    // Restarted at frame 4800 or later, the next cycle boundary is 5120: 4 cycles end by 7168.
    ASSERT_TRUE(sim::advanceClock(uint64_t((7168 - 4800) * 1e9 / 48000) + 1));
    // The cycles starting at 5120, 5632, 6144 and 6656 fit before 7168. A leftover IO thread from
    // the race would raise the count.
    EXPECT_EQ(sim::ioCycles(speakers) - before, 4u);
    ASSERT_EQ(AudioDeviceStop(speakers, nullptr), 0);
    AudioTimeStamp time{};
    EXPECT_EQ(AudioDeviceGetCurrentTime(speakers, &time), kAudioHardwareNotRunningError);
}

TEST_F(AudioHardwareTest, RunningStateIsAnnouncedWhenItChanges) {
    sim::useDrivenClock();
    const AudioObjectID speakers = sim::addDevice(sim::builtInSpeakers());
    sim::waitForNotifications();
    NoticeLog log;
    const auto running = address(kAudioDevicePropertyDeviceIsRunning);
    const auto somewhere = address(kAudioDevicePropertyDeviceIsRunningSomewhere);
    ASSERT_EQ(AudioObjectAddPropertyListener(speakers, &running, NoticeLog::proc, &log), 0);
    ASSERT_EQ(AudioObjectAddPropertyListener(speakers, &somewhere, NoticeLog::proc, &log), 0);
    AudioDeviceIOProcID id = nullptr;
    ASSERT_EQ(AudioDeviceCreateIOProcID(speakers, toneOut, nullptr, &id), 0);
    // Both properties change together, and this order is expected on starting as well as on
    // stopping.
    const std::vector<Notice> both{{speakers, kAudioDevicePropertyDeviceIsRunning},
                                   {speakers, kAudioDevicePropertyDeviceIsRunningSomewhere}};

    ASSERT_EQ(AudioDeviceStart(speakers, id), 0);
    EXPECT_EQ(log.take(), both);
    // A start without a proc counts separately from the proc's own. The device therefore keeps
    // running when the proc stops, and neither call changes the state or notifies.
    ASSERT_EQ(AudioDeviceStart(speakers, nullptr), 0);  // already running
    ASSERT_EQ(AudioDeviceStop(speakers, id), 0);  // still running for the hardware start
    EXPECT_TRUE(log.take().empty());
    ASSERT_EQ(AudioDeviceStop(speakers, nullptr), 0);
    EXPECT_EQ(log.take(), both);
    // Starts at 1 so that the 0 checked below must have been written by the query.
    UInt32 value = 1, size = sizeof value;
    ASSERT_EQ(AudioObjectGetPropertyData(speakers, &somewhere, 0, nullptr, &size, &value), 0);
    EXPECT_EQ(value, 0u);
    // The log is a local variable, so both listeners are removed before it goes out of scope.
    AudioObjectRemovePropertyListener(speakers, &running, NoticeLog::proc, &log);
    AudioObjectRemovePropertyListener(speakers, &somewhere, NoticeLog::proc, &log);
}
