// The platform half of NVQTApplicationInformation on Linux. Versions, identifier, bundle and
// translations come from the main bundle through CoreFoundation; the data folder is
// $XDG_DATA_HOME/<bundle identifier>, the log folder $XDG_STATE_HOME/<log-folder name>/logs
// (the log-folder name is the bundle's CFBundleName, else the bundle folder's name without its
// extension, in both cases without white space), the
// operating-system version the kernel release's major.minor.patch.
//
// Threads: GUI thread; the version and the identifier are computed once per process.
#pragma once

#include <string>

class NVQTApplicationInformationLinux {
public:
    static std::string GetApplicationVersionString(bool raw);
    static std::string GetDisplayApplicationVersionString(const std::string& version);
    static std::string GetApplicationIdentifier();
    static std::string GetApplicationLanguage();
    static std::string GetApplicationExecutablePath();
    static std::string GetApplicationDataPath();
    static std::string GetApplicationDataSubpath(const std::string& name, bool create);
    static std::string GetLogsFolder();
    static std::string GetTranslationsFolderPath();
    static std::string GetUsageStatisticsDatabasePath();
    static std::string GetPlatformName();
    static std::string GetOperatingSystemVersionString();

    // The raw version from the main bundle (the fallback when it has none), uncached.
    static std::string ReadRawVersion();
    // The identifier from the main bundle (the fallback when it has none), uncached.
    static std::string ReadBundleIdentifier();
    // The log-folder name for a bundle path: "/x/My App.app" gives "MyApp".
    static std::string LogFolderName(const std::string& bundlePath);
};
