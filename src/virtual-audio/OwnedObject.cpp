/*
 * Answers questions about the owning device by locking a weak reference on each call, so an object
 * does not keep its device alive between calls. The index falls back to -1 because 0 is a possible
 * index.
 */
#include "virtual-audio/OwnedObject.h"

#include "virtual-audio/Device.h"

namespace tva {

OwnedObject::OwnedObject(AudioObjectID objectID, std::weak_ptr<Device> device, Type type)
    : mObjectID(objectID), mDevice(std::move(device)), mType(type) {}

AudioObjectPropertyScope OwnedObject::getScope() const {
    auto device = mDevice.lock();
    return device ? device->direction() : 0;
}

AudioObjectID OwnedObject::getDeviceObjectID() const {
    auto device = mDevice.lock();
    return device ? device->objectID() : 0;
}

SInt16 OwnedObject::getDeviceIndex() const {
    auto device = mDevice.lock();
    return device ? device->index() : SInt16(-1);
}

}  // namespace tva
