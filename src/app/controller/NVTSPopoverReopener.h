// Runs a popover's action one event-loop turn later (after the popover's own event handling has
// returned, so the action may show modal dialogs) and reopens the popover when the action says so.
// The opener registers the reopen function under the popover's id.
// Threads: GUI thread.
#pragma once

#include <functional>
#include <string>

class NVTSPopoverReopener {
public:
    static void RegisterReopenerWithID(const std::string& popoverId, std::function<void()> reopen);
    static void UnregisterReopenerWithID(const std::string& popoverId);
    // Posts the action to the event loop and returns at once; true from the action calls the
    // reopen function registered under the id at that moment (nothing when none is).
    static void PerformDelayedAndReopen(std::string popoverId, std::function<bool()> action);
};
