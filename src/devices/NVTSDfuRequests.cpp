#include "devices/NVTSDfuRequests.h"

#include "portable-core/log/DebugPrint.h"

NPL_DBG_MODULE("NVAVDeviceUSB");

namespace IOKit {

namespace {

constexpr uint32_t kTimeoutMs = 5000;

bool valid(IOUSBDeviceInterface500** device) { return device != nullptr && *device != nullptr; }

IOReturn request(IOUSBDeviceInterface500** device, uint8_t type, uint8_t bRequest, uint16_t value, uint16_t index,
                 uint16_t length, void* data, uint32_t* done)
{
    IOUSBDevRequestTO r{};
    r.bmRequestType = type;
    r.bRequest = bRequest;
    r.wValue = value;
    r.wIndex = index;
    r.wLength = length;
    r.pData = data;
    r.noDataTimeout = kTimeoutMs;
    r.completionTimeout = kTimeoutMs;
    const IOReturn result = (*device)->DeviceRequestTO(device, &r);
    if (done != nullptr)
        *done = r.wLenDone;
    return result;
}

}  // namespace

IOReturn DFUDetach(IOUSBDeviceInterface500** device, uint16_t interfaceNumber, uint16_t timeoutMs)
{
    if (!valid(device))
        return kDFUBadArgument;
    return request(device, 0x21, 0, timeoutMs, interfaceNumber, 0, nullptr, nullptr);
}

IOReturn DFUDownload(IOUSBDeviceInterface500** device, uint16_t interfaceNumber, uint16_t blockNumber,
                     uint16_t& length, const void* data)
{
    if (!valid(device) || (length > 0 && data == nullptr))
        return kDFUBadArgument;
    uint32_t done = 0;
    const IOReturn result =
        request(device, 0x21, 1, blockNumber, interfaceNumber, length, const_cast<void*>(data), &done);
    if (result == kIOReturnSuccess)
        length = uint16_t(done);
    return result;
}

IOReturn DFUUpload(IOUSBDeviceInterface500** device, uint16_t interfaceNumber, uint16_t blockNumber,
                   uint16_t& length, void* data)
{
    if (!valid(device) || data == nullptr)
        return kDFUBadArgument;
    uint32_t done = 0;
    const IOReturn result = request(device, 0xA1, 2, blockNumber, interfaceNumber, length, data, &done);
    if (result == kIOReturnSuccess)
        length = uint16_t(done);
    return result;
}

IOReturn DFUGetStatus(IOUSBDeviceInterface500** device, uint16_t interfaceNumber, DFUStatus* status)
{
    if (!valid(device) || status == nullptr)
        return kDFUBadArgument;
    *status = DFUStatus{14, 0, kDFUStateError, 0};
    uint8_t bytes[6] = {};
    uint32_t done = 0;
    const IOReturn result = request(device, 0xA1, 3, 0, interfaceNumber, sizeof bytes, bytes, &done);
    if (result == kIOReturnSuccess && done == sizeof bytes) {
        status->status = bytes[0];
        status->pollTimeout = uint32_t(bytes[1]) | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]) << 16;
        status->state = bytes[4];
        status->stringIndex = bytes[5];
    }
    return result;
}

IOReturn DFUClearStatus(IOUSBDeviceInterface500** device, uint16_t interfaceNumber)
{
    if (!valid(device))
        return kDFUBadArgument;
    return request(device, 0x21, 4, 0, interfaceNumber, 0, nullptr, nullptr);
}

IOReturn DFUGetState(IOUSBDeviceInterface500** device, uint16_t interfaceNumber, DFUState* state)
{
    if (!valid(device) || state == nullptr)
        return kDFUBadArgument;
    uint8_t byte = 0;
    uint32_t done = 0;
    const IOReturn result = request(device, 0xA1, 5, 0, interfaceNumber, 1, &byte, &done);
    if (result == kIOReturnSuccess && done == 1)
        *state = byte;
    return result;
}

IOReturn DFUAbort(IOUSBDeviceInterface500** device, uint16_t interfaceNumber)
{
    if (!valid(device))
        return kDFUBadArgument;
    return request(device, 0x21, 6, 0, interfaceNumber, 0, nullptr, nullptr);
}

IOReturn GetDFUInterface(IOUSBDeviceInterface500** device, uint16_t* interfaceNumber)
{
    if (!valid(device) || interfaceNumber == nullptr)
        return kDFUBadArgument;
    IOUSBFindInterfaceRequest find{0xFE, 0x01, kIOUSBFindInterfaceDontCare, kIOUSBFindInterfaceDontCare};
    io_iterator_t iterator = 0;
    if ((*device)->CreateInterfaceIterator(device, &find, &iterator) != kIOReturnSuccess || iterator == 0) {
        NPL_ERR("unable to create interface iterator");
        return kIOReturnIOError;
    }
    // A missing interface or one that cannot be examined is an error: a DETACH must never go
    // to some other interface.
    IOReturn result = kIOReturnNotFound;
    while (io_service_t service = IOIteratorNext(iterator)) {
        IOCFPlugInInterface** plugin = nullptr;
        SInt32 score = 0;
        IOReturn err = IOCreatePlugInInterfaceForService(service, kIOUSBInterfaceUserClientTypeID,
                                                         kIOCFPlugInInterfaceID, &plugin, &score);
        IOObjectRelease(service);
        if (err != kIOReturnSuccess || plugin == nullptr) {
            NPL_ERR("unable to create plugin. err = %x", unsigned(err));
            if (plugin != nullptr)
                IODestroyPlugInInterface(plugin);
            result = err != kIOReturnSuccess ? err : kIOReturnError;
            continue;
        }
        IOUSBInterfaceInterface500** usbInterface = nullptr;
        const HRESULT answer = (*plugin)->QueryInterface(plugin, CFUUIDGetUUIDBytes(kIOUSBInterfaceInterfaceID500),
                                                         reinterpret_cast<LPVOID*>(&usbInterface));
        IODestroyPlugInInterface(plugin);
        if (answer != S_OK || usbInterface == nullptr || *usbInterface == nullptr) {
            if (usbInterface == nullptr)
                NPL_ERR("unable to create a device interface. err = %x, usbInterface = NULL", unsigned(answer));
            else
                NPL_ERR("unable to create a device interface. err = %x, usbInterface = %p", unsigned(answer),
                        static_cast<void*>(usbInterface));
            if (usbInterface != nullptr && *usbInterface != nullptr)
                (*usbInterface)->Release(usbInterface);
            result = kIOReturnError;
            continue;
        }
        UInt8 number = 255;
        result = (*usbInterface)->GetInterfaceNumber(usbInterface, &number);
        if (result == kIOReturnSuccess)
            *interfaceNumber = number;
        (*usbInterface)->Release(usbInterface);
    }
    IOObjectRelease(iterator);
    return result;
}

const char* GetStringForDFUStatusCode(DFUStatusCode code)
{
    static const char* const texts[] = {
        "No error condition is present",
        "File is not targeted for use by this device",
        "File is for this device but fails some vendor-specific test",
        "Device is unable to write memory",
        "Memory erase function failed",
        "Memory erase check failed",
        "Program memory function failed",
        "Programmed memory failed verification",
        "Cannot program memory due to received address that is out of range",
        "Received DFU_DNLOAD with wLength = 0, but device does not think that it has all data yet",
        "Device's firmware is corrupt. It cannot return to run-time (non-DFU) operations",
        "iString indicates a vendor specific error",
        "Device detected unexpected USB reset signalling",
        "Device detected unexpected power on reset",
        "Something went wrong, but the device does not know what it was",
        "Device stalled an unexpected request",
    };
    return code < 16 ? texts[code] : "invalid";
}

}  // namespace IOKit
