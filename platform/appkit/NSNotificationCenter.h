#pragma once
// Notification centers of the AppKit and Foundation stand-in: the workspace's own center and the
// distributed center (system-wide notices such as the screen unlock). Observers are callbacks
// keyed by an owner token; a post calls the matching observers synchronously on the posting
// thread, in registration order. The workspace and the distributed center post on the main
// queue, so their observers run on the main thread. Any thread may add, remove and post.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class NSRunningApplication;

// The user-info key under which workspace notices carry the application.
extern const char* const NSWorkspaceApplicationKey;

struct NSNotification {
    std::string name;
    // The NSWorkspaceApplicationKey entry of the user info (workspace notices only).
    std::shared_ptr<NSRunningApplication> application;
};

class NSNotificationCenter {
public:
    using Handler = std::function<void(const NSNotification&)>;

    // An empty name observes every notification of the center.
    void addObserver(const void* observer, const std::string& name, Handler handler);
    // Removes the observer's registrations for every name, or for one name.
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, const std::string& name);
    // Calls the observers registered when the post begins; an observer removed by an earlier
    // one during the same post is skipped.
    void postNotification(const NSNotification& notification);

private:
    struct Entry {
        const void* observer;
        std::string name;
        std::shared_ptr<Handler> handler;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

// The center of notices other processes and the system post.
class NSDistributedNotificationCenter : public NSNotificationCenter {
public:
    static NSDistributedNotificationCenter& defaultCenter();
};
