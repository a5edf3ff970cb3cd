/*
 * Lets a host drive a version-3 audio unit through the version-2 calls of AudioUnitBase. Creation
 * builds the unit from its factory and copies its bus formats and slice size into the base;
 * initialising hands the input formats and slice size back, allocates and keeps the render block.
 * Rendering calls that block, which fetches its input through a pull block leading back to this
 * unit's inputs. Parameters, bypass and state are read from and written to the wrapped unit
 * directly, with no copy here.
 */
#include "audio-toolbox/Version3Unit.h"

#include <cstring>

namespace AudioToolboxInternal {

// The unique_ptr owns the new unit at once, so one that arrives together with an error is
// destroyed here. A null unit without an error is reported as a failed initialisation. The bus
// counts are read before the unit is moved away, because the base class takes them in its
// constructor.
AudioUnitBase* Version3Unit::create(Component* component, Version3Factory factory, OSStatus* status) {
    OSStatus error = noErr;
    std::unique_ptr<AUAudioUnit> unit(factory(component->description, 0, &error));
    if (unit == nullptr || error != noErr) {
        *status = error != noErr ? error : OSStatus(kAudioUnitErr_FailedInitialization);
        return nullptr;
    }
    const UInt32 inputs = unit->inputBusses() ? unit->inputBusses()->count() : 0;
    const UInt32 outputs = unit->outputBusses() ? unit->outputBusses()->count() : 0;
    *status = noErr;
    return new Version3Unit(component, std::move(unit), inputs, outputs);
}

Version3Unit::Version3Unit(Component* component, std::unique_ptr<AUAudioUnit> unit, UInt32 inputs, UInt32 outputs)
    : AudioUnitBase(component, inputs, outputs), mUnit(std::move(unit)) {
    for (UInt32 i = 0; i < inputs; ++i) mInputFormats[i] = *(*mUnit->inputBusses())[i]->format().streamDescription();
    for (UInt32 i = 0; i < outputs; ++i) mOutputFormats[i] = *(*mUnit->outputBusses())[i]->format().streamDescription();
    setMaxFrames(mUnit->maximumFramesToRender());
    if (auto* tree = mUnit->parameterTree()) tree->setAnnouncedUnit(handle());
    // The block captures this and is handed out only for the length of a render call. Negative
    // buses are refused before the cast to UInt32, which could otherwise wrap one onto a valid
    // number.
    mPullInput = [this](AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, AUAudioFrameCount frames,
                        long bus, AudioBufferList* list) -> AUAudioUnitStatus {
        if (bus < 0 || UInt32(bus) >= inputCount() || time == nullptr) return kAudioUnitErr_InvalidElement;
        return pullInput(UInt32(bus), flags, *time, frames, list);
    };
}

// Releases the render resources itself: once this destructor has finished, the base class can no
// longer reach the override of onUninitialize(). The tree lets go of the handle first, while the
// handle still exists.
Version3Unit::~Version3Unit() {
    if (auto* tree = mUnit->parameterTree()) tree->setAnnouncedUnit(nullptr);
    if (mUnit->renderResourcesAllocated()) mUnit->deallocateRenderResources();
}

// Gives null for scopes other than input and output, which validateFormat() turns into an invalid
// element error.
AUAudioUnitBus* Version3Unit::bus(AudioUnitScope scope, AudioUnitElement element) const {
    AUAudioUnitBusArray* array = scope == kAudioUnitScope_Input    ? mUnit->inputBusses()
                                 : scope == kAudioUnitScope_Output ? mUnit->outputBusses()
                                                                   : nullptr;
    return array ? (*array)[element] : nullptr;
}

OSStatus Version3Unit::validateFormat(AudioUnitScope scope, AudioUnitElement element,
                                      const AudioStreamBasicDescription& format) {
    AUAudioUnitBus* b = bus(scope, element);
    if (b == nullptr) return kAudioUnitErr_InvalidElement;
    if (!isSupportedFormat(format)) return kAudioUnitErr_FormatNotSupported;
    const AVAudioFormat wanted(format);
    // Tested before the initialised state, so setting the format already in use succeeds even on
    // an initialised unit.
    if (wanted == b->format()) return noErr;
    // Formats go to the class while nothing is allocated; an initialised unit refuses changes.
    if (initialized()) return kAudioUnitErr_Initialized;
    OSStatus error = noErr;
    return b->setFormat(wanted, &error) ? OSStatus(noErr) : error;
}

OSStatus Version3Unit::onInitialize() {
    // The graph may have set formats directly on a connection; the class gets them here.
    for (UInt32 i = 0; i < inputCount(); ++i) {
        AUAudioUnitBus* b = bus(kAudioUnitScope_Input, i);
        const AVAudioFormat f(mInputFormats[i]);
        if (!(f == b->format()) && !b->setFormat(f)) return kAudioUnitErr_FormatNotSupported;
    }
    // Resources left from an earlier allocation are released first, and the slice size is set
    // before allocating, since an audio unit sizes its buffers by it at that moment.
    if (mUnit->renderResourcesAllocated()) mUnit->deallocateRenderResources();
    mUnit->setMaximumFramesToRender(maxFrames());
    OSStatus error = noErr;
    if (!mUnit->allocateRenderResources(&error)) return error != noErr ? error : OSStatus(kAudioUnitErr_FailedInitialization);
    // Fetched only after a successful allocation and kept, so that renderOutput() need not ask the
    // unit for it in each cycle.
    mRenderBlock = mUnit->internalRenderBlock();
    return noErr;
}

void Version3Unit::onUninitialize() {
    if (mUnit->renderResourcesAllocated()) mUnit->deallocateRenderResources();
    // With the block empty, a later render returns kAudioUnitErr_Uninitialized, unless the bypass
    // branch answers first.
    mRenderBlock = nullptr;
}

OSStatus Version3Unit::renderOutput(AudioUnitRenderActionFlags* flags, const AudioTimeStamp& time, UInt32 bus,
                                    UInt32 frames, AudioBufferList* out) {
    // Bypass pulls input 0 straight into the output list without running the unit's block. The
    // pull gets flags of its own, so what the source sets in them does not reach the caller. A
    // unit without inputs has nothing to pass through and renders as usual.
    if (mUnit->shouldBypassEffect() && inputCount() > 0) {
        AudioUnitRenderActionFlags none = 0;
        return pullInput(0, &none, time, frames, out);
    }
    if (!mRenderBlock) return kAudioUnitErr_Uninitialized;
    // Input 0 alone decides. Without a source the unit gets an empty block, by which it can tell
    // that there is no input. Both arms of the conditional are members of one type, so it yields a
    // reference and copies no block; a nullptr arm would make a temporary in the render path.
    const bool connected = inputCount() > 0 && hasInputSource(0);
    return mRenderBlock(flags, &time, frames, long(bus), out, nullptr, connected ? mPullInput : mNoInput);
}

OSStatus Version3Unit::getUnitProperty(AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement, void* data,
                                       UInt32* size, Boolean* writable) {
    if (id != kAudioUnitProperty_BypassEffect) return kAudioUnitErr_InvalidProperty;
    // Null data asks only for the size and whether the property can be written.
    if (data == nullptr) {
        *size = 4;
        if (writable) *writable = true;
        return noErr;
    }
    if (*size < 4) return kAudio_ParamError;
    const UInt32 value = mUnit->shouldBypassEffect() ? 1 : 0;
    std::memcpy(data, &value, 4);
    *size = 4;
    return noErr;
}

OSStatus Version3Unit::setUnitProperty(AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement, const void* data,
                                       UInt32 size) {
    if (id != kAudioUnitProperty_BypassEffect) return kAudioUnitErr_InvalidProperty;
    if (data == nullptr || size < 4) return kAudio_ParamError;
    UInt32 value;
    // Copied bytewise because the caller's pointer need not be aligned for a UInt32.
    std::memcpy(&value, data, 4);
    mUnit->setShouldBypassEffect(value != 0);
    return noErr;
}

AUParameter* Version3Unit::parameter(AudioUnitParameterID id) const {
    AUParameterTree* tree = mUnit->parameterTree();
    return tree ? tree->parameterWithAddress(id) : nullptr;
}

void Version3Unit::listParameters(AudioUnitScope scope, std::vector<AudioUnitParameterID>& ids) const {
    AUParameterTree* tree = mUnit->parameterTree();
    if (scope != kAudioUnitScope_Global || tree == nullptr) return;
    // The 64-bit address is narrowed to the 32-bit id, so an address must fit 32 bits for
    // parameter() to find it again.
    for (const auto& p : tree->allParameters()) ids.push_back(AudioUnitParameterID(p->address()));
}

bool Version3Unit::describeParameter(AudioUnitParameterID id, AudioUnitParameterInfo& info) const {
    const AUParameter* p = parameter(id);
    if (p == nullptr) return false;
    info = AudioUnitParameterInfo{};
    // The structure was zeroed just before, so copying at most one byte less than the field keeps
    // the name terminated.
    std::strncpy(info.name, p->displayName().c_str(), sizeof info.name - 1);
    info.unit = p->unit();
    info.minValue = p->minValue();
    info.maxValue = p->maxValue();
    info.defaultValue = p->value();
    // Both name flags are removed because the string field stays null: a caller must neither read
    // nor release it.
    info.flags = p->flags() & ~(kAudioUnitParameterFlag_HasCFNameString | kAudioUnitParameterFlag_CFNameRelease);
    return true;
}

OSStatus Version3Unit::getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement,
                                    AudioUnitParameterValue* value) {
    if (value == nullptr) return kAudio_ParamError;
    if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    const AUParameter* p = parameter(id);
    if (p == nullptr) return kAudioUnitErr_InvalidParameter;
    *value = p->value();
    return noErr;
}

OSStatus Version3Unit::setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement,
                                    AudioUnitParameterValue value) {
    if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    AUParameter* p = parameter(id);
    if (p == nullptr) return kAudioUnitErr_InvalidParameter;
    p->setValueFromHost(value);
    return noErr;
}

// State: (address, value) pairs of every parameter, 12 bytes each, native endian.
std::vector<UInt8> Version3Unit::state() {
    std::vector<UInt8> bytes;
    // The tree is used unchecked. hasState() is false for a unit without one, so callers must ask
    // it first.
    for (const auto& p : mUnit->parameterTree()->allParameters()) {
        const AUParameterAddress address = p->address();
        const AUValue value = p->value();
        const auto* a = reinterpret_cast<const UInt8*>(&address);
        const auto* v = reinterpret_cast<const UInt8*>(&value);
        bytes.insert(bytes.end(), a, a + sizeof address);
        bytes.insert(bytes.end(), v, v + sizeof value);
    }
    return bytes;
}

void Version3Unit::setState(const UInt8* bytes, size_t size) {
    constexpr size_t kPair = sizeof(AUParameterAddress) + sizeof(AUValue);
    // An incomplete pair at the end is ignored: of 30 bytes, the pairs at 0 and 12 are read, and
    // 24 + 12 exceeds 30. Addresses the tree does not know are skipped, and parameters absent from
    // the state keep their values. The second pair's address starts at byte 12, which is not
    // 8-byte aligned, hence the memcpy.
    for (size_t at = 0; at + kPair <= size; at += kPair) {
        AUParameterAddress address;
        AUValue value;
        std::memcpy(&address, bytes + at, sizeof address);
        std::memcpy(&value, bytes + at + sizeof address, sizeof value);
        if (AUParameter* p = mUnit->parameterTree()->parameterWithAddress(address)) p->setValueFromHost(value);
    }
}

}  // namespace AudioToolboxInternal
