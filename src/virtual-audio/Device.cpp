/*
 * Builds a device with its stream and two controls, and answers the property calls made on any of
 * them. For the device itself, the has, settable, size and get handlers look the selector up in
 * one table, while the set handler accepts the nominal sample rate alone. Calls for an owned
 * object pass through one router, which picks the stream or the control handlers by the object's
 * type. The size and get handlers must agree on filters and sizes, since a caller allocates by the
 * first and reads by the second. The sample rate is guarded by the state lock; the tick length
 * derived from it is atomic, so it can be read without that lock.
 */
#include "virtual-audio/Device.h"

#include "core-foundation/CFBundle.h"
#include "dispatch/MachTime.h"
#include "virtual-audio/DriverLog.h"
#include "virtual-audio/NVTSVirtualDeviceNames.h"
#include "virtual-audio/Plugin.h"
#include "virtual-audio/PropertyData.h"
#include "virtual-audio/VirtualDevice.h"

#include <algorithm>
#include <cmath>

namespace tva {

namespace {
const char* const kNotTheDevice = "not the device object";
}

// The stream and controls can't be made here, because shared_from_this() works only once a
// shared_ptr owns the device.
Device::Device(AudioObjectID objectID, SInt16 index, std::weak_ptr<Plugin> plugin, AudioObjectPropertyScope direction)
    : mObjectID(objectID), mPlugin(std::move(plugin)), mIndex(index), mDirection(direction) {
    // Needs no lock, as no other thread can know the object yet. It reads mSampleRate, which its
    // member initialiser has already set.
    updateHostTicksPerFrame();
}

Device::~Device() {
    // Both ring arrays start as null, and delete[] accepts null, so a device whose ring was not
    // allocated is destroyed the same way.
    delete[] streamRingBuffer;
    delete[] mRingFrameTimes;
}

std::shared_ptr<Device> Device::createDevice(AudioObjectID objectID, SInt16 index, std::weak_ptr<Plugin> plugin,
                                             AudioObjectPropertyScope direction) {
    TVA_DBG("creating new device for objectID %d, index %d", int(objectID), int(index));
    // The constructor is private, which rules out make_shared. Ownership has to exist before
    // setupOwnedObjects() runs, so these two steps can't be swapped.
    std::shared_ptr<Device> device(new Device(objectID, index, std::move(plugin), direction));
    device->setupOwnedObjects();
    return device;
}

void Device::setupOwnedObjects() {
    // The children get a weak reference: a shared one would form a cycle with mOwnedObjects and
    // neither side would ever be freed.
    std::weak_ptr<Device> self = shared_from_this();
    // Owned IDs follow the device's own, so a device with ID 10 has stream 11, volume 12 and mute
    // 13. IDs given to devices must therefore lie at least four apart.
    mOwnedObjects.push_back(std::make_shared<OwnedObject>(mObjectID + 1, self, OwnedObject::Stream));
    mOwnedObjects.push_back(std::make_shared<OwnedObject>(mObjectID + 2, self, OwnedObject::VolumeControl));
    mOwnedObjects.push_back(std::make_shared<OwnedObject>(mObjectID + 3, self, OwnedObject::MuteControl));
}

// Names and UIDs

const char* Device::suffixForNameAndIdentifier(SInt16 index) {
    // Even indexes are the Out side and odd ones the In side, the same rule as isOutput(). The
    // pointer belongs to a static string and must not be freed.
    return index % 2 == 0 ? NVTSVirtualDeviceNames::kOutSuffix.c_str() : NVTSVirtualDeviceNames::kInSuffix.c_str();
}

CFStringRef Device::createDeviceName() const {
    // Both devices of a pair get the same name, since nameIndex() halves the index: 0 and 1 take
    // the stream name, 2 and 3 the microphone one. The caller owns the string.
    return createString(nameIndex() == 0 ? NVTSVirtualDeviceNames::kStreamName
                                         : NVTSVirtualDeviceNames::kMicrophoneFXName);
}

CFStringRef Device::createDeviceUID() const {
    const std::string& name =
        nameIndex() == 0 ? NVTSVirtualDeviceNames::kStreamName : NVTSVirtualDeviceNames::kMicrophoneFXName;
    // The suffix is what tells the twins of a pair apart, as their base is the same. at() throws
    // when the name has no entry, so a new device name also needs a UID base.
    const std::string uid = NVTSVirtualDeviceNames::kUIDBaseByName.at(name) + suffixForNameAndIdentifier(mIndex);
    TVA_DBG("device UID for device %d:  %s", int(mIndex), uid.c_str());
    return createString(uid);
}

CFStringRef Device::createModelUID() const {
    // The model depends on the side alone: devices 0 and 2 share one model UID, devices 1 and 3
    // the other.
    const std::string uid = std::string("NorvaneTessaroVirtualDevice") + suffixForNameAndIdentifier(mIndex);
    TVA_DBG("model UID for device %d:  %s", int(mIndex), uid.c_str());
    return createString(uid);
}

AudioObjectID Device::objectIDForDeviceUID(CFStringRef uid) const {
    // CFStringCompare must not be given null, so a missing UID is answered as no match, with ID 0.
    if (uid == nullptr) return 0;
    CFStringRef own = createDeviceUID();
    // Option 0 makes the comparison case-sensitive. The own UID is built for each call and must be
    // released after the comparison.
    const bool equal = CFStringCompare(uid, own, 0) == kCFCompareEqualTo;
    CFRelease(own);
    return equal ? mObjectID : 0;
}

// Owned objects

std::weak_ptr<OwnedObject> Device::ownedObjectForID(AudioObjectID objectID) const {
    // Comparing a shared_ptr with an ID relies on an overloaded operator==, as the standard
    // library has none for this pair.
    for (const auto& object : mOwnedObjects)
        if (object == objectID) return object;
    // An empty weak_ptr stands for an unknown ID. The device's own ID also ends here, because the
    // list holds only its children.
    return {};
}

bool Device::isOwnedObjectID(AudioObjectID objectID) const { return !ownedObjectForID(objectID).expired(); }

bool Device::isStreamObjectID(AudioObjectID objectID) const {
    // Locking keeps the object alive while its type is read, and an unknown ID yields null and so
    // false.
    auto object = ownedObjectForID(objectID).lock();
    return object && object->type() == OwnedObject::Stream;
}

std::vector<std::shared_ptr<OwnedObject>> Device::ownedObjectsFilteredByScopeAndType(
    AudioObjectPropertyScope scope, const std::vector<OwnedObject::Type>& types) const {
    // The mutex is recursive, so a caller that already holds the state lock can ask for the list.
    std::lock_guard<std::recursive_mutex> lock(VirtualDevice::stateMutex());
    std::vector<std::shared_ptr<OwnedObject>> result;
    for (const auto& object : mOwnedObjects) {
        // Global scope accepts objects of every scope; another scope must equal the object's own.
        if (scope != kAudioObjectPropertyScopeGlobal && scope != object->getScope()) continue;
        if (std::find(types.begin(), types.end(), object->type()) == types.end()) continue;
        // The result shares ownership, so the objects stay valid after the lock is released, and
        // they keep the order in which they were created.
        result.push_back(object);
    }
    return result;
}

std::vector<std::shared_ptr<OwnedObject>> Device::ownedObjectsFilteredByScope(AudioObjectPropertyScope scope) const {
    return ownedObjectsFilteredByScopeAndType(scope, {OwnedObject::allTypes.begin(), OwnedObject::allTypes.end()});
}

// Sample rate

bool Device::validateSampleRate(Float64 rate) { return rate == kSampleRate; }

OSStatus Device::setSampleRate(Float64 rate) {
    TVA_DBG("trying to change frame rate to %.1lf Hz", rate);
    if (!validateSampleRate(rate)) {
        TVA_ERR("bad sample rate");
        return kAudioHardwareBadObjectError;
    }
    std::lock_guard<std::recursive_mutex> lock(VirtualDevice::stateMutex());
    // The rate and the tick length derived from it change under one hold of the lock. Leaving out
    // the second step would make the clock run at the old rate.
    mSampleRate = rate;
    updateHostTicksPerFrame();
    return kAudioHardwareNoError;
}

void Device::updateHostTicksPerFrame() {
    // Starting at 1/1 keeps the division below defined even if the call writes nothing.
    mach_timebase_info_data_t timebase{1, 1};
    mach_timebase_info(&timebase);
    // The timebase gives nanoseconds per tick as numer/denom, so its inverse times 1e9 is ticks
    // per second. With 125/3 that is 24000000, and divided by 96000 it gives 250 ticks per frame;
    // with 1/1 it gives about 10416.67.
    const Float64 ticks = (Float64(timebase.denom) / Float64(timebase.numer)) * 1000000000.0 / mSampleRate;
    mHostTicksPerFrame.store(ticks);
    TVA_INF("hostTicksPerFrame: %.2lf", ticks);
}

// Device properties

namespace {

// InputOutput properties exist only when asked for in input or output scope; Any ones ignore the
// scope.
enum class Scoping { Any, InputOutput };

// The name is carried along for the log message of a buffer that is too small.
struct DeviceSelector {
    AudioObjectPropertySelector selector;
    Scoping scoping;
    const char* name;
};

// The single list of properties the device knows; the order of the rows has no meaning. A new row
// also needs its size and its value: without those cases it is answered as a UInt32 of 0.
const DeviceSelector kDeviceSelectors[] = {
    {kAudioObjectPropertyBaseClass, Scoping::Any, "kAudioObjectPropertyBaseClass"},
    {kAudioObjectPropertyClass, Scoping::Any, "kAudioObjectPropertyClass"},
    {kAudioObjectPropertyOwner, Scoping::Any, "kAudioObjectPropertyOwner"},
    {kAudioObjectPropertyName, Scoping::Any, "kAudioObjectPropertyName"},
    {kAudioObjectPropertyManufacturer, Scoping::Any, "kAudioObjectPropertyManufacturer"},
    {kAudioDevicePropertyDeviceUID, Scoping::Any, "kAudioDevicePropertyDeviceUID"},
    {kAudioDevicePropertyModelUID, Scoping::Any, "kAudioDevicePropertyModelUID"},
    {kAudioDevicePropertyTransportType, Scoping::Any, "kAudioDevicePropertyTransportType"},
    {kAudioDevicePropertyRelatedDevices, Scoping::Any, "kAudioDevicePropertyRelatedDevices"},
    {kAudioDevicePropertyClockDomain, Scoping::Any, "kAudioDevicePropertyClockDomain"},
    {kAudioDevicePropertyDeviceIsAlive, Scoping::Any, "kAudioDevicePropertyDeviceIsAlive"},
    {kAudioDevicePropertyDeviceIsRunning, Scoping::Any, "kAudioDevicePropertyDeviceIsRunning"},
    {kAudioDevicePropertyDeviceCanBeDefaultDevice, Scoping::InputOutput, "kAudioDevicePropertyDeviceCanBeDefaultDevice"},
    {kAudioDevicePropertyDeviceCanBeDefaultSystemDevice, Scoping::InputOutput, "kAudioDevicePropertyDeviceCanBeDefaultSystemDevice"},
    {kAudioDevicePropertyLatency, Scoping::InputOutput, "kAudioDevicePropertyLatency"},
    {kAudioDevicePropertySafetyOffset, Scoping::InputOutput, "kAudioDevicePropertySafetyOffset"},
    {kAudioDevicePropertyNominalSampleRate, Scoping::Any, "kAudioDevicePropertyNominalSampleRate"},
    {kAudioDevicePropertyAvailableNominalSampleRates, Scoping::Any, "kAudioDevicePropertyAvailableNominalSampleRates"},
    {kAudioDevicePropertyIsHidden, Scoping::Any, "kAudioDevicePropertyIsHidden"},
    {kAudioDevicePropertyPreferredChannelsForStereo, Scoping::InputOutput, "kAudioDevicePropertyPreferredChannelsForStereo"},
    {kAudioDevicePropertyPreferredChannelLayout, Scoping::InputOutput, "kAudioDevicePropertyPreferredChannelLayout"},
    {kAudioDevicePropertyZeroTimeStampPeriod, Scoping::Any, "kAudioDevicePropertyZeroTimeStampPeriod"},
    {kAudioDevicePropertyIcon, Scoping::Any, "kAudioDevicePropertyIcon"},
    {kAudioObjectPropertyControlList, Scoping::Any, "kAudioObjectPropertyControlList"},
    {kAudioObjectPropertyOwnedObjects, Scoping::Any, "kAudioObjectPropertyOwnedObjects"},
    {kAudioDevicePropertyStreams, Scoping::Any, "kAudioDevicePropertyStreams"},
};

// Returns a pointer into the static table, valid for the life of the program, or null for a
// selector the device doesn't know.
const DeviceSelector* findDeviceSelector(AudioObjectPropertySelector selector) {
    for (const auto& s : kDeviceSelectors)
        if (s.selector == selector) return &s;
    return nullptr;
}

// AudioChannelLayout already declares one description, so sizeof plus two would count one too
// many. Counting from the offset gives 12 + 2 x 20 = 52 bytes.
constexpr UInt32 kLayoutSize = offsetof(AudioChannelLayout, mChannelDescriptions) + 2 * sizeof(AudioChannelDescription);
static_assert(kLayoutSize == 52);

// Size of the properties with a fixed size. The default covers the 4-byte values, including the
// single ID returned for related devices; the ID lists are sized by their callers.
UInt32 valueSize(AudioObjectPropertySelector selector) {
    switch (selector) {
    case kAudioObjectPropertyName:
    case kAudioObjectPropertyManufacturer:
    case kAudioDevicePropertyDeviceUID:
    case kAudioDevicePropertyModelUID:
    case kAudioDevicePropertyIcon: return sizeof(CFTypeRef);
    case kAudioDevicePropertyNominalSampleRate: return sizeof(Float64);
    case kAudioDevicePropertyPreferredChannelsForStereo: return 2 * sizeof(UInt32);
    case kAudioDevicePropertyAvailableNominalSampleRates: return sizeof(AudioValueRange);
    case kAudioDevicePropertyPreferredChannelLayout: return kLayoutSize;
    default: return sizeof(UInt32);
    }
}

OSStatus noRoom(const char* propertyName) {
    char text[160];
    // snprintf cuts a long name short instead of running past the buffer.
    std::snprintf(text, sizeof text, "not enough space for the return value of %s for the device", propertyName);
    TVA_ERR(text);
    return kAudioHardwareBadPropertySizeError;
}

// Keeps the order of the objects, so clients see the IDs in creation order.
std::vector<AudioObjectID> idsOf(const std::vector<std::shared_ptr<OwnedObject>>& objects) {
    std::vector<AudioObjectID> ids;
    for (const auto& o : objects) ids.push_back(o->objectID());
    return ids;
}

}  // namespace

bool Device::hasDeviceProperty(AudioObjectID objectID, pid_t, const AudioObjectPropertyAddress* address) const {
    // A null address or another object's ID means that the property is absent, not an error.
    if (address == nullptr || objectID != mObjectID) return false;
    const DeviceSelector* s = findDeviceSelector(address->mSelector);
    if (s == nullptr) return false;
    // Either direction is accepted, whichever side this device is on. The scope is tested only
    // here: the settable, size and get handlers look at the selector alone.
    if (s->scoping == Scoping::InputOutput)
        return address->mScope == kAudioObjectPropertyScopeInput || address->mScope == kAudioObjectPropertyScopeOutput;
    return true;
}

OSStatus Device::isDevicePropertySettable(AudioObjectID objectID, pid_t, const AudioObjectPropertyAddress* address,
                                          Boolean* outIsSettable) const {
    // The shared check comes first, so the address and the output pointer are tested before they
    // are used below.
    if (OSStatus status = checkQuery(address, outIsSettable, objectID == mObjectID, kNotTheDevice)) return status;
    if (findDeviceSelector(address->mSelector) == nullptr) return kAudioHardwareUnknownPropertyError;
    *outIsSettable = address->mSelector == kAudioDevicePropertyNominalSampleRate;
    return kAudioHardwareNoError;
}

OSStatus Device::getDevicePropertyDataSize(AudioObjectID objectID, pid_t, const AudioObjectPropertyAddress* address,
                                           UInt32, const void*, UInt32* outDataSize) const {
    if (OSStatus status = checkQuery(address, outDataSize, objectID == mObjectID, kNotTheDevice)) return status;
    if (findDeviceSelector(address->mSelector) == nullptr) return kAudioHardwareUnknownPropertyError;
    // Lists report 4 x the number of IDs actually returned.
    switch (address->mSelector) {
    // The scope of the address is ignored here, as in the get handler. Volume and mute give 2 x 4
    // = 8 bytes.
    case kAudioObjectPropertyControlList:
        *outDataSize = UInt32(ownedObjectsFilteredByScopeAndType(kAudioObjectPropertyScopeGlobal,
                                                                 {OwnedObject::VolumeControl, OwnedObject::MuteControl})
                                  .size() *
                              sizeof(AudioObjectID));
        break;
    // This list and the streams do follow the scope of the address, so a scope that matches no
    // object reports 0 bytes.
    case kAudioObjectPropertyOwnedObjects:
        *outDataSize = UInt32(ownedObjectsFilteredByScope(address->mScope).size() * sizeof(AudioObjectID));
        break;
    case kAudioDevicePropertyStreams:
        *outDataSize =
            UInt32(ownedObjectsFilteredByScopeAndType(address->mScope, {OwnedObject::Stream}).size() * sizeof(AudioObjectID));
        break;
    // The remaining properties have a size that doesn't depend on the device's state.
    default: *outDataSize = valueSize(address->mSelector); break;
    }
    return kAudioHardwareNoError;
}

OSStatus Device::getDevicePropertyData(AudioObjectID objectID, pid_t pid, const AudioObjectPropertyAddress* address,
                                       UInt32, const void*, UInt32 dataSize, UInt32* outDataSize, void* outData) const {
    if (OSStatus status = checkGet(address, outDataSize, outData, objectID == mObjectID, kNotTheDevice)) return status;
    const DeviceSelector* s = findDeviceSelector(address->mSelector);
    if (s == nullptr) return kAudioHardwareUnknownPropertyError;

    // These selectors are handled first because they are lists: a short buffer is no error for
    // related devices and sample rates, which then return success with 0 bytes.
    switch (s->selector) {
    case kAudioDevicePropertyRelatedDevices:
        if (dataSize < sizeof(AudioObjectID)) {
            *outDataSize = 0;
            return kAudioHardwareNoError;
        }
        return writeValue(dataSize, outDataSize, outData, mObjectID, "");
    case kAudioDevicePropertyAvailableNominalSampleRates:
        if (dataSize < sizeof(AudioValueRange)) {
            *outDataSize = 0;
            return kAudioHardwareNoError;
        }
        // A range with equal ends expresses the one supported rate.
        return writeValue(dataSize, outDataSize, outData, AudioValueRange{kSampleRate, kSampleRate}, "");
    case kAudioObjectPropertyControlList:
        return writeIDList(dataSize, outDataSize, outData,
                           idsOf(ownedObjectsFilteredByScopeAndType(
                               kAudioObjectPropertyScopeGlobal, {OwnedObject::VolumeControl, OwnedObject::MuteControl})));
    case kAudioObjectPropertyOwnedObjects:
        // The filter must stay the same as in getDevicePropertyDataSize(), or the reported size
        // and the data would differ.
        return writeIDList(dataSize, outDataSize, outData, idsOf(ownedObjectsFilteredByScope(address->mScope)));
    case kAudioDevicePropertyStreams:
        return writeIDList(dataSize, outDataSize, outData,
                           idsOf(ownedObjectsFilteredByScopeAndType(address->mScope, {OwnedObject::Stream})));
    default: break;
    }

    // Everything below has a fixed size. Testing it before any value is built means that no CF
    // object is created for a buffer that can't take it, and it protects the direct writes of the
    // channel pair and the layout.
    if (dataSize < valueSize(s->selector)) return noRoom(s->name);
    switch (s->selector) {
    case kAudioObjectPropertyName: return writeValue(dataSize, outDataSize, outData, createDeviceName(), "");
    case kAudioObjectPropertyManufacturer: {
        // The plug-in is held weakly and may be gone; an empty string is then returned, so the
        // caller still gets a string object.
        auto plugin = mPlugin.lock();
        return writeValue(dataSize, outDataSize, outData, plugin ? plugin->copyManufacturer() : createString(""), "");
    }
    case kAudioDevicePropertyDeviceUID: return writeValue(dataSize, outDataSize, outData, createDeviceUID(), "");
    case kAudioDevicePropertyModelUID: return writeValue(dataSize, outDataSize, outData, createModelUID(), "");
    case kAudioDevicePropertyNominalSampleRate: {
        // A Float64 guarded by the state lock, so it is read and copied out under that lock.
        std::lock_guard<std::recursive_mutex> lock(VirtualDevice::stateMutex());
        return writeValue(dataSize, outDataSize, outData, mSampleRate, "");
    }
    case kAudioDevicePropertyPreferredChannelsForStereo: {
        // Channel numbers start at 1, so left is 1 and right is 2, in 8 bytes.
        const UInt32 channels[2] = {1, 2};
        std::memcpy(outData, channels, sizeof channels);
        *outDataSize = sizeof channels;
        return kAudioHardwareNoError;
    }
    case kAudioDevicePropertyPreferredChannelLayout: {
        // Clears the flags and coordinates of both descriptions, which are not set below.
        std::memset(outData, 0, kLayoutSize);
        auto* layout = static_cast<AudioChannelLayout*>(outData);
        layout->mChannelLayoutTag = kAudioChannelLayoutTag_UseChannelDescriptions;
        layout->mChannelBitmap = 0;
        // Two descriptions follow although the struct declares an array of one. The second is
        // reached by pointer and lies within the 52 bytes tested above.
        layout->mNumberChannelDescriptions = 2;
        layout->mChannelDescriptions[0].mChannelLabel = kAudioChannelLabel_Left;
        (&layout->mChannelDescriptions[0])[1].mChannelLabel = kAudioChannelLabel_Right;
        *outDataSize = kLayoutSize;
        return kAudioHardwareNoError;
    }
    case kAudioDevicePropertyIcon: {
        auto plugin = mPlugin.lock();
        CFStringRef bundleID = plugin ? plugin->copyBundleID() : nullptr;
        // A Get function: the bundle is not owned here and must not be released, unlike the
        // identifier, which is a copy.
        CFBundleRef bundle = bundleID ? CFBundleGetBundleWithIdentifier(bundleID) : nullptr;
        if (bundleID) CFRelease(bundleID);
        // Covers both a plug-in that is gone and an identifier with no loaded bundle.
        if (bundle == nullptr) {
            TVA_ERR("could not get the plug-in bundle for kAudioDevicePropertyIcon");
            return kAudioHardwareUnspecifiedError;
        }
        CFStringRef resource = createString("DeviceIcon.icns");
        CFURLRef url = CFBundleCopyResourceURL(bundle, resource, nullptr, nullptr);
        // Released before the URL is tested, so the failure path doesn't leak the resource name.
        CFRelease(resource);
        if (url == nullptr) {
            TVA_ERR("could not get the URL for kAudioDevicePropertyIcon");
            return kAudioHardwareUnspecifiedError;
        }
        return writeValue(dataSize, outDataSize, outData, url, "");
    }
    default: break;
    }

    // The selectors left over all return a UInt32, so each case just sets the value and one write
    // at the end serves them all.
    UInt32 value = 0;
    switch (s->selector) {
    case kAudioObjectPropertyBaseClass: value = kAudioObjectClassID; break;
    case kAudioObjectPropertyClass: value = kAudioDeviceClassID; break;
    case kAudioObjectPropertyOwner: {
        auto plugin = mPlugin.lock();
        // Without the plug-in the owner is reported as ID 0.
        value = plugin ? plugin->objectID() : 0;
        break;
    }
    case kAudioDevicePropertyTransportType: value = kAudioDeviceTransportTypeVirtual; break;
    case kAudioDevicePropertyDeviceIsAlive:
    case kAudioDevicePropertyDeviceCanBeDefaultDevice:
    case kAudioDevicePropertyDeviceCanBeDefaultSystemDevice: value = 1; break;
    case kAudioDevicePropertyDeviceIsRunning: {
        // Starting and stopping IO happen under this lock, so the answer can't fall in the middle
        // of either.
        std::lock_guard<std::recursive_mutex> lock(VirtualDevice::stateMutex());
        value = mIOClientCount.load() > 0 ? 1 : 0;
        break;
    }
    case kAudioDevicePropertyIsHidden: {
        auto plugin = mPlugin.lock();
        // The answer depends on the asking process, so two clients may see different values. With
        // the plug-in gone the device is hidden from everyone.
        value = plugin ? plugin->isDeviceHiddenForClient(*this, pid) : 1;
        break;
    }
    // The period equals the ring size, so each new zero time stamp marks one lap: 16384 frames, or
    // about 170.7 ms at 96000 Hz.
    case kAudioDevicePropertyZeroTimeStampPeriod: value = kRingFrames; break;
    default: value = 0; break;  // clock domain, latency, safety offset
    }
    return writeValue(dataSize, outDataSize, outData, value, "");
}

OSStatus Device::setDevicePropertyData(AudioObjectID objectID, pid_t, const AudioObjectPropertyAddress* address,
                                       UInt32, const void*, UInt32 dataSize, const void* data,
                                       UInt32* outNumberPropertiesChanged, AudioObjectPropertyAddress outChanged[2]) {
    if (OSStatus status = checkSet(address, outNumberPropertiesChanged, outChanged, objectID == mObjectID, kNotTheDevice))
        return status;
    *outNumberPropertiesChanged = 0;
    // The selector is tested before the data, so an unsupported property is reported as unknown
    // whatever its size.
    if (address->mSelector != kAudioDevicePropertyNominalSampleRate) return kAudioHardwareUnknownPropertyError;
    if (OSStatus status = checkSetData(dataSize, data, sizeof(Float64),
                                       "wrong size for the data for kAudioDevicePropertyNominalSampleRate"))
        return status;
    Float64 rate;
    // The data comes as an untyped pointer with no promise of alignment, so it is copied and not
    // read through a cast.
    std::memcpy(&rate, data, sizeof rate);
    // A request for 44100 ends here with an error and a count of 0 changed properties.
    if (!validateSampleRate(rate)) {
        TVA_ERR("unsupported value for kAudioDevicePropertyNominalSampleRate");
        return kAudioHardwareIllegalOperationError;
    }
    std::lock_guard<std::recursive_mutex> lock(VirtualDevice::stateMutex());
    // The only accepted rate is the one in use: nothing changes.
    return kAudioHardwareNoError;
}

// Owned-object routing

template <typename Result, typename OnStream, typename OnControl>
Result Device::routeOwnedObject(AudioObjectID objectID, Result noObject, OnStream&& onStream,
                                OnControl&& onControl) const {
    // The strong reference keeps the object alive for the whole of the handler call below.
    auto object = ownedObjectForID(objectID).lock();
    if (!object) {
        TVA_ERR("no owned object");
        return noObject;
    }
    if (object->type() == OwnedObject::Stream) return onStream(*object);
    // Relies on the order of the type enumerators: the stream is taken out first, then types up to
    // DataSourceControl count as controls. A later type gets noObject without a log line.
    if (object->type() <= OwnedObject::DataSourceControl) return onControl(*object);
    return noObject;
}

bool Device::hasOwnedObjectProperty(AudioObjectID objectID, pid_t, const AudioObjectPropertyAddress* address) const {
    // Here noObject is false, so an unknown ID simply has no properties, though the router still
    // logs it.
    return routeOwnedObject(
        objectID, false, [&](const OwnedObject& stream) { return hasStreamProperty(stream, address); },
        [&](const OwnedObject& control) { return hasControlProperty(control, address); });
}

OSStatus Device::isOwnedObjectPropertySettable(AudioObjectID objectID, pid_t,
                                               const AudioObjectPropertyAddress* address, Boolean* outIsSettable) const {
    // Pointers are tested before routing, so a null one gives an illegal-operation error even when
    // the ID is unknown too.
    if (address == nullptr || outIsSettable == nullptr) return kAudioHardwareIllegalOperationError;
    // Result is named explicitly so that the error constant and the handlers' results share one
    // type, whatever type the constant has.
    return routeOwnedObject<OSStatus>(
        objectID, kAudioHardwareBadObjectError,
        [&](const OwnedObject& stream) { return isStreamPropertySettable(stream, address, outIsSettable); },
        [&](const OwnedObject& control) { return isControlPropertySettable(control, address, outIsSettable); });
}

OSStatus Device::getOwnedObjectPropertyDataSize(AudioObjectID objectID, pid_t, const AudioObjectPropertyAddress* address,
                                                UInt32, const void*, UInt32* outDataSize) const {
    if (address == nullptr || outDataSize == nullptr) return kAudioHardwareIllegalOperationError;
    // The process ID and the qualifier are not passed on, so the answer for an owned object can't
    // depend on the asking client through them.
    return routeOwnedObject<OSStatus>(
        objectID, kAudioHardwareBadObjectError,
        [&](const OwnedObject& stream) { return getStreamPropertyDataSize(stream, address, outDataSize); },
        [&](const OwnedObject& control) { return getControlPropertyDataSize(control, address, outDataSize); });
}

OSStatus Device::getOwnedObjectPropertyData(AudioObjectID objectID, pid_t, const AudioObjectPropertyAddress* address,
                                            UInt32, const void*, UInt32 dataSize, UInt32* outDataSize,
                                            void* outData) const {
    if (address == nullptr || outDataSize == nullptr || outData == nullptr) return kAudioHardwareIllegalOperationError;
    return routeOwnedObject<OSStatus>(
        objectID, kAudioHardwareBadObjectError,
        [&](const OwnedObject& stream) {
            // The handler receives the size of the caller's buffer and has to test it itself, as
            // the router checks pointers only.
            return getStreamPropertyData(stream, address, dataSize, outDataSize, outData);
        },
        [&](const OwnedObject& control) {
            return getControlPropertyData(control, address, dataSize, outDataSize, outData);
        });
}

OSStatus Device::setOwnedObjectPropertyData(AudioObjectID objectID, pid_t, const AudioObjectPropertyAddress* address,
                                            UInt32, const void*, UInt32 dataSize, const void* data,
                                            UInt32* outNumberPropertiesChanged,
                                            AudioObjectPropertyAddress outChanged[2]) {
    // The data pointer is not tested here; it goes to the handler together with its size. The
    // count is set to 0 before routing, so a refused ID reports no changes.
    if (address == nullptr || outNumberPropertiesChanged == nullptr || outChanged == nullptr)
        return kAudioHardwareIllegalOperationError;
    *outNumberPropertiesChanged = 0;
    return routeOwnedObject<OSStatus>(
        objectID, kAudioHardwareBadObjectError,
        [&](const OwnedObject& stream) {
            // The handler fills in the count and the changed addresses, for which the caller
            // provides two entries.
            return setStreamPropertyData(stream, address, dataSize, data, outNumberPropertiesChanged, outChanged);
        },
        [&](const OwnedObject& control) {
            return setControlPropertyData(control, address, dataSize, data, outNumberPropertiesChanged, outChanged);
        });
}

}  // namespace tva
