// Posts the serialised analytics messages, one at a time on its own sender thread, from a
// priority queue; answers 429 by pausing all sending for the time the service asks.
// Threads: the constructor, set_path, add_header and the destructor on the owner's thread
// (set_path and add_header before the first message); enqueue_to_send from any thread.
#pragma once

#include "app-services/analytics/AnalyticsClock.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace analytics {

struct Msg {
    enum Priority : int32_t { Normal = 0, High = 1 };
    std::string payload;
    Priority priority = Normal;
    uint64_t sequence = 0;  // equal priorities leave in the order queued
};

struct ApiClientOptions {
    std::string ca_file;           // trusted roots (PEM file); empty: the system's
    std::shared_ptr<Clock> clock;  // null: the real clocks
    int64_t drain_deadline_ms = 0; // 0: the default shutdown deadline
};

class ApiClient {
public:
    using Options = ApiClientOptions;

    // endpoint: scheme and host (optionally port), read up to its first NUL; a scheme other than
    // "http" or "https" throws std::invalid_argument.
    explicit ApiClient(std::string_view endpoint, Options options = {});
    ~ApiClient();
    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    void set_path(std::string_view path);
    void add_header(std::string_view name, std::string_view value);
    void enqueue_to_send(std::string&& payload, Msg::Priority priority);
    // True when no back-off is in force.
    bool is_backoff_timeout() const;

    // The pause a 429 answer asks for, in seconds: a number of seconds or an HTTP-date; 0, an
    // unreadable or missing value give the default; at most one day.
    static int64_t retry_after_seconds(const std::string* value, int64_t now_ms);

private:
    struct Transport;

    void run();
    void send_data(std::string&& payload);

    std::unique_ptr<Transport> mTransport;  // headers, path and the HTTP client
    std::shared_ptr<Clock> mClock;
    int64_t mDrainDeadlineMs;
    std::atomic<bool> mRunning{true};
    std::atomic<int64_t> mDrainEndsNs{0};   // set by the destructor
    std::mutex mMutex;
    std::condition_variable mCondition;
    std::vector<Msg> mQueue;  // heap
    uint64_t mNextSequence = 0;
    bool mFinished = false;
    std::condition_variable mFinishedCondition;
    std::atomic<int64_t> mBackOffDeadline{0};
    std::thread mThread;
};

}  // namespace analytics
