// How the engine reads and replaces a device's firmware: the interface a device class
// implements, the file-based update, the firmware version texts, and an updater bound to one
// firmware type of one device that writes only a newer image.
//
// Threads: the interface's operations run on the caller's thread. Each NVAVFirmwareUpdate
// serialises its own operations (UpdateFirmware holds its lock across the check and the
// write). File reads make these unfit for audio threads.
#pragma once

#include "device-support/NVAVResult.h"
#include "device-support/capabilities/NVAVDeviceCapabilities.h"
#include "device-support/firmware/NVAVFirmwareVersion.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class NVAVFirmwareUpdateInterface {
public:
    virtual ~NVAVFirmwareUpdateInterface() = default;

    virtual bool HasFirmware(NVAVFirmwareType type) = 0;
    virtual bool CanUpdateFirmware(NVAVFirmwareType type) = 0;
    virtual NVAVFirmwareVersion GetInstalledFirmwareVersion(NVAVFirmwareType type) = 0;
    // Reads the image file whole and hands it to WriteFirmwareData: ErrInvalidPath without a
    // file, ErrUnknown when it cannot be read completely (nothing is written then).
    virtual NVAVResult DoFirmwareUpdate(NVAVFirmwareType type, std::string path);
    virtual NVAVResult WriteFirmwareData(NVAVFirmwareType type, const uint8_t* data, uint32_t size) = 0;

    // "<base> (MCU: x / FPGA: y ...)" of the installed versions; "" for a null device.
    static std::string GetFirmwareString(std::shared_ptr<NVAVFirmwareUpdateInterface> device, bool emptyIfUnknown);
    std::string GetFirmwareString(bool emptyIfUnknown);
    // The same text after the updates the six descriptors (indexed by firmware type) describe:
    // without hidden updates, and with them.
    std::string GetFirmwareStringVisibleUpdate(const NVAVFirmwareDesc* descriptors);
    std::string GetFirmwareStringHiddenUpdate(const NVAVFirmwareDesc* descriptors);

    // Firmware the 4K USB capture card and the USB camera need at least (MCU 18.04.32 and ISP
    // 1.05). A device runs older firmware when it is of that type and its installed version of
    // that component is known, in the same packing and lower; an unknown version or one in
    // another packing cannot be judged and counts as not older.
    static constexpr NVAVFirmwareType kCaptureUSBProFirmwareType = kNVAVFirmwareTypeMCU;
    static constexpr long long kCaptureUSBProMinimumFirmware = 180432;
    static constexpr NVAVFirmwareVersion::Format kCaptureUSBProMinimumFirmwareFormat =
        NVAVFirmwareVersion::kFormatDecimalPairs;
    static constexpr NVAVFirmwareType kCameraFirmwareType = kNVAVFirmwareTypeISP;
    static constexpr long long kCameraMinimumFirmware = 0x0105;
    static constexpr NVAVFirmwareVersion::Format kCameraMinimumFirmwareFormat = NVAVFirmwareVersion::kFormatMajorMinor;

    bool IsCaptureUSBProFirmwareOlderThanMinimum(NVAVNorvaneDeviceType deviceType);
    bool IsCameraFirmwareOlderThanMinimum(NVAVNorvaneDeviceType deviceType);

private:
    bool IsFirmwareOlderThan(NVAVFirmwareType type, const NVAVFirmwareVersion& minimum);

    std::string GetFirmwareStringHelper(bool useDescriptors, bool includeHidden, const NVAVFirmwareDesc* descriptors,
                                        bool emptyIfUnknown);
};

class NVAVFirmwareUpdate {
public:
    NVAVFirmwareUpdate(NVAVFirmwareType type, std::weak_ptr<NVAVFirmwareUpdateInterface> device)
        : m_type(type), m_device(std::move(device))
    {
    }

    // Writes the image when force is set or it is newer than the installed firmware of the same
    // version format; OkNoDataChanged otherwise (also for an unknown image version).
    NVAVResult UpdateFirmware(const std::string& path, NVAVFirmwareVersion version, bool force);
    // Writes the image, read whole, to the device.
    NVAVResult WriteFirmware(const std::string& path);

    NVAVFirmwareType GetFirmwareType() const { return m_type; }

private:
    NVAVFirmwareType m_type;
    std::weak_ptr<NVAVFirmwareUpdateInterface> m_device;
    std::recursive_mutex m_mutex;
};
