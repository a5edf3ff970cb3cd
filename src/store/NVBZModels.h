#pragma once
// Values the store's REST API answers with, and the JSON the client writes. Read and written with
// nlohmann-json: reading fails with its exceptions (required keys), optional keys never fail.
// Plain values: any thread.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace NVBZ {

struct Resolution {
    int32_t width = 0;
    int32_t height = 0;
};

struct AvatarResolution {
    std::string asset_cdn;
    int32_t id = 0;
    Resolution resolution;
};

struct UserInfo {
    std::vector<AvatarResolution> avatar_resolutions;
    std::string default_avatar_color;
    std::string country_code;
    std::string email;
    std::string first_name;
    std::string last_name;
    std::string id;
    std::string last_login;
    std::string preferred_currency;
    std::string preferred_language;
};

struct DownloadInfo {
    std::string direct_link;
    uint64_t file_size = 0;
    std::string metadata_id;
    std::string win_destination_path;
    std::string mac_destination_path;
    std::string product_name;
    std::string version_number;
};

struct VariantInfo {
    std::string extension_name;
    std::string org_name;
    std::string product_id;
    std::string product_name;
    std::string variant_id;
    std::string variant_name;
    std::string thumbnail;
    bool is_free = false;
};

struct PadlumeItemVersion {
    std::string id;
    std::string version_number;
    std::string min_app_version;
    std::string windows_os_version;
    std::string mac_os_version;
};

struct PadlumeItemInfo {
    std::string extension;
    std::string org_name;
    std::string product_id;
    std::string product_name;
    std::string variant_id;
    std::string variant_name;
    std::string padlumeid;
    bool is_free = false;
    std::vector<PadlumeItemVersion> versions;
};

struct PadlumeIdMapping {
    std::string extension;
    std::string padlumeid;
    std::string variant_id;
    std::string product_id;
};

struct PadlumeId {
    std::string extension;
    std::string padlumeid;
};

struct StockreelItemInfo {
    std::string id;
    std::string title;
    std::vector<std::string> download_formats;
    nlohmann::json raw;
};

struct OrderItem {
    std::string origin;
    std::string variant_id;
};

struct Orders {
    std::vector<OrderItem> items;
};

struct OrderResult {
    std::vector<OrderItem> items;
    bool has_id = false;
};

struct MyProducts {
    std::vector<std::string> pending;
    std::vector<std::string> succeeded;
};

// "<width>x<height>"; throws std::invalid_argument "Resolution string invalid" without an "x",
// and the integer conversion's exceptions for parts without a number.
Resolution from_string(const std::string& text);
std::string to_string(const Resolution& resolution);

void from_json(const nlohmann::json& j, AvatarResolution& value);
void from_json(const nlohmann::json& j, UserInfo& value);
void from_json(const nlohmann::json& j, DownloadInfo& value);
void from_json(const nlohmann::json& j, VariantInfo& value);
void from_json(const nlohmann::json& j, PadlumeItemVersion& value);
void from_json(const nlohmann::json& j, PadlumeItemInfo& value);
void from_json(const nlohmann::json& j, PadlumeIdMapping& value);
void from_json(const nlohmann::json& j, StockreelItemInfo& value);
void from_json(const nlohmann::json& j, OrderItem& value);
void from_json(const nlohmann::json& j, Orders& value);
void from_json(const nlohmann::json& j, OrderResult& value);
void from_json(const nlohmann::json& j, MyProducts& value);

void to_json(nlohmann::json& j, const UserInfo& value);
void to_json(nlohmann::json& j, const OrderItem& value);
void to_json(nlohmann::json& j, const Orders& value);
void to_json(nlohmann::json& j, const PadlumeId& value);

}  // namespace NVBZ

// The optional-key reader: the value under the key converted to the default's type, or the
// default when the holder is no object, the key is missing or the conversion fails.
template <typename T>
T value_or_default(const nlohmann::json& holder, const char* key, const T& fallback)
{
    try {
        if (holder.is_object()) {
            const auto it = holder.find(key);
            if (it != holder.end())
                return it->template get<T>();
        }
    } catch (...) {
    }
    return fallback;
}
