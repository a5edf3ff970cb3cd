// Who and where the program is: version strings, bundle identifier, interface language, the
// folders it writes to or reads from, the platform name and the operating-system version.
// Each call is forwarded unchanged to the platform half (NVQTApplicationInformationLinux).
// Paths are UTF-8, without a trailing "/"; an empty path means "not available". Values the
// platform cannot supply fall back: version "2.0.9.3864", identifier "com.norvane.Generic",
// language "en".
//
// Threads: GUI thread. The version and the identifier are read once per process.
#pragma once

#include <string>

class NVQTApplicationInformation {
public:
    // The raw version ("2.0.9.3864") when raw is true, else its display form ("2.0.9 (3864)").
    static std::string GetApplicationVersionString(bool raw);
    // "a.b.c.d" becomes "a.b.c (d)"; any other number of dots leaves the text unchanged.
    static std::string GetDisplayApplicationVersionString(const std::string& version);
    static std::string GetApplicationIdentifier();
    // The language code that the installed translation carries, "en" without one.
    static std::string GetApplicationLanguage();
    // The application bundle (the ".app" folder), not the executable inside it.
    static std::string GetApplicationExecutablePath();
    // The per-user data folder, created when missing.
    static std::string GetApplicationDataPath();
    // A sub-folder of the data folder, created only when asked.
    static std::string GetApplicationDataSubpath(const std::string& name, bool create);
    // The per-user log folder, created when missing.
    static std::string GetLogsFolder();
    static std::string GetTranslationsFolderPath();
    // "Cache.db" in the data folder (the file itself is not created).
    static std::string GetUsageStatisticsDatabasePath();
    // "mac": the maker's services know only that name.
    static std::string GetPlatformName();
    // Major, minor and patch joined by dots.
    static std::string GetOperatingSystemVersionString();
};
