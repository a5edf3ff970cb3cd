/*
 * Gathers facts about the program from the main bundle's information, the installed translation,
 * the standard folders and the kernel release. Core Foundation values pass through infoString and
 * urlPath on their way to UTF-8 strings. The version and identifier are read once and kept in
 * function statics, while paths are worked out on each call. The identifier names the data folder,
 * which is the parent of the sub-folders and the database path, so changing it moves where all of
 * them are looked for.
 */
#include "qt-core/Components/NVQTApplicationInformationLinux.h"

#include "core-foundation/CFBundle.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/files/StandardFolders.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/system/PlatformInfo.h"
#include "portable-core/text/CFStringGetStdString.h"
#include "qt-core/Components/TString.h"
#include "qt-core/Components/TURL.h"

#include <QCoreApplication>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

NPL_DBG_MODULE("NVQTApplicationInformationLinux");

namespace {

const char* const kFallbackVersion = "2.0.9.3864";
const char* const kFallbackIdentifier = "com.norvane.Generic";

// A non-empty string value of the main bundle's information, else null (Get rule).
CFStringRef infoString(CFBundleRef bundle, CFStringRef key) {
    if (bundle == nullptr) return nullptr;
    CFTypeRef value = CFBundleGetValueForInfoDictionaryKey(bundle, key);
    // An information dictionary can hold numbers, arrays and other types, so the type check is
    // what makes the cast below valid.
    if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID()) return nullptr;
    auto string = static_cast<CFStringRef>(value);
    return CFStringGetLength(string) > 0 ? string : nullptr;
}

// Takes over the caller's reference: pass the result of a Copy function and do not release it
// afterwards. A URL from a Get function would be released once too often. A null url gives an
// empty path.
std::string urlPath(CFURLRef url) {
    TURL owner(url, kCFOwnershipAdopt);
    if (owner.mRef == nullptr) return {};
    TString path(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle), kCFOwnershipAdopt);
    if (path.mRef == nullptr) return {};
    std::string p = CFStringGetStdString(static_cast<CFStringRef>(path.mRef), kCFStringEncodingUTF8);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// Callers return their path whether or not this succeeded, so a path handed out is no proof that
// the folder exists.
void createIfMissing(const std::string& folder) {
    if (!folder.empty() && !NplFile_FolderExists(folder)) NplFile_CreateFolder(folder, true);  // failure not reported
}

std::string withoutWhiteSpace(std::string text) {
    // The parameter is unsigned char because isspace is undefined for negative values, which UTF-8
    // bytes above 127 become where char is signed.
    text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); }), text.end());
    return text;
}

// $XDG_STATE_HOME when absolute, else ~/.local/state.
std::string stateHome() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') return state;
    const std::string home = NplStandardFolders::HomeFolder();
    return home.empty() ? std::string() : home + "/.local/state";
}

}  // namespace

std::string NVQTApplicationInformationLinux::ReadRawVersion() {
    CFBundleRef bundle = CFBundleGetMainBundle();
    CFStringRef shortVersion = infoString(bundle, CFSTR("CFBundleShortVersionString"));
    CFStringRef version = infoString(bundle, kCFBundleVersionKey);
    // If either part is missing the whole fallback is used, never a mix. With both present,
    // "2.0.9" and "3864" join to "2.0.9.3864", the three-dot form that the display version
    // expects.
    if (shortVersion == nullptr || version == nullptr) return kFallbackVersion;
    TString joined(nullptr, CFSTR("%@.%@"), shortVersion, version);
    const std::string text = CFStringGetStdString(static_cast<CFStringRef>(joined.mRef), kCFStringEncodingUTF8);
    return text.empty() ? kFallbackVersion : text;
}

std::string NVQTApplicationInformationLinux::ReadBundleIdentifier() {
    CFStringRef identifier = infoString(CFBundleGetMainBundle(), kCFBundleIdentifierKey);
    const std::string text = CFStringGetStdString(identifier, kCFStringEncodingUTF8);
    // The fallback also becomes the data folder's name, so programs without an identifier of their
    // own would share that folder.
    return text.empty() ? kFallbackIdentifier : text;
}

// Takes the last path component, drops its extension and then its white space: "/opt/My Tool.app"
// becomes "MyTool".
std::string NVQTApplicationInformationLinux::LogFolderName(const std::string& bundlePath) {
    return withoutWhiteSpace(NplFile_SetExtension(NplFile_GetFileName(bundlePath), ""));
}

std::string NVQTApplicationInformationLinux::GetApplicationVersionString(bool raw) {
    // Read on the first call and kept until the process ends; the display form is derived from it
    // on each request.
    static const std::string version = ReadRawVersion();
    return raw ? version : GetDisplayApplicationVersionString(version);
}

std::string NVQTApplicationInformationLinux::GetDisplayApplicationVersionString(const std::string& version) {
    if (std::count(version.begin(), version.end(), '.') != 3) return version;
    // With exactly three dots present, rfind can't fail, so both substr calls below stay in range.
    const size_t last = version.rfind('.');
    return version.substr(0, last) + " (" + version.substr(last + 1) + ")";
}

std::string NVQTApplicationInformationLinux::GetApplicationIdentifier() {
    static const std::string identifier = ReadBundleIdentifier();
    return identifier;
}

std::string NVQTApplicationInformationLinux::GetApplicationLanguage() {
    static const char* const kSource = "LOCALIZED_LANGUAGE_CODE";
    // translate returns the source text itself when no translation is found, which is how the next
    // line detects that case. The context string must match the one in the translation files; if
    // it is renamed on one side only, the language falls back to "en".
    const QString translated = QCoreApplication::translate("NVQTApplicationInformation", kSource);
    return translated == QLatin1String(kSource) ? std::string("en") : translated.toUtf8().toStdString();
}

std::string NVQTApplicationInformationLinux::GetApplicationExecutablePath() {
    CFBundleRef bundle = CFBundleGetMainBundle();
    return bundle ? urlPath(CFBundleCopyBundleURL(bundle)) : std::string();
}

std::string NVQTApplicationInformationLinux::GetApplicationDataPath() {
    const auto folders = NplStandardFolders::Search(NplStandardFolders::kApplicationSupportDirectory,
                                                    NplStandardFolders::kUserDomain);
    // Only the first folder found is used. Joining the identifier to an empty base would not give
    // a path in the user's folders.
    if (folders.empty() || folders.front().empty()) return {};
    const std::string path = NplFile_AddPathComponent(folders.front(), GetApplicationIdentifier());
    createIfMissing(path);
    return path;
}

std::string NVQTApplicationInformationLinux::GetApplicationDataSubpath(const std::string& name, bool create) {
    const std::string data = GetApplicationDataPath();
    if (data.empty()) return {};
    const std::string path = NplFile_AddPathComponent(data, name);
    if (create) createIfMissing(path);
    return path;
}

// With CFBundleName "My Tool", home "/home/u" and XDG_STATE_HOME unset, the result is
// "/home/u/.local/state/MyTool/logs".
std::string NVQTApplicationInformationLinux::GetLogsFolder() {
    const std::string state = stateHome();
    if (state.empty()) return {};
    // The bundle here is the executable's folder ("bin" once installed): the application's name
    // comes from the bundle's information where it has one.
    std::string name = withoutWhiteSpace(
        CFStringGetStdString(infoString(CFBundleGetMainBundle(), CFSTR("CFBundleName")), kCFStringEncodingUTF8));
    // The name has to be a single path component: a "/" would add levels, "." would put the logs
    // straight into the state folder and ".." would leave it.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        name = LogFolderName(GetApplicationExecutablePath());
    if (name.empty()) return {};
    const std::string application = NplFile_AddPathComponent(state, name);
    const std::string logs = NplFile_AddPathComponent(application, "logs");
    createIfMissing(logs);
    return logs;
}

std::string NVQTApplicationInformationLinux::GetTranslationsFolderPath() {
    CFBundleRef bundle = CFBundleGetMainBundle();
    // The lookup yields null when the bundle has no such resource, and urlPath turns that into an
    // empty path.
    return bundle ? urlPath(CFBundleCopyResourceURL(bundle, CFSTR("Translations"), nullptr, nullptr)) : std::string();
}

std::string NVQTApplicationInformationLinux::GetUsageStatisticsDatabasePath() {
    const std::string data = GetApplicationDataPath();
    // Without this test, a missing data folder could leave a bare "Cache.db", relative to the
    // current directory.
    return data.empty() ? std::string() : NplFile_AddPathComponent(data, "Cache.db");
}

std::string NVQTApplicationInformationLinux::GetPlatformName() { return "mac"; }

std::string NVQTApplicationInformationLinux::GetOperatingSystemVersionString() {
    long part[3] = {0, 0, 0};
    if (const auto release = NplPlatformInfo::GetText("kern.osrelease")) {
        // "6.1.0-18-amd64": the leading dotted numbers; missing ones count as 0.
        const char* p = release->c_str();
        // The digit test also ends the loop at the end of the text and keeps strtol from accepting
        // a sign or leading blanks. "6.1.0-18-amd64" gives 6, 1 and 0; "5.15" stops after two
        // numbers and is reported as "5.15.0".
        for (int i = 0; i < 3 && std::isdigit(static_cast<unsigned char>(*p)); ++i) {
            char* end = nullptr;
            part[i] = std::strtol(p, &end, 10);
            p = end;
            if (*p != '.') break;
            ++p;
        }
    }
    // Large enough for the extreme case: three 64-bit values of 19 digits, two dots and the
    // terminator take 60 characters.
    char text[64];
    std::snprintf(text, sizeof text, "%ld.%ld.%ld", part[0], part[1], part[2]);
    return text;
}
