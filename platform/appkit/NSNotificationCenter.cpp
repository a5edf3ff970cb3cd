/*
 * Keeps a list of registrations behind one mutex and delivers a post to those whose name matches
 * or is empty. A post copies the matching handlers under the lock and calls them with the lock
 * released, because the mutex is not recursive and a handler may itself add, remove or post.
 */
#include "appkit/NSNotificationCenter.h"

#include <algorithm>

const char* const NSWorkspaceApplicationKey = "NSWorkspaceApplicationKey";

void NSNotificationCenter::addObserver(const void* observer, const std::string& name, Handler handler) {
    if (!handler) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // Each registration gets its own Handler allocation, so the pointer identifies it during a
    // post.
    entries_.push_back({observer, name, std::make_shared<Handler>(std::move(handler))});
}

void NSNotificationCenter::removeObserver(const void* observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.observer == observer; }),
                   entries_.end());
}

void NSNotificationCenter::removeObserver(const void* observer, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& e) { return e.observer == observer && e.name == name; }),
                   entries_.end());
}

void NSNotificationCenter::postNotification(const NSNotification& notification) {
    std::vector<std::shared_ptr<Handler>> matching;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& e : entries_)
            if (e.name.empty() || e.name == notification.name) matching.push_back(e.handler);
    }
    for (const auto& handler : matching) {
        bool stillRegistered = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stillRegistered = std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.handler == handler; });
        }
        // Compared by pointer: an observer that an earlier handler removed and added again is a
        // new registration, so it waits for the next post.
        if (stillRegistered) (*handler)(notification);
    }
}

namespace appkit {
void linkScreenUnlockNotice();
}

NSDistributedNotificationCenter& NSDistributedNotificationCenter::defaultCenter() {
    appkit::linkScreenUnlockNotice();
    static auto* center = new NSDistributedNotificationCenter();  // lives to the end of the process
    return *center;
}
