// The module's only exported entry: the factory the audio server calls by name.
#include "core-audio/AudioServerPlugIn.h"
#include "virtual-audio/DriverLog.h"
#include "virtual-audio/VirtualDevice.h"

extern "C" __attribute__((visibility("default"))) void* createVirtualDevice(CFAllocatorRef, CFUUIDRef requestedTypeUUID) {
    if (!CFEqual(requestedTypeUUID, kAudioServerPlugInTypeUUID)) return nullptr;
    TVA_DBG("creating new virtual device driver");
    return tva::VirtualDevice::getDriver();
}
