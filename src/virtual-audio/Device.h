#pragma once
// One virtual device of a loop-back pair: its properties, its stream and controls, and its IO.
//
// Threads: property handlers, startIO and stopIO run on the audio server's threads and take
// VirtualDevice::gStateMutex; getZeroTimeStamp and the IO operations run on the device's IO
// thread and take only a ring lock (this device's for a write, the Out twin's for a read), never
// the state lock, and allocate nothing.

#include "core-audio/AudioServerPlugIn.h"
#include "virtual-audio/OwnedObject.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tva {

class Plugin;

class Device : public std::enable_shared_from_this<Device> {
public:
    static constexpr UInt32 kRingFrames = 16384;  // ring size and zero-time-stamp period
    static constexpr UInt32 kChannels = 2;
    static constexpr UInt32 kBytesPerFrame = kChannels * sizeof(float);
    static constexpr Float64 kSampleRate = 96000.0;
    static constexpr Float32 kMinDecibels = -96.0f;
    static constexpr Float32 kMaxDecibels = 0.0f;  // the scalar 1.0: unity gain
    static constexpr UInt32 kMaxWriters = 8;

    static std::shared_ptr<Device> createDevice(AudioObjectID objectID, SInt16 index, std::weak_ptr<Plugin> plugin,
                                                AudioObjectPropertyScope direction);
    ~Device();

    AudioObjectID objectID() const { return mObjectID; }
    SInt16 index() const { return mIndex; }
    SInt16 nameIndex() const { return SInt16(mIndex / 2); }
    AudioObjectPropertyScope direction() const { return mDirection; }
    bool isOutput() const { return mIndex % 2 == 0; }
    void setPlayThroughSource(std::weak_ptr<Device> source) { mPlayThroughSource = std::move(source); }

    CFStringRef createDeviceName() const;
    CFStringRef createDeviceUID() const;
    CFStringRef createModelUID() const;
    static const char* suffixForNameAndIdentifier(SInt16 index);
    AudioObjectID objectIDForDeviceUID(CFStringRef uid) const;

    std::weak_ptr<OwnedObject> ownedObjectForID(AudioObjectID objectID) const;
    bool isOwnedObjectID(AudioObjectID objectID) const;
    bool isStreamObjectID(AudioObjectID objectID) const;
    std::vector<std::shared_ptr<OwnedObject>> ownedObjectsFilteredByScopeAndType(
        AudioObjectPropertyScope scope, const std::vector<OwnedObject::Type>& types) const;
    std::vector<std::shared_ptr<OwnedObject>> ownedObjectsFilteredByScope(AudioObjectPropertyScope scope) const;

    // Sample rate (only 96000 Hz is accepted).
    static bool validateSampleRate(Float64 rate);
    OSStatus setSampleRate(Float64 rate);
    void updateHostTicksPerFrame();
    Float64 hostTicksPerFrame() const { return mHostTicksPerFrame.load(); }

    // Volume mapping: scalar 0..1 to -96..0 dB (32-bit float arithmetic).
    static Float32 scalarToDecibels(Float32 scalar);
    static Float32 decibelsToScalar(Float32 decibels);

    // Device properties.
    bool hasDeviceProperty(AudioObjectID objectID, pid_t pid, const AudioObjectPropertyAddress* address) const;
    OSStatus isDevicePropertySettable(AudioObjectID objectID, pid_t pid, const AudioObjectPropertyAddress* address,
                                      Boolean* outIsSettable) const;
    OSStatus getDevicePropertyDataSize(AudioObjectID objectID, pid_t pid, const AudioObjectPropertyAddress* address,
                                       UInt32 qualifierSize, const void* qualifier, UInt32* outDataSize) const;
    OSStatus getDevicePropertyData(AudioObjectID objectID, pid_t pid, const AudioObjectPropertyAddress* address,
                                   UInt32 qualifierSize, const void* qualifier, UInt32 dataSize, UInt32* outDataSize,
                                   void* outData) const;
    OSStatus setDevicePropertyData(AudioObjectID objectID, pid_t pid, const AudioObjectPropertyAddress* address,
                                   UInt32 qualifierSize, const void* qualifier, UInt32 dataSize, const void* data,
                                   UInt32* outNumberPropertiesChanged, AudioObjectPropertyAddress outChanged[2]);

    // Owned objects: routed to the stream or control handlers by type.
    bool hasOwnedObjectProperty(AudioObjectID objectID, pid_t pid, const AudioObjectPropertyAddress* address) const;
    OSStatus isOwnedObjectPropertySettable(AudioObjectID objectID, pid_t pid, const AudioObjectPropertyAddress* address,
                                           Boolean* outIsSettable) const;
    OSStatus getOwnedObjectPropertyDataSize(AudioObjectID objectID, pid_t pid,
                                            const AudioObjectPropertyAddress* address, UInt32 qualifierSize,
                                            const void* qualifier, UInt32* outDataSize) const;
    OSStatus getOwnedObjectPropertyData(AudioObjectID objectID, pid_t pid, const AudioObjectPropertyAddress* address,
                                        UInt32 qualifierSize, const void* qualifier, UInt32 dataSize,
                                        UInt32* outDataSize, void* outData) const;
    OSStatus setOwnedObjectPropertyData(AudioObjectID objectID, pid_t pid, const AudioObjectPropertyAddress* address,
                                        UInt32 qualifierSize, const void* qualifier, UInt32 dataSize, const void* data,
                                        UInt32* outNumberPropertiesChanged, AudioObjectPropertyAddress outChanged[2]);

    static void setupAudioStreamBasicDescription(AudioStreamBasicDescription* description, Float64 rate);

    // IO cycle.
    OSStatus startIO(UInt32 clientID);
    OSStatus stopIO(UInt32 clientID);
    OSStatus getZeroTimeStamp(Float64* outSampleTime, UInt64* outHostTime, UInt64* outSeed);
    OSStatus willDoIOOperation(UInt32 operationID, Boolean* outWillDo, Boolean* outWillDoInPlace) const;
    OSStatus beginIOOperation() const { return kAudioHardwareNoError; }
    OSStatus endIOOperation() const { return kAudioHardwareNoError; }
    OSStatus doIOOperation(AudioObjectID streamObjectID, UInt32 clientID, UInt32 operationID, UInt32 frameCount,
                           const AudioServerPlugInIOCycleInfo* cycleInfo, void* mainBuffer, void* secondaryBuffer);
    void writeOutputData(UInt32 frameCount, Float64 sampleTime, const float* source);
    void readInputData(UInt32 frameCount, Float64 sampleTime, float* destination);
    UInt64 ioClientCount() const { return mIOClientCount.load(); }

    // Shared clock of all devices.
    static std::atomic<UInt64> kNumberTimeStamps;
    static std::atomic<UInt64> kAnchorHostTime;

private:
    Device(AudioObjectID objectID, SInt16 index, std::weak_ptr<Plugin> plugin, AudioObjectPropertyScope direction);
    void setupOwnedObjects();
    static size_t scopeSlot(AudioObjectPropertyScope scope) { return scope == kAudioObjectPropertyScopeInput ? 0 : 1; }
    void updateGainLocked();  // state lock held
    bool isAuthorizedWriter(UInt32 clientID) const;

    // Calls onStream or onControl with the owned object of the ID by its type; noObject (logged
    // "no owned object" when there is none) otherwise.
    template <typename Result, typename OnStream, typename OnControl>
    Result routeOwnedObject(AudioObjectID objectID, Result noObject, OnStream&& onStream, OnControl&& onControl) const;

    bool hasStreamProperty(const OwnedObject& object, const AudioObjectPropertyAddress* address) const;
    OSStatus isStreamPropertySettable(const OwnedObject& object, const AudioObjectPropertyAddress* address,
                                      Boolean* outIsSettable) const;
    OSStatus getStreamPropertyDataSize(const OwnedObject& object, const AudioObjectPropertyAddress* address,
                                       UInt32* outDataSize) const;
    OSStatus getStreamPropertyData(const OwnedObject& object, const AudioObjectPropertyAddress* address,
                                   UInt32 dataSize, UInt32* outDataSize, void* outData) const;
    OSStatus setStreamPropertyData(const OwnedObject& object, const AudioObjectPropertyAddress* address,
                                   UInt32 dataSize, const void* data, UInt32* outNumberPropertiesChanged,
                                   AudioObjectPropertyAddress outChanged[2]);
    bool hasControlProperty(const OwnedObject& object, const AudioObjectPropertyAddress* address) const;
    OSStatus isControlPropertySettable(const OwnedObject& object, const AudioObjectPropertyAddress* address,
                                       Boolean* outIsSettable) const;
    OSStatus getControlPropertyDataSize(const OwnedObject& object, const AudioObjectPropertyAddress* address,
                                        UInt32* outDataSize) const;
    OSStatus getControlPropertyData(const OwnedObject& object, const AudioObjectPropertyAddress* address,
                                    UInt32 dataSize, UInt32* outDataSize, void* outData) const;
    OSStatus setControlPropertyData(const OwnedObject& object, const AudioObjectPropertyAddress* address,
                                    UInt32 dataSize, const void* data, UInt32* outNumberPropertiesChanged,
                                    AudioObjectPropertyAddress outChanged[2]);

    const AudioObjectID mObjectID;
    const std::weak_ptr<Plugin> mPlugin;
    const SInt16 mIndex;
    const AudioObjectPropertyScope mDirection;
    std::vector<std::shared_ptr<OwnedObject>> mOwnedObjects;
    std::weak_ptr<Device> mPlayThroughSource;

    // Ring: frames and, per frame, the absolute frame number last written there, so that a
    // reader never takes a frame of an earlier lap for the current one.
    mutable std::recursive_mutex mRingLock;
    float* streamRingBuffer = nullptr;
    SInt64* mRingFrameTimes = nullptr;

    // Under the state lock.
    Float64 mSampleRate = kSampleRate;
    bool mStreamActive[2] = {true, true};
    Float32 mVolumeScalar[2] = {1.0f, 1.0f};
    bool mMute[2] = {false, false};

    std::atomic<UInt64> mIOClientCount{0};
    std::atomic<Float64> mHostTicksPerFrame{0.0};
    std::atomic<Float32> mGain{1.0f};  // volume and mute of the device's own scope, for the IO path
    std::atomic<UInt32> mWriters[kMaxWriters] = {};  // client IDs allowed to write (Out devices)
    std::atomic<UInt32> mIOErrors{0};  // refusals on the IO thread, for rate-limited logging
    // Starts per client ID, so that only a client that started IO can stop it; under the state
    // lock. The entries add up to mIOClientCount.
    std::vector<std::pair<UInt32, UInt64>> mClientStarts;

    static UInt32 sRunningDevices;  // devices with IO running; under the state lock
};

}  // namespace tva
