/*
 * Answers the audio server's calls through a C function table and passes them on to a fixed tree
 * of one plug-in object, one box and four devices. A call first has its driver reference checked;
 * then withDevice finds the device for client, configuration and IO calls, while routeProperty
 * picks the plug-in object, box, device or owning device for property calls, and that object does
 * the work. The tree is built by initialize, so until then device lookups find nothing. initialize
 * also keeps the host pointer, through which box settings are read and written and property
 * changes are announced.
 */
#include "virtual-audio/VirtualDevice.h"

#include "core-foundation/CFNumber.h"
#include "dispatch/Dispatch.h"
#include "virtual-audio/Box.h"
#include "virtual-audio/Device.h"
#include "virtual-audio/DriverLog.h"
#include "virtual-audio/Plugin.h"
#include "virtual-audio/PropertyData.h"
#include "virtual-audio/RefCount.h"

#include <limits>

namespace tva {

// The table is filled by position, so the order here must follow the field order of the struct:
// two entries with the same signature, such as startIO and stopIO, could be swapped without a
// compile error. The leading nullptr fills the reserved slot.
AudioServerPlugInDriverInterface VirtualDevice::gAudioServerPlugInDriverInterface = {
    nullptr,
    VirtualDevice::queryInterface,
    VirtualDevice::addRef,
    VirtualDevice::release,
    VirtualDevice::initialize,
    VirtualDevice::createDevice,
    VirtualDevice::destroyDevice,
    VirtualDevice::addDeviceClient,
    VirtualDevice::removeDeviceClient,
    VirtualDevice::performDeviceConfigurationChange,
    VirtualDevice::abortDeviceConfigurationChange,
    VirtualDevice::hasProperty,
    VirtualDevice::isPropertySettable,
    VirtualDevice::getPropertyDataSize,
    VirtualDevice::getPropertyData,
    VirtualDevice::setPropertyData,
    VirtualDevice::startIO,
    VirtualDevice::stopIO,
    VirtualDevice::getZeroTimeStamp,
    VirtualDevice::willDoIOOperation,
    VirtualDevice::beginIOOperation,
    VirtualDevice::doIOOperation,
    VirtualDevice::endIOOperation,
};
// COM wants a pointer to a pointer to the table. This variable is the middle step, and its own
// address is the driver reference that the host passes back on each call.
AudioServerPlugInDriverInterface* VirtualDevice::gAudioServerPlugInDriverInterfacePtr =
    &VirtualDevice::gAudioServerPlugInDriverInterface;
AudioServerPlugInDriverRef VirtualDevice::gAudioServerPlugInDriverRef = &VirtualDevice::gAudioServerPlugInDriverInterfacePtr;
UInt32 VirtualDevice::gPluginRefCount = 0;
AudioServerPlugInHostRef VirtualDevice::gPluginHost = nullptr;
std::recursive_mutex VirtualDevice::gStateMutex;
// Built-in value, kept when the host has nothing usable stored under "box acquired".
bool VirtualDevice::gBoxAcquired = true;
// The plug-in object has ID 1 and the box ID 2. Both are built during static initialization, so
// they exist before initialize is called; the devices do not.
std::shared_ptr<Plugin> VirtualDevice::gPlugin =
    std::make_shared<Plugin>(1, "com.norvane.TessaroVirtualAudio", "Kestrane Memory, Inc.");
std::shared_ptr<Box> VirtualDevice::gBox = std::make_shared<Box>(2, 0, "Kestrane Audio Box");
// Filled by setupDevices in creation order, and nothing is removed afterwards. The look-ups below
// scan it from the front.
std::vector<std::shared_ptr<Device>> VirtualDevice::gDevices;

namespace {

// Storage keys. Settings saved by earlier runs are found by these exact strings, so changing one
// loses the saved value.
const char* const kBoxAcquiredKey = "box acquired";
const char* const kBoxNameKey = "box name";

// Logs and returns the code in one step, so that a caller can write "return badDriver();". addRef
// and release return a count instead, so they drop the code and answer 0.
OSStatus badDriver() {
    TVA_ERR("bad driver reference");
    return kAudioHardwareBadObjectError;
}

OSStatus badDevice() {
    TVA_ERR("bad device ID");
    return kAudioHardwareBadObjectError;
}

}  // namespace

AudioServerPlugInDriverRef VirtualDevice::getDriver() { return gAudioServerPlugInDriverRef; }

// Compares addresses only and never reads through the pointer, so even a garbage reference can be
// tested. It takes void* because the COM calls pass their driver that way.
bool VirtualDevice::isValidDriver(const void* driver) { return driver != nullptr && driver == gAudioServerPlugInDriverRef; }

// The mutex is recursive, so this may also be called by code that already holds the state lock.
bool VirtualDevice::isBoxAcquired() {
    std::lock_guard<std::recursive_mutex> lock(gStateMutex);
    return gBoxAcquired;
}

bool VirtualDevice::boxAcquiredChanged(bool acquired) {
    std::lock_guard<std::recursive_mutex> lock(gStateMutex);
    // Setting the present value ends here: with the flag at true, a call with true writes nothing,
    // posts nothing and returns false.
    if (gBoxAcquired == acquired) return false;
    gBoxAcquired = acquired;
    if (gPluginHost && gPluginHost->WriteToStorage) {
        CFStringRef key = createString(kBoxAcquiredKey);
        // Stored as a CFBoolean, one of the two types that initialize accepts when it reads the
        // flag back. The two constants are shared objects, so only the key has to be released.
        gPluginHost->WriteToStorage(gPluginHost, key, acquired ? kCFBooleanTrue : kCFBooleanFalse);
        CFRelease(key);
    }
    // The ID is copied into the block, so the block needs neither the lock nor the plug-in object
    // when it runs later. The notice goes out from a queue thread, and so may reach the host
    // before or after any notice the calling thread posts itself.
    const AudioObjectID pluginID = gPlugin->objectID();
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [pluginID] {
        const AudioObjectPropertyAddress deviceList = globalAddress(kAudioPlugInPropertyDeviceList);
        propertiesChanged(pluginID, 1, &deviceList);
    });
    return true;
}

void VirtualDevice::storeBoxName(CFStringRef name) {
    std::lock_guard<std::recursive_mutex> lock(gStateMutex);
    // Without a host, a storage writer or a name, the stored value stays as it was.
    if (gPluginHost == nullptr || gPluginHost->WriteToStorage == nullptr || name == nullptr) return;
    CFStringRef key = createString(kBoxNameKey);
    gPluginHost->WriteToStorage(gPluginHost, key, name);
    CFRelease(key);
}

void VirtualDevice::propertiesChanged(AudioObjectID objectID, UInt32 count, const AudioObjectPropertyAddress* addresses) {
    // Read once into a local, so the null tests and the call use the same pointer.
    AudioServerPlugInHostRef host = gPluginHost;
    if (host && host->PropertiesChanged) host->PropertiesChanged(host, objectID, count, addresses);
}

// Object tree

void VirtualDevice::setupDevices() {
    // Box and plug-in object are linked both ways before the devices are created.
    gPlugin->setBox(gBox);
    gBox->setPlugin(gPlugin);
    // Device IDs are 266 plus ten times the index, giving 266, 276, 286 and 296. Even indexes are
    // outputs and odd ones inputs.
    auto out0 = Device::createDevice(266, 0, gPlugin, kAudioObjectPropertyScopeOutput);
    gDevices.push_back(out0);
    auto in1 = Device::createDevice(276, 1, gPlugin, kAudioObjectPropertyScopeInput);
    gDevices.push_back(in1);
    // Each input gets the output created just before it as its play-through source, so the output
    // has to be created first: 276 is paired with 266, and 296 with 286.
    in1->setPlayThroughSource(out0);
    auto out2 = Device::createDevice(286, 2, gPlugin, kAudioObjectPropertyScopeOutput);
    gDevices.push_back(out2);
    auto in3 = Device::createDevice(296, 3, gPlugin, kAudioObjectPropertyScopeInput);
    gDevices.push_back(in3);
    in3->setPlayThroughSource(out2);
}

// Lists the devices in creation order whether or not the box is acquired. A caller that wants to
// hide them for a released box has to check isBoxAcquired itself.
std::vector<AudioObjectID> VirtualDevice::deviceList() {
    std::vector<AudioObjectID> ids;
    for (const auto& d : gDevices) ids.push_back(d->objectID());
    return ids;
}

bool VirtualDevice::isDeviceObjectID(AudioObjectID objectID) { return !deviceForObjectID(objectID).expired(); }

// Matches the device's own ID only, not the IDs of objects it owns. An unknown ID gives an empty
// weak_ptr, whose lock() returns null.
std::weak_ptr<Device> VirtualDevice::deviceForObjectID(AudioObjectID objectID) {
    for (const auto& d : gDevices)
        if (d->objectID() == objectID) return d;
    return {};
}

// Returns the device that owns the object, not the object, so the caller still has to pass the
// object ID along.
std::weak_ptr<Device> VirtualDevice::deviceForOwnedObjectID(AudioObjectID objectID) {
    for (const auto& d : gDevices)
        if (d->isOwnedObjectID(objectID)) return d;
    return {};
}

// A device answers 0 for a UID that is not its own, so the first nonzero ID wins and 0 means no
// match. 0 can therefore not be used as a device ID.
AudioObjectID VirtualDevice::objectIDForDeviceUID(CFStringRef uid) {
    for (const auto& d : gDevices)
        if (AudioObjectID id = d->objectIDForDeviceUID(uid)) return id;
    return 0;
}

std::shared_ptr<Device> VirtualDevice::strongDevice(AudioObjectID deviceObjectID) {
    return deviceForObjectID(deviceObjectID).lock();
}

// COM

HRESULT VirtualDevice::queryInterface(void* driver, REFIID uuid, LPVOID* outInterface) {
    if (!isValidDriver(driver)) return badDriver();
    // Checked before the UUID object is created, so this early return has nothing to release.
    if (outInterface == nullptr) {
        TVA_ERR("no place to store the returned interface");
        return kAudioHardwareIllegalOperationError;
    }
    // Owned here under the Core Foundation create rule. Both outcomes below run on to the single
    // CFRelease.
    CFUUIDRef requested = CFUUIDCreateFromUUIDBytes(nullptr, uuid);
    if (requested == nullptr) {
        TVA_ERR("failed to create the CFUUIDRef");
        return kAudioHardwareIllegalOperationError;
    }
    HRESULT result = E_NOINTERFACE;
    // IUnknown and the driver interface are served by the same table, so either UUID yields the
    // same reference. Any other UUID leaves the count and the output alone and returns
    // E_NOINTERFACE.
    if (CFEqual(requested, IUnknownUUID) || CFEqual(requested, kAudioServerPlugInDriverInterfaceUUID)) {
        {
            // A successful query counts as a reference, which the caller gives back through
            // release. The inner block limits the lock to the count.
            std::lock_guard<std::recursive_mutex> lock(gStateMutex);
            gPluginRefCount = saturatingIncrement(gPluginRefCount);
        }
        *outInterface = gAudioServerPlugInDriverRef;
        result = S_OK;
    }
    CFRelease(requested);
    return result;
}

// Returns the new count. At the largest 32-bit value the count stays put instead of wrapping to 0.
ULONG VirtualDevice::addRef(void* driver) {
    if (!isValidDriver(driver)) {
        badDriver();
        return 0;
    }
    std::lock_guard<std::recursive_mutex> lock(gStateMutex);
    gPluginRefCount = saturatingIncrement(gPluginRefCount);
    return gPluginRefCount;
}

ULONG VirtualDevice::release(void* driver) {
    if (!isValidDriver(driver)) {
        badDriver();
        return 0;
    }
    std::lock_guard<std::recursive_mutex> lock(gStateMutex);
    // A surplus release stays at 0 instead of wrapping: from a count of 1, two calls return 0 and
    // 0.
    gPluginRefCount = saturatingDecrement(gPluginRefCount);
    return gPluginRefCount;  // nothing is torn down at zero
}

OSStatus VirtualDevice::initialize(AudioServerPlugInDriverRef driver, AudioServerPlugInHostRef host) {
    // The reference is checked first, and the tree is built once: a second call must not
    // create a second set of devices with the same IDs.
    if (!isValidDriver(driver)) return badDriver();
    // Held to the end, including the calls to the host, so no other thread can take the state lock
    // while the tree is half built or the settings half read.
    std::lock_guard<std::recursive_mutex> lock(gStateMutex);
    if (gDevices.empty()) setupDevices();
    // Replaced on every accepted call, unlike the tree. A host that is null or cannot read storage
    // is still a success; the built-in flag and name then remain.
    gPluginHost = host;
    if (host == nullptr || host->CopyFromStorage == nullptr) return kAudioHardwareNoError;

    CFStringRef key = createString(kBoxAcquiredKey);
    // A value still null after the call means that nothing was stored. The call's own status is
    // not looked at.
    CFPropertyListRef value = nullptr;
    host->CopyFromStorage(host, key, &value);
    CFRelease(key);
    if (value != nullptr) {
        // Accepts a boolean or a number, where 0 means released and any other number acquired.
        // Other types leave the flag alone. The flag is set directly, not through
        // boxAcquiredChanged, which would write the value straight back and post a notice.
        if (CFGetTypeID(value) == CFBooleanGetTypeID()) {
            gBoxAcquired = CFBooleanGetValue(CFBooleanRef(value));
        } else if (CFGetTypeID(value) == CFNumberGetTypeID()) {
            SInt32 number = 0;
            CFNumberGetValue(CFNumberRef(value), kCFNumberSInt32Type, &number);
            gBoxAcquired = number != 0;
        }
        // The host handed over a copy, so it is released whatever its type was.
        CFRelease(value);
    }

    key = createString(kBoxNameKey);
    // Must be reset: if the host has no stored name and leaves the pointer untouched, the old
    // value, already released above, would be used and released again.
    value = nullptr;
    host->CopyFromStorage(host, key, &value);
    CFRelease(key);
    if (value != nullptr) {
        // Anything but a string is ignored, and the box keeps its present name.
        if (CFGetTypeID(value) == CFStringGetTypeID()) gBox->updateName(CFStringRef(value));
        CFRelease(value);
    }
    return kAudioHardwareNoError;
}

// Device management

OSStatus VirtualDevice::createDevice(AudioServerPlugInDriverRef driver, CFDictionaryRef, const AudioServerPlugInClientInfo*,
                                     AudioObjectID*) {
    // The set of devices is fixed, so a valid reference still gets "unsupported". destroyDevice
    // answers in the same way.
    if (!isValidDriver(driver)) return badDriver();
    return kAudioHardwareUnsupportedOperationError;
}

OSStatus VirtualDevice::destroyDevice(AudioServerPlugInDriverRef driver, AudioObjectID) {
    if (!isValidDriver(driver)) return badDriver();
    return kAudioHardwareUnsupportedOperationError;
}

// The driver error comes before the device error. Only a device's own ID is accepted: the plug-in
// object's 1 or the box's 2 ends in badDevice. The IO operations pass through here, so taking
// gStateMutex in this function would break the rule that they never take it.
template <typename Operation>
OSStatus VirtualDevice::withDevice(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                   Operation&& operation) {
    if (!isValidDriver(driver)) return badDriver();
    auto device = strongDevice(deviceObjectID);
    return device ? operation(*device) : badDevice();
}

OSStatus VirtualDevice::addDeviceClient(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                        const AudioServerPlugInClientInfo* clientInfo) {
    // The device is looked up only to prove that the ID exists. The client itself is registered
    // with the plug-in object, together with the device ID.
    return withDevice(driver, deviceObjectID, [&](Device&) {
        gPlugin->addClient(clientInfo, deviceObjectID);
        return kAudioHardwareNoError;
    });
}

OSStatus VirtualDevice::removeDeviceClient(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                           const AudioServerPlugInClientInfo* clientInfo) {
    return withDevice(driver, deviceObjectID, [&](Device&) {
        // Uses the same device ID as addDeviceClient, so that a client is taken off the device it
        // was added for.
        gPlugin->removeClient(clientInfo, deviceObjectID);
        return kAudioHardwareNoError;
    });
}

// The change action is the new sample rate itself, in whole hertz: an action of 48000 becomes
// setSampleRate(48000.0). Code that requests a configuration change has to encode the rate in this
// way.
OSStatus VirtualDevice::performDeviceConfigurationChange(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                                         UInt64 changeAction, void*) {
    return withDevice(driver, deviceObjectID,
                      [&](Device& device) { return device.setSampleRate(Float64(changeAction)); });
}

OSStatus VirtualDevice::abortDeviceConfigurationChange(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                                       UInt64, void*) {
    // Nothing is undone here; only the driver reference and the device ID are checked.
    return withDevice(driver, deviceObjectID, [](Device&) { return kAudioHardwareNoError; });
}

// Properties

namespace {

// The first checks of every property call: the driver reference, then the address.
OSStatus checkPropertyCall(AudioServerPlugInDriverRef driver, const AudioObjectPropertyAddress* address) {
    // Success is 0, so callers can write "if (OSStatus status = ...) return status;" and carry on
    // when the check passes.
    if (!VirtualDevice::isValidDriver(driver)) return badDriver();
    if (address == nullptr) {
        TVA_ERR("no address");
        return kAudioHardwareIllegalOperationError;
    }
    return kAudioHardwareNoError;
}

// The caller supplies the log text, so the log tells which output was missing while the error code
// stays the same.
OSStatus checkOutPointer(const void* pointer, const char* noPlaceText) {
    if (pointer != nullptr) return kAudioHardwareNoError;
    TVA_ERR(noPlaceText);
    return kAudioHardwareIllegalOperationError;
}

}  // namespace

// Result is named at each call because it would otherwise be deduced from noObject, which would
// make it bool for a plain false.
template <typename Result, typename OnPlugin, typename OnBox, typename OnDevice, typename OnOwner>
Result VirtualDevice::routeProperty(AudioObjectID objectID, Result noObject, OnPlugin&& onPlugin, OnBox&& onBox,
                                    OnDevice&& onDevice, OnOwner&& onOwner) {
    // The two single objects are compared first, then the devices' own IDs, then the objects that
    // devices own. 266 thus reaches onDevice, while the ID of an object inside that device reaches
    // onOwner with the same device.
    if (objectID == gPlugin->objectID()) return onPlugin(*gPlugin);
    if (objectID == gBox->objectID()) return onBox(*gBox);
    if (auto device = strongDevice(objectID)) return onDevice(*device);
    if (auto owner = deviceForOwnedObjectID(objectID).lock()) return onOwner(*owner);
    TVA_ERR("object id no device and no owned object");
    return noObject;
}

Boolean VirtualDevice::hasProperty(AudioServerPlugInDriverRef driver, AudioObjectID objectID, pid_t pid,
                                   const AudioObjectPropertyAddress* address) {
    // The return type has no room for an error code, so a bad reference, a missing address and an
    // unknown object all read as "does not have it".
    if (checkPropertyCall(driver, address) != kAudioHardwareNoError) return false;
    return routeProperty<Boolean>(
        objectID, false, [&](Plugin& plugin) { return plugin.hasPlugInProperty(objectID, pid, address); },
        [&](Box& box) { return box.hasBoxProperty(objectID, pid, address); },
        [&](Device& device) { return device.hasDeviceProperty(objectID, pid, address); },
        [&](Device& owner) { return owner.hasOwnedObjectProperty(objectID, pid, address); });
}

OSStatus VirtualDevice::isPropertySettable(AudioServerPlugInDriverRef driver, AudioObjectID objectID, pid_t pid,
                                           const AudioObjectPropertyAddress* address, Boolean* outIsSettable) {
    if (OSStatus status = checkPropertyCall(driver, address)) return status;
    // Checked here once, so the handlers below are not reached with a null output pointer.
    if (OSStatus status = checkOutPointer(outIsSettable, "no place to put the return value")) return status;
    return routeProperty<OSStatus>(
        objectID, kAudioHardwareBadObjectError,
        [&](Plugin& plugin) { return plugin.isPlugInPropertySettable(objectID, pid, address, outIsSettable); },
        [&](Box& box) { return box.isBoxPropertySettable(objectID, pid, address, outIsSettable); },
        [&](Device& device) { return device.isDevicePropertySettable(objectID, pid, address, outIsSettable); },
        [&](Device& owner) { return owner.isOwnedObjectPropertySettable(objectID, pid, address, outIsSettable); });
}

OSStatus VirtualDevice::getPropertyDataSize(AudioServerPlugInDriverRef driver, AudioObjectID objectID, pid_t pid,
                                            const AudioObjectPropertyAddress* address, UInt32 qualifierSize,
                                            const void* qualifier, UInt32* outDataSize) {
    if (OSStatus status = checkPropertyCall(driver, address)) return status;
    if (OSStatus status = checkOutPointer(outDataSize, "no place to put the return value size")) return status;
    // The handlers get the original objectID. The owner handler needs it to tell which of the
    // device's objects is meant.
    return routeProperty<OSStatus>(
        objectID, kAudioHardwareBadObjectError,
        [&](Plugin& plugin) {
            return plugin.getPlugInPropertyDataSize(objectID, pid, address, qualifierSize, qualifier, outDataSize);
        },
        [&](Box& box) {
            return box.getBoxPropertyDataSize(objectID, pid, address, qualifierSize, qualifier, outDataSize);
        },
        [&](Device& device) {
            return device.getDevicePropertyDataSize(objectID, pid, address, qualifierSize, qualifier, outDataSize);
        },
        [&](Device& owner) {
            return owner.getOwnedObjectPropertyDataSize(objectID, pid, address, qualifierSize, qualifier, outDataSize);
        });
}

OSStatus VirtualDevice::getPropertyData(AudioServerPlugInDriverRef driver, AudioObjectID objectID, pid_t pid,
                                        const AudioObjectPropertyAddress* address, UInt32 qualifierSize,
                                        const void* qualifier, UInt32 dataSize, UInt32* outDataSize, void* outData) {
    if (OSStatus status = checkPropertyCall(driver, address)) return status;
    // The size output is checked before the data output, so a call lacking both logs the missing
    // size. Whether dataSize is large enough is left to the object that answers.
    if (OSStatus status = checkOutPointer(outDataSize, "no place to put the return value size")) return status;
    if (OSStatus status = checkOutPointer(outData, "no place to put the return value")) return status;
    return routeProperty<OSStatus>(
        objectID, kAudioHardwareBadObjectError,
        [&](Plugin& plugin) {
            return plugin.getPlugInPropertyData(objectID, pid, address, qualifierSize, qualifier, dataSize, outDataSize,
                                                outData);
        },
        [&](Box& box) {
            return box.getBoxPropertyData(objectID, pid, address, qualifierSize, qualifier, dataSize, outDataSize,
                                          outData);
        },
        [&](Device& device) {
            return device.getDevicePropertyData(objectID, pid, address, qualifierSize, qualifier, dataSize,
                                                outDataSize, outData);
        },
        [&](Device& owner) {
            return owner.getOwnedObjectPropertyData(objectID, pid, address, qualifierSize, qualifier, dataSize,
                                                    outDataSize, outData);
        });
}

OSStatus VirtualDevice::setPropertyData(AudioServerPlugInDriverRef driver, AudioObjectID objectID, pid_t pid,
                                        const AudioObjectPropertyAddress* address, UInt32 qualifierSize,
                                        const void* qualifier, UInt32 dataSize, const void* data) {
    if (OSStatus status = checkPropertyCall(driver, address)) return status;
    // Starts at 0, so a setter that succeeds without changing anything causes no notice.
    UInt32 changedCount = 0;
    // Room for two addresses, as many as the box reports when its acquired flag changes (the flag
    // and its device list). A setter that reports a third needs a larger array here.
    AudioObjectPropertyAddress changed[2] = {};
    const OSStatus status = routeProperty<OSStatus>(
        objectID, kAudioHardwareBadObjectError,
        [&](Plugin& plugin) {
            return plugin.setPlugInPropertyData(objectID, pid, address, qualifierSize, qualifier, dataSize, data,
                                                &changedCount, changed);
        },
        [&](Box& box) {
            return box.setBoxPropertyData(objectID, pid, address, qualifierSize, qualifier, dataSize, data,
                                          &changedCount, changed);
        },
        [&](Device& device) {
            return device.setDevicePropertyData(objectID, pid, address, qualifierSize, qualifier, dataSize, data,
                                                &changedCount, changed);
        },
        [&](Device& owner) {
            return owner.setOwnedObjectPropertyData(objectID, pid, address, qualifierSize, qualifier, dataSize, data,
                                                    &changedCount, changed);
        });
    // The host hears of the changes before the set returns.
    if (status == kAudioHardwareNoError && changedCount > 0) propertiesChanged(objectID, changedCount, changed);
    return status;
}

// IO

OSStatus VirtualDevice::startIO(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID, UInt32 clientID) {
    // The device gets the client ID, and its status goes back to the server unchanged.
    return withDevice(driver, deviceObjectID, [&](Device& device) { return device.startIO(clientID); });
}

OSStatus VirtualDevice::stopIO(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID, UInt32 clientID) {
    return withDevice(driver, deviceObjectID, [&](Device& device) { return device.stopIO(clientID); });
}

OSStatus VirtualDevice::getZeroTimeStamp(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID, UInt32,
                                         Float64* outSampleTime, UInt64* outHostTime, UInt64* outSeed) {
    return withDevice(driver, deviceObjectID, [&](Device& device) {
        // The client ID is dropped, so the device answers without knowing which client asked.
        return device.getZeroTimeStamp(outSampleTime, outHostTime, outSeed);
    });
}

OSStatus VirtualDevice::willDoIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID, UInt32,
                                          UInt32 operationID, Boolean* outWillDo, Boolean* outWillDoInPlace) {
    return withDevice(driver, deviceObjectID, [&](Device& device) {
        // The device decides from the operation ID alone; the client is not passed on.
        return device.willDoIOOperation(operationID, outWillDo, outWillDoInPlace);
    });
}

OSStatus VirtualDevice::beginIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID, UInt32, UInt32,
                                         UInt32, const AudioServerPlugInIOCycleInfo*) {
    // The device learns only that an operation begins, not which one, for whom or for how many
    // frames. endIOOperation passes on just as little.
    return withDevice(driver, deviceObjectID, [](Device& device) { return device.beginIOOperation(); });
}

OSStatus VirtualDevice::doIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                      AudioObjectID streamObjectID, UInt32 clientID, UInt32 operationID,
                                      UInt32 ioBufferFrameSize, const AudioServerPlugInIOCycleInfo* ioCycleInfo,
                                      void* ioMainBuffer, void* ioSecondaryBuffer) {
    return withDevice(driver, deviceObjectID, [&](Device& device) {
        // The stream ID goes to the device unchecked here; the look-up above covers the device ID
        // only.
        return device.doIOOperation(streamObjectID, clientID, operationID, ioBufferFrameSize, ioCycleInfo, ioMainBuffer,
                                    ioSecondaryBuffer);
    });
}

OSStatus VirtualDevice::endIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID, UInt32, UInt32,
                                       UInt32, const AudioServerPlugInIOCycleInfo*) {
    return withDevice(driver, deviceObjectID, [](Device& device) { return device.endIOOperation(); });
}

}  // namespace tva
