/*
 * Answers named system queries on Linux from /proc, /sys, /etc, uname and sysconf, unless a
 * replacement value has been set. Replacements live in one shared record behind a mutex, written
 * by the simulation functions and looked up before the real source. The lock is released before
 * any file is read. GetHostUUID builds on GetPlatformUUID, and GetProcessStartTime on GetBootTime,
 * so a replacement for the basic value reaches the derived one; neither holds the lock while
 * calling, as std::mutex is not recursive.
 */
#include "portable-core/system/PlatformInfo.h"
#include "portable-core/system/PlatformInfoSimulation.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <unistd.h>
#include <utility>

#include <dirent.h>
#include <sys/utsname.h>

namespace {

// Test replacements. Function-local so that queries made during static initialisation of
// other files find it built.
struct Overrides {
    std::mutex mutex;
    // In both maps a missing key means "ask the system", while a key with an empty optional means
    // "answer that there is no value".
    std::map<std::string, std::optional<int64_t>> integers;
    std::map<std::string, std::optional<std::string>> texts;
    std::optional<std::string> platformUUID;
    // The flag is needed because an empty bootTime is itself a valid replacement: it stands for a
    // boot time that can't be read. hostNameSet does the same for hostName.
    bool bootTimeSet = false;
    std::optional<NplPlatformInfo::Time> bootTime;
    bool hostNameSet = false;
    std::optional<std::string> hostName;
};

Overrides& overrides()
{
    static Overrides* instance = new Overrides;  // never destroyed: queries may run at exit
    return *instance;
}

std::optional<std::string> readFirstLine(const char* path)
{
    std::ifstream in(path);
    std::string line;
    // An unreadable or empty file gives nullopt, but a blank first line gives an empty string, so
    // callers that need text test for both.
    if (!in || !std::getline(in, line))
        return std::nullopt;
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    return line;
}

// A value of the operating-system identification (os-release(5): /etc/os-release, else
// /usr/lib/os-release): KEY=value lines, the value possibly quoted with backslash escapes.
std::optional<std::string> osReleaseValue(const std::string& key)
{
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path);
        if (!in)
            continue;
        std::string line;
        while (std::getline(in, line)) {
            // The "=" belongs to the comparison: without it a search for VERSION would stop at
            // VERSION_ID=. Matching from position 0 keeps NAME from finding PRETTY_NAME.
            if (line.compare(0, key.size() + 1, key + "=") != 0)
                continue;
            std::string raw = line.substr(key.size() + 1), value;
            const char quote = !raw.empty() && (raw[0] == '"' || raw[0] == '\'') ? raw[0] : '\0';
            for (size_t i = quote ? 1 : 0; i < raw.size(); ++i) {
                if (quote && raw[i] == quote)
                    break;
                // A backslash is dropped and the next character taken literally only inside double
                // quotes, so "A \"B\"" yields A "B". In single-quoted or unquoted values it stays
                // part of the text.
                if (quote == '"' && raw[i] == '\\' && i + 1 < raw.size())
                    ++i;
                value += raw[i];
            }
            // KEY="" counts as no value, which lets callers move on to their fallback.
            if (value.empty())
                return std::nullopt;
            return value;
        }
        return std::nullopt;  // the first file found is the system's, whether it has the key or not
    }
    return std::nullopt;
}

// Distinct (package, core) pairs of the present CPUs; 0 when the topology is not published.
int64_t countPhysicalCores()
{
    // Hardware threads of one core publish the same pair, so the set counts them once: 8 CPUs on 4
    // cores leave 4 entries. The package is part of the pair because core numbers can repeat
    // between packages.
    std::set<std::pair<std::string, std::string>> cores;
    DIR* dir = opendir("/sys/devices/system/cpu");
    if (!dir)
        return 0;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        // The digit test passes cpu0 and cpu12 but skips neighbours such as cpufreq and cpuidle.
        if (std::strncmp(name, "cpu", 3) != 0 || !std::isdigit(static_cast<unsigned char>(name[3])))
            continue;
        const std::string base = std::string("/sys/devices/system/cpu/") + name + "/topology/";
        const auto package = readFirstLine((base + "physical_package_id").c_str());
        const auto core = readFirstLine((base + "core_id").c_str());
        if (package && core)
            cores.emplace(*package, *core);
    }
    closedir(dir);
    return static_cast<int64_t>(cores.size());
}

std::optional<int64_t> realInt64(const std::string& name)
{
    // The _max names count configured CPUs and hw.logicalcpu those online, so the two can differ
    // while a CPU is switched off.
    if (name == "hw.logicalcpu_max" || name == "hw.ncpu") {
        const long n = sysconf(_SC_NPROCESSORS_CONF);
        return n > 0 ? std::optional<int64_t>(n) : std::nullopt;
    }
    if (name == "hw.logicalcpu") {
        const long n = sysconf(_SC_NPROCESSORS_ONLN);
        return n > 0 ? std::optional<int64_t>(n) : std::nullopt;
    }
    if (name == "hw.physicalcpu_max" || name == "hw.physicalcpu") {
        const int64_t n = countPhysicalCores();
        return n > 0 ? std::optional<int64_t>(n) : std::nullopt;
    }
    if (name == "hw.cpufrequency") {
        // cpufreq publishes kHz; the nominal (base) frequency only on some drivers.
        const auto khz = readFirstLine("/sys/devices/system/cpu/cpu0/cpufreq/base_frequency");
        if (!khz || khz->empty())
            return std::nullopt;
        char* end = nullptr;
        const long long value = std::strtoll(khz->c_str(), &end, 10);
        // The whole line must be a number; trailing white space is already gone, so anything left
        // over makes the value invalid. A line of 2400000 kHz returns 2400000000 Hz.
        if (*end != '\0' || value <= 0)
            return std::nullopt;
        return static_cast<int64_t>(value) * 1000;
    }
#if defined(__x86_64__)
    if (name == "hw.cputype")
        return NplPlatformInfo::kCPUArchABI64 | 7;  // x86 with the 64-bit ABI
    if (name == "hw.cpusubtype")
        return 3;  // all x86-64 models
    if (name == "hw.cpu64bit_capable")
        return 1;
#endif
    if (name == "sysctl.proc_translated")
        return 0;  // a Linux process never runs translated
    return std::nullopt;
}

std::optional<std::string> realText(const std::string& name)
{
    if (name == "kern.osrelease") {
        utsname info{};
        if (uname(&info) != 0)
            return std::nullopt;
        return std::string(info.release);
    }
    if (name == "hw.model") {
        auto model = readFirstLine("/sys/class/dmi/id/product_name");
        // A blank product name becomes nullopt, so that a caller's value_or text applies instead
        // of an empty model.
        if (!model || model->empty())
            return std::nullopt;
        return model;
    }
    static const std::string kOSRelease = "os-release.";
    // The rest of the name after the prefix is the file's key: "os-release.NAME" looks up NAME.
    if (name.compare(0, kOSRelease.size(), kOSRelease) == 0)
        return osReleaseValue(name.substr(kOSRelease.size()));
    // "kern.osproductversion" names a product version that only the other platform has.
    return std::nullopt;
}

// /etc/machine-id holds 32 hexadecimal digits; it is the nearest Linux has to a
// platform UUID that an unprivileged process can read.
std::string realPlatformUUID()
{
    const auto id = readFirstLine("/etc/machine-id");
    // Any other length, or a character that isn't a hexadecimal digit, gives "", the sign for no
    // identifier.
    if (!id || id->size() != 32)
        return "";
    std::string text;
    for (size_t i = 0; i < 32; ++i) {
        const char c = (*id)[i];
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return "";
        // i counts digits, not output characters. Dashes before digits 8, 12, 16 and 20 give
        // 8-4-4-4-12, the 36 characters GetHostUUID requires.
        if (i == 8 || i == 12 || i == 16 || i == 20)
            text += '-';
        text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

std::optional<NplPlatformInfo::Time> realBootTime()
{
    std::ifstream in("/proc/stat");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 6, "btime ") == 0) {
            char* end = nullptr;
            const long long seconds = std::strtoll(line.c_str() + 6, &end, 10);
            // The first test catches a line without a number, where strtoll stops at its start.
            // The kernel gives whole seconds here, so the microseconds are 0.
            if (end == line.c_str() + 6 || seconds <= 0)
                return std::nullopt;
            return NplPlatformInfo::Time{seconds, 0};
        }
    }
    return std::nullopt;
}

} // namespace

namespace NplPlatformInfo {

std::optional<int64_t> GetInt64(const char* name)
{
    if (!name)
        return std::nullopt;
    {
        // The block ends the lock before realInt64 runs, so a slow file read doesn't hold up other
        // queries.
        Overrides& o = overrides();
        std::lock_guard lock(o.mutex);
        if (const auto it = o.integers.find(name); it != o.integers.end())
            return it->second;
    }
    return realInt64(name);
}

std::optional<std::string> GetText(const char* name)
{
    if (!name)
        return std::nullopt;
    {
        Overrides& o = overrides();
        std::lock_guard lock(o.mutex);
        if (const auto it = o.texts.find(name); it != o.texts.end())
            return it->second;
    }
    return realText(name);
}

std::string GetPlatformUUID()
{
    {
        Overrides& o = overrides();
        std::lock_guard lock(o.mutex);
        if (o.platformUUID)
            return *o.platformUUID;
    }
    return realPlatformUUID();
}

// Turns the 36-character text into 16 bytes, two digits at a time. On false, uuid may already hold
// some bytes and must not be used.
bool GetHostUUID(uint8_t uuid[16])
{
    const std::string text = GetPlatformUUID();
    if (text.size() != 36)
        return false;
    int byte = 0;
    for (size_t i = 0; i < text.size() && byte < 16; ++i) {
        if (text[i] == '-')
            continue;
        if (i + 1 >= text.size())
            return false;
        const char pair[3] = {text[i], text[i + 1], 0};
        char* end = nullptr;
        const unsigned long value = std::strtoul(pair, &end, 16);
        if (*end != '\0')
            return false;
        uuid[byte++] = static_cast<uint8_t>(value);
        // Steps over the pair's second digit; the loop's own step passes the first. A dash is
        // skipped singly by the continue above.
        ++i;
    }
    // Text with too many dashes runs out before 16 bytes and is refused here.
    return byte == 16;
}

std::optional<Time> GetBootTime()
{
    {
        Overrides& o = overrides();
        std::lock_guard lock(o.mutex);
        if (o.bootTimeSet)
            return o.bootTime;
    }
    return realBootTime();
}

std::optional<Time> GetProcessStartTime(pid_t pid)
{
    // The kernel counts a process's start in clock ticks since boot, so without a boot time there
    // is no absolute start time.
    const auto boot = GetBootTime();
    if (!boot)
        return std::nullopt;
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    std::ifstream in(path);
    std::string stat;
    if (!in || !std::getline(in, stat))
        return std::nullopt;
    // The command name (field 2) may hold spaces and parentheses: count from the last ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    // Field 3 follows the ')'; the start time is field 22.
    for (int index = 3; index <= 22; ++index) {
        // Each read overwrites field, so after the loop it holds field 22. A line that ends early
        // gives nullopt.
        if (!(fields >> field))
            return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long long ticks = std::strtoull(field.c_str(), &end, 10);
    const long hz = sysconf(_SC_CLK_TCK);
    if (*end != '\0' || hz <= 0)
        return std::nullopt;
    // With a boot time of 1700000000, 12345 ticks and 100 ticks per second, this gives 1700000123
    // seconds and, from the remaining 45 ticks, 450000 microseconds.
    const int64_t seconds = boot->seconds + static_cast<int64_t>(ticks / static_cast<unsigned long long>(hz));
    const int32_t micros = static_cast<int32_t>((ticks % static_cast<unsigned long long>(hz)) * 1000000ULL /
                                                static_cast<unsigned long long>(hz));
    return Time{seconds, micros};
}

std::optional<std::string> GetLocalHostName()
{
    {
        Overrides& o = overrides();
        std::lock_guard lock(o.mutex);
        if (o.hostNameSet)
            return o.hostName;
    }
    // The zeroed buffer and the size reduced by one keep a terminator at the end even when a long
    // name is cut without one.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return std::nullopt;
    return std::string(name);
}

} // namespace NplPlatformInfo

namespace NplPlatformInfoSimulation {

void SetInt64(const std::string& name, std::optional<int64_t> value)
{
    Overrides& o = overrides();
    std::lock_guard lock(o.mutex);
    // An empty value is stored, not removed: the query then reports no answer. Reset is the way
    // back to the real system value.
    o.integers[name] = value;
}

void SetText(const std::string& name, std::optional<std::string> value)
{
    Overrides& o = overrides();
    std::lock_guard lock(o.mutex);
    o.texts[name] = std::move(value);
}

void SetPlatformUUID(const std::string& uuid)
{
    Overrides& o = overrides();
    std::lock_guard lock(o.mutex);
    // An empty uuid plays a machine without an identifier: GetPlatformUUID returns "" and
    // GetHostUUID false.
    o.platformUUID = uuid;
}

void SetBootTime(std::optional<int64_t> seconds, int32_t microseconds)
{
    Overrides& o = overrides();
    std::lock_guard lock(o.mutex);
    o.bootTimeSet = true;
    o.bootTime = seconds ? std::optional<NplPlatformInfo::Time>({*seconds, microseconds}) : std::nullopt;
}

void SetLocalHostName(std::optional<std::string> name)
{
    Overrides& o = overrides();
    std::lock_guard lock(o.mutex);
    o.hostNameSet = true;
    o.hostName = std::move(name);
}

void Reset()
{
    // Everything is cleared under one lock, so a lookup sees either the old replacements or none.
    // Identifiers that NRVSystemFunctions.cpp has already cached from replaced values stay as they
    // are.
    Overrides& o = overrides();
    std::lock_guard lock(o.mutex);
    o.integers.clear();
    o.texts.clear();
    o.platformUUID.reset();
    o.bootTimeSet = false;
    o.bootTime.reset();
    o.hostNameSet = false;
    o.hostName.reset();
}

} // namespace NplPlatformInfoSimulation
