/*
 * Passes each call straight to NVQTApplicationInformationLinux, keeping no state and adding no
 * checks, so caching, fallbacks and folder creation all happen there.
 */
#include "qt-core/Components/NVQTApplicationInformation.h"

#include "qt-core/Components/NVQTApplicationInformationLinux.h"

#include <algorithm>

std::string NVQTApplicationInformation::GetApplicationVersionString(bool raw) {
    return NVQTApplicationInformationLinux::GetApplicationVersionString(raw);
}

std::string NVQTApplicationInformation::GetDisplayApplicationVersionString(const std::string& version) {
    return NVQTApplicationInformationLinux::GetDisplayApplicationVersionString(version);
}

std::string NVQTApplicationInformation::GetApplicationIdentifier() {
    return NVQTApplicationInformationLinux::GetApplicationIdentifier();
}

std::string NVQTApplicationInformation::GetApplicationLanguage() {
    return NVQTApplicationInformationLinux::GetApplicationLanguage();
}

std::string NVQTApplicationInformation::GetApplicationExecutablePath() {
    return NVQTApplicationInformationLinux::GetApplicationExecutablePath();
}

// More than a plain getter: the call can create the folder, and it works out the path afresh each
// time.
std::string NVQTApplicationInformation::GetApplicationDataPath() {
    return NVQTApplicationInformationLinux::GetApplicationDataPath();
}

// The parent data folder is created when missing even if create is false; the flag governs the
// sub-folder alone.
std::string NVQTApplicationInformation::GetApplicationDataSubpath(const std::string& name, bool create) {
    return NVQTApplicationInformationLinux::GetApplicationDataSubpath(name, create);
}

std::string NVQTApplicationInformation::GetLogsFolder() { return NVQTApplicationInformationLinux::GetLogsFolder(); }

std::string NVQTApplicationInformation::GetTranslationsFolderPath() {
    return NVQTApplicationInformationLinux::GetTranslationsFolderPath();
}

// Asking for this path also creates the data folder when it is missing.
std::string NVQTApplicationInformation::GetUsageStatisticsDatabasePath() {
    return NVQTApplicationInformationLinux::GetUsageStatisticsDatabasePath();
}

std::string NVQTApplicationInformation::GetPlatformName() { return NVQTApplicationInformationLinux::GetPlatformName(); }

// The numbers come from the kernel release, with 0 for parts that it lacks.
std::string NVQTApplicationInformation::GetOperatingSystemVersionString() {
    return NVQTApplicationInformationLinux::GetOperatingSystemVersionString();
}
