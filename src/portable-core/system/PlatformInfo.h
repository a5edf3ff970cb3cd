// Linux answers to the platform queries that the system information and the NRV functions
// make: kernel values by name ("hw.ncpu", "kern.osrelease", ...), the platform UUID, boot
// and process start times and the host name. Each answer comes from the real Linux facility where one exists (/proc, /sys,
// sysconf, uname, /etc/machine-id); tests replace answers through PlatformInfoSimulation.h.
//
// Threads: every function may be called from any thread, also during static initialisation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace NplPlatformInfo {

// A kernel value by its name. Integer names: "hw.logicalcpu_max", "hw.logicalcpu",
// "hw.ncpu", "hw.physicalcpu_max", "hw.physicalcpu", "hw.cpufrequency" (Hz), "hw.cputype",
// "hw.cpusubtype", "hw.cpu64bit_capable", "sysctl.proc_translated". Text names:
// "kern.osproductversion", "kern.osrelease", "hw.model", and "os-release.<KEY>": a field of the
// system's os-release file ("os-release.PRETTY_NAME"). nullopt when unreadable or empty.
std::optional<int64_t> GetInt64(const char* name);
std::optional<std::string> GetText(const char* name);

// The CPU type's 64-bit ABI flag, as the platform encodes it.
constexpr int64_t kCPUArchABI64 = 0x01000000;

// The machine's platform UUID: 36 characters, upper-case hexadecimal with dashes; "" when
// the system has none.
std::string GetPlatformUUID();
// The same identifier as 16 bytes; false when the system has none.
bool GetHostUUID(uint8_t uuid[16]);

// Seconds and microseconds since 1970 of the last boot.
struct Time {
    int64_t seconds;
    int32_t microseconds;
};
std::optional<Time> GetBootTime();
// The start time of a running process.
std::optional<Time> GetProcessStartTime(pid_t pid);

// The computer's name for people; nullopt when it has none.
std::optional<std::string> GetLocalHostName();

} // namespace NplPlatformInfo
