/*
 * Carries the settings image to and from a USB device through IOKit control requests. The
 * constructor looks up the device interface; the first read or write opens it, and on product 125
 * opening also makes the stored settings live. Both directions end in SendRequest. The settings
 * lock of the base is taken before the object's mutex, because the base already holds it when it
 * calls in here.
 */
#include "devices/NVTSUSBMicrophone.h"

#include "device-support/NVAVDeviceUSB.h"
#include "devices/NVTSMutexHold.h"
#include "portable-core/log/DebugPrint.h"

#include <mutex>

NPL_DBG_MODULE("NVTSUSBMicrophone");

namespace {

constexpr uint16_t kSettingsEntity = 0x3300;  // entity 0x33 on interface 0
constexpr uint32_t kTimeoutMs = 500;

}  // namespace

NVTSUSBMicrophone::NVTSUSBMicrophone(const NVAVDeviceID1& id, std::string serial, int64_t firmware,
                                     std::shared_ptr<NVAVSlowLog> log)
    : NVTSUSBMicrophoneBase(id, std::move(serial), firmware, std::move(log))
{
    // A lookup that gives 0 leaves deviceInterface null, which IsMicrophoneConnected then reports
    // as not connected. The service reference only serves to get the interface, so it is released
    // whether or not that succeeds.
    io_service_t service = IOKit::GetDeviceRefAtLocation(id.vendorID, id.productID, id.locationID, true);
    if (service != 0) {
        deviceInterface = IOKit::GetDeviceInterfaceRefForDeviceRefAndOpenDevice(service, false);
        IOObjectRelease(service);
    }
}

NVTSUSBMicrophone::~NVTSUSBMicrophone()
{
    if (deviceInterface != nullptr && *deviceInterface != nullptr) {
        if (IsDFUInterface() || !interfaceOpen) {
            (*deviceInterface)->Release(deviceInterface);
        } else {
            NVTSMutexHold hold(mutex);
            NPL_INF("closing USB interface vendorID: %d, productID: %d, locationID: %d, serialNumber: %s",
                    deviceID.vendorID, deviceID.productID, int(deviceID.locationID), serialNumber.c_str());
            IOKit::CloseDevice(deviceInterface);
            interfaceOpen = false;
        }
    }
    deviceInterface = nullptr;
}

bool NVTSUSBMicrophone::IsMicrophoneConnected() { return deviceInterface != nullptr; }

IOReturn NVTSUSBMicrophone::OpenInterface()
{
    // Lock order matters: base transfers hold the settings lock when they reach the mutex, so
    // taking the mutex first here could deadlock with them. The restore below takes the settings
    // lock again, which a recursive mutex allows.
    std::lock_guard<std::recursive_mutex> settings(GetSettingsLock());
    NVTSMutexHold hold(mutex);
    if (interfaceOpen)
        return kIOReturnSuccess;
    if (deviceInterface == nullptr || *deviceInterface == nullptr) {
        NPL_ERR("failed to open USB interface vendorID: %d, productID: %d, locationID: %d, serialNumber: %s",
                deviceID.vendorID, deviceID.productID, int(deviceID.locationID), serialNumber.c_str());
        return 1;
    }
    NPL_INF("opening USB interface vendorID: %d, productID: %d, locationID: %d, serialNumber: %s", deviceID.vendorID,
            deviceID.productID, int(deviceID.locationID), serialNumber.c_str());
    const IOReturn status = (*deviceInterface)->USBDeviceOpen(deviceInterface);
    if (status != kIOReturnSuccess) {
        NPL_ERR("unable to open device. ret = %08x", unsigned(status));
        return status;
    }
    // Set before the restore, whose own read and write come back through RetrieveConfiguration and
    // TransferConfiguration; with the flag still false they would call OpenInterface again.
    interfaceOpen = true;
    // Each time the Cirro Interface is opened its stored settings become live.
    RestoreXLRConfigrationFromHardware();
    return kIOReturnSuccess;
}

// Expects a checked interface, since the pointer is used without a test. A failed request counts
// as 0 bytes and a short one returns the smaller wLenDone, so the base compares the result with
// the size.
int32_t NVTSUSBMicrophone::SendRequest(uint8_t requestType, uint8_t request, uint8_t* buffer, uint32_t size,
                                       uint8_t selector)
{
    IOUSBDevRequestTO r{};
    r.bmRequestType = requestType;
    r.bRequest = request;
    r.wValue = selector;
    r.wIndex = kSettingsEntity;
    r.wLength = uint16_t(size);
    r.pData = buffer;
    r.wLenDone = 0;
    r.noDataTimeout = kTimeoutMs;
    r.completionTimeout = kTimeoutMs;
    if ((*deviceInterface)->DeviceRequestTO(deviceInterface, &r) != kIOReturnSuccess) {
        NPL_ERR("error sending usb device request");
        return 0;
    }
    return int32_t(r.wLenDone);
}

int32_t NVTSUSBMicrophone::RetrieveConfiguration(uint8_t* buffer, uint32_t size, uint8_t selector, bool request3)
{
    std::lock_guard<std::recursive_mutex> settings(GetSettingsLock());
    NVTSMutexHold hold(mutex);
    if (IsDFUInterface()) {
        NPL_WRN("RetrieveConfiguration called for DFU device");
        return 0;
    }
    if (IsMicrophoneConnected() && !interfaceOpen && OpenInterface() != kIOReturnSuccess)
        return 0;
    if (deviceInterface == nullptr || *deviceInterface == nullptr)
        return 0;
    // 0xA1 is a device-to-host class request to an interface and 0x21 below its host-to-device
    // twin; with request 3 this type byte is all that tells a read from a write.
    return SendRequest(0xA1, request3 ? 3 : 0x85, buffer, size, selector);
}

int32_t NVTSUSBMicrophone::TransferConfiguration(uint8_t* buffer, uint32_t size, uint8_t selector, bool request3)
{
    std::lock_guard<std::recursive_mutex> settings(GetSettingsLock());
    NVTSMutexHold hold(mutex);
    if (deviceInterface == nullptr || *deviceInterface == nullptr) {
        NPL_ERR("deviceInterface is nil");
        return -1;
    }
    // A device in firmware-update mode takes no settings, as it answers none.
    if (IsDFUInterface()) {
        NPL_WRN("TransferConfiguration called for DFU device");
        return -1;
    }
    if (!interfaceOpen && OpenInterface() != kIOReturnSuccess) {
        NPL_ERR("OpenInterface() failed  is nil");
        return -1;
    }
    return SendRequest(0x21, request3 ? 3 : 0x05, buffer, size, selector);
}

std::string NVTSUSBMicrophone::GetSerialNumberFromHardwareID(const std::string& hardwareID)
{
    if (hardwareID.find("Norvane") == std::string::npos)
        return {};
    // The serial is the last piece but one in both accepted forms: a:Norvane:m:S1:1 gives S1 from
    // index 3, and one more leading piece moves it to index 4.
    const std::vector<std::string> pieces = split(hardwareID, ":");
    if (pieces.size() == 5)
        return pieces[3];
    if (pieces.size() == 6)
        return pieces[4];
    return {};
}

std::vector<std::string> split(const std::string& text, const std::string& delimiter)
{
    std::vector<std::string> pieces;
    // An empty delimiter would be found at start each time, so start would not advance and the
    // loop would not end.
    if (delimiter.empty())
        return pieces;
    size_t start = 0;
    // start equals the size after a trailing delimiter, where substr gives an empty piece that is
    // dropped.
    while (start <= text.size()) {
        const size_t end = text.find(delimiter, start);
        const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!piece.empty())
            pieces.push_back(piece);
        if (end == std::string::npos)
            break;
        start = end + delimiter.size();
    }
    return pieces;
}
