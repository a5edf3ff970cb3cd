// The facade over one analytics session: opens and closes it, sends the client's reports into
// the program log and forwards named custom events.
// Threads: GUI thread.
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace analytics {
class DataTracker;
}

class Tracker {
public:
    Tracker();
    virtual ~Tracker();  // ends a running session like stopTracking
    Tracker(const Tracker&) = delete;
    Tracker& operator=(const Tracker&) = delete;

    virtual void startTracking();
    virtual void stopTracking();
    virtual void event_device_initialized(const std::string& hardwareID);
    virtual void event_usage_report(int total, int empty, int single, int multi, int hardwareExtern);
    virtual void event_custom(std::string_view name, nlohmann::json attributes);

    bool IsTracking() const { return mDataTracker != nullptr; }
    // "2.1.0.345" -> {"2.1.0", "345"}; a text without "." is both.
    static std::pair<std::string, std::string> SplitVersion(const std::string& text);

private:
    std::unique_ptr<analytics::DataTracker> mDataTracker;
};
