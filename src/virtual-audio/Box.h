#pragma once
// The box (ID 2): the renameable container whose acquired flag decides whether the devices are
// listed. Property handlers run on the audio server's threads; the name is guarded by
// VirtualDevice::gStateMutex.

#include "core-audio/AudioServerPlugIn.h"

#include <memory>
#include <string>

namespace tva {

class Plugin;

class Box {
public:
    Box(AudioObjectID objectID, SInt16 index, const char* name);

    AudioObjectID objectID() const { return mObjectID; }
    void setPlugin(std::weak_ptr<Plugin> plugin) { mPlugin = std::move(plugin); }

    // Callers hold the state lock. A null or unconvertible string makes the name empty.
    void updateName(CFStringRef name);
    std::string name() const;  // takes the state lock
    CFStringRef createBoxUID() const;
    CFStringRef createModelName() const;
    AudioObjectID objectIDForBoxUID(CFStringRef uid) const;

    bool hasBoxProperty(AudioObjectID objectID, pid_t pid, const AudioObjectPropertyAddress* address) const;
    OSStatus isBoxPropertySettable(AudioObjectID objectID, pid_t pid, const AudioObjectPropertyAddress* address,
                                   Boolean* outIsSettable) const;
    OSStatus getBoxPropertyDataSize(AudioObjectID objectID, pid_t pid, const AudioObjectPropertyAddress* address,
                                    UInt32 qualifierSize, const void* qualifier, UInt32* outDataSize) const;
    OSStatus getBoxPropertyData(AudioObjectID objectID, pid_t pid, const AudioObjectPropertyAddress* address,
                                UInt32 qualifierSize, const void* qualifier, UInt32 dataSize, UInt32* outDataSize,
                                void* outData) const;
    OSStatus setBoxPropertyData(AudioObjectID objectID, pid_t pid, const AudioObjectPropertyAddress* address,
                                UInt32 qualifierSize, const void* qualifier, UInt32 dataSize, const void* data,
                                UInt32* outNumberPropertiesChanged, AudioObjectPropertyAddress outChanged[2]);

private:
    const AudioObjectID mObjectID;
    const SInt16 mIndex;
    std::string mName;
    std::weak_ptr<Plugin> mPlugin;
};

}  // namespace tva
