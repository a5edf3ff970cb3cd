/*
 * Creates and destroys Core Audio aggregate devices that join two devices, and lists the devices
 * that have output streams. Creation first removes a device with the same UID, found by asking the
 * system directly, then describes the new one in a dictionary. Removal by UID and the existence
 * test instead search a new array from CreateInputDeviceArray, so they see only devices with
 * output streams at that moment. Both ways of removal end in DestroyAggregateDevice. No state is
 * kept between calls; Core Foundation objects obtained from a Create or copy function here belong
 * to the caller, who releases them.
 */
#include "mixing-engine/NVTSAggreateAudioDeviceManager.h"

#include "core-foundation/CFArray.h"
#include "core-foundation/CFDictionary.h"
#include "core-foundation/CFNumber.h"
#include "portable-core/log/DebugPrint.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
NPL_DBG_MODULE("NVTSAggreateAudioDeviceManager");

constexpr char kDeviceUIDKey[] = "deviceUID";
constexpr char kDeviceNameKey[] = "deviceName";
constexpr char kDeviceManufacturerKey[] = "deviceManufacturer";
constexpr char kDeviceIDKey[] = "deviceID";

// Matters most for the stream configuration: with the output scope a device reports only its
// output buffers, which is how CreateInputDeviceArray tells outputs from pure inputs.
AudioObjectPropertyAddress outputAddress(AudioObjectPropertySelector selector)
{
    return {selector, kAudioObjectPropertyScopeOutput, kAudioObjectPropertyElementMain};
}

// The caller owns the result and must release it. It is null when the bytes are not valid UTF-8,
// so callers test it before use.
CFStringRef makeString(const std::string& text)
{
    return CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
}

std::string utf8(CFStringRef string)
{
    // Dictionary lookups give null for a missing key, so null is accepted here and reads as an
    // empty text.
    if (string == nullptr)
        return {};
    // The direct pointer is only a shortcut: Core Foundation may return null for a perfectly good
    // string, depending on how it is stored, and the text then has to be copied out.
    if (const char* direct = CFStringGetCStringPtr(string, kCFStringEncodingUTF8))
        return direct;
    // The maximum size leaves out the terminating zero, hence the extra byte. If the conversion
    // still fails, the result is empty.
    std::vector<char> buffer(size_t(CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8)) + 1);
    return CFStringGetCString(string, buffer.data(), CFIndex(buffer.size()), kCFStringEncodingUTF8) ? buffer.data()
                                                                                                   : std::string();
}

// Reads a string property in the output scope; null (reported) on failure.
CFStringRef copyString(AudioObjectID id, AudioObjectPropertySelector selector, const char* what)
{
    // The system hands over a reference with the string, so each non-null result has to be
    // released by the caller.
    const AudioObjectPropertyAddress address = outputAddress(selector);
    CFStringRef text = nullptr;
    UInt32 size = sizeof text;
    const OSStatus status = AudioObjectGetPropertyData(id, &address, 0, nullptr, &size, &text);
    if (status != kAudioHardwareNoError) {
        std::fprintf(stderr, "AudioObjectGetPropertyData (%s) failed: %i\n", what, int(status));
        return nullptr;
    }
    return text;
}

// The description of one member of the aggregate, holding nothing but its UID. The dictionary
// retains the UID, so the caller may release its own reference independently.
CFDictionaryRef subDevice(CFStringRef uid)
{
    const void* keys[] = {CFSTR(kAudioSubDeviceUIDKey)};
    const void* values[] = {uid};
    return CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                              &kCFTypeDictionaryValueCallBacks);
}

// The device with the UID among all devices; 0 when there is none.
AudioObjectID deviceWithUID(const std::string& uid)
{
    CFStringRef text = makeString(uid);
    if (text == nullptr)
        return kAudioObjectUnknown;
    const AudioObjectPropertyAddress address{kAudioHardwarePropertyTranslateUIDToDevice, kAudioObjectPropertyScopeGlobal,
                                             kAudioObjectPropertyElementMain};
    AudioObjectID id = kAudioObjectUnknown;
    UInt32 size = sizeof id;
    // The UID travels as the qualifier, by the address of the CFStringRef, and the ID comes back
    // as the data. An unknown UID is no error for the system but yields kAudioObjectUnknown; a
    // failed query is mapped to the same value, so callers have one case to test.
    if (AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, sizeof text, &text, &size, &id) !=
        kAudioHardwareNoError)
        id = kAudioObjectUnknown;
    CFRelease(text);
    return id;
}

// The "deviceID" of the first entry whose "deviceUID" equals the UID; 0 when none.
AudioObjectID findDevice(CFArrayRef devices, const std::string& uid)
{
    if (devices == nullptr)
        return kAudioObjectUnknown;
    for (CFIndex i = 0; i < CFArrayGetCount(devices); ++i) {
        auto entry = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(devices, i));
        // Values got from the array and its dictionaries are borrowed: they are not released here
        // and last only as long as the array. The returned ID is a plain number and outlives it.
        auto entryUID = static_cast<CFStringRef>(CFDictionaryGetValue(entry, CFStringMakeConstantString(kDeviceUIDKey)));
        if (utf8(entryUID) != uid)
            continue;
        // Starts at 0, which is kAudioObjectUnknown, so an entry without a number counts as not
        // found. The cast back to AudioObjectID undoes the one made when the entry was built: an
        // ID of 0xFFFFFFFE is stored as -2 and returns unchanged.
        SInt32 id = 0;
        auto number = static_cast<CFNumberRef>(CFDictionaryGetValue(entry, CFStringMakeConstantString(kDeviceIDKey)));
        if (number != nullptr)
            CFNumberGetValue(number, kCFNumberSInt32Type, &id);
        return AudioObjectID(id);
    }
    return kAudioObjectUnknown;
}
}  // namespace

OSStatus NVTSAggreateAudioDeviceManager::CreateAggregateDevice(const std::string& uid, const std::string& name,
                                                               const std::string& mainDeviceUID,
                                                               const std::string& secondDeviceUID)
{
    // A device of an earlier run (or of a crashed one) under the same UID would make the
    // creation fail or leave two of them: there is one at most. It is found by UID, not in the
    // output list, so that one whose sub-devices have gone (and with them its streams) goes too.
    if (const AudioObjectID stale = deviceWithUID(uid); stale != kAudioObjectUnknown)
        DestroyAggregateDevice(stale);

    NPL_DBG("creating aggregate device with uid %s", uid.c_str());
    CFStringRef uidText = makeString(uid);
    CFStringRef nameText = makeString(name);
    CFStringRef mainText = makeString(mainDeviceUID);
    CFStringRef secondText = makeString(secondDeviceUID);
    // Releases whichever strings were made, since CFRelease must not be given null. A device with
    // this UID removed above stays removed although no new one follows.
    if (!uidText || !nameText || !mainText || !secondText) {
        for (CFStringRef text : {uidText, nameText, mainText, secondText})
            if (text)
                CFRelease(text);
        NPL_ERR("AudioHardwareCreateAggregateDevice returned err %d", int(kAudioHardwareIllegalOperationError));
        return kAudioHardwareIllegalOperationError;
    }
    CFDictionaryRef first = subDevice(mainText);
    CFDictionaryRef second = subDevice(secondText);
    // The main device comes first in the list; its UID is also set as the master sub-device below.
    const void* subDevices[] = {first, second};
    CFArrayRef subDeviceList = CFArrayCreate(nullptr, subDevices, 2, &kCFTypeArrayCallBacks);

    CFMutableDictionaryRef description =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(description, CFSTR(kAudioAggregateDeviceUIDKey), uidText);
    CFDictionarySetValue(description, CFSTR(kAudioAggregateDeviceNameKey), nameText);
    CFDictionarySetValue(description, CFSTR(kAudioAggregateDeviceSubDeviceListKey), subDeviceList);
    // The master sub-device supplies the clock that the aggregate runs on, so its UID must be one
    // of the two in the list.
    CFDictionarySetValue(description, CFSTR(kAudioAggregateDeviceMasterSubDeviceKey), mainText);
    // Stacked makes it a multi-output device: both sub-devices play the same sound, instead of
    // their channels being lined up side by side.
    CFDictionarySetValue(description, CFSTR(kAudioAggregateDeviceIsStackedKey), kCFBooleanTrue);

    // The new ID is only logged. Callers get the status and reach the device through the UID they
    // chose.
    AudioObjectID device = kAudioObjectUnknown;
    const OSStatus status = AudioHardwareCreateAggregateDevice(description, &device);
    if (status != kAudioHardwareNoError)
        NPL_ERR("AudioHardwareCreateAggregateDevice returned err %d", int(status));
    else
        NPL_DBG("AudioHardwareCreateAggregateDevice returned outputID %d", int(device));

    // Runs after success and failure alike. The containers hold their own references to what was
    // put into them, so the order of these releases doesn't matter.
    for (CFTypeRef object : {CFTypeRef(description), CFTypeRef(subDeviceList), CFTypeRef(first), CFTypeRef(second),
                             CFTypeRef(uidText), CFTypeRef(nameText), CFTypeRef(mainText), CFTypeRef(secondText)})
        CFRelease(object);
    return status;
}

OSStatus NVTSAggreateAudioDeviceManager::DestroyAggregateDeviceWithUID(const std::string& uid)
{
    CFArrayRef devices = CreateInputDeviceArray();
    NPL_DBG("destroying device with id %s", uid.c_str());
    // The array may be null when the devices can't be listed; findDevice then reports no device.
    const AudioObjectID id = findDevice(devices, uid);
    if (devices)
        CFRelease(devices);
    // Nothing found counts as success, so the call can be repeated or made before a device exists.
    return id != kAudioObjectUnknown ? DestroyAggregateDevice(id) : OSStatus(kAudioHardwareNoError);
}

bool NVTSAggreateAudioDeviceManager::GetHasDeviceWithUID(const std::string& uid)
{
    CFArrayRef devices = CreateInputDeviceArray();
    // False therefore means either that no listed device has the UID or that the devices could not
    // be listed.
    if (devices == nullptr)
        return false;
    bool found = false;
    for (CFIndex i = 0; i < CFArrayGetCount(devices) && !found; ++i) {
        auto entry = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(devices, i));
        found = utf8(static_cast<CFStringRef>(CFDictionaryGetValue(entry, CFStringMakeConstantString(kDeviceUIDKey)))) == uid;
    }
    CFRelease(devices);
    return found;
}

CFArrayRef CreateInputDeviceArray()
{
    const AudioObjectPropertyAddress devicesAddress{kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal,
                                                    kAudioObjectPropertyElementMain};
    UInt32 size = 0;
    OSStatus status = AudioObjectGetPropertyDataSize(kAudioObjectSystemObject, &devicesAddress, 0, nullptr, &size);
    if (status != kAudioHardwareNoError) {
        std::fprintf(stderr, "AudioObjectGetPropertyDataSize (kAudioHardwarePropertyDevices) failed: %i\n", int(status));
        return nullptr;
    }
    // The size is in bytes: 20 bytes make room for five 4-byte IDs.
    std::vector<AudioObjectID> ids(size / sizeof(AudioObjectID));
    status = AudioObjectGetPropertyData(kAudioObjectSystemObject, &devicesAddress, 0, nullptr, &size, ids.data());
    if (status != kAudioHardwareNoError) {
        std::fprintf(stderr, "AudioObjectGetPropertyData (kAudioHardwarePropertyDevices) failed: %i\n", int(status));
        return nullptr;
    }
    // The second call writes back the size it really filled. If a device vanished between the two
    // calls, 20 becomes 16 and the fifth, unfilled ID is cut off here.
    ids.resize(size / sizeof(AudioObjectID));

    std::vector<CFDictionaryRef> entries;
    // A device that fails one of its queries is left out and the scan goes on, so one faulty
    // device doesn't hide the others.
    for (const AudioObjectID id : ids) {
        CFStringRef uid = copyString(id, kAudioDevicePropertyDeviceUID, "kAudioDevicePropertyDeviceUID");
        if (uid == nullptr)
            continue;
        CFStringRef name = copyString(id, kAudioDevicePropertyDeviceNameCFString, "kAudioDevicePropertyDeviceNameCFString");
        // Read only when there is a name, since the device is skipped without one and the query
        // would be wasted.
        CFStringRef manufacturer =
            name ? copyString(id, kAudioDevicePropertyDeviceManufacturerCFString,
                              "kAudioDevicePropertyDeviceManufacturerCFString")
                 : nullptr;
        // Frees the three strings of this device. From here on each way out of the loop body has
        // to call it exactly once.
        const auto release = [&] {
            for (CFStringRef text : {uid, name, manufacturer})
                if (text)
                    CFRelease(text);
        };
        if (name == nullptr || manufacturer == nullptr) {
            release();
            continue;
        }
        const AudioObjectPropertyAddress layout = outputAddress(kAudioDevicePropertyStreamConfiguration);
        // An AudioBufferList has a variable length, one AudioBuffer per stream, so its size is
        // asked for before memory is allocated.
        UInt32 layoutSize = 0;
        status = AudioObjectGetPropertyDataSize(id, &layout, 0, nullptr, &layoutSize);
        if (status != kAudioHardwareNoError) {
            std::fprintf(stderr, "AudioObjectGetPropertyDataSize (kAudioDevicePropertyStreamConfiguration) failed: %i\n",
                         int(status));
            release();
            continue;
        }
        // malloc(0) may return null, which would look like a lack of memory, so at least one byte
        // is requested.
        auto* buffers = static_cast<AudioBufferList*>(std::malloc(layoutSize > 0 ? layoutSize : 1));
        if (buffers == nullptr) {
            std::fprintf(stderr, "Unable to allocate memory");
            release();
            // Unlike the other failures this one ends the scan; the entries gathered so far are
            // still returned.
            break;
        }
        status = AudioObjectGetPropertyData(id, &layout, 0, nullptr, &layoutSize, buffers);
        if (status != kAudioHardwareNoError) {
            std::fprintf(stderr, "AudioObjectGetPropertyData (kAudioDevicePropertyStreamConfiguration) failed: %i\n",
                         int(status));
        } else if (layoutSize >= sizeof(UInt32) && buffers->mNumberBuffers > 0) {
            // Reached only when the buffer count was really delivered and isn't zero; a plain
            // microphone has no output buffers and is left out. The ID is stored signed because
            // Core Foundation has no unsigned number type.
            const SInt32 signedID = SInt32(id);
            CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt32Type, &signedID);
            const void* keys[] = {CFStringMakeConstantString(kDeviceUIDKey), CFStringMakeConstantString(kDeviceNameKey), CFStringMakeConstantString(kDeviceManufacturerKey),
                                  CFStringMakeConstantString(kDeviceIDKey)};
            const void* values[] = {uid, name, manufacturer, number};
            // The dictionary retains its four values, so the number and the strings can be
            // released right afterwards.
            entries.push_back(CFDictionaryCreate(nullptr, keys, values, 4, &kCFTypeDictionaryKeyCallBacks,
                                                 &kCFTypeDictionaryValueCallBacks));
            CFRelease(number);
        }
        std::free(buffers);
        release();
    }
    // With no matching device this is an empty array, not null; null is kept for failure. The
    // array retains its entries, which is why the local references are dropped next, and the
    // caller releases the array.
    CFArrayRef array = CFArrayCreate(nullptr, reinterpret_cast<const void**>(entries.data()), CFIndex(entries.size()),
                                     &kCFTypeArrayCallBacks);
    for (CFDictionaryRef entry : entries)
        CFRelease(entry);
    if (array == nullptr)
        std::fprintf(stderr, "CFArrayCreateMutable failed");
    return array;
}

OSStatus DestroyAggregateDevice(AudioObjectID deviceID)
{
    // Aggregates are destroyed through the audio system's own plug-in object, so its ID has to be
    // looked up by bundle ID first.
    const AudioObjectPropertyAddress pluginAddress{kAudioHardwarePropertyPlugInForBundleID,
                                                   kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    UInt32 size = 0;
    OSStatus status = AudioObjectGetPropertyDataSize(kAudioObjectSystemObject, &pluginAddress, 0, nullptr, &size);
    if (status != kAudioHardwareNoError)
        return status;
    CFStringRef bundleID = CFSTR(kAudioHardwarePlugInBundleID);
    AudioObjectID plugin = kAudioObjectUnknown;
    // Holds the addresses of the two locals: the system reads the bundle ID through one and writes
    // the plug-in's ID through the other. The size passed along is that of this structure, not of
    // the ID.
    AudioValueTranslation translation{&bundleID, sizeof bundleID, &plugin, sizeof plugin};
    size = sizeof translation;
    status = AudioObjectGetPropertyData(kAudioObjectSystemObject, &pluginAddress, 0, nullptr, &size, &translation);
    if (status != kAudioHardwareNoError)
        return status;

    // Destroying is expressed as reading a property: the get call on the plug-in performs it, with
    // the device's ID passed in through the data buffer.
    const AudioObjectPropertyAddress destroyAddress{kAudioPlugInDestroyAggregateDevice, kAudioObjectPropertyScopeGlobal,
                                                    kAudioObjectPropertyElementMain};
    status = AudioObjectGetPropertyDataSize(plugin, &destroyAddress, 0, nullptr, &size);
    if (status != kAudioHardwareNoError)
        return status;
    // Replaces the size from the query, which here only shows that the plug-in answers for this
    // property, with that of the ID actually passed.
    size = sizeof deviceID;
    return AudioObjectGetPropertyData(plugin, &destroyAddress, 0, nullptr, &size, &deviceID);
}
