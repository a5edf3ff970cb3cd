#include "device-support/capabilities/NVAVDeviceCapabilitiesManager.h"

#include "device-support/NVAVUtils.h"

#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/files/StandardFolders.h"
#include "portable-core/json/JSONDepthLimitedBuilder.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/log/TraceScope.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <stdexcept>

namespace {

// "USERFILE" lets a developer try a capabilities file from the Downloads folder.
constexpr int kUserFileFlagSlot = 4;
const DbgExtraFlag kExtraFlags[] = {{kUserFileFlagSlot, "USERFILE", false}};
CDbgModule s_dbgModule{"NVAVDeviceCapabilitiesManager", eDbgPrintLevelInfo, kExtraFlags, 1};

using json = nlohmann::json;
using Record = NVAVDeviceCapabilitiesVideoCapture;

const json* member(const json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Numbers count only as JSON integers (signed or unsigned); they pass through 32 bits.
int32_t int32For(const json& object, const char* key, int32_t fallback)
{
    const json* v = member(object, key);
    if (v == nullptr || !v->is_number_integer())
        return fallback;
    return v->is_number_unsigned() ? int32_t(v->get<uint64_t>()) : int32_t(v->get<int64_t>());
}

// Version values keep all 64 bits.
int64_t int64For(const json& object, const char* key, int64_t fallback)
{
    const json* v = member(object, key);
    if (v == nullptr || !v->is_number_integer())
        return fallback;
    return v->is_number_unsigned() ? int64_t(v->get<uint64_t>()) : v->get<int64_t>();
}

bool boolFor(const json& object, const char* key, bool fallback)
{
    const json* v = member(object, key);
    return v != nullptr && v->is_boolean() ? v->get<bool>() : fallback;
}

std::string stringFor(const json& object, const char* key, const std::string& fallback)
{
    const json* v = member(object, key);
    return v != nullptr && v->is_string() ? v->get<std::string>() : fallback;
}

// A firmware image is named by a plain file name inside the firmware folder.
bool isPlainFileName(const std::string& name)
{
    return name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

NVAVFirmwareDesc readFirmware(const json& object, NVAVFirmwareType type)
{
    NVAVFirmwareDesc d;
    d.type = type;
    d.fileName = stringFor(object, "fileName", "");
    if (!isPlainFileName(d.fileName)) {
        NPL_WRN("firmware %s: file name \"%s\" is not a plain file name; ignored",
                NVAVFirmwareTypeToString(type).c_str(), d.fileName.c_str());
        d.fileName.clear();
    }
    const auto format = NVAVFirmwareVersion::Format(int32For(object, "versionFormat", 0));
    d.version = NVAVFirmwareVersion(int64For(object, "version", NVAVFirmwareVersion::Unknown), format);
    const std::string versionString = stringFor(object, "versionString", "");
    dbgCheckAssertion(versionString.empty() || versionString == d.version.toString(false), "readFirmware", __FILE__,
                      __LINE__);
    d.updateDurationSec = int32For(object, "updateDurationSec", 0);
    d.hiddenFirmwareUpdate = boolFor(object, "hiddenFirmwareUpdate", false);
    d.postAction = int32For(object, "postAction", -1);
    d.updateOrder = int32For(object, "updateOrder", -1);
    d.mustDisconnectHDMI = boolFor(object, "mustDisconnectHDMI", false);
    d.mustStopStreaming = boolFor(object, "mustStopStreaming", false);
    d.promoteUpdateForVersionsOlderThan =
        NVAVFirmwareVersion(int64For(object, "promoteUpdateForVersionsOlderThan", 0), format);
    return d;
}

int32_t excludedApp(const json& element)
{
    if (element.is_number_integer())
        return element.is_number_unsigned() ? int32_t(element.get<uint64_t>()) : int32_t(element.get<int64_t>());
    if (element.is_number_float()) {
        const double v = std::trunc(element.get<double>());
        // Out of range saturates rather than being undefined.
        return std::isnan(v) ? 0 : v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : int32_t(v);
    }
    // The element's type, not its text: an element can be large.
    throw std::invalid_argument(std::string("\"excludedApps\" holds an element that is not a number: ") +
                                element.type_name());
}

// One entry, with the values of defaults wherever the entry lacks a key of the right type.
Record readEntry(const json& e, const Record& defaults, bool isDefaultsEntry)
{
    Record r;
    r.name = stringFor(e, "name", defaults.name);
    r.id.busKind = uint32_t(int32For(e, "bus", int32_t(defaults.id.busKind)));
    r.id.vendorID = uint16_t(int32For(e, "vendorID", defaults.id.vendorID));
    r.id.productID = uint16_t(int32For(e, "productID", defaults.id.productID));
    if (const json* apps = member(e, "excludedApps"); apps != nullptr && apps->is_array())
        for (const json& element : *apps)
            r.excludedApps.push_back(excludedApp(element));
    r.deviceType = NVAV_NorvaneDeviceTypeFromDeviceID(r.id);
    if (r.deviceType == kNVAVNorvaneDeviceTypeNone)
        r.deviceType = NVAVNorvaneDeviceType(int32For(e, "norvaneDeviceType", defaults.deviceType));
    for (int t = 0; t < kNVAVFirmwareTypeCount; ++t) {
        const auto type = NVAVFirmwareType(t);
        r.firmware[t] = NVAVFirmwareDesc();
        r.firmware[t].type = type;
        const json* fw = member(e, ("firmware" + NVAVFirmwareTypeToString(type)).c_str());
        if (fw != nullptr && fw->is_object()) {
            r.firmware[t] = readFirmware(*fw, type);
            dbgCheckAssertion(isDefaultsEntry || r.firmware[t].version.IsKnown(), "readEntry", __FILE__, __LINE__);
        }
    }
    r.defaultEDID = stringFor(e, "defaultEDID", defaults.defaultEDID);
    const auto flag = [&](const char* key, bool Record::*field) { r.*field = boolFor(e, key, defaults.*field); };
    const auto number = [&](const char* key, int64_t Record::*field) {
        r.*field = int32For(e, key, int32_t(defaults.*field));
    };
    flag("supportsCustomEDID", &Record::supportsCustomEDID);
    flag("supportsEDIDMode", &Record::supportsEDIDMode);
    flag("supportsExtendedEDID", &Record::supportsExtendedEDID);
    flag("supportsVideoColorRange", &Record::supportsVideoColorRange);
    flag("supportsPictureSettings", &Record::supportsPictureSettings);
    flag("supportsHDRAsInput", &Record::supportsHDRAsInput);
    flag("supportsHDRTonemapping", &Record::supportsHDRTonemapping);
    flag("supportsHDRRecording", &Record::supportsHDRRecording);
    flag("supports10BitVideo", &Record::supports10BitVideo);
    flag("allowHDRModeChange", &Record::allowHDRModeChange);
    number("minimumFirmwareMCUForHDR", &Record::minimumFirmwareMCUForHDR);
    number("availableAudioInputs", &Record::availableAudioInputs);
    number("audioLatency100ns", &Record::audioLatency100ns);
    number("delayDeviceInitAfterGraphBuildMs", &Record::delayDeviceInitAfterGraphBuildMs);
    flag("hideEDIDMode", &Record::hideEDIDMode);
    flag("hideDisplayEDID", &Record::hideDisplayEDID);
    flag("doesUSBReconnectAfterFormatChanges", &Record::doesUSBReconnectAfterFormatChanges);
    number("updateReappearanceIntervalSec", &Record::updateReappearanceIntervalSec);
    flag("supportsMultipleFirmwareUpdates", &Record::supportsMultipleFirmwareUpdates);
    number("intervalHDRHysteresisMsec", &Record::intervalHDRHysteresisMsec);
    flag("supportsMultipleHDMIInputs", &Record::supportsMultipleHDMIInputs);
    flag("supportsVRR", &Record::supportsVRR);
    flag("supportsVRRResampling", &Record::supportsVRRResampling);
    r.hidInterfaceNumber = uint16_t(int32For(e, "hidInterfaceNumber", defaults.hidInterfaceNumber));
    number("productID_USB2.0", &Record::productID_USB2_0);
    number("productID_USB3.2", &Record::productID_USB3_2);
    return r;
}

bool userFileAllowed()
{
    const DbgModuleHandle& h = s_dbgModule.handle();
    return dbgIsOn(h.moduleIndex, h.flagIndices[kUserFileFlagSlot]);
}

}  // namespace

NVAVDeviceCapabilitiesList NVAVDeviceCapabilitiesList::FromJSON(const std::string& text)
{
    const json root = JSONParseDepthLimited(text);
    NVAVDeviceCapabilitiesList list;
    const json* entries = member(root, "deviceCapabilities");
    if (entries == nullptr || !entries->is_array())
        return list;

    Record defaults;
    const json* defaultsEntry = nullptr;
    for (const json& e : *entries) {
        if (stringFor(e, "name", "") == NVAVDeviceCapabilitiesManager::kDefaultsName) {
            defaults = readEntry(e, Record(), true);
            defaultsEntry = &e;
            break;
        }
    }
    const bool haveDefaults = defaultsEntry != nullptr;
    list.allowAllDevices = boolFor(root, "allowAllDevices", false);

    for (const json& e : *entries) {
        const bool isDefaults = stringFor(e, "name", "") == NVAVDeviceCapabilitiesManager::kDefaultsName;
        const Record r = readEntry(e, defaults, isDefaults);
        if (&e == defaultsEntry)
            list.defaultsIndex = int(list.devices.size());
        list.devices.push_back(r);
        if (r.productID_USB2_0 != -1) {
            // In USB 2.0 mode the device takes no firmware update.
            Record usb2 = r;
            usb2.id.productID = uint16_t(r.productID_USB2_0);
            for (int t = 0; t < kNVAVFirmwareTypeCount; ++t) {
                usb2.firmware[t] = NVAVFirmwareDesc();
                usb2.firmware[t].type = haveDefaults ? defaults.firmware[t].type : kNVAVFirmwareTypeNone;
            }
            list.devices.push_back(usb2);
        }
        if (r.productID_USB3_2 != -1) {
            Record usb3 = r;
            usb3.id.productID = uint16_t(r.productID_USB3_2);
            list.devices.push_back(usb3);
        }
    }
    return list;
}

NVAVDeviceCapabilitiesManager& NVAVDeviceCapabilitiesManager::GetNVAVDeviceCapabilitiesManager()
{
    static NVAVDeviceCapabilitiesManager manager;
    return manager;
}

NVAVResult NVAVDeviceCapabilitiesManager::Init(const std::string& directory)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    m_directory = directory;
    NVAVResult result = NVAVResult::ErrNotFound;
    if (userFileAllowed()) {
        const auto downloads =
            NplStandardFolders::Search(NplStandardFolders::kDownloadsDirectory, NplStandardFolders::kUserDomain);
        if (!downloads.empty() && !downloads.front().empty()) {
            result = LoadDeviceCapabilities(NplFile_AddPathComponent(downloads.front(), kFileName));
            if (result.Succeeded())
                return result;
        }
    }
    // A file beside the program (installed with it) comes before the packaged one.
    const std::string executable = NVAVGetExecutableDirectory();
    if (!executable.empty() && executable[0] == '/') {
        result = LoadDeviceCapabilities(NplFile_AddPathComponent(executable, kFileName));
        if (result.Succeeded())
            return result;
    }
    if (!directory.empty())
        return LoadDeviceCapabilities(NplFile_AddPathComponent(directory, kFileName));
    const std::string resources = NVAVGetResourcesDirectory();
    // Without the resource bundle the folder is relative; the working folder is no package.
    if (resources.empty() || resources[0] != '/') {
        NPL_WRN("no resource bundle: %s not loaded", kFileName);
        return result;
    }
    return LoadDeviceCapabilities(NplFile_AddPathComponent(resources, kFileName));
}

NVAVResult NVAVDeviceCapabilitiesManager::LoadDeviceCapabilities(const std::string& path)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    if (!NplFile_FileExists(path))
        return NVAVResult::ErrNotFound;
    std::string text;
    if (!NplFile_ReadUTF8StringFromFile(path, text))
        return NVAVResult::ErrNoData;
    try {
        NVAVDeviceCapabilitiesList list = NVAVDeviceCapabilitiesList::FromJSON(text);
        m_devices = std::move(list.devices);
        m_allowAllDevices = list.allowAllDevices;
        m_defaultsIndex = list.defaultsIndex;
    } catch (const std::exception& e) {
        NPL_ERR("could not read %s: %s", path.c_str(), e.what());
        return NVAVResult::ErrUnknown;
    }
    NPL_INF("%zu device records from %s", m_devices.size(), path.c_str());
    return NVAVResult::Ok;
}

NVAVResult NVAVDeviceCapabilitiesManager::GetDeviceCapabilities(
    const NVAVDeviceID1& id, std::shared_ptr<NVAVDeviceCapabilitiesVideoCapture>& destination) const
{
    if (!destination)
        return NVAVResult::ErrNullPointer;
    for (const Record& r : m_devices) {
        if (r.id.busKind == id.busKind && r.id.vendorID == id.vendorID && r.id.productID == id.productID) {
            *destination = r;
            return NVAVResult::Ok;
        }
    }
    if (m_allowAllDevices && !m_devices.empty()) {
        // An unknown device gets the defaults, not some other device's capabilities.
        *destination = m_defaultsIndex >= 0 ? m_devices[size_t(m_defaultsIndex)] : Record();
        return NVAVResult::OkButIncomplete;
    }
    return NVAVResult::ErrNotFound;
}

bool NVAVDeviceCapabilitiesManager::IsDeviceSupported(const NVAVDeviceID1& id) const
{
    if (m_allowAllDevices)
        return true;
    auto record = std::make_shared<Record>();
    return GetDeviceCapabilities(id, record) == NVAVResult::Ok;
}
