/*
 * Wraps event data in the session's common fields and gathers finished events into a complete
 * message. The event methods go through event(), and compose_message puts their results into a
 * body that is built once and then reused. The session_start event has to be composed before the
 * session_end event, whose duration is measured from it.
 */
#include "app-services/analytics/MessageComposer.h"

#include "app-services/analytics/AnalyticsData.h"
#include "app-services/analytics/AnalyticsStatics.h"
#include "app-services/analytics/AnalyticsUtils.h"

namespace analytics {

// mSessionUuid must be declared before mSessionId, which hashes it. The cast to a signed type can
// make the id negative.
MessageComposer::MessageComposer()
    : mSessionUuid(utils::uuid())
    , mSessionId(static_cast<int64_t>(utils::Hash(mSessionUuid)))
    , mEnvironment(statics::EnvDevelopment())
    , mApplicationInfo(data::application_info())
    , mContext(data::context())
    , mUserIdentities(data::user_identities())
{
    mApplicationInfo["package"] = mApplicationInfo["package"].get<std::string>() + data::getOS();
}

void MessageComposer::set_application_info(std::string_view name, std::string_view version,
                                           std::string_view build_number, std::string_view package)
{
    mApplicationInfo["application_name"] = std::string(name);
    mApplicationInfo["application_version"] = std::string(version);
    mApplicationInfo["application_build_number"] = std::string(build_number);
    // Replaces the whole value, so the getOS() text is appended once and not twice.
    mApplicationInfo["package"] = std::string(package.substr(0, package.find('\0'))) + data::getOS();
}

void MessageComposer::set_environment(std::string_view environment) { mEnvironment = std::string(environment); }

nlohmann::json MessageComposer::message_body() const
{
    return {{"schema_version", 2},
            {"environment", mEnvironment},
            {"user_identities", mUserIdentities},
            {"application_info", mApplicationInfo},
            {"device_info", data::device_information()},
            {"context", mContext}};
}

nlohmann::json MessageComposer::common_event_data(int64_t timestamp) const
{
    return {{"session_uuid", mSessionUuid},
            {"session_id", mSessionId},
            {"source_message_id", utils::uuid()},
            {"timestamp_unixtime_ms", timestamp}};
}

nlohmann::json MessageComposer::event(std::string_view type, int64_t timestamp, const nlohmann::json& data) const
{
    nlohmann::json common = common_event_data(timestamp);
    // merge_patch with null would replace the whole object by null. With an object, its keys
    // override the common ones and keys whose value is null are left out, at nested levels too:
    // {"a": 1, "b": null} adds only "a".
    if (!data.is_null())
        common.merge_patch(data);
    return {{std::string(statics::EventType()), std::string(type)}, {"data", std::move(common)}};
}

nlohmann::json MessageComposer::event_session_start(int64_t timestamp)
{
    mSessionStartTimestamp = timestamp;
    nlohmann::json object = event(statics::SessionStart(), timestamp, nullptr);
    object["data"]["custom_attributes"] = data::session_start_custom_attributes();
    // Replaces the random id from common_event_data, so the message id of this event equals the
    // session's UUID.
    object["data"]["source_message_id"] = mSessionUuid;
    return object;
}

nlohmann::json MessageComposer::event_session_end(int64_t timestamp) const
{
    nlohmann::json object = event(statics::SessionEnd(), timestamp, nullptr);
    // From the events' own time stamps: the time the session ran, not when it was composed.
    const int64_t duration = mSessionStartTimestamp ? std::max<int64_t>(0, timestamp - *mSessionStartTimestamp) : 0;
    // A start at 1000 and an end at 4500 give 3500; a clock set back behind the start, or no
    // start, gives 0.
    object["data"]["session_duration_ms"] = duration;
    return object;
}

nlohmann::json MessageComposer::event_screen_view(int64_t timestamp, const nlohmann::json& data) const
{
    return event(statics::ScreenView(), timestamp, data);
}

nlohmann::json MessageComposer::event_custom(int64_t timestamp, const nlohmann::json& data) const
{
    return event(statics::CustomEvent(), timestamp, data);
}

// The first call freezes the body, so later setter calls have no effect on messages; only the
// request id and the events change.
nlohmann::json MessageComposer::compose_message(nlohmann::json events)
{
    if (!mBody)
        mBody = message_body();
    (*mBody)["source_request_id"] = utils::uuid();
    (*mBody)["events"] = std::move(events);
    return *mBody;
}

}  // namespace analytics
