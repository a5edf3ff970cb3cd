/*
 * Runs an audio effect through a plug-in's C function table, or passes the input through when
 * there is no table. The constructor registers for the plug-in's parameter changes and notes which
 * parameters may not be set; onInitialize() checks the rates, allocates the planar buffer and
 * prepares the plug-in, and renderOutput() relies on that for each slice. Optional table entries
 * are tested before the call. parameterCount() is 0 without a table, so checking an id against it
 * also guards the uses of mTable that follow.
 */
#include "audio-toolbox/PlugInUnit.h"

#include "audio-toolbox/ParameterNotices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace AudioToolboxInternal {

AudioUnitBase* PlugInUnit::create(Component* component, const AudioComponentPlugInInterface* table, OSStatus* status) {
    AudioComponentPlugInInstance* instance = nullptr;
    if (table != nullptr) {
        instance = table->open();
        // A table whose open() gives no instance is a failure. A null table is not: the unit is
        // then built with a null instance and hands its input on.
        if (instance == nullptr) {
            *status = kAudioUnitErr_FailedInitialization;
            return nullptr;
        }
    }
    *status = noErr;
    return new PlugInUnit(component, table, instance);
}

// Takes over the instance: the destructor closes it through the table, so the caller must not
// close it too.
AudioUnitBase* PlugInUnit::adopt(Component* component, const AudioComponentPlugInInterface* table,
                                 AudioComponentPlugInInstance* instance) {
    return new PlugInUnit(component, table, instance);
}

PlugInUnit::PlugInUnit(Component* component, const AudioComponentPlugInInterface* table,
                       AudioComponentPlugInInstance* instance)
    : AudioUnitBase(component, 1, 1), mTable(table), mInstance(instance) {
    if (mTable && mTable->setParameterListener) mTable->setParameterListener(mInstance, &PlugInUnit::plugInChanged, this);
    const UInt32 count = parameterCount();
    // Sized once, from the count at construction. Should the plug-in report more parameters later,
    // their ids lie past the end and setParameter() asks the plug-in about them instead.
    mNotSettable.resize(count);
    for (UInt32 i = 0; i < count; ++i) mNotSettable[i] = plugInsOwn(i);
}

bool PlugInUnit::plugInsOwn(AudioUnitParameterID id) const {
    AudioComponentPlugInParameterInfo own{};
    // A parameter without a description, as with a table below version 2, counts as settable.
    return plugInInfo(id, own) && (own.flags & (AUDIO_COMPONENT_PARAMETER_READ_ONLY | AUDIO_COMPONENT_PARAMETER_HIDDEN));
}

PlugInUnit::~PlugInUnit() {
    if (mTable && mInstance) {
        // The listener goes before the instance is closed: its context is this unit, and a change
        // reported later would reach an object being destroyed.
        if (mTable->setParameterListener) mTable->setParameterListener(mInstance, nullptr, nullptr);
        mTable->close(mInstance);
    }
}

void PlugInUnit::plugInChanged(void* context, uint32_t index, float value) {
    auto* unit = static_cast<PlugInUnit*>(context);
    ParameterNotices::unitChanged({unit->handle(), index, kAudioUnitScope_Global, 0}, value);
}

UInt32 PlugInUnit::parameterCount() const {
    return mTable && mTable->parameterCount ? mTable->parameterCount(mInstance) : 0;
}

OSStatus PlugInUnit::validateFormat(AudioUnitScope scope, AudioUnitElement element,
                                    const AudioStreamBasicDescription& format) {
    if (!isSupportedFormat(format)) return kAudioUnitErr_FormatNotSupported;
    (void)element;
    // Both sides run at one rate: the plug-in is prepared for it.
    const auto& other = scope == kAudioUnitScope_Input ? mOutputFormats[0] : mInputFormats[0];
    // Before initialization the sides may differ, so a caller can change them one after the other;
    // onInitialize() refuses a mismatch that remains. Once initialized, a new rate on one side is
    // refused: with both at 48000, an input format of 44100 fails.
    if (initialized() && format.mSampleRate != other.mSampleRate) return kAudioUnitErr_FormatNotSupported;
    return noErr;
}

OSStatus PlugInUnit::onInitialize() {
    const UInt32 channels = mOutputFormats[0].mChannelsPerFrame;
    if (mInputFormats[0].mSampleRate != mOutputFormats[0].mSampleRate) return kAudioUnitErr_FormatNotSupported;
    // Room for the largest slice is made here so that rendering need not allocate. The channel
    // count is the output's; readPlanar() fits an input with another count to it.
    mPlanar.allocate(channels, maxFrames());
    if (mTable && mTable->prepare &&
        mTable->prepare(mInstance, mOutputFormats[0].mSampleRate, maxFrames(), channels) != 0)
        return kAudioUnitErr_FailedInitialization;
    return noErr;
}

OSStatus PlugInUnit::renderOutput(AudioUnitRenderActionFlags* flags, const AudioTimeStamp& time, UInt32,
                                  UInt32 frames, AudioBufferList* out) {
    AudioBufferList* list = mInputBuffers[0].list(frames);
    const OSStatus status = pullInput(0, flags, time, frames, list);
    if (status != noErr) return status;
    const UInt32 channels = mOutputFormats[0].mChannelsPerFrame;
    readPlanar(mInputFormats[0], list, frames, mPlanar.planes(), channels);
    // A plug-in with setBypass is still called while bypassed, since the setting was handed to it.
    // Otherwise mBypass skips process(), and the samples just read go out unprocessed.
    const bool ownBypass = mTable == nullptr || mTable->setBypass == nullptr;
    if (mTable && mTable->process && !(ownBypass && mBypass.load(std::memory_order_relaxed))) {
        mTable->process(mInstance, mPlanar.planes(), channels, frames);
    }
    writePlanar(mPlanar.planes(), channels, mOutputFormats[0], out, frames);
    return noErr;
}

OSStatus PlugInUnit::getUnitProperty(AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement, void* data,
                                     UInt32* size, Boolean* writable) {
    if (id != kAudioUnitProperty_BypassEffect) return kAudioUnitErr_InvalidProperty;
    // A null data pointer asks for the size and writability alone.
    if (data == nullptr) {
        *size = 4;
        if (writable) *writable = true;
        return noErr;
    }
    if (*size < 4) return kAudio_ParamError;
    const UInt32 value = mTable && mTable->getBypass ? UInt32(mTable->getBypass(mInstance) != 0) : mBypass.load();
    std::memcpy(data, &value, 4);
    *size = 4;
    return noErr;
}

OSStatus PlugInUnit::setUnitProperty(AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement, const void* data,
                                     UInt32 size) {
    if (id != kAudioUnitProperty_BypassEffect) return kAudioUnitErr_InvalidProperty;
    if (data == nullptr || size < 4) return kAudio_ParamError;
    UInt32 value;
    std::memcpy(&value, data, 4);
    if (mTable && mTable->setBypass)
        mTable->setBypass(mInstance, value ? 1 : 0);
    else
        mBypass.store(value ? 1 : 0);
    return noErr;
}

std::vector<UInt8> PlugInUnit::state() {
    // Needs a table with getState, which hasState() tests. The first call, without a buffer, gives
    // the size and the second fills the bytes; min() lets the second answer shorten the vector but
    // not lengthen it past what was allocated.
    std::vector<UInt8> bytes(mTable->getState(mInstance, nullptr, 0));
    if (!bytes.empty()) bytes.resize(std::min(bytes.size(), mTable->getState(mInstance, bytes.data(), bytes.size())));
    return bytes;
}

void PlugInUnit::setState(const UInt8* bytes, size_t size) {
    if (mTable->setState) mTable->setState(mInstance, bytes, size);
}

void PlugInUnit::listParameters(AudioUnitScope scope, std::vector<AudioUnitParameterID>& ids) const {
    if (scope != kAudioUnitScope_Global) return;
    for (UInt32 i = 0; i < parameterCount(); ++i) {
        AudioComponentPlugInParameterInfo own{};
        // Skipping a hidden parameter does not renumber the rest, since ids are positions: of
        // three parameters with the second hidden, 0 and 2 are listed. Read-only ones stay in the
        // list.
        if (plugInInfo(i, own) && (own.flags & AUDIO_COMPONENT_PARAMETER_HIDDEN)) continue;
        ids.push_back(i);
    }
}

bool PlugInUnit::describeParameter(AudioUnitParameterID id, AudioUnitParameterInfo& info) const {
    if (id >= parameterCount()) return false;
    info = AudioUnitParameterInfo{};
    if (mTable->parameterName) mTable->parameterName(mInstance, id, info.name, sizeof info.name);
    // Ends the name even if the plug-in filled the whole array; without parameterName it stays
    // empty from the reset above.
    info.name[sizeof info.name - 1] = 0;
    info.unit = kAudioUnitParameterUnit_Generic;
    info.minValue = 0.0f;
    info.maxValue = 1.0f;
    info.defaultValue = 0.0f;
    info.flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
    AudioComponentPlugInParameterInfo own{};
    if (plugInInfo(id, own)) {
        // A default outside 0 to 1, or NaN, fails this test and leaves 0.
        if (own.defaultValue >= 0.0f && own.defaultValue <= 1.0f) info.defaultValue = own.defaultValue;
        if (own.flags & AUDIO_COMPONENT_PARAMETER_BOOLEAN) info.unit = kAudioUnitParameterUnit_Boolean;
        if (own.flags & (AUDIO_COMPONENT_PARAMETER_READ_ONLY | AUDIO_COMPONENT_PARAMETER_HIDDEN))
            info.flags = kAudioUnitParameterFlag_IsReadable;
    }
    if (mTable->interfaceVersion >= 2 && mTable->parameterText) info.flags |= kAudioUnitParameterFlag_ValuesHaveStrings;
    return true;
}

bool PlugInUnit::plugInInfo(AudioUnitParameterID id, AudioComponentPlugInParameterInfo& info) const {
    if (mTable == nullptr || mTable->interfaceVersion < 2 || mTable->parameterInfo == nullptr || id >= parameterCount())
        return false;
    // Cleared first, so fields the plug-in leaves alone read as zero, and so that nothing from the
    // caller's earlier use remains.
    info = AudioComponentPlugInParameterInfo{};
    if (mTable->parameterInfo(mInstance, id, &info) != 0) return false;
    info.unit[sizeof info.unit - 1] = 0;
    return true;
}

std::vector<std::string> PlugInUnit::parameterValueStrings(AudioUnitParameterID id) const {
    AudioComponentPlugInParameterInfo own{};
    // Switches get no list, nor do parameters with fewer than two steps; the upper bound limits
    // the calls into the plug-in.
    if (!plugInInfo(id, own) || (own.flags & AUDIO_COMPONENT_PARAMETER_BOOLEAN) || own.stepCount < 2 ||
        own.stepCount > 1024)
        return {};
    std::vector<std::string> texts;
    // Both ends count, so there is one text more than steps: a stepCount of 4 asks for 0, 0.25,
    // 0.5, 0.75 and 1. One missing text drops the whole list, since a text's place in it stands
    // for its step.
    for (uint32_t k = 0; k <= own.stepCount; ++k) {
        std::string text;
        if (!parameterText(id, float(k) / float(own.stepCount), text)) return {};
        texts.push_back(text);
    }
    return texts;
}

bool PlugInUnit::parameterText(AudioUnitParameterID id, AudioUnitParameterValue value, std::string& text) const {
    if (mTable == nullptr || mTable->interfaceVersion < 2 || mTable->parameterText == nullptr || id >= parameterCount())
        return false;
    char buffer[128];
    mTable->parameterText(mInstance, id, std::clamp(value, 0.0f, 1.0f), buffer, sizeof buffer);
    buffer[sizeof buffer - 1] = 0;
    text = buffer;
    AudioComponentPlugInParameterInfo own{};
    // A number "-6.0" with the unit "dB" becomes "-6.0 dB". An empty text gets no unit, so that it
    // still counts as no text below.
    if (!text.empty() && plugInInfo(id, own) && own.unit[0]) text += std::string(" ") + own.unit;
    return !text.empty();
}

bool PlugInUnit::parameterValueForText(AudioUnitParameterID id, const std::string& text,
                                       AudioUnitParameterValue& value) const {
    if (mTable == nullptr || mTable->interfaceVersion < 2 || mTable->parameterValueForText == nullptr ||
        id >= parameterCount())
        return false;
    // The unit may be typed after the number, as it is shown.
    std::string plain = text;
    AudioComponentPlugInParameterInfo own{};
    const std::string unit = plugInInfo(id, own) ? std::string(own.unit) : std::string();
    // Undoes what parameterText() appends: "-6.0 dB" loses "dB", then the trailing space, and the
    // plug-in parses "-6.0". The unit must match exactly, including case; otherwise the text goes
    // on with it.
    if (!unit.empty() && plain.size() >= unit.size() && plain.compare(plain.size() - unit.size(), unit.size(), unit) == 0)
        plain.erase(plain.size() - unit.size());
    while (!plain.empty() && plain.back() == ' ') plain.pop_back();
    float normalised = 0;
    // The self-comparison is false for NaN alone, which clamp() would let through.
    if (mTable->parameterValueForText(mInstance, id, plain.c_str(), &normalised) != 0 || !(normalised == normalised))
        return false;
    value = std::clamp(normalised, 0.0f, 1.0f);
    return true;
}

OSStatus PlugInUnit::getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement,
                                  AudioUnitParameterValue* value) {
    if (value == nullptr) return kAudio_ParamError;
    if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    if (id >= parameterCount() || mTable->getParameter == nullptr) return kAudioUnitErr_InvalidParameter;
    *value = mTable->getParameter(mInstance, id);
    return noErr;
}

OSStatus PlugInUnit::setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement,
                                  AudioUnitParameterValue value) {
    if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    if (id >= parameterCount() || mTable->setParameter == nullptr) return kAudioUnitErr_InvalidParameter;
    // Written as a negated range test so that NaN is refused along with values outside 0 to 1.
    if (!(value >= 0.0f && value <= 1.0f)) return kAudioUnitErr_InvalidParameter;
    // The cached answer avoids a call to the plug-in for its description; plugInsOwn() serves just
    // the ids beyond the cache.
    if (id < mNotSettable.size() ? bool(mNotSettable[id]) : plugInsOwn(id))
        return kAudioUnitErr_InvalidParameter;  // the plug-in's own to change
    mTable->setParameter(mInstance, id, value);
    return noErr;
}

}  // namespace AudioToolboxInternal
