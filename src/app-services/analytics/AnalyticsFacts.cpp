/*
 * Collects facts about computer and application from system files, uname, Qt and the C library,
 * and bundles them into structs for the JSON builders. File reads go through path(), which puts a
 * replaceable root in front, and screen facts go through screens(), which prefers an installed
 * source over Qt. One mutex guards both replacements. Nothing is cached here, and facts that
 * cannot be read come back as empty texts, zeros or a fixed fallback.
 */
#include "app-services/analytics/AnalyticsFacts.h"

#include "app-services/analytics/AnalyticsUtils.h"
#include "portable-core/system/NorvaneSystemInfo.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>

#include <sys/utsname.h>

#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>

namespace analytics::impl {

namespace {
std::mutex sSourcesMutex;
std::string sRoot;
std::function<Screens()> sScreenSource;

// Puts the root in front of an absolute path: "/tmp/r" and "/etc/machine-id" give
// "/tmp/r/etc/machine-id". The result is a copy, so it stays valid when the root changes
// afterwards.
std::string path(const char* absolute)
{
    std::lock_guard lock(sSourcesMutex);
    if (sRoot.empty())
        return absolute;
    return sRoot + absolute;
}

Screens qtScreens()
{
    Screens screens;
    // The cast gives null both without an application object and for a console-only one, and
    // QScreen must not be asked in either case.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr)
        return screens;
    const auto list = QGuiApplication::screens();
    screens.count = static_cast<int32_t>(list.size());
    if (QScreen* main = QGuiApplication::primaryScreen()) {
        // Qt reports device-independent pixels: a 3840 pixel wide screen at scale factor 2 gives
        // 1920.
        const QRect frame = main->geometry();
        screens.main_width = frame.width();
        screens.main_height = frame.height();
    }
    return screens;
}

Screens screens()
{
    std::function<Screens()> source;
    {
        std::lock_guard lock(sSourcesMutex);
        // Copied under the lock but called after it is released, so a source may use the setters
        // without a deadlock.
        source = sScreenSource;
    }
    return source ? source() : qtScreens();
}

utsname unameFacts()
{
    utsname names{};
    // On failure the struct is zeroed again, which makes every name in it an empty text.
    if (uname(&names) != 0)
        names = utsname{};
    return names;
}

// The value of "key: value" lines in a /proc file.
std::string procValue(const char* file, const std::string& key)
{
    std::ifstream in(path(file));
    std::string line;
    while (std::getline(in, line)) {
        // Only the first colon separates, so colons inside the value are kept.
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        // /proc/cpuinfo pads its names with tabs before the colon, which would defeat the
        // comparison below.
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.pop_back();
        // The first matching line wins; cpuinfo repeats "model name" for each processor.
        if (name != key)
            continue;
        std::string value = line.substr(colon + 1);
        // For a blank value the search yields npos, and erasing that many characters leaves an
        // empty text.
        value.erase(0, value.find_first_not_of(" \t"));
        return value;
    }
    return {};
}

std::string osReleaseValue(const std::string& key)
{
    std::ifstream in(path("/etc/os-release"));
    std::string line;
    while (std::getline(in, line)) {
        // Matches at the start of the line only, and the "=" keeps VERSION from matching
        // VERSION_ID.
        if (line.rfind(key + "=", 0) != 0)
            continue;
        std::string value = line.substr(key.size() + 1);
        // Strips one matching pair of quotes: "24.04" in quotes becomes 24.04. The length test
        // keeps a lone quote character from counting as its own partner.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}
}  // namespace

void setRootFolder(std::string root)
{
    std::lock_guard lock(sSourcesMutex);
    sRoot = std::move(root);
}

void setScreenSource(std::function<Screens()> source)
{
    std::lock_guard lock(sSourcesMutex);
    sScreenSource = std::move(source);
}

// The division truncates: 19800 (5:30 ahead) gives 5 and -12600 (3:30 behind) gives -3.
int32_t timezoneOffsetHours(int64_t secondsFromUtc) { return static_cast<int32_t>(secondsFromUtc / 3600); }

std::string getHardwareUUID()
{
    // The same salted hash the log banner shows: a support log and a usage report can be matched,
    // and neither carries the machine id.
    return NorvaneSystemInfo::HashMachineID(utils::readFact(path("/etc/machine-id")));
}

std::string getApplicationName()
{
    // Without an application object the text is empty; version and package follow the same rule.
    return QCoreApplication::instance() ? QCoreApplication::applicationName().toStdString() : std::string();
}
std::string getApplicationVersion()
{
    return QCoreApplication::instance() ? QCoreApplication::applicationVersion().toStdString() : std::string();
}
std::string getApplicationBuildNumber() { return {}; }
std::string getApplicationPackage()
{
    return QCoreApplication::instance() ? QCoreApplication::organizationDomain().toStdString() : std::string();
}

std::string getProduct() { return utils::readFact(path("/sys/class/dmi/id/product_name")); }
std::string getDevice() { return unameFacts().nodename; }
std::string getDeviceManufacturer() { return utils::readFact(path("/sys/class/dmi/id/sys_vendor")); }
std::string getPlatform() { return "out_of_band"; }

std::string getOSVersion()
{
    std::string version = osReleaseValue("VERSION_ID");
    // Stands in when the file is missing or has no VERSION_ID.
    return version.empty() ? std::string("0.0.0") : version;
}

int32_t getScreenWidth() { return screens().main_width; }
int32_t getScreenHeight() { return screens().main_height; }
std::string getLocaleLanguage() { return QLocale::languageToCode(QLocale().language()).toStdString(); }
std::string getLocaleCountry() { return QLocale::territoryToCode(QLocale().territory()).toStdString(); }

int32_t getTimezoneOffset()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r need not read the TZ setting itself, so it is loaded first.
    tzset();
    if (localtime_r(&now, &local) == nullptr)
        return 0;
    // tm_gmtoff is the offset in force now, daylight saving included.
    return timezoneOffsetHours(local.tm_gmtoff);
}

std::string getCPUArchitecture() { return unameFacts().machine; }
// Taken from the locale's territory, not from a position.
std::string getCountryCode() { return getLocaleCountry(); }
std::string getLocationSource() { return "unknown"; }
double getLatitude() { return 0.0; }
double getLongitude() { return 0.0; }
std::string getSystemType() { return "Desktop"; }
std::string getMainboardManufacturer() { return getDeviceManufacturer(); }
std::string getMainboardModel() { return {}; }
std::string getProcessorName() { return procValue("/proc/cpuinfo", "model name"); }

int64_t getRAMCapacityMB()
{
    // "MemTotal:  16777216 kB"
    const std::string total = procValue("/proc/meminfo", "MemTotal");
    std::istringstream in(total);
    int64_t kib = 0;
    // Reading stops before " kB"; an empty or non-numeric text fails here and gives 0.
    if (!(in >> kib) || kib < 0)
        return 0;
    // Kibibytes to bytes, then to mebibytes: 16777216 gives 16384.
    return (kib * 1024) >> 20;
}

// Not known here without a graphics query; an empty text rather than a wrong name.
std::string getPrimaryGraphicsCardName() { return {}; }
int32_t getNumScreens() { return screens().count; }

DeviceInfo getDeviceInfo()
{
    // Asked once so that width and height belong to the same screen state.
    const Screens shown = screens();
    DeviceInfo info;
    info.product = getProduct();
    info.device = getDevice();
    info.device_manufacturer = getDeviceManufacturer();
    info.platform = getPlatform();
    info.os_version = getOSVersion();
    info.screen_width = shown.main_width;
    info.screen_height = shown.main_height;
    info.locale_language = getLocaleLanguage();
    info.locale_country = getLocaleCountry();
    info.timezone_offset = getTimezoneOffset();
    info.cpu_architecture = getCPUArchitecture();
    return info;
}

SessionStartAttributes getSessionStartCustomAttributes()
{
    SessionStartAttributes attributes;
    attributes.system_type = getSystemType();
    attributes.mainboard_manufacturer = getMainboardManufacturer();
    attributes.mainboard_model = getMainboardModel();
    attributes.processor_name = getProcessorName();
    // The count is in mebibytes, which keeps ordinary memory sizes far inside 32 bits.
    attributes.ram_capacity = static_cast<int32_t>(getRAMCapacityMB());
    attributes.primary_graphics_card_name = getPrimaryGraphicsCardName();
    attributes.num_screens = getNumScreens();
    return attributes;
}

}  // namespace analytics::impl
