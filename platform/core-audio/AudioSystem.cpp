// The simulated audio hardware layer: the system object, simulated devices with their own
// clocks and IO threads, aggregate devices, the devices of a hosted driver module, property
// listeners and their notification thread.
#include "core-audio/AudioHardware.h"
#include "core-audio/CFStringUtf8.h"
#include "core-audio/GraphTimeLine.h"
#include "core-audio/PipeWireBackend.h"
#include "core-audio/PipeWireVirtualDevices.h"
#include "core-audio/PlugInHost.h"
#include "core-audio/Simulation.h"

#include "core-foundation/CFArray.h"
#include "core-foundation/CFNumber.h"
#include "dispatch/Simulation.h"
#include "stand-in-log/StandInLog.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

STANDIN_LOG_MODULE("CoreAudio");

namespace {

using namespace CoreAudioSimulation;

// Stands for the system's own plug-in, which the lookup by bundle ID returns and which accepts the
// create and destroy actions for aggregates. It lies below kFirstSimulatedID, so no device made
// here can be given it.
constexpr AudioObjectID kHALPlugInID = 900;
// Each device takes three ids from here on: 1000 is the first device, 1001 its input stream and
// 1002 its output stream, and the next device is 1003. Ids of hosted objects are the driver's own
// numbers and do not come from this counter.
constexpr AudioObjectID kFirstSimulatedID = 1000;

using CoreAudioInternal::toUtf8;

// Returns a new reference that the caller must release or pass on. Text that is not valid UTF-8
// yields null, and the string ends at the first zero byte because it goes through c_str().
CFStringRef makeString(const std::string& s) {
    return CFStringCreateWithCString(nullptr, s.c_str(), kCFStringEncodingUTF8);
}

// Interleaved 32-bit float, the one sample layout used in this layer. A frame of two channels
// takes 8 bytes, and a packet is one frame, so both byte counts are the same. The struct starts
// zeroed so that its reserved field compares equal in changeStreamFormat, which uses memcmp.
AudioStreamBasicDescription floatFormat(Float64 rate, UInt32 channels) {
    AudioStreamBasicDescription f{};
    f.mSampleRate = rate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kAudioFormatFlagsNativeFloatPacked;
    f.mBytesPerPacket = channels * 4;
    f.mFramesPerPacket = 1;
    f.mBytesPerFrame = channels * 4;
    f.mChannelsPerFrame = channels;
    f.mBitsPerChannel = 32;
    return f;
}

// The wildcards count on the listener's side. A listener for any selector in the global scope
// hears a change of the sample rate there, but a listener for one named selector does not match a
// change that was announced with the wildcard selector.
bool matches(const AudioObjectPropertyAddress& listened, const AudioObjectPropertyAddress& changed) {
    return (listened.mSelector == kAudioObjectPropertySelectorWildcard || listened.mSelector == changed.mSelector) &&
           (listened.mScope == kAudioObjectPropertyScopeWildcard || listened.mScope == changed.mScope) &&
           (listened.mElement == kAudioObjectPropertyElementWildcard || listened.mElement == changed.mElement);
}

AudioObjectPropertyAddress globalAddress(AudioObjectPropertySelector selector) {
    return {selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
}

// A device's stream configuration: one buffer per stream with its channel count, no data.
OSStatus putStreamConfiguration(UInt32* ioSize, void* out, bool sizeOnly, const std::vector<UInt32>& channels) {
    // Counted from the offset of mBuffers, since sizeof(AudioBufferList) already holds one buffer.
    // On a 64-bit build two streams need 8 + 2 * 16 = 40 bytes, and a device with no stream in the
    // scope gets the 8-byte header alone.
    const UInt32 size = UInt32(offsetof(AudioBufferList, mBuffers) + channels.size() * sizeof(AudioBuffer));
    if (sizeOnly) {
        *ioSize = size;
        return kAudioHardwareNoError;
    }
    // A short buffer is refused here, whereas putList fills what fits: a cut list would disagree
    // with the mNumberBuffers it carries.
    if (*ioSize < size) return kAudioHardwareBadPropertySizeError;
    auto* list = static_cast<AudioBufferList*>(out);
    list->mNumberBuffers = UInt32(channels.size());
    // mBuffers is declared with one element, so the entries behind it are reached through a
    // pointer. The data pointer stays null because the caller asks for the layout and not for
    // sound.
    for (size_t i = 0; i < channels.size(); ++i) (&list->mBuffers[0])[i] = {channels[i], 0, nullptr};
    *ioSize = size;
    return kAudioHardwareNoError;
}

// An AudioBufferList with room for n buffers.
struct BufferList {
    // Room for one buffer is kept even when n is 0, so that mBuffers[0] lies inside the storage.
    // Such a list still reports zero buffers, and this is what a proc gets for a direction the
    // device does not have.
    explicit BufferList(UInt32 n) : storage(offsetof(AudioBufferList, mBuffers) + std::max<UInt32>(n, 1) * sizeof(AudioBuffer)) {
        list()->mNumberBuffers = n;
    }
    // The pointer leads into the vector's storage. It stays valid because the vector keeps the
    // size it got in the constructor.
    AudioBufferList* list() { return reinterpret_cast<AudioBufferList*>(storage.data()); }
    std::vector<std::byte> storage;
};

// The id is the device's id plus 1 for input and plus 2 for output. The rate in format repeats the
// device's nominalRate and the channel count stands both here and in format, so code that changes
// one has to change the other.
struct Stream {
    AudioObjectID id = 0;
    AudioObjectID device = 0;
    bool input = false;
    UInt32 channels = 0;
    UInt32 terminal = 0;
    AudioStreamBasicDescription format{};
    bool active = true;
};

// The proc's address doubles as its ID, which is why lookups compare proc alone. Stopping clears
// running and leaves the entry in place, and destroying the ID removes it.
struct ProcEntry {
    AudioDeviceIOProc proc = nullptr;
    void* data = nullptr;
    bool running = false;
    UInt32 client = 0;  // hosted devices: the driver client of the process that created the proc
};

// Frames a stacked aggregate plays into a hosted driver device: the aggregate's IO thread pushes,
// the hosted device's IO thread pulls. There is no drift correction between the two clocks: an
// empty feed plays silence and a full one drops the newest frames.
struct HostedFeed {
    // At 48000 Hz this holds about a third of a second. Both counters run on without wrapping at
    // this size, and the remainder by kFrames gives the slot.
    static constexpr size_t kFrames = 16384;
    AudioObjectID device = 0;
    UInt32 clientID = 0;
    bool started = false;
    // Two floats for each frame: the feed is stereo whatever the aggregate's channel count is.
    std::vector<float> ring = std::vector<float>(kFrames * 2);
    // Frames pushed and pulled since the feed was made. Their difference is the fill level,
    // between 0 and kFrames. Each counter has one writer, push for written and pull for taken, and
    // this is what lets the two threads do without a lock.
    std::atomic<uint64_t> written{0}, taken{0};

    // The acquire load of taken pairs with the release store in pull, so that a slot is
    // overwritten only after it was read. With 16000 frames waiting and 512 arriving, there is
    // room for 384 and the last 128 are dropped.
    void push(const float* frames, UInt32 count, UInt32 channels) {
        const uint64_t w = written.load(std::memory_order_relaxed), r = taken.load(std::memory_order_acquire);
        const uint64_t room = kFrames - (w - r);
        const uint64_t n = std::min<uint64_t>(count, room);
        // Brings the aggregate's channels to two: a mono frame goes to both sides, a wider frame
        // gives its first two channels, and zero channels give silence.
        for (uint64_t i = 0; i < n; ++i)
            for (UInt32 c = 0; c < 2; ++c)
                ring[((w + i) % kFrames) * 2 + c] = channels ? frames[i * channels + std::min(c, channels - 1)] : 0.0f;
        // Stored after the frames with release order, so the reader cannot see the new count
        // before the samples it covers.
        written.store(w + n, std::memory_order_release);
    }
    // Fills count stereo frames whatever is waiting. With 200 frames in the ring and 512 asked
    // for, 200 are copied and the other 312 are zeroed, and taken moves on by 200.
    void pull(float* frames, UInt32 count) {
        const uint64_t r = taken.load(std::memory_order_relaxed), w = written.load(std::memory_order_acquire);
        const uint64_t n = std::min<uint64_t>(count, w - r);
        for (uint64_t i = 0; i < n; ++i)
            for (UInt32 c = 0; c < 2; ++c) frames[i * 2 + c] = ring[((r + i) % kFrames) * 2 + c];
        std::fill(frames + n * 2, frames + size_t(count) * 2, 0.0f);
        taken.store(r + n, std::memory_order_release);
    }
};

struct PwIO;

// A simulated, aggregate or PipeWire device. It is held by shared_ptr because IO threads, posted
// closures and target lists may still use it after it has left the model. Where both locks are
// needed, AudioSystem::mutex is taken before ioMutex; the IO thread takes ioMutex alone.
struct Device {
    AudioObjectID id = 0;
    DeviceSpec spec;
    bool aggregate = false;
    bool stacked = false;
    std::vector<std::string> subUIDs;
    std::string mainUID;
    std::vector<Stream> streams;
    Float64 nominalRate = 48000.0;
    UInt32 bufferFrames = 512;  // under ioMutex once the device is published
    std::map<AudioObjectPropertySelector, OSStatus> faults;

    // Under ioMutex: clock, procs, feed and capture.
    std::mutex ioMutex;
    // The factor by which the device's clock runs fast or slow against its nominal rate. At 48000
    // Hz and 1.0001 the device really plays 48004.8 frames a second.
    Float64 rateScalar = 1.0;
    // Together with anchorSample this is one known point of the device's clock; other times are
    // computed from it and the effective rate. Move the two together, through reanchor, or the
    // device's time jumps.
    UInt64 anchorHost = 0;
    Float64 anchorSample = 0.0;
    std::vector<ProcEntry> procs;
    bool hardwareStarted = false;  // started with a null proc
    Generator generator;
    std::function<void()> cycleHook;
    unsigned droppedCycles = 0;  // cycles still to pass without the procs
    std::vector<float> feedBuffer;
    // Counts samples and not frames, so for a stereo input it moves by two for each frame.
    size_t feedPosition = 0;
    bool feedLoop = false;
    std::vector<float> captured;
    // Zero means no capture: ioLoop appends while the buffer is below this many frames, so an
    // untouched device collects nothing.
    size_t captureMaxFrames = 0;
    std::vector<std::shared_ptr<Device>> stackedTargets;  // sub-devices fed by a stacked aggregate
    // For an aggregate that is not stacked, each sub-device gets its own run of channels. Two
    // stereo sub-devices make the entries (A, 0) and (B, 2), so that B plays channels 2 and 3 of
    // the aggregate.
    std::vector<std::pair<std::shared_ptr<Device>, UInt32>> splitTargets;  // (sub-device, first channel)
    std::vector<std::shared_ptr<HostedFeed>> hostedTargets;  // hosted driver devices it feeds

    // Held by the IO thread while it calls the procs: a stop waits for it.
    std::mutex cycleMutex;
    // The IO thread and its own stop flag: a thread told to stop never runs on, even when the
    // device is started again before it has ended. Starts and stops may come from any thread.
    std::mutex threadMutex;
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> stop;
    std::atomic<bool> threadActive{false};
    // Cycles being run, also by a thread already told to stop (it may be the one restarting the
    // device): the driven clock waits for them.
    std::atomic<int> cyclesInFlight{0};
    // The deadline of the cycle the IO thread is waiting for or running. A value at or before the
    // present means work is due, which ioCaughtUp and mayRun rely on. It is 0 right after a start,
    // so a thread that has not computed its first deadline counts as busy.
    std::atomic<uint64_t> idleUntil{0};
    std::atomic<uint64_t> cycles{0};
    std::atomic<uint32_t> sizeGeneration{0};  // bumped when the buffer size changes
    Float64 firstCycleSample = 0;  // set when the thread starts, before the clock can move on

    // A device of the PipeWire backend: its IO runs on PipeWire's data thread, never on an IO
    // thread of this layer. An aggregate of PipeWire devices plays into each member's node.
    bool pipewire = false;
    // The daemon's number for the node, by which nodeRemoved finds the device. It can differ after
    // a daemon restart, so nodeAdded sets it anew and recognizes the device by its node name.
    uint32_t pwNode = 0;
    std::vector<std::string> pwTargets;  // node names, the clock's (main) one first
    std::shared_ptr<PwIO> pwIO;   // under ioMutex; present while the streams run
    bool pwRemoved = false;              // under ioMutex: the node left the daemon
    // Under ioMutex: its stream was made inactive (kAudioStreamPropertyIsActive): its procs stay
    // started but are not called, its clock does not run, and its PipeWire streams are inactive,
    // so that the daemon's node may idle and the session manager suspend it.
    bool pwResting = false;
    std::mutex pwMutex;                  // orders starts and stops of the streams (control threads)

    // The first stream in the given direction, or null when the device has none. Devices are built
    // in this layer with at most one stream for each direction.
    const Stream* stream(bool input) const {
        for (const auto& s : streams)
            if (s.input == input) return &s;
        return nullptr;
    }
    UInt32 channels(bool input) const {
        const Stream* s = stream(input);
        return s ? s->channels : 0;
    }
    // The rate at which the device's sample position advances against host time, and therefore the
    // one used in clock arithmetic; nominalRate is what the device claims.
    Float64 effectiveRate() const { return nominalRate * rateScalar; }
    // Host times are nanoseconds. Anchored at sample 0 and running at 48000 Hz, the device stands
    // at 480 after 10,000,000 ns. A time before the anchor gives the anchor's sample, since the
    // unsigned difference would otherwise wrap to a huge number.
    Float64 sampleAt(UInt64 host) const {
        return anchorSample + (host > anchorHost ? Float64(host - anchorHost) : 0.0) * effectiveRate() / 1e9;
    }
    // The inverse of sampleAt, cut to whole nanoseconds: 512 frames after the anchor at 48000 Hz
    // is 10,666,666 ns later. A sample before the anchor gives the anchor's host time, so a
    // deadline never lies before it.
    UInt64 hostAt(Float64 sample) const {
        const Float64 delta = (sample - anchorSample) * 1e9 / effectiveRate();
        return delta <= 0 ? anchorHost : anchorHost + UInt64(delta);
    }
    // Moves the anchor to now without moving the device's position. Call it before a change of
    // nominalRate or rateScalar, so that the time gone by is counted at the old rate. The sample
    // is computed first because sampleAt still needs the old anchorHost.
    void reanchor(UInt64 now) {
        anchorSample = sampleAt(now);
        anchorHost = now;
    }
    // A device runs when it was started with a null proc or when at least one proc is marked
    // running, so stopping one of two procs leaves it running. Read under ioMutex.
    bool anyRunning() const {
        return hardwareStarted || std::any_of(procs.begin(), procs.end(), [](const ProcEntry& p) { return p.running; });
    }
};


// The clocks of devices as AudioDeviceGetCurrentTime reads them on IO threads: without a lock,
// through a sequence lock per slot (odd while written). A slot has one writer at a time:
// simulated and hosted devices publish under gClockWriters whenever their anchor, rate or running
// state changes; a PipeWire device's slot is claimed while its streams run, and then only its
// data-thread cycle writes it. A device that is not published here (a slot taken by another
// device) is read under the locks.
struct PublishedClock {
    // Goes up by two with each write. A reader that sees an odd number, or two different numbers
    // around its reads, tries again.
    std::atomic<uint64_t> seq{0};
    // Which device the slot currently describes, with 0 for an empty slot. Several ids map to one
    // slot, so a reader has to compare this with the id it asked for.
    std::atomic<AudioObjectID> id{0};
    std::atomic<bool> running{false};
    std::atomic<uint64_t> anchorHost{0};
    std::atomic<Float64> anchorSample{0};
    // For a simulated device this already contains rateScalar. The scalar is published next to it
    // just to be reported in the time stamp, and multiplying the two would apply it twice.
    std::atomic<Float64> rate{0};
    std::atomic<Float64> rateScalar{1};
    std::atomic<bool> ownedByCycles{false};  // under gClockWriters
};
// The slot is the id modulo this number. Device ids of this layer are three apart, so the first to
// share a slot are 1000 and 1768, both with remainder 232. A hosted device's id comes from the
// driver and can meet any of them.
constexpr size_t kClockSlots = 256;
PublishedClock gClocks[kClockSlots];
std::mutex gClockWriters;

void writeClockValues(PublishedClock& slot, AudioObjectID id, bool running, uint64_t anchorHost, Float64 anchorSample,
                      Float64 rate, Float64 rateScalar) {
    // The caller must be the slot's single writer at this time, because the counter is read and
    // stored in separate steps. The odd value and the fence come before the fields, and the even
    // value is stored with release after them, so a reader never accepts a half-written set.
    const uint64_t seq = slot.seq.load(std::memory_order_relaxed);
    slot.seq.store(seq + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    slot.id.store(id, std::memory_order_relaxed);
    slot.running.store(running, std::memory_order_relaxed);
    slot.anchorHost.store(anchorHost, std::memory_order_relaxed);
    slot.anchorSample.store(anchorSample, std::memory_order_relaxed);
    slot.rate.store(rate, std::memory_order_relaxed);
    slot.rateScalar.store(rateScalar, std::memory_order_relaxed);
    slot.seq.store(seq + 2, std::memory_order_release);
}

void writeClock(PublishedClock& slot, AudioObjectID id, const Device* dev) {
    // A null device writes an empty clock that does not run. Rate and scalar are passed separately
    // because the published rate is the effective one.
    writeClockValues(slot, id, dev && dev->anyRunning(), dev ? dev->anchorHost : 0, dev ? dev->anchorSample : 0,
                     dev ? dev->effectiveRate() : 0, dev ? dev->rateScalar : 1);
}

// Under dev.ioMutex.
void publishClock(const Device& dev) {
    // The clock of a PipeWire device is written by its own cycles and not from the anchor fields
    // here.
    if (dev.pipewire) return;
    // This lock is taken while ioMutex is held, so code that holds gClockWriters must not go on to
    // lock a device.
    std::lock_guard<std::mutex> writers(gClockWriters);
    PublishedClock& slot = gClocks[dev.id % kClockSlots];
    // Replaces whatever simulated clock was in the slot: the device that published last owns it.
    // The other one loses nothing but speed, since its readers then see a foreign id and take the
    // locked path.
    if (!slot.ownedByCycles.load(std::memory_order_relaxed)) writeClock(slot, dev.id, &dev);
}

void unpublishClock(AudioObjectID id) {
    std::lock_guard<std::mutex> writers(gClockWriters);
    PublishedClock& slot = gClocks[id % kClockSlots];
    // Another device may have taken the slot since, and its clock must not be erased by the one
    // that leaves. A slot owned by cycles is left for releaseClockFromCycles.
    if (slot.id.load(std::memory_order_relaxed) == id && !slot.ownedByCycles.load(std::memory_order_relaxed))
        writeClock(slot, 0, nullptr);
}

// The slot of a device whose IO cycles write its clock (a PipeWire device while its streams
// run, a hosted device while a client's IO runs): only those cycles write it then, starting
// from the anchor given here. Null when another device holds it (its time is then read under
// the locks).
PublishedClock* claimClockForCycles(AudioObjectID id, Float64 rate, uint64_t anchorHost = mach_absolute_time(),
                                    Float64 anchorSample = 0) {
    std::lock_guard<std::mutex> writers(gClockWriters);
    PublishedClock& slot = gClocks[id % kClockSlots];
    if (slot.ownedByCycles.load(std::memory_order_relaxed)) return nullptr;
    const AudioObjectID holder = slot.id.load(std::memory_order_relaxed);
    // A device whose clock is running keeps its slot, while one that stands still gives it up to
    // the newcomer. The caller then works without a slot, which the cycle code allows for by
    // testing its clock pointer.
    if (holder != 0 && holder != id && slot.running.load(std::memory_order_relaxed)) return nullptr;
    // A first reading before the first cycle already finds a running clock: it counts on from the
    // given anchor at the given rate.
    writeClockValues(slot, id, true, anchorHost, anchorSample, rate, 1.0);
    slot.ownedByCycles.store(true, std::memory_order_relaxed);
    return &slot;
}

// Once no cycle writes it any more.
void releaseClockFromCycles(PublishedClock* slot) {
    if (slot == nullptr) return;
    std::lock_guard<std::mutex> writers(gClockWriters);
    // The id goes to 0 and the ownership flag is cleared afterwards, both under gClockWriters, so
    // that the next claim or publishClock finds a free slot.
    writeClockValues(*slot, 0, false, 0, 0, 0, 1.0);
    slot->ownedByCycles.store(false, std::memory_order_relaxed);
}

// The published clock of deviceID at host time now; false when it has none.
bool readPublishedClock(AudioObjectID deviceID, UInt64 now, AudioTimeStamp* outTime, bool* running) {
    const PublishedClock& slot = gClocks[deviceID % kClockSlots];
    uint64_t seq;
    AudioObjectID id;
    bool on;
    uint64_t anchorHost;
    Float64 anchorSample, rate, rateScalar;
    // Copies the fields and takes them only if the counter was even and the same before and after.
    // The acquire fence keeps the second look at the counter from moving ahead of the field reads.
    // A writer needs a handful of stores, so a retry is short.
    do {
        seq = slot.seq.load(std::memory_order_acquire);
        id = slot.id.load(std::memory_order_relaxed);
        on = slot.running.load(std::memory_order_relaxed);
        anchorHost = slot.anchorHost.load(std::memory_order_relaxed);
        anchorSample = slot.anchorSample.load(std::memory_order_relaxed);
        rate = slot.rate.load(std::memory_order_relaxed);
        rateScalar = slot.rateScalar.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
    } while ((seq & 1) || seq != slot.seq.load(std::memory_order_relaxed));
    // The slot belongs to another device or is empty. Id 0 is ruled out separately because an
    // empty slot also carries 0 and would otherwise look like a match.
    if (id != deviceID || deviceID == 0) return false;
    *running = on;
    // True here means that the answer is known: the device does not run, and outTime is left as it
    // was. AudioDeviceGetCurrentTime turns this into the not-running status without taking a lock.
    if (!on) return true;
    *outTime = AudioTimeStamp{};
    // Extrapolates from the anchor. Anchored at 1024 with 48000 Hz, 2 ms later gives 1024 + 96 =
    // 1120. For a host time before the anchor the anchor's own sample is returned.
    outTime->mSampleTime = anchorSample + (now > anchorHost ? Float64(now - anchorHost) : 0.0) * rate / 1e9;
    outTime->mHostTime = now;
    outTime->mRateScalar = rateScalar;
    outTime->mFlags = kAudioTimeStampSampleHostTimeValid | kAudioTimeStampRateScalarValid;
    return true;
}

// The device whose IO procs the calling thread is running, if any.
thread_local const Device* tCycleDevice = nullptr;

using CoreAudioInternal::PipeWireBackend;
using CoreAudioInternal::PipeWireCycle;
using CoreAudioInternal::GraphTimeLine;

// Frames the main member of a PipeWire aggregate hands to another member's stream: one writer
// (the main member's cycle), one reader (the member's cycle), both on the data thread, which
// runs the two in either order within a graph cycle. An empty ring plays silence.
struct PwRing {
    // Counters and memory order work as in HostedFeed; the difference is that the frame width is
    // chosen for each ring.
    static constexpr size_t kFrames = 16384;
    explicit PwRing(UInt32 ch) : channels(std::max<UInt32>(ch, 1)), ring(kFrames * channels) {}
    // Must stay declared before ring, whose initializer multiplies by it: members are initialized
    // in the order of declaration. It is at least 1, so that pull can subtract one from it.
    UInt32 channels;
    std::vector<float> ring;
    std::atomic<uint64_t> written{0}, taken{0};
    // Takes frames of exactly `channels` samples each and copies them whole. When the ring is
    // nearly full the tail of the block is dropped and the frames already waiting stay.
    void push(const float* frames, UInt32 count) {
        const uint64_t w = written.load(std::memory_order_relaxed), r = taken.load(std::memory_order_acquire);
        const uint64_t n = std::min<uint64_t>(count, kFrames - (w - r));
        for (uint64_t i = 0; i < n; ++i)
            std::memcpy(&ring[((w + i) % kFrames) * channels], frames + i * channels, channels * sizeof(float));
        written.store(w + n, std::memory_order_release);
    }
    // The reading node may have another channel count. The last channel of the ring is repeated
    // for the ones it lacks, so a stereo ring read by a four-channel node gives channels 0, 1, 1,
    // 1, and a narrower node gets the first ones.
    void pull(float* frames, UInt32 count, UInt32 outChannels) {
        const uint64_t r = taken.load(std::memory_order_relaxed), w = written.load(std::memory_order_acquire);
        const uint64_t n = std::min<uint64_t>(count, w - r);
        for (uint64_t i = 0; i < n; ++i)
            for (UInt32 c = 0; c < outChannels; ++c)
                frames[i * outChannels + c] = ring[((r + i) % kFrames) * channels + std::min(c, channels - 1)];
        std::fill(frames + n * outChannels, frames + size_t(count) * outChannels, 0.0f);
        taken.store(r + n, std::memory_order_release);
    }
};

// The running IO of a PipeWire device. Everything a cycle touches is made before the streams
// start; the control side changes the procs and the hook only through the data thread.
struct PwIO {
    // The most frames handed to the procs in one cycle. procOut is sized for it and setProperty
    // refuses a larger buffer size, so a cycle does not have to allocate.
    static constexpr UInt32 kMaxFrames = 8192;
    static constexpr size_t kMaxProcs = 16;

    Device* device = nullptr;
    AudioObjectID id = 0;
    bool input = false;
    UInt32 channels = 0;
    Float64 rate = 48000.0;
    // Data thread only.
    std::array<ProcEntry, kMaxProcs> procs{};
    size_t procCount = 0;
    // Owned by this object. syncPw swaps the pointer on the data thread and deletes the old
    // function afterwards on its own thread, which keeps the freeing out of the audio cycle.
    std::function<void()>* hook = nullptr;
    std::vector<float> procOut;
    BufferList dataList{1}, noneList{0};
    GraphTimeLine line;
    bool resting = false;        // the device rests: its procs are not called (data thread)
    uint64_t restedAt = 0;       // host time the rest began (data thread)
    bool restApplied = false;    // what the streams were last told (under the device's pwMutex)
    // Held through pointers so that a ring's address stays the same while the vector grows: each
    // Member keeps a raw pointer to its ring.
    std::vector<std::unique_ptr<PwRing>> rings;  // one for each further member
    // The device's published clock while the streams run (null: another device holds the slot).
    PublishedClock* clock = nullptr;
    // The last cycle's clock when no clock slot was free, for AudioDeviceGetCurrentTime (a
    // sequence lock: odd while written).
    std::atomic<uint64_t> timeSeq{0};
    std::atomic<uint64_t> lastHost{0};
    std::atomic<Float64> lastSample{0};

    // What a further member's cycle gets as its context. It borrows both pointers, which live as
    // long as the PwIO that owns the members.
    struct Member {
        PwIO* io;
        PwRing* ring;
    };
    // The address of each Member is passed to openStream, so these are single allocations and must
    // outlive the streams.
    std::vector<std::unique_ptr<Member>> members;
    std::vector<std::unique_ptr<PipeWireBackend::Stream>> streams;  // the main member's first

    // The streams go first, because a cycle could still call the hook that is deleted next.
    ~PwIO() {
        closeStreams();
        delete hook;
    }

    // Closes the streams (each close waits until the data thread no longer runs its cycle), so
    // no cycle writes the clock once it is given back.
    void closeStreams() {
        streams.clear();
        releaseClockFromCycles(clock);
        clock = nullptr;
    }

    static void mainCycle(void* context, const PipeWireCycle& cycle);
    static void memberCycle(void* context, const PipeWireCycle& cycle) {
        auto* m = static_cast<Member*>(context);
        // The channel count is the node's own, and pull adapts the ring's frames to it. If the
        // main member has not run yet in this graph cycle, the frames are those of an earlier one,
        // or silence.
        m->ring->pull(cycle.frames, cycle.frameCount, cycle.channels);
    }
};

void PwIO::mainCycle(void* context, const PipeWireCycle& cycle) {
    // One graph cycle of the device's main stream: finds its place on the sample time line,
    // publishes the clock, calls the procs, mixes what they play and passes the mix to the other
    // members. It runs on PipeWire's data thread, so it takes no lock and works in buffers made
    // beforehand.
    auto* io = static_cast<PwIO*>(context);
    if (io->resting) {  // a cycle before the streams' inactivity took hold
        // The daemon's buffer is filled with silence, since it may hold old samples. An input has
        // nothing to write and just returns.
        if (!io->input) std::fill(cycle.frames, cycle.frames + size_t(cycle.frameCount) * cycle.channels, 0.0f);
        return;
    }
    // Caps the cycle at what procOut can hold; the sample positions below advance by this number.
    const UInt32 n = std::min(cycle.frameCount, kMaxFrames);
    const UInt32 ch = cycle.channels;
    // A cycle that carries no host time is stamped with the present one.
    const uint64_t host = cycle.hostTime ? cycle.hostTime : mach_absolute_time();
    Float64 start = 0;
    // An input's second call in one graph cycle: its place has been read, these frames would
    // take the next one's.
    if (io->line.begin(cycle.graphPosition, cycle.graphRate, io->rate, start) == GraphTimeLine::Start::Again &&
        io->input)
        return;
    tCycleDevice = io->device;
    // Runs on the data thread before the procs of this cycle.
    if (io->hook && *io->hook) (*io->hook)();
    // The clock the procs read: at the cycle's host time the device is at the cycle's "now".
    if (io->clock) writeClockValues(*io->clock, io->id, true, host, start + n, io->rate, 1.0);
    // A copy: a proc may stop itself (or another) from inside the cycle.
    const std::array<ProcEntry, kMaxProcs> procs = io->procs;
    // The count is copied together with the array, so a change of the set takes effect at the next
    // cycle and not halfway through this loop.
    const size_t count = io->procCount;
    AudioTimeStamp now{}, inTime{}, outTime{};
    // "Now" is the end of the buffer: a cycle of 512 frames that starts at sample 4800 reports
    // 5312 as now and 4800 as the input time.
    now.mSampleTime = start + n;
    now.mHostTime = host;
    now.mRateScalar = 1.0;  // the graph resamples between clock domains
    now.mFlags = kAudioTimeStampSampleHostTimeValid | kAudioTimeStampRateScalarValid;
    inTime = now;
    inTime.mSampleTime = start;
    // The input time lies one buffer before now, 10,666,666 ns for 512 frames at 48000 Hz. The
    // subtraction is capped at host so that a host time close to zero cannot wrap below it.
    inTime.mHostTime = host - std::min<uint64_t>(host, uint64_t(n * 1e9 / io->rate));
    // The output time equals now. In ioLoop the device's safety offset is added at this point, but
    // here none is.
    outTime = now;
    const size_t samples = size_t(n) * ch;
    AudioBufferList* data = io->dataList.list();
    if (io->input) {
        // The procs of an input read the daemon's buffer directly, one after another, without a
        // copy. Their output list is the empty one.
        data->mBuffers[0] = {ch, UInt32(samples * 4), cycle.frames};
        for (size_t i = 0; i < count; ++i)
            procs[i].proc(io->id, &now, data, &inTime, io->noneList.list(), &outTime, procs[i].data);
    } else {
        std::fill(cycle.frames, cycle.frames + samples, 0.0f);
        for (size_t i = 0; i < count; ++i) {
            // Each output proc gets a freshly zeroed buffer of its own. A proc that writes nothing
            // thus adds silence, and none can see or overwrite what another one played. The
            // results are summed without clipping.
            std::fill(io->procOut.begin(), io->procOut.begin() + samples, 0.0f);
            data->mBuffers[0] = {ch, UInt32(samples * 4), io->procOut.data()};
            procs[i].proc(io->id, &now, io->noneList.list(), &inTime, data, &outTime, procs[i].data);
            for (size_t s = 0; s < samples; ++s) cycle.frames[s] += io->procOut[s];
        }
        // The other members get the finished mix, so they play the same as the main one.
        for (auto& ring : io->rings) ring->push(cycle.frames, n);
    }
    tCycleDevice = nullptr;
    if (!io->clock) {  // no clock slot was free: AudioDeviceGetCurrentTime reads this one
        // The counter is odd between the two additions. AudioDeviceGetCurrentTime retries while it
        // sees that, so it never pairs the host time of one cycle with the sample of another.
        io->timeSeq.fetch_add(1, std::memory_order_acq_rel);
        io->lastHost.store(host, std::memory_order_relaxed);
        io->lastSample.store(start + n, std::memory_order_relaxed);
        io->timeSeq.fetch_add(1, std::memory_order_acq_rel);
    }
    // Tells the time line how far this cycle got, so that the next one can follow on from start +
    // n.
    io->line.end(start, n);
    io->device->cycles.fetch_add(1);
}

// What the PipeWire daemon says, applied to the layer's model (on the backend's event thread).
struct PwObserver final : PipeWireBackend::Observer {
    // Cleared before the set-up is torn down. Callbacks that arrive later return at once and do
    // not touch the model.
    std::atomic<bool> active{true};
    void nodeAdded(const CoreAudioInternal::PipeWireNode& node) override;
    void nodeRemoved(uint32_t id) override;
    void defaultsChanged(const std::string& sink, const std::string& source) override;
    void graphChanged(const CoreAudioInternal::PipeWireGraph& graph) override;
    void daemonGone() override;
    void daemonBack() override;
    void publishedNodeLinked(const std::string& name, bool linked) override;
};

// A listener has either proc and data or a block with an optional queue. The unused half is null,
// and notify picks the way of delivery from that.
struct Listener {
    AudioObjectID object;
    AudioObjectPropertyAddress address;
    AudioObjectPropertyListenerProc proc;
    void* data;
    // Called through a dereference and compared by equality on removal, so the caller must remove
    // a listener with the same block object it was added with.
    AudioObjectPropertyListenerBlock block;
    dispatch_queue_t queue;
    // Cleared on removal: notices already queued for the listener are then dropped.
    std::shared_ptr<std::atomic<bool>> live = std::make_shared<std::atomic<bool>>(true);
};

struct QueuedNotice {
    std::function<void()> call;
    // Used as an identity and not dereferenced: retire compares it with the flag of the listener
    // it removes.
    const void* listener;  // the listener's live flag
};

// The running procs of one client's IO on a hosted device, as its IO cycles read them: without a
// lock, from a snapshot the control side replaces (under hostedIOMutex) and frees once no cycle
// is copying it.
struct HostedCycleProcs {
    static constexpr size_t kMaxProcs = 16;
    // Fixed in size, so that a cycle can copy it to its own stack without allocating.
    struct Snapshot {
        std::array<ProcEntry, kMaxProcs> procs{};
        size_t count = 0;
    };
    // Null until the first publish, which copy treats as no procs. The object owns the current
    // snapshot and frees it in the destructor.
    std::atomic<const Snapshot*> current{nullptr};
    std::atomic<int> copying{0};

    ~HostedCycleProcs() { delete current.load(); }
    // IO thread: the procs to call this cycle.
    void copy(Snapshot& out) {
        // Announces the copy before it loads the pointer. replace exchanges the pointer first and
        // looks at this counter second, so it either waits for this copy or the copy already sees
        // the new snapshot. With the order turned round, a snapshot could be freed while it is
        // read.
        copying.fetch_add(1);
        const Snapshot* now = current.load();
        if (now != nullptr)
            out = *now;
        else
            out.count = 0;
        copying.fetch_sub(1);
    }
    // Takes ownership of next. Calls must not overlap, which hostedIOMutex ensures. Cycles that
    // begin after the exchange get the new set, so the wait covers just the copies already under
    // way.
    void replace(const Snapshot* next) {
        const Snapshot* old = current.exchange(next);
        while (copying.load() != 0) std::this_thread::yield();  // a copy takes a few hundred nanoseconds
        delete old;
    }
};

// Each client process runs its own IO on a hosted device, as the audio server does: its procs
// are called by its IO client only, and its start and stop leave other processes' IO alone.
struct HostedIO {
    // The procs of all client processes on this device; the client field in each entry tells whose
    // IO calls it.
    std::vector<ProcEntry> procs;
    // Clients whose IO the host was asked to run and did start. A second start by the same client
    // is answered from this list without a call to the host.
    std::vector<UInt32> startedClients;
    // The device's published clock: written by the IO cycles of the client that claimed it.
    PublishedClock* clock = nullptr;
    // The client whose cycles write the clock, or 0 when none does. Client ids are handed out from
    // 100 upwards, so 0 cannot be one of them.
    UInt32 clockClient = 0;
    std::map<UInt32, std::shared_ptr<HostedCycleProcs>> cycleProcs;  // by client
    // Under hostedIOMutex: hands every client's IO cycles the procs that run now.
    void publish() {
        // Builds one snapshot for each client and swaps it in. A client whose procs have all
        // stopped gets an empty one, so its cycles go on but call nothing. The snapshot takes at
        // most kMaxProcs running procs.
        for (auto& [client, target] : cycleProcs) {
            auto* next = new HostedCycleProcs::Snapshot();
            for (const auto& p : procs)
                if (p.running && p.client == client && next->count < next->procs.size()) next->procs[next->count++] = p;
            target->replace(next);
        }
    }
    bool started(UInt32 client) const {
        return std::find(startedClients.begin(), startedClients.end(), client) != startedClients.end();
    }
};

// Clock clients (Simulation.h): other stand-ins' threads on the host clock.
struct ClockClients {
    std::mutex mutex;
    std::vector<const ClockClient*> list;
    // True when every client has run its work due by now.
    bool caughtUp(uint64_t now) {
        // nextDue is called with the list locked, so an implementation of it must not create or
        // destroy a ClockClient.
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto* c : list)
            if (c->nextDue() <= now) return false;
        return true;
    }
};
ClockClients& clockClients() {
    static auto* clients = new ClockClients();  // never destroyed, like the system
    return *clients;
}

// The devices whose IO threads run. On the driven clock, cycles due by one step run one after
// another in deadline order, ties in device order: threads woken together would otherwise run
// them in whatever order the scheduler picks, and a device that reads what another one wrote in
// the same step (an input ring read by an output) would hear it one cycle early or late.
struct IOThreads {
    std::mutex mutex;
    // Raw pointers: startThread adds a device and takeThread removes it, before the thread object
    // is handed over. The threads compare these entries with their own device by address.
    std::vector<const Device*> list;
    // True when no other running device has a cycle due by now that comes before this one.
    bool mayRun(const Device* d, uint64_t deadline, uint64_t now) {
        // Asked by an IO thread in a loop until it is its turn. While another thread runs a cycle,
        // its idleUntil still holds that cycle's deadline, so this one waits for the cycle's end
        // and not just for its start.
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto* e : list) {
            if (e == d || !e->threadActive.load()) continue;
            const uint64_t pending = e->idleUntil.load();
            // Devices 1000 and 1003 with the same deadline run as 1000, then 1003. With deadlines
            // of 10 ms and 12 ms and the clock at 20 ms, the 10 ms cycle goes first whatever the
            // ids are.
            if (pending <= now && (pending < deadline || (pending == deadline && e->id < d->id))) return false;
        }
        return true;
    }
};
IOThreads& ioThreads() {
    static auto* threads = new IOThreads();  // never destroyed, like the system
    return *threads;
}

// Holds the whole model and answers for it. API calls lock mutex, look up the object and change
// it, and then tell listeners through notify. Work that waits for an IO thread or for PipeWire's
// data thread must run after the lock is released, because a proc on that thread may be waiting
// for it.
class AudioSystem {
public:
    static AudioSystem& get() {
        static auto* system = new AudioSystem();  // never destroyed: IO and notice threads may outlive main
        return *system;
    }

    // Recursive because functions that hold it call others that lock it again, notify above all.
    // The inner locks, such as ioMutex, hostedIOMutex and noticeMutex, are taken after it where
    // both are needed.
    std::recursive_mutex mutex;

    // --- model --------------------------------------------------------------------------------
    std::vector<std::shared_ptr<Device>> devices;  // creation order, aggregates included
    // The next free object id. It moves on by three for each device, to leave room for the two
    // stream ids, and goes back to the start in reset.
    AudioObjectID nextID = kFirstSimulatedID;
    // Defaults chosen through this layer, by selector. An entry may outlive its device:
    // effectiveDefault checks it each time and passes over one that no longer fits.
    std::map<AudioObjectPropertySelector, AudioObjectID> explicitDefaults;
    // Errors set by failProperty, by object and selector. getProperty looks here before anything
    // else, so a fault also covers an object that exists nowhere in the model.
    std::map<AudioObjectID, std::map<AudioObjectPropertySelector, OSStatus>> objectFaults;
    std::map<AudioObjectID, std::map<AudioObjectPropertySelector, OSStatus>> listenerFaults;
    // The error to report when a listener is added or removed for this selector, or 0 when none
    // was set. It looks up without inserting, so asking leaves the maps as they are.
    OSStatus listenerFault(AudioObjectID object, AudioObjectPropertySelector selector) const {
        auto o = listenerFaults.find(object);
        if (o == listenerFaults.end()) return kAudioHardwareNoError;
        auto f = o->second.find(selector);
        return f == o->second.end() ? kAudioHardwareNoError : f->second;
    }

    // --- PipeWire --------------------------------------------------------------------------
    std::unique_ptr<PwObserver> pwObserver;
    // The names of the daemon's default nodes, empty when it names none. They are compared with a
    // device's first target and not with its UID, which can carry a suffix.
    std::string pwDefaultSink, pwDefaultSource;
    CoreAudioInternal::PipeWireGraph pwGraph;

    // The data thread's copy of the running procs and the cycle hook. Never with the layer's
    // lock held: a proc may be waiting for it on the data thread.
    void syncPw(const std::shared_ptr<Device>& d, const std::shared_ptr<PwIO>& io) {
        // The new set is collected under ioMutex and then exchanged in one step on the data
        // thread, so that a cycle sees either the old set or the new one. Procs beyond the array's
        // size are not taken over.
        std::array<ProcEntry, PwIO::kMaxProcs> procs{};
        size_t count = 0;
        std::function<void()>* hook = nullptr;
        {
            std::lock_guard<std::mutex> lock(d->ioMutex);
            for (const auto& p : d->procs)
                if (p.running && count < procs.size()) procs[count++] = p;
            // Copied to the heap here, on the control thread. On the data thread just the pointer
            // changes hands.
            if (d->cycleHook) hook = new std::function<void()>(d->cycleHook);
        }
        std::function<void()>* old = nullptr;
        auto backend = pwShared;
        if (!backend) {
            delete hook;
            return;
        }
        // Waits until the data thread has run the exchange, which the references into this stack
        // frame depend on. When it returns, no cycle uses the old hook any more and it can be
        // deleted.
        backend->invokeOnDataThread([&] {
            io->procs = procs;
            io->procCount = count;
            old = io->hook;
            io->hook = hook;
        });
        delete old;
    }
    std::shared_ptr<PipeWireBackend> pwShared;
    // The hosted driver's devices as nodes of the daemon, for other programs.
    std::unique_ptr<CoreAudioInternal::PipeWireVirtualDevices> pwVirtual;
    bool pwVirtualPublishing = false;  // nodes being connected (without the lock)
    std::set<std::string> pwLinkedNodes;  // the published nodes (UIDs) another program is linked to
    // Held while the virtual devices' nodes go or are made again after a daemon restart (without
    // the layer's lock), and while they end.
    std::mutex pwVirtualRepublish;
    // While the daemon is gone: its devices whose IO ran left the list with their procs; each
    // returns, the same device, when its node does, and its streams are opened anew then.
    bool pwOutage = false;
    // Devices parked here are not in the device list, so lookups by device() miss them.
    // deviceOrAwaiting exists for the calls that must still reach them.
    std::vector<std::shared_ptr<Device>> pwAwaiting;

    // Starts the streams of a PipeWire device if they do not run. Without the layer's lock.
    void startPw(const std::shared_ptr<Device>& d) {
        // pwMutex is taken before ioMutex and before the layer's lock, and a thread that waits for
        // it must not hold either of these.
        std::lock_guard<std::mutex> order(d->pwMutex);
        startPwInOrder(d);
    }
    // Under pwMutex, which stopPw decides under too: streams open only while a proc of the device
    // runs, so a stop that came first is never followed by streams on a stopped device.
    void startPwInOrder(const std::shared_ptr<Device>& d) {
        std::shared_ptr<PwIO> io;
        bool resting;
        {
            std::lock_guard<std::mutex> lock(d->ioMutex);
            // Decided again at this point, since a stop or the removal of the node may have come
            // between the caller's change and this lock.
            if (!d->anyRunning() || d->pwRemoved) return;
            io = d->pwIO;
            resting = d->pwResting;
        }
        if (!io) {
            auto backend = pwShared;
            if (!backend) return;
            io = std::make_shared<PwIO>();
            // Both flags start with the present state, so applyPwRest finds nothing to do for a
            // device that is opened while it rests.
            io->resting = io->restApplied = resting;
            io->restedAt = mach_absolute_time();
            std::vector<std::string> targets;
            UInt32 frames;
            {
                // Held just while the description is copied. Opening streams waits for the data
                // thread, where a proc may want this lock.
                std::lock_guard<std::recursive_mutex> lock(mutex);
                io->device = d.get();
                io->id = d->id;
                io->input = d->stream(true) != nullptr;
                io->channels = d->channels(io->input);
                io->rate = d->nominalRate;
                targets = d->pwTargets;
                frames = d->bufferFrames;
            }
            // Room for the largest cycle in all channels: a stereo device gets 8192 * 2 = 16384
            // floats. It is made now because a cycle must not allocate.
            io->procOut.assign(size_t(PwIO::kMaxFrames) * std::max<UInt32>(io->channels, 1), 0.0f);
            // Starts the device's clock at sample 0 and the present host time. It may return null,
            // and then the cycles keep their time in timeSeq, lastHost and lastSample.
            io->clock = claimClockForCycles(io->id, io->rate);
            // A device that rests has no running clock, so the one just claimed is set to not
            // running until the device wakes.
            if (resting && io->clock) writeClockValues(*io->clock, io->id, false, 0, 0, io->rate, 1.0);
            // The further members of an aggregate get its frames through rings.
            for (size_t i = 1; i < targets.size(); ++i) {
                // The rings and members exist before the first stream is opened, because a cycle
                // may start as soon as openStream has been called.
                io->rings.push_back(std::make_unique<PwRing>(io->channels));
                io->members.push_back(std::make_unique<PwIO::Member>(PwIO::Member{io.get(), io->rings.back().get()}));
            }
            // The first target gets mainCycle, which calls the procs. The further ones get
            // memberCycle, which plays back from ring i - 1, and are opened as outputs.
            for (size_t i = 0; i < targets.size(); ++i) {
                auto stream = i == 0 ? backend->openStream(targets[i], io->input, io->channels, io->rate, frames,
                                                           &PwIO::mainCycle, io.get(), !resting)
                                     : backend->openStream(targets[i], false, io->channels, io->rate, frames,
                                                           &PwIO::memberCycle, io->members[i - 1].get(), !resting);
                // A member whose stream does not open is left out, and the device runs with the
                // others.
                if (stream) io->streams.push_back(std::move(stream));
            }
            std::lock_guard<std::mutex> lock(d->ioMutex);
            // From here on the device counts as open: a later start finds pwIO set, skips the
            // opening and goes straight to syncPw.
            d->pwIO = io;
        }
        // The procs are handed over after the streams exist. Until then procCount is 0, so cycles
        // that already run play silence.
        syncPw(d, io);
        applyPwRest(d, io);
    }
    // The streams of a running device follow its resting flag: resting, no proc is called and the
    // clock stops before the streams go inactive; awake, the streams become active again (the
    // procs' next cycle starts the clock). Under pwMutex, without the layer's lock.
    void applyPwRest(const std::shared_ptr<Device>& d, const std::shared_ptr<PwIO>& io) {
        bool resting;
        {
            std::lock_guard<std::mutex> lock(d->ioMutex);
            resting = d->pwResting;
        }
        auto backend = pwShared;
        // restApplied remembers what the streams were last told, so a rest and a wake that cancel
        // each other out before this runs cost nothing.
        if (!backend || resting == io->restApplied) return;
        io->restApplied = resting;
        backend->invokeOnDataThread([&] {
            io->resting = resting;
            const uint64_t now = mach_absolute_time();
            if (resting) {
                io->restedAt = now;
                // Done on the data thread, the slot's one writer, so that no cycle can write the
                // clock as running afterwards: from here on mainCycle returns early.
                if (io->clock) writeClockValues(*io->clock, io->id, false, 0, 0, io->rate, 1.0);
            } else {
                // The device's time went on while it rested: its frames of now are not the ones
                // that follow its last before the rest (a ring keyed by its time holds a gap there).
                const Float64 rested = Float64(now - std::min(now, io->restedAt)) * io->rate / 1e9;
                // The jump is at least 2 * 8192 = 16384 frames. At 48000 Hz a rest of 0.1 s is
                // 4800 frames and jumps 16384, while a rest of 2 s jumps 96000. A short rest thus
                // also leaves a gap that a reader of the time line can notice.
                io->line.restart(io->line.next() + std::max(rested, Float64(2 * PwIO::kMaxFrames)));
            }
        });
        // Comes after the flag has reached the data thread. When the device goes to rest, a cycle
        // that still slips through finds resting set and plays silence.
        for (auto& stream : io->streams) stream->setActive(!resting);
    }
    void restPw(const std::shared_ptr<Device>& d) {
        std::lock_guard<std::mutex> order(d->pwMutex);
        std::shared_ptr<PwIO> io;
        {
            std::lock_guard<std::mutex> lock(d->ioMutex);
            io = d->pwIO;
        }
        // Without open streams there is nothing to tell: startPwInOrder reads the flag itself when
        // it opens them.
        if (io) applyPwRest(d, io);
    }
    // Connects a running device's streams again, at its current rate (always: also at the rate
    // they run at). Without the layer's lock, never on the data thread.
    void reopenPw(const std::shared_ptr<Device>& d, bool always = false) {
        std::lock_guard<std::mutex> order(d->pwMutex);
        std::shared_ptr<PwIO> io;
        {
            std::lock_guard<std::mutex> lock(d->ioMutex);
            io = d->pwIO;
            // Streams that already run at the device's rate are left alone unless the caller
            // insists, as it does when the node came back after a daemon restart.
            if (!io || (!always && io->rate == d->nominalRate)) return;
            // Taken out of the device first, under ioMutex, and closed afterwards without it,
            // since closing waits for the data thread. startPwInOrder then finds no pwIO and opens
            // new streams, if a proc still runs.
            d->pwIO.reset();
        }
        io->closeStreams();
        startPwInOrder(d);
    }
    // Updates the data thread's procs and closes the streams once nothing runs. Without the
    // layer's lock; from the data thread itself the closing is left to the event thread.
    void stopPw(const std::shared_ptr<Device>& d) {
        auto backend = pwShared;
        // A proc that stops its own device gets here on the data thread. Closing a stream waits
        // for that very thread, so it would wait for itself.
        if (backend && backend->onDataThread()) {
            std::shared_ptr<PwIO> io;
            {
                std::lock_guard<std::mutex> lock(d->ioMutex);
                io = d->pwIO;
            }
            // The stopped proc is taken out at once, so that it is not called in the next cycle
            // while the closing is still queued.
            if (io) syncPw(d, io);
            backend->post([this, d] { stopPw(d); });
            return;
        }
        std::lock_guard<std::mutex> order(d->pwMutex);
        std::shared_ptr<PwIO> io;
        bool running;
        {
            std::lock_guard<std::mutex> lock(d->ioMutex);
            io = d->pwIO;
            // Read again under pwMutex: if another proc was started meanwhile, the streams stay
            // open and just the set of procs is renewed. A device whose node has left counts as
            // stopped even if procs are still marked running.
            running = d->anyRunning() && !d->pwRemoved;
            if (!running) d->pwIO.reset();
        }
        if (!io) return;
        if (running) {
            syncPw(d, io);
            return;
        }
        io->closeStreams();
    }

    std::unique_ptr<PlugInHost> host;
    std::vector<AudioObjectID> hostedDevices;
    // Objects the driver's devices own, such as streams and controls. isHosted uses the map to
    // send their properties to the driver, and getProperty uses it to tell them from the devices
    // themselves.
    std::map<AudioObjectID, AudioObjectID> hostedOwned;  // owned object -> device
    std::map<AudioObjectID, HostedIO> hostedIO;
    std::mutex hostedIOMutex;
    // The process on whose behalf calls are made. It is this process until actAsProcess names
    // another one, and the driver gets it with each property request.
    pid_t currentPid = getpid();
    // One client id for each process, given on first contact with the host and used on each hosted
    // device.
    std::map<pid_t, UInt32> processClientIDs;
    // Shared by processes and by the feeds of stacked aggregates, so that no two clients of the
    // driver get the same number.
    UInt32 nextClientID = 100;

    // A device made from its description, with the next object ids and its clock anchored now.
    // Under the lock.
    std::shared_ptr<Device> newDevice(const DeviceSpec& spec) {
        // The caller adds the streams, puts the device into the list and announces it. Until then
        // nobody else can see it, so its fields are set without ioMutex.
        auto dev = std::make_shared<Device>();
        dev->spec = spec;
        dev->id = nextID;
        // Keeps id + 1 and id + 2 free for the input and the output stream, also when the device
        // has just one of them.
        nextID += 3;
        dev->nominalRate = spec.sampleRate;
        dev->bufferFrames = spec.bufferFrames;
        dev->anchorHost = mach_absolute_time();
        return dev;
    }

    std::shared_ptr<Device> device(AudioObjectID id) {
        // Searches the simulated, aggregate and PipeWire devices. A hosted device's id gives null
        // here, which is why callers ask isHosted first.
        for (auto& d : devices)
            if (d->id == id) return d;
        return nullptr;
    }
    // A device of the list, or one waiting for its node through a daemon restart: its IO procs
    // are still stopped and destroyed by their owners meanwhile, so that it returns with none of
    // theirs left on it.
    std::shared_ptr<Device> deviceOrAwaiting(AudioObjectID id) {
        if (auto d = device(id)) return d;
        for (auto& d : pwAwaiting)
            if (d->id == id) return d;
        return nullptr;
    }
    std::shared_ptr<Device> deviceByUID(const std::string& uid) {
        for (auto& d : devices)
            if (d->spec.uid == uid) return d;
        return nullptr;
    }
    std::pair<std::shared_ptr<Device>, const Stream*> stream(AudioObjectID id) {
        // The stream pointer leads into the device's vector. Use it under the layer's lock and
        // together with the returned shared_ptr, which keeps the device alive. Null in the second
        // place means that no device has such a stream.
        for (auto& d : devices)
            for (const auto& s : d->streams)
                if (s.id == id) return {d, &s};
        return {nullptr, nullptr};
    }
    // Under hostedIOMutex, once no cycle of its client writes it.
    void releaseHostedClock(HostedIO& entry) {
        // The slot goes back first, and then the entry forgets it, so that the next client to
        // start can claim it anew. An entry without a slot is passed through without effect.
        releaseClockFromCycles(entry.clock);
        entry.clock = nullptr;
        entry.clockClient = 0;
    }

    // Whether the hosted device does IO somewhere. While the driver's devices are published on
    // PipeWire: while a program is linked to its node, or for a loop-back's Out device to its In
    // side's (the mix played into it is recorded then); else while a client's IO runs on it.
    static std::string loopBackIn(const std::string& uid) {
        constexpr std::string_view out = "Out";
        // Gives the UID of the recording side: "MixOut" becomes "MixIn". A UID without that
        // ending, or one that consists of the ending alone, gives an empty string.
        if (uid.size() <= out.size() || uid.compare(uid.size() - out.size(), out.size(), out) != 0) return {};
        return uid.substr(0, uid.size() - out.size()) + "In";
    }
    bool hostedRunningSomewhere(AudioObjectID id) {
        // The rule for published devices already holds while the nodes are being connected, so
        // that the answer does not change its meaning in the middle of publishing.
        if (pwVirtual || pwVirtualPublishing) {
            const std::string uid = host->getString(id, currentPid, kAudioDevicePropertyDeviceUID);
            return pwLinkedNodes.count(uid) > 0 || pwLinkedNodes.count(loopBackIn(uid)) > 0;
        }
        std::lock_guard<std::mutex> io(hostedIOMutex);
        auto entry = hostedIO.find(id);
        return entry != hostedIO.end() && !entry->second.startedClients.empty();
    }
    // A published node's links changed: its device's and its loop-back Out device's listeners hear it.
    void notifyRunningSomewhere(const std::string& inUID) {
        std::vector<std::string> uids{inUID};
        constexpr std::string_view in = "In";
        // The way back from loopBackIn: a change at "MixIn" is told to the listeners of "MixIn"
        // and of "MixOut", because the state of both depends on that node's links.
        if (inUID.size() > in.size() && inUID.compare(inUID.size() - in.size(), in.size(), in) == 0)
            uids.push_back(inUID.substr(0, inUID.size() - in.size()) + "Out");
        for (const auto& uid : uids) {
            const AudioObjectID id = hostedDeviceForUID(uid);
            // A UID for which the driver has no device is passed over, so guessing the name of an
            // Out side that does not exist does no harm.
            if (id != kAudioObjectUnknown) notify(id, kAudioDevicePropertyDeviceIsRunningSomewhere);
        }
    }

    bool isHosted(AudioObjectID id) const {
        // True for the driver's devices and for the objects they own. Without a host it is false,
        // and this is what allows callers to use host right after the test.
        return host && (std::find(hostedDevices.begin(), hostedDevices.end(), id) != hostedDevices.end() ||
                        hostedOwned.count(id) > 0);
    }
    // A driver does not answer a device's stream configuration: the audio server makes it from the
    // device's streams in the scope and their virtual formats' channel counts, as done here.
    OSStatus hostedStreamConfiguration(AudioObjectID id, AudioObjectPropertyScope scope, UInt32* ioSize, void* out,
                                       bool sizeOnly) {
        const auto& d = host->driverInterface();
        // Room for eight streams is offered, and the vector is then cut to what the driver
        // returned: 4 bytes used means one stream.
        std::vector<AudioObjectID> streams(8);
        const AudioObjectPropertyAddress streamsAddress{kAudioDevicePropertyStreams, scope, kAudioObjectPropertyElementMain};
        UInt32 used = 0;
        OSStatus status = d.GetPropertyData(host->driver(), id, currentPid, &streamsAddress, 0, nullptr,
                                            UInt32(streams.size() * sizeof(AudioObjectID)), &used, streams.data());
        if (status != kAudioHardwareNoError) return status;
        streams.resize(used / sizeof(AudioObjectID));
        std::vector<UInt32> channels;
        const auto formatAddress = globalAddress(kAudioStreamPropertyVirtualFormat);
        for (const AudioObjectID stream : streams) {
            AudioStreamBasicDescription format{};
            status = d.GetPropertyData(host->driver(), stream, currentPid, &formatAddress, 0, nullptr, sizeof format,
                                       &used, &format);
            // One stream that cannot name its format fails the whole request, since a list with a
            // missing buffer would shift the channels of those that follow.
            if (status != kAudioHardwareNoError) return status;
            channels.push_back(format.mChannelsPerFrame);
        }
        return putStreamConfiguration(ioSize, out, sizeOnly, channels);
    }
    bool hostedVisible(AudioObjectID id) {
        if (!host) return false;
        const auto addr = globalAddress(kAudioDevicePropertyIsHidden);
        // Starts as hidden, so a driver that leaves the value untouched keeps the device out of
        // the lists.
        UInt32 hidden = 1, size = 0;
        host->driverInterface().GetPropertyData(host->driver(), id, currentPid, &addr, 0, nullptr, 4, &size, &hidden);
        return hidden == 0;
    }
    std::vector<AudioObjectID> deviceList() {
        std::vector<AudioObjectID> ids;
        // The layer's own devices come first, in the order in which they were made, and then the
        // driver's visible ones. This is also the order in which a UID is looked up.
        for (auto& d : devices) ids.push_back(d->id);
        if (host) {
            std::vector<AudioObjectID> listed(8);
            const auto addr = globalAddress(kAudioPlugInPropertyDeviceList);
            UInt32 size = 0;
            // The driver is asked anew for each list and is told the process, so the answer can
            // change from call to call and from one process to another.
            host->driverInterface().GetPropertyData(host->driver(), 1, currentPid, &addr, 0, nullptr,
                                                    UInt32(listed.size() * 4), &size, listed.data());
            listed.resize(size / 4);
            for (AudioObjectID id : listed)
                if (hostedVisible(id)) ids.push_back(id);
        }
        return ids;
    }
    bool hasDirection(AudioObjectID id, bool input) {
        // Besides the direction this asks whether the device may be a default at all. An aggregate
        // has canBeDefault off and therefore gives false, although it has an output stream.
        if (auto d = device(id)) return d->stream(input) != nullptr && d->spec.canBeDefault;
        if (isHosted(id)) {
            const auto addr = AudioObjectPropertyAddress{kAudioDevicePropertyStreams,
                                                         input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput, 0};
            UInt32 size = 0;
            host->driverInterface().GetPropertyDataSize(host->driver(), id, currentPid, &addr, 0, nullptr, &size);
            // A hosted device qualifies when it has at least one stream in the scope and is not
            // hidden at present.
            return size > 0 && hostedVisible(id);
        }
        return false;
    }
    AudioObjectID effectiveDefault(AudioObjectPropertySelector which) {
        // Three sources in falling order: the choice made through this layer, the daemon's
        // default, and the first device that fits. The system output is treated like the output,
        // with its own explicit choice.
        const bool input = which == kAudioHardwarePropertyDefaultInputDevice;
        auto it = explicitDefaults.find(which);
        // The stored choice is tested on each call. If its device is gone or hidden, the next
        // source answers, and the choice counts again as soon as the device is back under the same
        // id.
        if (it != explicitDefaults.end() && hasDirection(it->second, input)) return it->second;
        // The PipeWire daemon's own default, where it names one of its devices.
        const std::string& named = input ? pwDefaultSource : pwDefaultSink;
        if (!named.empty())
            for (auto& d : devices)
                if (d->pipewire && !d->aggregate && !d->pwTargets.empty() && d->pwTargets.front() == named &&
                    hasDirection(d->id, input))
                    return d->id;
        // The fallback looks at simulated and PipeWire devices in creation order and leaves out
        // aggregates. A hosted device becomes the default through an explicit choice and not from
        // here.
        for (auto& d : devices)
            if (!d->aggregate && hasDirection(d->id, input)) return d->id;
        return kAudioDeviceUnknown;
    }

    // --- notices ------------------------------------------------------------------------------
    std::vector<Listener> listeners;
    // Guards the queue, noticeBusy and noticeRunning. It may be taken while the layer's lock is
    // held, as notify does, so it must not be held while that lock is awaited.
    std::mutex noticeMutex;
    // noticeReady wakes the delivery thread. noticeIdle is signalled after each delivered notice,
    // for those who wait until the queue is empty or until a listener is no longer running.
    std::condition_variable noticeReady, noticeIdle;
    std::deque<QueuedNotice> noticeQueue;
    int noticeBusy = 0;
    const void* noticeRunning = nullptr;  // the listener whose notice is being delivered
    std::thread noticeThread;

    // Finds the listeners of the object and hands each one the changes it asked for, in a single
    // call. Nothing is called from here: delivery is on a dispatch queue or the notice thread, so
    // this can run with the layer's lock held.
    void notify(AudioObjectID object, const std::vector<AudioObjectPropertyAddress>& changed) {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        for (const auto& l : listeners) {
            if (l.object != object) continue;
            std::vector<AudioObjectPropertyAddress> hit;
            for (const auto& c : changed)
                if (matches(l.address, c)) hit.push_back(c);
            if (hit.empty()) continue;
            auto live = l.live;
            if (l.block && l.queue) {
                auto block = l.block;
                // The closure has its own copies of the block and the addresses, and it looks at
                // the flag when it runs, not when it is queued. A listener removed in between is
                // thus left alone.
                dispatch_async(l.queue, [block, hit, live] {
                    if (live->load()) (*block)(UInt32(hit.size()), hit.data());
                });
                continue;
            }
            // Plain procs, and blocks added without a queue, are delivered in order by one thread
            // of this layer.
            std::function<void()> call;
            if (l.block) {
                auto block = l.block;
                call = [block, hit, live] {
                    if (live->load()) (*block)(UInt32(hit.size()), hit.data());
                };
            } else {
                auto proc = l.proc;
                void* data = l.data;
                call = [proc, data, object, hit, live] {
                    if (live->load()) proc(object, UInt32(hit.size()), hit.data(), data);
                };
            }
            std::lock_guard<std::mutex> q(noticeMutex);
            // The thread is made with the first notice that needs it and then runs until the
            // process ends.
            if (!noticeThread.joinable()) noticeThread = std::thread([this] { noticeLoop(); });
            noticeQueue.push_back({std::move(call), live.get()});
            noticeReady.notify_one();
        }
    }
    void notify(AudioObjectID object, AudioObjectPropertySelector selector) { notify(object, {globalAddress(selector)}); }

    void noticeLoop() {
        // Takes one notice at a time from the front. The lock is held except during the call
        // itself.
        std::unique_lock<std::mutex> lock(noticeMutex);
        for (;;) {
            noticeReady.wait(lock, [this] { return !noticeQueue.empty(); });
            auto notice = std::move(noticeQueue.front());
            noticeQueue.pop_front();
            ++noticeBusy;
            noticeRunning = notice.listener;  // set before the call looks at the live flag
            // Released for the call, because a listener may use the audio API, which can lead to
            // notify and so to this mutex.
            lock.unlock();
            notice.call();
            lock.lock();
            noticeRunning = nullptr;
            --noticeBusy;
            // Signalled after the running mark and the busy count are reset, since the waiters
            // test exactly these.
            noticeIdle.notify_all();
        }
    }

    // After a listener is removed it is never called again: its queued notices are dropped and a
    // notice being delivered on another thread is waited for. Called with the layer's lock held
    // once; the lock is let go for the wait, as the running listener may need it.
    void retire(std::vector<Listener>::iterator it, std::unique_lock<std::recursive_mutex>& lock) {
        // A copy that outlives the erased entry. While it is held, the flag's address cannot be
        // reused by another listener, which the comparison with noticeRunning needs.
        const auto live = it->live;
        // Cleared before noticeRunning is looked at. The delivery thread works the other way
        // round, setting noticeRunning and then reading the flag, so either it sees the removal or
        // this function sees it running and waits.
        live->store(false);
        listeners.erase(it);
        // A listener that removes itself is running right now on this thread, and waiting for its
        // end would last forever.
        if (noticeThread.joinable() && noticeThread.get_id() == std::this_thread::get_id()) return;
        // Really releases the recursive lock only if the caller holds it once. With a second level
        // the running listener could not get it, and the wait below would not end.
        lock.unlock();
        std::unique_lock<std::mutex> q(noticeMutex);
        noticeIdle.wait(q, [this, &live] { return noticeRunning != live.get(); });
    }

    // Notices for every default that changed between two snapshots.
    using Defaults = std::map<AudioObjectPropertySelector, AudioObjectID>;
    // Take one before a change and pass it to notifyDefaultChanges afterwards. The defaults are
    // computed and not stored, so comparing is the way to learn that a new or a removed device has
    // shifted them.
    Defaults snapshotDefaults() {
        Defaults d;
        for (auto which : {kAudioHardwarePropertyDefaultInputDevice, kAudioHardwarePropertyDefaultOutputDevice,
                           kAudioHardwarePropertyDefaultSystemOutputDevice})
            d[which] = effectiveDefault(which);
        return d;
    }
    void notifyDefaultChanges(const Defaults& before) {
        // Both maps hold the same three selectors, so at() finds each. Adding the first output
        // device makes both output defaults change from 0 to its id and sends two notices.
        const Defaults after = snapshotDefaults();
        for (const auto& [which, id] : after)
            if (before.at(which) != id) notify(kAudioObjectSystemObject, which);
    }

    // --- IO -----------------------------------------------------------------------------------
    void ioLoop(std::shared_ptr<Device> dev, std::shared_ptr<std::atomic<bool>> stop);
    void startThread(const std::shared_ptr<Device>& d) {
        std::lock_guard<std::mutex> t(d->threadMutex);
        // A second proc started on a running device needs no thread of its own: the running one
        // picks it up from procs at its next cycle.
        if (d->thread.joinable()) return;
        d->idleUntil = 0;
        {
            std::lock_guard<std::mutex> io(d->ioMutex);
            // Rounds the present position up to a whole buffer: at sample 1000.3 with 512 frames
            // the first cycle starts at 1024. The position is fixed here, before a step of the
            // driven clock can move it.
            d->firstCycleSample = std::ceil(d->sampleAt(mach_absolute_time()) / d->bufferFrames) * d->bufferFrames;
            // Later cycles follow on from here whatever the buffer size becomes.
        }
        // A fresh flag for each thread. With a shared one, starting again would clear the order to
        // stop before the old thread had seen it.
        auto stop = std::make_shared<std::atomic<bool>>(false);
        d->stop = stop;
        d->thread = std::thread([this, d, stop] { ioLoop(d, stop); });
        d->threadActive = true;
        std::lock_guard<std::mutex> order(ioThreads().mutex);
        // Makes the device visible to mayRun, so that on the driven clock the other devices keep
        // to the common order with it.
        ioThreads().list.push_back(d.get());
    }
    // Takes the thread out of the device after telling it to stop; empty when none runs.
    std::thread takeThread(const std::shared_ptr<Device>& d) {
        std::lock_guard<std::mutex> t(d->threadMutex);
        if (!d->thread.joinable()) return {};
        // threadMutex makes flag, thread and threadActive change as one step, so a start on
        // another thread sees either the running thread or none.
        d->stop->store(true);
        d->threadActive = false;
        {
            std::lock_guard<std::mutex> order(ioThreads().mutex);
            auto& list = ioThreads().list;
            list.erase(std::remove(list.begin(), list.end(), d.get()), list.end());
        }
        // Moving the thread out leaves the member not joinable, and from then on startThread may
        // begin a new one although the old one has not ended.
        return std::move(d->thread);
    }
    void stopThread(const std::shared_ptr<Device>& d) {
        // Call it without the layer's lock, because the join waits for a cycle whose procs may
        // want that lock.
        std::thread t = takeThread(d);
        if (!t.joinable()) return;
        // The thread may be sleeping until its next deadline, and on the driven clock that could
        // be forever. The wake makes it test its stop flag.
        DispatchSimulation::wakeClockWaiters();
        if (t.get_id() == std::this_thread::get_id()) {
            t.detach();  // stopped from its own IO proc: it ends after this cycle
            return;
        }
        t.join();
    }
    // Under the layer's lock a thread cannot be joined (its procs may wait for the lock): it is
    // told to stop and left to end after its current cycle.
    void stopThreadWithoutWaiting(const std::shared_ptr<Device>& d) {
        // The detached thread keeps the device alive through its own shared_ptr until its loop has
        // ended.
        std::thread t = takeThread(d);
        if (!t.joinable()) return;
        DispatchSimulation::wakeClockWaiters();
        t.detach();
    }
    // Tells advanceClock whether the work due by now has been done: by the devices' threads, the
    // clock clients and the hosted driver. The list is copied, so the layer's lock is free again
    // while the states are read.
    bool ioCaughtUp() {
        const uint64_t now = mach_absolute_time();
        std::vector<std::shared_ptr<Device>> running;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex);
            running = devices;
        }
        // A device is behind when its pending deadline has been reached, or while a cycle is still
        // in flight on a thread that was already told to stop.
        for (auto& d : running)
            if ((d->threadActive.load() && d->idleUntil.load() <= now) || d->cyclesInFlight.load() > 0) return false;
        if (!clockClients().caughtUp(now)) return false;
        return !host || host->ioCaughtUp();
    }

    AudioObjectID hostedDeviceForUID(const std::string& uid) {
        if (!host) return kAudioObjectUnknown;
        // The driver gets the string as a qualifier: what is passed is the address and size of the
        // reference itself, not of the text. The reference is released after the call.
        CFStringRef text = makeString(uid);
        AudioObjectID id = kAudioObjectUnknown;
        UInt32 size = 0;
        const auto addr = globalAddress(kAudioPlugInPropertyTranslateUIDToDevice);
        host->driverInterface().GetPropertyData(host->driver(), 1, currentPid, &addr, sizeof text, &text, sizeof id,
                                                &size, &id);
        CFRelease(text);
        return id;
    }
    // A stacked aggregate plays into its hosted sub-devices as a client of the calling process;
    // the driver decides whether that process may.
    void startHostedFeeds(const std::shared_ptr<Device>& d) {
        // Applies to stacked aggregates. For the others, channels are divided among the
        // sub-devices of this layer in AudioDeviceStart.
        if (!host || !d->aggregate || !d->stacked) return;
        for (const auto& uid : d->subUIDs) {
            const AudioObjectID hosted = hostedDeviceForUID(uid);
            if (hosted == kAudioObjectUnknown) continue;
            auto feed = std::make_shared<HostedFeed>();
            feed->device = hosted;
            // Each feed is a client of its own, separate from the id under which the process runs
            // its procs, so stopping one leaves the other running.
            feed->clientID = nextClientID++;
            host->addClient(hosted, feed->clientID, currentPid);
            PlugInHost::IOClient client;
            client.device = hosted;
            client.clientID = feed->clientID;
            client.operation = kAudioServerPlugInIOOperationWriteMix;
            // The callback borrows the feed. hostedTargets keeps it alive, and stopHostedFeeds
            // lets go of it after the host has stopped the client.
            HostedFeed* raw = feed.get();
            client.callback = [raw](float* frames, UInt32 count, Float64) { raw->pull(frames, count); };
            feed->started = host->startIO(client) == kAudioHardwareNoError;
            std::lock_guard<std::mutex> io(d->ioMutex);
            // Also stored when the start was refused, so that the client added above is removed
            // again later; started tells which calls are due then.
            d->hostedTargets.push_back(feed);
        }
    }
    void stopHostedFeeds(const std::shared_ptr<Device>& d) {
        std::vector<std::shared_ptr<HostedFeed>> feeds;
        {
            std::lock_guard<std::mutex> io(d->ioMutex);
            // Taken out under ioMutex first. After that the aggregate's cycles find no feed to
            // push into while the clients are being stopped.
            feeds.swap(d->hostedTargets);
        }
        if (!host) return;
        for (auto& feed : feeds) {
            if (feed->started) host->stopIO(feed->device, feed->clientID);
            host->removeClient(feed->device, feed->clientID, currentPid);
        }
    }

    OSStatus getProperty(AudioObjectID object, const AudioObjectPropertyAddress& a, UInt32 qSize, const void* q,
                         UInt32* ioSize, void* out, bool sizeOnly);
    OSStatus setProperty(AudioObjectID object, const AudioObjectPropertyAddress& a, UInt32 qSize, const void* q,
                         UInt32 size, const void* data);
    OSStatus createAggregate(CFDictionaryRef description, AudioObjectID* out);
    OSStatus destroyAggregate(AudioObjectID id);
    void registerProcessWithHost(pid_t pid);
    void onHostNotice(const PlugInHost::Notice& notice);

    // A PipeWire device that left the model: its streams close on the event thread, where
    // nobody holds the layer's lock.
    void closePwLater(const std::shared_ptr<Device>& d) {
        if (!d->pipewire || !pwShared) return;
        {
            std::lock_guard<std::mutex> io(d->ioMutex);
            // Makes stopPw treat the device as stopped even if its owner never stopped the procs,
            // and keeps startPw from opening it again.
            d->pwRemoved = true;
        }
        pwShared->post([this, d] { stopPw(d); });
    }
};

void PwObserver::nodeAdded(const CoreAudioInternal::PipeWireNode& node) {
    // Runs on the backend's event thread. It either gives a waiting device its node back or makes
    // a new device with one stream, and in both cases tells listeners about the list and the
    // defaults.
    if (!active.load()) return;
    if (node.ours) return;  // a virtual device published for other programs, not a device of the system
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    const auto before = sys.snapshotDefaults();
    for (auto it = sys.pwAwaiting.begin(); it != sys.pwAwaiting.end(); ++it) {
        const std::shared_ptr<Device> d = *it;
        // Matched by name and direction, because the node's number can be different now and a node
        // with both directions has two devices waiting.
        if (d->pwTargets.front() != node.name || d->stream(node.input) == nullptr) continue;
        // Back after a daemon restart: the same device, its IO going on on streams made anew now
        // that their target exists (a session manager drops a stream whose target is missing).
        sys.pwAwaiting.erase(it);
        d->pwNode = node.id;
        sys.devices.push_back(d);
        // Posted and not called, because the layer's lock is held here and reopening waits for the
        // data thread.
        if (sys.pwShared) sys.pwShared->post([d] { AudioSystem::get().reopenPw(d, true); });
        sys.notify(d->id, kAudioDevicePropertyDeviceIsAlive);
        sys.notify(kAudioObjectSystemObject, kAudioHardwarePropertyDevices);
        sys.notifyDefaultChanges(before);
        return;
    }
    // The device's rate, its choice of rates and its buffer size come from the graph, and the
    // channels and terminal from the node.
    DeviceSpec spec;
    spec.name = node.description;
    spec.uid = node.name;
    // A node that plays and records is two devices: one UID each.
    for (const auto& d : sys.devices)
        if (d->pipewire && d->pwNode == node.id) spec.uid = node.name + (node.input ? ":input" : ":output");
    spec.manufacturer = node.manufacturer;
    spec.transportType = node.transportType;
    spec.sampleRate = sys.pwGraph.rate;
    spec.availableRates = sys.pwGraph.allowedRates;
    (node.input ? spec.inputChannels : spec.outputChannels) = node.channels;
    (node.input ? spec.inputTerminal : spec.outputTerminal) = node.terminalType;
    spec.bufferFrames = sys.pwGraph.quantum;
    auto dev = sys.newDevice(spec);
    dev->pipewire = true;
    dev->pwNode = node.id;
    dev->pwTargets = {node.name};
    const UInt32 ch = node.channels;
    // The stream keeps to the numbering of the simulated devices, plus 1 for input and plus 2 for
    // output, although the device has one of the two.
    dev->streams.push_back({dev->id + (node.input ? 1 : 2), dev->id, node.input, ch, node.terminalType,
                            floatFormat(spec.sampleRate, ch), true});
    sys.devices.push_back(dev);
    sys.notify(kAudioObjectSystemObject, kAudioHardwarePropertyDevices);
    sys.notifyDefaultChanges(before);
}

void PwObserver::nodeRemoved(uint32_t id) {
    if (!active.load()) return;
    auto& sys = AudioSystem::get();
    // A list, because one node can stand for two devices, one for each direction.
    std::vector<std::shared_ptr<Device>> gone;
    {
        std::lock_guard<std::recursive_mutex> lock(sys.mutex);
        const auto before = sys.snapshotDefaults();
        for (auto& d : sys.devices)
            if (d->pipewire && !d->aggregate && d->pwNode == id) gone.push_back(d);
        if (gone.empty()) return;
        for (auto it = gone.begin(); it != gone.end();) {
            const std::shared_ptr<Device> d = *it;
            sys.devices.erase(std::find(sys.devices.begin(), sys.devices.end(), d));
            sys.notify(d->id, kAudioDevicePropertyDeviceIsAlive);
            std::lock_guard<std::mutex> io(d->ioMutex);
            // During an outage a running device is parked, not closed: its pwIO stays, so its
            // clients see it go and later come back. One that is not running is dropped, and a new
            // device is made when its node returns.
            if (sys.pwOutage && d->pwIO && d->anyRunning()) {
                sys.pwAwaiting.push_back(d);  // the backend connects its streams again
                it = gone.erase(it);
                continue;
            }
            d->pwRemoved = true;
            ++it;
        }
        sys.notify(kAudioObjectSystemObject, kAudioHardwarePropertyDevices);
        sys.notifyDefaultChanges(before);
    }
    // Here the layer's lock is free again, as closing the streams requires.
    for (auto& d : gone) sys.stopPw(d);
}

void PwObserver::daemonGone() {
    if (!active.load()) return;
    auto& sys = AudioSystem::get();
    // Held for the whole call. reset and endHostedDriverAtExit destroy the virtual devices under
    // the same lock, so the pointer read below stays valid after the layer's lock is released.
    std::lock_guard<std::mutex> order(sys.pwVirtualRepublish);
    CoreAudioInternal::PipeWireVirtualDevices* published;
    {
        std::lock_guard<std::recursive_mutex> lock(sys.mutex);
        sys.pwOutage = true;
        published = sys.pwVirtual.get();
        // The set is emptied before the first notice goes out, so a listener that asks whether the
        // device still runs gets the new answer.
        for (const auto& name : std::exchange(sys.pwLinkedNodes, {})) sys.notifyRunningSomewhere(name);
    }
    if (published) published->suspend();
}

void PwObserver::daemonBack() {
    if (!active.load()) return;
    auto& sys = AudioSystem::get();
    std::lock_guard<std::mutex> order(sys.pwVirtualRepublish);
    CoreAudioInternal::PipeWireVirtualDevices* published;
    PipeWireBackend* backend;  // its event thread runs this: it outlives the call
    {
        std::lock_guard<std::recursive_mutex> lock(sys.mutex);
        sys.pwOutage = false;
        published = sys.pwVirtual.get();
        backend = sys.pwShared.get();
    }
    std::string error;
    if (published && backend && !published->connect(*backend, &error))
        STANDIN_WRN("the virtual devices are not back on PipeWire: %s", error.c_str());
}

void PwObserver::publishedNodeLinked(const std::string& name, bool linked) {
    if (!active.load()) return;
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    // Repeated reports change nothing: a link that is already in the set, or the loss of one that
    // is not, ends here, so listeners hear of real changes alone.
    if (linked ? !sys.pwLinkedNodes.insert(name).second : sys.pwLinkedNodes.erase(name) == 0) return;
    sys.notifyRunningSomewhere(name);
}

void PwObserver::defaultsChanged(const std::string& sink, const std::string& source) {
    if (!active.load()) return;
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    // Taken before the choices are erased, so that the comparison at the end covers the loss of an
    // explicit choice as well as the daemon's new default.
    const auto before = sys.snapshotDefaults();
    // The desktop's choice replaces one made through this layer before.
    if (sink != sys.pwDefaultSink) {
        sys.explicitDefaults.erase(kAudioHardwarePropertyDefaultOutputDevice);
        sys.explicitDefaults.erase(kAudioHardwarePropertyDefaultSystemOutputDevice);
    }
    if (source != sys.pwDefaultSource) sys.explicitDefaults.erase(kAudioHardwarePropertyDefaultInputDevice);
    sys.pwDefaultSink = sink;
    sys.pwDefaultSource = source;
    sys.notifyDefaultChanges(before);
}

void PwObserver::graphChanged(const CoreAudioInternal::PipeWireGraph& graph) {
    if (!active.load()) return;
    auto& sys = AudioSystem::get();
    std::vector<std::shared_ptr<Device>> retuned;
    {
        std::lock_guard<std::recursive_mutex> lock(sys.mutex);
        // Kept for the comparison: devices at the old graph rate follow the change, and one that
        // was set to a different rate keeps it.
        const auto old = sys.pwGraph;
        sys.pwGraph = graph;
        for (auto& d : sys.devices) {
            if (!d->pipewire) continue;
            d->spec.availableRates = graph.allowedRates;
            if (graph.rate != old.rate && d->nominalRate == old.rate) {
                {
                    std::lock_guard<std::mutex> io(d->ioMutex);
                    d->nominalRate = graph.rate;
                    // Collected now and reopened after the layer's lock is released. A device
                    // without open streams simply uses the new rate at its next start.
                    if (d->pwIO) retuned.push_back(d);
                }
                for (auto& s : d->streams) s.format.mSampleRate = graph.rate;
                sys.notify(d->id, kAudioDevicePropertyNominalSampleRate);
            }
            // Each PipeWire device takes the new quantum as its buffer size, also if another size
            // was set on it before. The value applies to streams opened from now on.
            if (graph.quantum != old.quantum) {
                {
                    std::lock_guard<std::mutex> io(d->ioMutex);
                    d->bufferFrames = graph.quantum;
                }
                sys.notify(d->id, kAudioDevicePropertyBufferFrameSize);
            }
        }
    }
    // A stream keeps the rate it was connected at (PipeWire would resample it to the graph's), so
    // a running device is connected again at the new rate: its frames then are what the device
    // says they are.
    for (auto& d : retuned) sys.reopenPw(d);
}

void AudioSystem::ioLoop(std::shared_ptr<Device> d, std::shared_ptr<std::atomic<bool>> stop) {
    // The life of a device's IO thread: wait until a buffer has elapsed on the device's clock,
    // make the input, call the running procs, mix their output, pass it on and move forward by one
    // buffer. It ends when its own stop flag is set.
    constexpr UInt32 kMaxFrames = 8192;  // the largest buffer size: a size change needs no allocation
    UInt32 inCh, outCh;
    {
        std::lock_guard<std::mutex> io(d->ioMutex);  // a hardware format change writes them under it
        inCh = d->channels(true);
        outCh = d->channels(false);
    }
    std::vector<float> in(size_t(kMaxFrames) * std::max<UInt32>(inCh, 1)),
        out(size_t(kMaxFrames) * std::max<UInt32>(outCh, 1)), procOut(out.size());
    BufferList inList(inCh ? 1 : 0), outList(outCh ? 1 : 0);
    Float64 sample;
    {
        std::lock_guard<std::mutex> io(d->ioMutex);
        // From here on the position is the thread's own and grows by the frames of each cycle. It
        // does not follow jumps of the clock; the deadlines do.
        sample = d->firstCycleSample;
    }
    // Snapshots taken each cycle into room reserved here: a cycle allocates nothing while the
    // device has no more procs or targets than that.
    std::vector<ProcEntry> procs;
    // More than 16 running procs still work, but then the vector grows during a cycle.
    procs.reserve(16);
    std::vector<std::pair<std::shared_ptr<Device>, UInt32>> targets;
    targets.reserve(32);
    uint32_t generation = 0;
    // Made once: a wait condition built per cycle would allocate on every cycle.
    const std::function<bool()> interrupted = [&d, &stop, &generation] {
        return stop->load() || d->sizeGeneration.load() != generation;
    };
    while (!stop->load()) {
        UInt64 deadline;
        UInt32 n;
        // Read before the buffer size. setProperty writes the size first and raises the number
        // second, so a change in between makes the wait return at once and the loop starts over
        // with the new size.
        generation = d->sizeGeneration.load();
        {
            std::lock_guard<std::mutex> io(d->ioMutex);
            n = std::min(d->bufferFrames, kMaxFrames);
            // With sample at 1024 and 512 frames the cycle is due when the clock reaches 1536. It
            // is computed under ioMutex from the present anchor, so a changed rate moves the next
            // deadline.
            deadline = d->hostAt(sample + n);  // the cycle runs once its buffer has elapsed
        }
        // Published before the wait begins, so that advanceClock and the other IO threads know
        // when this device has work to do.
        d->idleUntil.store(deadline);
        if (!DispatchSimulation::waitUntilHostTime(deadline, interrupted)) {
            if (stop->load()) break;
            continue;  // a new buffer size: the pending cycle takes it
        }
        // On the driven clock the clock clients' work due by now runs before this cycle, and so
        // do the other devices' cycles that come before it.
        while (DispatchSimulation::isClockDriven() && !stop->load() && !clockClients().caughtUp(mach_absolute_time()))
            std::this_thread::yield();
        while (DispatchSimulation::isClockDriven() && !stop->load() &&
               !ioThreads().mayRun(d.get(), deadline, mach_absolute_time()))
            std::this_thread::yield();
        if (stop->load()) break;
        // Raised before cycleMutex is taken and lowered at the end of the cycle. In between,
        // ioCaughtUp holds the driven clock back even if the device has been stopped meanwhile.
        d->cyclesInFlight.fetch_add(1);

        // Held to the end of this turn of the loop. AudioDeviceStop locks it after clearing a
        // proc's flag and so knows that the cycle which might still call the proc is over.
        std::lock_guard<std::mutex> cycle(d->cycleMutex);
        const size_t inSamples = size_t(n) * inCh, outSamples = size_t(n) * outCh;
        AudioTimeStamp now{}, inTime{}, outTime{};
        {
            std::lock_guard<std::mutex> io(d->ioMutex);
            now.mSampleTime = sample + n;
            // The stamps are built from the planned deadline and not from the time the thread woke
            // up, so they are regular even on a loaded machine.
            now.mHostTime = deadline;
            now.mRateScalar = d->rateScalar;
            now.mFlags = kAudioTimeStampSampleHostTimeValid | kAudioTimeStampRateScalarValid;
            inTime = now;
            inTime.mSampleTime = sample;
            inTime.mHostTime = d->hostAt(sample);
            outTime = now;
            // Output is for a later moment than now. With sample 1024, 512 frames and a safety
            // offset of 64 the frames written are for sample 1600.
            outTime.mSampleTime = sample + n + d->spec.safetyOffset;
            outTime.mHostTime = d->hostAt(outTime.mSampleTime);
            if (inCh) {
                std::fill(in.begin(), in.begin() + inSamples, 0.0f);
                // The generator comes first, then the buffer, and otherwise the input stays
                // silent. Both are used under ioMutex, so a generator must not call something that
                // locks this device.
                if (d->generator) {
                    d->generator(in.data(), n, inCh, sample);
                } else if (!d->feedBuffer.empty()) {
                    for (size_t i = 0; i < inSamples; ++i) {
                        // At the end of the buffer a looped feed starts over, also in the middle
                        // of a cycle. Any other stops there, and the rest of the input keeps the
                        // zeros written above.
                        if (d->feedPosition >= d->feedBuffer.size()) {
                            if (!d->feedLoop) break;
                            d->feedPosition = 0;
                        }
                        in[i] = d->feedBuffer[d->feedPosition++];
                    }
                }
            }
            procs.clear();
            // A dropped cycle calls no proc, but its time passes: the counters and sample move on,
            // so the procs see a gap at their next call.
            if (d->droppedCycles > 0)
                --d->droppedCycles;
            else
                for (const auto& p : d->procs)
                    if (p.running) procs.push_back(p);
            // Runs in dropped cycles too. ioMutex is held during the call, so the hook must not
            // start, stop or query this device.
            if (d->cycleHook) d->cycleHook();
        }
        if (inCh) inList.list()->mBuffers[0] = {inCh, UInt32(inSamples * 4), in.data()};
        std::fill(out.begin(), out.begin() + outSamples, 0.0f);
        tCycleDevice = d.get();
        // Procs are called from the snapshot without ioMutex. They may therefore start or stop
        // themselves or others, with effect from the next cycle.
        for (const auto& p : procs) {
            if (outCh) {
                // Zeroed for each proc and added to out afterwards, so procs that play at the same
                // time are mixed and do not overwrite each other.
                std::fill(procOut.begin(), procOut.begin() + outSamples, 0.0f);
                outList.list()->mBuffers[0] = {outCh, UInt32(outSamples * 4), procOut.data()};
            }
            p.proc(d->id, &now, inList.list(), &inTime, outList.list(), &outTime, p.data);
            if (outCh)
                for (size_t i = 0; i < outSamples; ++i) out[i] += procOut[i];
        }
        tCycleDevice = nullptr;
        if (outCh) {
            // A stacked aggregate plays the same frames on every sub-device; any other aggregate
            // gives each sub-device its own channels, in sub-device order.
            targets.clear();
            {
                std::lock_guard<std::mutex> io(d->ioMutex);
                // The hosted sub-devices get the whole mix here, and their own IO cycles pull it
                // from the ring at their pace.
                for (auto& feed : d->hostedTargets) feed->push(out.data(), n, outCh);
                targets.assign(d->splitTargets.begin(), d->splitTargets.end());
                // The device itself is a target as well, with first channel 0, so its own output
                // can be captured in the same loop as that of its sub-devices.
                targets.emplace_back(d, 0);
                for (auto& t : d->stackedTargets) targets.emplace_back(t, 0);
            }
            for (auto& [t, first] : targets) {
                // Each target is locked by itself, after the lock of this device was released, so
                // no two devices are locked at once here.
                std::lock_guard<std::mutex> io(t->ioMutex);
                const UInt32 ch = t->channels(false);
                const size_t room = t->captureMaxFrames * ch;
                // Stops at whole frames once the room is used up. For a sub-device whose first
                // channel is 2, its channel 1 takes channel 3 of the aggregate, and channels
                // beyond the aggregate's are recorded as silence.
                for (UInt32 f = 0; f < n && t->captured.size() + ch <= room; ++f)
                    for (UInt32 c = 0; c < ch; ++c)
                        t->captured.push_back(first + c < outCh ? out[size_t(f) * outCh + first + c] : 0.0f);
            }
        }
        targets.clear();  // no device outlives the cycle through this snapshot
        // Counted before the cycle leaves cyclesInFlight, so that ioCycles includes this cycle as
        // soon as advanceClock returns.
        d->cycles.fetch_add(1);
        d->cyclesInFlight.fetch_sub(1);
        sample += n;
    }
}

void AudioSystem::registerProcessWithHost(pid_t pid) {
    if (!host) return;
    auto it = processClientIDs.find(pid);
    // A process is registered once. Its id is then made known to the driver for each hosted
    // device, whether or not the process ever starts IO on it.
    if (it != processClientIDs.end()) return;
    const UInt32 clientID = nextClientID++;
    processClientIDs[pid] = clientID;
    for (AudioObjectID dev : hostedDevices) host->addClient(dev, clientID, pid);
}

void AudioSystem::onHostNotice(const PlugInHost::Notice& notice) {
    if (notice.objectID == 1) {  // the driver's plug-in object: its device list
        // The applications' list contains the driver's devices, so a change of the driver's list
        // is passed on as a change at the system object.
        for (const auto& a : notice.addresses)
            if (a.mSelector == kAudioPlugInPropertyDeviceList) notify(kAudioObjectSystemObject, kAudioHardwarePropertyDevices);
        return;
    }
    // Changes of the driver's other objects go on under their own ids. Ids that were not found
    // when the driver was loaded are dropped.
    if (isHosted(notice.objectID)) notify(notice.objectID, notice.addresses);
}

// --- properties ---------------------------------------------------------------------------------

template <typename T>
OSStatus put(UInt32* ioSize, void* out, bool sizeOnly, const T& value) {
    // The pattern of the put functions: with sizeOnly they store the needed size and leave out
    // alone. Otherwise ioSize brings the room at out and takes back the bytes written.
    if (sizeOnly) {
        *ioSize = sizeof(T);
        return kAudioHardwareNoError;
    }
    // A value that does not fit whole is refused, since half a number would be of no use. Extra
    // room is fine, and ioSize then tells the real length.
    if (*ioSize < sizeof(T)) return kAudioHardwareBadPropertySizeError;
    std::memcpy(out, &value, sizeof(T));
    *ioSize = sizeof(T);
    return kAudioHardwareNoError;
}

template <typename T>
OSStatus putList(UInt32* ioSize, void* out, bool sizeOnly, const std::vector<T>& values) {
    if (sizeOnly) {
        *ioSize = UInt32(values.size() * sizeof(T));
        return kAudioHardwareNoError;
    }
    // Fills as many whole elements as fit and reports success: five ids asked for with 12 bytes of
    // room give three ids and a size of 12. A caller learns the full length from the size request.
    const size_t count = std::min<size_t>(values.size(), *ioSize / sizeof(T));
    if (count) std::memcpy(out, values.data(), count * sizeof(T));
    *ioSize = UInt32(count * sizeof(T));
    return kAudioHardwareNoError;
}

OSStatus putString(UInt32* ioSize, void* out, bool sizeOnly, const std::string& text) {
    if (sizeOnly) {
        *ioSize = sizeof(CFStringRef);
        return kAudioHardwareNoError;
    }
    // Tested before the string is made, so that a refused request leaves no reference behind. On
    // success the reference passes to the caller, who releases it.
    if (*ioSize < sizeof(CFStringRef)) return kAudioHardwareBadPropertySizeError;
    return put(ioSize, out, false, makeString(text));
}

bool scopeMatches(AudioObjectPropertyScope scope, bool input) {
    // Global and wildcard scopes take in both directions. With the input scope the answer is true
    // for input streams and false for output streams.
    return scope == kAudioObjectPropertyScopeGlobal || scope == kAudioObjectPropertyScopeWildcard ||
           scope == (input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput);
}

OSStatus AudioSystem::getProperty(AudioObjectID object, const AudioObjectPropertyAddress& a, UInt32 qSize,
                                  const void* q, UInt32* ioSize, void* out, bool sizeOnly) {
    // Answers by the kind of object, tried in this order: injected fault, system object, plug-in,
    // hosted object, device, stream. An id that none of them knows gives the bad-object status.
    // The caller holds the layer's lock.
    auto fault = objectFaults.find(object);
    if (fault != objectFaults.end()) {
        auto f = fault->second.find(a.mSelector);
        if (f != fault->second.end()) return f->second;
    }
    if (object == kAudioObjectSystemObject) {
        switch (a.mSelector) {
        case kAudioObjectPropertyBaseClass: return put(ioSize, out, sizeOnly, UInt32(kAudioObjectClassID));
        case kAudioObjectPropertyClass: return put(ioSize, out, sizeOnly, UInt32(kAudioSystemObjectClassID));
        case kAudioObjectPropertyOwner: return put(ioSize, out, sizeOnly, UInt32(kAudioObjectUnknown));
        case kAudioHardwarePropertyDevices: return putList(ioSize, out, sizeOnly, deviceList());
        case kAudioHardwarePropertyDefaultInputDevice:
        case kAudioHardwarePropertyDefaultOutputDevice:
        case kAudioHardwarePropertyDefaultSystemOutputDevice:
            return put(ioSize, out, sizeOnly, effectiveDefault(a.mSelector));
        case kAudioHardwarePropertyTranslateUIDToDevice: {
            if (sizeOnly) return put(ioSize, out, true, UInt32(0));
            // The UID arrives as a qualifier, as the CFStringRef itself, so the size must be
            // exactly that of a reference.
            if (qSize != sizeof(CFStringRef) || q == nullptr) return kAudioHardwareBadPropertySizeError;
            CFStringRef uid;
            std::memcpy(&uid, q, sizeof uid);
            const std::string text = toUtf8(uid);
            AudioObjectID found = kAudioObjectUnknown;
            // Goes through the visible devices and asks each for its UID by way of getProperty, so
            // hosted and simulated devices are searched alike. A hidden device is not found, and
            // one whose UID request fails is skipped. No match gives id 0 with success.
            for (AudioObjectID id : deviceList()) {
                CFStringRef other = nullptr;
                UInt32 size = sizeof other;
                if (getProperty(id, globalAddress(kAudioDevicePropertyDeviceUID), 0, nullptr, &size, &other, false) == 0) {
                    const bool same = toUtf8(other) == text;
                    // The request handed over a reference of its own, which has to be released for
                    // each device looked at, the match included.
                    CFRelease(other);
                    if (same) {
                        found = id;
                        break;
                    }
                }
            }
            return put(ioSize, out, false, found);
        }
        case kAudioHardwarePropertyPlugInForBundleID: {
            if (sizeOnly) return put(ioSize, out, true, AudioValueTranslation{});
            if (*ioSize < sizeof(AudioValueTranslation)) return kAudioHardwareBadPropertySizeError;
            AudioValueTranslation t;
            // Here the data buffer works both ways: the caller fills in the translation with its
            // two buffers, and the result goes through mOutputData while the struct stays as it
            // was.
            std::memcpy(&t, out, sizeof t);
            if (t.mInputData == nullptr || t.mInputDataSize != sizeof(CFStringRef) || t.mOutputData == nullptr ||
                t.mOutputDataSize < sizeof(AudioObjectID))
                return kAudioHardwareBadPropertySizeError;
            CFStringRef bundle;
            std::memcpy(&bundle, t.mInputData, sizeof bundle);
            // An unknown bundle ID is not an error: the caller gets id 0 and success.
            const AudioObjectID id = toUtf8(bundle) == kAudioHardwarePlugInBundleID ? kHALPlugInID : kAudioObjectUnknown;
            std::memcpy(t.mOutputData, &id, sizeof id);
            *ioSize = sizeof t;
            return kAudioHardwareNoError;
        }
        default: return kAudioHardwareUnknownPropertyError;
        }
    }
    if (object == kHALPlugInID) {
        switch (a.mSelector) {
        case kAudioObjectPropertyBaseClass: return put(ioSize, out, sizeOnly, UInt32(kAudioObjectClassID));
        case kAudioObjectPropertyClass: return put(ioSize, out, sizeOnly, UInt32(kAudioPlugInClassID));
        case kAudioPlugInCreateAggregateDevice: {
            // Asking for the size must not create a device, and AudioObjectHasProperty depends on
            // that.
            if (sizeOnly) return put(ioSize, out, true, UInt32(0));
            if (qSize != sizeof(CFDictionaryRef) || q == nullptr || *ioSize < 4) return kAudioHardwareBadPropertySizeError;
            CFDictionaryRef description;
            std::memcpy(&description, q, sizeof description);
            AudioObjectID id = 0;
            const OSStatus status = createAggregate(description, &id);
            // The new id is written on success alone. The room for it was tested above, before the
            // aggregate was made, so a device cannot be created without its id reaching the
            // caller.
            if (status == kAudioHardwareNoError) put(ioSize, out, false, id);
            return status;
        }
        case kAudioPlugInDestroyAggregateDevice: {
            if (sizeOnly) return put(ioSize, out, true, UInt32(0));
            if (*ioSize < sizeof(AudioObjectID)) return kAudioHardwareBadPropertySizeError;
            AudioObjectID id;
            // The id of the device to destroy is read from the data buffer, which in other
            // requests is the place for the answer.
            std::memcpy(&id, out, sizeof id);
            return destroyAggregate(id);
        }
        default: return kAudioHardwareUnknownPropertyError;
        }
    }
    if (isHosted(object)) {
        // The driver does not answer for the buffer size, because the host decides it. This and
        // the two properties below are given here, and the rest goes to the driver unchanged.
        if (a.mSelector == kAudioDevicePropertyBufferFrameSize)
            return put(ioSize, out, sizeOnly, PlugInHost::kIOBufferFrames);
        // Asked of the devices themselves: an object that a device owns goes on to the driver with
        // this selector.
        if (a.mSelector == kAudioDevicePropertyDeviceIsRunningSomewhere && !hostedOwned.count(object))
            return put(ioSize, out, sizeOnly, UInt32(hostedRunningSomewhere(object) ? 1 : 0));
        if (a.mSelector == kAudioDevicePropertyStreamConfiguration && !hostedOwned.count(object))
            return hostedStreamConfiguration(object, a.mScope, ioSize, out, sizeOnly);
        const auto& d = host->driverInterface();
        if (sizeOnly)
            return d.GetPropertyDataSize(host->driver(), object, currentPid, &a, qSize, q, ioSize);
        UInt32 used = 0;
        const OSStatus status = d.GetPropertyData(host->driver(), object, currentPid, &a, qSize, q, *ioSize, &used, out);
        // On failure the caller's size stays as it was, since the driver's count of used bytes has
        // no meaning then.
        if (status == kAudioHardwareNoError) *ioSize = used;
        return status;
    }
    if (auto dev = device(object)) {
        auto f = dev->faults.find(a.mSelector);
        if (f != dev->faults.end()) return f->second;
        const bool inScope = a.mScope == kAudioObjectPropertyScopeInput;
        const bool outScope = a.mScope == kAudioObjectPropertyScopeOutput;
        switch (a.mSelector) {
        case kAudioObjectPropertyBaseClass: return put(ioSize, out, sizeOnly, UInt32(kAudioObjectClassID));
        case kAudioObjectPropertyClass:
            return put(ioSize, out, sizeOnly, UInt32(dev->aggregate ? kAudioAggregateDeviceClassID : kAudioDeviceClassID));
        case kAudioObjectPropertyOwner: return put(ioSize, out, sizeOnly, UInt32(kAudioObjectSystemObject));
        case kAudioObjectPropertyName: return putString(ioSize, out, sizeOnly, dev->spec.name);
        case kAudioObjectPropertyManufacturer: return putString(ioSize, out, sizeOnly, dev->spec.manufacturer);
        case kAudioDevicePropertyDeviceUID: return putString(ioSize, out, sizeOnly, dev->spec.uid);
        case kAudioDevicePropertyModelUID: return putString(ioSize, out, sizeOnly, dev->spec.uid + ":model");
        case kAudioDevicePropertyTransportType: return put(ioSize, out, sizeOnly, dev->spec.transportType);
        case kAudioDevicePropertyClockDomain: return put(ioSize, out, sizeOnly, UInt32(0));
        // A device in the list is alive. One that was removed is no longer found by device(), so
        // the same request then ends in the bad-object status.
        case kAudioDevicePropertyDeviceIsAlive: return put(ioSize, out, sizeOnly, UInt32(1));
        case kAudioDevicePropertyIsHidden: return put(ioSize, out, sizeOnly, UInt32(0));
        case kAudioDevicePropertyDeviceIsRunning:
        case kAudioDevicePropertyDeviceIsRunningSomewhere: {
            std::lock_guard<std::mutex> io(dev->ioMutex);
            // Running here and running somewhere have one answer, since this layer knows of no
            // other process that uses its own devices.
            return put(ioSize, out, sizeOnly, UInt32(dev->anyRunning() ? 1 : 0));
        }
        case kAudioDevicePropertyDeviceCanBeDefaultDevice:
        case kAudioDevicePropertyDeviceCanBeDefaultSystemDevice:
            return put(ioSize, out, sizeOnly, UInt32(dev->spec.canBeDefault ? 1 : 0));
        case kAudioDevicePropertyNominalSampleRate: return put(ioSize, out, sizeOnly, dev->nominalRate);
        case kAudioDevicePropertyActualSampleRate: {
            std::lock_guard<std::mutex> io(dev->ioMutex);
            return put(ioSize, out, sizeOnly, dev->effectiveRate());
        }
        case kAudioDevicePropertyAvailableNominalSampleRates: {
            std::vector<AudioValueRange> ranges;
            // Each supported rate is given as a range with equal ends: 48000 becomes {48000,
            // 48000}.
            for (Float64 r : dev->spec.availableRates) ranges.push_back({r, r});
            return putList(ioSize, out, sizeOnly, ranges);
        }
        case kAudioDevicePropertyBufferFrameSize: {
            std::lock_guard<std::mutex> io(dev->ioMutex);
            return put(ioSize, out, sizeOnly, dev->bufferFrames);
        }
        case kAudioDevicePropertyBufferFrameSizeRange:
            return put(ioSize, out, sizeOnly, dev->pipewire ? AudioValueRange{32, 8192} : AudioValueRange{15, 8192});
        case kAudioDevicePropertySafetyOffset: return put(ioSize, out, sizeOnly, dev->spec.safetyOffset);
        case kAudioDevicePropertyLatency: return put(ioSize, out, sizeOnly, dev->spec.latency);
        case kAudioDevicePropertyStreams: {
            std::vector<AudioObjectID> ids;
            for (const auto& s : dev->streams)
                if (scopeMatches(a.mScope, s.input)) ids.push_back(s.id);
            return putList(ioSize, out, sizeOnly, ids);
        }
        case kAudioObjectPropertyOwnedObjects: {
            std::vector<AudioObjectID> ids;
            for (const auto& s : dev->streams) ids.push_back(s.id);
            return putList(ioSize, out, sizeOnly, ids);
        }
        case kAudioDevicePropertyStreamConfiguration: {
            std::vector<UInt32> channels;
            // Needs the input or the output scope. In the global scope no stream is taken and the
            // answer is a list without buffers.
            for (const auto& s : dev->streams)
                if ((inScope && s.input) || (outScope && !s.input)) channels.push_back(s.channels);
            return putStreamConfiguration(ioSize, out, sizeOnly, channels);
        }
        case kAudioStreamPropertyTerminalType: {
            const Stream* s = dev->stream(inScope);
            if (s == nullptr || !(inScope || outScope)) return kAudioHardwareUnknownPropertyError;
            return put(ioSize, out, sizeOnly, s->terminal);
        }
        case kAudioDevicePropertyPreferredChannelsForStereo: {
            const UInt32 pair[2] = {1, 2};
            if (sizeOnly) {
                *ioSize = sizeof pair;
                return kAudioHardwareNoError;
            }
            if (*ioSize < sizeof pair) return kAudioHardwareBadPropertySizeError;
            std::memcpy(out, pair, sizeof pair);
            *ioSize = sizeof pair;
            return kAudioHardwareNoError;
        }
        case kAudioAggregateDevicePropertyFullSubDeviceList: {
            if (!dev->aggregate) return kAudioHardwareUnknownPropertyError;
            if (sizeOnly) return put(ioSize, out, true, CFTypeRef(nullptr));
            if (*ioSize < sizeof(CFArrayRef)) return kAudioHardwareBadPropertySizeError;
            // The new array is handed over to the caller. It retains the strings it gets, so the
            // reference from makeString is released within the loop.
            CFMutableArrayRef list = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
            for (const auto& uid : dev->subUIDs) {
                CFStringRef s = makeString(uid);
                CFArrayAppendValue(list, s);
                CFRelease(s);
            }
            return put(ioSize, out, false, CFArrayRef(list));
        }
        case kAudioAggregateDevicePropertyActiveSubDeviceList: {
            if (!dev->aggregate) return kAudioHardwareUnknownPropertyError;
            std::vector<AudioObjectID> ids;
            for (const auto& uid : dev->subUIDs)
                if (auto sub = deviceByUID(uid)) ids.push_back(sub->id);
            return putList(ioSize, out, sizeOnly, ids);
        }
        case kAudioAggregateDevicePropertyMainSubDevice:
            if (!dev->aggregate) return kAudioHardwareUnknownPropertyError;
            return putString(ioSize, out, sizeOnly, dev->mainUID);
        default: return kAudioHardwareUnknownPropertyError;
        }
    }
    // Reached when the id belongs to no device, and then it is looked up among the streams of all
    // devices.
    auto [dev, s] = stream(object);
    if (s != nullptr) {
        auto f = dev->faults.find(a.mSelector);
        if (f != dev->faults.end() && a.mSelector == kAudioStreamPropertyPhysicalFormat) return f->second;
        switch (a.mSelector) {
        case kAudioObjectPropertyBaseClass: return put(ioSize, out, sizeOnly, UInt32(kAudioObjectClassID));
        case kAudioObjectPropertyClass: return put(ioSize, out, sizeOnly, UInt32(kAudioStreamClassID));
        case kAudioObjectPropertyOwner: return put(ioSize, out, sizeOnly, dev->id);
        case kAudioStreamPropertyDirection: return put(ioSize, out, sizeOnly, UInt32(s->input ? 1 : 0));
        case kAudioStreamPropertyTerminalType: return put(ioSize, out, sizeOnly, s->terminal);
        case kAudioStreamPropertyStartingChannel: return put(ioSize, out, sizeOnly, UInt32(1));
        case kAudioStreamPropertyLatency: return put(ioSize, out, sizeOnly, UInt32(0));
        case kAudioStreamPropertyIsActive: return put(ioSize, out, sizeOnly, UInt32(s->active ? 1 : 0));
        case kAudioStreamPropertyVirtualFormat:
        case kAudioStreamPropertyPhysicalFormat: return put(ioSize, out, sizeOnly, s->format);
        case kAudioStreamPropertyAvailableVirtualFormats:
        case kAudioStreamPropertyAvailablePhysicalFormats: {
            std::vector<AudioStreamRangedDescription> formats;
            // One description for each rate the device supports, with the stream's own channel
            // count. The range next to it has equal ends.
            for (Float64 r : dev->spec.availableRates) formats.push_back({floatFormat(r, s->channels), {r, r}});
            return putList(ioSize, out, sizeOnly, formats);
        }
        default: return kAudioHardwareUnknownPropertyError;
        }
    }
    return kAudioHardwareBadObjectError;
}

OSStatus AudioSystem::setProperty(AudioObjectID object, const AudioObjectPropertyAddress& a, UInt32 qSize,
                                  const void* q, UInt32 size, const void* data) {
    if (data == nullptr) return kAudioHardwareIllegalOperationError;
    if (object == kAudioObjectSystemObject) {
        switch (a.mSelector) {
        case kAudioHardwarePropertyDefaultInputDevice:
        case kAudioHardwarePropertyDefaultOutputDevice:
        case kAudioHardwarePropertyDefaultSystemOutputDevice: {
            if (size != sizeof(AudioObjectID)) return kAudioHardwareBadPropertySizeError;
            AudioObjectID id;
            std::memcpy(&id, data, sizeof id);
            // Refuses a device that lacks the direction or may not be a default, so nothing
            // unusable is stored. Id 0 is refused as well, as no device has it.
            if (!hasDirection(id, a.mSelector == kAudioHardwarePropertyDefaultInputDevice))
                return kAudioHardwareBadDeviceError;
            // Compares before and after, so that choosing the device which already was the default
            // sends no notice.
            const Defaults before = snapshotDefaults();
            explicitDefaults[a.mSelector] = id;
            notifyDefaultChanges(before);
            return kAudioHardwareNoError;
        }
        default: return kAudioHardwareUnknownPropertyError;
        }
    }
    // The driver decides and, when something changed, reports it through the host, which leads to
    // onHostNotice. For that reason no notice is sent here.
    if (isHosted(object))
        return host->driverInterface().SetPropertyData(host->driver(), object, currentPid, &a, qSize, q, size, data);

    auto setRate = [this](const std::shared_ptr<Device>& dev, Float64 rate) -> OSStatus {
        // The rate must equal one of the listed values exactly; nothing is rounded to the nearest
        // one.
        if (std::find(dev->spec.availableRates.begin(), dev->spec.availableRates.end(), rate) ==
            dev->spec.availableRates.end())
            return kAudioHardwareIllegalOperationError;
        if (dev->nominalRate == rate) return kAudioHardwareNoError;
        {
            std::lock_guard<std::mutex> io(dev->ioMutex);
            // First the clock is brought up to now at the old rate, then the rate changes, then
            // the clock is published, in one go under ioMutex. Readers see the speed change and no
            // jump in position.
            dev->reanchor(mach_absolute_time());
            dev->nominalRate = rate;
            publishClock(*dev);
        }
        // Rate and stream formats are kept in step: the device's listeners hear of the rate, and
        // each stream's listeners of both formats in one notice.
        for (auto& s : dev->streams) s.format.mSampleRate = rate;
        notify(dev->id, kAudioDevicePropertyNominalSampleRate);
        for (auto& s : dev->streams)
            notify(s.id, {globalAddress(kAudioStreamPropertyVirtualFormat), globalAddress(kAudioStreamPropertyPhysicalFormat)});
        return kAudioHardwareNoError;
    };

    if (auto dev = device(object)) {
        switch (a.mSelector) {
        case kAudioDevicePropertyNominalSampleRate: {
            if (size != sizeof(Float64)) return kAudioHardwareBadPropertySizeError;
            Float64 rate;
            std::memcpy(&rate, data, sizeof rate);
            return setRate(dev, rate);
        }
        case kAudioDevicePropertyBufferFrameSize: {
            if (size != sizeof(UInt32)) return kAudioHardwareBadPropertySizeError;
            UInt32 frames;
            std::memcpy(&frames, data, sizeof frames);
            if (dev->pipewire ? frames < 32 || frames > PwIO::kMaxFrames : frames < 15 || frames > 8192)
                return kAudioHardwareIllegalOperationError;
            {
                std::lock_guard<std::mutex> io(dev->ioMutex);  // a running IO thread takes it for its pending cycle
                if (frames == dev->bufferFrames) return kAudioHardwareNoError;
                dev->bufferFrames = frames;
            }
            // Raised after the new size is stored. ioLoop compares the number while it waits, and
            // the wake makes it look, so that a long wait for the old size is cut short.
            dev->sizeGeneration.fetch_add(1);
            DispatchSimulation::wakeClockWaiters();
            notify(dev->id, kAudioDevicePropertyBufferFrameSize);
            return kAudioHardwareNoError;
        }
        default: return kAudioHardwareUnknownPropertyError;
        }
    }
    auto [dev, s] = stream(object);
    if (s != nullptr) {
        switch (a.mSelector) {
        case kAudioStreamPropertyVirtualFormat:
        case kAudioStreamPropertyPhysicalFormat: {
            if (size != sizeof(AudioStreamBasicDescription)) return kAudioHardwareBadPropertySizeError;
            AudioStreamBasicDescription f;
            std::memcpy(&f, data, sizeof f);
            // Built with the requested rate, so the comparison below judges the layout alone.
            // Whether the device supports the rate is decided by setRate.
            const auto expected = floatFormat(f.mSampleRate, s->channels);
            if (f.mFormatID != expected.mFormatID || f.mFormatFlags != expected.mFormatFlags ||
                f.mChannelsPerFrame != expected.mChannelsPerFrame || f.mBitsPerChannel != 32)
                return kAudioDeviceUnsupportedFormatError;
            return setRate(dev, f.mSampleRate);
        }
        case kAudioStreamPropertyIsActive: {
            if (size != sizeof(UInt32)) return kAudioHardwareBadPropertySizeError;
            UInt32 v;
            std::memcpy(&v, data, sizeof v);
            // The lookup gives a const pointer to a stream that is itself not const. Changing it
            // relies on the layer's lock, which the API function holds.
            auto* mutableStream = const_cast<Stream*>(s);
            // Setting the present state again is a success without a notice and without a message
            // to PipeWire.
            if (mutableStream->active != (v != 0)) {
                mutableStream->active = v != 0;
                notify(s->id, kAudioStreamPropertyIsActive);
                if (dev->pipewire && !dev->aggregate && pwShared) {
                    {
                        std::lock_guard<std::mutex> io(dev->ioMutex);
                        dev->pwResting = v == 0;
                    }
                    // Not under the layer's lock: the data thread's cycles may wait for it.
                    pwShared->post([this, device = dev] { restPw(device); });
                }
            }
            return kAudioHardwareNoError;
        }
        default: return kAudioHardwareUnknownPropertyError;
        }
    }
    if (object == kHALPlugInID) return kAudioHardwareUnknownPropertyError;
    return kAudioHardwareBadObjectError;
}

OSStatus AudioSystem::createAggregate(CFDictionaryRef description, AudioObjectID* out) {
    if (description == nullptr || out == nullptr) return kAudioHardwareIllegalOperationError;
    auto text = [description](const char* key) {
        CFTypeRef v = CFDictionaryGetValue(description, CFStringMakeConstantString(key));
        // A missing key and a value that is no string both give an empty text, so a malformed
        // description cannot make the conversion read a wrong type.
        return v && CFGetTypeID(v) == CFStringGetTypeID() ? toUtf8(CFStringRef(v)) : std::string();
    };
    const std::string uid = text(kAudioAggregateDeviceUIDKey);
    // The UID is required and must be new among this layer's devices, since lookups by UID take
    // the first match.
    if (uid.empty() || deviceByUID(uid)) return kAudioHardwareIllegalOperationError;
    auto dev = std::make_shared<Device>();
    dev->aggregate = true;
    dev->spec.uid = uid;
    dev->spec.name = text(kAudioAggregateDeviceNameKey);
    dev->spec.transportType = kAudioDeviceTransportTypeAggregate;
    // Keeps the aggregate out of the defaults, because hasDirection tests this flag.
    dev->spec.canBeDefault = false;
    dev->mainUID = text(kAudioAggregateDeviceMainSubDeviceKey);
    CFTypeRef stacked = CFDictionaryGetValue(description, CFSTR(kAudioAggregateDeviceIsStackedKey));
    // The flag is accepted as a Boolean or as a number, and anything else leaves the device not
    // stacked.
    if (stacked && CFGetTypeID(stacked) == CFBooleanGetTypeID()) dev->stacked = CFBooleanGetValue(CFBooleanRef(stacked));
    if (stacked && CFGetTypeID(stacked) == CFNumberGetTypeID()) {
        SInt32 v = 0;
        CFNumberGetValue(CFNumberRef(stacked), kCFNumberSInt32Type, &v);
        dev->stacked = v != 0;
    }
    CFTypeRef subs = CFDictionaryGetValue(description, CFSTR(kAudioAggregateDeviceSubDeviceListKey));
    if (subs && CFGetTypeID(subs) == CFArrayGetTypeID()) {
        for (CFIndex i = 0; i < CFArrayGetCount(CFArrayRef(subs)); ++i) {
            CFTypeRef entry = CFArrayGetValueAtIndex(CFArrayRef(subs), i);
            if (entry && CFGetTypeID(entry) == CFDictionaryGetTypeID()) {
                CFTypeRef u = CFDictionaryGetValue(CFDictionaryRef(entry), CFSTR(kAudioSubDeviceUIDKey));
                // Entries that are not dictionaries or have no UID string are skipped. A UID is
                // kept even if no such device exists now, because AudioDeviceStart looks the
                // sub-devices up again.
                if (u && CFGetTypeID(u) == CFStringGetTypeID()) dev->subUIDs.push_back(toUtf8(CFStringRef(u)));
            }
        }
    }
    if (dev->mainUID.empty() && !dev->subUIDs.empty()) dev->mainUID = dev->subUIDs.front();
    // The clock and format are the main sub-device's; a stacked device plays the same channels on
    // every sub-device.
    auto main = deviceByUID(dev->mainUID);
    if (main) {
        std::lock_guard<std::mutex> io(main->ioMutex);
        // Taken over from the main sub-device so that both clocks run at the same speed from the
        // beginning. setRateScalar keeps them together afterwards.
        dev->rateScalar = main->rateScalar;
    }
    dev->nominalRate = main ? main->nominalRate : 48000.0;
    dev->spec.sampleRate = dev->nominalRate;
    dev->spec.availableRates = {dev->nominalRate};
    dev->bufferFrames = main ? main->bufferFrames : 512;
    UInt32 outChannels = main ? main->channels(false) : 2;
    if (!dev->stacked) {
        outChannels = 0;
        // Adds up the sub-devices' output channels: two stereo devices make four. A UID without a
        // device in this layer adds nothing.
        for (const auto& sub : dev->subUIDs)
            if (auto d = deviceByUID(sub)) outChannels += d->channels(false);
    }
    // Members of the PipeWire backend: the aggregate plays into each member's node, on the
    // graph's clock; the daemon resamples where a member runs on another one.
    if (main && main->pipewire && !main->pwTargets.empty()) {
        dev->pipewire = true;
        // The main member's node goes first, since startPwInOrder runs the procs on the first
        // target. The others follow in the order of the description if they can play.
        dev->pwTargets.push_back(main->pwTargets.front());
        for (const auto& uid : dev->subUIDs) {
            auto sub = deviceByUID(uid);
            if (sub && sub != main && sub->pipewire && sub->stream(false) && !sub->pwTargets.empty())
                dev->pwTargets.push_back(sub->pwTargets.front());
        }
        // On PipeWire each member gets the same frames, so the channel count is the main member's
        // also when the aggregate is not stacked.
        outChannels = main->channels(false);
    }
    dev->id = nextID;
    nextID += 3;
    // Without output channels the aggregate exists but has no stream. It has no input stream in
    // any case.
    if (outChannels > 0)
        dev->streams.push_back({dev->id + 2, dev->id, false, outChannels, kAudioStreamTerminalTypeSpeaker,
                                floatFormat(dev->nominalRate, outChannels), true});
    dev->anchorHost = mach_absolute_time();
    {
        // publishClock has to be called under the device's ioMutex, even though nobody else knows
        // the device yet.
        std::lock_guard<std::mutex> io(dev->ioMutex);
        publishClock(*dev);
    }
    devices.push_back(dev);
    *out = dev->id;
    notify(kAudioObjectSystemObject, kAudioHardwarePropertyDevices);
    return kAudioHardwareNoError;
}

OSStatus AudioSystem::destroyAggregate(AudioObjectID id) {
    auto dev = device(id);
    if (!dev || !dev->aggregate) return kAudioHardwareBadDeviceError;
    devices.erase(std::find(devices.begin(), devices.end(), dev));
    unpublishClock(dev->id);
    // The layer's lock is held here, so the thread is not waited for. It may finish one more cycle
    // after this function has returned.
    stopThreadWithoutWaiting(dev);
    // Stops the clients at the driver and frees the rings. An aggregate without feeds passes
    // through with nothing to do.
    stopHostedFeeds(dev);
    closePwLater(dev);
    notify(id, kAudioDevicePropertyDeviceIsAlive);
    notify(kAudioObjectSystemObject, kAudioHardwarePropertyDevices);
    return kAudioHardwareNoError;
}

}  // namespace

// --- the application API -----------------------------------------------------------------------

extern "C" {

Boolean AudioObjectHasProperty(AudioObjectID object, const AudioObjectPropertyAddress* address) {
    if (address == nullptr) return false;
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    // A hosted object is asked directly. For the rest a size request shows whether the property
    // exists, without building its value.
    if (sys.isHosted(object))
        return sys.host->driverInterface().HasProperty(sys.host->driver(), object, sys.currentPid, address);
    UInt32 size = 0;
    const OSStatus status = sys.getProperty(object, *address, 0, nullptr, &size, nullptr, true);
    // Other errors count as "exists": a property with an injected fault is still there, and it is
    // reading it that fails.
    return status != kAudioHardwareUnknownPropertyError && status != kAudioHardwareBadObjectError;
}

OSStatus AudioObjectIsPropertySettable(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                       Boolean* outIsSettable) {
    if (address == nullptr || outIsSettable == nullptr) return kAudioHardwareIllegalOperationError;
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    if (sys.isHosted(object))
        return sys.host->driverInterface().IsPropertySettable(sys.host->driver(), object, sys.currentPid, address,
                                                              outIsSettable);
    UInt32 size = 0;
    const OSStatus status = sys.getProperty(object, *address, 0, nullptr, &size, nullptr, true);
    // The property must exist on this object before the question whether it can be set is answered
    // from the selector.
    if (status != kAudioHardwareNoError) return status;
    const AudioObjectPropertySelector s = address->mSelector;
    *outIsSettable = s == kAudioHardwarePropertyDefaultInputDevice || s == kAudioHardwarePropertyDefaultOutputDevice ||
                     s == kAudioHardwarePropertyDefaultSystemOutputDevice || s == kAudioDevicePropertyNominalSampleRate ||
                     s == kAudioDevicePropertyBufferFrameSize || s == kAudioStreamPropertyVirtualFormat ||
                     s == kAudioStreamPropertyPhysicalFormat || s == kAudioStreamPropertyIsActive;
    if (object == kAudioObjectSystemObject && s == kAudioHardwarePropertyDevices) *outIsSettable = false;
    return kAudioHardwareNoError;
}

OSStatus AudioObjectGetPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                        UInt32 qualifierSize, const void* qualifier, UInt32* outDataSize) {
    if (address == nullptr || outDataSize == nullptr) return kAudioHardwareIllegalOperationError;
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    return sys.getProperty(object, *address, qualifierSize, qualifier, outDataSize, nullptr, true);
}

OSStatus AudioObjectGetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                    UInt32 qualifierSize, const void* qualifier, UInt32* ioDataSize, void* outData) {
    // The size request has its own function, so here both the size and the buffer are required.
    if (address == nullptr || ioDataSize == nullptr || outData == nullptr) return kAudioHardwareIllegalOperationError;
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    return sys.getProperty(object, *address, qualifierSize, qualifier, ioDataSize, outData, false);
}

OSStatus AudioObjectSetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                    UInt32 qualifierSize, const void* qualifier, UInt32 dataSize, const void* data) {
    if (address == nullptr) return kAudioHardwareIllegalOperationError;
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    return sys.setProperty(object, *address, qualifierSize, qualifier, dataSize, data);
}

OSStatus AudioObjectAddPropertyListener(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                        AudioObjectPropertyListenerProc listener, void* clientData) {
    if (address == nullptr || listener == nullptr) return kAudioHardwareIllegalOperationError;
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    // A fault set by failListener is returned before the list is touched, so the listener is not
    // added.
    if (OSStatus fault = sys.listenerFault(object, address->mSelector)) return fault;
    // Adding the same listener twice makes two entries: it is then called twice for a change and
    // has to be removed twice.
    sys.listeners.push_back({object, *address, listener, clientData, nullptr, nullptr});
    return kAudioHardwareNoError;
}

OSStatus AudioObjectRemovePropertyListener(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                           AudioObjectPropertyListenerProc listener, void* clientData) {
    if (address == nullptr || listener == nullptr) return kAudioHardwareIllegalOperationError;
    auto& sys = AudioSystem::get();
    std::unique_lock<std::recursive_mutex> lock(sys.mutex);
    if (OSStatus fault = sys.listenerFault(object, address->mSelector)) return fault;
    for (auto it = sys.listeners.begin(); it != sys.listeners.end(); ++it) {
        // Everything given when the listener was added must agree, including wildcards in the
        // address, which are compared here as plain values.
        if (it->object == object && it->proc == listener && it->data == clientData &&
            it->address.mSelector == address->mSelector && it->address.mScope == address->mScope &&
            it->address.mElement == address->mElement) {
            // Leaves the loop at once, since erasing makes the iterator invalid. retire may also
            // have released the lock by the time it returns.
            sys.retire(it, lock);
            return kAudioHardwareNoError;
        }
    }
    return kAudioHardwareIllegalOperationError;
}

OSStatus AudioDeviceCreateIOProcID(AudioObjectID deviceID, AudioDeviceIOProc proc, void* clientData,
                                   AudioDeviceIOProcID* outID) {
    if (proc == nullptr || outID == nullptr) return kAudioHardwareIllegalOperationError;
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    if (sys.isHosted(deviceID)) {
        sys.registerProcessWithHost(sys.currentPid);
        std::lock_guard<std::mutex> io(sys.hostedIOMutex);
        // The entry remembers the client id of the process acting now, so that its IO is run by
        // that client also if another process is set later.
        sys.hostedIO[deviceID].procs.push_back({proc, clientData, false, sys.processClientIDs[sys.currentPid]});
    } else if (auto dev = sys.device(deviceID)) {
        std::lock_guard<std::mutex> io(dev->ioMutex);
        // The proc is its own ID, so a second entry with the same address could not be told from
        // the first.
        for (const auto& p : dev->procs)
            if (p.proc == proc) return kAudioHardwareIllegalOperationError;  // one ID per proc
        dev->procs.push_back({proc, clientData, false});
    } else {
        return kAudioHardwareBadDeviceError;
    }
    *outID = proc;
    return kAudioHardwareNoError;
}

OSStatus AudioDeviceDestroyIOProcID(AudioObjectID deviceID, AudioDeviceIOProcID procID) {
    // Stops the proc before it is removed and without holding the layer's lock, because the stop
    // may wait for the IO thread. The result is ignored: the proc may not have been running.
    AudioDeviceStop(deviceID, procID);
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    if (sys.isHosted(deviceID)) {
        std::lock_guard<std::mutex> io(sys.hostedIOMutex);
        auto& procs = sys.hostedIO[deviceID].procs;
        procs.erase(std::remove_if(procs.begin(), procs.end(), [procID](const ProcEntry& p) { return p.proc == procID; }),
                    procs.end());
        // Renews the snapshots, so that the hosted cycles no longer hold the removed proc.
        sys.hostedIO[deviceID].publish();
        return kAudioHardwareNoError;
    }
    // A device that waits for its node through a daemon restart is found as well, so an owner can
    // remove its proc meanwhile.
    auto dev = sys.deviceOrAwaiting(deviceID);
    if (!dev) return kAudioHardwareBadDeviceError;
    std::lock_guard<std::mutex> io(dev->ioMutex);
    auto& procs = dev->procs;
    procs.erase(std::remove_if(procs.begin(), procs.end(), [procID](const ProcEntry& p) { return p.proc == procID; }),
                procs.end());
    return kAudioHardwareNoError;
}

OSStatus AudioDeviceStart(AudioObjectID deviceID, AudioDeviceIOProcID procID) {
    auto& sys = AudioSystem::get();
    // Three ways to start: a hosted device as a client of the driver's host, a PipeWire device by
    // opening streams, and a simulated one with an IO thread. In each case the proc is marked as
    // running first, and the machinery is started if it does not run yet.
    std::unique_lock<std::recursive_mutex> lock(sys.mutex);
    if (sys.isHosted(deviceID)) {
        sys.registerProcessWithHost(sys.currentPid);
        UInt32 clientID = sys.processClientIDs[sys.currentPid];
        std::shared_ptr<HostedCycleProcs> cycleProcs;
        {
            std::lock_guard<std::mutex> io(sys.hostedIOMutex);
            auto& entry = sys.hostedIO[deviceID];
            // A null proc starts the device itself and calls nobody, so there is no entry to look
            // for.
            bool found = procID == nullptr;
            for (auto& p : entry.procs)
                if (p.proc == procID) {
                    p.running = found = true;
                    // The client that created the proc runs it, which need not be the process
                    // acting now.
                    clientID = p.client;
                }
            if (!found) return kAudioHardwareIllegalOperationError;
            // Made once for each client and kept. The IO callback holds the same object, so later
            // starts and stops reach the running cycles through publish.
            if (!entry.cycleProcs.count(clientID)) entry.cycleProcs[clientID] = std::make_shared<HostedCycleProcs>();
            cycleProcs = entry.cycleProcs[clientID];
            entry.publish();
            // The client's IO already runs and has just been given the new set of procs, so there
            // is nothing to ask of the host.
            if (entry.started(clientID)) return kAudioHardwareNoError;
        }
        UInt32 direction = 0, size = 0;
        const auto addr = globalAddress(kAudioStreamPropertyDirection);
        // The device's stream is taken to be the object numbered right after it, and its direction
        // decides whether the client reads input or writes the mix.
        sys.host->driverInterface().GetPropertyData(sys.host->driver(), deviceID + 1, sys.currentPid, &addr, 0, nullptr,
                                                    4, &size, &direction);
        PlugInHost::IOClient client;
        client.device = deviceID;
        client.clientID = clientID;
        client.operation = direction ? kAudioServerPlugInIOOperationReadInput : kAudioServerPlugInIOOperationWriteMix;
        const bool input = direction != 0;
        // The first client to run writes the device's clock from its cycles.
        PublishedClock* clock = nullptr;
        Float64 rate = 0;
        {
            const auto rateAddr = globalAddress(kAudioDevicePropertyNominalSampleRate);
            sys.host->driverInterface().GetPropertyData(sys.host->driver(), deviceID, sys.currentPid, &rateAddr, 0,
                                                        nullptr, sizeof rate, &size, &rate);
            Float64 zeroSample = 0;
            UInt64 zeroHost = 0, seed = 0;
            // The driver's own zero time stamp becomes the first anchor of the published clock, so
            // readings before the first cycle already fit the device's time line.
            sys.host->driverInterface().GetZeroTimeStamp(sys.host->driver(), deviceID, 0, &zeroSample, &zeroHost, &seed);
            std::lock_guard<std::mutex> io(sys.hostedIOMutex);
            auto& entry = sys.hostedIO[deviceID];
            // A clock is claimed when no client of the device has one and the rate is known; with
            // a rate of 0 the time would stand still. Later clients leave the clock to the one
            // that has it.
            if (entry.clock == nullptr && rate > 0) {
                entry.clock = claimClockForCycles(deviceID, rate, zeroHost, zeroSample);
                entry.clockClient = clientID;
                clock = entry.clock;
            }
        }
        client.callback = [deviceID, input, cycleProcs, clock, rate](float* frames, UInt32 count, Float64 sampleTime) {
            // Runs on the hosted device's IO cycle (an IO thread, or PipeWire's data thread while
            // the graph drives the driver): no lock, no allocation.
            if (clock) writeClockValues(*clock, deviceID, true, PlugInHost::callbackHostTime(), sampleTime, rate, 1.0);
            HostedCycleProcs::Snapshot procs;
            cycleProcs->copy(procs);
            AudioTimeStamp time{};
            // sampleTime is the position the host gives for the frames. The three stamps passed to
            // the procs are the same one.
            time.mSampleTime = sampleTime;
            time.mHostTime = mach_absolute_time();
            time.mRateScalar = 1.0;
            time.mFlags = kAudioTimeStampSampleHostTimeValid | kAudioTimeStampRateScalarValid;
            // Hosted devices are served with two interleaved channels, so a frame has 8 bytes and
            // 512 frames fill 4096.
            AudioBufferList list{1, {{2, count * 8, frames}}};
            AudioBufferList none{0, {{0, 0, nullptr}}};
            if (!input) std::fill(frames, frames + size_t(count) * 2, 0.0f);
            for (size_t i = 0; i < procs.count; ++i) {
                const ProcEntry& p = procs.procs[i];
                if (input)
                    p.proc(deviceID, &time, &list, &time, &none, &time, p.data);
                else
                    p.proc(deviceID, &time, &none, &time, &list, &time, p.data);
            }
        };
        const OSStatus status = sys.host->startIO(client);
        {
            std::lock_guard<std::mutex> io(sys.hostedIOMutex);
            auto& entry = sys.hostedIO[deviceID];
            if (status == kAudioHardwareNoError) {
                entry.startedClients.push_back(clientID);
            } else {
                // The host refused, so the flags set above are taken back and the snapshots
                // renewed. Otherwise a later start would find procs marked as running without IO.
                for (auto& p : entry.procs)
                    if (p.client == clientID) p.running = false;
                entry.publish();
                if (entry.clock == clock) sys.releaseHostedClock(entry);
            }
        }
        if (status == kAudioHardwareNoError) sys.notify(deviceID, kAudioDevicePropertyDeviceIsRunningSomewhere);
        return status;
    }
    auto dev = sys.device(deviceID);
    if (!dev) return kAudioHardwareBadDeviceError;
    if (dev->pipewire) {
        // Remembers the state before the change, so that listeners are told when the device begins
        // to run and not for each further proc.
        bool wasRunning;
        {
            std::lock_guard<std::mutex> io(dev->ioMutex);
            wasRunning = dev->anyRunning();
            if (procID == nullptr) {
                dev->hardwareStarted = true;
            } else {
                bool found = false;
                for (auto& p : dev->procs)
                    if (p.proc == procID) p.running = found = true;
                if (!found) return kAudioHardwareIllegalOperationError;
            }
        }
        // Opening streams waits for the data thread, where a proc may want the layer's lock.
        // startPw looks again whether the device should still run.
        lock.unlock();
        sys.startPw(dev);
        if (!wasRunning) {
            sys.notify(deviceID, kAudioDevicePropertyDeviceIsRunning);
            sys.notify(deviceID, kAudioDevicePropertyDeviceIsRunningSomewhere);
        }
        return kAudioHardwareNoError;
    }
    {
        std::lock_guard<std::mutex> io(dev->ioMutex);
        if (procID == nullptr) {
            dev->hardwareStarted = true;
        } else {
            bool found = false;
            for (auto& p : dev->procs)
                if (p.proc == procID) p.running = found = true;
            if (!found) return kAudioHardwareIllegalOperationError;
        }
        // Moves the anchor up to now while no thread depends on it. The position goes on counting
        // through the pause, so a restarted device does not begin at zero.
        if (!dev->threadActive) dev->reanchor(mach_absolute_time());
        publishClock(*dev);
        if (!dev->threadActive && dev->aggregate) {  // the simulated sub-devices it feeds
            // Looked up anew at each start of the thread, so sub-devices that came or went since
            // the last run are taken into account.
            dev->stackedTargets.clear();
            dev->splitTargets.clear();
            UInt32 first = 0;
            for (const auto& uid : dev->subUIDs) {
                auto sub = sys.deviceByUID(uid);
                if (!sub || sub == dev) continue;
                if (dev->stacked) {
                    dev->stackedTargets.push_back(sub);
                } else {
                    // first is the sum of the channels before this sub-device: with 2, 1 and 2
                    // channels the entries start at 0, 2 and 3.
                    dev->splitTargets.emplace_back(sub, first);
                    first += sub->channels(false);
                }
            }
        }
    }
    const bool wasRunning = dev->threadActive;
    // The feeds are connected before the thread starts, so that the first cycle already has
    // somewhere to push its frames.
    if (!wasRunning) sys.startHostedFeeds(dev);
    sys.startThread(dev);
    if (!wasRunning) {
        sys.notify(deviceID, kAudioDevicePropertyDeviceIsRunning);
        sys.notify(deviceID, kAudioDevicePropertyDeviceIsRunningSomewhere);
    }
    return kAudioHardwareNoError;
}

OSStatus AudioDeviceStop(AudioObjectID deviceID, AudioDeviceIOProcID procID) {
    auto& sys = AudioSystem::get();
    std::unique_lock<std::recursive_mutex> lock(sys.mutex);
    if (sys.isHosted(deviceID)) {
        bool stopDevice = false;
        // The acting process is the default, for a stop with a null proc. When a proc is found,
        // the client that created it takes its place.
        UInt32 clientID = sys.processClientIDs[sys.currentPid];
        {
            std::lock_guard<std::mutex> io(sys.hostedIOMutex);
            auto& entry = sys.hostedIO[deviceID];
            for (auto& p : entry.procs)
                if (p.proc == procID) {
                    p.running = false;
                    clientID = p.client;
                }
            // The client's IO ends when none of its own procs runs any more. Procs of other
            // clients on the same device do not count.
            stopDevice = entry.started(clientID) &&
                         std::none_of(entry.procs.begin(), entry.procs.end(),
                                      [clientID](const ProcEntry& p) { return p.running && p.client == clientID; });
            if (stopDevice)
                entry.startedClients.erase(
                    std::find(entry.startedClients.begin(), entry.startedClients.end(), clientID));
            // Also done when the IO goes on, since the stopped proc must drop out of the next
            // cycle.
            entry.publish();
        }
        if (!stopDevice) return kAudioHardwareNoError;
        sys.notify(deviceID, kAudioDevicePropertyDeviceIsRunningSomewhere);
        PlugInHost* host = sys.host.get();
        lock.unlock();  // the host joins the IO thread, whose procs may call into this layer
        const OSStatus status = host->stopIO(deviceID, clientID);
        std::lock_guard<std::mutex> io(sys.hostedIOMutex);  // no cycle of the client writes the clock now
        auto entry = sys.hostedIO.find(deviceID);
        // The clock slot is given back if this client was the one writing it. Until another client
        // claims it, the time comes from the driver's zero time stamp.
        if (entry != sys.hostedIO.end() && entry->second.clockClient == clientID) sys.releaseHostedClock(entry->second);
        return status;
    }
    auto dev = sys.deviceOrAwaiting(deviceID);
    if (!dev) return kAudioHardwareBadDeviceError;
    if (dev->pipewire) {
        bool stopped;
        {
            std::lock_guard<std::mutex> io(dev->ioMutex);
            const bool wasRunning = dev->anyRunning();
            if (procID == nullptr) dev->hardwareStarted = false;
            for (auto& p : dev->procs)
                if (p.proc == procID) p.running = false;
            // True for the change from running to stopped alone, so stopping a device that stands
            // still sends no notice.
            stopped = wasRunning && !dev->anyRunning();
        }
        lock.unlock();
        // Also called while other procs run: then it just hands the shorter list to the data
        // thread, and waits until the exchange is done.
        sys.stopPw(dev);
        if (stopped) {
            sys.notify(deviceID, kAudioDevicePropertyDeviceIsRunning);
            sys.notify(deviceID, kAudioDevicePropertyDeviceIsRunningSomewhere);
        }
        return kAudioHardwareNoError;
    }
    bool stopThread;
    {
        std::lock_guard<std::mutex> io(dev->ioMutex);
        if (procID == nullptr) dev->hardwareStarted = false;
        for (auto& p : dev->procs)
            if (p.proc == procID) p.running = false;
        // Decided in the same locked step that clears the flags. The thread is taken out before
        // the layer's lock is released, so a start in between cannot be undone by this stop.
        stopThread = !dev->anyRunning();
        publishClock(*dev);
    }
    // Taken while the decision holds: a start on another thread after the unlock gets a new thread.
    std::thread ending = stopThread ? sys.takeThread(dev) : std::thread();
    lock.unlock();
    if (stopThread) {
        if (ending.joinable()) {
            DispatchSimulation::wakeClockWaiters();
            // tCycleDevice tells whether the caller is a proc of this very device, that is,
            // whether the thread to be ended is the present one. Joining it would be waiting for
            // itself.
            if (tCycleDevice == dev.get())
                ending.detach();  // stopped from its own IO proc: it ends after this cycle
            else
                ending.join();
        }
        {
            std::lock_guard<std::recursive_mutex> relock(sys.mutex);
            // After the join nothing pushes into the feeds any more, so their clients can be
            // stopped and the rings freed.
            sys.stopHostedFeeds(dev);
        }
        sys.notify(deviceID, kAudioDevicePropertyDeviceIsRunning);
        sys.notify(deviceID, kAudioDevicePropertyDeviceIsRunningSomewhere);
    } else if (tCycleDevice != dev.get()) {
        std::lock_guard<std::mutex> barrier(dev->cycleMutex);  // the stopped proc is not called again
    }
    return kAudioHardwareNoError;
}

OSStatus AudioDeviceGetCurrentTime(AudioObjectID deviceID, AudioTimeStamp* outTime) {
    if (outTime == nullptr) return kAudioHardwareIllegalOperationError;
    // IO threads ask every cycle: a simulated device's clock is read without a lock.
    bool running = false;
    // A slot that holds this device answers right here, also with "not running". The locks below
    // are for a device whose slot was taken by another one, or that has none.
    if (readPublishedClock(deviceID, mach_absolute_time(), outTime, &running))
        return running ? kAudioHardwareNoError : kAudioHardwareNotRunningError;
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    if (sys.isHosted(deviceID)) {
        {
            std::lock_guard<std::mutex> io(sys.hostedIOMutex);
            auto entry = sys.hostedIO.find(deviceID);
            // No client's IO runs, so the device has no time to report even though the driver may
            // know one.
            if (entry == sys.hostedIO.end() || entry->second.startedClients.empty()) return kAudioHardwareNotRunningError;
        }
        const auto& driver = sys.host->driverInterface();
        Float64 rate = 0;
        UInt32 size = 0;
        const auto rateAddr = globalAddress(kAudioDevicePropertyNominalSampleRate);
        OSStatus status = driver.GetPropertyData(sys.host->driver(), deviceID, sys.currentPid, &rateAddr, 0, nullptr,
                                                 sizeof rate, &size, &rate);
        if (status != kAudioHardwareNoError) return status;
        Float64 sample = 0;
        UInt64 hostTime = 0, seed = 0;
        status = driver.GetZeroTimeStamp(sys.host->driver(), deviceID, 0, &sample, &hostTime, &seed);
        if (status != kAudioHardwareNoError) return status;
        const UInt64 now = mach_absolute_time();
        *outTime = AudioTimeStamp{};
        // Extrapolates from the driver's last zero time stamp. A stamp that lies slightly in the
        // future counts as now, which keeps the unsigned difference from wrapping.
        outTime->mSampleTime = sample + Float64(now - std::min(now, hostTime)) * rate / 1e9;
        outTime->mHostTime = now;
        outTime->mRateScalar = 1.0;
        outTime->mFlags = kAudioTimeStampSampleHostTimeValid | kAudioTimeStampRateScalarValid;
        return kAudioHardwareNoError;
    }
    auto dev = sys.device(deviceID);
    if (!dev) return kAudioHardwareBadDeviceError;
    std::lock_guard<std::mutex> io(dev->ioMutex);
    if (!dev->anyRunning()) return kAudioHardwareNotRunningError;
    const UInt64 now = mach_absolute_time();
    if (dev->pipewire) {
        // A PipeWire device has time while its streams are open and it does not rest.
        if (!dev->pwIO || dev->pwResting) return kAudioHardwareNotRunningError;
        const PwIO& pwio = *dev->pwIO;
        uint64_t seq, host;
        Float64 sample;
        // The reading side of timeSeq in mainCycle: repeats while a cycle is writing or has
        // written in between.
        do {
            seq = pwio.timeSeq.load(std::memory_order_acquire);
            host = pwio.lastHost.load(std::memory_order_relaxed);
            sample = pwio.lastSample.load(std::memory_order_relaxed);
        } while ((seq & 1) || seq != pwio.timeSeq.load(std::memory_order_acquire));
        *outTime = AudioTimeStamp{};
        // Without a first cycle host is 0, and then the sample is returned as it is and not
        // extrapolated from the machine's start.
        outTime->mSampleTime = sample + (host && now > host ? Float64(now - host) * pwio.rate / 1e9 : 0.0);
        outTime->mHostTime = now;
        outTime->mRateScalar = 1.0;
        outTime->mFlags = kAudioTimeStampSampleHostTimeValid | kAudioTimeStampRateScalarValid;
        return kAudioHardwareNoError;
    }
    *outTime = AudioTimeStamp{};
    outTime->mSampleTime = dev->sampleAt(now);
    outTime->mHostTime = now;
    outTime->mRateScalar = dev->rateScalar;
    outTime->mFlags = kAudioTimeStampSampleHostTimeValid | kAudioTimeStampRateScalarValid;
    return kAudioHardwareNoError;
}

OSStatus AudioHardwareCreateAggregateDevice(CFDictionaryRef description, AudioObjectID* outDeviceID) {
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    return sys.createAggregate(description, outDeviceID);
}

OSStatus AudioHardwareDestroyAggregateDevice(AudioObjectID deviceID) {
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    return sys.destroyAggregate(deviceID);
}

}  // extern "C"

OSStatus AudioObjectAddPropertyListenerBlock(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                             dispatch_queue_t queue, AudioObjectPropertyListenerBlock listener) {
    if (address == nullptr || !listener) return kAudioHardwareIllegalOperationError;
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    if (OSStatus fault = sys.listenerFault(object, address->mSelector)) return fault;
    // A null queue is allowed: the block is then delivered on the notice thread, like a proc.
    sys.listeners.push_back({object, *address, nullptr, nullptr, std::move(listener), queue});
    return kAudioHardwareNoError;
}

OSStatus AudioObjectRemovePropertyListenerBlock(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                                dispatch_queue_t, AudioObjectPropertyListenerBlock listener) {
    if (address == nullptr || !listener) return kAudioHardwareIllegalOperationError;
    auto& sys = AudioSystem::get();
    std::unique_lock<std::recursive_mutex> lock(sys.mutex);
    for (auto it = sys.listeners.begin(); it != sys.listeners.end(); ++it) {
        // The block is compared by identity. The queue given on removal is not looked at.
        if (it->object == object && it->block == listener && it->address.mSelector == address->mSelector) {
            sys.retire(it, lock);
            return kAudioHardwareNoError;
        }
    }
    return kAudioHardwareIllegalOperationError;
}

// --- simulation control --------------------------------------------------------------------------

namespace CoreAudioSimulation {

ClockClient::ClockClient() {
    // Being in the list is what makes advanceClock wait for a client's due work, from construction
    // to destruction.
    auto& clients = clockClients();
    std::lock_guard<std::mutex> lock(clients.mutex);
    clients.list.push_back(this);
}

ClockClient::~ClockClient() {
    auto& clients = clockClients();
    // caughtUp holds the same mutex while it goes through the list, so the pointer is not in use
    // there when it is removed.
    std::lock_guard<std::mutex> lock(clients.mutex);
    clients.list.erase(std::remove(clients.list.begin(), clients.list.end(), this), clients.list.end());
}

DeviceSpec usbMicrophone(const std::string& name, const std::string& uid) {
    // The functions that build a spec set what is special about the device and leave the other
    // fields at the defaults of DeviceSpec. A channel count of zero means no stream in that
    // direction, as addDevice reads it.
    DeviceSpec s;
    s.name = name;
    s.uid = uid;
    s.manufacturer = "Simulated USB";
    s.transportType = kAudioDeviceTransportTypeUSB;
    s.inputChannels = 1;
    s.inputTerminal = kAudioStreamTerminalTypeMicrophone;
    return s;
}

DeviceSpec headphones(const std::string& name, const std::string& uid) {
    DeviceSpec s;
    s.name = name;
    s.uid = uid;
    s.transportType = kAudioDeviceTransportTypeUSB;
    s.outputChannels = 2;
    s.outputTerminal = kAudioStreamTerminalTypeHeadphones;
    return s;
}

DeviceSpec builtInSpeakers(const std::string& name, const std::string& uid) {
    DeviceSpec s;
    s.name = name;
    s.uid = uid;
    s.outputChannels = 2;
    s.outputTerminal = kAudioStreamTerminalTypeSpeaker;
    return s;
}

DeviceSpec virtualDevice(const std::string& name, const std::string& uid, UInt32 channels) {
    DeviceSpec s;
    s.name = name;
    s.uid = uid;
    s.transportType = kAudioDeviceTransportTypeVirtual;
    // Input and output are two separate streams with the same width. What is played is not routed
    // back into the input by this layer; a test that wants that has to feed it.
    s.inputChannels = channels;
    s.outputChannels = channels;
    s.outputTerminal = kAudioStreamTerminalTypeLine;
    s.inputTerminal = kAudioStreamTerminalTypeLine;
    return s;
}

DeviceSpec norvaneMicrophone(const std::string& name, const std::string& uid) {
    DeviceSpec s;
    s.name = name;
    s.uid = uid;
    s.manufacturer = "Norvane";
    s.transportType = kAudioDeviceTransportTypeUSB;
    // One rate alone, so a request for another one is refused by setRate with the
    // illegal-operation status.
    s.availableRates = {48000.0};
    s.inputChannels = 1;
    s.outputChannels = 2;
    s.inputTerminal = kAudioStreamTerminalTypeMicrophone;
    s.outputTerminal = kAudioStreamTerminalTypeHeadphones;
    return s;
}

void reset() {
    auto& sys = AudioSystem::get();
    waitForNotifications();  // listeners of the old set-up hear everything before they go
    std::vector<std::shared_ptr<Device>> old;
    std::unique_ptr<PlugInHost> oldHost;
    std::unique_ptr<CoreAudioInternal::PipeWireVirtualDevices> oldVirtual;
    {
        std::lock_guard<std::recursive_mutex> lock(sys.mutex);
        // Everything is taken out of the model under the lock and ended after the lock is
        // released, since ending it means waiting for threads that may want the lock.
        old.swap(sys.devices);
        // Devices parked during a daemon outage may still have procs marked as running and open
        // streams, so they are ended with the others.
        old.insert(old.end(), sys.pwAwaiting.begin(), sys.pwAwaiting.end());
        sys.pwAwaiting.clear();
        sys.pwOutage = false;
        for (const auto& d : old) unpublishClock(d->id);
        sys.explicitDefaults.clear();
        sys.objectFaults.clear();
        sys.listenerFaults.clear();
        // Notices that are already queued for these listeners see the flag and are dropped.
        for (auto& l : sys.listeners) l.live->store(false);
        sys.listeners.clear();
        oldVirtual = std::move(sys.pwVirtual);
        oldHost = std::move(sys.host);
        sys.hostedDevices.clear();
        sys.hostedOwned.clear();
        sys.processClientIDs.clear();
        sys.currentPid = getpid();
        sys.nextID = kFirstSimulatedID;
        // From now on the observer's callbacks return at once, so no new device enters the emptied
        // model before the backend is gone.
        if (sys.pwObserver) sys.pwObserver->active = false;
        sys.pwDefaultSink.clear();
        sys.pwDefaultSource.clear();
        sys.pwGraph = {};
        for (auto& d : old) {
            std::lock_guard<std::mutex> io(d->ioMutex);
            // Lets stopPw close the streams although their owners never stopped the procs.
            d->pwRemoved = true;
        }
    }
    {
        std::lock_guard<std::mutex> order(sys.pwVirtualRepublish);
        oldVirtual.reset();  // its nodes leave before the host and the connection go
    }
    for (auto& d : old) {
        if (d->pipewire)
            sys.stopPw(d);
        else
            sys.stopThread(d);
    }
    std::shared_ptr<PipeWireBackend> oldPw;
    std::unique_ptr<PwObserver> oldObserver;
    {
        std::lock_guard<std::recursive_mutex> lock(sys.mutex);
        oldPw = std::move(sys.pwShared);
        oldObserver = std::move(sys.pwObserver);
    }
    oldPw.reset();  // its event thread ends first: the observer is not called afterwards
    oldObserver.reset();
    oldHost.reset();
    {
        std::lock_guard<std::mutex> io(sys.hostedIOMutex);
        // Comes after the host is gone: its IO threads have ended, and no cycle can write into a
        // slot that is given back here.
        for (auto& [id, entry] : sys.hostedIO) sys.releaseHostedClock(entry);
        sys.hostedIO.clear();
    }
    waitForNotifications();
}

AudioObjectID addDevice(const DeviceSpec& spec) {
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    // Taken before the device exists, so that the first device of a direction is announced as the
    // new default too.
    const auto before = sys.snapshotDefaults();
    auto dev = sys.newDevice(spec);
    {
        std::lock_guard<std::mutex> io(dev->ioMutex);
        publishClock(*dev);
    }
    if (spec.inputChannels)
        dev->streams.push_back({dev->id + 1, dev->id, true, spec.inputChannels, spec.inputTerminal,
                                floatFormat(spec.sampleRate, spec.inputChannels), true});
    if (spec.outputChannels)
        dev->streams.push_back({dev->id + 2, dev->id, false, spec.outputChannels, spec.outputTerminal,
                                floatFormat(spec.sampleRate, spec.outputChannels), true});
    sys.devices.push_back(dev);
    sys.notify(kAudioObjectSystemObject, kAudioHardwarePropertyDevices);
    sys.notifyDefaultChanges(before);
    return dev->id;
}

bool removeDevice(AudioObjectID id) {
    auto& sys = AudioSystem::get();
    std::shared_ptr<Device> dev;
    {
        std::lock_guard<std::recursive_mutex> lock(sys.mutex);
        dev = sys.device(id);
        if (!dev) return false;
        const auto before = sys.snapshotDefaults();
        sys.devices.erase(std::find(sys.devices.begin(), sys.devices.end(), dev));
        unpublishClock(id);
        sys.notify(id, kAudioDevicePropertyDeviceIsAlive);
        sys.notify(kAudioObjectSystemObject, kAudioHardwarePropertyDevices);
        sys.notifyDefaultChanges(before);
    }
    // The thread is joined after the lock is released. The local shared_ptr keeps the device alive
    // until then, though it has already left the list.
    sys.stopThread(dev);
    return true;
}

bool setDefaultDevice(AudioObjectPropertySelector which, AudioObjectID device) {
    const auto addr = globalAddress(which);
    return AudioObjectSetPropertyData(kAudioObjectSystemObject, &addr, 0, nullptr, sizeof device, &device) == 0;
}

void onEveryCycle(AudioObjectID device, std::function<void()> hook) {
    auto& sys = AudioSystem::get();
    std::unique_lock<std::recursive_mutex> lock(sys.mutex);
    auto dev = sys.device(device);
    if (!dev) return;
    std::shared_ptr<PwIO> running;
    {
        std::lock_guard<std::mutex> io(dev->ioMutex);
        dev->cycleHook = std::move(hook);
        // A simulated device reads the hook from its field at the next cycle. An open PipeWire
        // device works with a copy on the data thread, so it has to be handed over separately.
        running = dev->pwIO;
    }
    if (running) {
        // syncPw waits for the data thread, where a proc may be waiting for this lock.
        lock.unlock();
        sys.syncPw(dev, running);
    }
}

void feedInput(AudioObjectID device, Generator generator) {
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    if (auto dev = sys.device(device)) {
        std::lock_guard<std::mutex> io(dev->ioMutex);
        // Generator and buffer exclude each other: setting one clears the other, and ioLoop would
        // prefer the generator.
        dev->generator = std::move(generator);
        dev->feedBuffer.clear();
    }
}

void feedInputBuffer(AudioObjectID device, std::vector<float> interleaved, bool loop) {
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    if (auto dev = sys.device(device)) {
        std::lock_guard<std::mutex> io(dev->ioMutex);
        dev->generator = nullptr;
        dev->feedBuffer = std::move(interleaved);
        dev->feedPosition = 0;
        dev->feedLoop = loop;
    }
}

void captureOutput(AudioObjectID device, size_t maxFrames) {
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    if (auto dev = sys.device(device)) {
        std::lock_guard<std::mutex> io(dev->ioMutex);
        dev->captured.clear();
        // Reserved in advance, so that appending in the IO cycle does not allocate: 48000 frames
        // of a stereo device are 96000 floats. Calling this again discards the earlier recording,
        // and 0 frames ends it.
        dev->captured.reserve(maxFrames * dev->channels(false));
        dev->captureMaxFrames = maxFrames;
    }
}

std::vector<float> capturedOutput(AudioObjectID device) {
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    if (auto dev = sys.device(device)) {
        std::lock_guard<std::mutex> io(dev->ioMutex);
        // A copy made under ioMutex, so it holds whole cycles as far as they were written. The
        // recording goes on.
        return dev->captured;
    }
    return {};
}

void useDrivenClock(uint64_t startTime) {
    DispatchSimulation::useDrivenClock(startTime);
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    for (auto& d : sys.devices) {  // device clocks restart on the new time line
        std::lock_guard<std::mutex> io(d->ioMutex);
        // Each clock starts at sample 0 at the given time. Anchors from the real clock could lie
        // far ahead of the new one, and the device's time would then stand still.
        d->anchorHost = startTime;
        d->anchorSample = 0;
        publishClock(*d);
    }
}

void useRealTime() { DispatchSimulation::useRealClock(); }

bool advanceClock(uint64_t nanoseconds, uint64_t stepNs, int timeoutMs) {
    auto& sys = AudioSystem::get();
    uint64_t left = nanoseconds;
    do {
        // A step is at least 1 ns, so that a step size of 0 cannot loop forever, and at most what
        // is left: 25 ms in steps of 10 ms go as 10, 10 and 5.
        const uint64_t step = std::min(left, std::max<uint64_t>(stepNs, 1));
        DispatchSimulation::advanceClock(step);
        left -= step;
        // Each step has its own limit: a long advance on a loaded machine is not a stall.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // The next step waits until the work due at this one is done, so cycles of different steps
        // do not overlap. With zero nanoseconds the loop body still runs once and waits for what
        // is already due.
        while (!sys.ioCaughtUp()) {
            // Gives up with the clock where it is: the steps not yet taken are dropped and the
            // device that fell behind is left running.
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::yield();
        }
    } while (left > 0);
    return true;
}

void setRateScalar(AudioObjectID device, Float64 rateScalar) {
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    auto dev = sys.device(device);
    // A factor of zero or less would stop the clock or run it backwards, and hostAt divides by the
    // resulting rate.
    if (!dev || rateScalar <= 0) return;
    // An aggregate runs on its main sub-device's clock.
    for (auto& d : sys.devices) {
        // Takes in the device itself and the aggregates that name it as their main sub-device.
        // Changing an aggregate directly affects that aggregate alone.
        if (d != dev && !(d->aggregate && !dev->aggregate && d->mainUID == dev->spec.uid)) continue;
        std::lock_guard<std::mutex> io(d->ioMutex);
        // Fixes the position reached at the old speed before the new factor applies, as with a
        // change of the nominal rate.
        d->reanchor(mach_absolute_time());
        d->rateScalar = rateScalar;
        publishClock(*d);
    }
}

void dropCycles(AudioObjectID device, unsigned count) {
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    if (auto dev = sys.device(device)) {
        std::lock_guard<std::mutex> io(dev->ioMutex);
        // Sets the number and does not add to it, so a second call replaces what is left of the
        // first, and 0 ends the dropping.
        dev->droppedCycles = count;
    }
}

uint64_t ioCycles(AudioObjectID device) {
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    auto dev = sys.device(device);
    // Counts since the device was made, over all its starts, and an unknown id gives 0.
    return dev ? dev->cycles.load() : 0;
}

void failProperty(AudioObjectID object, AudioObjectPropertySelector selector, OSStatus status) {
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    // A status of 0 takes the fault back. The object does not have to exist, so a fault can be set
    // before its device is added, if the id is known.
    if (status == 0)
        sys.objectFaults[object].erase(selector);
    else
        sys.objectFaults[object][selector] = status;
}

void failListener(AudioObjectID object, AudioObjectPropertySelector selector, OSStatus status) {
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    // Kept apart from the property faults: reading a property and listening to it can be made to
    // fail independently.
    if (status == 0)
        sys.listenerFaults[object].erase(selector);
    else
        sys.listenerFaults[object][selector] = status;
}

bool changeStreamFormat(AudioObjectID streamID, const AudioStreamBasicDescription& format) {
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    auto [dev, s] = sys.stream(streamID);
    if (s == nullptr) return false;
    // Compares all bytes, the reserved field included, so a format that leaves rubbish there
    // counts as a change.
    if (std::memcmp(&s->format, &format, sizeof format) == 0) return true;  // no change, no notice
    // A running IO thread keeps the channel counts it started with.
    if (format.mChannelsPerFrame != s->channels && dev->threadActive) return false;
    // Remembered before the rate is overwritten, because the notices that follow depend on it.
    const bool rateChanged = format.mSampleRate != dev->nominalRate;
    {
        std::lock_guard<std::mutex> io(dev->ioMutex);  // the IO threads read channel counts under it
        auto* mutableStream = const_cast<Stream*>(s);
        mutableStream->format = format;
        mutableStream->channels = format.mChannelsPerFrame;
        if (rateChanged) {
            // The anchor moves first, at the old rate, so that the position does not jump when the
            // rate changes.
            dev->reanchor(mach_absolute_time());
            dev->nominalRate = format.mSampleRate;
        }
    }
    const auto formats = std::vector<AudioObjectPropertyAddress>{globalAddress(kAudioStreamPropertyVirtualFormat),
                                                                 globalAddress(kAudioStreamPropertyPhysicalFormat)};
    sys.notify(streamID, formats);
    if (rateChanged) {  // one clock: the device's rate and its other streams change with it
        sys.notify(dev->id, kAudioDevicePropertyNominalSampleRate);
        for (auto& other : dev->streams) {
            if (other.id == streamID) continue;
            // The other streams take over the rate alone and keep their channel counts and layout.
            other.format.mSampleRate = format.mSampleRate;
            sys.notify(other.id, formats);
        }
    }
    return true;
}

bool hostDriver(const std::string& modulePath, const std::string& stateFolder, std::string* error) {
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    auto host = PlugInHost::load(modulePath, stateFolder, error);
    if (!host) return false;
    // Initialize runs here. If it fails, the local host is destroyed on return, and a driver
    // hosted before stays in place.
    if (host->start() != kAudioHardwareNoError) {
        if (error) *error = "the driver did not initialize";
        return false;
    }
    // The driver's devices (and what they own), whatever the box's state: the list itself is
    // asked anew on every request.
    std::vector<AudioObjectID> owned(32);
    UInt32 size = 0;
    const auto addr = globalAddress(kAudioObjectPropertyOwnedObjects);
    host->driverInterface().GetPropertyData(host->driver(), 1, getpid(), &addr, 0, nullptr, UInt32(owned.size() * 4),
                                            &size, owned.data());
    owned.resize(size / 4);
    sys.hostedDevices.clear();
    sys.hostedOwned.clear();
    for (AudioObjectID id : owned) {
        UInt32 cls = 0;
        const auto classAddr = globalAddress(kAudioObjectPropertyClass);
        host->driverInterface().GetPropertyData(host->driver(), id, getpid(), &classAddr, 0, nullptr, 4, &size, &cls);
        // The driver may own other objects, such as a box. They are not recorded, so requests for
        // them do not reach the driver from here.
        if (cls != kAudioDeviceClassID) continue;
        sys.hostedDevices.push_back(id);
        std::vector<AudioObjectID> sub(8);
        host->driverInterface().GetPropertyData(host->driver(), id, getpid(), &addr, 0, nullptr, UInt32(sub.size() * 4),
                                                &size, sub.data());
        sub.resize(size / 4);
        // The way back from an owned object to its device, asked for once at loading. Objects that
        // the driver adds later are not in this map.
        for (AudioObjectID o : sub) sys.hostedOwned[o] = id;
    }
    // Set before the host becomes part of the model, so that a change reported from now on is
    // passed to onHostNotice.
    host->setNoticeObserver([&sys](const PlugInHost::Notice& n) { sys.onHostNotice(n); });
    sys.host = std::move(host);
    // The new driver does not know the old clients. Each process is registered again when it next
    // acts or creates a proc.
    sys.processClientIDs.clear();
    sys.notify(kAudioObjectSystemObject, kAudioHardwarePropertyDevices);
    return true;
}

void actAsProcess(pid_t pid, std::optional<std::string> bundleID) {
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    sys.currentPid = pid;
    if (sys.host) {
        // The bundle ID is stored before the process is registered, so that the driver can be told
        // it when the client is added.
        sys.host->setProcessBundleID(pid, std::move(bundleID));
        sys.registerProcessWithHost(pid);
    }
}

bool pipeWireDaemonAnswers() { return PipeWireBackend::daemonAnswers(); }

bool usePipeWire(std::string* error) {
    auto& sys = AudioSystem::get();
    {
        std::lock_guard<std::recursive_mutex> lock(sys.mutex);
        // A second call leaves the connection as it is. The lock is released afterwards because
        // connecting waits for the event thread, whose callbacks take it.
        if (sys.pwShared) return true;
    }
    // The backend gets a plain pointer, so the observer has to live longer. reset therefore ends
    // the backend first.
    auto observer = std::make_unique<PwObserver>();
    // The daemon's devices enter the model while connect waits for them; their IO needs the
    // backend only once started.
    auto backend = std::shared_ptr<PipeWireBackend>(PipeWireBackend::connect(observer.get(), error));
    if (!backend) {
        // A daemon that stopped answering after the first devices came: they leave again, as do
        // its defaults (the failed backend has delivered everything it posted).
        std::vector<std::shared_ptr<Device>> gone;
        {
            std::lock_guard<std::recursive_mutex> lock(sys.mutex);
            observer->active = false;
            const auto before = sys.snapshotDefaults();
            // Collected first and removed in a second loop, since erasing while going through the
            // list would spoil the iteration.
            for (auto& d : sys.devices)
                if (d->pipewire) gone.push_back(d);
            for (auto& d : gone) {
                sys.devices.erase(std::find(sys.devices.begin(), sys.devices.end(), d));
                {
                    std::lock_guard<std::mutex> io(d->ioMutex);
                    d->pwRemoved = true;
                }
                sys.notify(d->id, kAudioDevicePropertyDeviceIsAlive);
            }
            sys.pwDefaultSink.clear();
            sys.pwDefaultSource.clear();
            sys.pwGraph = {};
            if (!gone.empty()) sys.notify(kAudioObjectSystemObject, kAudioHardwarePropertyDevices);
            // The names of the daemon's defaults were cleared before, so this compares with what
            // the simulated devices alone give.
            sys.notifyDefaultChanges(before);
        }
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    sys.pwShared = std::move(backend);
    sys.pwObserver = std::move(observer);
    return true;
}

bool publishVirtualDevicesOnPipeWire(std::string* error, std::function<void()> onEveryNodeCycle) {
    auto& sys = AudioSystem::get();
    std::unique_lock<std::recursive_mutex> lock(sys.mutex);
    if (sys.pwVirtual) return true;
    // The flag stands for the stretch in which the lock is released below. Without it a second
    // call could prepare and connect the same nodes again.
    if (sys.pwVirtualPublishing) {
        if (error) *error = "the virtual devices are being published already";
        return false;
    }
    if (!sys.host || !sys.pwShared) {
        if (error) *error = !sys.host ? "no driver is hosted" : "PipeWire is not in use";
        return false;
    }
    // A reference of its own, which keeps the connection alive while the lock is released.
    std::shared_ptr<PipeWireBackend> backend = sys.pwShared;
    // Separated from connecting: preparing reads the host and is done under the lock, while the
    // waiting part follows without it.
    auto prepared = CoreAudioInternal::PipeWireVirtualDevices::prepare(*sys.host, *backend,
                                                                        std::move(onEveryNodeCycle), error);
    if (!prepared) return false;
    // Connecting a node waits for PipeWire's data thread; a render cycle there may be waiting for
    // this lock (AudioDeviceGetCurrentTime), so the nodes are made without it.
    sys.pwVirtualPublishing = true;
    lock.unlock();
    const bool connected = prepared->connect(*backend, error);
    if (!connected) {
        // What was prepared is destroyed while the lock is still released, and only then is the
        // flag cleared, so that a new attempt starts with nothing left over.
        prepared.reset();
        lock.lock();
        sys.pwVirtualPublishing = false;
        return false;
    }
    lock.lock();
    sys.pwVirtualPublishing = false;
    sys.pwVirtual = std::move(prepared);
    // From now on they run somewhere only while a program is linked to their nodes.
    for (AudioObjectID id : sys.hostedDevices) sys.notify(id, kAudioDevicePropertyDeviceIsRunningSomewhere);
    return true;
}

void endHostedDriverAtExit() {
    auto& sys = AudioSystem::get();
    std::unique_ptr<CoreAudioInternal::PipeWireVirtualDevices> oldVirtual;
    std::unique_ptr<PlugInHost> oldHost;
    {
        std::lock_guard<std::recursive_mutex> lock(sys.mutex);
        // Follows the same order as reset: out of the model under the lock, then destroyed without
        // it. The simulated devices and the listeners stay.
        oldVirtual = std::move(sys.pwVirtual);
        oldHost = std::move(sys.host);
        sys.hostedDevices.clear();
        sys.hostedOwned.clear();
        sys.processClientIDs.clear();
    }
    {
        std::lock_guard<std::mutex> order(sys.pwVirtualRepublish);
        oldVirtual.reset();  // its nodes leave and its IO clients stop while the host still runs them
    }
    oldHost.reset();     // joins the IO threads that are left
    std::lock_guard<std::mutex> io(sys.hostedIOMutex);
    // No IO thread of the host is left at this point, so the clock slots have no writer any more
    // and can be given back.
    for (auto& [id, entry] : sys.hostedIO) sys.releaseHostedClock(entry);
    sys.hostedIO.clear();
}

std::vector<std::string> virtualDevicesOnPipeWire() {
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    std::vector<std::string> names;
    if (sys.pwVirtual)
        for (const auto& p : sys.pwVirtual->published()) names.push_back(p.name);
    return names;
}

uint64_t virtualDeviceGlitches() {
    auto& sys = AudioSystem::get();
    std::lock_guard<std::recursive_mutex> lock(sys.mutex);
    // Zero also when no virtual devices are published, so a caller that needs to know the
    // difference has to ask for their names.
    return sys.pwVirtual ? sys.pwVirtual->underruns() : 0;
}

bool syncPipeWire(int timeoutMs) {
    auto& sys = AudioSystem::get();
    std::shared_ptr<PipeWireBackend> backend;
    {
        std::lock_guard<std::recursive_mutex> lock(sys.mutex);
        backend = sys.pwShared;
    }
    // First the backend has to have delivered what the daemon sent, since that is what produces
    // the notices waited for next. Each of the two waits has the full time limit.
    if (!backend || !backend->sync(timeoutMs)) return false;
    return waitForNotifications(timeoutMs);
}

bool waitForNotifications(int timeoutMs) {
    auto& sys = AudioSystem::get();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    {
        std::unique_lock<std::mutex> lock(sys.noticeMutex);
        // An empty queue is not enough: the last notice has already left it while its listener
        // still runs, and noticeBusy covers that time.
        if (!sys.noticeIdle.wait_until(lock, limit, [&sys] { return sys.noticeQueue.empty() && sys.noticeBusy == 0; }))
            return false;
    }
    // The second wait gets what is left of the limit, but at least 1 ms, so that dispatch queues
    // which are already idle are still recognized when the time has just run out. It covers the
    // blocks that notify handed to a queue.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
    return DispatchSimulation::waitUntilIdle(int(std::max<long>(left.count(), 1)));
}

}  // namespace CoreAudioSimulation
