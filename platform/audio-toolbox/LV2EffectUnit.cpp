/*
 * Runs an installed LV2 effect as an audio unit through lilv. makeInstances builds one or more
 * plug-in instances for the current rate, block size and channels, and connect gives their ports
 * memory. Parameter calls from any thread meet renderOutput in the atomic array mControls, which
 * each render copies into the instances before they run. Work a plug-in asks for goes through a
 * lock-free ring to a thread per instance, and its answers come back after the run. Saving and
 * loading state go through lilv, with port values passed by callbacks. Where several locks are
 * needed, the order is the render gate, then mInstancesMutex, then the LV2 world's mutex.
 */
#include "audio-toolbox/LV2EffectUnit.h"

#include "audio-toolbox/ComponentRegistry.h"
#include "audio-toolbox/Lv2StateCheck.h"
#include "core-foundation/CFString.h"
#include "stand-in-log/StandInLog.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <semaphore.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

STANDIN_LOG_MODULE("AudioToolboxLV2Unit");

namespace AudioToolboxInternal {

namespace {

// An atom port's buffer in bytes: what the plug-in asks for, at least the host's size, whole words.
uint32_t atomBufferBytes(const Lv2Port& p) {
    // Adding 7 and clearing the low three bits rounds up to a multiple of 8: a clamped size of
    // 4097 becomes 4104. connect relies on this when it divides the size by sizeof(uint64_t).
    return (std::clamp(p.minimumSize, kLv2AtomBufferBytes, kMaxLv2AtomBufferBytes) + 7u) & ~7u;
}
constexpr const char* kStateUri = "urn:tessaro:lv2-state";

// One writer, one reader, no lock: messages of a 32-bit size and that many bytes.
class MessageRing {
public:
    // The capacity must be a power of two, as the mask replaces a remainder. mHead and mTail count
    // bytes without end and are masked only on access. With 65536 bytes and the head at 65530, a
    // 10-byte message puts its size at 65530 to 65533 and its data at 65534, 65535 and 0 to 7, and
    // the head becomes 65544.
    explicit MessageRing(uint32_t capacity) : mData(capacity), mMask(capacity - 1) {}

    // Takes a message whole or not at all: when the free bytes do not hold the size and the data,
    // nothing is stored and the caller gets false. An empty ring of 65536 bytes therefore takes at
    // most 65532 bytes of data.
    bool write(uint32_t size, const void* data) {
        const uint32_t head = mHead.load(std::memory_order_relaxed);
        // Pairs with the release store in read: the reader has finished copying the bytes out
        // before this side may write over them.
        const uint32_t tail = mTail.load(std::memory_order_acquire);
        // The unsigned difference is the number of bytes in use, and stays right when the 32-bit
        // counters wrap, since their range is a multiple of the capacity.
        if (mData.size() - (head - tail) < sizeof size + size) return false;
        copyIn(head, &size, sizeof size);
        copyIn(head + sizeof size, data, size);
        // Published last, so that a reader who sees the new head also sees the size and data
        // before it.
        mHead.store(head + uint32_t(sizeof size) + size, std::memory_order_release);
        return true;
    }
    // The next message into buffer (room bytes); false when there is none.
    bool read(std::vector<uint8_t>& buffer, uint32_t* size) {
        const uint32_t tail = mTail.load(std::memory_order_relaxed);
        if (mHead.load(std::memory_order_acquire) == tail) return false;
        copyOut(tail, size, sizeof *size);
        // A message larger than the buffer is cut, and the caller gets the cut size. The worker's
        // buffers are as large as its rings, so its messages arrive whole.
        const uint32_t n = std::min<uint32_t>(*size, uint32_t(buffer.size()));
        copyOut(tail + sizeof *size, buffer.data(), n);
        // Moves on by the stored size, not the copied one, so that the next read begins at a
        // message's start even after a cut.
        mTail.store(tail + uint32_t(sizeof *size) + *size, std::memory_order_release);
        *size = n;
        return true;
    }

private:
    void copyIn(uint32_t at, const void* from, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) mData[(at + i) & mMask] = static_cast<const uint8_t*>(from)[i];
    }
    void copyOut(uint32_t at, void* to, uint32_t n) const {
        for (uint32_t i = 0; i < n; ++i) static_cast<uint8_t*>(to)[i] = mData[(at + i) & mMask];
    }
    std::vector<uint8_t> mData;
    uint32_t mMask;
    std::atomic<uint32_t> mHead{0}, mTail{0};
};

}  // namespace

// The worker of one instance: requests from the audio thread run on its own thread, the answers
// reach the plug-in on the audio thread after its next run.
class Lv2Worker {
public:
    // The work runs the plug-in's code on a thread of the worker's own.
    Lv2Worker(const LV2_Worker_Interface* iface, LV2_Handle handle, const Component&)
        : mInterface(iface), mHandle(handle), mRequests(1u << 16), mResponses(1u << 16), mRequest(1u << 16),
          mResponse(1u << 16) {
        // The semaphore must exist before the thread starts, as loop waits on it first.
        sem_init(&mWake, 0, 0);
        mThread = std::thread([this] { loop(); });
    }
    // mStop is set before the post, so the woken thread sees it and returns. A drain of requests
    // already under way is finished first, so the join can take as long as that work. The worker
    // must not be paused here: the wait for resume does not look at mStop, and the join would not
    // return.
    ~Lv2Worker() {
        mStop.store(true);
        sem_post(&mWake);
        mThread.join();
        sem_destroy(&mWake);
    }
    // Audio thread.
    LV2_Worker_Status schedule(uint32_t size, const void* data) {
        // A full ring refuses the request and wakes nobody. On success the post comes after the
        // message is in place, so the woken thread finds it. Neither step takes a lock, which the
        // audio thread needs.
        if (!mRequests.write(size, data)) return LV2_WORKER_ERR_NO_SPACE;
        sem_post(&mWake);
        return LV2_WORKER_SUCCESS;
    }
    // Off the audio thread: returns once no work runs, and none starts until resume (the
    // plug-in's activation functions may not run beside its work). Requests made meanwhile wait.
    void pause() {
        std::unique_lock<std::mutex> lock(mPauseMutex);
        mPauseRequested = true;
        // Wakes a worker that sleeps on the semaphore with no requests. One that is busy empties
        // its request ring first, then comes back to the semaphore and sees the flag, so this call
        // waits for that work.
        sem_post(&mWake);
        mPauseChanged.wait(lock, [this] { return mPaused; });
    }
    // Each pause needs its resume, or the worker stays in its wait and requests pile up until
    // schedule refuses them. Requests that came during the pause are run straight after it, as
    // loop goes on to drain the ring.
    void resume() {
        std::lock_guard<std::mutex> lock(mPauseMutex);
        mPauseRequested = false;
        mPauseChanged.notify_all();
    }
    // Audio thread, after run.
    void deliver() {
        uint32_t size = 0;
        while (mResponses.read(mResponse, &size))
            if (mInterface->work_response) mInterface->work_response(mHandle, size, mResponse.data());
        // Called after each run, also when no answer was waiting.
        if (mInterface->end_run) mInterface->end_run(mHandle);
    }

private:
    // The plug-in calls this from within work, on the worker's thread, which makes that thread the
    // one writer of mResponses. The handle is the worker itself, as loop passes it.
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
        return static_cast<Lv2Worker*>(handle)->mResponses.write(size, data) ? LV2_WORKER_SUCCESS
                                                                           : LV2_WORKER_ERR_NO_SPACE;
    }
    void loop() {
        while (true) {
            // There is one post for each request, but a single wake drains the whole ring. Later
            // wakes may thus find it empty, which costs one pass through the loop.
            sem_wait(&mWake);
            if (mStop.load()) return;
            {
                std::unique_lock<std::mutex> lock(mPauseMutex);
                // The check sits between drains, where no work runs. Setting mPaused under the
                // mutex is the answer pause waits for, and the thread then stays here until resume
                // clears the request.
                if (mPauseRequested) {
                    mPaused = true;
                    mPauseChanged.notify_all();
                    mPauseChanged.wait(lock, [this] { return !mPauseRequested; });
                    mPaused = false;
                }
            }
            uint32_t size = 0;
            while (mRequests.read(mRequest, &size)) {
                mInterface->work(mHandle, &Lv2Worker::respond, this, size, mRequest.data());
            }
        }
    }

    const LV2_Worker_Interface* mInterface;
    LV2_Handle mHandle;
    MessageRing mRequests, mResponses;
    std::vector<uint8_t> mRequest, mResponse;  // one message each, sized once
    sem_t mWake;
    std::atomic<bool> mStop{false};
    std::mutex mPauseMutex;  // never taken on the audio thread
    std::condition_variable mPauseChanged;
    bool mPauseRequested = false, mPaused = false;
    std::thread mThread;
};

// One plug-in instance with everything its pointers lead to. The options and features point at
// members of this same struct, and connected ports point into values and atoms. It must therefore
// stay at one address, which the unique_ptr ensures, and those vectors must not be resized while
// the plug-in is connected to them.
struct LV2EffectUnit::Instance {
    LilvInstance* lilv = nullptr;
    std::vector<float> values;                   // control ports, by index
    std::vector<std::vector<uint64_t>> atoms;    // atom ports, by index (8-byte aligned)
    std::unique_ptr<Lv2Worker> worker;
    LV2_URID_Map map{};
    LV2_URID_Unmap unmap{};
    LV2_Worker_Schedule schedule{};
    int32_t minBlock = 1, maxBlock = 0, sequenceSize = int32_t(kLv2AtomBufferBytes);
    float sampleRate = 0;
    LV2_Options_Option options[5]{};
    LV2_Feature mapFeature{}, unmapFeature{}, optionsFeature{}, boundedFeature{}, scheduleFeature{};
    // Room for the five features and the null that ends the list.
    const LV2_Feature* features[6]{};

    // The schedule feature's function, its handle the instance: a request reaches the worker
    // when there is one. A plug-in that lists the worker interface and gives none (or asks while
    // it is made or freed) is refused.
    static LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data) {
        auto* self = static_cast<Instance*>(handle);
        return self->worker ? self->worker->schedule(size, data) : LV2_WORKER_ERR_UNKNOWN;
    }

    // lilv is null when instantiation failed, and then there is nothing to stop or free. The
    // members go after this body, so the port buffers and features outlive the plug-in.
    ~Instance() {
        if (lilv) {
            worker.reset();  // joined first: no work runs on a deactivated or freed plug-in
            lilv_instance_deactivate(lilv);
            lilv_instance_free(lilv);
        }
    }
};

namespace {

// The handle is the world's URID table, set in makeInstances. All instances made from one world
// thus share the same numbers for the same URIs.
LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri) { return static_cast<Lv2Urids*>(handle)->map(uri); }
const char* unmapUri(LV2_URID_Unmap_Handle handle, LV2_URID id) { return static_cast<Lv2Urids*>(handle)->unmap(id); }

}  // namespace

// Makes the instances right away with the default output format, so a plug-in that cannot be
// loaded fails here and not at initialization. On failure the unit is freed on return; on success
// the caller owns it.
AudioUnitBase* LV2EffectUnit::create(Component* component, const Lv2PlugIn& plugIn, OSStatus* status) {
    std::unique_ptr<LV2EffectUnit> unit(new LV2EffectUnit(component, plugIn));
    const auto& format = unit->mOutputFormats[0];
    if (!unit->makeInstances(format.mSampleRate, unit->maxFrames(), format.mChannelsPerFrame)) {
        *status = kAudioUnitErr_FailedInitialization;
        return nullptr;
    }
    *status = noErr;
    return unit.release();
}

LV2EffectUnit::LV2EffectUnit(Component* component, const Lv2PlugIn& plugIn)
    : AudioUnitBase(component, 1, 1), mPlugIn(plugIn), mControls(new std::atomic<float>[plugIn.ports.size()]) {
    // mControls and mUnitNames are indexed by port index, which must be below the number of ports.
    // The parameter functions also look up ports[id] directly, so the ports must stand in index
    // order. For ports given as fractions of the rate, these defaults are provisional until
    // makeInstances knows the rate.
    for (const auto& p : mPlugIn.ports) {
        mControls[p.index].store(p.kind == Lv2Port::ControlIn ? p.defaultValue : 0.0f);
        if (p.enabled) mEnabledPort = int(p.index);
    }
    mUnitNames.assign(mPlugIn.ports.size(), nullptr);
    for (const auto& p : mPlugIn.ports)
        if (!p.unitSymbol.empty())
            mUnitNames[p.index] = CFStringCreateWithCString(kCFAllocatorDefault, p.unitSymbol.c_str(), kCFStringEncodingUTF8);
    // Mapped once here, so that the render and the state callbacks need no look-up in the URID
    // table.
    mFloatType = mPlugIn.world->urids().map(LV2_ATOM__Float);
    mSequenceType = mPlugIn.world->urids().map(LV2_ATOM__Sequence);
    mChunkType = mPlugIn.world->urids().map(LV2_ATOM__Chunk);
}

LV2EffectUnit::~LV2EffectUnit() {
    {
        // Freeing instances calls into lilv, so it is done here under the world's lock and not
        // left to the members' own destruction, which would run without it.
        std::lock_guard<std::mutex> lock(mPlugIn.world->mutex());
        mInstances.clear();
    }
    for (CFStringRef name : mUnitNames)
        if (name) CFRelease(name);
}

// Replaces the instances with a set for this rate, block size and channel count. The new set is
// built completely before the old one goes, so a failure returns false with the old instances and
// settings still in place.
bool LV2EffectUnit::makeInstances(double rate, UInt32 frames, UInt32 channels) {
    channels = std::clamp<UInt32>(channels, 1, kMaxHostedChannels);
    // A plug-in with one input and one output gets an instance per channel: two for stereo. Any
    // other layout gets a single instance that sees all channels.
    const size_t count = mPlugIn.audioIns == 1 && mPlugIn.audioOuts == 1 ? channels : 1;
    // With nothing changed the instances stay, and with them their internal state. This is the
    // usual way through onInitialize when create already built for the same format.
    if (rate == mRate && frames == mInstanceFrames && channels == mChannels && count == mInstances.size()) return true;
    std::lock_guard<std::mutex> instancesLock(mInstancesMutex);
    Lv2World& world = *mPlugIn.world;
    // The plug-in's own state moves to the new instances.
    LilvState* carried = mPlugIn.state && !mInstances.empty() ? captureState() : nullptr;
    std::vector<std::unique_ptr<Instance>> made;
    {
        // Held while lilv loads and instantiates. The block ends before restoreState, which takes
        // the same mutex and would deadlock, and captureState was called before it for the same
        // reason.
        std::lock_guard<std::mutex> lock(world.mutex());
        // lilv loads the plug-in's library as it makes each instance: checked every time.
        if (const std::string library = lv2LibraryPath(mPlugIn.plugin); !trustedForCode(library)) {
            STANDIN_ERR("LV2 plug-in %s is not instantiated: its library %s is missing, or others may write to it or a "
                        "folder above it",
                        mPlugIn.key.c_str(), library.c_str());
            if (carried) lilv_state_free(carried);
            return false;
        }
        for (size_t k = 0; k < count; ++k) {
            auto in = std::make_unique<Instance>();
            in->map = {&world.urids(), &mapUri};
            in->unmap = {&world.urids(), &unmapUri};
            in->maxBlock = int32_t(frames);
            in->sampleRate = float(rate);
            // The sequence size option is one number for the whole instance, so it is the largest
            // of the atom buffers connect will allocate.
            for (const auto& p : mPlugIn.ports)
                if (p.kind == Lv2Port::AtomIn || p.kind == Lv2Port::AtomOut)
                    in->sequenceSize = std::max(in->sequenceSize, int32_t(atomBufferBytes(p)));
            Lv2Urids& u = world.urids();
            const uint32_t intType = u.map(LV2_ATOM__Int);
            in->options[0] = {LV2_OPTIONS_INSTANCE, 0, u.map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intType, &in->minBlock};
            in->options[1] = {LV2_OPTIONS_INSTANCE, 0, u.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType, &in->maxBlock};
            in->options[2] = {LV2_OPTIONS_INSTANCE, 0, u.map(LV2_BUF_SIZE__sequenceSize), sizeof(int32_t), intType,
                              &in->sequenceSize};
            in->options[3] = {LV2_OPTIONS_INSTANCE, 0, u.map(LV2_PARAMETERS__sampleRate), sizeof(float), mFloatType,
                              &in->sampleRate};
            // An entry with key 0 and no value ends the options array.
            in->options[4] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
            in->mapFeature = {LV2_URID__map, &in->map};
            in->unmapFeature = {LV2_URID__unmap, &in->unmap};
            in->optionsFeature = {LV2_OPTIONS__options, in->options};
            in->boundedFeature = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
            size_t f = 0;
            for (const LV2_Feature* feature : {&in->mapFeature, &in->unmapFeature, &in->optionsFeature, &in->boundedFeature})
                in->features[f++] = feature;
            // The schedule feature is offered only to a plug-in that lists the worker. It must be
            // in the list before instantiation, although the worker itself can be made only
            // afterwards, from the instance's extension data. scheduleWork covers the time
            // between.
            if (mPlugIn.worker) {
                in->schedule = {in.get(), &Instance::scheduleWork};
                in->scheduleFeature = {LV2_WORKER__schedule, &in->schedule};
                in->features[f++] = &in->scheduleFeature;
            }
            in->features[f] = nullptr;
            in->lilv = lilv_plugin_instantiate(mPlugIn.plugin, rate, in->features);
            if (in->lilv == nullptr) {
                STANDIN_ERR("LV2 plug-in %s could not be instantiated at %g Hz", mPlugIn.key.c_str(), rate);
                if (carried) lilv_state_free(carried);
                return false;
            }
            if (mPlugIn.worker) {
                auto* iface = static_cast<const LV2_Worker_Interface*>(
                    lilv_instance_get_extension_data(in->lilv, LV2_WORKER__interface));
                if (iface && iface->work)
                    in->worker = std::make_unique<Lv2Worker>(iface, lilv_instance_get_handle(in->lilv), *component());
                else if (k == 0)
                    STANDIN_WRN("LV2 plug-in %s lists the worker interface but has none: its work is refused",
                                mPlugIn.key.c_str());
            }
            // Sized here once, before connect hands out addresses into it. The atom buffers stay
            // empty until connect fills those that are fed.
            in->values.assign(mPlugIn.ports.size(), 0.0f);
            in->atoms.resize(mPlugIn.ports.size());
            made.push_back(std::move(in));
        }
    }
    mInstances = std::move(made);  // the old ones deactivate and go
    mGeneration.fetch_add(1);
    // Controls given in fractions of the rate: the first rate sets their defaults, a new one keeps
    // their values within the new range.
    // A control still at its default moves to the new one.
    const bool first = mRate == 0;
    std::vector<float> oldDefaults;
    // Read before mBoundsRate changes, as bounds scales by it. These are the defaults at the old
    // rate, which tell an untouched control from one that was set.
    for (const auto& p : mPlugIn.ports) oldDefaults.push_back(bounds(p).defaultValue);
    mBoundsRate.store(rate);
    for (const auto& p : mPlugIn.ports)
        if (p.sampleRate && p.kind == Lv2Port::ControlIn) {
            // Take a port with default 0.25 and maximum 0.5 of the rate. Going from 44100 to 48000
            // Hz, a control at 11025 is at its default and moves to 12000, while one set to 20000
            // stays. Going to 32000 Hz, the 20000 is cut to the new maximum of 16000.
            const Bounds b = bounds(p);
            const float value = mControls[p.index].load();
            mControls[p.index].store(first || value == oldDefaults[p.index] ? b.defaultValue
                                                                           : std::clamp(value, b.minValue, b.maxValue));
        }
    mRate = rate;
    mInstanceFrames = frames;
    mChannels = channels;
    mIn.allocate(channels, frames);
    // Each plug-in output needs a plane, also those beyond the channels: a plug-in with four
    // outputs on a stereo unit gets four planes, of which the first two are written out.
    mOut.allocate(std::max<UInt32>(channels, mPlugIn.audioOuts), frames);
    // Ports get their memory before activation, so the plug-in is not activated with unconnected
    // ports.
    connect();
    for (auto& in : mInstances) lilv_instance_activate(in->lilv);
    // Comes after mBoundsRate and mInstances are set: setPortValue clamps the carried control
    // values to the new rate's ranges, and restoreState hands the state to the new instances.
    if (carried) {
        restoreState(carried);
        lilv_state_free(carried);
    }
    return true;
}

// Gives control and atom ports their lasting memory in the instance and notes the audio ports in
// mAudioPorts, whose buffers may change with each render. It must run again whenever the instances
// or mChannels change, as the notes hold instance pointers and channel numbers.
void LV2EffectUnit::connect() {
    const bool perChannel = mInstances.size() > 1 || (mPlugIn.audioIns == 1 && mPlugIn.audioOuts == 1);
    mAudioPorts.clear();
    for (size_t k = 0; k < mInstances.size(); ++k) {
        Instance& in = *mInstances[k];
        UInt32 audioIn = 0, audioOut = 0;
        for (const auto& p : mPlugIn.ports) {
            void* where = nullptr;
            switch (p.kind) {
                case Lv2Port::AudioIn:
                    // With an instance per channel, instance k reads and writes plane k. Otherwise
                    // inputs take the channels in turn, and those beyond the last repeat it: a
                    // stereo plug-in on a mono unit reads plane 0 on both inputs. Outputs each
                    // keep a plane of their own.
                    mAudioPorts.push_back({in.lilv, p.index, perChannel ? UInt32(k) : std::min(audioIn, mChannels - 1), true});
                    ++audioIn;
                    continue;
                case Lv2Port::AudioOut:
                    mAudioPorts.push_back({in.lilv, p.index, perChannel ? UInt32(k) : audioOut, false});
                    ++audioOut;
                    continue;
                case Lv2Port::ControlIn:
                case Lv2Port::ControlOut:
                    // The plug-in reads from in.values, not from mControls, so a parameter set by
                    // another thread during a run reaches it only at the next render's copy.
                    in.values[p.index] = mControls[p.index].load();
                    where = &in.values[p.index];
                    break;
                case Lv2Port::AtomIn:
                case Lv2Port::AtomOut:
                    if (p.symbol.empty()) break;  // an optional port of a kind not fed
                    in.atoms[p.index].assign(atomBufferBytes(p) / sizeof(uint64_t), 0);
                    where = in.atoms[p.index].data();
                    break;
            }
            // A port with no memory is connected to null, which LV2 allows for optional ports. The
            // audio ports skipped this line and are connected below.
            lilv_instance_connect_port(in.lilv, p.index, where);
        }
    }
    // With as many inputs and outputs as channels, planar float buffers reach the plug-in as they are.
    mDirectCapable = perChannel || (mPlugIn.audioIns == mChannels && mPlugIn.audioOuts == mChannels);
    connectAudio(mIn.planes(), mOut.planes());
}

void LV2EffectUnit::connectAudio(float* const* ins, float* const* outs) {
    // Only pointers are set, so this is cheap enough for each render. The arrays must hold a plane
    // for each channel number connect noted; on the direct path the plug-in's ports match the
    // channels, so the host's buffers suffice.
    for (const auto& a : mAudioPorts) lilv_instance_connect_port(a.instance, a.port, (a.input ? ins : outs)[a.channel]);
}

namespace {

// Planar 32-bit float with one buffer per channel.
bool planarFloat(const AudioStreamBasicDescription& f, const AudioBufferList* list, UInt32 channels) {
    // The buffer list is checked as well as the format, since renderOutput takes one buffer per
    // channel from it by index.
    return isNonInterleaved(f) && (f.mFormatFlags & kAudioFormatFlagIsFloat) != 0 && f.mBitsPerChannel == 32 &&
           f.mChannelsPerFrame == channels && list->mNumberBuffers == channels;
}

}  // namespace

OSStatus LV2EffectUnit::validateFormat(AudioUnitScope scope, AudioUnitElement, const AudioStreamBasicDescription& format) {
    // The channel limit keeps within the fixed arrays of renderOutput and the clamp in
    // makeInstances.
    if (!isSupportedFormat(format) || format.mChannelsPerFrame > kMaxHostedChannels) return kAudioUnitErr_FormatNotSupported;
    const auto& other = scope == kAudioUnitScope_Input ? mOutputFormats[0] : mInputFormats[0];
    // The unit does not convert rates, so both sides must agree. Before initialization they may
    // differ, as a host sets one after the other, and onInitialize checks them again.
    if (initialized() && format.mSampleRate != other.mSampleRate) return kAudioUnitErr_FormatNotSupported;
    return noErr;
}

OSStatus LV2EffectUnit::onInitialize() {
    const auto& format = mOutputFormats[0];
    if (mInputFormats[0].mSampleRate != format.mSampleRate) return kAudioUnitErr_FormatNotSupported;
    return makeInstances(format.mSampleRate, maxFrames(), format.mChannelsPerFrame) ? OSStatus(noErr)
                                                                                     : OSStatus(kAudioUnitErr_FailedInitialization);
}

// Deactivating and activating makes an LV2 plug-in drop what it remembers of past audio, such as
// delay lines. Control values live in mControls and are kept.
OSStatus LV2EffectUnit::reset() {
    // Deactivation and activation run beside nothing else of the plug-in's: no render (the
    // gate), no state saved (the instances' lock) and no work (each worker paused).
    acquireGate();
    {
        std::lock_guard<std::mutex> instancesLock(mInstancesMutex);
        for (auto& in : mInstances) {
            if (in->worker) in->worker->pause();
            lilv_instance_deactivate(in->lilv);
            lilv_instance_activate(in->lilv);
            if (in->worker) in->worker->resume();
        }
    }
    releaseGate();
    return noErr;
}

// Pulls the input, then either points the plug-in at the host's buffers (direct) or copies through
// mIn and mOut. Bypass and empty blocks return early with the input passed on.
OSStatus LV2EffectUnit::renderOutput(AudioUnitRenderActionFlags* flags, const AudioTimeStamp& time, UInt32,
                                     UInt32 frames, AudioBufferList* out) {
    AudioBufferList* list = mInputBuffers[0].list(frames);
    const OSStatus status = pullInput(0, flags, time, frames, list);
    if (status != noErr) return status;
    const UInt32 channels = mChannels;
    const bool bypass = mBypass.load(std::memory_order_relaxed) != 0;
    // Both sides must be planar float with exactly mChannels buffers; if either is not, both go
    // through the copies.
    const bool direct = mDirectCapable && planarFloat(mInputFormats[0], list, channels) &&
                        planarFloat(mOutputFormats[0], out, channels);
    float* ins[kMaxHostedChannels];
    float* outs[kMaxHostedChannels];
    if (direct) {
        for (UInt32 c = 0; c < channels; ++c) {
            ins[c] = static_cast<float*>(list->mBuffers[c].mData);
            outs[c] = static_cast<float*>(out->mBuffers[c].mData);
        }
        // Without an enabled port, bypass copies the input and leaves the plug-in unrun, so its
        // worker's answers wait too. With such a port the plug-in still runs and is told through
        // it to bypass itself.
        if ((bypass && mEnabledPort < 0) || frames == 0) {
            for (UInt32 c = 0; c < channels; ++c) std::memcpy(outs[c], ins[c], frames * sizeof(float));
            return noErr;
        }
    } else {
        readPlanar(mInputFormats[0], list, frames, mIn.planes(), channels);
        if ((bypass && mEnabledPort < 0) || frames == 0) {
            writePlanar(mIn.planes(), channels, mOutputFormats[0], out, frames);
            return noErr;
        }
    }
    if (direct)
        connectAudio(ins, outs);
    else
        connectAudio(mIn.planes(), mOut.planes());
    for (auto& in : mInstances) {
        for (const auto& p : mPlugIn.ports) {
            if (p.kind == Lv2Port::ControlIn) {
                // The enabled port means the opposite of bypass, so it is 0 while bypassed and 1
                // otherwise, whatever mControls holds for it.
                in->values[p.index] = p.enabled ? (bypass ? 0.0f : 1.0f) : mControls[p.index].load(std::memory_order_relaxed);
            } else if ((p.kind == Lv2Port::AtomIn || p.kind == Lv2Port::AtomOut) && !in->atoms[p.index].empty()) {
                // Both headers are rewritten before each run, as the plug-in overwrites an
                // output's. An input becomes an empty sequence: its size counts the 8-byte body
                // only. An output states the room after its own 8-byte header, typed as a chunk:
                // 4088 for a 4096-byte buffer.
                auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(in->atoms[p.index].data());
                if (p.kind == Lv2Port::AtomIn) {
                    seq->atom = {uint32_t(sizeof(LV2_Atom_Sequence_Body)), mSequenceType};
                    seq->body = {0, 0};
                } else {
                    seq->atom = {uint32_t(in->atoms[p.index].size() * sizeof(uint64_t) - sizeof(LV2_Atom)), mChunkType};
                }
            }
        }
        lilv_instance_run(in->lilv, frames);
        // On the same thread and directly after the run, as the worker interface requires of
        // answers.
        if (in->worker) in->worker->deliver();
    }
    // The first instance's control outputs (meters) for whoever shows them.
    for (const auto& p : mPlugIn.ports)
        if (p.kind == Lv2Port::ControlOut) mControls[p.index].store(mInstances[0]->values[p.index], std::memory_order_relaxed);
    // With an instance per channel, the first one's latency stands for all.
    if (mPlugIn.latencyPort >= 0)
        mLatencyFrames.store(mInstances[0]->values[size_t(mPlugIn.latencyPort)], std::memory_order_relaxed);
    // On the direct path the output is already in the host's buffers, and each channel has an
    // output of its own. On the other path a plug-in with two inputs and one output on a stereo
    // unit gets plane 1 copied from plane 0 before the write.
    if (direct) return noErr;
    // Channels beyond the plug-in's outputs repeat its last output.
    if (mInstances.size() == 1 && mPlugIn.audioOuts < channels)
        for (UInt32 c = mPlugIn.audioOuts; c < channels; ++c)
            std::memcpy(mOut.plane(c), mOut.plane(mPlugIn.audioOuts - 1), frames * sizeof(float));
    writePlanar(mOut.planes(), channels, mOutputFormats[0], out, frames);
    return noErr;
}

OSStatus LV2EffectUnit::getUnitProperty(AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement, void* data,
                                        UInt32* size, Boolean* writable) {
    if (id == kAudioUnitProperty_Latency) {
        // Called without data, a property only reports its size.
        if (data == nullptr) {
            *size = sizeof(Float64);
            return noErr;
        }
        if (*size < sizeof(Float64)) return kAudio_ParamError;
        // The plug-in reports latency in frames and the property is in seconds: 512 frames at
        // 48000 Hz give about 0.0107. A negative report counts as 0, as does a unit with no rate
        // yet.
        const Float64 seconds = mRate > 0 ? std::max(0.0f, mLatencyFrames.load()) / mRate : 0.0;
        std::memcpy(data, &seconds, sizeof seconds);
        *size = sizeof seconds;
        return noErr;
    }
    if (id != kAudioUnitProperty_BypassEffect) return kAudioUnitErr_InvalidProperty;
    if (data == nullptr) {
        *size = 4;
        if (writable) *writable = true;
        return noErr;
    }
    if (*size < 4) return kAudio_ParamError;
    const UInt32 value = mBypass.load();
    std::memcpy(data, &value, 4);
    *size = 4;
    return noErr;
}

OSStatus LV2EffectUnit::setUnitProperty(AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement, const void* data,
                                        UInt32 size) {
    if (id != kAudioUnitProperty_BypassEffect) return kAudioUnitErr_InvalidProperty;
    if (data == nullptr || size < 4) return kAudio_ParamError;
    UInt32 value;
    std::memcpy(&value, data, 4);
    // Any value but 0 counts as on. The next render picks it up.
    mBypass.store(value ? 1 : 0);
    return noErr;
}

// The port's range as the host sees it. For a port in fractions of the rate, 0 to 0.5 with default
// 0.25 becomes 0 to 24000 with default 12000 at 48000 Hz; other ports have scale 1. The rate is
// atomic, so this may be called beside a change of rate.
LV2EffectUnit::Bounds LV2EffectUnit::bounds(const Lv2Port& p) const {
    const float scale = p.sampleRate ? float(mBoundsRate.load(std::memory_order_relaxed)) : 1.0f;
    return {p.minValue * scale, p.maxValue * scale, p.defaultValue * scale, scale};
}

// Parameter ids are port indexes. The enabled port is left out, as it follows the bypass property
// and a host setting it would have no effect.
const Lv2Port* LV2EffectUnit::controlInput(AudioUnitParameterID id) const {
    if (id >= mPlugIn.ports.size()) return nullptr;
    const Lv2Port& p = mPlugIn.ports[id];
    return p.kind == Lv2Port::ControlIn && !p.enabled ? &p : nullptr;
}

// The latency port is left out, as the latency property reports it. With no latency port, -1
// converts to the largest 32-bit number, which matches no port.
const Lv2Port* LV2EffectUnit::controlOutput(AudioUnitParameterID id) const {
    if (id >= mPlugIn.ports.size()) return nullptr;
    const Lv2Port& p = mPlugIn.ports[id];
    return p.kind == Lv2Port::ControlOut && p.index != uint32_t(mPlugIn.latencyPort) ? &p : nullptr;
}

void LV2EffectUnit::listParameters(AudioUnitScope scope, std::vector<AudioUnitParameterID>& ids) const {
    if (scope != kAudioUnitScope_Global) return;
    for (const auto& p : mPlugIn.ports)
        if (controlInput(p.index) || controlOutput(p.index)) ids.push_back(p.index);
}

bool LV2EffectUnit::describeParameter(AudioUnitParameterID id, AudioUnitParameterInfo& info) const {
    if (const Lv2Port* out = controlOutput(id)) {
        // A meter or a reading of the plug-in's: shown, never set.
        info = AudioUnitParameterInfo{};
        // The struct was zeroed and the copy leaves its last byte alone, so a name that is too
        // long is cut and still ends in a zero.
        std::strncpy(info.name, out->name.c_str(), sizeof info.name - 1);
        info.unit = out->unit;
        const Bounds b = bounds(*out);
        // Sorted, so that an output port that gives its range the other way round still shows a
        // minimum below its maximum.
        info.minValue = std::min(b.minValue, b.maxValue);
        info.maxValue = std::max(b.minValue, b.maxValue);
        info.defaultValue = b.defaultValue;
        info.flags = kAudioUnitParameterFlag_IsReadable;
        if (out->logarithmic) info.flags |= kAudioUnitParameterFlag_DisplayLogarithmic;
        if (mUnitNames[id]) {
            info.unit = kAudioUnitParameterUnit_CustomUnit;
            info.unitName = mUnitNames[id];
        }
        return true;
    }
    const Lv2Port* p = controlInput(id);
    if (p == nullptr) return false;
    info = AudioUnitParameterInfo{};
    std::strncpy(info.name, p->name.c_str(), sizeof info.name - 1);
    info.unit = p->unit;
    const Bounds b = bounds(*p);
    info.minValue = b.minValue;
    info.maxValue = b.maxValue;
    info.defaultValue = b.defaultValue;
    info.flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
    if (p->logarithmic) info.flags |= kAudioUnitParameterFlag_DisplayLogarithmic;
    if (!p->scalePoints.empty()) info.flags |= kAudioUnitParameterFlag_ValuesHaveStrings;
    // An enumeration of other than whole numbers is no index: its values are named one by one.
    if (p->enumeration && parameterValueStrings(id).empty() && p->unit == kAudioUnitParameterUnit_Indexed)
        info.unit = kAudioUnitParameterUnit_Generic;
    if (mUnitNames[id]) {
        info.unit = kAudioUnitParameterUnit_CustomUnit;
        info.unitName = mUnitNames[id];  // the unit's own: not released by the caller
    }
    return true;
}

// Names for a list in which entry k stands for the minimum plus k. This works only when the
// minimum and all scale points are whole numbers and the range does not depend on the rate;
// otherwise the list is empty. The limit on the range keeps it to 1025 entries.
std::vector<std::string> LV2EffectUnit::parameterValueStrings(AudioUnitParameterID id) const {
    const Lv2Port* p = controlInput(id);
    if (p == nullptr || p->sampleRate || !p->enumeration || p->scalePoints.empty() || p->minValue != std::floor(p->minValue) ||
        p->maxValue - p->minValue > 1024)
        return {};
    for (const auto& [value, label] : p->scalePoints)
        if (value != std::floor(value)) return {};
    std::vector<std::string> texts;
    const int count = int(p->maxValue - p->minValue) + 1;  // counted, not summed: large floats skip whole numbers
    for (int k = 0; k < count; ++k) {
        const float v = p->minValue + float(k);
        std::string text;
        // A whole number without a label still needs an entry, or later ones would shift. A range
        // of 0 to 3 with labels A, B and D at 0, 1 and 3 gives A, B, 2, D.
        if (!parameterText(id, v, text)) text = std::to_string(long(v));
        texts.push_back(text);
    }
    return texts;
}

// Matches exactly, without rounding: a value between two scale points has no text. The points are
// scaled like the range, so both sides are in the host's units.
bool LV2EffectUnit::parameterText(AudioUnitParameterID id, AudioUnitParameterValue value, std::string& text) const {
    const Lv2Port* p = controlInput(id);
    if (p == nullptr) return false;
    for (const auto& [point, label] : p->scalePoints)
        if (point * bounds(*p).scale == value) {
            text = label;
            return true;
        }
    return false;
}

bool LV2EffectUnit::parameterValueForText(AudioUnitParameterID id, const std::string& text,
                                          AudioUnitParameterValue& value) const {
    const Lv2Port* p = controlInput(id);
    if (p == nullptr) return false;
    for (const auto& [point, label] : p->scalePoints)
        if (strcasecmp(label.c_str(), text.c_str()) == 0) {
            value = point * bounds(*p).scale;
            return true;
        }
    return false;
}

OSStatus LV2EffectUnit::getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement,
                                     AudioUnitParameterValue* value) {
    if (value == nullptr) return kAudio_ParamError;
    if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    if (controlOutput(id) != nullptr) {
        // What the plug-in wrote in its last run (a float's store: read as it stands).
        *value = mInstances.empty() ? bounds(mPlugIn.ports[id]).defaultValue
                                    : std::atomic_ref<float>(mInstances[0]->values[id]).load(std::memory_order_relaxed);
        return noErr;
    }
    // This also refuses the enabled and latency ports, which are no parameters.
    if (controlInput(id) == nullptr) return kAudioUnitErr_InvalidParameter;
    *value = mControls[id].load(std::memory_order_relaxed);
    return noErr;
}

OSStatus LV2EffectUnit::setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement,
                                     AudioUnitParameterValue value) {
    if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    const Lv2Port* p = controlInput(id);
    if (p == nullptr) return kAudioUnitErr_InvalidParameter;
    const Bounds b = bounds(*p);
    // Out of range is refused, not clamped as in setPortValue. Written this way round, the test
    // also refuses NaN, for which both comparisons are false.
    if (!(value >= b.minValue && value <= b.maxValue)) return kAudioUnitErr_InvalidParameter;
    mControls[id].store(value, std::memory_order_relaxed);
    return noErr;
}

// Reads any control port, including the two that are no parameters. For the enabled port this is
// its stored default and not the bypass state, which renderOutput writes only to the instances.
bool LV2EffectUnit::controlValue(uint32_t port, float* value) const {
    if (port >= mPlugIn.ports.size() || value == nullptr) return false;
    const Lv2Port& p = mPlugIn.ports[port];
    if (p.kind != Lv2Port::ControlIn && p.kind != Lv2Port::ControlOut) return false;
    *value = mControls[port].load(std::memory_order_relaxed);
    return true;
}

// The lock covers the look-up only. The handle is good until makeInstances replaces the instances
// or the unit is freed, so a caller must not keep it across either.
LV2_Handle LV2EffectUnit::firstInstanceHandle() {
    std::lock_guard<std::mutex> lock(mInstancesMutex);
    return mInstances.empty() ? nullptr : lilv_instance_get_handle(mInstances[0]->lilv);
}

const LV2_Descriptor* LV2EffectUnit::firstInstanceDescriptor() {
    std::lock_guard<std::mutex> lock(mInstancesMutex);
    return mInstances.empty() ? nullptr : lilv_instance_get_descriptor(mInstances[0]->lilv);
}

// Waits for a rebuild in progress, so the rate belongs to the instances in place.
double LV2EffectUnit::instanceRate() {
    std::lock_guard<std::mutex> lock(mInstancesMutex);
    return mRate;
}

// ---- state -----------------------------------------------------------------------------------

const void* LV2EffectUnit::portValue(const char* symbol, void* self, uint32_t* size, uint32_t* type) {
    // lilv asks this for each port's value while it captures a state. Null leaves a port out, so
    // only the settable parameters are saved. The result points to mScratch, which the next call
    // overwrites.
    auto* unit = static_cast<LV2EffectUnit*>(self);
    for (const auto& p : unit->mPlugIn.ports) {
        if (p.symbol != symbol || unit->controlInput(p.index) == nullptr) continue;
        unit->mScratch = unit->mControls[p.index].load();
        *size = sizeof(float);
        *type = unit->mFloatType;
        return &unit->mScratch;
    }
    return nullptr;
}

void LV2EffectUnit::setPortValue(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type) {
    auto* unit = static_cast<LV2EffectUnit*>(self);
    // Anything but a single float is ignored, and the control keeps its value.
    if (type != unit->mFloatType || size != sizeof(float)) return;
    for (const auto& p : unit->mPlugIn.ports) {
        if (p.symbol != symbol || unit->controlInput(p.index) == nullptr) continue;
        float v;
        std::memcpy(&v, value, sizeof v);
        const Bounds b = unit->bounds(p);
        // NaN fails the comparison with itself and is dropped. Other values are clamped, as a
        // state may come from another rate: 30000 saved at 96000 Hz becomes 24000 at 48000 Hz for
        // a port whose maximum is half the rate.
        if (v == v) unit->mControls[p.index].store(std::clamp(v, b.minValue, b.maxValue));
    }
}

// The caller holds mInstancesMutex, has at least one instance and does not hold the world's mutex,
// which is taken here. The first instance's state stands for all. The result may be null;
// otherwise the caller frees it with lilv_state_free.
LilvState* LV2EffectUnit::captureState() {
    std::lock_guard<std::mutex> lock(mPlugIn.world->mutex());
    Instance& in = *mInstances[0];
    return lilv_state_new_from_instance(mPlugIn.plugin, in.lilv, &in.map, nullptr, nullptr, nullptr, nullptr,
                                        &LV2EffectUnit::portValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                        in.features);
}

void LV2EffectUnit::restoreState(LilvState* state) {
    std::lock_guard<std::mutex> lock(mPlugIn.world->mutex());
    // A plug-in without state of its own needs only its port values, so no instance is passed and
    // none of the plug-in's code runs. That is why setState may skip the gate in this case.
    if (!mPlugIn.state) {
        lilv_state_restore(state, nullptr, &LV2EffectUnit::setPortValue, this, 0, nullptr);
        return;
    }
    // Each instance gets the same state, so the channels of a plug-in run once per channel stay
    // alike.
    for (auto& in : mInstances)
        lilv_state_restore(state, in->lilv, &LV2EffectUnit::setPortValue, this, 0, in->features);
}

std::vector<UInt8> LV2EffectUnit::state() {
    // Saving may run beside the plug-in's run: no gate, so the chain never drops a cycle for an
    // editor's poll; the lock keeps the instances while they are read.
    std::lock_guard<std::mutex> instancesLock(mInstancesMutex);
    // Takes and releases the world's mutex itself, so the lock below is a second one and must not
    // be moved above this call.
    LilvState* state = captureState();
    std::vector<UInt8> bytes;
    if (state) {
        std::lock_guard<std::mutex> lock(mPlugIn.world->mutex());
        Instance& in = *mInstances[0];
        char* text = lilv_state_to_string(mPlugIn.world->world(), &in.map, &in.unmap, state, kStateUri, nullptr);
        // The bytes are the text without its closing zero, which setState adds back. If the
        // capture or the writing fails the result is empty, and setState takes an empty state as
        // no change.
        if (text) bytes.assign(text, text + std::strlen(text));
        lilv_free(text);
        lilv_state_free(state);
    }
    return bytes;
}

void LV2EffectUnit::setState(const UInt8* bytes, size_t size) {
    if (size == 0) return;
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    // lilv trusts the text's shape: it is checked first, and a refused state changes nothing.
    if (const std::string why = lv2StateProblem(text, mPlugIn.key); !why.empty()) {
        STANDIN_WRN("LV2 plug-in %s: the stored state is refused (%s); the effect keeps its settings", mPlugIn.key.c_str(),
                    why.c_str());
        return;
    }
    // A plug-in's own restore never runs beside its run; port values alone need no gate.
    if (mPlugIn.state) acquireGate();
    // Taken after the gate, in the same order as in reset; the other way round the two could wait
    // for each other. It also keeps mInstances[0] in place while its URID map is used.
    std::lock_guard<std::mutex> instancesLock(mInstancesMutex);
    LilvState* state = nullptr;
    {
        // Held only for the parsing, as restoreState takes this mutex again.
        std::lock_guard<std::mutex> lock(mPlugIn.world->mutex());
        state = lilv_state_new_from_string(mPlugIn.world->world(), &mInstances[0]->map, text.c_str());
    }
    // A well-formed state may still belong to another plug-in. Its URI must equal this one's
    // before any value is applied.
    if (state == nullptr || !lilv_node_equals(lilv_state_get_plugin_uri(state), lilv_plugin_get_uri(mPlugIn.plugin))) {
        STANDIN_WRN("LV2 plug-in %s: the stored state is not its own and is ignored", mPlugIn.key.c_str());
    } else {
        restoreState(state);
    }
    // Reached on both branches, so a state that was ignored is freed too, and the gate is released
    // under the same condition that took it.
    if (state) lilv_state_free(state);
    if (mPlugIn.state) releaseGate();
}

}  // namespace AudioToolboxInternal
