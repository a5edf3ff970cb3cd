/*
 * Turns a device description into a small JSON object and back; reading does not take over the
 * stored presence flag.
 */
#include "av-engine/NVAVDeviceDescription.h"

#include "av-engine/NVAVCommonConstants.h"
#include "portable-core/json/TJSON.h"

std::string NVAVDeviceDescription::ToJSON() const
{
    TJSON json = TJSON::TJSONObject();
    json.AddString(kNVAVPropDeviceName, name);
    json.AddString(kNVAVPropDevicePath, devicePath);
    json.AddBool(kNVAVPropDevicePresent, present);
    return json.ToString();
}

NVAVResult NVAVDeviceDescription::FromJSON(const std::string& text)
{
    TJSON json;
    if (!TJSON::Parse(text, json) || !json.IsObject())
        return NVAVResult::ErrInvalidParameter;
    // A member of another type, such as a number, also reads as empty, so a successful read leaves
    // no old name or path.
    const auto text_ = [&json](const char* key) {
        const TJSON member = json.GetObject(key);
        return member.IsString() ? member.GetString() : std::string();
    };
    name = text_(kNVAVPropDeviceName);
    devicePath = text_(kNVAVPropDevicePath);
    present = true;
    return NVAVResult::Ok;
}
