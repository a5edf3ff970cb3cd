/*
 * Answers questions about the process from the shared state when a value was set there, and
 * otherwise from the system. The AppKitSimulation functions below write that same state, and the
 * recursive mutex in it guards both sides. Activities are stored as a weak token beside a record,
 * so the list can tell when the last holder let go.
 */
#include "appkit/NSProcessInfo.h"

#include "appkit/AppKitState.h"

#include <fstream>
#include <iterator>
#include <unistd.h>

using appkit::state;

NSProcessInfo* NSProcessInfo::processInfo() {
    static NSProcessInfo info;
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    // Clearing the version through setOperatingSystemVersion makes this null; setting one brings
    // the same object back.
    return state().osVersion ? &info : nullptr;
}

NSOperatingSystemVersion NSProcessInfo::operatingSystemVersion() const {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    return state().osVersion.value_or(NSOperatingSystemVersion{});
}

std::vector<std::string> NSProcessInfo::arguments() const {
    {
        std::lock_guard<std::recursive_mutex> lock(state().mutex);
        if (!state().arguments.empty()) return state().arguments;
    }
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    // The arguments are separated by NUL bytes. For "a\0bc\0" the starts are 0 and 2, then 5
    // equals the size and the loop ends, so the closing NUL adds no empty argument.
    for (size_t start = 0; start < all.size();) {
        const size_t end = all.find('\0', start);
        args.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return args;
}

pid_t NSProcessInfo::processIdentifier() const { return getpid(); }

std::shared_ptr<NSActivity> NSProcessInfo::beginActivityWithOptions(NSActivityOptions options, const std::string& reason) {
    auto activity = std::make_shared<NSActivity>(options, reason);
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    state().activities.push_back({activity, {options, reason, false}});
    return activity;
}

void NSProcessInfo::endActivity(const std::shared_ptr<NSActivity>& activity) {
    // A null token would compare equal to the lock() of every expired entry.
    if (!activity) return;
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    for (auto& [weak, record] : state().activities)
        if (weak.lock() == activity) record.ended = true;
}

namespace AppKitSimulation {

void setOperatingSystemVersion(std::optional<NSOperatingSystemVersion> version) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    state().osVersion = version;
}

void setArguments(std::vector<std::string> arguments) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    state().arguments = std::move(arguments);
}

std::vector<ActivityRecord> activities() {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    std::vector<ActivityRecord> list;
    for (auto& [weak, record] : state().activities) {
        ActivityRecord r = record;
        r.ended = r.ended || weak.expired();  // dropping the last reference ends it
        list.push_back(r);
    }
    return list;
}

int activeActivityCount() {
    int n = 0;
    for (const auto& r : activities()) n += r.ended ? 0 : 1;
    return n;
}

}  // namespace AppKitSimulation
