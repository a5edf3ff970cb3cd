// The capabilities record of a capture device, as the device-capabilities file describes it.
// Copyable value; its default constructor gives the defaults the file's reader inherits from.
//
// Threads: a value; any thread.
#pragma once

#include "device-support/capabilities/NVAVDeviceCapabilities.h"
#include "device-support/firmware/NVAVFirmwareVersion.h"

#include <cstdint>
#include <string>
#include <vector>

class NVAVDeviceCapabilitiesVideoCapture : public NVAVDeviceCapabilities {
public:
    NVAVDeviceCapabilitiesVideoCapture();

    std::vector<int32_t> excludedApps;
    NVAVNorvaneDeviceType deviceType = kNVAVNorvaneDeviceTypeNone;
    NVAVFirmwareDesc firmware[kNVAVFirmwareTypeCount];  // indexed by firmware type
    std::string defaultEDID;
    bool supportsCustomEDID = false;
    bool supportsEDIDMode = false;
    bool supportsExtendedEDID = false;
    bool supportsVideoColorRange = false;
    bool supportsPictureSettings = false;
    bool supportsHDRAsInput = false;
    bool supportsHDRTonemapping = false;
    bool supportsHDRRecording = false;
    bool supports10BitVideo = false;
    bool allowHDRModeChange = false;
    int64_t minimumFirmwareMCUForHDR = 0;
    int64_t availableAudioInputs = 0;
    int64_t audioLatency100ns = 0;
    int64_t delayDeviceInitAfterGraphBuildMs = 0;
    bool hideEDIDMode = false;
    bool hideDisplayEDID = false;
    bool doesUSBReconnectAfterFormatChanges = false;
    int64_t updateReappearanceIntervalSec = 0;
    bool supportsMultipleFirmwareUpdates = false;
    int64_t intervalHDRHysteresisMsec = -1;
    bool supportsMultipleHDMIInputs = false;
    bool supportsVRR = false;
    bool supportsVRRResampling = false;
    uint16_t hidInterfaceNumber = 0;
    int64_t productID_USB2_0 = -1;  // "productID_USB2.0": product id in USB 2.0 mode, -1 none
    int64_t productID_USB3_2 = -1;  // "productID_USB3.2"
};
