// Constants of the analytics client.
#pragma once

#include <cstdint>
#include <string_view>

namespace analytics::statics {

constexpr int64_t TimerInterval() { return 30000; }  // ms a batch waits at most
constexpr int MaxEvents() { return 20; }
constexpr std::string_view Path() { return "/v2/events"; }
constexpr std::string_view Authorization() { return "Authorization"; }
constexpr std::string_view Accept() { return "Accept"; }
constexpr std::string_view Basic() { return "Basic "; }
constexpr std::string_view EventType() { return "event_type"; }
constexpr std::string_view ApplicationJson() { return "application/json"; }
constexpr std::string_view SessionStart() { return "session_start"; }
constexpr std::string_view SessionEnd() { return "session_end"; }
constexpr std::string_view ScreenView() { return "screen_view"; }
constexpr std::string_view CustomEvent() { return "custom_event"; }
constexpr std::string_view CustomEventType() { return "other"; }
constexpr std::string_view EnvProduction() { return "production"; }
constexpr std::string_view EnvDevelopment() { return "development"; }
constexpr int64_t DefaultBackOffDuration() { return 10; }  // s
constexpr int64_t MaxBackOffDuration() { return 86400; }   // s: a longer wait is cut to one day
constexpr int64_t ShutdownDrainDeadline() { return 3000; } // ms the destructor spends posting what is left

}  // namespace analytics::statics
