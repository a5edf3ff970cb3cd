// Accepts analytics events into a queue and, on its batching thread, composes them into
// messages of at most 20 events for the sender.
// Threads: the public members on one caller thread (the GUI thread in the program).
#pragma once

#include "app-services/analytics/ApiClient.h"
#include "app-services/analytics/MessageComposer.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace analytics {

class Worker {
public:
    enum class EventType { SessionStart = 0, SessionEnd = 1, ScreenView = 2, Custom = 3 };
    struct QueuedEvent {
        int64_t timestamp = 0;  // ms since the Unix epoch
        EventType type = EventType::Custom;
        nlohmann::json data;
    };
    using EventsType = std::vector<QueuedEvent>;

    Worker(std::string_view endpoint, std::string_view key, std::string_view secret, ApiClient::Options options = {});
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void set_application_info(std::string_view name, std::string_view version, std::string_view build_number,
                              std::string_view package);
    void set_path(std::string_view path);
    void set_environment(std::string_view environment);
    void event_session_start();
    void event_session_end();
    void event_screen_view(std::string_view name);
    void event_custom(std::string_view name, nlohmann::json attributes);
    bool session_started() const { return mStarted.load(); }

private:
    void initialize(std::string_view key, std::string_view secret);
    void start_worker_thread();
    void enqueue_event(EventType type, nlohmann::json data);
    void send_events(EventsType events);
    void run();

    EventsType mEvents;
    std::thread mThread;
    std::atomic<bool> mRunning{true};
    std::atomic<bool> mStarted{false};
    std::mutex mMutex;
    std::condition_variable mCondition;
    std::shared_ptr<Clock> mClock;
    ApiClient mApiClient;
    MessageComposer mComposer;
};

}  // namespace analytics
