#include "device-support/firmware/NVAVFirmwareUpdate.h"

#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/log/TraceScope.h"

#include <cstdio>
#include <new>
#include <vector>

namespace {

NPL_DBG_MODULE("NVAVDeviceFirmware");

// The whole file, or the failure: ErrCouldNotOpenFile when it cannot be opened, ErrUnknown when
// fewer bytes than its size could be read, ErrInsufficientMemory / ErrInvalidParameter when the
// image cannot be held or is beyond what a device write takes (4 GiB).
// logOpened: the updater's INF line of path and size, once the file is open.
NVAVResult readImage(const std::string& path, std::vector<uint8_t>& image, bool logOpened)
{
    const uint64_t size = NplFile_GetFileSize(path);
    if (size > UINT32_MAX)
        return NVAVResult(NVAVResult::ErrInvalidParameter, "firmware image too large: %llu bytes",
                          static_cast<unsigned long long>(size));
    FILE* file = NplFile_fopen(path, "rb");
    if (file == nullptr)
        return NVAVResult::ErrCouldNotOpenFile;
    if (logOpened)
        NPL_INF("%s, %ld", path.c_str(), long(size));
    try {
        image.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        fclose(file);
        return NVAVResult::ErrInsufficientMemory;
    }
    const size_t read = image.empty() ? 0 : fread(image.data(), 1, image.size(), file);
    // A file that grew since its size was taken is not what was measured either.
    const bool atEnd = fgetc(file) == EOF;
    fclose(file);
    if (read != image.size() || !atEnd)
        return NVAVResult(NVAVResult::ErrUnknown, "firmware image %s read incompletely (%zu of %llu bytes)",
                          path.c_str(), read, static_cast<unsigned long long>(size));
    return NVAVResult::Ok;
}

}  // namespace

NVAVResult NVAVFirmwareUpdateInterface::DoFirmwareUpdate(NVAVFirmwareType type, std::string path)
{
    if (!NplFile_FileExists(path))
        return NVAVResult::ErrInvalidPath;
    std::vector<uint8_t> image;
    NVAVResult result = readImage(path, image, false);
    if (result == NVAVResult::ErrCouldNotOpenFile)
        result = NVAVResult::ErrUnknown;
    if (!result.Succeeded()) {
        result.LogError("DoFirmwareUpdate(%s)", NVAVFirmwareTypeToString(type).c_str());
        return result;
    }
    return WriteFirmwareData(type, image.data(), uint32_t(image.size()));
}

std::string NVAVFirmwareUpdateInterface::GetFirmwareString(std::shared_ptr<NVAVFirmwareUpdateInterface> device,
                                                           bool emptyIfUnknown)
{
    return device ? device->GetFirmwareString(emptyIfUnknown) : std::string();
}

std::string NVAVFirmwareUpdateInterface::GetFirmwareString(bool emptyIfUnknown)
{
    return GetFirmwareStringHelper(false, false, nullptr, emptyIfUnknown);
}

std::string NVAVFirmwareUpdateInterface::GetFirmwareStringVisibleUpdate(const NVAVFirmwareDesc* descriptors)
{
    return GetFirmwareStringHelper(true, false, descriptors, false);
}

std::string NVAVFirmwareUpdateInterface::GetFirmwareStringHiddenUpdate(const NVAVFirmwareDesc* descriptors)
{
    return GetFirmwareStringHelper(true, true, descriptors, false);
}

std::string NVAVFirmwareUpdateInterface::GetFirmwareStringHelper(bool useDescriptors, bool includeHidden,
                                                                 const NVAVFirmwareDesc* descriptors,
                                                                 bool emptyIfUnknown)
{
    const bool use = useDescriptors && descriptors != nullptr;
    const auto shown = [&](NVAVFirmwareType type) {
        if (use) {
            const NVAVFirmwareDesc& d = descriptors[type];
            if (d.version.IsKnown() && (includeHidden || !d.hiddenFirmwareUpdate))
                return d.version;
        }
        return GetInstalledFirmwareVersion(type);
    };
    std::string parts;
    for (int t = kNVAVFirmwareTypeMCU; t <= kNVAVFirmwareTypeIQ; ++t) {
        const auto type = NVAVFirmwareType(t);
        if (!HasFirmware(type))
            continue;
        const std::string text = shown(type).toString(emptyIfUnknown);
        if (text.empty())
            continue;
        if (!parts.empty())
            parts += " / ";
        parts += NVAVFirmwareTypeToString(type) + ": " + text;
    }
    if (!HasFirmware(kNVAVFirmwareTypeBase))
        return parts;
    std::string result = shown(kNVAVFirmwareTypeBase).toString(false);
    if (!parts.empty())
        result += " (" + parts + ")";
    return result;
}

bool NVAVFirmwareUpdateInterface::IsFirmwareOlderThan(NVAVFirmwareType type, const NVAVFirmwareVersion& minimum)
{
    if (!HasFirmware(type))
        return false;
    const NVAVFirmwareVersion installed = GetInstalledFirmwareVersion(type);
    if (!installed.IsKnown() || installed.format != minimum.format)
        return false;
    return installed.toInt64Comparable() < minimum.toInt64Comparable();
}

bool NVAVFirmwareUpdateInterface::IsCaptureUSBProFirmwareOlderThanMinimum(NVAVNorvaneDeviceType deviceType)
{
    return deviceType == kNVAVNorvaneDeviceTypeCaptureUSBPro &&
           IsFirmwareOlderThan(kCaptureUSBProFirmwareType,
                               NVAVFirmwareVersion(kCaptureUSBProMinimumFirmware, kCaptureUSBProMinimumFirmwareFormat));
}

bool NVAVFirmwareUpdateInterface::IsCameraFirmwareOlderThanMinimum(NVAVNorvaneDeviceType deviceType)
{
    return deviceType == kNVAVNorvaneDeviceTypeCamera &&
           IsFirmwareOlderThan(kCameraFirmwareType,
                               NVAVFirmwareVersion(kCameraMinimumFirmware, kCameraMinimumFirmwareFormat));
}

NVAVResult NVAVFirmwareUpdate::UpdateFirmware(const std::string& path, NVAVFirmwareVersion version, bool force)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto device = m_device.lock();
    if (!device)
        return NVAVResult::ErrNullPointer;
    if (!device->CanUpdateFirmware(m_type))
        return NVAVResult::ErrNotSupported;
    if (!NplFile_FileExists(path))
        return NVAVResult::ErrInvalidPath;
    if (!version.IsKnown())
        return NVAVResult::OkNoDataChanged;
    const NVAVFirmwareVersion installed = device->GetInstalledFirmwareVersion(m_type);
    // Only versions of one packing order by their comparable value; an unknown installed
    // version counts as older.
    bool newer = false;
    if (!installed.IsKnown())
        newer = true;
    else if (installed.format == version.format)
        newer = installed.toInt64Comparable() < version.toInt64Comparable();
    else
        NPL_WRN("#### FW Update (%s): versions %s and %s have different formats; not updating",
                NVAVFirmwareTypeToString(m_type).c_str(), installed.toString(false).c_str(),
                version.toString(false).c_str());
    if (!force && !newer)
        return NVAVResult::OkNoDataChanged;
    NPL_WRN("#### FW Update (%s): Updating firmware: %s -> %s", NVAVFirmwareTypeToString(m_type).c_str(),
            installed.toString(false).c_str(), version.toString(false).c_str());
    return WriteFirmware(path);
}

NVAVResult NVAVFirmwareUpdate::WriteFirmware(const std::string& path)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto device = m_device.lock();
    if (!device)
        return NVAVResult::ErrNullPointer;
    if (!device->CanUpdateFirmware(m_type))
        return NVAVResult::ErrNotSupported;
    if (!NplFile_FileExists(path))
        return NVAVResult::ErrInvalidPath;
    std::vector<uint8_t> image;
    const NVAVResult read = readImage(path, image, true);
    if (!read.Succeeded()) {
        read.LogError("WriteFirmware(%s)", NVAVFirmwareTypeToString(m_type).c_str());
        return read;
    }
    return device->WriteFirmwareData(m_type, image.data(), uint32_t(image.size()));
}
