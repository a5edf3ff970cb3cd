/*
 * Plays and captures a client's audio through one device. The device calls a function from a fixed
 * pool, which leads to ioCycle: captured frames go to the input callback, then element 0 is
 * rendered into the device's buffers slice by slice, through a resampler when the client's rate
 * differs. Control calls hold a gate that the IO cycle only tries, playing silence when it is
 * taken; the formats also have a mutex, for the rate notice and for readers. The unit must be
 * initialised before it starts, and a change of device stops it, reads the new formats,
 * initialises it again and restarts it.
 */
#include "audio-toolbox/HALOutputUnit.h"

#include "audio-toolbox/HostedEffectUnit.h"

#include "core-audio/AudioHardware.h"
#include "core-audio/PlugInHost.h"
#include "stand-in-log/StandInLog.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

STANDIN_LOG_MODULE("AudioToolbox");

namespace AudioToolboxInternal {

namespace {

// The device layer names an IO proc by its function, one per device, so every running unit
// takes a function of its own from this pool.
constexpr int kSlots = 128;
// used reserves the slot, unit says whose cycle to run, and inFlight counts the calls now inside
// the trampoline. A slot stays reserved until that count has drained, so a new owner never meets a
// call meant for the old one.
struct Slot {
    std::atomic<HALOutputUnit*> unit{nullptr};
    std::atomic<int> inFlight{0};
    std::atomic<bool> used{false};
};
Slot gSlots[kSlots];

template <int N>
OSStatus trampoline(AudioObjectID, const AudioTimeStamp* now, const AudioBufferList* input, const AudioTimeStamp* inputTime,
                    AudioBufferList* output, const AudioTimeStamp* outputTime, void*) {
    Slot& slot = gSlots[N];
    // The count goes up before the pointer is read. freeSlot clears the pointer before it reads
    // the count, so either it sees this call and waits, or this call sees null and leaves the unit
    // alone.
    slot.inFlight.fetch_add(1);
    HALOutputUnit* unit = slot.unit.load();
    const OSStatus status = unit ? unit->ioCycle(now, input, inputTime, output, outputTime) : noErr;
    slot.inFlight.fetch_sub(1);
    return status;
}

template <int... N>
constexpr std::array<AudioDeviceIOProc, sizeof...(N)> makeProcs(std::integer_sequence<int, N...>) {
    return {&trampoline<N>...};
}
// One trampoline instance for each slot, built at compile time: kProcs[i] reaches gSlots[i], so
// the slot number alone is enough to find the function again when stopping.
constexpr auto kProcs = makeProcs(std::make_integer_sequence<int, kSlots>{});

// The exchange lets only one of several starting units win a free slot. Returns -1 when all 128
// are taken, which startGated reports as an error.
int takeSlot(HALOutputUnit* unit) {
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (gSlots[i].used.compare_exchange_strong(expected, true)) {
            gSlots[i].unit.store(unit);
            return i;
        }
    }
    return -1;
}

// On return no cycle of this slot is inside the unit, so its owner may be destroyed. It must not
// be called from the slot's own IO cycle, which would wait for itself without end.
void freeSlot(int i) {
    gSlots[i].unit.store(nullptr);
    while (gSlots[i].inFlight.load() != 0) std::this_thread::yield();  // a cycle under way ends
    gSlots[i].used.store(false);
}

AudioObjectPropertyAddress address(AudioObjectPropertySelector selector,
                                   AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal) {
    return {selector, scope, kAudioObjectPropertyElementMain};
}

// Adds up the channels of all the buffers, so a device with two stereo streams counts 2 + 2 = 4.
// The list varies in length, hence the size is asked first. Returns 0 on any failure, which the
// caller takes as "use a default".
UInt32 deviceChannels(AudioObjectID device, bool input) {
    const auto addr = address(kAudioDevicePropertyStreamConfiguration,
                              input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput);
    UInt32 size = 0;
    if (AudioObjectGetPropertyDataSize(device, &addr, 0, nullptr, &size) != noErr || size == 0) return 0;
    std::vector<UInt8> storage(size);
    if (AudioObjectGetPropertyData(device, &addr, 0, nullptr, &size, storage.data()) != noErr) return 0;
    const auto* list = reinterpret_cast<const AudioBufferList*>(storage.data());
    UInt32 channels = 0;
    for (UInt32 b = 0; b < list->mNumberBuffers; ++b) channels += list->mBuffers[b].mNumberChannels;
    return channels;
}

}  // namespace

AudioUnitBase* HALOutputUnit::create(Component* component) { return new HALOutputUnit(component); }

HALOutputUnit::HALOutputUnit(Component* component) : AudioUnitBase(component, 2, 2) {
    declareParameters({{kHALOutputParam_Volume, kAudioUnitScope_Global, "Volume", 0.0f, 1.0f, 1.0f,
                        kAudioUnitParameterUnit_LinearGain}});
    // The formats are read here already, so the unit describes its device before it is
    // initialised.
    readDeviceFormats();
}

// The IO proc's slot and the rate listener both hold a bare pointer to this unit, so both must be
// gone before its members are.
HALOutputUnit::~HALOutputUnit() {
    prepareForDisposal();
    listenToRate(0);
}

// The device's rate may change while the unit plays (the system's graph switching rates): the
// device side takes the new rate at once, so the client's audio is converted to it and stays in
// tune. Notice thread.
// The new rate is taken under the gate: here when it is free, else by the next IO cycle (this
// notice never waits for the gate: a thread holding it may be removing this very listener).
// Both write the formats under mFormatsMutex too, which a reader of the stream formats on another
// thread holds (the IO cycle only tries it and leaves the rate pending when it is taken).
OSStatus HALOutputUnit::rateChanged(AudioObjectID device, UInt32, const AudioObjectPropertyAddress*, void* data) {
    auto* self = static_cast<HALOutputUnit*>(data);
    Float64 rate = 0;
    UInt32 size = sizeof rate;
    const auto addr = address(kAudioDevicePropertyNominalSampleRate);
    if (AudioObjectGetPropertyData(device, &addr, 0, nullptr, &size, &rate) != noErr || !(rate > 0)) return noErr;
    std::lock_guard<std::mutex> formats(self->mFormatsMutex);
    if (device != self->mBoundDevice) return noErr;  // a late notice of the device the unit left
    // The rate is stored before the gate is tried. If another thread has the gate, the value
    // simply stays there and the next IO cycle that gets both locks applies it.
    self->mPendingRate.store(rate, std::memory_order_release);
    if (self->tryAcquireGate()) {
        self->applyPendingRate();
        self->releaseGate();
    }
    return noErr;
}

// Under the gate.
void HALOutputUnit::applyPendingRate() {
    // Taking the value and putting 0 back in one step means that a notice is applied once; 0
    // stands for nothing pending. An unchanged rate returns early and leaves the resampler running
    // undisturbed.
    const Float64 rate = mPendingRate.exchange(0, std::memory_order_acq_rel);
    if (!(rate > 0) || rate == mOutputFormats[0].mSampleRate) return;
    // The client format of element 0 is left as it is: the difference between it and this rate is
    // what makes renderOutput convert.
    mOutputFormats[0].mSampleRate = rate;
    mInputFormats[1].mSampleRate = rate;
    mOutputFormats[1].mSampleRate = rate;
    mResampling = false;  // starts over at the new ratio
}

void HALOutputUnit::listenToRate(AudioObjectID device) {
    if (device == mRateListened) return;
    const auto addr = address(kAudioDevicePropertyNominalSampleRate);
    if (mRateListened != 0) AudioObjectRemovePropertyListener(mRateListened, &addr, &HALOutputUnit::rateChanged, this);
    // mRateListened names a device only after its listener was really added. A failed add leaves
    // 0, so a later call for the same device tries again, and nothing is removed that was never
    // there.
    mRateListened = 0;
    if (device != 0 && AudioObjectAddPropertyListener(device, &addr, &HALOutputUnit::rateChanged, this) == noErr)
        mRateListened = device;
}

void HALOutputUnit::prepareForDisposal() {
    if (mRunning.load()) stop();
}

AudioObjectID HALOutputUnit::effectiveDevice() const {
    // A device set by the client wins; 0 means follow the system default.
    if (mDevice != 0) return mDevice;
    AudioObjectID device = 0;
    UInt32 size = sizeof device;
    // The default input is followed only with input on and output off. With both on, or both off,
    // it is the default output. A failed lookup gives 0, no device.
    const auto addr = address(mEnableOutput || !mEnableInput ? kAudioHardwarePropertyDefaultOutputDevice
                                                              : kAudioHardwarePropertyDefaultInputDevice);
    if (AudioObjectGetPropertyData(kAudioObjectSystemObject, &addr, 0, nullptr, &size, &device) != noErr) return 0;
    return device;
}

// The device side of both elements follows the bound device: its nominal rate and channels,
// interleaved float as its IO buffers carry them. The client side of element 1 takes its rate.
// The rate listener moves first (its removal waits for a notice of the old device under way);
// the formats are then read and written under mFormatsMutex, as the notice writes them, so that
// neither a notice of the old device nor a rate the new one took meanwhile is lost or kept.
void HALOutputUnit::readDeviceFormats() {
    const AudioObjectID device = effectiveDevice();
    listenToRate(device);
    std::lock_guard<std::mutex> formats(mFormatsMutex);
    mBoundDevice = device;
    Float64 rate = 44100.0;
    UInt32 size = sizeof rate;
    const auto addr = address(kAudioDevicePropertyNominalSampleRate);
    if (mBoundDevice == 0 || AudioObjectGetPropertyData(mBoundDevice, &addr, 0, nullptr, &size, &rate) != noErr)
        rate = 44100.0;
    // Without a device, or when it reports no channels in a direction, the format falls back to 2
    // channels, and the rate to 44100. The unit can then still be configured, but startGated
    // refuses to run it without a device.
    const UInt32 out = mBoundDevice ? deviceChannels(mBoundDevice, false) : 0;
    const UInt32 in = mBoundDevice ? deviceChannels(mBoundDevice, true) : 0;
    mOutputFormats[0] = canonicalFormat(rate, out ? out : 2, true);
    mInputFormats[1] = canonicalFormat(rate, in ? in : 2, true);
    mOutputFormats[1].mSampleRate = rate;
    // The rate just read replaces whatever an earlier notice left. A notice that comes meanwhile
    // waits for the mutex and stores its rate after this line, so it is not wiped out.
    mPendingRate.store(0, std::memory_order_release);
}

OSStatus HALOutputUnit::validateFormat(AudioUnitScope scope, AudioUnitElement element,
                                       const AudioStreamBasicDescription& format) {
    if (!isSupportedFormat(format)) return kAudioUnitErr_FormatNotSupported;
    // The device sides are where audio leaves element 0 and where it enters element 1. The other
    // two sides belong to the client: element 0 may have a rate of its own, since renderOutput
    // converts it, but element 1 has no converter.
    const bool deviceSide = (scope == kAudioUnitScope_Output && element == 0) || (scope == kAudioUnitScope_Input && element == 1);
    if (deviceSide) {
        // The device's own format is fixed by the device; setting it to what it is succeeds.
        const auto& current = scope == kAudioUnitScope_Output ? mOutputFormats[0] : mInputFormats[1];
        return sameFormat(current, format) ? OSStatus(noErr) : OSStatus(kAudioUnitErr_FormatNotSupported);
    }
    if (scope == kAudioUnitScope_Output && element == 1 && format.mSampleRate != mInputFormats[1].mSampleRate)
        return kAudioUnitErr_FormatNotSupported;  // capture runs at the device's rate
    return noErr;
}

OSStatus HALOutputUnit::onInitialize() {
    // ioCycle copies a whole device cycle into mCapture before slicing it, so that buffer is sized
    // for the longer of the two lengths. The output buffers need one slice only, because
    // renderSliced never asks for more.
    const UInt32 frames = std::max<UInt32>(maxFrames(), kMaxDeviceFrames);
    const UInt32 outChannels = mOutputFormats[0].mChannelsPerFrame;
    mPlanar.allocate(outChannels, maxFrames());
    mInterleaved.assign(size_t(outChannels) * maxFrames(), 0.0f);
    mCapture.assign(size_t(mInputFormats[1].mChannelsPerFrame) * frames, 0.0f);
    // The resampler's slice is 512 frames or the unit's own maximum if that is less: 512 for a
    // maximum of 4096, 256 for one of 256.
    if (!mResampler.prepare(outChannels, std::min<UInt32>(512, maxFrames()), &HALOutputUnit::pullSlice, this))
        return kAudioUnitErr_FailedInitialization;
    mResampling = false;
    return noErr;
}

void HALOutputUnit::onUninitialize() {
    // The IO ends before the resampler is released, so that no cycle can still be reading through
    // it. It calls the gated form, which does not take the gate itself.
    if (mRunning.load()) stopGated();
    mResampler.release();
}

// The resampler calls this for more client audio. The client's clock is kept apart from the
// device's because the two count different frames: 512 device frames at 48000 use about 470 client
// frames at 44100. Each pull moves mPullSampleTime on by what was asked, while the other time
// fields come from the current cycle.
bool HALOutputUnit::pullSlice(void* context, float* interleaved, UInt32 frames) {
    auto* self = static_cast<HALOutputUnit*>(context);
    AudioTimeStamp time = self->mPullTime;
    time.mSampleTime = self->mPullSampleTime;
    self->mPullSampleTime += frames;
    AudioUnitRenderActionFlags flags = 0;
    AudioBufferList* list = self->mInputBuffers[0].list(frames);
    if (self->pullInput(0, &flags, time, frames, list) != noErr) return false;
    readInterleaved(self->mInputFormats[0], list, frames, interleaved, self->mOutputFormats[0].mChannelsPerFrame);
    return true;
}

OSStatus HALOutputUnit::renderOutput(AudioUnitRenderActionFlags* flags, const AudioTimeStamp& time, UInt32 bus,
                                     UInt32 frames, AudioBufferList* out) {
    if (bus == 1) {
        // Only inside the input callback: the cycle's captured frames.
        if (!mEnableInput) return kAudioUnitErr_NoConnection;
        if (mCaptureFrames == 0) return kAudioUnitErr_CannotDoInCurrentContext;
        if (frames > mCaptureFrames) return kAudioUnitErr_TooManyFramesToProcess;
        const UInt32 channels = mInputFormats[1].mChannelsPerFrame;
        // Reading starts at the current slice's first frame on each call: asking for less than the
        // slice is allowed, and a second call in the same callback gets the same frames again.
        writeInterleaved(mCapture.data() + size_t(mCaptureOffset) * channels, channels, mOutputFormats[1], out, frames);
        return noErr;
    }
    const AudioStreamBasicDescription& client = mInputFormats[0];
    const AudioStreamBasicDescription& device = mOutputFormats[0];
    const UInt32 channels = device.mChannelsPerFrame;
    const float volume = parameterValue(kHALOutputParam_Volume, kAudioUnitScope_Global, 0);
    // Having no source is not an error: the device goes on with silence. A failed pull below is
    // treated the same way.
    if (!hasInputSource(0)) {
        silence(device, out, frames);
        return noErr;
    }
    if (client.mSampleRate == device.mSampleRate) {
        // Cleared so that a later change back to differing rates starts the resampler afresh,
        // without audio left from before.
        mResampling = false;
        AudioBufferList* list = mInputBuffers[0].list(frames);
        if (pullInput(0, flags, time, frames, list) != noErr) {
            silence(device, out, frames);
            return noErr;
        }
        // Volume is applied to this planar copy, so the list that the client filled is not
        // altered.
        readPlanar(client, list, frames, mPlanar.planes(), channels);
        if (volume != 1.0f)
            for (UInt32 c = 0; c < channels; ++c)
                for (UInt32 i = 0; i < frames; ++i) mPlanar.plane(c)[i] *= volume;
        writePlanar(mPlanar.planes(), channels, device, out, frames);
        return noErr;
    }
    // The first converted cycle drops the resampler's old content and sets the client's clock to
    // the device's sample time. From then on pullSlice alone advances it.
    if (!mResampling) {
        mResampler.reset();
        mResampling = true;
        mPullSampleTime = time.mSampleTime;
    }
    mPullTime = time;
    // The ratio is device rate over client rate: 48000 / 44100 is about 1.088 frames out for each
    // frame in.
    mResampler.read(device.mSampleRate / client.mSampleRate, mInterleaved.data(), frames);
    if (volume != 1.0f)
        for (size_t i = 0; i < size_t(frames) * channels; ++i) mInterleaved[i] *= volume;
    writeInterleaved(mInterleaved.data(), channels, device, out, frames);
    return noErr;
}

// Both fields change under the gate that ioCycle holds while it calls the hook, so a cycle cannot
// pair a new hook with an old context, and the old hook is no longer running on return.
void HALOutputUnit::setCycleHook(CycleHook hook, void* context) {
    acquireGate();
    mHook = hook;
    mHookContext = context;
    releaseGate();
}

OSStatus HALOutputUnit::ioCycle(const AudioTimeStamp* now, const AudioBufferList* input, const AudioTimeStamp* inputTime,
                                AudioBufferList* output, const AudioTimeStamp* outputTime) {
    // A cycle can still arrive while stopGated is stopping the device. It ends here, before it
    // touches the gate or the formats.
    if (!mRunning.load(std::memory_order_acquire)) return noErr;
    if (!tryAcquireGate()) {  // being reconfigured: play silence this cycle
        if (output)
            for (UInt32 b = 0; b < output->mNumberBuffers; ++b)
                if (output->mBuffers[b].mData) std::memset(output->mBuffers[b].mData, 0, output->mBuffers[b].mDataByteSize);
        return noErr;
    }
    const auto began = std::chrono::steady_clock::now();
    if (mPendingRate.load(std::memory_order_acquire) > 0 && mFormatsMutex.try_lock()) {
        applyPendingRate();
        mFormatsMutex.unlock();
    }
    UInt32 frames = 0;
    if (mEnableInput && input && input->mNumberBuffers > 0 && input->mBuffers[0].mData && inputTime) {
        const UInt32 channels = mInputFormats[1].mChannelsPerFrame;
        const UInt32 deviceChannels = std::max<UInt32>(input->mBuffers[0].mNumberChannels, 1);
        // Samples are 4-byte floats, interleaved: 4096 bytes of stereo are 4096 / (4 * 2) = 512
        // frames. The count is also held to what mCapture can take, as the loop below writes
        // without further checks.
        frames = std::min<UInt32>(input->mBuffers[0].mDataByteSize / (4 * deviceChannels),
                                  UInt32(mCapture.size() / std::max<UInt32>(channels, 1)));
        const auto* src = static_cast<const float*>(input->mBuffers[0].mData);
        for (UInt32 f = 0; f < frames; ++f)
            for (UInt32 c = 0; c < channels; ++c)
                mCapture[size_t(f) * channels + c] = c < deviceChannels ? src[size_t(f) * deviceChannels + c] : 0.0f;
        // A cycle longer than the slice reaches the callback in slices, one after another.
        for (UInt32 done = 0, n = 0; mInputCallback.inputProc && done < frames; done += n) {
            // With a maximum of 512, a cycle of 1200 frames gives slices of 512, 512 and 176 at
            // offsets 0, 512 and 1024, and their sample times advance by the same offsets.
            n = std::min(frames - done, maxFrames());
            mCaptureOffset = done;
            mCaptureFrames = n;
            AudioTimeStamp time = *inputTime;
            time.mSampleTime += done;
            AudioUnitRenderActionFlags flags = 0;
            // The callback gets no buffers. It fetches the slice by rendering bus 1, which
            // renderOutput serves from the offset and length set just above.
            mInputCallback.inputProc(mInputCallback.inputProcRefCon, &flags, &time, 1, n, nullptr);
        }
        // Zero marks the end of the callbacks: from here a render of bus 1 is refused instead of
        // handing out old frames.
        mCaptureFrames = 0;
        mCaptureOffset = 0;
    }
    if (mEnableOutput && output && output->mNumberBuffers > 0 && outputTime) {
        // Runs once a cycle, before the first slice is rendered and with the gate held.
        if (mHook) mHook(mHookContext);
        const UInt32 channels = std::max<UInt32>(mOutputFormats[0].mChannelsPerFrame, 1);
        // Replaces the input's frame count, so the load below is measured against the output when
        // there is one.
        frames = output->mBuffers[0].mDataByteSize / (4 * channels);
        // The cycle's hand-offs to effect hosts share one budget from here, with those of every
        // other device the graph runs in the same cycle: the cycle's clock time, a hosted
        // device's from its host's graph cycle.
        if (mOutputFormats[0].mSampleRate > 0) {
            uint64_t cycle = PlugInHost::callbackHostTime();
            if (cycle == 0 && now && (now->mFlags & kAudioTimeStampHostTimeValid)) cycle = now->mHostTime;
            // The length is given in nanoseconds: 512 frames at 48000 make 10666666. When neither
            // source above has a time, cycle stays 0.
            noteEffectCycleStart(int64_t(double(frames) * 1e9 / mOutputFormats[0].mSampleRate), cycle);
        }
        AudioTimeStamp time = *outputTime;
        if (mStartAtZero) {
            // A negative value means that no cycle has been seen since the start. If the first
            // comes at 90000, it is shown as 0 and the one at 90512 as 512.
            if (mZeroSampleTime < 0) mZeroSampleTime = time.mSampleTime;
            time.mSampleTime -= mZeroSampleTime;
        }
        renderSliced(time, frames, output);
    }
    const Float64 rate = mOutputFormats[0].mSampleRate;
    if (frames > 0 && rate > 0) {
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        // The share of the cycle's real time that was spent here: 2.67 ms of a 10.67 ms cycle is
        // about 0.25. It is capped at 1, and the test above keeps an empty cycle from dividing by
        // zero.
        mLoad.store(float(std::min(1.0, spent / (frames / rate))), std::memory_order_relaxed);
    }
    releaseGate();
    return noErr;
}

// A device cycle longer than the unit's slice is rendered in slices of the slice size at most.
// The slices of one cycle carry the cycle's host time (callers tell cycles apart by it) and
// advancing sample times.
void HALOutputUnit::renderSliced(const AudioTimeStamp& cycleTime, UInt32 frames, AudioBufferList* output) {
    // The view lives in storage the unit already owns, so slicing allocates nothing on the IO
    // thread. Its buffers point into the device's own, and rendering writes there directly.
    auto* view = reinterpret_cast<AudioBufferList*>(mSliceList.data());
    view->mNumberBuffers = std::min<UInt32>(output->mNumberBuffers, kMaxSliceBuffers);
    for (UInt32 done = 0, n = 0; done < frames; done += n) {
        n = std::min(frames - done, maxFrames());
        for (UInt32 b = 0; b < view->mNumberBuffers; ++b) {
            const AudioBuffer& whole = output->mBuffers[b];
            // Worked out from the buffer itself, so it holds for any channel count: 8192 bytes for
            // 1024 frames are 8 a frame, and the slice at frame 512 starts 4096 bytes in.
            const UInt32 bytesPerFrame = frames ? whole.mDataByteSize / frames : 0;
            view->mBuffers[b] = whole;
            view->mBuffers[b].mData = whole.mData ? static_cast<UInt8*>(whole.mData) + size_t(done) * bytesPerFrame : nullptr;
            view->mBuffers[b].mDataByteSize = n * bytesPerFrame;
        }
        AudioTimeStamp time = cycleTime;
        time.mSampleTime += done;
        AudioUnitRenderActionFlags flags = 0;
        // A slice that fails is silenced alone; the rest of the cycle is still rendered.
        if (render(&flags, &time, 0, n, view) != noErr)
            for (UInt32 b = 0; b < view->mNumberBuffers; ++b)
                if (view->mBuffers[b].mData) std::memset(view->mBuffers[b].mData, 0, view->mBuffers[b].mDataByteSize);
    }
}

// Expects the gate to be held, and succeeds at once if the unit already runs. Whatever fails after
// the slot was taken gives the slot back, so a failed start leaves nothing behind and can be
// repeated.
OSStatus HALOutputUnit::startGated() {
    if (mRunning.load()) return noErr;
    if (!initialized()) return kAudioUnitErr_Uninitialized;
    const AudioObjectID device = mBoundDevice;
    if (device == 0) return kAudioHardwareBadDeviceError;
    mSlot = takeSlot(this);
    if (mSlot < 0) return kAudio_MemFullError;
    AudioDeviceIOProcID id = nullptr;
    OSStatus status = AudioDeviceCreateIOProcID(device, kProcs[size_t(mSlot)], nullptr, &id);
    if (status == noErr) {
        mZeroSampleTime = -1;
        // Set before the device starts, because its first cycle may come before AudioDeviceStart
        // returns and ioCycle ignores cycles while this is false.
        mRunning.store(true, std::memory_order_release);
        status = AudioDeviceStart(device, id);
        if (status != noErr) {
            mRunning.store(false);
            AudioDeviceDestroyIOProcID(device, id);
        }
    }
    if (status != noErr) {
        STANDIN_ERR("starting the IO of device %u failed: %d", unsigned(device), int(status));
        freeSlot(mSlot);
        mSlot = -1;
    }
    return status;
}

// The IO thread never waits for the gate (it plays silence instead), so the device can be
// stopped while the gate is held.
void HALOutputUnit::stopGated() {
    // The exchange makes a second stop do nothing. The order after it matters: the device stops
    // and forgets the function first, and only then does the slot go back to the pool, where
    // another unit may take it. mBoundDevice must still name the device that was started.
    if (!mRunning.exchange(false) || mSlot < 0) return;
    const AudioDeviceIOProc proc = kProcs[size_t(mSlot)];
    AudioDeviceStop(mBoundDevice, proc);
    AudioDeviceDestroyIOProcID(mBoundDevice, proc);
    freeSlot(mSlot);
    mSlot = -1;
}

OSStatus HALOutputUnit::start() {
    if (gateHeldByThisThread()) return kAudioUnitErr_CannotDoInCurrentContext;
    acquireGate();
    const OSStatus status = startGated();
    releaseGate();
    return status;
}

OSStatus HALOutputUnit::stop() {
    // A callback inside ioCycle runs with the gate held by its own thread. Stopping from there
    // would have freeSlot wait for the very cycle that made the call, so it is refused.
    if (gateHeldByThisThread()) return kAudioUnitErr_CannotDoInCurrentContext;
    acquireGate();
    stopGated();
    releaseGate();
    return noErr;
}

OSStatus HALOutputUnit::getUnitProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                        void* data, UInt32* size, Boolean* writable) {
    if (id == kAudioUnitProperty_StreamFormat && data != nullptr) {
        // The device side changes with the device's rate on the notice thread.
        const auto* formats = scope == kAudioUnitScope_Input ? &mInputFormats
                              : scope == kAudioUnitScope_Output ? &mOutputFormats : nullptr;
        if (formats == nullptr) return kAudioUnitErr_InvalidScope;
        if (element >= formats->size()) return kAudioUnitErr_InvalidElement;
        if (*size < sizeof(AudioStreamBasicDescription)) return kAudio_ParamError;
        std::lock_guard<std::mutex> lock(mFormatsMutex);
        std::memcpy(data, &(*formats)[element], sizeof(AudioStreamBasicDescription));
        *size = sizeof(AudioStreamBasicDescription);
        return noErr;
    }
    UInt32 value = 0;
    switch (id) {
        // Reports the device really in use, even when the client set none and the unit follows the
        // default.
        case kAudioOutputUnitProperty_CurrentDevice: value = mBoundDevice; break;
        case kAudioOutputUnitProperty_IsRunning: value = mRunning.load() ? 1 : 0; break;
        case kAudioOutputUnitProperty_StartTimestampsAtZero: value = mStartAtZero; break;
        case kAudioOutputUnitProperty_HasIO: value = 1; break;
        case kAudioOutputUnitProperty_EnableIO:
            if (scope == kAudioUnitScope_Input && element == 1) value = mEnableInput;
            else if (scope == kAudioUnitScope_Output && element == 0) value = mEnableOutput;
            else return kAudioUnitErr_InvalidElement;
            break;
        case kAudioDevicePropertyBufferFrameSize: {
            const auto addr = address(kAudioDevicePropertyBufferFrameSize,
                                      mEnableOutput ? kAudioObjectPropertyScopeOutput : kAudioObjectPropertyScopeInput);
            UInt32 s = 4;
            if (mBoundDevice == 0) return kAudioHardwareBadDeviceError;
            if (data != nullptr) {
                const OSStatus status = AudioObjectGetPropertyData(mBoundDevice, &addr, 0, nullptr, &s, &value);
                if (status != noErr) return status;
            }
            break;
        }
        case kAudioOutputUnitProperty_SetInputCallback:
            if (data == nullptr) {
                *size = sizeof(AURenderCallbackStruct);
                if (writable) *writable = true;
                return noErr;
            }
            if (*size < sizeof(AURenderCallbackStruct)) return kAudio_ParamError;
            std::memcpy(data, &mInputCallback, sizeof mInputCallback);
            *size = sizeof mInputCallback;
            return noErr;
        default: return kAudioUnitErr_InvalidProperty;
    }
    // Null data asks only for the size and whether the property can be set; the running state, the
    // presence of IO and the buffer size are read-only here.
    if (data == nullptr) {
        *size = 4;
        if (writable)
            *writable = id != kAudioOutputUnitProperty_IsRunning && id != kAudioOutputUnitProperty_HasIO &&
                        id != kAudioDevicePropertyBufferFrameSize;
        return noErr;
    }
    if (*size < 4) return kAudio_ParamError;
    std::memcpy(data, &value, 4);
    *size = 4;
    return noErr;
}

OSStatus HALOutputUnit::setUnitProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                        const void* data, UInt32 size) {
    if (id == kAudioOutputUnitProperty_SetInputCallback) {
        AURenderCallbackStruct cb{};
        if (data != nullptr) {
            if (size < sizeof cb) return kAudio_ParamError;
            std::memcpy(&cb, data, sizeof cb);
        }
        // Null data leaves cb empty, which removes the callback; ioCycle then skips its slices.
        mInputCallback = cb;
        return noErr;
    }
    if (id != kAudioOutputUnitProperty_CurrentDevice && id != kAudioOutputUnitProperty_EnableIO &&
        id != kAudioOutputUnitProperty_StartTimestampsAtZero)
        return kAudioUnitErr_InvalidProperty;
    if (data == nullptr || size < 4) return kAudio_ParamError;
    UInt32 value;
    std::memcpy(&value, data, 4);
    switch (id) {
        case kAudioOutputUnitProperty_StartTimestampsAtZero: mStartAtZero = value; return noErr;
        case kAudioOutputUnitProperty_EnableIO:
            // The direction can decide which device and formats are used, and the buffers were
            // sized from those at initialisation, so it is fixed from then on.
            if (initialized()) return kAudioUnitErr_Initialized;
            if (scope == kAudioUnitScope_Input && element == 1) mEnableInput = value ? 1 : 0;
            else if (scope == kAudioUnitScope_Output && element == 0) mEnableOutput = value ? 1 : 0;
            else return kAudioUnitErr_InvalidElement;
            if (mDevice == 0) readDeviceFormats();  // the default device follows the direction
            return noErr;
        default: break;
    }
    // kAudioOutputUnitProperty_CurrentDevice: a running unit moves to the new device.
    UInt32 alive = 0, aliveSize = 4;
    const auto addr = address(kAudioDevicePropertyDeviceIsAlive);
    // 0 goes back to following the default device and needs no check. Any other device must be
    // alive, and this is tested before the running unit is disturbed.
    if (value != 0 && (AudioObjectGetPropertyData(value, &addr, 0, nullptr, &aliveSize, &alive) != noErr || !alive))
        return kAudioHardwareBadDeviceError;
    // Remembered now because stopGated clears it. The stop also has to come before
    // readDeviceFormats, which overwrites the bound device that the stop still needs.
    const bool wasRunning = mRunning.load();
    stopGated();
    mDevice = value;
    readDeviceFormats();
    // The new device may have another rate or channel count, so the buffers and the resampler are
    // set up again before any restart. If that fails, the unit stays stopped, with the new device
    // already chosen.
    if (OSStatus s = reinitialiseGated()) return s;
    return wasRunning ? startGated() : noErr;
}

}  // namespace AudioToolboxInternal
