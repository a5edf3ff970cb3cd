/*
 * Plays pushed audio on a Core Audio device through two audio units, an output unit and a format
 * converter. Init only sets up the pin; the first buffer received while Running brings its format,
 * and InputMediaBufferReceived then builds the units and fills the rings. On the device's thread
 * OutputProc renders the converter, which calls ConverterInputProc to empty the rings. One mutex
 * guards this state: the producer waits for it, while the device thread only tries it and plays
 * silence when it is taken. Leaving Running disposes of the units and the queued audio, and the
 * next buffer after a resume builds them anew.
 */
#include "av-engine/NVAVSinkAudioRendererAudioUnit.h"

#include "audio-toolbox/AudioToolbox.h"
#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVAudioFormat.h"
#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVCoreAudioUtilities.h"
#include "av-engine/NVAVMediaBufferLock.h"
#include "av-engine/NVAVSlowLog.h"
#include "portable-core/buffers/NplBipBuffer.h"
#include "portable-core/log/TraceScope.h"
#include "portable-core/threads/CNplThreadMutex.h"
#include "portable-core/threads/CNplThreadMutexLock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

NPL_DBG_MODULE("NVAVSinkAudioRendererAudioUnit");

namespace {
// Bounds the channel count too: InputMediaBufferReceived refuses more than 64 channels, so one
// ring per channel fits the array.
constexpr int kMaxRings = 64;
constexpr int64_t kDefaultBufferMsec = 20;
// Limits the delay: with periods of 20 ms, no more audio is accepted once 80 ms are waiting.
constexpr int64_t kMaxBufferedPeriods = 4;
constexpr int64_t kRingSeconds = 5;

// The device id of a path: its decimal value, 0 when empty or not a number.
AudioObjectID DeviceIDFromPath(const std::string& path)
{
    if (path.empty())
        return 0;
    // strtoull reports overflow only through errno and does not clear it on success, so an old
    // value must be removed first.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(path.c_str(), &end, 10);
    // The whole text must be a number that fits 32 bits: "73" gives 73, while "73a" and
    // "4294967296" give 0. The minus sign is tested because strtoull accepts one and wraps the
    // value round.
    if (errno != 0 || end == path.c_str() || *end != '\0' || path[0] == '-' || value > UINT32_MAX)
        return 0;
    return static_cast<AudioObjectID>(value);
}

// Zero bytes are silence for float and signed integer samples. Buffers without memory are passed
// over.
void Silence(AudioBufferList* io)
{
    if (io == nullptr)
        return;
    for (UInt32 b = 0; b < io->mNumberBuffers; ++b)
        if (io->mBuffers[b].mData != nullptr)
            std::memset(io->mBuffers[b].mData, 0, io->mBuffers[b].mDataByteSize);
}
}  // namespace

// State shared by the callers, the producer and the device thread. Everything but the three
// atomics is used under the mutex; those can be read or set without waiting for it.
struct NVAVSinkAudioRendererAudioUnit::Impl {
    double volume = 1.0;
    bool mute = false;
    std::string devicePath;
    mutable CNplThreadMutex mutex;
    AudioUnit output = nullptr;
    AudioUnit converter = nullptr;
    AudioStreamBasicDescription converterInput{};
    AudioStreamBasicDescription deviceFormat{};
    // Stands in until the first buffer replaces it, so that a buffer size set earlier can already
    // be turned into frames.
    NVAVAudioFormat format{48000, 2, NVAVAudioSampleTypeFloat, 0, true};
    uint32_t bufferFrames = uint32_t(BufferFrameCountFromMSec(kDefaultBufferMsec, 48000));
    NplBipBuffer rings[kMaxRings];
    uint64_t ringCount = 0;
    uint32_t ringBytesPerFrame = 0;  // bytes one frame takes in a ring
    bool initialized = false;
    std::atomic<bool> stop{false};
    std::atomic<int64_t> tryLockMisses{0};
    std::atomic<int64_t> underruns{0};
    NVAVSlowLog congestedLog{NVAVDuration(10 * 1000 * 1000), eDbgPrintLevelError, false};

    // Whole periods waiting in the first ring, rounded down. With 960 frames of 8 bytes a period
    // is 7680 bytes, so 30000 bytes count as 3. The tests for zero keep the division defined
    // before the units exist.
    int64_t BufferedPeriods() const
    {
        if (!initialized || ringCount == 0 || bufferFrames == 0 || ringBytesPerFrame == 0)
            return 0;
        return int64_t(rings[0].getCommittedSize() / (uint64_t(bufferFrames) * ringBytesPerFrame));
    }

    void ApplyVolume()
    {
        // Mute sends 0 to the unit but leaves the stored volume alone, so unmuting brings the old
        // level back. The output unit must exist; a failure is only logged.
        const OSStatus status = AudioUnitSetParameter(output, kHALOutputParam_Volume, kAudioUnitScope_Global, 0,
                                                      mute ? 0.0f : float(volume), 0);
        if (status != noErr)
            NPL_ERR("error setting volume: %s", CoreAudioError(status).c_str());
    }

    // Tells the converter the largest number of frames one render call may ask for. InitAudioUnits
    // treats a failure as fatal, whereas SetAudioBufferSizeMsec only leaves it in the log.
    OSStatus SetupMaximumFramesPerSliceProperty()
    {
        const UInt32 frames = bufferFrames;
        const OSStatus status = AudioUnitSetProperty(converter, kAudioUnitProperty_MaximumFramesPerSlice,
                                                     kAudioUnitScope_Global, 0, &frames, sizeof frames);
        if (status != noErr)
            NPL_ERR("set kAudioUnitProperty_MaximumFramesPerSlice failed: %s", CoreAudioError(status).c_str());
        return status;
    }

    NVAVResult InitAudioUnits();
    void DeinitAudioUnits();
    void DisposeUnits();

    static OSStatus OutputProc(void* context, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time,
                               UInt32 bus, UInt32 frames, AudioBufferList* io);
    static OSStatus ConverterInputProc(void* context, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time,
                                       UInt32 bus, UInt32 frames, AudioBufferList* io);
};

// Device IO thread: never waits for the producer; busy or stopping plays silence.
OSStatus NVAVSinkAudioRendererAudioUnit::Impl::OutputProc(void* context, AudioUnitRenderActionFlags* flags,
                                                           const AudioTimeStamp* time, UInt32 bus, UInt32 frames,
                                                           AudioBufferList* io)
{
    auto* impl = static_cast<Impl*>(context);
    // Tested before the mutex, so that during a shutdown the callback neither takes the lock nor
    // renders from units about to be disposed of.
    if (impl->stop.load(std::memory_order_acquire)) {
        Silence(io);
        return noErr;
    }
    if (!impl->mutex.TryLock()) {
        // Relaxed order is enough for a plain count that no other data depends on.
        impl->tryLockMisses.fetch_add(1, std::memory_order_relaxed);
        Silence(io);
        return noErr;
    }
    OSStatus status = -1;
    // The converter calls ConverterInputProc on this same thread before it returns, so the lock
    // also covers the reading of the rings and keeps DisposeUnits away until the render is over.
    if (impl->initialized)
        status = AudioUnitRender(impl->converter, flags, time, bus, frames, io);
    impl->mutex.UnLock();
    return status;
}

// Called inside OutputProc, so under the lock.
OSStatus NVAVSinkAudioRendererAudioUnit::Impl::ConverterInputProc(void* context, AudioUnitRenderActionFlags*,
                                                                  const AudioTimeStamp*, UInt32, UInt32,
                                                                  AudioBufferList* io)
{
    auto* impl = static_cast<Impl*>(context);
    if (!impl->initialized)
        return -1;
    if (io == nullptr || io->mNumberBuffers == 0)
        return noErr;
    // The first ring decides for all of them. When it is short, the whole request is silent and
    // its bytes stay queued: with 7680 wanted and 5000 held, the 5000 wait for the next call.
    if (impl->rings[0].getCommittedSize() < io->mBuffers[0].mDataByteSize) {
        impl->underruns.fetch_add(1, std::memory_order_relaxed);
        Silence(io);
        return noErr;
    }
    for (UInt32 i = 0; i < io->mNumberBuffers; ++i) {
        auto* target = static_cast<uint8_t*>(io->mBuffers[i].mData);
        const size_t wanted = io->mBuffers[i].mDataByteSize;
        if (target == nullptr)
            continue;
        size_t copied = 0;
        // Buffers beyond the ring count fall through to the zero fill below.
        if (i < impl->ringCount) {
            NplBipBuffer& ring = impl->rings[i];
            // Data that wraps lies in two contiguous blocks, so two passes are enough. If 7680
            // bytes are wanted and 5000 lie before the wrap, the first pass copies 5000 and the
            // second 2680.
            for (int part = 0; part < 2 && copied < wanted; ++part) {
                size_t available = 0;
                uint8_t* block = ring.getContiguousBlock(available);
                if (block == nullptr || available == 0)
                    break;
                const size_t take = std::min(available, wanted - copied);
                std::memcpy(target + copied, block, take);
                // Frees the copied bytes, so that the next getContiguousBlock starts behind them.
                ring.decommitBlock(take);
                copied += take;
            }
        }
        if (copied < wanted)  // a short ring: the rest is silent rather than stale
            std::memset(target + copied, 0, wanted - copied);
    }
    return noErr;
}

// Builds and starts the chain for the format already stored in the state. The caller holds the
// mutex throughout. On failure the units and rings made so far are disposed of, so a later buffer
// can try again from the start.
NVAVResult NVAVSinkAudioRendererAudioUnit::Impl::InitAudioUnits()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    // DeinitAudioUnits leaves the flag set; without this a restarted output would play nothing but
    // silence.
    stop.store(false);
    const AudioObjectID deviceID = DeviceIDFromPath(devicePath);
    NPL_INF("Start AudioUnit Output: %s", devicePath.c_str());

    // The message is a format string with one %s, filled with the text of the status.
    const auto fail = [this](const char* message, OSStatus status) {
        NPL_ERR(message, CoreAudioError(status).c_str());
        DisposeUnits();
        return NVAVResult(NVAVResult::ErrInvalidState);
    };
    // Only logs its failures; the caller judges by the unit pointer, which was null before.
    const auto create = [](OSType type, OSType subtype, AudioUnit* unit, const char* findMessage,
                           const char* newMessage) {
        AudioComponentDescription description{type, subtype, kAudioUnitManufacturer_Apple, 0, 0};
        AudioComponent component = AudioComponentFindNext(nullptr, &description);
        if (component == nullptr) {
            NPL_ERR(findMessage, CoreAudioError(0).c_str());
            return;
        }
        const OSStatus status = AudioComponentInstanceNew(component, unit);
        if (status != noErr)
            NPL_ERR(newMessage, CoreAudioError(status).c_str());
    };
    create(kAudioUnitType_Output, kAudioUnitSubType_HALOutput, &output, "AudioComponentFindNext: Output failed: %s",
           "AudioComponentInstanceNew: Output failed: %s");
    create(kAudioUnitType_FormatConverter, kAudioUnitSubType_AUConverter, &converter,
           "AudioComponentFindNext: Converter failed: %s", "AudioComponentInstanceNew: Converter failed: %s");
    if (output == nullptr || converter == nullptr) {
        NPL_ERR("no audio units");
        DisposeUnits();
        return NVAVResult::ErrInvalidState;
    }

    // Bus 1 of a HAL output unit is its capture side and bus 0 its playback side. Capture is
    // switched off here and playback on just below.
    UInt32 flag = 0;
    OSStatus status = AudioUnitSetProperty(output, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, &flag,
                                           sizeof flag);
    if (status != noErr)
        return fail("set kAudioOutputUnitProperty_EnableIO input=on failed: %s", status);
    flag = 1;
    status = AudioUnitSetProperty(output, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0, &flag,
                                  sizeof flag);
    if (status != noErr)
        return fail("set kAudioOutputUnitProperty_EnableIO output=off failed: %s", status);
    // With id 0 the unit keeps the device it has by default. The device is chosen before the
    // stream format is read, because that format belongs to the device.
    if (deviceID != 0) {
        status = AudioUnitSetProperty(output, kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0,
                                      &deviceID, sizeof deviceID);
        if (status != noErr)
            return fail("set kAudioOutputUnitProperty_CurrentDevice failed: %s", status);
    }
    // The units keep a bare pointer to this object, so they must be stopped and disposed of before
    // it goes; the sink's destructor sees to that.
    AURenderCallbackStruct outputCallback{&Impl::OutputProc, this};
    status = AudioUnitSetProperty(output, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Global, 0,
                                  &outputCallback, sizeof outputCallback);
    if (status != noErr)
        return fail("set kAudioOutputUnitProperty_SetInputCallback failed: %s", status);
    AURenderCallbackStruct converterCallback{&Impl::ConverterInputProc, this};
    status = AudioUnitSetProperty(converter, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Global, 0,
                                  &converterCallback, sizeof converterCallback);
    if (status != noErr)
        return fail("set kAudioUnitProperty_SetRenderCallback failed: %s", status);

    // The device's own format goes on both sides of the link between converter and output. That
    // leaves the whole conversion from the buffer's format to the converter.
    UInt32 size = sizeof deviceFormat;
    status = AudioUnitGetProperty(output, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &deviceFormat,
                                  &size);
    if (status != noErr)
        return fail("get kAudioUnitProperty_StreamFormat: output failed: %s", status);
    status = AudioUnitSetProperty(output, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &deviceFormat,
                                  sizeof deviceFormat);
    if (status != noErr)
        return fail("set kAudioUnitProperty_StreamFormat: output failed: %s", status);
    status = AudioUnitSetProperty(converter, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                                  &deviceFormat, sizeof deviceFormat);
    if (status != noErr)
        return fail("set kAudioUnitProperty_StreamFormat: converter(input) failed: %s", status);
    converterInput = ASBDFromAudioFormat(format);
    status = AudioUnitSetProperty(converter, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0,
                                  &converterInput, sizeof converterInput);
    if (status != noErr)
        return fail("set kAudioUnitProperty_StreamFormat: converter(output) failed: %s", status);
    status = SetupMaximumFramesPerSliceProperty();
    if (status != noErr) {
        DisposeUnits();
        return NVAVResult::ErrInvalidState;
    }
    ApplyVolume();

    // frames x bytes per frame: one ring per channel, or one for all interleaved channels.
    const bool nonInterleaved = (converterInput.mFormatFlags & kAudioFormatFlagIsNonInterleaved) != 0;
    // In a non-interleaved description mBytesPerFrame covers one channel, in an interleaved one
    // all of them, so the same size formula serves both layouts.
    ringCount = nonInterleaved ? converterInput.mChannelsPerFrame : 1;
    ringBytesPerFrame = converterInput.mBytesPerFrame;
    // For 48 kHz stereo float, interleaved audio gets one ring of 1920000 bytes, and
    // non-interleaved audio two rings of 960000.
    const size_t ringBytes = size_t(converterInput.mSampleRate) * converterInput.mBytesPerFrame * kRingSeconds;
    for (uint64_t i = 0; i < ringCount; ++i)
        if (!rings[i].allocate(ringBytes)) {
            NPL_ERR("could not allocate %zu bytes for ring %llu", ringBytes, static_cast<unsigned long long>(i));
            DisposeUnits();
            return NVAVResult::ErrInsufficientMemory;
        }

    status = AudioUnitInitialize(output);
    if (status == noErr)
        status = AudioUnitInitialize(converter);
    if (status != noErr)
        return fail("AudioUnitInitialize failed: %s", status);
    // The callbacks may run as soon as the output starts.
    initialized = true;
    // The caller still holds the mutex, so callbacks that come at once play silence. Rendering
    // begins after InputMediaBufferReceived has queued its first buffer and let go of the lock.
    status = AudioOutputUnitStart(output);
    if (status != noErr) {
        initialized = false;
        return fail("AudioOutputUnitStart failed: %s", status);
    }
    return NVAVResult::Ok;
}

// Units already created when a later start step fails are disposed of, with their rings.
void NVAVSinkAudioRendererAudioUnit::Impl::DisposeUnits()
{
    // Runs with the mutex held and the output not playing. Null entries are skipped, so it also
    // serves a start that failed half way.
    for (AudioUnit* unit : {&converter, &output}) {
        if (*unit == nullptr)
            continue;
        AudioUnitUninitialize(*unit);
        AudioComponentInstanceDispose(*unit);
        *unit = nullptr;
    }
    for (uint64_t i = 0; i < ringCount; ++i)
        rings[i].deallocate();
    // With no rings and initialized false, BufferedPeriods and the frame count report 0 until the
    // next start.
    ringCount = 0;
    ringBytesPerFrame = 0;
    initialized = false;
}

void NVAVSinkAudioRendererAudioUnit::Impl::DeinitAudioUnits()
{
    // Works in three steps: fetch the output unit under the mutex, stop it with the mutex free,
    // then lock again to dispose. Callers come without the lock.
    AudioUnit running = nullptr;
    {
        CNplThreadMutexLock lock(mutex);
        // A second call finds nothing to do, so Deinit, a state change and the destructor may all
        // call this.
        if (!initialized)
            return;
        running = output;
    }
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    // Set before the stop call, so callbacks that still arrive turn silent and stay away from the
    // converter.
    stop.store(true, std::memory_order_release);
    NPL_INF("Stop AudioUnit Output");
    AudioOutputUnitStop(running);
    CNplThreadMutexLock lock(mutex);
    DisposeUnits();
}

NVAVSinkAudioRendererAudioUnit::NVAVSinkAudioRendererAudioUnit(const NVAVSinkConfig& config)
    : NVAVSink("NVAVSinkAudioRendererAudioUnit", GetMyObjectProperties(), config, 1),
      m_impl(std::make_unique<Impl>())
{
    // Replaces the base's -1, so the property agrees with the period of 20 ms the state starts
    // with.
    m_audioBufferSizeMsec = kDefaultBufferMsec;
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
}

NVAVSinkAudioRendererAudioUnit::~NVAVSinkAudioRendererAudioUnit()
{
    DeinitInDestructor();
    // DeinitInDestructor does nothing for a unit that is not initialised; this makes sure no audio
    // unit outlives the state its callbacks point to.
    m_impl->DeinitAudioUnits();
}

KVCMap* NVAVSinkAudioRendererAudioUnit::GetMyObjectProperties()
{
    using Self = NVAVSinkAudioRendererAudioUnit;
    static KVCMap* const map = [] {
        auto* table = new KVCMap(*NVAVSink::GetMyObjectProperties());
        table->Add(new KVCBoolProperty<Self>(kNVAVPropAudioMute, &Self::SetAudioMute, &Self::GetAudioMute));
        table->Add(new KVCDoubleProperty<Self>(kNVAVPropAudioVolume, &Self::SetAudioVolume, &Self::GetAudioVolume));
        table->Add(new KVCStringProperty<Self>(kNVAVPropDevicePath, &Self::SetDevicePath, &Self::GetDevicePath));
        // The base table already names this property; the entry here uses this class's accessors,
        // which check the value and take the mutex.
        table->Add(new KVCIntProperty<Self>(kNVAVPropAudioBufferSizeMs, &Self::SetAudioBufferSizeMsec,
                                            &Self::GetAudioBufferSizeMsec));
        return table;
    }();
    return map;
}

NVAVResult NVAVSinkAudioRendererAudioUnit::Init()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    // No audio unit is made here, since the format is known only when a buffer arrives. A failed
    // set-up is rolled back by Deinit.
    NVAVResult result = InitSink(PinTypePassthrough);
    if (result.Succeeded())
        StoreUnitState(NVAVUnitStatePaused);
    else
        Deinit();
    return result;
}

void NVAVSinkAudioRendererAudioUnit::Deinit()
{
    // The device is stopped before the pins are taken down.
    m_impl->DeinitAudioUnits();
    StoreUnitState(NVAVUnitStateUninitialized);
    NVAVSink::Deinit();
}

NVAVResult NVAVSinkAudioRendererAudioUnit::SetUnitState(NVAVUnitState state)
{
    // Storing Uninitialized here would leave the units playing with no Deinit to stop them.
    if (state == NVAVUnitStateUninitialized)
        return NVAVResult::ErrInvalidState;
    NVAVResult result = NVAVSink::SetUnitState(state);
    if (!result.Succeeded() || state == NVAVUnitStateRunning)
        return result;
    // Each successful change to a state other than Running ends here. The new state is set first
    // and the units go afterwards: a producer waiting for the mutex then sees that the unit no
    // longer runs and cannot build the units again.
    m_impl->DeinitAudioUnits();
    return result;
}

NVAVResult NVAVSinkAudioRendererAudioUnit::InputMediaBufferReceived(std::shared_ptr<NVAVUnitInputPin>, int32_t,
                                                                    std::shared_ptr<NVAVMediaBuffer> buffer)
{
    if (!IsInitialized())
        return NVAVResult::ErrNotInitialized;
    Impl& impl = *m_impl;
    // Held until the bytes are in the rings, including any start of the units. A device callback
    // that falls into this time plays one silent period.
    CNplThreadMutexLock lock(impl.mutex);
    // Tested under the mutex so that it fits together with the teardown in SetUnitState.
    if (GetUnitState() != NVAVUnitStateRunning)
        return NVAVResult::ErrInvalidOperation;
    // Surplus audio is dropped and reported as Ok: the producer is not slowed down, and the delay
    // stays bounded.
    if (impl.BufferedPeriods() >= kMaxBufferedPeriods)
        return NVAVResult::Ok;
    auto audio = std::dynamic_pointer_cast<NVAVAudioBuffer>(buffer);
    if (!audio)
        return NVAVResult::ErrNullPointer;
    const auto format = audio->GetAudioFormat();
    // Keeps zero out of the ring sizes and out of the division by the channel count, and keeps the
    // channels within the ring array.
    if (!format || format->channels == 0 || format->channels > kMaxRings || format->sampleRate == 0 ||
        format->GetBytesPerFrame() == 0)
        return NVAVResult::ErrInvalidFormat;

    NVAVResult result = NVAVResult::Ok;
    // Only the first buffer after a start or resume gets here; its format sets up the converter
    // and the rings.
    if (!impl.initialized) {
        impl.format = *format;
        result = impl.InitAudioUnits();
    }
    if (!result.Succeeded())
        return result;

    std::shared_ptr<NVAVBufferRAM> memory;
    NVAVMediaBufferReadLock readLock(buffer, &memory, &result);
    if (!result.Succeeded() || !memory)
        return result.Succeeded() ? NVAVResult(NVAVResult::ErrNullPointer) : result;
    const uint8_t* data = memory->GetData();
    // A negative used size counts as empty.
    const size_t bytes = size_t(std::max<long long>(memory->GetUsedSize(), 0));
    if (data == nullptr || bytes == 0)
        return result;
    if (format->nonInterleaved) {
        // The channels lie one after another in the buffer: 7680 bytes of stereo are two blocks of
        // 3840, at offsets 0 and 3840.
        const size_t block = bytes / format->channels;
        for (uint32_t i = 0; i < format->channels; ++i) {
            size_t granted = 0;
            uint8_t* target = i < impl.ringCount ? impl.rings[i].reserve(block, granted) : nullptr;
            // A channel's block goes in whole or not at all.
            if (target != nullptr && granted >= block) {
                std::memcpy(target, data + size_t(i) * block, block);
                impl.rings[i].commit(block);
            } else {
                if (target != nullptr)
                    impl.rings[i].commit(0);
                impl.congestedLog.Log(__func__, "congested buffer <%s>", GetFriendlyName().c_str());
            }
        }
    } else {
        size_t granted = 0;
        uint8_t* target = impl.ringCount > 0 ? impl.rings[0].reserve(bytes, granted) : nullptr;
        if (target == nullptr)
            granted = 0;
        // The interleaved ring takes the part that was granted; the rest of the buffer is dropped
        // and logged.
        if (granted < bytes)
            impl.congestedLog.Log(__func__, "buffer is full <%s>", GetFriendlyName().c_str());
        if (granted > 0) {
            std::memcpy(target, data, granted);
            impl.rings[0].commit(granted);
        }
    }
    return result;
}

void NVAVSinkAudioRendererAudioUnit::SetAudioBufferSizeMsec(int64_t milliseconds)
{
    // Zero and negative sizes leave the present value in force.
    if (milliseconds < 1) {
        NPL_WRN("buffer size of %lld ms refused", static_cast<long long>(milliseconds));
        return;
    }
    Impl& impl = *m_impl;
    CNplThreadMutexLock lock(impl.mutex);
    if (milliseconds == m_audioBufferSizeMsec)
        return;
    m_audioBufferSizeMsec = milliseconds;
    // Uses the rate of the last stored format: 10 ms at 48000 Hz are 480 frames. The clamp keeps
    // the count at 1 or more, as BufferedPeriods divides by it, and inside 32 bits.
    impl.bufferFrames =
        uint32_t(std::clamp<int64_t>(BufferFrameCountFromMSec(milliseconds, impl.format.sampleRate), 1, UINT32_MAX));
    if (impl.initialized)
        impl.SetupMaximumFramesPerSliceProperty();
}

int64_t NVAVSinkAudioRendererAudioUnit::GetAudioBufferSizeMsec() const
{
    CNplThreadMutexLock lock(m_impl->mutex);
    return m_audioBufferSizeMsec;
}

void NVAVSinkAudioRendererAudioUnit::SetAudioMute(bool mute)
{
    CNplThreadMutexLock lock(m_impl->mutex);
    m_impl->mute = mute;
    // Without units the value is only stored; InitAudioUnits applies it at the next start.
    if (m_impl->initialized)
        m_impl->ApplyVolume();
}

bool NVAVSinkAudioRendererAudioUnit::GetAudioMute() const
{
    CNplThreadMutexLock lock(m_impl->mutex);
    return m_impl->mute;
}

void NVAVSinkAudioRendererAudioUnit::SetAudioVolume(double volume)
{
    CNplThreadMutexLock lock(m_impl->mutex);
    // NaN passes every comparison of a clamp: it is stored as 0.
    m_impl->volume = std::isnan(volume) ? 0.0 : std::clamp(volume, 0.0, 1.0);
    if (m_impl->initialized)
        m_impl->ApplyVolume();
}

double NVAVSinkAudioRendererAudioUnit::GetAudioVolume() const
{
    CNplThreadMutexLock lock(m_impl->mutex);
    return m_impl->volume;
}

void NVAVSinkAudioRendererAudioUnit::SetDevicePath(const std::string& path)
{
    CNplThreadMutexLock lock(m_impl->mutex);
    m_impl->devicePath = path;
    const AudioObjectID deviceID = DeviceIDFromPath(path);
    // The path is kept in any case and read again at the next start. While playing, an empty or
    // non-numeric path leaves the current device in use.
    if (!m_impl->initialized || deviceID == 0)
        return;
    const OSStatus status = AudioUnitSetProperty(m_impl->output, kAudioOutputUnitProperty_CurrentDevice,
                                                 kAudioUnitScope_Global, 0, &deviceID, sizeof deviceID);
    if (status != noErr)
        NPL_ERR("set kAudioOutputUnitProperty_CurrentDevice failed: %s", CoreAudioError(status).c_str());
}

std::string NVAVSinkAudioRendererAudioUnit::GetDevicePath() const
{
    CNplThreadMutexLock lock(m_impl->mutex);
    return m_impl->devicePath;
}

bool NVAVSinkAudioRendererAudioUnit::IsRendering() const
{
    CNplThreadMutexLock lock(m_impl->mutex);
    // True from the start of the units until their teardown, even while only silence is played.
    return m_impl->initialized;
}

int64_t NVAVSinkAudioRendererAudioUnit::GetNumberOfBufferedFrames() const
{
    CNplThreadMutexLock lock(m_impl->mutex);
    if (!m_impl->initialized || m_impl->ringBytesPerFrame == 0)
        return 0;
    // The first ring stands for all, as its bytes per frame match its layout: 7680 bytes at 8 per
    // frame are 960 frames.
    return int64_t(m_impl->rings[0].getCommittedSize() / m_impl->ringBytesPerFrame);
}

int64_t NVAVSinkAudioRendererAudioUnit::GetTryLockMisses() const
{
    // Needs no mutex. The count runs for the life of the sink; stopping and restarting do not
    // reset it.
    return m_impl->tryLockMisses.load();
}

int64_t NVAVSinkAudioRendererAudioUnit::GetUnderruns() const
{
    // Counts requests answered with silence, not missing frames, and also runs on across restarts.
    return m_impl->underruns.load();
}
