// Turns the workspace's launch and termination notices (and "NotifyObserversNotification")
// into calls of the callbacks its owner sets.
// Threads: start, stop and the setters on the main thread; the callbacks run there too (the
// workspace posts on the main queue).
#pragma once

#include <functional>
#include <memory>

class NSRunningApplication;
struct NSNotification;

class NVTSAppObserver {
public:
    using ApplicationCallback = std::function<void(const std::shared_ptr<NSRunningApplication>&)>;

    NVTSAppObserver() = default;
    ~NVTSAppObserver();  // stops
    NVTSAppObserver(const NVTSAppObserver&) = delete;
    NVTSAppObserver& operator=(const NVTSAppObserver&) = delete;

    ApplicationCallback appLaunched;
    ApplicationCallback appTerminated;
    std::function<void()> notifyChanges;

    void start();
    void stop();

private:
    void _appLaunched(const NSNotification& notification);
    void _appTerminated(const NSNotification& notification);
    void _notifyObservers(const NSNotification& notification);
};
