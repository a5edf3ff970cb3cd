// Facts about the computer and the application that every analytics message carries, read on
// Linux: the machine id (only as an application-specific hash), DMI, /proc, uname, os-release,
// the locale, the time zone and the screens.
// Threads: any; the screen source is asked on the thread that first builds the device facts
// (the tracker's caller, the GUI thread in the program).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace analytics::impl {

struct DeviceInfo {
    std::string product, device, device_manufacturer, platform, os_version;
    int32_t screen_width = 0, screen_height = 0;
    std::string locale_language, locale_country;
    int32_t timezone_offset = 0;
    std::string cpu_architecture;
};

struct ApplicationInfo {
    std::string name, version, build_number, package;
};

struct LocationInfo {
    std::string country_code, location_source;
    double latitude = 0.0, longitude = 0.0;
};

struct SessionStartAttributes {
    std::string system_type, mainboard_manufacturer, mainboard_model, processor_name;
    int32_t ram_capacity = 0;
    std::string primary_graphics_card_name;
    int32_t num_screens = 0;
};

struct Screens {
    int32_t main_width = 0, main_height = 0;  // 0 x 0 without a main screen
    int32_t count = 0;
};

// Where the files are read ("" is "/"); tests replace it.
void setRootFolder(std::string root);
// Who lists the screens; the default asks the running Qt GUI application (none: no screens).
void setScreenSource(std::function<Screens()> source);

DeviceInfo getDeviceInfo();
SessionStartAttributes getSessionStartCustomAttributes();

std::string getHardwareUUID();
std::string getApplicationName();
std::string getApplicationVersion();
std::string getApplicationBuildNumber();
std::string getApplicationPackage();
std::string getProduct();
std::string getDevice();
std::string getDeviceManufacturer();
std::string getPlatform();
std::string getOSVersion();
int32_t getScreenWidth();
int32_t getScreenHeight();
std::string getLocaleLanguage();
std::string getLocaleCountry();
int32_t getTimezoneOffset();
std::string getCPUArchitecture();
std::string getCountryCode();
std::string getLocationSource();
double getLatitude();
double getLongitude();
std::string getSystemType();
std::string getMainboardManufacturer();
std::string getMainboardModel();
std::string getProcessorName();
int64_t getRAMCapacityMB();
std::string getPrimaryGraphicsCardName();
int32_t getNumScreens();

// Whole hours of an offset from UTC in seconds, rounded toward zero.
int32_t timezoneOffsetHours(int64_t secondsFromUtc);

}  // namespace analytics::impl
