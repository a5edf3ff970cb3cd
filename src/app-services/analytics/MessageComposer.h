// Builds the event objects and the messages around them for one analytics session.
// Threads: the setters on the caller's thread before the session starts; everything else on the
// batching thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace analytics {

class MessageComposer {
public:
    MessageComposer();

    void set_application_info(std::string_view name, std::string_view version, std::string_view build_number,
                              std::string_view package);
    void set_environment(std::string_view environment);

    nlohmann::json message_body() const;
    nlohmann::json common_event_data(int64_t timestamp) const;
    nlohmann::json event_session_start(int64_t timestamp);
    nlohmann::json event_session_end(int64_t timestamp) const;
    nlohmann::json event_screen_view(int64_t timestamp, const nlohmann::json& data) const;
    nlohmann::json event_custom(int64_t timestamp, const nlohmann::json& data) const;
    nlohmann::json compose_message(nlohmann::json events);

    const std::string& session_uuid() const { return mSessionUuid; }
    int64_t session_id() const { return mSessionId; }

private:
    nlohmann::json event(std::string_view type, int64_t timestamp, const nlohmann::json& data) const;

    std::optional<int64_t> mSessionStartTimestamp;  // ms, of the composed session_start event
    std::string mSessionUuid;
    int64_t mSessionId;
    std::string mEnvironment;
    nlohmann::json mApplicationInfo;
    nlohmann::json mContext;
    nlohmann::json mUserIdentities;
    std::optional<nlohmann::json> mBody;  // fixed by the first message
};

}  // namespace analytics
