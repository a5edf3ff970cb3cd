/*
 * Accepts events from the caller, collects them into batches on its own thread and hands the
 * serialised messages to mApiClient. The event methods stamp and queue under mMutex; run swaps the
 * queue out when MaxEvents have gathered, the interval has passed or the Worker stops, and
 * send_events turns it into messages. mStarted is the gate between setup and sending: the setters
 * work only before event_session_start, the other event methods only after it.
 */
#include "app-services/analytics/Worker.h"

#include "app-services/analytics/AnalyticsLogging.h"
#include "app-services/analytics/AnalyticsStatics.h"
#include "app-services/analytics/AnalyticsUtils.h"

namespace analytics {

namespace {
constexpr std::string_view kNotStarted = "Cannot send events until session is started!";

using utils::untilNul;

std::shared_ptr<Clock> clockOf(const ApiClient::Options& options)
{
    return options.clock ? options.clock : Clock::system();
}
}  // namespace

// mClock has to be initialised before mApiClient, because options is moved into the latter. Both
// then use the same supplied clock.
Worker::Worker(std::string_view endpoint, std::string_view key, std::string_view secret, ApiClient::Options options)
    : mClock(clockOf(options))
    , mApiClient(endpoint, std::move(options))
{
    initialize(key, secret);
    start_worker_thread();
}

// The join returns once run has handed over the remaining events; mApiClient, a member, is
// destroyed only after this body and can still post them.
Worker::~Worker()
{
    mRunning.store(false);
    mCondition.notify_all();
    if (mThread.joinable())
        mThread.join();
}

void Worker::initialize(std::string_view key, std::string_view secret)
{
    // The credentials live only inside this header value; they are never logged.
    std::string credentials(key);
    credentials += ":";
    // Key "k" and secret "s" give "k:s", so the header reads "Basic azpz". The secret ends at its
    // first NUL.
    credentials += untilNul(secret);
    mApiClient.set_path(statics::Path());
    mApiClient.add_header(statics::Authorization(),
                          std::string(statics::Basic()) + utils::base64_encode(credentials));
    mApiClient.add_header(statics::Accept(), statics::ApplicationJson());
}

void Worker::start_worker_thread()
{
    mThread = std::thread([this] { run(); });
}

void Worker::set_application_info(std::string_view name, std::string_view version, std::string_view build_number,
                                  std::string_view package)
{
    // The batching thread reads mComposer without a lock, so changes must end before events flow.
    if (mStarted.load()) {
        logging::report(logging::Warning,
                        "void analytics::Worker::set_application_info(std::string_view, std::string_view, "
                        "std::string_view, std::string_view)",
                        "Cannot change application info after session start!");
        return;
    }
    mComposer.set_application_info(name, version, build_number, package);
}

void Worker::set_path(std::string_view path)
{
    if (mStarted.load()) {
        logging::report(logging::Warning, "void analytics::Worker::set_path(std::string_view)",
                        "Cannot change path after session start!");
        return;
    }
    mApiClient.set_path(path);
}

void Worker::set_environment(std::string_view environment)
{
    if (mStarted.load()) {
        logging::report(logging::Warning, "void analytics::Worker::set_environment(std::string_view)",
                        "Cannot change environment after session start!");
        return;
    }
    mComposer.set_environment(environment);
}

void Worker::event_session_start()
{
    if (mStarted.load()) {
        logging::report(logging::Warning, "void analytics::Worker::event_session_start()", "Session already started!");
        return;
    }
    // Queued before mStarted is set, so an event let through by that flag stands behind the
    // session start.
    enqueue_event(EventType::SessionStart, nullptr);
    mStarted.store(true);
}

void Worker::event_session_end()
{
    if (!mStarted.load()) {
        logging::report(logging::Warning, "void analytics::Worker::event_session_end()", kNotStarted);
        return;
    }
    enqueue_event(EventType::SessionEnd, nullptr);
}

void Worker::event_screen_view(std::string_view name)
{
    if (!mStarted.load()) {
        logging::report(logging::Warning, "void analytics::Worker::event_screen_view(std::string_view)", kNotStarted);
        return;
    }
    // untilNul copies the name, so the caller's buffer need not outlive the call.
    enqueue_event(EventType::ScreenView, {{"screen_name", untilNul(name)}});
}

void Worker::event_custom(std::string_view name, nlohmann::json attributes)
{
    if (!mStarted.load()) {
        logging::report(logging::Warning, "void analytics::Worker::event_custom(std::string_view, json)", kNotStarted);
        return;
    }
    enqueue_event(EventType::Custom, {{"event_name", untilNul(name)},
                                      {"custom_event_type", std::string(statics::CustomEventType())},
                                      {"custom_attributes", std::move(attributes)}});
}

void Worker::enqueue_event(EventType type, nlohmann::json data)
{
    {
        std::lock_guard lock(mMutex);
        // Stamped when queued, not when sent, so the wait for a batch does not shift event times.
        mEvents.push_back(QueuedEvent{mClock->system_ms(), type, std::move(data)});
    }
    mCondition.notify_all();
}

void Worker::run()
{
    for (;;) {
        EventsType taken;
        {
            std::unique_lock lock(mMutex);
            // Counted from the start of the round, not from the first event: 30000 ms is 30 s, and
            // an event that arrives after 29 s waits about 1 s.
            const int64_t deadline = mClock->steady_ns() + statics::TimerInterval() * 1000000;
            // Each event wakes the thread, so the conditions are tested again; the fifth of 20
            // just sends it back to sleep.
            while (mRunning.load() && mEvents.size() < static_cast<size_t>(statics::MaxEvents()) &&
                   mClock->steady_ns() < deadline)
                mClock->wait_until(lock, mCondition, deadline);
            // On shutdown the remaining events are sent first; the next round finds the queue
            // empty and returns.
            if (!mRunning.load() && mEvents.empty())
                return;
            taken.swap(mEvents);
        }
        if (!taken.empty())
            send_events(std::move(taken));
    }
}

void Worker::send_events(EventsType events)
{
    std::vector<nlohmann::json> batches;
    nlohmann::json batch = nlohmann::json::array();
    for (QueuedEvent& event : events) {
        switch (event.type) {
        case EventType::SessionStart: batch.push_back(mComposer.event_session_start(event.timestamp)); break;
        case EventType::SessionEnd: batch.push_back(mComposer.event_session_end(event.timestamp)); break;
        case EventType::ScreenView: batch.push_back(mComposer.event_screen_view(event.timestamp, event.data)); break;
        case EventType::Custom: batch.push_back(mComposer.event_custom(event.timestamp, event.data)); break;
        }
        // More than MaxEvents can pile up while earlier events are being composed: 45 events give
        // messages of 20, 20 and 5.
        if (batch.size() == static_cast<size_t>(statics::MaxEvents())) {
            batches.push_back(std::move(batch));
            batch = nlohmann::json::array();
        }
    }
    if (!batch.empty())
        batches.push_back(std::move(batch));
    for (nlohmann::json& events : batches) {
        std::string text;
        try {
            // dump throws on text that is not valid UTF-8; just that batch is lost and the loop
            // goes on.
            text = mComposer.compose_message(std::move(events)).dump();
        } catch (const nlohmann::json::exception& error) {
            logging::report(logging::Error, "void analytics::Worker::send_events(analytics::Worker::EventsType)",
                            "Malformed json: {}", error.what());
            continue;
        }
        mApiClient.enqueue_to_send(std::move(text), Msg::Normal);
    }
}

}  // namespace analytics
