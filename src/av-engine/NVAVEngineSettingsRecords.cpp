/*
 * Turns the settings records into JSON text and reads them back, by two routes that treat absent
 * members differently. Selectors, picture, source and decoder settings are read through TJSON
 * helpers that write a field only when its member is present and not null, so the record's earlier
 * value stays otherwise. The Castlane, virtual-camera and camera records are read through
 * nlohmann::json into a new record that then replaces the old one, with fixed fallbacks for absent
 * or wrong-kind members. Source settings nest the picture record by passing its JSON text through
 * the parser.
 */
#include "av-engine/NVAVEngineSettingsRecords.h"

#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/json/TJSON.h"
#include "portable-core/log/DebugPrint.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <utility>

NPL_DBG_MODULE("NVAVEngineSettings");

// Defined in this source file, so a static initialiser in another one cannot rely on these strings
// being constructed yet.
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
    // The output is overwritten even when the member is null and the result is false; callers use
    // it only on true.
    out = object.GetSubObject(key);
    return out.IsValidAndNotNull();
}

// Leaves the field alone when the member is absent, which lets callers preset a default or a
// marker such as -1.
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

// The parser's result is not looked at. A text that yields no object changes no field, because
// member() finds nothing in it.
TJSON parse(const std::string& text)
{
    TJSON document;
    TJSON::Parse(text, document);
    return document;
}

// Removes the first occurrence only, wherever it stands in the text: taking "_HDR" out of
// "a_HDR_HDR.bin" leaves "a_HDR.bin".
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
        // dump() throws when a string is not valid UTF-8, so it has to stay inside the try. The
        // fallback text then carries only the two types, and a reader of it keeps its own device
        // path.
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
    // -1 marks "not read": an absent member and a negative one both leave the field as it was,
    // while 0 is accepted.
    int64_t type = -1;
    readInt(object, "sourceDeviceType", type);
    if (type >= 0)
        deviceType = static_cast<int32_t>(type);
    // Set back to -1, or an absent usage type would take over the device type just read.
    type = -1;
    readInt(object, "sourceUsageType", type);
    if (type >= 0)
        usageType = static_cast<int32_t>(type);
    readString(object, "sourceDevicePath", devicePath);
    return NVAVResult::Ok;
}

static const std::vector<std::string> kPictureKeys = {"pictureBrightness", "pictureContrast", "pictureSaturation",
                                                       "pictureHue"};

NVAVUTF8String NVAVEnginePictureSettings::ToJSON() const
{
    TJSON object = TJSON::TJSONObject();
    object.AddInt("pictureBrightness", brightness);
    object.AddInt("pictureContrast", contrast);
    object.AddInt("pictureSaturation", saturation);
    object.AddInt("pictureHue", hue);
    object.SetMemberOrder(kPictureKeys);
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

// The written member order, shared by ToJSON and OrderMembers. A new field needs its key here as
// well as a line in ToJSON, FromJSON and the equality operator.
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
    // Parsed again so that the picture settings are nested as an object and not as a quoted
    // string.
    object.Add("pictureSettings", parse(pictureSettings.ToJSON()));
    object.AddBool("activateDeviceHDRToneMappingOnClose", activateDeviceHDRToneMappingOnClose);
    object.AddBool("automaticUSBPipeMode", automaticUSBPipeMode);
    object.AddInt("ledBrightness", ledBrightness);
    object.AddInt("ledMode", ledMode);
    object.SetMemberOrder(kSourceSettingsKeys);
    return object.ToString();
}

void NVAVEngineSourceSettings::OrderMembers(TJSON& object)
{
    object.SetMemberOrder(kSourceSettingsKeys);
    object.GetSubObject("pictureSettings").SetMemberOrder(kPictureKeys);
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
    // Merges into the present picture settings: {"pictureHue": 5} changes the hue and keeps the
    // other three values.
    if (member(object, "pictureSettings", picture))
        pictureSettings.FromJSON(picture.ToString());
    readBool(object, "activateDeviceHDRToneMappingOnClose", activateDeviceHDRToneMappingOnClose);
    readBool(object, "automaticUSBPipeMode", automaticUSBPipeMode);
    readInt(object, "ledBrightness", ledBrightness);
    readInt(object, "ledMode", ledMode);
    return NVAVResult::Ok;
}

// A field missing from this comparison would make records that differ in it count as equal, hiding
// the change from code that copies or notifies only on a difference.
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

// The flags are tried in the order vrr, first, interlaced, and the first one set decides, so at
// most one suffix is added. With only interlaced set and ".bin" as the extension,
// "Custom_EDID_1_HDR.bin" is stripped to "Custom_EDID_1.bin" and becomes
// "Custom_EDID_1_Interlaced.bin".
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
    // Without hdr the suffix is empty and the stripped name comes back unchanged; interlaced is
    // not looked at in this case.
    if (first)
        return withSuffix(hdr ? kHDRSuffixForEDID : std::string());
    if (interlaced)
        return withSuffix(kInterlacedSuffixForEDID);
    return name;
}

NVAVUTF8String NVAVVideoDecoderSelector::ToJSON() const
{
    static const std::vector<std::string> kKeys = {"decoderTypeH264", "decoderAutomaticH264", "decoderTypeHEVC",
                                                   "decoderAutomaticHEVC", "decoderTypeInfo"};
    TJSON object = TJSON::TJSONObject();
    object.AddInt("decoderTypeH264", decoderTypeH264);
    object.AddBool("decoderAutomaticH264", decoderAutomaticH264);
    object.AddInt("decoderTypeHEVC", decoderTypeHEVC);
    object.AddBool("decoderAutomaticHEVC", decoderAutomaticHEVC);
    // A legend for people reading the text; FromJSON ignores it. The names follow the values of
    // NVAVVideoDecoderType from 0, so 6 is FFmpeg, and both lists must change together.
    object.AddString("decoderTypeInfo", "NVAVVideoDecoderType { Unknown, MainConcept, Intel, NVIDIA, AMD, LAV, FFmpeg }");
    object.SetMemberOrder(kKeys);
    return object.ToString();
}

NVAVResult NVAVVideoDecoderSelector::FromJSON(const NVAVUTF8String& text)
{
    const TJSON object = parse(text);
    readBool(object, "decoderAutomaticH264", decoderAutomaticH264);
    int64_t type = -1;
    readInt(object, "decoderTypeH264", type);
    if (type >= 0)
        decoderTypeH264 = static_cast<int32_t>(type);
    readBool(object, "decoderAutomaticHEVC", decoderAutomaticHEVC);
    // Reset for the same reason as in the source selector: an absent HEVC type must not inherit
    // the H.264 one.
    type = -1;
    readInt(object, "decoderTypeHEVC", type);
    if (type >= 0)
        decoderTypeHEVC = static_cast<int32_t>(type);
    return NVAVResult::Ok;
}

// Castlane, virtual camera, camera: through nlohmann::json.

namespace {

// The member when the holder is an object that has it; null otherwise.
nlohmann::json memberOf(const nlohmann::json& j, const char* key)
{
    if (j.is_object()) {
        const auto it = j.find(key);
        if (it != j.end())
            return *it;
    }
    // Null fails the kind tests of the three readers below, so an absent member, a null one and a
    // holder that is no object all end in the fallback.
    return nullptr;
}

bool boolOr(const nlohmann::json& j, const char* key, bool fallback)
{
    const nlohmann::json value = memberOf(j, key);
    // No conversion takes place: 1 or "true" gives the fallback.
    return value.is_boolean() ? value.get<bool>() : fallback;
}

// Signed and unsigned integers only, as a 32-bit value. An unsigned 32-bit pattern keeps its
// bits (4294967295 reads -1, as files have held it); anything wider is no value: the fallback.
int32_t intOr(const nlohmann::json& j, const char* key, int32_t fallback)
{
    const nlohmann::json value = memberOf(j, key);
    // Has to come before the integer test, which is also true for unsigned values. The parser
    // stores non-negative integers as unsigned, so 1920 goes this way; on the signed path
    // 4294967295 would fail the range check and not read as -1.
    if (value.is_number_unsigned()) {
        const auto n = value.get<uint64_t>();
        return std::in_range<uint32_t>(n) ? static_cast<int32_t>(static_cast<uint32_t>(n)) : fallback;
    }
    // Negative integers from a text arrive here: -5 stays -5, while -3000000000 does not fit and
    // gives the fallback.
    if (value.is_number_integer()) {
        const auto n = value.get<int64_t>();
        return std::in_range<int32_t>(n) ? static_cast<int32_t>(n) : fallback;
    }
    return fallback;
}

// Any number, through single precision; one beyond its range would become infinity (saved as
// null and read back as the fallback), so it is no value from the start.
double floatOr(const nlohmann::json& j, const char* key, double fallback)
{
    const nlohmann::json value = memberOf(j, key);
    if (!value.is_number())
        return fallback;
    const double n = value.get<double>();
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused too.
    if (!(std::fabs(n) <= std::numeric_limits<float>::max()))
        return fallback;
    // Rounding to single precision can change the value once: 59.94 becomes about 59.9399986.
    // Saving and loading that result again does not move it further.
    return static_cast<double>(static_cast<float>(n));
}

}  // namespace

void to_json(nlohmann::json& j, const NVAVCastlaneSettings& s)
{
    // The inner braces hold pairs that begin with a string, which nlohmann::json builds as an
    // object; maxWidth and maxHeight thus share one nested member.
    j = nlohmann::json{{"enabled", s.enabled},
                       {"maxFramerateFps", s.maxFramerateFps},
                       {"maxResolution", {{"width", s.maxWidth}, {"height", s.maxHeight}}},
                       {"useGPUConversion", s.useGPUConversion}};
}

void from_json(const nlohmann::json& j, NVAVCastlaneSettings& s)
{
    s = NVAVCastlaneSettings();
    // May be null, and each side then falls back by itself: a resolution holding only a width of
    // 1280 reads as 1280 x 1080.
    const nlohmann::json resolution = memberOf(j, "maxResolution");
    s.maxWidth = intOr(resolution, "width", 1920);
    s.maxHeight = intOr(resolution, "height", 1080);
    // Read through a single-precision float, as the file has always been read.
    s.maxFramerateFps = floatOr(j, "maxFramerateFps", 60.0);
    // These two fallbacks differ from the member initialisers, which are false, so reading {} does
    // not give a record equal to a newly constructed one.
    s.useGPUConversion = boolOr(j, "useGPUConversion", true);
    s.enabled = boolOr(j, "enabled", true);
}

void to_json(nlohmann::json& j, const NVAVVirtualCameraSettings& s)
{
    j = nlohmann::json{{"enabled", s.enabled}};
}

void from_json(const nlohmann::json& j, NVAVVirtualCameraSettings& s)
{
    s.enabled = boolOr(j, "enabled", true);
}

void to_json(nlohmann::json& j, const NVAVCameraSettings& s)
{
    j = nlohmann::json{{"digitalWindowAlgorithm", s.digitalWindowAlgorithm}};
}

void from_json(const nlohmann::json& j, NVAVCameraSettings& s)
{
    // The field has 64 bits but takes only what intOr accepts, so 4294967296 reads as 0.
    s.digitalWindowAlgorithm = intOr(j, "digitalWindowAlgorithm", 0);
}

NVAVUTF8String NVAVCastlaneSettings::ToJSON() const
{
    return nlohmann::json(*this).dump(4);
}

NVAVCastlaneSettings NVAVCastlaneSettings::FromJSONInternal(const NVAVUTF8String& text)
{
    // Throws on malformed text. Valid JSON that is no object, such as [], passes and gives the
    // fallbacks.
    return nlohmann::json::parse(text).get<NVAVCastlaneSettings>();
}

// The record is assigned only after parsing has succeeded, so an exception leaves it as it was; Ok
// is the only value returned.
NVAVResult NVAVCastlaneSettings::FromJSON(const NVAVUTF8String& text)
{
    *this = FromJSONInternal(text);
    return NVAVResult::Ok;
}

NVAVUTF8String NVAVVirtualCameraSettings::ToJSON() const
{
    return nlohmann::json(*this).dump(4);
}

NVAVVirtualCameraSettings NVAVVirtualCameraSettings::FromJSONInternal(const NVAVUTF8String& text)
{
    // The conversion is found through from_json above; {} gives an enabled camera.
    return nlohmann::json::parse(text).get<NVAVVirtualCameraSettings>();
}

// Callers must expect an exception, not an error result, for malformed text; the old value then
// stays.
NVAVResult NVAVVirtualCameraSettings::FromJSON(const NVAVUTF8String& text)
{
    *this = FromJSONInternal(text);
    return NVAVResult::Ok;
}

NVAVUTF8String NVAVCameraSettings::ToJSON() const
{
    return nlohmann::json(*this).dump(4);
}

NVAVCameraSettings NVAVCameraSettings::FromJSONInternal(const NVAVUTF8String& text)
{
    // The record built here starts from its initialisers, so nothing of an earlier one is carried
    // over.
    return nlohmann::json::parse(text).get<NVAVCameraSettings>();
}

// Replaces the whole record, and only once the text has been parsed.
NVAVResult NVAVCameraSettings::FromJSON(const NVAVUTF8String& text)
{
    *this = FromJSONInternal(text);
    return NVAVResult::Ok;
}
