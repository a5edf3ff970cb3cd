/*
 * Answers the audio server's property calls for one box object. Each query passes a shared check,
 * looks its selector up in one table and is then handled by kind: object list, string or 32-bit
 * number. Setting has its own switch and hands back the addresses of the properties that changed.
 * The acquired state and the device list live in VirtualDevice, whose state mutex also guards the
 * box's name. The plug-in is held weakly, so owner and manufacturer have fallbacks for when it is
 * gone.
 */
#include "virtual-audio/Box.h"

#include "dispatch/Dispatch.h"
#include "virtual-audio/DriverLog.h"
#include "virtual-audio/Plugin.h"
#include "virtual-audio/PropertyData.h"
#include "virtual-audio/VirtualDevice.h"

#include <cstdio>

namespace tva {

namespace {
const char* const kNotTheBox = "not the box object";
}

// Returns an empty string for null input and for a failed conversion; ok, which may be null, tells
// these apart from a string that really is empty.
std::string stringToUTF8(CFStringRef string, bool* ok) {
    if (ok) *ok = string != nullptr;
    if (string == nullptr) return {};
    // This pointer is null whenever the string has no UTF-8 storage to expose directly, which is
    // normal and leads to the copying path below.
    if (const char* direct = CFStringGetCStringPtr(string, kCFStringEncodingUTF8)) return direct;
    const CFIndex maxSize = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8);
    if (maxSize != kCFNotFound) {
        // The size is the worst case plus one byte for the terminator: three characters may need 9
        // bytes, so the buffer has 10.
        std::string buffer(size_t(maxSize) + 1, '\0');
        if (CFStringGetCString(string, buffer.data(), CFIndex(buffer.size()), kCFStringEncodingUTF8)) {
            // Cuts the unused tail off; without this the name would carry trailing zero bytes and
            // compare unequal to the same text.
            buffer.resize(std::char_traits<char>::length(buffer.c_str()));
            return buffer;
        }
    }
    if (ok) *ok = false;
    return {};
}

Box::Box(AudioObjectID objectID, SInt16 index, const char* name) : mObjectID(objectID), mIndex(index), mName(name) {}

// Takes no lock itself, so the caller must hold the state mutex, as setBoxPropertyData does. A
// null name empties the stored one.
void Box::updateName(CFStringRef name) { mName = stringToUTF8(name); }

// Returns a copy made under the lock, so the caller can use it after a rename. The mutex is
// recursive, so a thread already holding it may call this.
std::string Box::name() const {
    std::lock_guard<std::recursive_mutex> lock(VirtualDevice::stateMutex());
    return mName;
}

CFStringRef Box::createBoxUID() const {
    // The fixed part is 31 characters and a 16-bit index takes at most 6, so the text and its
    // terminator fit in 64 bytes.
    char uid[64];
    // The index is the only varying part, so boxes need different indexes to have different UIDs.
    std::snprintf(uid, sizeof uid, "com.norvane.virtual-device-box:%d", int(mIndex));
    return createString(uid);
}

CFStringRef Box::createModelName() const { return createString(name()); }

// Gives 0, the unknown object ID, for a null or foreign UID. The UID string is built anew for the
// comparison and must be released on both outcomes.
AudioObjectID Box::objectIDForBoxUID(CFStringRef uid) const {
    if (uid == nullptr) return 0;
    CFStringRef own = createBoxUID();
    const bool equal = CFStringCompare(uid, own, 0) == kCFCompareEqualTo;
    CFRelease(own);
    return equal ? mObjectID : 0;
}

namespace {

// One supported property: whether it can be set, and the message logged when the caller's buffer
// is too small for its value.
struct BoxSelector {
    AudioObjectPropertySelector selector;
    bool settable;
    const char* noRoom;
};

// The existence, settable, size and read calls all consult this table, so a property absent here
// is unknown to them. A settable entry also needs a case in setBoxPropertyData, and a new string
// property must be added to isStringSelector. Owned objects have no message because their empty
// answer needs no room.
const BoxSelector kBoxSelectors[] = {
    {kAudioObjectPropertyBaseClass, false, "not enough space for the return value of kAudioObjectPropertyBaseClass for the box"},
    {kAudioObjectPropertyClass, false, "not enough space for the return value of kAudioObjectPropertyClass for the box"},
    {kAudioObjectPropertyOwner, false, "not enough space for the return value of kAudioObjectPropertyOwner for the box"},
    {kAudioObjectPropertyName, true, "not enough space for the return value of kAudioObjectPropertyName for the box"},
    {kAudioObjectPropertyModelName, false, "not enough space for the return value of kAudioObjectPropertyModelName for the box"},
    {kAudioObjectPropertyManufacturer, false, "not enough space for the return value of kAudioObjectPropertyManufacturer for the box"},
    {kAudioObjectPropertyOwnedObjects, false, ""},
    {kAudioObjectPropertyIdentify, true, "not enough space for the return value of kAudioObjectPropertyIdentify for the box"},
    {kAudioObjectPropertySerialNumber, false, "not enough space for the return value of kAudioObjectPropertySerialNumber for the box"},
    {kAudioObjectPropertyFirmwareVersion, false, "not enough space for the return value of kAudioObjectPropertyFirmwareVersion for the box"},
    {kAudioBoxPropertyBoxUID, false, "not enough space for the return value of kAudioBoxPropertyBoxUID for the box"},
    {kAudioDevicePropertyTransportType, false, "not enough space for the return value of kAudioDevicePropertyTransportType for the box"},
    {kAudioBoxPropertyHasAudio, false, "not enough space for the return value of kAudioBoxPropertyHasAudio for the box"},
    {kAudioBoxPropertyHasVideo, false, "not enough space for the return value of kAudioBoxPropertyHasVideo for the box"},
    {kAudioBoxPropertyHasMIDI, false, "not enough space for the return value of kAudioBoxPropertyHasMIDI for the box"},
    {kAudioBoxPropertyIsProtected, false, "not enough space for the return value of kAudioBoxPropertyIsProtected for the box"},
    {kAudioBoxPropertyAcquired, true, "not enough space for the return value of kAudioBoxPropertyAcquired for the box"},
    {kAudioBoxPropertyAcquisitionFailed, false, "not enough space for the return value of kAudioBoxPropertyAcquisitionFailed for the box"},
    {kAudioBoxPropertyDeviceList, false, "not enough space for the return value of kAudioBoxPropertyDeviceList for the box"},
};

const BoxSelector* findSelector(AudioObjectPropertySelector selector) {
    for (const auto& s : kBoxSelectors)
        if (s.selector == selector) return &s;
    return nullptr;
}

// Separates pointer-sized string values from 32-bit ones, for both the reported size and the read;
// a string left out would be announced as 4 bytes.
bool isStringSelector(AudioObjectPropertySelector s) {
    return s == kAudioObjectPropertyName || s == kAudioObjectPropertyModelName ||
           s == kAudioObjectPropertyManufacturer || s == kAudioObjectPropertySerialNumber ||
           s == kAudioObjectPropertyFirmwareVersion || s == kAudioBoxPropertyBoxUID;
}

}  // namespace

bool Box::hasBoxProperty(AudioObjectID objectID, pid_t, const AudioObjectPropertyAddress* address) const {
    // A null address or another object's ID simply means no here, where the other calls return an
    // error status.
    return address != nullptr && objectID == mObjectID && findSelector(address->mSelector) != nullptr;
}

OSStatus Box::isBoxPropertySettable(AudioObjectID objectID, pid_t, const AudioObjectPropertyAddress* address,
                                    Boolean* outIsSettable) const {
    // Success is 0, so a nonzero status ends the call before the address or the output is used.
    if (OSStatus status = checkQuery(address, outIsSettable, objectID == mObjectID, kNotTheBox)) return status;
    const BoxSelector* s = findSelector(address->mSelector);
    if (s == nullptr) return kAudioHardwareUnknownPropertyError;
    *outIsSettable = s->settable;
    return kAudioHardwareNoError;
}

OSStatus Box::getBoxPropertyDataSize(AudioObjectID objectID, pid_t, const AudioObjectPropertyAddress* address, UInt32,
                                     const void*, UInt32* outDataSize) const {
    if (OSStatus status = checkQuery(address, outDataSize, objectID == mObjectID, kNotTheBox)) return status;
    const BoxSelector* s = findSelector(address->mSelector);
    if (s == nullptr) return kAudioHardwareUnknownPropertyError;
    // Lists have a size that varies: two devices give 2 x 4 = 8 bytes while the box is acquired,
    // and 0 once it is not.
    if (s->selector == kAudioObjectPropertyOwnedObjects)
        *outDataSize = 0;
    else if (s->selector == kAudioBoxPropertyDeviceList)
        *outDataSize = VirtualDevice::isBoxAcquired() ? UInt32(VirtualDevice::deviceList().size() * sizeof(AudioObjectID)) : 0;
    else
        *outDataSize = isStringSelector(s->selector) ? sizeof(CFStringRef) : sizeof(UInt32);
    return kAudioHardwareNoError;
}

OSStatus Box::getBoxPropertyData(AudioObjectID objectID, pid_t, const AudioObjectPropertyAddress* address, UInt32,
                                 const void*, UInt32 dataSize, UInt32* outDataSize, void* outData) const {
    if (OSStatus status = checkGet(address, outDataSize, outData, objectID == mObjectID, kNotTheBox)) return status;
    const BoxSelector* s = findSelector(address->mSelector);
    if (s == nullptr) return kAudioHardwareUnknownPropertyError;

    if (s->selector == kAudioObjectPropertyOwnedObjects) {
        *outDataSize = 0;
        return kAudioHardwareNoError;
    }
    if (s->selector == kAudioBoxPropertyDeviceList) {
        // An unacquired box offers no devices, and this succeeds even with a zero-sized buffer
        // because nothing is written to it.
        if (!VirtualDevice::isBoxAcquired()) {
            *outDataSize = 0;
            return kAudioHardwareNoError;
        }
        if (dataSize < sizeof(AudioObjectID)) {
            TVA_ERR(s->noRoom);
            return kAudioHardwareBadPropertySizeError;
        }
        return writeIDList(dataSize, outDataSize, outData, VirtualDevice::deviceList());
    }
    if (isStringSelector(s->selector)) {
        // Checked before the string is created, so a short buffer leaves no reference behind to
        // release.
        if (dataSize < sizeof(CFStringRef)) {
            TVA_ERR(s->noRoom);
            return kAudioHardwareBadPropertySizeError;
        }
        CFStringRef value = nullptr;
        switch (s->selector) {
        case kAudioObjectPropertyName:
        case kAudioObjectPropertyModelName: value = createModelName(); break;  // both under the state lock
        case kAudioObjectPropertyManufacturer: {
            // Locking the weak pointer keeps the plug-in alive for the duration of the call; if it
            // has already gone, the manufacturer is empty.
            auto plugin = mPlugin.lock();
            value = plugin ? plugin->copyManufacturer() : createString("");
            break;
        }
        case kAudioObjectPropertySerialNumber: value = createString("00000001"); break;
        case kAudioObjectPropertyFirmwareVersion: value = createString("1.0"); break;
        default: value = createBoxUID(); break;
        }
        // Core Audio leaves the release of string values to the reader, so each case above has to
        // supply a reference that can be given away.
        return writeValue(dataSize, outDataSize, outData, value, s->noRoom);
    }
    // The remaining properties are class IDs, object IDs, codes or flags, all 32 bits wide, so one
    // variable serves them.
    UInt32 value = 0;
    switch (s->selector) {
    case kAudioObjectPropertyBaseClass: value = kAudioObjectClassID; break;
    case kAudioObjectPropertyClass: value = kAudioBoxClassID; break;
    case kAudioObjectPropertyOwner: {
        auto plugin = mPlugin.lock();
        // Without a plug-in the owner is 0, the unknown object.
        value = plugin ? plugin->objectID() : 0;
        break;
    }
    case kAudioDevicePropertyTransportType: value = kAudioDeviceTransportTypeVirtual; break;
    case kAudioBoxPropertyHasAudio: value = 1; break;
    case kAudioBoxPropertyAcquired: value = VirtualDevice::isBoxAcquired() ? 1 : 0; break;
    default: value = 0; break;  // identify, video, MIDI, protected, acquisition failed
    }
    return writeValue(dataSize, outDataSize, outData, value, s->noRoom);
}

// Changes one property and lists what changed in outChanged, which has room for two addresses. The
// count is zeroed first, so an early error or a set without effect reports no change.
OSStatus Box::setBoxPropertyData(AudioObjectID objectID, pid_t, const AudioObjectPropertyAddress* address, UInt32,
                                 const void*, UInt32 dataSize, const void* data, UInt32* outNumberPropertiesChanged,
                                 AudioObjectPropertyAddress outChanged[2]) {
    if (OSStatus status = checkSet(address, outNumberPropertiesChanged, outChanged, objectID == mObjectID, kNotTheBox))
        return status;
    *outNumberPropertiesChanged = 0;
    switch (address->mSelector) {
    case kAudioBoxPropertyAcquired: {
        if (OSStatus status =
                checkSetData(dataSize, data, sizeof(UInt32), "wrong size for the data for kAudioBoxPropertyAcquired"))
            return status;
        UInt32 value;
        std::memcpy(&value, data, sizeof value);
        // Any nonzero value means acquire. The change is reported only when VirtualDevice answers
        // true.
        if (VirtualDevice::boxAcquiredChanged(value != 0)) {
            outChanged[0] = globalAddress(kAudioBoxPropertyAcquired);
            // The device list depends on the acquired state, as the read above shows, so clients
            // holding the old list must be told as well.
            outChanged[1] = globalAddress(kAudioBoxPropertyDeviceList);
            *outNumberPropertiesChanged = 2;
        }
        return kAudioHardwareNoError;
    }
    case kAudioObjectPropertyIdentify: {
        TVA_INF("The identify property has been set on the Box implemented by the driver.");
        // Only the size is examined: the value itself is not read, and a set of 0 acts like a set
        // of 1.
        if (dataSize != sizeof(UInt32)) {
            TVA_ERR("wrong size for the data for kAudioObjectPropertyIdentify");
            return kAudioHardwareBadPropertySizeError;
        }
        // The block captures the ID by value rather than this, so it does not depend on the box
        // object still existing when it runs.
        const AudioObjectID boxID = mObjectID;
        // The delay is 2,000,000,000 ns, or 2 seconds. The block runs on a global queue, so this
        // call returns at once and the identify notification follows later from another thread.
        dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 2000000000LL),
                       dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [boxID] {
                           const AudioObjectPropertyAddress identify = globalAddress(kAudioObjectPropertyIdentify);
                           VirtualDevice::propertiesChanged(boxID, 1, &identify);
                       });
        return kAudioHardwareNoError;
    }
    case kAudioObjectPropertyName: {
        if (dataSize != sizeof(CFStringRef)) {
            TVA_ERR("wrong size for the data for kAudioObjectPropertyName");
            return kAudioHardwareBadPropertySizeError;
        }
        {
            // Held across both the update and the store, so another thread cannot rename the box
            // in between and leave the stored name different from mName.
            std::lock_guard<std::recursive_mutex> lock(VirtualDevice::stateMutex());
            if (data != nullptr) {
                CFStringRef name = nullptr;
                // The data holds a string reference, not characters, so the pointer is copied out;
                // memcpy avoids assuming that the buffer is aligned.
                std::memcpy(&name, data, sizeof name);
                updateName(name);
                // Kept so that the name survives a restart of the audio server.
                CFStringRef stored = createString(mName);
                VirtualDevice::storeBoxName(stored);
                // Balances the createString above; the reference belongs to this block until
                // storeBoxName has returned.
                CFRelease(stored);
            }
        }
        outChanged[0] = globalAddress(kAudioObjectPropertyName);
        *outNumberPropertiesChanged = 1;
        return kAudioHardwareNoError;
    }
    // Read-only properties end here too, with the same status as selectors missing from the table.
    default: return kAudioHardwareUnknownPropertyError;
    }
}

}  // namespace tva
