/*
 * Carries the behaviour that audio units share: initialisation, rendering, input sources,
 * parameters, properties and saved state. A small recursive lock, the gate, keeps reconfiguration
 * and rendering apart: property setters and lifecycle calls wait for it, while render only tries
 * it and gives silence when it is taken. Property calls go to the unit's own hooks first, and
 * kAudioUnitErr_InvalidProperty from a hook means that the shared handling takes over. Formats and
 * the slice size determine the buffers, so changing them on an initialised unit runs its teardown
 * and setup again under the gate. Parameter values live in atomic slots that are read and written
 * without the gate.
 */
#include "audio-toolbox/AudioUnitBase.h"

#include "audio-toolbox/ComponentRegistry.h"
#include "core-foundation/CFArray.h"
#include "core-foundation/CFData.h"
#include "core-foundation/CFDictionary.h"
#include "core-foundation/CFNumber.h"
#include "core-foundation/CFString.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace AudioToolboxInternal {

namespace {

// Dictionary key of the state bytes in class info. Saved sessions hold it: with another key here,
// setClassInfo would accept them but restore no state.
constexpr const char* kStateKey = "jucePluginState";

// Room larger than needed is fine. Callers test the result as a condition, which relies on noErr
// being zero.
OSStatus sizeCheck(UInt32 have, UInt32 need) { return have < need ? OSStatus(kAudio_ParamError) : OSStatus(noErr); }

// present turns false when the key is missing, the value is not a CFNumber or it does not convert
// to 64 bits exactly. The looked-up value follows the Get rule and is not released here.
SInt64 numberValue(CFDictionaryRef dict, const char* key, bool* present) {
    CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    CFTypeRef v = CFDictionaryGetValue(dict, k);
    CFRelease(k);
    SInt64 value = 0;
    *present = v != nullptr && CFGetTypeID(v) == CFNumberGetTypeID() &&
               CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt64Type, &value);
    return value;
}

// The dictionary must retain its keys and values, as the one made in getClassInfo does, because
// both local references are released at the end.
void putNumber(CFMutableDictionaryRef dict, const char* key, SInt64 value) {
    CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt64Type, &value);
    CFDictionarySetValue(dict, k, n);
    CFRelease(n);
    CFRelease(k);
}

}  // namespace

// Each element starts as 44100 Hz with two channels and has no source. The buffers are only
// placeholders until allocateGated sizes them. The component is kept as a pointer, so it must
// outlive the unit.
AudioUnitBase::AudioUnitBase(Component* component, UInt32 inputs, UInt32 outputs) : mComponent(component) {
    const auto def = canonicalFormat(44100.0, 2);
    mInputFormats.assign(inputs, def);
    mOutputFormats.assign(outputs, def);
    mSources.resize(inputs);
    mInputBuffers.resize(inputs);
    mOutputBuffers.resize(outputs);
}

AudioUnitBase::~AudioUnitBase() = default;

const AudioComponentDescription& AudioUnitBase::description() const { return mComponent->description; }

// ---- gate ----------------------------------------------------------------------------------

bool AudioUnitBase::gateHeldByThisThread() const {
    // The owner counts only while the gate is taken. Relaxed order is enough for it: a thread
    // looks for its own id, which only that thread stores.
    return mGate.load(std::memory_order_acquire) != 0 && pthread_equal(mGateOwner.load(std::memory_order_relaxed), pthread_self());
}

// Takes the gate without waiting, so the audio thread may call it. The holder may take it again: a
// second acquire raises the depth from 1 to 2, and two releases are then needed to free it.
bool AudioUnitBase::tryAcquireGate() {
    const pthread_t self = pthread_self();
    if (mGate.load(std::memory_order_acquire) != 0 && pthread_equal(mGateOwner.load(std::memory_order_relaxed), self)) {
        // The depth needs no atomic, since only the thread that holds the gate touches it.
        ++mGateDepth;
        return true;
    }
    int expected = 0;
    // Acquire order here pairs with the release store in releaseGate, so the new holder sees the
    // formats and buffers as the previous one left them.
    if (!mGate.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return false;
    mGateOwner.store(self, std::memory_order_relaxed);
    mGateDepth = 1;
    return true;
}

// For threads that may block. It yields 64 times, then sleeps 50 microseconds between tries so
// that a longer render does not cost a busy core.
void AudioUnitBase::acquireGate() {
    // A render under way always ends (it waits for nothing), so this wait is short.
    for (int spins = 0; !tryAcquireGate(); ++spins) {
        if (spins < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

void AudioUnitBase::releaseGate() {
    if (--mGateDepth == 0) {
        // The owner is cleared before the gate opens. In the other order, this store could wipe
        // the id that the next holder had just written.
        mGateOwner.store(pthread_t(), std::memory_order_relaxed);
        mGate.store(0, std::memory_order_release);
    }
}

namespace {
// Holds the gate for a scope, so that the many early returns of the setters each release it.
struct Gated {
    explicit Gated(AudioUnitBase& u) : unit(u) { unit.acquireGate(); }
    ~Gated() { unit.releaseGate(); }
    AudioUnitBase& unit;
};
}  // namespace

// ---- lifecycle -----------------------------------------------------------------------------

OSStatus AudioUnitBase::allocateGated() {
    // Runs with the gate held. Buffers are sized for the largest slice up front so that render has
    // no need to allocate, and they are ready before onInitialize runs.
    for (size_t i = 0; i < mInputFormats.size(); ++i) mInputBuffers[i].allocate(mInputFormats[i], mMaxFrames);
    for (size_t i = 0; i < mOutputFormats.size(); ++i) mOutputBuffers[i].allocate(mOutputFormats[i], mMaxFrames);
    return onInitialize();
}

OSStatus AudioUnitBase::initialize() {
    // The gate is recursive, so without this test a call from inside the unit's own render would
    // get through and replace the buffers that render is using.
    if (gateHeldByThisThread()) return kAudioUnitErr_CannotDoInCurrentContext;
    Gated gate(*this);
    // Initialising twice succeeds and does nothing the second time.
    if (initialized()) return noErr;
    const OSStatus status = allocateGated();
    if (status != noErr) {
        // onUninitialize also follows a failed onInitialize, so a unit's version of it must cope
        // with a setup that stopped halfway.
        onUninitialize();
        return status;
    }
    // Set last, so the unit does not count as initialised before its buffers and its own setup are
    // complete.
    mInitialized.store(true, std::memory_order_release);
    return noErr;
}

OSStatus AudioUnitBase::uninitialize() {
    if (gateHeldByThisThread()) return kAudioUnitErr_CannotDoInCurrentContext;
    Gated gate(*this);
    if (!initialized()) return noErr;
    // Cleared before the teardown, the mirror of the order in initialize. The gate keeps renders
    // out in between.
    mInitialized.store(false, std::memory_order_release);
    onUninitialize();
    return noErr;
}

// Applies a changed format or slice size to a unit in use; the caller holds the gate. An
// uninitialised unit needs nothing, because initialize will allocate from the new values. If the
// setup fails, the unit ends uninitialised, the new values stay, and later renders report
// kAudioUnitErr_Uninitialized.
OSStatus AudioUnitBase::reinitialiseGated() {
    if (!initialized()) return noErr;
    onUninitialize();
    const OSStatus status = allocateGated();
    if (status != noErr) {
        mInitialized.store(false, std::memory_order_release);
        onUninitialize();
    }
    return status;
}

// ---- rendering -----------------------------------------------------------------------------

OSStatus AudioUnitBase::render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, UInt32 bus,
                               UInt32 frames, AudioBufferList* io) {
    // The flags may be null, the time and the buffer list may not.
    if (time == nullptr || io == nullptr) return kAudio_ParamError;
    if (bus >= mOutputFormats.size()) return kAudioUnitErr_InvalidElement;
    // Waiting here could miss the audio deadline, so a taken gate ends the cycle with noErr. A
    // render nested on the thread that holds the gate still gets in.
    if (!tryAcquireGate()) {
        // Being reconfigured: this cycle is silent rather than late.
        for (UInt32 b = 0; b < io->mNumberBuffers; ++b)
            if (io->mBuffers[b].mData) std::memset(io->mBuffers[b].mData, 0, io->mBuffers[b].mDataByteSize);
        if (flags) *flags |= kAudioUnitRenderAction_OutputIsSilence;
        return noErr;
    }
    OSStatus status = noErr;
    const AudioStreamBasicDescription& format = mOutputFormats[bus];
    // Non-interleaved audio has one buffer per channel, and mBytesPerFrame then counts a single
    // channel. For 512 frames of stereo 32-bit float that is two buffers of 4 * 512 = 2048 bytes;
    // interleaved, it is one of 8 * 512 = 4096.
    const UInt32 buffers = isNonInterleaved(format) ? format.mChannelsPerFrame : 1;
    const UInt32 bytes = format.mBytesPerFrame * frames;
    if (!initialized()) {
        status = kAudioUnitErr_Uninitialized;
    } else if (frames > mMaxFrames) {
        status = kAudioUnitErr_TooManyFramesToProcess;
    } else if (io->mNumberBuffers != buffers) {
        status = kAudio_ParamError;
    } else {
        // The unit's own buffers serve callers that pass null data. Such a caller receives
        // pointers into this unit's memory and must not free them.
        AudioBufferList* own = mOutputBuffers[bus].list(frames);
        for (UInt32 b = 0; b < buffers && status == noErr; ++b) {
            if (io->mBuffers[b].mData == nullptr)
                io->mBuffers[b].mData = own->mBuffers[b].mData;
            else if (io->mBuffers[b].mDataByteSize < bytes)
                status = kAudio_ParamError;  // a caller's buffer in another format: never overrun it
            io->mBuffers[b].mDataByteSize = bytes;
        }
        // Gives renderOutput a valid flags pointer when the caller passed none; what it writes
        // there is dropped.
        AudioUnitRenderActionFlags none = 0;
        if (status == noErr) status = renderOutput(flags ? flags : &none, *time, bus, frames, io);
    }
    // All paths after the gate was taken meet here, so it is released exactly once. Gated does not
    // fit this method, because its constructor waits.
    releaseGate();
    return status;
}

OSStatus AudioUnitBase::pullInput(UInt32 bus, AudioUnitRenderActionFlags* flags, const AudioTimeStamp& time,
                                  UInt32 frames, AudioBufferList* into) {
    // Fetches one input's audio. A connection wins over a callback when both are set, and an input
    // with neither gives kAudioUnitErr_NoConnection. bus is not checked, so callers must keep it
    // below the input count.
    const InputSource& s = mSources[bus];
    // The source is asked for its own output number, whereas the callback below is told this
    // unit's input number.
    if (s.connection) return s.connection->render(flags, &time, s.connectionBus, frames, into);
    if (s.callback.inputProc) return s.callback.inputProc(s.callback.inputProcRefCon, flags, &time, bus, frames, into);
    return kAudioUnitErr_NoConnection;
}

void AudioUnitBase::prepareInput(UInt32 bus, const AudioTimeStamp& time, UInt32 frames) {
    // Passes the prepare step to a connected unit. Inputs fed by a callback, or by nothing, have
    // none and are skipped.
    if (bus < mSources.size() && mSources[bus].connection) mSources[bus].connection->prepareRender(time, frames);
}

void AudioUnitBase::setConnectionGated(UInt32 bus, AudioUnitBase* source, UInt32 sourceBus) {
    // The caller holds the gate. A null source disconnects the input, and a callback set earlier
    // then takes effect again.
    if (bus >= mSources.size()) return;
    mSources[bus].connection = source;
    mSources[bus].connectionBus = sourceBus;
    // The input takes over the source's format only while the unit is uninitialised and only if it
    // validates. An initialised unit keeps its format, since its buffers are already laid out for
    // it.
    if (source && sourceBus < source->outputCount() && !initialized() &&
        !sameFormat(source->outputFormat(sourceBus), mInputFormats[bus]) &&
        validateFormat(kAudioUnitScope_Input, bus, source->outputFormat(sourceBus)) == noErr)
        mInputFormats[bus] = source->outputFormat(sourceBus);
}

// Clears every input that pulls from the given unit, so that pullInput cannot follow a pointer to
// it once it is gone.
void AudioUnitBase::dropSource(const AudioUnitBase* source) {
    for (auto& s : mSources)
        if (s.connection == source) s.connection = nullptr;
}

// ---- parameters ----------------------------------------------------------------------------

void AudioUnitBase::declareParameters(std::vector<ParameterSpec> specs) {
    // Replaces the whole set. A parameter that keeps its id and scope also keeps its current
    // value, because the rebuild looks it up in the old slots.
    mParameterSpecs = std::move(specs);
    rebuildParameterSlots();
}

// Lays out one slot per parameter and element of its scope; a scope other than input or output
// counts as one element. With 8 inputs, two input parameters and one global one need 2 * 8 + 1 =
// 17 slots.
void AudioUnitBase::rebuildParameterSlots() {
    size_t n = 0;
    auto elements = [this](AudioUnitScope scope) -> UInt32 {
        if (scope == kAudioUnitScope_Input) return inputCount();
        if (scope == kAudioUnitScope_Output) return outputCount();
        return 1;
    };
    for (const auto& s : mParameterSpecs) n += elements(s.scope);
    // Atomics cannot be moved or copied, so a fresh array of the final size is made and the values
    // are carried over one by one.
    std::unique_ptr<ParameterSlot[]> slots(new ParameterSlot[n]);
    size_t i = 0;
    for (const auto& s : mParameterSpecs)
        for (UInt32 e = 0; e < elements(s.scope); ++e, ++i) {
            float value = s.defaultValue;
            // This searches the old array, which is why mSlots is replaced only after the loop.
            // Elements that did not exist before keep the default.
            if (auto* old = parameterSlot(s.id, s.scope, e)) value = old->load();
            slots[i].id = s.id;
            slots[i].scope = s.scope;
            slots[i].element = e;
            slots[i].value.store(value);
        }
    mSlots = std::move(slots);
    mSlotCount = n;
}

// Finds the slot whose id, scope and element all match, or null. The pointer goes into mSlots and
// is valid only until the next rebuild.
std::atomic<float>* AudioUnitBase::parameterSlot(AudioUnitParameterID id, AudioUnitScope scope,
                                                 AudioUnitElement element) const {
    for (size_t i = 0; i < mSlotCount; ++i)
        if (mSlots[i].id == id && mSlots[i].scope == scope && mSlots[i].element == element) return &mSlots[i].value;
    return nullptr;
}

// For callers that want a plain number: an unknown parameter reads as 0, where getParameter
// reports an error.
float AudioUnitBase::parameterValue(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element) const {
    const auto* slot = parameterSlot(id, scope, element);
    return slot ? slot->load(std::memory_order_relaxed) : 0.0f;
}

OSStatus AudioUnitBase::getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                     AudioUnitParameterValue* value) {
    if (value == nullptr) return kAudio_ParamError;
    const auto* slot = parameterSlot(id, scope, element);
    if (slot == nullptr) return kAudioUnitErr_InvalidParameter;
    *value = slot->load(std::memory_order_relaxed);
    return noErr;
}

// Refuses a value outside the declared range rather than clamping it, and leaves the old one in
// place. With a range of 0 to 1, 1.5 is refused and 1 is accepted.
OSStatus AudioUnitBase::setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                     AudioUnitParameterValue value) {
    auto* slot = parameterSlot(id, scope, element);
    if (slot == nullptr) return kAudioUnitErr_InvalidParameter;
    // The test is written as a negated "inside the range" because comparisons with NaN are false:
    // value < min || value > max would let NaN through.
    for (const auto& s : mParameterSpecs)
        if (s.id == id && s.scope == scope && !(value >= s.minValue && value <= s.maxValue))
            return kAudioUnitErr_InvalidParameter;  // out of range, or not a number
    // Relaxed order is enough, since the value stands alone and no other data is published with
    // it.
    slot->store(value, std::memory_order_relaxed);
    return noErr;
}

// Appends in declaration order and does not clear ids first.
void AudioUnitBase::listParameters(AudioUnitScope scope, std::vector<AudioUnitParameterID>& ids) const {
    for (const auto& s : mParameterSpecs)
        if (s.scope == scope) ids.push_back(s.id);
}

bool AudioUnitBase::describeParameter(AudioUnitParameterID id, AudioUnitParameterInfo& info) const {
    for (const auto& s : mParameterSpecs) {
        // Only the id is compared. Where two scopes declare the same id, the first declared is the
        // one described.
        if (s.id != id) continue;
        info = AudioUnitParameterInfo{};
        // The structure was zeroed just before and at most 51 of the 52 bytes are copied, so a
        // longer name is cut and still ends in NUL.
        std::strncpy(info.name, s.name, sizeof info.name - 1);
        info.unit = s.unit;
        info.minValue = s.minValue;
        info.maxValue = s.maxValue;
        info.defaultValue = s.defaultValue;
        info.flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
        return true;
    }
    return false;
}

// ---- properties ----------------------------------------------------------------------------

OSStatus AudioUnitBase::getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                        UInt32* size, Boolean* writable) {
    UInt32 s = 0;
    Boolean w = false;
    // Null data asks the unit only for size and writability, so a unit's getUnitProperty must
    // handle null data here and a null writable pointer in getProperty.
    OSStatus status = getUnitProperty(id, scope, element, nullptr, &s, &w);
    if (status == kAudioUnitErr_InvalidProperty) {
        status = noErr;
        switch (id) {
            case kAudioUnitProperty_ClassInfo: s = sizeof(CFPropertyListRef); w = true; break;
            case kAudioUnitProperty_StreamFormat:
                // The last arm makes every scope other than input and output fail: global gives
                // kAudioUnitErr_InvalidScope, others kAudioUnitErr_InvalidElement. Element 2 of a
                // unit with two inputs also gives kAudioUnitErr_InvalidElement.
                if (scope == kAudioUnitScope_Input ? element >= inputCount()
                    : scope == kAudioUnitScope_Output ? element >= outputCount() : true)
                    return scope == kAudioUnitScope_Global ? kAudioUnitErr_InvalidScope : kAudioUnitErr_InvalidElement;
                s = sizeof(AudioStreamBasicDescription);
                w = true;
                break;
            case kAudioUnitProperty_ElementCount: s = sizeof(UInt32); w = elementCountWritable(scope); break;
            case kAudioUnitProperty_MaximumFramesPerSlice: s = sizeof(UInt32); w = true; break;
            case kAudioUnitProperty_Latency: s = sizeof(Float64); break;
            case kAudioUnitProperty_SetRenderCallback: s = sizeof(AURenderCallbackStruct); w = true; break;
            case kAudioUnitProperty_MakeConnection: s = sizeof(AudioUnitConnection); w = true; break;
            case kAudioUnitProperty_ParameterList: {
                std::vector<AudioUnitParameterID> ids;
                listParameters(scope, ids);
                // Three parameters in the scope need 3 * 4 = 12 bytes; a scope without parameters
                // gives size 0 and no error.
                s = UInt32(ids.size() * sizeof(AudioUnitParameterID));
                break;
            }
            case kAudioUnitProperty_ParameterInfo: {
                AudioUnitParameterInfo info;
                // For the parameter properties, the element argument carries the parameter id.
                if (!describeParameter(element, info)) return kAudioUnitErr_InvalidParameter;
                s = sizeof(AudioUnitParameterInfo);
                break;
            }
            case kAudioUnitProperty_ParameterValueStrings:
                // A parameter without value texts answers as if the property did not exist, as
                // getParameterText does.
                if (parameterValueStrings(element).empty()) return kAudioUnitErr_InvalidProperty;
                s = sizeof(CFArrayRef);
                break;
            case kAudioUnitProperty_ParameterStringFromValue: s = sizeof(AudioUnitParameterStringFromValue); break;
            case kAudioUnitProperty_ParameterValueFromString: s = sizeof(AudioUnitParameterValueFromString); break;
            default: return kAudioUnitErr_InvalidProperty;
        }
    } else if (status != noErr) {
        return status;
    }
    if (size) *size = s;
    if (writable) *writable = w;
    return noErr;
}

OSStatus AudioUnitBase::getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                    void* data, UInt32* size) {
    if (data == nullptr || size == nullptr) return kAudio_ParamError;
    // The unit answers first and can so replace any shared property below, for instance to report
    // a latency of its own.
    OSStatus status = getUnitProperty(id, scope, element, data, size, nullptr);
    if (status != kAudioUnitErr_InvalidProperty) return status;
    switch (id) {
        case kAudioUnitProperty_ClassInfo: return getClassInfo(data, size);
        case kAudioUnitProperty_StreamFormat: {
            if (OSStatus s = sizeCheck(*size, sizeof(AudioStreamBasicDescription))) return s;
            // A null pointer stands for a scope that has no formats, which is then told apart from
            // an element out of range.
            const std::vector<AudioStreamBasicDescription>* formats =
                scope == kAudioUnitScope_Input ? &mInputFormats : scope == kAudioUnitScope_Output ? &mOutputFormats : nullptr;
            if (formats == nullptr) return kAudioUnitErr_InvalidScope;
            if (element >= formats->size()) return kAudioUnitErr_InvalidElement;
            std::memcpy(data, &(*formats)[element], sizeof(AudioStreamBasicDescription));
            *size = sizeof(AudioStreamBasicDescription);
            return noErr;
        }
        case kAudioUnitProperty_ElementCount: {
            if (OSStatus s = sizeCheck(*size, 4)) return s;
            const UInt32 n = scope == kAudioUnitScope_Input ? inputCount() : scope == kAudioUnitScope_Output ? outputCount() : 1;
            std::memcpy(data, &n, 4);
            *size = 4;
            return noErr;
        }
        case kAudioUnitProperty_MaximumFramesPerSlice: {
            if (OSStatus s = sizeCheck(*size, 4)) return s;
            std::memcpy(data, &mMaxFrames, 4);
            *size = 4;
            return noErr;
        }
        case kAudioUnitProperty_Latency: {
            if (OSStatus s = sizeCheck(*size, 8)) return s;
            // The answer for units that add no delay.
            const Float64 zero = 0;
            std::memcpy(data, &zero, 8);
            *size = 8;
            return noErr;
        }
        case kAudioUnitProperty_SetRenderCallback: {
            if (OSStatus s = sizeCheck(*size, sizeof(AURenderCallbackStruct))) return s;
            // Global scope reads input 0, matching where setProperty stores a callback set on that
            // scope.
            const UInt32 bus = scope == kAudioUnitScope_Global ? 0 : element;
            if (bus >= mSources.size()) return kAudioUnitErr_InvalidElement;
            std::memcpy(data, &mSources[bus].callback, sizeof(AURenderCallbackStruct));
            *size = sizeof(AURenderCallbackStruct);
            return noErr;
        }
        case kAudioUnitProperty_ParameterList: {
            std::vector<AudioUnitParameterID> ids;
            listParameters(scope, ids);
            // A short buffer gets as many whole ids as fit, without an error. With three
            // parameters and 10 bytes of room, 10 / 4 = 2 ids are written and size becomes 8.
            const UInt32 n = std::min<UInt32>(UInt32(ids.size()), *size / 4);
            std::memcpy(data, ids.data(), size_t(n) * 4);
            *size = n * 4;
            return noErr;
        }
        case kAudioUnitProperty_ParameterInfo: {
            if (OSStatus s = sizeCheck(*size, sizeof(AudioUnitParameterInfo))) return s;
            AudioUnitParameterInfo info;
            if (!describeParameter(element, info)) return kAudioUnitErr_InvalidParameter;
            std::memcpy(data, &info, sizeof info);
            *size = sizeof info;
            return noErr;
        }
        case kAudioUnitProperty_ParameterValueStrings:
        case kAudioUnitProperty_ParameterStringFromValue:
        case kAudioUnitProperty_ParameterValueFromString: return getParameterText(id, element, data, size);
        default: return kAudioUnitErr_InvalidProperty;
    }
}

// Serves three properties: the list of value texts, the text for a value and the value for a text.
// The last two use one structure for request and answer, copied in, filled and copied back only on
// success.
OSStatus AudioUnitBase::getParameterText(AudioUnitPropertyID id, AudioUnitElement element, void* data, UInt32* size) {
    auto cfString = [](const std::string& text) {
        return CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8);
    };
    if (id == kAudioUnitProperty_ParameterValueStrings) {
        if (OSStatus s = sizeCheck(*size, sizeof(CFArrayRef))) return s;
        const std::vector<std::string> texts = parameterValueStrings(element);
        if (texts.empty()) return kAudioUnitErr_InvalidProperty;
        std::vector<const void*> strings;
        for (const auto& t : texts) strings.push_back(cfString(t));
        CFArrayRef array = CFArrayCreate(kCFAllocatorDefault, strings.data(), CFIndex(strings.size()), &kCFTypeArrayCallBacks);
        // The array retained each string through its callbacks, so the references from cfString
        // are dropped here. The array itself passes to the caller, who releases it.
        for (const void* s : strings) CFRelease(s);
        std::memcpy(data, &array, sizeof array);
        *size = sizeof array;
        return noErr;
    }
    if (id == kAudioUnitProperty_ParameterStringFromValue) {
        if (OSStatus s = sizeCheck(*size, sizeof(AudioUnitParameterStringFromValue))) return s;
        AudioUnitParameterStringFromValue request;
        std::memcpy(&request, data, sizeof request);
        AudioUnitParameterValue value = 0;
        // Without a value in the request, the text is made for the current value of the global
        // parameter, element 0.
        if (request.inValue)
            value = *request.inValue;
        else if (OSStatus s = getParameter(request.inParamID, kAudioUnitScope_Global, 0, &value))
            return s;
        std::string text;
        if (!parameterText(request.inParamID, value, text)) return kAudioUnitErr_InvalidProperty;
        // The new string belongs to the caller under the Create rule.
        request.outString = cfString(text);
        std::memcpy(data, &request, sizeof request);
        *size = sizeof request;
        return noErr;
    }
    if (OSStatus s = sizeCheck(*size, sizeof(AudioUnitParameterValueFromString))) return s;
    AudioUnitParameterValueFromString request;
    std::memcpy(&request, data, sizeof request);
    if (request.inString == nullptr) return kAudio_ParamError;
    // Room for the worst case in UTF-8, three bytes per UTF-16 unit, plus the NUL: a text of 5
    // units gets 5 * 3 + 1 = 16 bytes.
    std::vector<char> text(size_t(CFStringGetMaximumSizeForEncoding(CFStringGetLength(request.inString), kCFStringEncodingUTF8)) + 1);
    if (!CFStringGetCString(request.inString, text.data(), CFIndex(text.size()), kCFStringEncodingUTF8))
        return kAudio_ParamError;
    // A text that the unit cannot read as a value is an error, and the caller's structure is left
    // unchanged.
    if (!parameterValueForText(request.inParamID, text.data(), request.outValue)) return kAudioUnitErr_InvalidPropertyValue;
    std::memcpy(data, &request, sizeof request);
    *size = sizeof request;
    return noErr;
}

OSStatus AudioUnitBase::setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                    const void* data, UInt32 size) {
    if (gateHeldByThisThread()) return kAudioUnitErr_CannotDoInCurrentContext;  // from inside its own render
    // Handled before the gate is taken, so setState runs without it and a unit must itself guard
    // whatever its render shares with the state.
    if (id == kAudioUnitProperty_ClassInfo) return setClassInfo(data, size);
    // The unit's chance to take a property without the gate held. Only
    // kAudioUnitErr_InvalidProperty lets the call go on to the gated handling.
    if (OSStatus status = setUngatedProperty(id, scope, element, data, size); status != kAudioUnitErr_InvalidProperty)
        return status;
    Gated gate(*this);
    OSStatus status = setUnitProperty(id, scope, element, data, size);
    if (status != kAudioUnitErr_InvalidProperty) return status;
    switch (id) {
        case kAudioUnitProperty_StreamFormat: {
            if (data == nullptr || size < sizeof(AudioStreamBasicDescription)) return kAudio_ParamError;
            std::vector<AudioStreamBasicDescription>* formats =
                scope == kAudioUnitScope_Input ? &mInputFormats : scope == kAudioUnitScope_Output ? &mOutputFormats : nullptr;
            if (formats == nullptr) return kAudioUnitErr_InvalidScope;
            if (element >= formats->size()) return kAudioUnitErr_InvalidElement;
            AudioStreamBasicDescription format;
            std::memcpy(&format, data, sizeof format);
            // Validated before it is stored, so a refused format leaves the old one in use.
            if (OSStatus s = validateFormat(scope, element, format)) return s;
            // Setting the format already in use must not tear down and rebuild an initialised
            // unit.
            if (sameFormat((*formats)[element], format)) return noErr;
            (*formats)[element] = format;
            return reinitialiseGated();  // a running unit takes the new format between renders
        }
        case kAudioUnitProperty_ElementCount: {
            if (data == nullptr || size < 4) return kAudio_ParamError;
            UInt32 n;
            std::memcpy(&n, data, 4);
            return setElementCount(scope, n);
        }
        case kAudioUnitProperty_MaximumFramesPerSlice: {
            if (data == nullptr || size < 4) return kAudio_ParamError;
            UInt32 n;
            std::memcpy(&n, data, 4);
            // Accepts 1 to 65536 frames. The upper bound limits the memory that allocateGated
            // takes for each element.
            if (n == 0 || n > 1u << 16) return kAudioUnitErr_InvalidPropertyValue;
            if (n == mMaxFrames) return noErr;
            mMaxFrames = n;
            return reinitialiseGated();
        }
        case kAudioUnitProperty_SetRenderCallback: {
            // The global scope is taken as input element 0, as callers of the output units use it.
            if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
            const UInt32 bus = scope == kAudioUnitScope_Global ? 0 : element;
            if (bus >= mSources.size()) return kAudioUnitErr_InvalidElement;
            // Stays zeroed when data is null, which removes the callback: pullInput then finds no
            // inputProc.
            AURenderCallbackStruct cb{};
            if (data != nullptr) {
                if (size < sizeof cb) return kAudio_ParamError;
                std::memcpy(&cb, data, sizeof cb);
            }
            // No setup needs to run again, since the buffers depend on the format and not on where
            // the audio comes from.
            mSources[bus].callback = cb;
            return noErr;
        }
        case kAudioUnitProperty_MakeConnection: {
            if (data == nullptr || size < sizeof(AudioUnitConnection)) return kAudio_ParamError;
            AudioUnitConnection c;
            std::memcpy(&c, data, sizeof c);
            // Both ends are checked before anything changes. A null source skips the output check
            // and disconnects the input.
            if (c.destInputNumber >= inputCount()) return kAudioUnitErr_InvalidElement;
            auto* source = from(c.sourceAudioUnit);
            if (source && c.sourceOutputNumber >= source->outputCount()) return kAudioUnitErr_InvalidElement;
            setConnectionGated(c.destInputNumber, source, c.sourceOutputNumber);
            return noErr;
        }
        // These are known but read-only, which the caller can tell from an unknown property by the
        // error.
        case kAudioUnitProperty_ParameterList:
        case kAudioUnitProperty_ParameterInfo:
        case kAudioUnitProperty_ParameterValueStrings:
        case kAudioUnitProperty_Latency:
            return kAudioUnitErr_PropertyNotWritable;
        default: return kAudioUnitErr_InvalidProperty;
    }
}

// Called with the gate held. Any scope but input is treated as output below, so
// elementCountWritable must refuse the scopes that have no elements to resize.
OSStatus AudioUnitBase::setElementCount(AudioUnitScope scope, UInt32 count) {
    if (!elementCountWritable(scope)) return kAudioUnitErr_PropertyNotWritable;
    // The elements of an initialised unit are in use by its render and its own setup, so the count
    // is fixed until it is uninitialised.
    if (initialized()) return kAudioUnitErr_Initialized;
    if (count == 0 || count > 256) return kAudioUnitErr_InvalidPropertyValue;
    auto& formats = scope == kAudioUnitScope_Input ? mInputFormats : mOutputFormats;
    // New elements copy the format of the last existing one: going from 2 to 4, elements 2 and 3
    // take the format of element 1.
    const auto fill = formats.empty() ? canonicalFormat(44100.0, 2) : formats.back();
    formats.resize(count, fill);
    if (scope == kAudioUnitScope_Input) {
        // Formats, sources and buffers must keep equal lengths, because they are indexed by the
        // same element number. Shrinking drops the connections and callbacks of the removed
        // inputs.
        mSources.resize(count);
        mInputBuffers.resize(count);
    } else {
        mOutputBuffers.resize(count);
    }
    // The number of slots follows the element counts. Values of the elements that remain are
    // carried over.
    rebuildParameterSlots();
    return noErr;
}

// Builds a property list that identifies the unit by its three codes and, if it has state, carries
// the bytes as CFData. The dictionary is not released here: its reference passes to the caller.
OSStatus AudioUnitBase::getClassInfo(void* data, UInt32* size) {
    if (*size < sizeof(CFPropertyListRef)) return kAudio_ParamError;
    CFMutableDictionaryRef dict =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    const auto& d = description();
    putNumber(dict, "version", mComponent->version);
    // The codes are stored signed, so one with the top bit set becomes negative: 0xFFFFFFFF is
    // saved as -1. setClassInfo casts back to UInt32 and gets 0xFFFFFFFF again.
    putNumber(dict, "type", SInt32(d.componentType));
    putNumber(dict, "subtype", SInt32(d.componentSubType));
    putNumber(dict, "manufacturer", SInt32(d.componentManufacturer));
    // CFSTR strings are constants and need no release, unlike the key and data created below.
    CFStringRef nameKey = CFSTR("name");
    CFStringRef untitled = CFSTR("Untitled");
    CFDictionarySetValue(dict, nameKey, untitled);
    if (hasState()) {
        const std::vector<UInt8> bytes = state();
        CFDataRef value = CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
        CFStringRef key = CFStringCreateWithCString(nullptr, kStateKey, kCFStringEncodingUTF8);
        CFDictionarySetValue(dict, key, value);
        CFRelease(key);
        CFRelease(value);
    }
    CFPropertyListRef list = dict;
    std::memcpy(data, &list, sizeof list);
    *size = sizeof list;
    return noErr;
}

// Checks the container and all three codes before touching the unit, so a refused list changes
// nothing. The saved version is not compared.
OSStatus AudioUnitBase::setClassInfo(const void* data, UInt32 size) {
    if (data == nullptr || size < sizeof(CFPropertyListRef)) return kAudio_ParamError;
    CFPropertyListRef list;
    std::memcpy(&list, data, sizeof list);
    // Null is tested first because CFGetTypeID must not be given null.
    if (list == nullptr || CFGetTypeID(list) != CFDictionaryGetTypeID()) return kAudioUnitErr_InvalidPropertyValue;
    auto dict = static_cast<CFDictionaryRef>(list);
    const auto& d = description();
    const std::pair<const char*, OSType> codes[] = {
        {"type", d.componentType}, {"subtype", d.componentSubType}, {"manufacturer", d.componentManufacturer}};
    for (const auto& [key, code] : codes) {
        bool present = false;
        const SInt64 v = numberValue(dict, key, &present);
        if (!present || UInt32(v) != code) return kAudioUnitErr_InvalidPropertyValue;  // another unit's state
    }
    // A unit without state accepts any list that carries its codes.
    if (!hasState()) return noErr;
    CFStringRef key = CFStringCreateWithCString(nullptr, kStateKey, kCFStringEncodingUTF8);
    CFTypeRef value = CFDictionaryGetValue(dict, key);
    CFRelease(key);
    // A list without state bytes is accepted too, and the unit keeps the state it has.
    if (value == nullptr) return noErr;
    if (CFGetTypeID(value) != CFDataGetTypeID()) return kAudioUnitErr_InvalidPropertyValue;
    auto bytes = static_cast<CFDataRef>(value);
    // The bytes belong to the caller's property list, so setState must copy what it needs beyond
    // this call.
    setState(CFDataGetBytePtr(bytes), size_t(CFDataGetLength(bytes)));
    return noErr;
}

}  // namespace AudioToolboxInternal
