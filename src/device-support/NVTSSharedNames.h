// Identifiers that several subsystems must spell identically: the virtual devices' names and
// UIDs (from the driver's own table), the mix identifiers, the predefined channel groups and
// the microphone input prefix. Include this header rather than repeating a text.
//
// Every constant here is constant-initialised text, so it is valid in any static initialiser of
// any translation unit. The driver's table (NVTSVirtualDeviceNames) builds a copy per
// translation unit at load time, in an order relative to other units that nothing fixes; texts
// taken from it are therefore spelled out here, and a test checks that they agree.
#pragma once

#include <string>
#include <vector>

namespace NVTSSharedNames {

// Mixes.
inline constexpr char kMixIDMonitor[] = "com.norvane.mix.local";
inline constexpr char kMixIDStream[] = "com.norvane.mix.stream";
inline constexpr char kMixIDMicrophoneFX[] = "com.norvane.mix.microphoneFX";

// Output sides of the loop-back pairs the mixes play into, and the aggregate output.
inline constexpr char kStreamOutputUID[] = "NorvaneTessaroStreamOut";
inline constexpr char kMicrophoneFXOutputUID[] = "NorvaneTessaroMicrophoneFXOut";  // UID base + "Out"
inline constexpr char kAggregateOutputUID[] = "com.norvane.tessaro.aggregateoutput";
inline constexpr char kAggregateOutputName[] = "Tessaro Aggregate Output";

// The eight predefined channel groups: their identifiers are the channel device names, in
// the canonical order. Built on first use.
inline const std::vector<std::string>& PredefinedInputGroupIDs() {
    static const std::vector<std::string> ids = {"Tessaro System", "Tessaro Music",  "Tessaro Browser",
                                                 "Tessaro Voice Chat", "Tessaro SFX", "Tessaro Game",
                                                 "Tessaro Aux 1",  "Tessaro Aux 2"};
    return ids;
}

// Microphone channel identifiers begin with this text.
inline constexpr char kMicInPrefix[] = "Tessaro Mic In";

// The app-routing content file in the application-data folder: two lists, each an object with
// a "version" (major.minor.patch) and a "list" of application names.
inline constexpr char kAppRoutingInfoFileName[] = "AppRoutingInfo.json";
inline constexpr char kNotRoutableAppsKey[] = "NotRoutableApps";  // audio that cannot be routed
inline constexpr char kBlacklistedAppsKey[] = "BlacklistedApps";  // hidden from the app inputs
inline constexpr char kAppRoutingListKey[] = "list";
inline constexpr char kAppRoutingVersionKey[] = "version";
// Posted after a newer list was saved: "reload" followed by the list's key.
inline constexpr char kReloadNotificationPrefix[] = "reload";
inline constexpr char kReloadNotRoutableAppsNotification[] = "reloadNotRoutableApps";
inline constexpr char kReloadBlacklistedAppsNotification[] = "reloadBlacklistedApps";

}  // namespace NVTSSharedNames
