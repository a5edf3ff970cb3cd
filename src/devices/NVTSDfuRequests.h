// The DFU 1.1 class requests over an IOKit USB device interface, the search for a device's DFU
// interface and the texts of the DFU status codes. Each request is one control transfer with
// 5000 ms time-outs and wIndex the DFU interface number; every call answers 0xE0000001 for a
// null device interface or a null out argument, else the transfer's IOKit result.
//
// Threads: no state; each call runs on the caller's thread and blocks it for the transfer
// (the firmware update's worker). Callers serialise requests to one device themselves.
#pragma once

#include "iokit/IOUSBLib.h"

#include <cstdint>

namespace IOKit {

constexpr IOReturn kDFUBadArgument = IOReturn(0xE0000001);

// DFU 1.1 status codes (bStatus) and states (bState).
using DFUStatusCode = uint32_t;
using DFUState = uint32_t;
enum : DFUState {
    kDFUStateAppIdle = 0,
    kDFUStateAppDetach = 1,
    kDFUStateIdle = 2,
    kDFUStateDownloadSync = 3,
    kDFUStateDownloadBusy = 4,
    kDFUStateDownloadIdle = 5,
    kDFUStateManifestSync = 6,
    kDFUStateManifest = 7,
    kDFUStateManifestWaitReset = 8,
    kDFUStateUploadIdle = 9,
    kDFUStateError = 10,
};

struct DFUStatus {
    DFUStatusCode status = 0;
    uint32_t pollTimeout = 0;  // bwPollTimeout, milliseconds
    DFUState state = 0;
    uint8_t stringIndex = 0;
};

IOReturn DFUDetach(IOUSBDeviceInterface500** device, uint16_t interfaceNumber, uint16_t timeoutMs);
// length: bytes to send, then the bytes the device took.
IOReturn DFUDownload(IOUSBDeviceInterface500** device, uint16_t interfaceNumber, uint16_t blockNumber,
                     uint16_t& length, const void* data);
IOReturn DFUUpload(IOUSBDeviceInterface500** device, uint16_t interfaceNumber, uint16_t blockNumber,
                   uint16_t& length, void* data);
// The record reads status 14, poll time-out 0, dfuERROR and string 0 unless exactly six bytes
// came back, so a failed request reads as dfuERROR.
IOReturn DFUGetStatus(IOUSBDeviceInterface500** device, uint16_t interfaceNumber, DFUStatus* status);
IOReturn DFUClearStatus(IOUSBDeviceInterface500** device, uint16_t interfaceNumber);
IOReturn DFUGetState(IOUSBDeviceInterface500** device, uint16_t interfaceNumber, DFUState* state);
IOReturn DFUAbort(IOUSBDeviceInterface500** device, uint16_t interfaceNumber);

// The number of the device's DFU interface (class 0xFE, subclass 1; the last one found).
// kIOReturnNotFound when the device has none, and an error when an interface cannot be
// examined; interfaceNumber is set only on success.
IOReturn GetDFUInterface(IOUSBDeviceInterface500** device, uint16_t* interfaceNumber);

// The text of a DFU status code; "invalid" from 16 on.
const char* GetStringForDFUStatusCode(DFUStatusCode code);

}  // namespace IOKit
