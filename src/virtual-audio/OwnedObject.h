#pragma once
// A stream or control owned by a device (object ID = device ID + 1, + 2, + 3). Immutable after
// creation; any thread.

#include "core-audio/AudioHardwareBase.h"

#include <array>
#include <memory>

namespace tva {

class Device;

class OwnedObject {
public:
    enum Type : UInt32 { Stream = 0, VolumeControl = 1, MuteControl = 2, DataSourceControl = 3 };
    static constexpr std::array<Type, 4> allTypes = {Stream, VolumeControl, MuteControl, DataSourceControl};

    OwnedObject(AudioObjectID objectID, std::weak_ptr<Device> device, Type type);

    AudioObjectID objectID() const { return mObjectID; }
    Type type() const { return mType; }
    // The owning device's direction, ID and index; 0, 0 and -1 once the device is gone.
    AudioObjectPropertyScope getScope() const;
    AudioObjectID getDeviceObjectID() const;
    SInt16 getDeviceIndex() const;

private:
    const AudioObjectID mObjectID;
    const std::weak_ptr<Device> mDevice;
    const Type mType;
};

inline bool operator==(const std::shared_ptr<OwnedObject>& object, AudioObjectID id) {
    return object && object->objectID() == id;
}
inline bool operator==(AudioObjectID id, const std::shared_ptr<OwnedObject>& object) { return object == id; }

}  // namespace tva
