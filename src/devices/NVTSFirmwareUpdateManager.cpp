#include "devices/NVTSFirmwareUpdateManager.h"

#include "core-foundation/CFBundle.h"
#include "core-foundation/CFURL.h"
#include "portable-core/files/PortableFileSystem.h"

#include <algorithm>
#include <vector>

std::string NVTSFirmwareUpdateManager::GetResourceFolder()
{
    CFBundleRef bundle = CFBundleGetMainBundle();
    if (bundle == nullptr)
        return {};
    CFURLRef url = CFBundleCopyBundleURL(bundle);
    if (url == nullptr)
        return {};
    char buffer[1028] = {};
    const bool ok = CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(buffer), sizeof buffer);
    CFRelease(url);
    if (!ok)
        return {};
    return NplFile_AddPathComponent(buffer, "Contents/Resources/");
}

NVAVResult NVTSFirmwareUpdateManager::GetFirmwarePathForDevice(NorvaneUSBProductID productID, std::string& path)
{
    NVAVResult result = NVAVResult::ErrNotFound;
    const std::string folder = GetResourceFolder();
    std::string name;
    switch (productID) {
    case 110:
    case 111:
        name = "cirro_solo_firmware.dfu";
        break;
    case 112:
    case 113:
        name = "cirro_studio_firmware.dfu";
        break;
    case 114:
    case 115:
        name = "cirro_pro_firmware.dfu";
        break;
    case 125:
    case 126:
        name = "cirro_interface_firmware.dfu";
        break;
    case 166:
    case 167:
        name = "cirro_hub_main_V4_NORVANE_firmware.dfu";
        break;
    case 152: {
        // Name order, so that the choice does not depend on the file system's listing order.
        std::vector<std::string> names;
        if (!folder.empty() && NplFile_EnumFilesInFolder(folder, names, false)) {
            std::sort(names.begin(), names.end());
            for (const std::string& n : names)
                if (NplFile_GetExtension(n) == ".rfw") {
                    name = n;
                    break;
                }
        }
        break;
    }
    default:
        break;
    }
    if (!name.empty() && !folder.empty())
        path = NplFile_AddPathComponent(folder, name);
    if (NplFile_FileExists(path))
        result = NVAVResult::Ok;
    return result;
}
