#pragma once
// The driver entry: the interface table the audio server calls, the driver reference, the
// driver-wide state lock and the look-ups of the fixed object tree. All members are static and
// live for the whole process.
//
// Threads: the audio server calls the COM, property, client and configuration operations from
// its own threads and the IO operations from each device's IO thread. gStateMutex (recursive)
// is always taken before a device's ring lock; the IO operations never take it.

#include "core-audio/AudioServerPlugIn.h"

#include <memory>
#include <mutex>
#include <vector>

namespace tva {

class Plugin;
class Box;
class Device;

class VirtualDevice {
public:
    static AudioServerPlugInDriverRef getDriver();
    static bool isValidDriver(const void* driver);

    static void lockState() { gStateMutex.lock(); }
    static void unlockState() { gStateMutex.unlock(); }
    static std::recursive_mutex& stateMutex() { return gStateMutex; }
    static bool isBoxAcquired();
    // Stores a changed flag, writes "box acquired" and queues the device-list notice; false when
    // the flag already had that value.
    static bool boxAcquiredChanged(bool acquired);
    // Writes the box name to the host's storage ("box name").
    static void storeBoxName(CFStringRef name);

    static std::vector<AudioObjectID> deviceList();
    static bool isDeviceObjectID(AudioObjectID objectID);
    static std::weak_ptr<Device> deviceForObjectID(AudioObjectID objectID);
    static std::weak_ptr<Device> deviceForOwnedObjectID(AudioObjectID objectID);
    static AudioObjectID objectIDForDeviceUID(CFStringRef uid);
    static const std::vector<std::shared_ptr<Device>>& devices() { return gDevices; }
    static std::shared_ptr<Plugin> plugin() { return gPlugin; }
    static std::shared_ptr<Box> box() { return gBox; }

    // Host callbacks; no-ops before initialize.
    static void propertiesChanged(AudioObjectID objectID, UInt32 count, const AudioObjectPropertyAddress* addresses);

    // The 22 operations of the interface table.
    static HRESULT queryInterface(void* driver, REFIID uuid, LPVOID* outInterface);
    static ULONG addRef(void* driver);
    static ULONG release(void* driver);
    static OSStatus initialize(AudioServerPlugInDriverRef driver, AudioServerPlugInHostRef host);
    static OSStatus createDevice(AudioServerPlugInDriverRef driver, CFDictionaryRef description,
                                 const AudioServerPlugInClientInfo* clientInfo, AudioObjectID* outDeviceObjectID);
    static OSStatus destroyDevice(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID);
    static OSStatus addDeviceClient(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                    const AudioServerPlugInClientInfo* clientInfo);
    static OSStatus removeDeviceClient(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                       const AudioServerPlugInClientInfo* clientInfo);
    static OSStatus performDeviceConfigurationChange(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                                     UInt64 changeAction, void* changeInfo);
    static OSStatus abortDeviceConfigurationChange(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                                   UInt64 changeAction, void* changeInfo);
    static Boolean hasProperty(AudioServerPlugInDriverRef driver, AudioObjectID objectID, pid_t clientPID,
                               const AudioObjectPropertyAddress* address);
    static OSStatus isPropertySettable(AudioServerPlugInDriverRef driver, AudioObjectID objectID, pid_t clientPID,
                                       const AudioObjectPropertyAddress* address, Boolean* outIsSettable);
    static OSStatus getPropertyDataSize(AudioServerPlugInDriverRef driver, AudioObjectID objectID, pid_t clientPID,
                                        const AudioObjectPropertyAddress* address, UInt32 qualifierDataSize,
                                        const void* qualifierData, UInt32* outDataSize);
    static OSStatus getPropertyData(AudioServerPlugInDriverRef driver, AudioObjectID objectID, pid_t clientPID,
                                    const AudioObjectPropertyAddress* address, UInt32 qualifierDataSize,
                                    const void* qualifierData, UInt32 dataSize, UInt32* outDataSize, void* outData);
    static OSStatus setPropertyData(AudioServerPlugInDriverRef driver, AudioObjectID objectID, pid_t clientPID,
                                    const AudioObjectPropertyAddress* address, UInt32 qualifierDataSize,
                                    const void* qualifierData, UInt32 dataSize, const void* data);
    static OSStatus startIO(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID, UInt32 clientID);
    static OSStatus stopIO(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID, UInt32 clientID);
    static OSStatus getZeroTimeStamp(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID, UInt32 clientID,
                                     Float64* outSampleTime, UInt64* outHostTime, UInt64* outSeed);
    static OSStatus willDoIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID, UInt32 clientID,
                                      UInt32 operationID, Boolean* outWillDo, Boolean* outWillDoInPlace);
    static OSStatus beginIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID, UInt32 clientID,
                                     UInt32 operationID, UInt32 ioBufferFrameSize,
                                     const AudioServerPlugInIOCycleInfo* ioCycleInfo);
    static OSStatus doIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                  AudioObjectID streamObjectID, UInt32 clientID, UInt32 operationID,
                                  UInt32 ioBufferFrameSize, const AudioServerPlugInIOCycleInfo* ioCycleInfo,
                                  void* ioMainBuffer, void* ioSecondaryBuffer);
    static OSStatus endIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID, UInt32 clientID,
                                   UInt32 operationID, UInt32 ioBufferFrameSize,
                                   const AudioServerPlugInIOCycleInfo* ioCycleInfo);

private:
    static void setupDevices();
    static std::shared_ptr<Device> strongDevice(AudioObjectID deviceObjectID);
    // Calls the handler of the object with the ID: the plug-in object, the box, a device (held
    // strongly while it runs) or the device that owns it; noObject, logged, for any other ID.
    template <typename Result, typename OnPlugin, typename OnBox, typename OnDevice, typename OnOwner>
    static Result routeProperty(AudioObjectID objectID, Result noObject, OnPlugin&& onPlugin, OnBox&& onBox,
                                OnDevice&& onDevice, OnOwner&& onOwner);
    // Checks the driver reference and calls the operation on the device with the ID, held strongly.
    template <typename Operation>
    static OSStatus withDevice(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID, Operation&& operation);

    static AudioServerPlugInDriverInterface gAudioServerPlugInDriverInterface;
    static AudioServerPlugInDriverInterface* gAudioServerPlugInDriverInterfacePtr;
    static AudioServerPlugInDriverRef gAudioServerPlugInDriverRef;
    static UInt32 gPluginRefCount;
    static AudioServerPlugInHostRef gPluginHost;
    static std::recursive_mutex gStateMutex;
    static bool gBoxAcquired;
    static std::shared_ptr<Plugin> gPlugin;
    static std::shared_ptr<Box> gBox;
    static std::vector<std::shared_ptr<Device>> gDevices;
};

}  // namespace tva
