// Runs a popover's action one event-loop turn later (after the popover's own event handling,
// its closing included, has returned, so the action may show modal dialogs) and reopens the
// popover when the action returns true. Whoever shows a popover registers, under the popover's
// identifier, the callback that shows it again; the last registration under an identifier wins.
// Threads: GUI thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

class NVTSPopoverReopener {
public:
    explicit NVTSPopoverReopener(std::function<void()> reopen);
    ~NVTSPopoverReopener();

    void Reopen();

    // Replaces (and releases) the reopener stored under the identifier.
    static void RegisterReopenerWithID(const std::string& popoverId, std::function<void()> reopen);
    // Empties the entry: a later reopen under the identifier does nothing.
    static void UnregisterReopenerWithID(const std::string& popoverId);
    // Returns at once; the action runs at the next turn of this thread's event loop, after the
    // events already queued; true from it calls the reopener registered at that moment.
    static void PerformDelayedAndReopen(const std::string& popoverId, std::function<bool()> action);

    // Identifier -> reopener, bytewise order; entries are never removed, one may be empty.
    static std::map<std::string, std::shared_ptr<NVTSPopoverReopener>>& reopeners();

private:
    std::function<void()> mReopen;
};
