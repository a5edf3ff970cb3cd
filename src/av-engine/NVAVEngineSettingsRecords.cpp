#include "av-engine/NVAVEngineSettingsRecords.h"

#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/json/TJSON.h"
#include "portable-core/log/DebugPrint.h"

#include <nlohmann/json.hpp>

NPL_DBG_MODULE("NVAVEngineSettings");

const std::string CUSTOM_EDID_FILE_MASK = "Custom_EDID_*.bin";
const std::string CUSTOM_EDID_FILE_MASK_REPLACE = "Custom_EDID_";
const std::string kHDRSuffixForEDID = "_HDR";
const std::string kInterlacedSuffixForEDID = "_Interlaced";
const std::string kVRRSuffixForEDID = "_VRR";

namespace {

// The member when present and not null.
bool member(const TJSON& object, const char* key, TJSON& out)
{
    if (!object.IsObject() || !object.HasKey(key))
        return false;
    out = object.GetSubObject(key);
    return out.IsValidAndNotNull();
}

template <class Int>
void readInt(const TJSON& object, const char* key, Int& field)
{
    TJSON value;
    if (member(object, key, value))
        field = static_cast<Int>(value.GetInt());
}

void readBool(const TJSON& object, const char* key, bool& field)
{
    TJSON value;
    if (member(object, key, value))
        field = value.GetBool();
}

void readString(const TJSON& object, const char* key, std::string& field)
{
    TJSON value;
    if (member(object, key, value))
        field = value.GetString();
}

TJSON parse(const std::string& text)
{
    TJSON document;
    TJSON::Parse(text, document);
    return document;
}

void eraseFirst(std::string& text, const std::string& part)
{
    if (part.empty())
        return;
    const auto at = text.find(part);
    if (at != std::string::npos)
        text.erase(at, part.size());
}

}  // namespace

NVAVUTF8String NVAVSourceSelector2::ToJSON() const
{
    nlohmann::json j;
    j["sourceDeviceType"] = deviceType;
    j["sourceUsageType"] = usageType;
    try {
        j["sourceDevicePath"] = devicePath;
        return j.dump();
    } catch (const nlohmann::json::exception&) {
        NPL_WRN("Invalid device path (kEngineSettingSourceDevicePath)");
        j.erase("sourceDevicePath");
        return j.dump();
    }
}

NVAVResult NVAVSourceSelector2::FromJSON(const NVAVUTF8String& text)
{
    const TJSON object = parse(text);
    int64_t type = -1;
    readInt(object, "sourceDeviceType", type);
    if (type >= 0)
        deviceType = static_cast<int32_t>(type);
    type = -1;
    readInt(object, "sourceUsageType", type);
    if (type >= 0)
        usageType = static_cast<int32_t>(type);
    readString(object, "sourceDevicePath", devicePath);
    return NVAVResult::Ok;
}

NVAVUTF8String NVAVEnginePictureSettings::ToJSON() const
{
    TJSON object = TJSON::TJSONObject();
    object.AddInt("pictureBrightness", brightness);
    object.AddInt("pictureContrast", contrast);
    object.AddInt("pictureSaturation", saturation);
    object.AddInt("pictureHue", hue);
    object.SetPriorityObjects({"pictureBrightness", "pictureContrast", "pictureSaturation", "pictureHue"});
    return object.ToString();
}

NVAVResult NVAVEnginePictureSettings::FromJSON(const NVAVUTF8String& text)
{
    const TJSON object = parse(text);
    readInt(object, "pictureBrightness", brightness);
    readInt(object, "pictureContrast", contrast);
    readInt(object, "pictureSaturation", saturation);
    readInt(object, "pictureHue", hue);
    return NVAVResult::Ok;
}

static const std::vector<std::string> kSourceSettingsKeys = {
    "id", "useCustomEDID", "customEDIDFilePath", "edidMode", "enableHDR", "videoColorRange", "audioInput",
    "audioInputVolumeLineIn", "audioInputVolumeHDMI", "pictureSettings", "activateDeviceHDRToneMappingOnClose",
    "automaticUSBPipeMode", "ledBrightness", "ledMode"};

NVAVUTF8String NVAVEngineSourceSettings::ToJSON() const
{
    TJSON object = TJSON::TJSONObject();
    object.AddString("id", id);
    object.AddBool("useCustomEDID", useCustomEDID);
    object.AddString("customEDIDFilePath", customEDIDFilePath);
    object.AddInt("edidMode", edidMode);
    object.AddBool("enableHDR", enableHDR);
    object.AddInt("videoColorRange", videoColorRange);
    object.AddInt("audioInput", audioInput);
    object.AddInt("audioInputVolumeLineIn", audioInputVolumeLineIn);
    object.AddInt("audioInputVolumeHDMI", audioInputVolumeHDMI);
    object.Add("pictureSettings", parse(pictureSettings.ToJSON()));
    object.AddBool("activateDeviceHDRToneMappingOnClose", activateDeviceHDRToneMappingOnClose);
    object.AddBool("automaticUSBPipeMode", automaticUSBPipeMode);
    object.AddInt("ledBrightness", ledBrightness);
    object.AddInt("ledMode", ledMode);
    object.SetPriorityObjects(kSourceSettingsKeys);
    return object.ToString();
}

NVAVResult NVAVEngineSourceSettings::FromJSON(const NVAVUTF8String& text)
{
    const TJSON object = parse(text);
    readString(object, "id", id);
    readBool(object, "useCustomEDID", useCustomEDID);
    readString(object, "customEDIDFilePath", customEDIDFilePath);
    readInt(object, "edidMode", edidMode);
    readBool(object, "enableHDR", enableHDR);
    readInt(object, "videoColorRange", videoColorRange);
    readInt(object, "audioInput", audioInput);
    readInt(object, "audioInputVolumeLineIn", audioInputVolumeLineIn);
    readInt(object, "audioInputVolumeHDMI", audioInputVolumeHDMI);
    TJSON picture;
    if (member(object, "pictureSettings", picture))
        pictureSettings.FromJSON(picture.ToString());
    readBool(object, "activateDeviceHDRToneMappingOnClose", activateDeviceHDRToneMappingOnClose);
    readBool(object, "automaticUSBPipeMode", automaticUSBPipeMode);
    readInt(object, "ledBrightness", ledBrightness);
    readInt(object, "ledMode", ledMode);
    return NVAVResult::Ok;
}

bool NVAVEngineSourceSettings::operator==(const NVAVEngineSourceSettings& o) const
{
    return id == o.id && useCustomEDID == o.useCustomEDID && customEDIDFilePath == o.customEDIDFilePath &&
           edidMode == o.edidMode && enableHDR == o.enableHDR && videoColorRange == o.videoColorRange &&
           pictureSettings == o.pictureSettings &&
           activateDeviceHDRToneMappingOnClose == o.activateDeviceHDRToneMappingOnClose &&
           audioInput == o.audioInput && audioInputVolumeLineIn == o.audioInputVolumeLineIn &&
           audioInputVolumeHDMI == o.audioInputVolumeHDMI && automaticUSBPipeMode == o.automaticUSBPipeMode &&
           ledBrightness == o.ledBrightness && ledMode == o.ledMode;
}

NVAVUTF8String NVAVEngineSourceSettings::GetEDIDFileName(const NVAVUTF8String& fileName, bool first, bool hdr,
                                                         bool interlaced, bool vrr)
{
    std::string name = fileName;
    eraseFirst(name, kHDRSuffixForEDID);
    eraseFirst(name, kInterlacedSuffixForEDID);
    const std::string extension = NplFile_GetExtension(name);
    auto withSuffix = [&](const std::string& suffix) {
        std::string base = name;
        eraseFirst(base, extension);
        return base + suffix + extension;
    };
    if (vrr)
        return withSuffix(kVRRSuffixForEDID);
    if (first)
        return withSuffix(hdr ? kHDRSuffixForEDID : std::string());
    if (interlaced)
        return withSuffix(kInterlacedSuffixForEDID);
    return name;
}

// Castlane, virtual camera, camera: through nlohmann::json.

NVAVUTF8String NVAVCastlaneSettings::ToJSON() const
{
    nlohmann::json j;
    j["enabled"] = enabled;
    j["maxFramerateFps"] = maxFramerateFps;
    j["maxResolution"] = {{"width", maxWidth}, {"height", maxHeight}};
    j["useGPUConversion"] = useGPUConversion;
    return j.dump(4);
}

NVAVCastlaneSettings NVAVCastlaneSettings::FromJSONInternal(const NVAVUTF8String& text)
{
    const nlohmann::json j = nlohmann::json::parse(text);
    NVAVCastlaneSettings s;
    auto isInteger = [](const nlohmann::json& v) { return v.is_number_integer(); };
    const auto resolution = j.is_object() && j.contains("maxResolution") ? j["maxResolution"] : nlohmann::json();
    s.maxWidth = resolution.is_object() && resolution.contains("width") && isInteger(resolution["width"])
                     ? static_cast<int32_t>(resolution["width"].get<int64_t>())
                     : 1920;
    s.maxHeight = resolution.is_object() && resolution.contains("height") && isInteger(resolution["height"])
                      ? static_cast<int32_t>(resolution["height"].get<int64_t>())
                      : 1080;
    s.maxFramerateFps = j.is_object() && j.contains("maxFramerateFps") && j["maxFramerateFps"].is_number()
                            ? static_cast<double>(j["maxFramerateFps"].get<float>())
                            : 60.0;
    s.useGPUConversion = j.is_object() && j.contains("useGPUConversion") && j["useGPUConversion"].is_boolean()
                             ? j["useGPUConversion"].get<bool>()
                             : true;
    s.enabled = j.is_object() && j.contains("enabled") && j["enabled"].is_boolean() ? j["enabled"].get<bool>() : true;
    return s;
}

NVAVResult NVAVCastlaneSettings::FromJSON(const NVAVUTF8String& text)
{
    *this = FromJSONInternal(text);
    return NVAVResult::Ok;
}

NVAVUTF8String NVAVVirtualCameraSettings::ToJSON() const
{
    return nlohmann::json{{"enabled", enabled}}.dump(4);
}

NVAVVirtualCameraSettings NVAVVirtualCameraSettings::FromJSONInternal(const NVAVUTF8String& text)
{
    const nlohmann::json j = nlohmann::json::parse(text);
    NVAVVirtualCameraSettings s;
    s.enabled = j.is_object() && j.contains("enabled") && j["enabled"].is_boolean() ? j["enabled"].get<bool>() : true;
    return s;
}

NVAVResult NVAVVirtualCameraSettings::FromJSON(const NVAVUTF8String& text)
{
    *this = FromJSONInternal(text);
    return NVAVResult::Ok;
}

NVAVUTF8String NVAVCameraSettings::ToJSON() const
{
    return nlohmann::json{{"digitalWindowAlgorithm", digitalWindowAlgorithm}}.dump(4);
}

NVAVCameraSettings NVAVCameraSettings::FromJSONInternal(const NVAVUTF8String& text)
{
    const nlohmann::json j = nlohmann::json::parse(text);
    NVAVCameraSettings s;
    if (j.is_object() && j.contains("digitalWindowAlgorithm") && j["digitalWindowAlgorithm"].is_number_integer())
        s.digitalWindowAlgorithm = static_cast<int32_t>(j["digitalWindowAlgorithm"].get<int64_t>());
    return s;
}

NVAVResult NVAVCameraSettings::FromJSON(const NVAVUTF8String& text)
{
    *this = FromJSONInternal(text);
    return NVAVResult::Ok;
}
