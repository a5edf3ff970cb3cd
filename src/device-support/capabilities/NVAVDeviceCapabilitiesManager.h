// The device-capabilities file "NorvaneDeviceCapabilities.json": which capture devices of the
// maker are supported and what each can do, with the firmware images that exist for it.
//
// The file is read from the folder of the running executable, else from the packaged resources
// (or a folder the caller names). A copy in the user's Downloads folder is looked at first, but
// only while the debug flag "USERFILE" of the log module "NVAVDeviceCapabilitiesManager" is on
// ("NVAVDeviceCapabilitiesManager USERFILE:1"): a downloaded file must not decide which firmware
// goes to a device.
//
// Threads: the manager takes no lock. Loads and queries run on the caller's thread; a caller
// that loads while another thread queries serialises the two itself. The singleton is created
// thread-safely on first use.
#pragma once

#include "device-support/NVAVResult.h"
#include "device-support/capabilities/NVAVDeviceCapabilitiesVideoCapture.h"

#include <memory>
#include <string>
#include <vector>

struct NVAVDeviceCapabilitiesList {
    bool allowAllDevices = false;
    std::vector<NVAVDeviceCapabilitiesVideoCapture> devices;
    // Index in devices of the record read from the "DirectShow Defaults" entry; -1 without one.
    // An entry without "name" inherits that name, so the name alone does not find it.
    int defaultsIndex = -1;

    // Entries inherit from the "DirectShow Defaults" entry; USB 2.0 / 3.2 variants follow their
    // entry. Throws nlohmann::json::parse_error when the text is not JSON or nests arrays and
    // objects deeper than kJSONMaximumNestingDepth (256), std::invalid_argument when an element
    // of "excludedApps" is not a number.
    static NVAVDeviceCapabilitiesList FromJSON(const std::string& text);
};

class NVAVDeviceCapabilitiesManager {
public:
    static constexpr const char* kFileName = "NorvaneDeviceCapabilities.json";
    static constexpr const char* kDefaultsName = "DirectShow Defaults";

    static NVAVDeviceCapabilitiesManager& GetNVAVDeviceCapabilitiesManager();

    // Loads the file from the executable's folder, else from the directory, or from the
    // bundle's resources when it is empty; the result of the last load tried.
    NVAVResult Init(const std::string& directory);
    // Ok, ErrNotFound (no file), ErrNoData (unreadable) or ErrUnknown (not JSON, or content
    // that cannot be converted); a failed load keeps what was loaded before.
    NVAVResult LoadDeviceCapabilities(const std::string& path);
    bool IsInitialized() const { return !m_devices.empty(); }

    // Copies the record of the id's bus, vendor and product (any location): Ok. Without one,
    // while all devices are allowed, the defaults record: OkButIncomplete; else ErrNotFound
    // and the destination is left alone. ErrNullPointer for a null destination.
    NVAVResult GetDeviceCapabilities(const NVAVDeviceID1& id,
                                     std::shared_ptr<NVAVDeviceCapabilitiesVideoCapture>& destination) const;
    bool IsDeviceSupported(const NVAVDeviceID1& id) const;
    static NVAVNorvaneDeviceType NorvaneDeviceTypeFromDeviceID(const NVAVDeviceID1& id)
    {
        return NVAV_NorvaneDeviceTypeFromDeviceID(id);
    }

    // The engine manager may allow every device; the value holds until the next successful load.
    bool GetAllowAllDevices() const { return m_allowAllDevices; }
    void SetAllowAllDevices(bool allow) { m_allowAllDevices = allow; }
    const std::string& GetDirectory() const { return m_directory; }

    NVAVDeviceCapabilitiesManager() = default;  // tests make their own; the program uses the singleton
    NVAVDeviceCapabilitiesManager(const NVAVDeviceCapabilitiesManager&) = delete;
    NVAVDeviceCapabilitiesManager& operator=(const NVAVDeviceCapabilitiesManager&) = delete;

private:
    bool m_allowAllDevices = false;
    std::vector<NVAVDeviceCapabilitiesVideoCapture> m_devices;
    int m_defaultsIndex = -1;
    std::string m_directory;
};
