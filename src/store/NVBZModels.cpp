#include "store/NVBZModels.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

namespace NVBZ {
namespace {

using nlohmann::json;

std::string text(const json& j, const char* key)
{
    return j.at(key).get<std::string>();
}

// Optional text: only JSON strings count (null and other types give the default).
std::string optionalText(const json& j, const char* key, const char* fallback = "")
{
    if (j.is_object()) {
        const auto it = j.find(key);
        if (it != j.end() && it->is_string())
            return it->get<std::string>();
    }
    return fallback;
}

// Integers also take booleans (0 or 1, unless refused) and floating numbers (truncated toward
// zero). A number that does not fit T is refused with out_of_range 406: the library's own
// conversion would be undefined for a floating number and would wrap an integer.
template <typename T>
T number(const json& j, const char* key, bool takesBoolean = true)
{
    const json& value = j.at(key);
    if (value.is_boolean() && takesBoolean)
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_unsigned()) {
        const auto n = value.get<uint64_t>();
        if (std::in_range<T>(n))
            return static_cast<T>(n);
    } else if (value.is_number_integer()) {
        const auto n = value.get<int64_t>();
        if (std::in_range<T>(n))
            return static_cast<T>(n);
    } else if (value.is_number_float()) {
        // The bounds are powers of two (or 0), exact as doubles; NaN fails both comparisons.
        const double n = std::trunc(value.get<double>());
        if (n >= static_cast<double>(std::numeric_limits<T>::min()) &&
            n < std::ldexp(1.0, std::numeric_limits<T>::digits))
            return static_cast<T>(n);
    } else {
        throw json::type_error::create(302, std::string("type must be number, but is ") + value.type_name(), &value);
    }
    throw json::out_of_range::create(406, std::string("number out of range for '") + key + "': " + value.dump(),
                                     &value);
}

}  // namespace

Resolution from_string(const std::string& text)
{
    const auto x = text.find('x');
    if (text.empty() || x == std::string::npos)
        throw std::invalid_argument("Resolution string invalid");
    return Resolution{std::stoi(text.substr(0, x)), std::stoi(text.substr(x + 1))};
}

std::string to_string(const Resolution& resolution)
{
    return std::to_string(resolution.width) + "x" + std::to_string(resolution.height);
}

void from_json(const json& j, AvatarResolution& value)
{
    value.asset_cdn = text(j, "asset_cdn");
    value.id = number<int32_t>(j, "id");
    value.resolution = from_string(text(j, "resolution"));
}

void from_json(const json& j, UserInfo& value)
{
    value.avatar_resolutions = value_or_default(j, "avatar_resolutions", std::vector<AvatarResolution>{});
    value.default_avatar_color = text(j, "default_avatar_color");
    value.email = text(j, "email");
    value.first_name = text(j, "first_name");
    value.last_name = text(j, "last_name");
    value.id = text(j, "id");
    value.country_code = optionalText(j, "country_code");
    value.last_login = optionalText(j, "last_login");
    value.preferred_currency = optionalText(j, "preferred_currency");
    value.preferred_language = optionalText(j, "preferred_language");
}

void from_json(const json& j, DownloadInfo& value)
{
    value.direct_link = text(j, "direct_link");
    value.file_size = number<uint64_t>(j, "file_size");
    value.metadata_id.clear();
    value.win_destination_path.clear();
    value.mac_destination_path.clear();
    if (j.contains("metadata")) {
        const json& metadata = j["metadata"];
        value.metadata_id = optionalText(metadata, "id");
        value.win_destination_path = optionalText(metadata, "win_destination_path");
        value.mac_destination_path = optionalText(metadata, "mac_destination_path");
    }
    value.product_name = text(j, "product_name");
    value.version_number = optionalText(j, "version_number", "0");
}

void from_json(const json& j, VariantInfo& value)
{
    value.extension_name = text(j, "extension_name");
    value.org_name = text(j, "org_name");
    value.product_id = text(j, "product_id");
    value.product_name = text(j, "product_name");
    value.variant_id = text(j, "variant_id");
    value.variant_name = text(j, "variant_name");
    value.thumbnail = optionalText(j, "thumbnail");
    value.is_free = j.at("is_free").get<bool>();
}

void from_json(const json& j, PadlumeItemVersion& value)
{
    value.id = text(j, "id");
    value.version_number = text(j, "version_number");
    value.min_app_version = optionalText(j, "min_app_version", "0");
    value.windows_os_version.clear();
    value.mac_os_version.clear();
    for (const json& entry : j.at("os_versions")) {
        const json& name = entry.at("name");
        if (name == "windows")
            value.windows_os_version = optionalText(entry, "number", "0");
        if (name == "mac")
            value.mac_os_version = optionalText(entry, "number", "0");
    }
}

void from_json(const json& j, PadlumeItemInfo& value)
{
    value.extension = text(j, "extension");
    value.org_name = text(j, "org_name");
    value.product_id = text(j, "product_id");
    value.product_name = text(j, "product_name");
    value.variant_id = text(j, "variant_id");
    value.variant_name = text(j, "variant_name");
    value.padlumeid = text(j, "padlumeid");
    value.is_free = j.at("is_free").get<bool>();
    value.versions = j.at("versions").get<std::vector<PadlumeItemVersion>>();
}

void from_json(const json& j, PadlumeIdMapping& value)
{
    value.extension = text(j, "extension");
    value.padlumeid = text(j, "padlumeid");
    value.product_id = text(j, "product_id");
    value.variant_id = text(j, "variant_id");
}

void from_json(const json& j, StockreelItemInfo& value)
{
    value.id = std::to_string(number<int64_t>(j, "id", false));
    value.title = text(j, "title");
    value.download_formats.clear();
    const json& formats = j.at("download_formats");
    if (formats.is_object()) {
        for (const auto& item : formats.items())
            value.download_formats.push_back(item.key());
    } else if (formats.is_array()) {
        for (size_t i = 0; i < formats.size(); ++i)
            value.download_formats.push_back(std::to_string(i));
    } else if (!formats.is_null()) {
        value.download_formats.emplace_back();
    }
    value.raw = j;
}

void from_json(const json& j, OrderItem& value)
{
    value.origin = text(j, "origin");
    value.variant_id = text(j, "variant_id");
}

void from_json(const json& j, Orders& value)
{
    value.items = j.at("results").get<std::vector<OrderItem>>();
}

void from_json(const json& j, OrderResult& value)
{
    value.items = j.at("items").get<std::vector<OrderItem>>();
    value.has_id = j.is_object() && j.contains("id");
}

void from_json(const json& j, MyProducts& value)
{
    value.pending = j.at("pending").get<std::vector<std::string>>();
    value.succeeded = j.at("succeeded").get<std::vector<std::string>>();
}

void to_json(json& j, const UserInfo& value)
{
    j = json{{"default_avatar_color", value.default_avatar_color},
             {"country_code", value.country_code},
             {"email", value.email},
             {"first_name", value.first_name},
             {"last_name", value.last_name},
             {"id", value.id},
             {"last_login", value.last_login},
             {"preferred_currency", value.preferred_currency},
             {"preferred_language", value.preferred_language}};
}

void to_json(json& j, const OrderItem& value)
{
    j = json{{"origin", value.origin}, {"variant_id", value.variant_id}};
}

void to_json(json& j, const Orders& value)
{
    j = json{{"items", value.items}};
}

void to_json(json& j, const PadlumeId& value)
{
    j = json{{"extension", value.extension}, {"padlumeid", value.padlumeid}};
}

}  // namespace NVBZ
