#pragma once
// The process's information: operating-system version, arguments and process activities that
// keep the system from throttling the process or sleeping. Any thread.

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

struct NSOperatingSystemVersion {
    long majorVersion = 0;
    long minorVersion = 0;
    long patchVersion = 0;
};

typedef uint64_t NSActivityOptions;
constexpr NSActivityOptions NSActivityIdleDisplaySleepDisabled = 1ull << 40;
constexpr NSActivityOptions NSActivityIdleSystemSleepDisabled = 1ull << 20;
constexpr NSActivityOptions NSActivitySuddenTerminationDisabled = 1ull << 14;
constexpr NSActivityOptions NSActivityAutomaticTerminationDisabled = 1ull << 15;
constexpr NSActivityOptions NSActivityUserInitiated = 0x00FFFFFFull | NSActivityIdleSystemSleepDisabled;
constexpr NSActivityOptions NSActivityLatencyCritical = 0xFF00000000ull;

// The token of one begun activity; ending it (or dropping the last reference) ends the activity.
class NSActivity {
public:
    NSActivity(NSActivityOptions options, std::string reason) : options(options), reason(std::move(reason)) {}
    const NSActivityOptions options;
    const std::string reason;
};

class NSProcessInfo {
public:
    // The process's information object; null only when a test takes it away.
    static NSProcessInfo* processInfo();

    NSOperatingSystemVersion operatingSystemVersion() const;
    // The launch arguments, the program path first.
    std::vector<std::string> arguments() const;
    pid_t processIdentifier() const;

    std::shared_ptr<NSActivity> beginActivityWithOptions(NSActivityOptions options, const std::string& reason);
    void endActivity(const std::shared_ptr<NSActivity>& activity);
};
