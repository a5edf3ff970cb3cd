// The analytics client's facade for one analytics session.
// Threads: one caller thread (the GUI thread in the program); destruction drains the queues
// within a bounded time.
#pragma once

#include "app-services/analytics/ApiClient.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string_view>

namespace analytics {

class Worker;

class DataTracker {
public:
    enum class Environment { Production = 0, Development = 1 };

    // endpoint: HTTPS scheme and host; key and secret: the service credentials.
    DataTracker(std::string_view endpoint, std::string_view key, std::string_view secret,
                ApiClient::Options options = {});
    ~DataTracker();

    void set_environment(Environment environment);
    void set_application_info(std::string_view name, std::string_view version, std::string_view build_number,
                              std::string_view package);
    void set_path(std::string_view path);
    void event_session_start();
    void event_session_end();
    void event_custom(std::string_view name, nlohmann::json attributes);
    void event_screen_view(std::string_view name);

private:
    std::shared_ptr<Worker> mWorker;
};

}  // namespace analytics
