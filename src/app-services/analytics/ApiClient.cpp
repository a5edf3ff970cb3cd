/*
 * Queues payloads in a heap and posts them from one thread, which the constructor starts and the
 * destructor stops. enqueue_to_send pushes under mMutex; run pops the most urgent message,
 * releases the lock and calls send_data, which on a 429 sets mBackOffDeadline and queues the same
 * payload again at high priority. While that deadline lies ahead nothing is posted. At destruction
 * the queue is drained for a limited time, and what is left is dropped and counted in the log.
 */
#include "app-services/analytics/ApiClient.h"

#include "app-services/analytics/AnalyticsLogging.h"
#include "app-services/analytics/AnalyticsStatics.h"
#include "app-services/analytics/AnalyticsUtils.h"

#include <httplib.h>

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <ctime>

namespace analytics {

namespace {
constexpr std::string_view kSendData = "void analytics::ApiClient::send_data(std::string &&)";
constexpr std::string_view kDestructor = "analytics::ApiClient::~ApiClient()";
constexpr int64_t kSecondNs = 1000000000;

// Heap order: the greatest element leaves first, so High beats Normal and, between equals, the
// lower sequence counts as greater. Normal 3, Normal 5 and High 9 leave as 9, 3, 5.
bool lessUrgent(const Msg& a, const Msg& b)
{
    if (a.priority != b.priority)
        return a.priority < b.priority;
    return a.sequence > b.sequence;
}

using utils::untilNul;

// An HTTP-date (RFC 9110: IMF-fixdate, also the obsolete RFC 850 and asctime forms), seconds
// since the epoch.
bool parseHttpDate(const std::string& text, int64_t& seconds)
{
    static const char* const formats[] = {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %d %H:%M:%S %Y"};
    for (const char* format : formats) {
        // Fresh for each format, since a failed strptime may have filled some fields.
        std::tm tm{};
        const char* end = strptime(text.c_str(), format, &tm);
        if (end == nullptr)
            continue;
        while (*end == ' ' || *end == '\t')
            ++end;
        if (*end != '\0')
            continue;
        seconds = static_cast<int64_t>(timegm(&tm));
        return true;
    }
    return false;
}
}  // namespace

struct ApiClient::Transport {
    httplib::Headers headers;
    std::string path;
    std::unique_ptr<httplib::Client> client;
};

ApiClient::ApiClient(std::string_view endpoint, Options options)
    : mTransport(std::make_unique<Transport>())
    , mClock(options.clock ? std::move(options.clock) : Clock::system())
    , mDrainDeadlineMs(options.drain_deadline_ms > 0 ? options.drain_deadline_ms : statics::ShutdownDrainDeadline())
{
    mTransport->client = std::make_unique<httplib::Client>(untilNul(endpoint), std::string(), std::string());
    mTransport->client->set_write_timeout(5, 0);
    // Certificate and host name checks stay on; a given file adds the roots it holds.
    if (!options.ca_file.empty())
        mTransport->client->set_ca_cert_path(options.ca_file);
    // Started last, because run() uses the members set above.
    mThread = std::thread([this] { run(); });
}

ApiClient::~ApiClient()
{
    // Stored before mRunning is cleared, so a sender that sees the stop also sees the real
    // deadline and not 0.
    mDrainEndsNs.store(Clock::system()->steady_ns() + mDrainDeadlineMs * 1000000);
    mRunning.store(false);
    mCondition.notify_all();
    {
        // A post still running at the deadline is cut off; stop() is repeated in case the next
        // request began between two calls.
        std::unique_lock lock(mMutex);
        // Valid only while steady_ns() counts from the epoch of steady_clock.
        const auto deadline = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(mDrainEndsNs.load()));
        if (!mFinishedCondition.wait_until(lock, deadline, [this] { return mFinished; })) {
            while (!mFinished) {
                lock.unlock();
                mTransport->client->stop();
                lock.lock();
                mFinishedCondition.wait_for(lock, std::chrono::milliseconds(20), [this] { return mFinished; });
            }
        }
    }
    mThread.join();
}

// Takes no lock: the sender reads the path only while posting, and the mutex in a later
// enqueue_to_send makes the new value visible to it.
void ApiClient::set_path(std::string_view path) { mTransport->path = std::string(path); }

void ApiClient::add_header(std::string_view name, std::string_view value)
{
    mTransport->headers.emplace(std::string(name), std::string(value));
}

void ApiClient::enqueue_to_send(std::string&& payload, Msg::Priority priority)
{
    // Once the destructor has cleared mRunning, new messages and 429 repeats are discarded here.
    if (!mRunning.load())
        return;
    {
        std::lock_guard lock(mMutex);
        mQueue.push_back(Msg{std::move(payload), priority, mNextSequence++});
        std::push_heap(mQueue.begin(), mQueue.end(), lessUrgent);
    }
    mCondition.notify_all();
}

bool ApiClient::is_backoff_timeout() const { return mBackOffDeadline.load() < mClock->steady_ns(); }

void ApiClient::run()
{
    // A write to a connection the peer (or stop()) has closed must fail with EPIPE, not end the
    // program: TLS writes do not ask for MSG_NOSIGNAL.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    for (;;) {
        std::string payload;
        {
            std::unique_lock lock(mMutex);
            // Sleeps at most a second per round, so the end of a back-off, which nothing signals,
            // is noticed by polling. A stray wake-up does no harm because the conditions are
            // tested again below.
            if (mRunning.load() && (mQueue.empty() || !is_backoff_timeout()))
                mClock->wait_until(lock, mCondition, mClock->steady_ns() + kSecondNs);
            const bool backOffOver = is_backoff_timeout();
            if (!mRunning.load()) {
                const bool drainOver = Clock::system()->steady_ns() > mDrainEndsNs.load();
                // A back-off in force ends the drain at once instead of being waited out.
                if (mQueue.empty() || !backOffOver || drainOver) {
                    if (!mQueue.empty())
                        logging::report(logging::Error, kDestructor, "Dropped {} unsent messages at shutdown",
                                        mQueue.size());
                    mQueue.clear();
                    mFinished = true;
                    mFinishedCondition.notify_all();
                    return;
                }
            } else if (!backOffOver || mQueue.empty()) {
                continue;
            }
            std::pop_heap(mQueue.begin(), mQueue.end(), lessUrgent);
            payload = std::move(mQueue.back().payload);
            mQueue.pop_back();
        }
        // Runs without mMutex: send_data may call enqueue_to_send, which locks it, and callers
        // must not wait for the network.
        if (!payload.empty())
            send_data(std::move(payload));
    }
}

int64_t ApiClient::retry_after_seconds(const std::string* value, int64_t now_ms)
{
    int64_t seconds = 0;
    if (value != nullptr) {
        size_t at = 0;
        while (at < value->size() && std::isspace(static_cast<unsigned char>((*value)[at])))
            ++at;
        if (at < value->size() && std::isdigit(static_cast<unsigned char>((*value)[at]))) {
            for (; at < value->size() && std::isdigit(static_cast<unsigned char>((*value)[at])); ++at) {
                seconds = seconds * 10 + ((*value)[at] - '0');
                // Cut inside the loop, so a long run of digits cannot overflow: 999999 stops at
                // its fifth digit, 99999, and becomes 86400.
                if (seconds > statics::MaxBackOffDuration()) {
                    seconds = statics::MaxBackOffDuration();
                    break;
                }
            }
        } else {
            int64_t date = 0;
            if (parseHttpDate(value->substr(at), date)) {
                const int64_t untilMs = date * 1000 - now_ms;
                // Rounded up so that the pause does not end before the date: 1500 ms gives 2 s. A
                // past date gives 0 and so the default.
                seconds = untilMs > 0 ? (untilMs + 999) / 1000 : 0;
            }
        }
    }
    if (seconds <= 0)
        seconds = statics::DefaultBackOffDuration();
    return std::min(seconds, statics::MaxBackOffDuration());
}

// Only a 429 keeps the message; after a transport error or another failing status it is given up.
void ApiClient::send_data(std::string&& payload)
{
    // Post reads the payload by const reference, leaving it whole for the repeat below.
    auto result = mTransport->client->Post(mTransport->path, mTransport->headers, payload,
                                           std::string(statics::ApplicationJson()));
    if (!result) {
        logging::report(logging::Error, kSendData, "HTTP error: {}", httplib::to_string(result.error()));
        return;
    }
    const int status = result->status;
    if (status == 200 || status == 202)
        return;
    logging::report(logging::Error, kSendData, "Response status: {}", status);
    if (status != 429)
        return;
    const bool hasHeader = result->has_header("Retry-After");
    const std::string header = hasHeader ? result->get_header_value("Retry-After") : std::string();
    const int64_t delay = retry_after_seconds(hasHeader ? &header : nullptr, mClock->system_ms());
    if (!hasHeader)
        logging::report(logging::Warning, kSendData,
                        "No [Retry-After] header in response, need to implement 'exponential backoff and random jitter'!");
    else
        logging::report(logging::Warning, kSendData, "Delay sending new events for: [{}] seconds", delay);
    mBackOffDeadline.exchange(mClock->steady_ns() + delay * kSecondNs);
    // Its new sequence is higher, but High puts it ahead of the waiting Normal messages.
    enqueue_to_send(std::move(payload), Msg::High);
}

}  // namespace analytics
