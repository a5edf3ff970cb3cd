// Shared pieces of the analytics tests: the local events service, a driven clock and a capture
// of the client's reports.
#pragma once

#include "app-services/analytics/AnalyticsClock.h"
#include "app-services/analytics/AnalyticsLogging.h"

#include <nlohmann/json.hpp>

#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace AnalyticsTest {

void EnsureApp();

// analytics_server.py in a private folder, for the life of the object.
class EventsServer {
public:
    EventsServer();
    ~EventsServer();
    std::string HttpsEndpoint() const { return "https://127.0.0.1:" + std::to_string(mHttpsPort); }
    std::string HttpEndpoint() const { return "http://127.0.0.1:" + std::to_string(mHttpPort); }
    std::string CaFile() const;
    // The answers of the next requests, in order; later requests get 200.
    void SetScript(const nlohmann::json& answers);
    std::vector<nlohmann::json> Requests() const;
    // Waits (at most 20 s, a failure guard) until that many requests arrived.
    bool WaitForRequests(size_t count) const;

private:
    QTemporaryDir mFolder;
    QProcess mProcess;
    int mHttpsPort = 0;
    int mHttpPort = 0;
};

// A clock that stands still until the test moves it. Waits return after a short real pause, so
// the waiting threads look at the time again.
class ManualClock : public analytics::Clock {
public:
    ManualClock();
    int64_t steady_ns() const override { return mSteadyNs.load(); }
    int64_t system_ms() const override { return mSystemMs.load(); }
    void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int64_t deadline_ns) override;

    void Advance(int64_t ms);
    // Returns once at least that many threads have waited and each has waited twice more since
    // the call: they have seen the present time and the present queues.
    void Settle(int threads = 1);
    // Parks the waiting threads (their locks released) until Release; returns once that many
    // threads are parked.
    void Hold(int threads);
    void Release();

private:
    std::atomic<int64_t> mSteadyNs;
    std::atomic<int64_t> mSystemMs;
    mutable std::mutex mMutex;
    std::map<std::thread::id, uint64_t> mWaits;
    std::condition_variable mGate;
    bool mHeld = false;
    int mParked = 0;
};

// Collects the client's reports while it lives.
class Reports {
public:
    struct Line {
        int level;
        std::string function;
        std::string message;
    };
    Reports();
    ~Reports();
    std::vector<Line> Lines() const;
    int Count(const std::string& text) const;

private:
    mutable std::mutex mMutex;
    std::vector<Line> mLines;
};

}  // namespace AnalyticsTest
