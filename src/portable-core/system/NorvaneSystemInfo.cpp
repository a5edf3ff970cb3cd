/*
 * Collects facts about the machine and program from NplPlatformInfo, the main bundle's information
 * and files below the bundle's folder. GetExecutableFilePath supplies the folder from which the
 * process name may be taken and the frameworks path is built, and that path leads on to the Qt
 * property list. The machine hash starts from the platform UUID, brought back to its stored
 * spelling. The system version takes one of two routes, chosen by whether the system knows a
 * product version.
 */
#include "portable-core/system/NorvaneSystemInfo.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/system/PlatformInfo.h"
#include "portable-core/text/CFStringGetStdString.h"
#include "portable-core/text/NplString.h"

#include "core-foundation/CFBundle.h"
#include "core-foundation/CFURL.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cctype>
#include <cstdlib>
#include <regex>

#include <unistd.h>

namespace {

NPL_DBG_MODULE("NorvaneSystemInfo");

constexpr size_t kMaxFrameworksPath = 1024;

// Keys the machine identifier: what leaves the computer identifies it to this program only.
constexpr char kIdentityApplicationKey[] = "com.norvane.tessaro.analytics.hardware-identity";

std::string infoString(CFBundleRef bundle, const char* key)
{
    // The key string is created here and so must be released. The value comes from a Get function
    // and stays the bundle's: releasing it would break the bundle's dictionary.
    CFStringRef name = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    CFTypeRef value = CFBundleGetValueForInfoDictionaryKey(bundle, name);
    CFRelease(name);
    // A value of another type, such as a number, is treated like a missing one, which keeps the
    // cast below valid.
    if (!value || CFGetTypeID(value) != CFStringGetTypeID())
        return "";
    return CFStringGetStdString(static_cast<CFStringRef>(value), kCFStringEncodingUTF8);
}

std::string decodeXmlText(const std::string& text)
{
    // &amp; must come last. The text "&amp;lt;" stands for "&lt;"; decoding the ampersand first
    // would yield "&lt;" too early and the next replacement would turn it into "<".
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    std::string decoded = text;
    for (const auto& [entity, character] : kEntities)
        decoded = NplString_ReplaceAllOccurrences(decoded, entity, character);
    return decoded;
}

// A string value of an XML property-list dictionary; "" when absent or not readable.
std::string readPropertyListString(const std::string& path, const std::string& key)
{
    std::string text;
    if (!NplFile_ReadUTF8StringFromFile(path, text))
        return "";
    // key goes into the pattern unescaped, so it must hold no regex characters. The value runs up
    // to the next "<" and is still encoded, hence the decoding after the match. The first match in
    // the file wins.
    const std::regex entry("<key>\\s*" + key + "\\s*</key>\\s*<string>([^<]*)</string>");
    std::smatch match;
    if (!std::regex_search(text, match, entry))
        return "";
    return decodeXmlText(match[1].str());
}

bool translated()
{
    const auto value = NplPlatformInfo::GetInt64("sysctl.proc_translated");
    return value && *value == 1;
}

// The product version for a kernel release, when the system reports the compatibility
// version "10.16".
std::string versionForKernelRelease(const std::string& release)
{
    static const std::pair<const char*, const char*> kReleases[] = {
        {"21.0.1", "12.0"}, {"21.1.0", "12.0.1"}, {"21.2.0", "12.1"}, {"21.3.0", "12.2"},
        {"21.4.0", "12.3"}, {"21.5.0", "12.4"},   {"21.6.0", "12.5 ... 12.7"},
        {"22.1.0", "13.0"}, {"22.2.0", "13.1"},   {"22.3.0", "13.2"}, {"22.4.0", "13.3"},
        {"22.5.0", "13.4"}, {"22.6.0", "13.5 ... 13.6"},
        {"23.0.0", "14.0"}, {"23.1.0", "14.1"},   {"23.2.0", "14.2"}, {"23.3.0", "14.3"},
    };
    // Exact releases come first; the rest are judged by their major number. "23.4.0" is not listed
    // and gives "14.4", "24.1.0" gives "15.0", "20.6.0" keeps "10.16", and text that doesn't start
    // with a number gives "14.4".
    for (const auto& [kernel, version] : kReleases)
        if (release == kernel)
            return version;
    const char* start = release.c_str();
    char* end = nullptr;
    const long major = std::strtol(start, &end, 10);
    if (end == start)
        return "14.4";
    if (major == 23)
        return "14.4";
    if (major >= 24)
        return "15.0";
    return "10.16";
}

} // namespace

namespace NorvaneSystemInfo {

std::string GetUniqueMachineID()
{
    return NplPlatformInfo::GetPlatformUUID();
}

std::string HashMachineID(const std::string& storedMachineID)
{
    // Without this test, machines that have no identifier would all share the one valid-looking
    // hash of an empty text.
    if (storedMachineID.empty())
        return "";
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The key length leaves out the terminating zero. Key, digest and the 16 bytes kept must not
    // change, or a machine's hash would no longer match the ones already recorded.
    if (!HMAC(EVP_sha256(), kIdentityApplicationKey, int(sizeof kIdentityApplicationKey - 1),
              reinterpret_cast<const unsigned char*>(storedMachineID.data()), storedMachineID.size(), mac, &length) ||
        length < 16)
        return "";
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping. Each byte is written
        // high half first, so 0xA7 becomes "A7".
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[mac[i] >> 4];
        text += digits[mac[i] & 0x0F];
    }
    return text;
}

std::string GetHashedMachineID()
{
    // The platform UUID is the stored identifier in upper case with dashes: undo both.
    std::string stored;
    for (const char c : NplPlatformInfo::GetPlatformUUID())
        if (c != '-')
            stored += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // HMAC works on bytes, so a dash or an upper-case letter left in would give a different hash
    // from that of the stored text. A machine without an identifier passes "" on and gets "" back.
    return HashMachineID(stored);
}

std::string GetExecutableFilePath()
{
    CFBundleRef bundle = CFBundleGetMainBundle();
    if (!bundle)
        return "";
    // Both Copy calls hand over ownership: the URL can go once the path is made, and the path once
    // its text is copied.
    CFURLRef url = CFBundleCopyBundleURL(bundle);
    if (!url)
        return "";
    CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    CFRelease(url);
    if (!path)
        return "";
    std::string text = CFStringGetStdString(path, kCFStringEncodingUTF8);
    CFRelease(path);
    // "/opt/app/" becomes "/opt/app", so that the file name and extension can be taken from the
    // last component. The size test keeps the root "/" whole.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::string GetProcessName()
{
    // The program's own name; the folder's name only for a bundle folder ("Name.app"): on this
    // platform the main bundle's folder is the one the executable lies in ("bin").
    if (CFBundleRef bundle = CFBundleGetMainBundle()) {
        const std::string name = infoString(bundle, "CFBundleName");
        if (!name.empty())
            return name;
    }
    const std::string path = GetExecutableFilePath();
    if (!NplFile_GetExtension(path).empty())
        return NplString_ReplaceAllOccurrences(NplFile_GetFileName(path), NplFile_GetExtension(path), "");
    char executable[4096];
    // readlink adds no terminator, so the returned length delimits the name. When the link can't
    // be read, the bundle folder's name is used.
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    return length > 0 ? NplFile_GetFileName(std::string(executable, size_t(length))) : NplFile_GetFileName(path);
}

std::string GetFileVersionString(const std::string&)
{
    CFBundleRef bundle = CFBundleGetMainBundle();
    if (!bundle)
        return "";
    const std::string shortVersion = infoString(bundle, "CFBundleShortVersionString");
    if (shortVersion.empty())
        return "";
    const std::string bundleVersion = infoString(bundle, "CFBundleVersion");
    if (bundleVersion.empty())
        return "";
    return shortVersion + " (" + bundleVersion + ")";
}

std::string GetFrameworksDirectory()
{
    const std::string bundle = GetExecutableFilePath();
    if (bundle.empty())
        return "";
    const std::string frameworks = NplFile_AddPathComponent(bundle, "Contents/Frameworks");
    // A path of 1024 bytes or more is given up as "" rather than cut, since a cut path would name
    // another folder.
    return frameworks.size() < kMaxFrameworksPath ? frameworks : "";
}

std::string GetQtVersionString()
{
    const std::string frameworks = GetFrameworksDirectory();
    if (frameworks.empty() || !NplFile_FolderExists(frameworks))
        return "";
    const std::string plist =
        NplFile_AddPathComponent(frameworks, "QtCore.framework/Versions/A/Resources/Info.plist");
    if (!NplFile_FileExists(plist))
        return "";
    // The property list is searched as XML text; one in binary form has no such tags and ends as
    // "".
    return readPropertyListString(plist, "CFBundleVersion");
}

bool IsARMMac()
{
    return translated();
}

std::string GetOSVersionString()
{
    if (const auto product = NplPlatformInfo::GetText("kern.osproductversion")) {
        std::string version = *product;
        // Only an untranslated process has "10.16" replaced: kernel release "22.6.0" then shows as
        // "macOS 13.5 ... 13.6". If the release can't be read, "10.16" stays.
        if (version == "10.16" && !translated()) {
            if (const auto release = NplPlatformInfo::GetText("kern.osrelease"))
                version = versionForKernelRelease(*release);
        }
        return "macOS " + version;
    }
    // Linux: the system as its desktop names it, then the kernel, which audio reports need too.
    std::string system = NplPlatformInfo::GetText("os-release.PRETTY_NAME").value_or("");
    if (system.empty()) {
        // Used when PRETTY_NAME is missing: NAME "Debian GNU/Linux" and VERSION "12 (bookworm)"
        // join to "Debian GNU/Linux 12 (bookworm)". VERSION_ID is asked for only when VERSION has
        // no value.
        system = NplPlatformInfo::GetText("os-release.NAME").value_or("Linux");
        const auto version = NplPlatformInfo::GetText("os-release.VERSION");
        if (const auto shown = version ? version : NplPlatformInfo::GetText("os-release.VERSION_ID"))
            system += " " + *shown;
    }
    if (const auto kernel = NplPlatformInfo::GetText("kern.osrelease"))
        system += ", kernel " + *kernel;
    // The file is the machine's, its text anyone's who made the image: the log banner and reports
    // show it on one line, without a terminal's controls (C0, DEL and C1 become blanks).
    for (size_t i = 0; i < system.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(system[i]);
        if (c < 0x20 || c == 0x7f) {
            system[i] = ' ';
        } else if (c == 0xc2 && i + 1 < system.size() && static_cast<unsigned char>(system[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(system[i + 1]) <= 0x9f) {
            // C1 controls take two bytes in UTF-8, C2 and then 80 to 9F. The pair shrinks to one
            // blank at i, so the loop's step lands on the byte after it. C2 A0, the no-break
            // space, is outside the range and stays.
            system.replace(i, 2, " ");
        }
    }
    return system;
}

} // namespace NorvaneSystemInfo
