/*
 * Passes each call on to a Worker, which queues the events for its batching thread and sends the
 * messages through its own ApiClient. The Worker is created in the constructor, after the device
 * facts have been gathered.
 */
#include "app-services/analytics/DataTracker.h"

#include "app-services/analytics/AnalyticsData.h"
#include "app-services/analytics/AnalyticsStatics.h"
#include "app-services/analytics/Worker.h"

namespace analytics {

DataTracker::DataTracker(std::string_view endpoint, std::string_view key, std::string_view secret,
                         ApiClient::Options options)
{
    // The facts that ask the screens are gathered here, on the caller's (GUI) thread, before the
    // batching thread first needs them.
    data::device_information();
    data::session_start_custom_attributes();
    // Last, since constructing the Worker starts its threads.
    mWorker = std::make_shared<Worker>(endpoint, key, secret, std::move(options));
}

// Releasing the last reference runs ~Worker, which joins the batching thread; its ApiClient is
// destroyed after that and drains what was queued.
DataTracker::~DataTracker() = default;

// A value outside the two enumerators matches no case and leaves the environment as it was.
void DataTracker::set_environment(Environment environment)
{
    switch (environment) {
    case Environment::Production: mWorker->set_environment(statics::EnvProduction()); break;
    case Environment::Development: mWorker->set_environment(statics::EnvDevelopment()); break;
    }
}

void DataTracker::set_application_info(std::string_view name, std::string_view version,
                                       std::string_view build_number, std::string_view package)
{
    mWorker->set_application_info(name, version, build_number, package);
}

void DataTracker::set_path(std::string_view path) { mWorker->set_path(path); }
void DataTracker::event_session_start() { mWorker->event_session_start(); }
void DataTracker::event_session_end() { mWorker->event_session_end(); }
void DataTracker::event_custom(std::string_view name, nlohmann::json attributes)
{
    mWorker->event_custom(name, std::move(attributes));
}
void DataTracker::event_screen_view(std::string_view name) { mWorker->event_screen_view(name); }

}  // namespace analytics
