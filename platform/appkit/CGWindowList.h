#pragma once
// The window server's list of windows, front to back, as the window-list query answers it.
// Any thread.

#include "appkit/NSGeometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

typedef uint32_t CGWindowListOption;
enum : CGWindowListOption {
    kCGWindowListOptionAll = 0,
    kCGWindowListOptionOnScreenOnly = 1 << 0,
    kCGWindowListExcludeDesktopElements = 1 << 4,
};
typedef uint32_t CGWindowID;
constexpr CGWindowID kCGNullWindowID = 0;

// One entry: kCGWindowBounds (top-left origin, points), kCGWindowOwnerPID, kCGWindowOwnerName,
// on screen or not, and whether it is a desktop element (desktop picture, icons).
struct CGWindowInfo {
    NSRect bounds;
    pid_t ownerPID = 0;
    std::string ownerName;
    bool onScreen = true;
    bool desktopElement = false;
};

// Null when the list is unavailable.
std::optional<std::vector<CGWindowInfo>> CGWindowListCopyWindowInfo(CGWindowListOption option, CGWindowID relativeToWindow);
