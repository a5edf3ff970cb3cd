#pragma once
// The plug-in object (ID 1): identity, the list of the box and devices, UID translation, and the
// client registry with the visibility rule. Property handlers run on the audio server's threads;
// the registry is guarded by VirtualDevice::gStateMutex.

#include "core-audio/AudioServerPlugIn.h"

#include <memory>
#include <string>
#include <vector>

namespace tva {

class Box;
class Client;
class Device;

class Plugin {
public:
    Plugin(AudioObjectID objectID, const char* bundleID, const char* manufacturer);

    AudioObjectID objectID() const { return mObjectID; }
    CFStringRef copyBundleID() const;
    CFStringRef copyManufacturer() const;
    void setBox(std::weak_ptr<Box> box) { mBox = std::move(box); }

    // Client registry (one record per process, counted per device client).
    void addClient(const AudioServerPlugInClientInfo* clientInfo, AudioObjectID device = 0);
    void removeClient(const AudioServerPlugInClientInfo* clientInfo, AudioObjectID device = 0);
    std::weak_ptr<Client> clientForProcessID(pid_t processID) const;
    std::weak_ptr<Client> clientForInfo(const AudioServerPlugInClientInfo* clientInfo) const;
    // 1 when the device is hidden from the process.
    UInt32 isDeviceHiddenForClient(const Device& device, pid_t processID) const;
    // Whether a registered client ID belongs to the GUI program (the only writer of Out devices).
    bool isTessaroClientID(UInt32 clientID) const;

    bool hasPlugInProperty(AudioObjectID objectID, pid_t pid, const AudioObjectPropertyAddress* address) const;
    OSStatus isPlugInPropertySettable(AudioObjectID objectID, pid_t pid, const AudioObjectPropertyAddress* address,
                                      Boolean* outIsSettable) const;
    OSStatus getPlugInPropertyDataSize(AudioObjectID objectID, pid_t pid, const AudioObjectPropertyAddress* address,
                                       UInt32 qualifierSize, const void* qualifier, UInt32* outDataSize) const;
    OSStatus getPlugInPropertyData(AudioObjectID objectID, pid_t pid, const AudioObjectPropertyAddress* address,
                                   UInt32 qualifierSize, const void* qualifier, UInt32 dataSize, UInt32* outDataSize,
                                   void* outData) const;
    OSStatus setPlugInPropertyData(AudioObjectID objectID, pid_t pid, const AudioObjectPropertyAddress* address,
                                   UInt32 qualifierSize, const void* qualifier, UInt32 dataSize, const void* data,
                                   UInt32* outNumberPropertiesChanged, AudioObjectPropertyAddress outChanged[2]);

private:
    std::shared_ptr<Client> findLocked(pid_t processID) const;

    const AudioObjectID mObjectID;
    const std::string mBundleID;
    const std::string mManufacturer;
    std::weak_ptr<Box> mBox;
    std::vector<std::shared_ptr<Client>> mClients;
};

}  // namespace tva
