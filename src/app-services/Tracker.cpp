/*
 * Opens an analytics session when endpoint and credentials allow it, and closes it again. The
 * session pointer is the whole state: it is set only after the client was built, and custom events
 * sent while it is null are dropped. Settings are read at each start, so a start that failed can
 * be tried again after they change.
 */
#include "app-services/Tracker.h"

#include "app-services/analytics/AnalyticsLogging.h"
#include "app-services/analytics/DataTracker.h"

#include "device-support/NVTSSharedNames.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTApplicationInformation.h"
#include "qt-core/Components/NVQTPreferenceBase.h"

NPL_DBG_MODULE("Tracker");

namespace {
// The fallback serves both a missing preference store and a key that is not set.
std::string preference(const char* key, const std::string& fallback)
{
    NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    return preferences ? preferences->GetString(key, fallback) : fallback;
}

// Translates the client's levels to the program's: 0 stays 0, 2 stays 2, and both 1 and 3 become
// 3. Messages of other levels are dropped.
void forwardToLog(analytics::logging::LogLevel level, std::string_view function, std::string_view message)
{
    int programLevel = 0;
    switch (static_cast<int>(level)) {
    case 0: programLevel = 0; break;
    case 1: programLevel = 3; break;
    case 2: programLevel = 2; break;
    case 3: programLevel = 3; break;
    default: return;
    }
    // A string_view need not end in a zero byte, so both texts are copied before c_str() is used.
    const std::string functionText(function), messageText(message);
    // The message is passed as an argument to "%s", so a percent sign in it is not read as a
    // format.
    dbgprintf_(programLevel, "Tessaro", "", functionText.c_str(), "%s", messageText.c_str());
}
}  // namespace

Tracker::Tracker() = default;

// Named with its class because a derived override is no longer reachable in a base destructor.
Tracker::~Tracker() { Tracker::stopTracking(); }

std::pair<std::string, std::string> Tracker::SplitVersion(const std::string& text)
{
    // Splits at the last dot, so a text ending in one, such as "1.", gives an empty build.
    const auto dot = text.rfind('.');
    if (dot == std::string::npos)
        return {text, text};
    return {text.substr(0, dot), text.substr(dot + 1)};
}

void Tracker::startTracking()
{
    if (mDataTracker)
        return;
    // Set before the client is built so that messages from its construction can reach the program
    // log.
    analytics::logging::set_logger(forwardToLog);
    // The service credentials come from the settings; there is no built-in value, and without
    // them nothing could be accepted by the service, so no session is opened.
    const std::string endpoint = preference(NVTSSharedNames::kPrefAnalyticsEndpoint, NVTSSharedNames::kDefaultAnalyticsEndpoint);
    const std::string key = preference(NVTSSharedNames::kPrefAnalyticsServiceKey, "");
    const std::string secret = preference(NVTSSharedNames::kPrefAnalyticsServiceSecret, "");
    if (key.empty() || secret.empty()) {
        NPL_INF("No analytics service credentials set; usage events stay off");
        return;
    }
    analytics::ApiClient::Options options;
    options.ca_file = preference(NVTSSharedNames::kPrefAnalyticsTrustedCAFile, "");
    try {
        mDataTracker = std::make_unique<analytics::DataTracker>(endpoint, key, secret, options);
    } catch (const std::exception& error) {
        NPL_ERR("Analytics endpoint refused: %s", error.what());
        return;
    }
    // Environment and application details are set before the session start is recorded.
    mDataTracker->set_environment(analytics::DataTracker::Environment::Production);
    const auto [version, build] = SplitVersion(NVQTApplicationInformation::GetApplicationVersionString(true));
    mDataTracker->set_application_info("Tessaro", version, build, "com.norvane.tessaro");
    mDataTracker->event_session_start();
}

void Tracker::stopTracking()
{
    if (!mDataTracker)
        return;
    // The end event needs the live client, so it precedes the reset.
    mDataTracker->event_session_end();
    mDataTracker.reset();
}

void Tracker::event_device_initialized(const std::string&) {}

void Tracker::event_usage_report(int, int, int, int, int) {}

void Tracker::event_custom(std::string_view name, nlohmann::json attributes)
{
    if (mDataTracker)
        mDataTracker->event_custom(name, std::move(attributes));
}
