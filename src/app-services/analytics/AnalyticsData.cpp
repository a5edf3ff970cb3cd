/*
 * Turns the gathered facts into the JSON objects of the analytics messages. The functions in build
 * read the facts anew on each call, while those of the same name outside it keep the first result
 * in a function-local static and hand out copies. Whatever a fact was at the first call is
 * therefore what the process reports until it ends.
 */
#include "app-services/analytics/AnalyticsData.h"

#include "app-services/analytics/AnalyticsFacts.h"

#include <nlohmann/json.hpp>

namespace analytics::data {

namespace build {
nlohmann::json user_identities() { return {{"other_id_2", impl::getHardwareUUID()}}; }

// The application object and its name, version and domain must be set before the first cached
// call; otherwise empty texts stay for the whole process.
nlohmann::json application_info()
{
    return {{"application_name", impl::getApplicationName()},
            {"application_version", impl::getApplicationVersion()},
            {"application_build_number", impl::getApplicationBuildNumber()},
            {"package", impl::getApplicationPackage()}};
}

nlohmann::json device_information()
{
    // One DeviceInfo feeds all the fields, so width and height come from the same look at the
    // screens.
    const impl::DeviceInfo info = impl::getDeviceInfo();
    return {{"product", info.product},
            {"device", info.device},
            {"device_manufacturer", info.device_manufacturer},
            {"platform", info.platform},
            {"os_version", info.os_version},
            {"screen_width", info.screen_width},
            {"screen_height", info.screen_height},
            {"locale_language", info.locale_language},
            {"locale_country", info.locale_country},
            {"timezone_offset", info.timezone_offset},
            {"cpu_architecture", info.cpu_architecture}};
}

nlohmann::json context()
{
    // The inner braces become an object of their own, nested under "location".
    return {{"location",
             {{"country_code", impl::getCountryCode()},
              {"location_source", impl::getLocationSource()},
              {"latitude", impl::getLatitude()},
              {"longitude", impl::getLongitude()}}}};
}

nlohmann::json session_start_custom_attributes()
{
    const impl::SessionStartAttributes attributes = impl::getSessionStartCustomAttributes();
    return {{"system_type", attributes.system_type},
            {"mainboard_manufacturer", attributes.mainboard_manufacturer},
            {"mainboard_model", attributes.mainboard_model},
            {"processor_name", attributes.processor_name},
            {"ram_capacity", attributes.ram_capacity},
            {"primary_graphics_card_name", attributes.primary_graphics_card_name},
            {"num_screens", attributes.num_screens}};
}
}  // namespace build

nlohmann::json user_identities()
{
    // The language runs this initialisation once even with concurrent callers, the others waiting
    // for it. If it throws, the next call tries again.
    static const nlohmann::json value = build::user_identities();
    return value;
}
nlohmann::json application_info()
{
    static const nlohmann::json value = build::application_info();
    return value;
}
nlohmann::json device_information()
{
    // The first caller's thread is the one that asks for the screens. A screen plugged in or a
    // locale changed later does not show up here.
    static const nlohmann::json value = build::device_information();
    return value;
}
nlohmann::json context()
{
    static const nlohmann::json value = build::context();
    return value;
}
nlohmann::json session_start_custom_attributes()
{
    // Cached apart from the device information, so the screen count here and the size there may
    // stem from different moments.
    static const nlohmann::json value = build::session_start_custom_attributes();
    return value;
}

std::string getOS() { return "-linux"; }

}  // namespace analytics::data
