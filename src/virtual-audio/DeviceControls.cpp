// Streams and controls of a device: the one stream format, the volume and mute controls.
#include "virtual-audio/Device.h"

#include "virtual-audio/DriverLog.h"
#include "virtual-audio/PropertyData.h"
#include "virtual-audio/VirtualDevice.h"

#include <cmath>
#include <cstdio>

namespace tva {

namespace {

// Logs which property did not fit and hands back the size error, so a getter can refuse a short
// buffer with a single return. The text is cut off at the end of the 200-byte buffer, never
// written past it.
OSStatus noRoom(const char* propertyName, const char* objectName) {
    char text[200];
    std::snprintf(text, sizeof text, "not enough space for the return value of %s for the %s", propertyName, objectName);
    TVA_ERR(text);
    return kAudioHardwareBadPropertySizeError;
}

// Serves as the list of supported stream properties as well as log text: nullptr means unknown,
// and the stream has, settable, size and get methods all decide by it. A selector added here
// without its own cases elsewhere is accepted at once and reported as a four-byte value of 0,
// because the defaults in getStreamPropertyDataSize and getStreamPropertyData catch it.
const char* streamPropertyName(AudioObjectPropertySelector s) {
    switch (s) {
    case kAudioObjectPropertyBaseClass: return "kAudioObjectPropertyBaseClass";
    case kAudioObjectPropertyClass: return "kAudioObjectPropertyClass";
    case kAudioObjectPropertyOwner: return "kAudioObjectPropertyOwner";
    case kAudioObjectPropertyOwnedObjects: return "kAudioObjectPropertyOwnedObjects";
    case kAudioStreamPropertyIsActive: return "kAudioStreamPropertyIsActive";
    case kAudioStreamPropertyDirection: return "kAudioStreamPropertyDirection";
    case kAudioStreamPropertyTerminalType: return "kAudioStreamPropertyTerminalType";
    case kAudioStreamPropertyStartingChannel: return "kAudioStreamPropertyStartingChannel";
    case kAudioStreamPropertyLatency: return "kAudioStreamPropertyLatency";
    case kAudioStreamPropertyVirtualFormat: return "kAudioStreamPropertyVirtualFormat";
    case kAudioStreamPropertyPhysicalFormat: return "kAudioStreamPropertyPhysicalFormat";
    case kAudioStreamPropertyAvailableVirtualFormats: return "kAudioStreamPropertyAvailableVirtualFormats";
    case kAudioStreamPropertyAvailablePhysicalFormats: return "kAudioStreamPropertyAvailablePhysicalFormats";
    default: return nullptr;
    }
}

// Supplies names for log text only; unlike streamPropertyName it does not decide what is
// supported. That is up to isCommonControlSelector, isVolumeSelector and hasControlProperty, so a
// new control property has to be added there as well as here, or noRoom would be given a null
// name.
const char* controlPropertyName(AudioObjectPropertySelector s) {
    switch (s) {
    case kAudioObjectPropertyBaseClass: return "kAudioObjectPropertyBaseClass";
    case kAudioObjectPropertyClass: return "kAudioObjectPropertyClass";
    case kAudioObjectPropertyOwner: return "kAudioObjectPropertyOwner";
    case kAudioObjectPropertyOwnedObjects: return "kAudioObjectPropertyOwnedObjects";
    case kAudioControlPropertyScope: return "kAudioControlPropertyScope";
    case kAudioControlPropertyElement: return "kAudioControlPropertyElement";
    case kAudioLevelControlPropertyScalarValue: return "kAudioLevelControlPropertyScalarValue";
    case kAudioLevelControlPropertyDecibelValue: return "kAudioLevelControlPropertyDecibelValue";
    case kAudioLevelControlPropertyDecibelRange: return "kAudioLevelControlPropertyDecibelRange";
    case kAudioLevelControlPropertyConvertScalarToDecibels: return "kAudioLevelControlPropertyConvertScalarToDecibels";
    case kAudioLevelControlPropertyConvertDecibelsToScalar: return "kAudioLevelControlPropertyConvertDecibelsToScalar";
    case kAudioBooleanControlPropertyValue: return "kAudioBooleanControlPropertyValue";
    default: return nullptr;
    }
}

// Selectors that a volume control answers on top of the common ones. Being listed here does not
// make a property settable: the decibel range and the two conversions are read-only.
bool isVolumeSelector(AudioObjectPropertySelector s) {
    switch (s) {
    case kAudioLevelControlPropertyScalarValue:
    case kAudioLevelControlPropertyDecibelValue:
    case kAudioLevelControlPropertyDecibelRange:
    case kAudioLevelControlPropertyConvertScalarToDecibels:
    case kAudioLevelControlPropertyConvertDecibelsToScalar: return true;
    default: return false;
    }
}

// Selectors that volume and mute controls answer alike; hasControlProperty accepts them before it
// looks at the object type.
bool isCommonControlSelector(AudioObjectPropertySelector s) {
    switch (s) {
    case kAudioObjectPropertyBaseClass:
    case kAudioObjectPropertyClass:
    case kAudioObjectPropertyOwner:
    case kAudioObjectPropertyOwnedObjects:
    case kAudioControlPropertyScope:
    case kAudioControlPropertyElement: return true;
    default: return false;
    }
}

}  // namespace

// Fills in the format that the getters report and setStreamPropertyData demands field by field, so
// a change here needs the same change in the checks there. Only the rate varies between callers:
// the current format passes mSampleRate, the available format passes kSampleRate. A null pointer
// is ignored.
void Device::setupAudioStreamBasicDescription(AudioStreamBasicDescription* d, Float64 rate) {
    if (d == nullptr) return;
    d->mSampleRate = rate;
    d->mFormatID = kAudioFormatLinearPCM;
    d->mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
    // Linear PCM has one frame in a packet, so the packet and frame sizes are the same number.
    d->mBytesPerPacket = kBytesPerFrame;
    d->mFramesPerPacket = 1;
    d->mBytesPerFrame = kBytesPerFrame;
    // The copy loop in readInputData handles exactly two samples per frame, so kChannels cannot be
    // changed on its own.
    d->mChannelsPerFrame = kChannels;
    d->mBitsPerChannel = 32;
    d->mReserved = 0;
}

// Maps the slider position to decibels along a square curve, after clamping it to 0..1. A scalar
// of 0.5 gives 0.25 of the span, a quarter of the way up from kMinDecibels; 0 gives kMinDecibels
// and 1 gives kMaxDecibels.
Float32 Device::scalarToDecibels(Float32 scalar) {
    if (scalar < 0.0f) scalar = 0.0f;
    if (scalar > 1.0f) scalar = 1.0f;
    return scalar * scalar * (kMaxDecibels - kMinDecibels) + kMinDecibels;
}

// Inverse of scalarToDecibels, so the two curves have to be changed together. A level a quarter of
// the way up the range gives sqrt(0.25) = 0.5. Clamping first keeps the argument of the square
// root within 0..1; a level below kMinDecibels would otherwise make it negative and yield NaN.
Float32 Device::decibelsToScalar(Float32 decibels) {
    if (decibels < kMinDecibels) decibels = kMinDecibels;
    if (decibels > kMaxDecibels) decibels = kMaxDecibels;
    return std::sqrt((decibels - kMinDecibels) / (kMaxDecibels - kMinDecibels));
}

// Folds volume and mute into the one factor that the IO methods multiply samples by. The caller
// must hold the state mutex, since mVolumeScalar and mMute are read here; the result goes into an
// atomic so that writeOutputData and readInputData can load it without that mutex.
void Device::updateGainLocked() {
    // Only the slot of the device's own direction counts. A control change in the other scope is
    // stored but leaves the gain as it was.
    const size_t slot = scopeSlot(mDirection);
    const Float32 scalar = mVolumeScalar[slot];
    // Mute and a scalar of 0 give true silence, where the decibel formula would still leave the
    // small factor that belongs to kMinDecibels. At the other end full volume gives exactly 1.0,
    // which writeOutputData tests for in order to copy samples with memcpy. In between the factor
    // is 10^(dB/20), so -20 dB gives 0.1.
    Float32 gain = 0.0f;
    if (!mMute[slot] && scalar > 0.0f)
        gain = scalar >= 1.0f ? 1.0f : Float32(std::pow(10.0, double(scalarToDecibels(scalar)) / 20.0));
    mGain.store(gain);
}

// Streams

bool Device::hasStreamProperty(const OwnedObject& object, const AudioObjectPropertyAddress* address) const {
    // Only the object type and the selector are looked at; the scope and element of the address
    // play no part.
    return address != nullptr && object.type() == OwnedObject::Stream && streamPropertyName(address->mSelector) != nullptr;
}

OSStatus Device::isStreamPropertySettable(const OwnedObject& object, const AudioObjectPropertyAddress* address,
                                          Boolean* outIsSettable) const {
    if (object.type() != OwnedObject::Stream) {
        TVA_ERR("not a stream object");
        return kAudioHardwareBadObjectError;
    }
    const AudioObjectPropertySelector s = address->mSelector;
    // An unknown selector is refused before *outIsSettable is written. Both format properties
    // count as settable although setStreamPropertyData accepts just the one layout: a client may
    // set the format as long as it asks for that one.
    if (streamPropertyName(s) == nullptr) return kAudioHardwareUnknownPropertyError;
    *outIsSettable =
        s == kAudioStreamPropertyIsActive || s == kAudioStreamPropertyVirtualFormat || s == kAudioStreamPropertyPhysicalFormat;
    return kAudioHardwareNoError;
}

// The sizes given here have to agree with what getStreamPropertyData writes, as a caller may size
// its buffer by them.
OSStatus Device::getStreamPropertyDataSize(const OwnedObject& object, const AudioObjectPropertyAddress* address,
                                           UInt32* outDataSize) const {
    if (object.type() != OwnedObject::Stream) {
        TVA_ERR("not a stream object");
        return kAudioHardwareBadObjectError;
    }
    switch (address->mSelector) {
    // A stream owns no objects, so the list is empty and takes no bytes.
    case kAudioObjectPropertyOwnedObjects: *outDataSize = 0; break;
    case kAudioStreamPropertyVirtualFormat:
    case kAudioStreamPropertyPhysicalFormat: *outDataSize = sizeof(AudioStreamBasicDescription); break;
    // The list of available formats has exactly one entry, so its size is that of a single
    // element.
    case kAudioStreamPropertyAvailableVirtualFormats:
    case kAudioStreamPropertyAvailablePhysicalFormats: *outDataSize = sizeof(AudioStreamRangedDescription); break;
    default:
        // The known selectors left over are class IDs, an object ID, flags and counts, all held in
        // a UInt32.
        if (streamPropertyName(address->mSelector) == nullptr) return kAudioHardwareUnknownPropertyError;
        *outDataSize = sizeof(UInt32);
        break;
    }
    return kAudioHardwareNoError;
}

OSStatus Device::getStreamPropertyData(const OwnedObject& object, const AudioObjectPropertyAddress* address,
                                       UInt32 dataSize, UInt32* outDataSize, void* outData) const {
    if (object.type() != OwnedObject::Stream) {
        TVA_ERR("not a stream object");
        return kAudioHardwareBadObjectError;
    }
    const AudioObjectPropertySelector s = address->mSelector;
    const char* name = streamPropertyName(s);
    // Tested before any size, so that an unknown selector with a short buffer is reported as
    // unknown and not as a size error.
    if (name == nullptr) return kAudioHardwareUnknownPropertyError;
    const bool input = object.getScope() == kAudioObjectPropertyScopeInput;
    switch (s) {
    case kAudioObjectPropertyOwnedObjects: *outDataSize = 0; return kAudioHardwareNoError;
    case kAudioStreamPropertyVirtualFormat:
    case kAudioStreamPropertyPhysicalFormat: {
        if (dataSize < sizeof(AudioStreamBasicDescription)) return noRoom(name, "stream");
        AudioStreamBasicDescription format{};
        {
            // The lock covers only the read of mSampleRate into the local copy; writing to the
            // caller's buffer happens after it is released.
            std::lock_guard<std::recursive_mutex> lock(VirtualDevice::stateMutex());
            setupAudioStreamBasicDescription(&format, mSampleRate);
        }
        return writeValue(dataSize, outDataSize, outData, format, "");
    }
    case kAudioStreamPropertyAvailableVirtualFormats:
    case kAudioStreamPropertyAvailablePhysicalFormats: {
        // These properties are lists, so a buffer too short for the single entry gets an empty
        // list and success, unlike the single-value properties, which fail through noRoom.
        if (dataSize < sizeof(AudioStreamRangedDescription)) {
            *outDataSize = 0;
            return kAudioHardwareNoError;
        }
        AudioStreamRangedDescription ranged{};
        setupAudioStreamBasicDescription(&ranged.mFormat, kSampleRate);
        // Minimum and maximum are equal, which offers one fixed rate and not a span. Both come
        // from a constant, so no lock is taken.
        ranged.mSampleRateRange = {kSampleRate, kSampleRate};
        return writeValue(dataSize, outDataSize, outData, ranged, "");
    }
    default: break;
    }
    // From here on the value is a UInt32, so one size check covers all remaining selectors.
    if (dataSize < sizeof(UInt32)) return noRoom(name, "stream");
    UInt32 value = 0;
    switch (s) {
    case kAudioObjectPropertyBaseClass: value = kAudioObjectClassID; break;
    case kAudioObjectPropertyClass: value = kAudioStreamClassID; break;
    // The owner of a stream is this device.
    case kAudioObjectPropertyOwner: value = mObjectID; break;
    case kAudioStreamPropertyIsActive: {
        std::lock_guard<std::recursive_mutex> lock(VirtualDevice::stateMutex());
        value = mStreamActive[scopeSlot(object.getScope())] ? 1 : 0;
        break;
    }
    // Core Audio expects 1 for an input stream and 0 for an output stream.
    case kAudioStreamPropertyDirection: value = input ? 1 : 0; break;
    case kAudioStreamPropertyTerminalType:
        value = input ? kAudioStreamTerminalTypeMicrophone : kAudioStreamTerminalTypeSpeaker;
        break;
    // Core Audio counts device channels from 1, so this is the first channel.
    case kAudioStreamPropertyStartingChannel: value = 1; break;
    default: value = 0; break;  // latency
    }
    return writeValue(dataSize, outDataSize, outData, value, "");
}

// Changes are reported to the caller through outChanged and its count. The count is written only
// when a stored value really changed; after an error or a set to the same value the caller's own
// starting number stands.
OSStatus Device::setStreamPropertyData(const OwnedObject& object, const AudioObjectPropertyAddress* address,
                                       UInt32 dataSize, const void* data, UInt32* outNumberPropertiesChanged,
                                       AudioObjectPropertyAddress outChanged[2]) {
    if (object.type() != OwnedObject::Stream) {
        TVA_ERR("not a stream object");
        return kAudioHardwareBadObjectError;
    }
    switch (address->mSelector) {
    case kAudioStreamPropertyIsActive: {
        // A status other than 0 means the check failed and is passed on; kAudioHardwareNoError is
        // 0.
        if (OSStatus status =
                checkSetData(dataSize, data, sizeof(UInt32), "wrong size for the data for kAudioStreamPropertyIsActive"))
            return status;
        UInt32 value;
        // Copied out bytewise because the data is an untyped pointer, so nothing is assumed about
        // its alignment.
        std::memcpy(&value, data, sizeof value);
        std::lock_guard<std::recursive_mutex> lock(VirtualDevice::stateMutex());
        // This is a reference into shared state, so it may be used only while the lock above is
        // held.
        bool& active = mStreamActive[scopeSlot(object.getScope())];
        // Any non-zero number means active. Setting 7 on a stream that is already active is
        // therefore no change, and nothing is reported.
        if (active != (value != 0)) {
            active = value != 0;
            outChanged[0] = globalAddress(kAudioStreamPropertyIsActive);
            *outNumberPropertiesChanged = 1;
        }
        return kAudioHardwareNoError;
    }
    // The virtual and the physical format are one and the same here, so both selectors share this
    // path, and the log texts name the physical one for both.
    case kAudioStreamPropertyVirtualFormat:
    case kAudioStreamPropertyPhysicalFormat: {
        if (OSStatus status = checkSetData(dataSize, data, sizeof(AudioStreamBasicDescription),
                                           "wrong size for the data for kAudioStreamPropertyPhysicalFormat"))
            return status;
        AudioStreamBasicDescription f;
        std::memcpy(&f, data, sizeof f);
        struct Check {
            bool ok;
            const char* text;
        };
        // All conditions are worked out when the table is built; the loop then logs the first one
        // that failed, in this order, and returns. The flags must match exactly, so a request with
        // an additional flag set is refused too.
        const Check checks[] = {
            {f.mFormatID == kAudioFormatLinearPCM, "unsupported format ID for kAudioStreamPropertyPhysicalFormat"},
            {f.mFormatFlags == (kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked),
             "unsupported format flags for kAudioStreamPropertyPhysicalFormat"},
            {f.mBytesPerPacket == kBytesPerFrame, "unsupported bytes per packet for kAudioStreamPropertyPhysicalFormat"},
            {f.mFramesPerPacket == 1, "unsupported frames per packet for kAudioStreamPropertyPhysicalFormat"},
            {f.mBytesPerFrame == kBytesPerFrame, "unsupported bytes per frame for kAudioStreamPropertyPhysicalFormat"},
            {f.mChannelsPerFrame == kChannels, "unsupported channels per frame for kAudioStreamPropertyPhysicalFormat"},
            {f.mBitsPerChannel == 32, "unsupported bits per channel for kAudioStreamPropertyPhysicalFormat"},
        };
        for (const auto& check : checks) {
            if (!check.ok) {
                TVA_ERR(check.text);
                return kAudioDeviceUnsupportedFormatError;
            }
        }
        // The rate is judged apart from the layout and fails with a different status. Passing it
        // stores nothing: this path never alters mSampleRate and reports no changed property,
        // which is why it needs no lock.
        if (!validateSampleRate(f.mSampleRate)) {
            TVA_ERR("unsupported sample rate for kAudioStreamPropertyPhysicalFormat");
            return kAudioHardwareIllegalOperationError;
        }
        return kAudioHardwareNoError;  // the format in use
    }
    default: return kAudioHardwareUnknownPropertyError;
    }
}

// Controls

bool Device::hasControlProperty(const OwnedObject& object, const AudioObjectPropertyAddress* address) const {
    if (address == nullptr) return false;
    const AudioObjectPropertySelector s = address->mSelector;
    // Common selectors pass for whatever object is given. Below, an object that is not a volume
    // control is taken to be the mute control, as in the other control methods, so callers must
    // send only control objects here.
    if (isCommonControlSelector(s)) return true;
    if (object.type() == OwnedObject::VolumeControl) return isVolumeSelector(s);
    return s == kAudioBooleanControlPropertyValue;
}

OSStatus Device::isControlPropertySettable(const OwnedObject& object, const AudioObjectPropertyAddress* address,
                                           Boolean* outIsSettable) const {
    // Also turns away a null address, so it has to come before address->mSelector is read.
    if (!hasControlProperty(object, address)) return kAudioHardwareUnknownPropertyError;
    const AudioObjectPropertySelector s = address->mSelector;
    // The decibel value is settable as well as the scalar; setControlPropertyData converts it and
    // stores the scalar.
    if (object.type() == OwnedObject::VolumeControl)
        *outIsSettable = s == kAudioLevelControlPropertyScalarValue || s == kAudioLevelControlPropertyDecibelValue;
    else
        *outIsSettable = s == kAudioBooleanControlPropertyValue;
    return kAudioHardwareNoError;
}

OSStatus Device::getControlPropertyDataSize(const OwnedObject& object, const AudioObjectPropertyAddress* address,
                                            UInt32* outDataSize) const {
    if (!hasControlProperty(object, address)) return kAudioHardwareUnknownPropertyError;
    switch (address->mSelector) {
    case kAudioObjectPropertyOwnedObjects: *outDataSize = 0; break;
    case kAudioLevelControlPropertyDecibelRange: *outDataSize = sizeof(AudioValueRange); break;
    // Float32 and UInt32 are both four bytes, so one size serves volume, decibels, mute, IDs and
    // the conversions.
    default: *outDataSize = sizeof(UInt32); break;
    }
    return kAudioHardwareNoError;
}

OSStatus Device::getControlPropertyData(const OwnedObject& object, const AudioObjectPropertyAddress* address,
                                        UInt32 dataSize, UInt32* outDataSize, void* outData) const {
    // Checks the selector against the type of the control, so a volume property asked of a mute
    // control ends here and the cases below need not test the type again.
    if (!hasControlProperty(object, address)) return kAudioHardwareUnknownPropertyError;
    const AudioObjectPropertySelector s = address->mSelector;
    const bool volume = object.type() == OwnedObject::VolumeControl;
    const char* objectName = volume ? "volume control" : "mute control";
    const char* name = controlPropertyName(s);
    const size_t slot = scopeSlot(object.getScope());
    switch (s) {
    case kAudioObjectPropertyOwnedObjects: *outDataSize = 0; return kAudioHardwareNoError;
    case kAudioLevelControlPropertyDecibelRange:
        // The range is a pair of Float64, 16 bytes, so it needs its own check; the four-byte check
        // below would let too small a buffer through.
        if (dataSize < sizeof(AudioValueRange)) return noRoom(name, objectName);
        return writeValue(dataSize, outDataSize, outData, AudioValueRange{kMinDecibels, kMaxDecibels}, "");
    default: break;
    }
    // This also guards the two conversion cases, which read a four-byte input from outData before
    // they write their answer.
    if (dataSize < sizeof(UInt32)) return noRoom(name, objectName);
    switch (s) {
    // The base class is the general kind, level or boolean, and the class below it is the specific
    // one, volume or mute.
    case kAudioObjectPropertyBaseClass:
        return writeValue(dataSize, outDataSize, outData, UInt32(volume ? kAudioLevelControlClassID : kAudioBooleanControlClassID), "");
    case kAudioObjectPropertyClass:
        return writeValue(dataSize, outDataSize, outData, UInt32(volume ? kAudioVolumeControlClassID : kAudioMuteControlClassID), "");
    case kAudioObjectPropertyOwner: return writeValue(dataSize, outDataSize, outData, mObjectID, "");
    case kAudioControlPropertyScope: return writeValue(dataSize, outDataSize, outData, object.getScope(), "");
    case kAudioControlPropertyElement: return writeValue(dataSize, outDataSize, outData, UInt32(0), "");
    case kAudioLevelControlPropertyScalarValue: {
        std::lock_guard<std::recursive_mutex> lock(VirtualDevice::stateMutex());
        return writeValue(dataSize, outDataSize, outData, mVolumeScalar[slot], "");
    }
    case kAudioLevelControlPropertyDecibelValue: {
        std::lock_guard<std::recursive_mutex> lock(VirtualDevice::stateMutex());
        // Only the scalar is stored; the decibel value is worked out anew on each read with the
        // curve of scalarToDecibels. The clamp is left out because setControlPropertyData stores
        // nothing outside 0..1.
        const Float32 scalar = mVolumeScalar[slot];
        return writeValue(dataSize, outDataSize, outData, scalar * scalar * (kMaxDecibels - kMinDecibels) + kMinDecibels, "");
    }
    // For the conversions outData is input and output at once: the caller puts in the value to
    // convert and finds the result in its place. The input has to be copied out before writeValue
    // overwrites it. The volume of the device is neither read nor changed.
    case kAudioLevelControlPropertyConvertScalarToDecibels: {
        Float32 value;
        std::memcpy(&value, outData, sizeof value);
        return writeValue(dataSize, outDataSize, outData, scalarToDecibels(value), "");
    }
    case kAudioLevelControlPropertyConvertDecibelsToScalar: {
        Float32 value;
        std::memcpy(&value, outData, sizeof value);
        // A request outside the range converts as its nearest end: anything below kMinDecibels
        // gives a scalar of 0, anything above kMaxDecibels gives 1.
        value = std::min(std::max(value, kMinDecibels), kMaxDecibels);
        std::memcpy(outData, &value, sizeof value);  // the clamped value first
        return writeValue(dataSize, outDataSize, outData, decibelsToScalar(value), "");
    }
    case kAudioBooleanControlPropertyValue: {
        std::lock_guard<std::recursive_mutex> lock(VirtualDevice::stateMutex());
        return writeValue(dataSize, outDataSize, outData, UInt32(mMute[slot] ? 1 : 0), "");
    }
    default: return kAudioHardwareUnknownPropertyError;
    }
}

OSStatus Device::setControlPropertyData(const OwnedObject& object, const AudioObjectPropertyAddress* address,
                                        UInt32 dataSize, const void* data, UInt32* outNumberPropertiesChanged,
                                        AudioObjectPropertyAddress outChanged[2]) {
    const AudioObjectPropertySelector s = address->mSelector;
    const size_t slot = scopeSlot(object.getScope());
    // The type and the selector must match together. A mismatch, such as the mute value on a
    // volume control, or a read-only property falls through both blocks to the unknown-property
    // error at the end.
    if (object.type() == OwnedObject::VolumeControl &&
        (s == kAudioLevelControlPropertyScalarValue || s == kAudioLevelControlPropertyDecibelValue)) {
        if (OSStatus status = checkSetData(dataSize, data, sizeof(Float32),
                                           s == kAudioLevelControlPropertyScalarValue
                                               ? "wrong size for the data for kAudioLevelControlPropertyScalarValue"
                                               : "wrong size for the data for kAudioLevelControlPropertyDecibelValue"))
            return status;
        Float32 value;
        std::memcpy(&value, data, sizeof value);
        // Either form of input ends as a scalar in 0..1. NaN is replaced first because min and max
        // would let it through, and a stored NaN compares unequal to everything, so each later
        // set, even of the same value, would count as a change.
        Float32 scalar;
        if (s == kAudioLevelControlPropertyScalarValue)
            scalar = std::isnan(value) ? 0.0f : std::min(std::max(value, 0.0f), 1.0f);
        else
            scalar = decibelsToScalar(std::isnan(value) ? kMinDecibels : value);
        std::lock_guard<std::recursive_mutex> lock(VirtualDevice::stateMutex());
        // Setting the value already stored skips both the new gain and the change report.
        if (mVolumeScalar[slot] != scalar) {
            mVolumeScalar[slot] = scalar;
            // Must follow the store above, since it reads mVolumeScalar back, and must stay under
            // the lock.
            updateGainLocked();
            // Scalar and decibels are two views of one stored number, so a change to either is
            // reported for both. This fills the two places outChanged has.
            outChanged[0] = globalAddress(kAudioLevelControlPropertyScalarValue);
            outChanged[1] = globalAddress(kAudioLevelControlPropertyDecibelValue);
            *outNumberPropertiesChanged = 2;
        }
        return kAudioHardwareNoError;
    }
    if (object.type() != OwnedObject::VolumeControl && s == kAudioBooleanControlPropertyValue) {
        if (OSStatus status =
                checkSetData(dataSize, data, sizeof(UInt32), "wrong size for the data for kAudioBooleanControlPropertyValue"))
            return status;
        UInt32 value;
        std::memcpy(&value, data, sizeof value);
        std::lock_guard<std::recursive_mutex> lock(VirtualDevice::stateMutex());
        if (mMute[slot] != (value != 0)) {
            // Mute is kept apart from the volume: mVolumeScalar is untouched, so clearing mute
            // brings back the earlier gain when updateGainLocked recomputes it.
            mMute[slot] = value != 0;
            updateGainLocked();
            outChanged[0] = globalAddress(kAudioBooleanControlPropertyValue);
            *outNumberPropertiesChanged = 1;
        }
        return kAudioHardwareNoError;
    }
    return kAudioHardwareUnknownPropertyError;
}

}  // namespace tva
