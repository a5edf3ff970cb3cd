#pragma once
// Internal helpers of the property handlers: checked writes of fixed-size values into the
// caller's buffer. Each answers '!siz' and logs the given text when the room is too small.

#include "core-audio/AudioHardwareBase.h"
#include "core-foundation/CFString.h"
#include "virtual-audio/DriverLog.h"

#include <cstring>
#include <vector>

namespace tva {

template <typename T>
OSStatus writeValue(UInt32 dataSize, UInt32* outDataSize, void* outData, const T& value, const char* noRoomText) {
    if (dataSize < sizeof(T)) {
        TVA_ERR(noRoomText);
        return kAudioHardwareBadPropertySizeError;
    }
    std::memcpy(outData, &value, sizeof(T));
    *outDataSize = sizeof(T);
    return kAudioHardwareNoError;
}

// A list of IDs: as many as fit, size = 4 x the number written; never fails for lack of room.
inline OSStatus writeIDList(UInt32 dataSize, UInt32* outDataSize, void* outData, const std::vector<AudioObjectID>& ids) {
    const size_t count = std::min<size_t>(ids.size(), dataSize / sizeof(AudioObjectID));
    if (count > 0) std::memcpy(outData, ids.data(), count * sizeof(AudioObjectID));
    *outDataSize = UInt32(count * sizeof(AudioObjectID));
    return kAudioHardwareNoError;
}

inline CFStringRef createString(const std::string& utf8) {
    return CFStringCreateWithCString(nullptr, utf8.c_str(), kCFStringEncodingUTF8);
}

// UTF-8 text of a string, directly when available, else converted; empty on failure.
std::string stringToUTF8(CFStringRef string, bool* ok = nullptr);

// The checks each object's handlers make before they look at the selector: the pointers they
// need ('nope' when missing) and that the call is for their own object ('!obj', logged with
// notThisObjectText, such as "not the box object").
inline OSStatus checkThisObject(bool isThisObject, const char* notThisObjectText) {
    if (isThisObject) return kAudioHardwareNoError;
    TVA_ERR(notThisObjectText);
    return kAudioHardwareBadObjectError;
}

// isSettable and getPropertyDataSize: the address and the one out pointer.
inline OSStatus checkQuery(const AudioObjectPropertyAddress* address, const void* outValue, bool isThisObject,
                           const char* notThisObjectText) {
    if (address == nullptr || outValue == nullptr) return kAudioHardwareIllegalOperationError;
    return checkThisObject(isThisObject, notThisObjectText);
}

inline OSStatus checkGet(const AudioObjectPropertyAddress* address, const UInt32* outDataSize, const void* outData,
                         bool isThisObject, const char* notThisObjectText) {
    if (address == nullptr) return kAudioHardwareIllegalOperationError;
    if (outDataSize == nullptr) {
        TVA_ERR("no place to put the return value size");
        return kAudioHardwareIllegalOperationError;
    }
    if (outData == nullptr) {
        TVA_ERR("no place to put the return value");
        return kAudioHardwareIllegalOperationError;
    }
    return checkThisObject(isThisObject, notThisObjectText);
}

inline OSStatus checkSet(const AudioObjectPropertyAddress* address, const UInt32* outNumberPropertiesChanged,
                         const AudioObjectPropertyAddress* outChanged, bool isThisObject,
                         const char* notThisObjectText) {
    if (address == nullptr) return kAudioHardwareIllegalOperationError;
    if (outNumberPropertiesChanged == nullptr) {
        TVA_ERR("no place to return the number of properties that changed");
        return kAudioHardwareIllegalOperationError;
    }
    if (outChanged == nullptr) {
        TVA_ERR("no place to return the properties that changed");
        return kAudioHardwareIllegalOperationError;
    }
    return checkThisObject(isThisObject, notThisObjectText);
}

// The data of a set: '!siz' with wrongSizeText unless it is exactly `size` bytes, 'nope' when the
// pointer is missing.
inline OSStatus checkSetData(UInt32 dataSize, const void* data, UInt32 size, const char* wrongSizeText) {
    if (dataSize != size) {
        TVA_ERR(wrongSizeText);
        return kAudioHardwareBadPropertySizeError;
    }
    if (data == nullptr) {
        TVA_ERR("no data to set");
        return kAudioHardwareIllegalOperationError;
    }
    return kAudioHardwareNoError;
}

constexpr AudioObjectPropertyAddress globalAddress(AudioObjectPropertySelector selector) {
    return {selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
}

}  // namespace tva
