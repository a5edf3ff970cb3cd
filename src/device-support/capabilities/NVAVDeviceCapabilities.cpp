#include "device-support/capabilities/NVAVDeviceCapabilities.h"

#include "device-support/NVAVDeviceUSB.h"

#include "portable-core/log/DebugPrint.h"

namespace {

NPL_DBG_MODULE("NVAVDeviceCapabilitiesManager");

struct Row {
    uint32_t bus;
    uint16_t vendor;
    uint16_t product;
    NVAVNorvaneDeviceType type;
};

constexpr Row kDeviceTypes[] = {
    {kNVAVBusKindUSB, kNVAVNorvaneUSBVendorID, 0x0068, kNVAVNorvaneDeviceTypeCaptureUSB},
    {kNVAVBusKindUSB, kNVAVNorvaneUSBVendorID, 0x0075, kNVAVNorvaneDeviceTypeCaptureUSBPro},
    {kNVAVBusKindUSB, kNVAVNorvaneUSBVendorID, 0x0076, kNVAVNorvaneDeviceTypeCaptureUSBPro},  // its USB 2.0 mode
    {kNVAVBusKindUSB, kNVAVNorvaneUSBVendorID, 0x0080, kNVAVNorvaneDeviceTypeCamera},
    {kNVAVBusKindPCI, kNVAVNorvanePCIVendorID, 0x0001, kNVAVNorvaneDeviceTypeCapturePCIe},
    {kNVAVBusKindUSB, 0x1164, 0xF5F0, kNVAVNorvaneDeviceTypeCapturePartner},
};

}  // namespace

NVAVNorvaneDeviceType NVAV_NorvaneDeviceTypeFromDeviceID(const NVAVDeviceID1& id)
{
    for (const Row& row : kDeviceTypes)
        if (row.bus == id.busKind && row.vendor == id.vendorID && row.product == id.productID)
            return row.type;
    if (id.busKind == kNVAVBusKindUSB && id.vendorID == kNVAVNorvaneUSBVendorID)
        NPL_WRN("Unknown Norvane USB device with PID 0x%04X", unsigned(id.productID));
    else if (id.busKind == kNVAVBusKindPCI && id.vendorID == kNVAVNorvanePCIVendorID)
        NPL_WRN("Unknown Norvane PCI device with PCI subdevice ID 0x%04X", unsigned(id.productID));
    return kNVAVNorvaneDeviceTypeNone;
}

NVAVNorvaneDeviceType NVAV_GetNorvaneDeviceTypeFromDevicePath(const std::string& devicePath)
{
    return NVAV_NorvaneDeviceTypeFromDeviceID(NVAV_GetNorvaneDeviceIdFromDevicePath(devicePath));
}
