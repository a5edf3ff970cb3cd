// Before the IOKit headers, whose KERN_SUCCESS macro would hide the dispatch header's enumerator.
#include "dispatch/Dispatch.h"

#include "devices/NVTSDeviceObserverUSB.h"

#include "devices/NVTSMutexHold.h"
#include "devices/NVTSUSBMicrophone.h"
#include "device-support/NVAVDeviceUSB.h"
#include "iokit/IOUSBLib.h"
#include "portable-core/threads/CNplThreadMutex.h"

#include "core-foundation/CFNumber.h"

#include <algorithm>

namespace {

constexpr int kVendor = 20054;
constexpr int kFirstProductID = 110;
constexpr int kLastProductID = 303;

void drain(io_iterator_t iterator)
{
    while (io_object_t object = IOIteratorNext(iterator))
        IOObjectRelease(object);
}

void setNumber(CFMutableDictionaryRef dict, const char* key, SInt32 value)
{
    CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &value);
    CFDictionarySetValue(dict, k, n);
    CFRelease(n);
    CFRelease(k);
}

}  // namespace

// The callbacks live apart from the observer so that a block posted to the main queue finds
// out that the observer went.
struct ObserverCallbacks {
    std::function<void()> dfu;
    std::function<void()> unsupported;
};

struct NVTSDeviceObserverUSB::Private {
    CNplThreadMutex mutex;  // recursive
    std::vector<std::shared_ptr<NVTSUSBMicrophone>> list;
    IONotificationPortRef port = nullptr;
    CFRunLoopRef runLoop = nullptr;
    std::vector<io_iterator_t> iterators;
    std::shared_ptr<ObserverCallbacks> callbacks = std::make_shared<ObserverCallbacks>();
    bool arming = false;  // a single rebuild follows the arming of all product ids
};

NVTSDeviceObserverUSB::NVTSDeviceObserverUSB() : d(std::make_unique<Private>())
{
    ArmDeviceNotifications();
}

NVTSDeviceObserverUSB::~NVTSDeviceObserverUSB()
{
    if (d->port != nullptr) {
        if (d->runLoop != nullptr)
            CFRunLoopRemoveSource(d->runLoop, IONotificationPortGetRunLoopSource(d->port), kCFRunLoopDefaultMode);
        for (io_iterator_t it : d->iterators)
            IOObjectRelease(it);
        d->iterators.clear();
        IONotificationPortDestroy(d->port);
        d->port = nullptr;
    }
    NVTSMutexHold hold(d->mutex);
    d->list.clear();
}

NVAVResult NVTSDeviceObserverUSB::ArmDeviceNotifications()
{
    if (d->port != nullptr)
        return NVAVResult::Ok;  // armed already
    mach_port_t mainPort = MACH_PORT_NULL;
    if (IOMasterPort(bootstrap_port, &mainPort) != KERN_SUCCESS || mainPort == MACH_PORT_NULL)
        return NVAVResult::ErrUnknown;
    d->port = IONotificationPortCreate(mainPort);
    d->runLoop = CFRunLoopGetCurrent();
    CFRunLoopAddSource(d->runLoop, IONotificationPortGetRunLoopSource(d->port), kCFRunLoopDefaultMode);
    // Every registration drains its iterator to arm it; one rebuild at the end lists what the
    // per-id rebuilds would have listed.
    d->arming = true;
    for (int productID = kFirstProductID; productID <= kLastProductID; ++productID)
        ArmNotificationsForDeviceWithID(productID, kVendor);
    d->arming = false;
    rebuildDeviceList();
    mach_port_deallocate(mach_task_self(), mainPort);
    return NVAVResult::Ok;
}

NVAVResult NVTSDeviceObserverUSB::ArmNotificationsForDeviceWithID(int productID, int vendorID)
{
    if (d->port == nullptr)
        return NVAVResult::ErrUnknown;
    CFMutableDictionaryRef matching = IOServiceMatching("IOUSBDevice");
    if (matching == nullptr)
        return NVAVResult::ErrUnknown;
    setNumber(matching, "idVendor", vendorID);
    setNumber(matching, "idProduct", productID);
    NVAVResult result = NVAVResult::ErrUnknown;
    io_iterator_t added = 0;
    CFRetain(matching);  // each registration consumes one reference
    if (IOServiceAddMatchingNotification(d->port, kIOFirstMatchNotification, matching, MicrophoneAdded, this,
                                         &added) == KERN_SUCCESS) {
        d->iterators.push_back(added);
        drain(added);
        if (!d->arming)
            rebuildDeviceList();
        io_iterator_t removed = 0;
        CFRetain(matching);
        if (IOServiceAddMatchingNotification(d->port, kIOTerminatedNotification, matching, MicrophoneRemoved, this,
                                             &removed) == KERN_SUCCESS) {
            d->iterators.push_back(removed);
            drain(removed);
            if (!d->arming)
                rebuildDeviceList();
            result = NVAVResult::Ok;
        }
    }
    CFRelease(matching);
    return result;
}

void NVTSDeviceObserverUSB::rebuildDeviceList()
{
    const bool dfuBefore = IsAnyDFUMicrophoneConnected();
    NVTSMutexHold hold(d->mutex);
    const bool unsupportedBefore = unsupportedMicrophoneConnected;
    std::vector<std::shared_ptr<NVTSUSBMicrophone>> previous;
    previous.swap(d->list);
    unsupportedMicrophoneConnected = false;

    IOKit::EnumerateDevices(uint16_t(kVendor), [&](const IOKit::Device& device) {
        const NVAVDeviceID1 id{kNVAVBusKindUSB, device.vendorID, device.productID, device.locationID};
        const auto create = [&] {
            const std::string serial = RestoreLegacySerialNumber(device.serialNumber);
            auto mic = std::make_shared<NVTSUSBMicrophone>(id, serial, device.bcdDevice, slowLog);
            // The same device listed again keeps the bytes it was read with.
            for (const auto& old : previous)
                if (old->GetDeviceID() == id && old->GetSerialNumber() == serial) {
                    mic->AdoptSettingsState(*old);
                    break;
                }
            d->list.push_back(std::move(mic));
        };
        handleDiscoveredDevice(id, device.serialNumber, create);
        return false;
    });
    previous.clear();

    std::weak_ptr<ObserverCallbacks> callbacks = d->callbacks;
    if (IsAnyDFUMicrophoneConnected() != dfuBefore && d->callbacks->dfu)
        dispatch_async(dispatch_get_main_queue(), [callbacks] {
            if (auto c = callbacks.lock(); c && c->dfu)
                c->dfu();
        });
    if (unsupportedMicrophoneConnected != unsupportedBefore && d->callbacks->unsupported)
        dispatch_async(dispatch_get_main_queue(), [callbacks] {
            if (auto c = callbacks.lock(); c && c->unsupported)
                c->unsupported();
        });
}

bool NVTSDeviceObserverUSB::IsAnyMicrophoneConnected()
{
    NVTSMutexHold hold(d->mutex);
    return !d->list.empty();
}

bool NVTSDeviceObserverUSB::IsAnyAudioMicrophoneConnected()
{
    NVTSMutexHold hold(d->mutex);
    return std::any_of(d->list.begin(), d->list.end(), [](const auto& m) { return !m->IsDFUInterface(); });
}

bool NVTSDeviceObserverUSB::IsAnyDFUMicrophoneConnected()
{
    NVTSMutexHold hold(d->mutex);
    return std::any_of(d->list.begin(), d->list.end(), [](const auto& m) { return m->IsDFUInterface(); });
}

std::vector<std::string> NVTSDeviceObserverUSB::GetIDsOfConnectedNorvaneMicrophones()
{
    NVTSMutexHold hold(d->mutex);
    std::vector<std::string> ids;
    for (const auto& m : d->list)
        ids.push_back(m->GetSerialNumber());
    return ids;
}

std::shared_ptr<NVTSUSBMicrophone> NVTSDeviceObserverUSB::GetFirstDFUMicrophoneInterface()
{
    NVTSMutexHold hold(d->mutex);
    for (const auto& m : d->list)
        if (m->IsDFUInterface())
            return m;
    return nullptr;
}

std::shared_ptr<NVTSUSBMicrophone> NVTSDeviceObserverUSB::GetMicrophoneInterfaceWithHardwareID(
    const std::string& hardwareID)
{
    const std::vector<std::string> pieces = split(hardwareID, ":");
    NVTSMutexHold hold(d->mutex);
    for (const auto& m : d->list) {
        const std::string& serial = m->GetSerialNumber();
        if (!serial.empty() && std::find(pieces.begin(), pieces.end(), serial) != pieces.end())
            return m;
    }
    return nullptr;
}

bool NVTSDeviceObserverUSB::isUnknownDeviceAMicrophone(const NVAVDeviceID1& id)
{
    io_service_t service = IOKit::GetDeviceRefAtLocation(id.vendorID, id.productID, id.locationID, false);
    if (service == 0)
        return false;
    if (id.productID == 105) {
        IOObjectRelease(service);
        return false;
    }
    IOUSBDeviceInterface500** device = IOKit::GetDeviceInterfaceRefForDeviceRefAndOpenDevice(service, false);
    IOObjectRelease(service);
    if (device == nullptr)
        return false;
    IOUSBFindInterfaceRequest audio{1, kIOUSBFindInterfaceDontCare, kIOUSBFindInterfaceDontCare,
                                    kIOUSBFindInterfaceDontCare};
    IOUSBFindInterfaceRequest video{14, kIOUSBFindInterfaceDontCare, kIOUSBFindInterfaceDontCare,
                                    kIOUSBFindInterfaceDontCare};
    io_iterator_t audioInterfaces = 0;
    io_iterator_t videoInterfaces = 0;
    const IOReturn audioResult = (*device)->CreateInterfaceIterator(device, &audio, &audioInterfaces);
    (*device)->CreateInterfaceIterator(device, &video, &videoInterfaces);
    (*device)->Release(device);
    const auto yieldsOne = [](io_iterator_t it) {
        if (it == 0)
            return false;
        io_object_t first = IOIteratorNext(it);
        if (first != 0)
            IOObjectRelease(first);
        IOObjectRelease(it);
        return first != 0;
    };
    const bool hasAudio = yieldsOne(audioInterfaces) && audioResult == kIOReturnSuccess;
    const bool hasVideo = yieldsOne(videoInterfaces);
    return hasAudio && !hasVideo;
}

void NVTSDeviceObserverUSB::SetDFUMicrophonesChangedCallback(std::function<void()> callback)
{
    d->callbacks->dfu = std::move(callback);
}

void NVTSDeviceObserverUSB::SetUnsupportedMicrophonesChangedCallback(std::function<void()> callback)
{
    d->callbacks->unsupported = std::move(callback);
}

extern "C" void MicrophoneAdded(void* refCon, io_iterator_t iterator)
{
    drain(iterator);
    static_cast<NVTSDeviceObserverUSB*>(refCon)->rebuildDeviceList();
}

extern "C" void MicrophoneRemoved(void* refCon, io_iterator_t iterator)
{
    drain(iterator);
    static_cast<NVTSDeviceObserverUSB*>(refCon)->rebuildDeviceList();
}
