// JSON forms of the configuration model: one to_json / from_json pair per model type, found
// by nlohmann-json through argument-dependent lookup. Writers give null for an empty
// pointer; readers make new objects and let the library's errors (302, 304, 401, 403)
// propagate to the file-level caller, which turns them into one failed load.
// Threads: GUI thread (the model is GUI-thread only).
#pragma once

#include "mixer-config/model/NVTSEngineConfiguration.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

extern const std::string kJSONKey_inputs;
extern const std::string kJSONKey_outputs;
extern const std::string kJSONKey_identifier;
extern const std::string kJSONKey_name;
extern const std::string kJSONKey_nodeType;
extern const std::string kJSONKey_mixerID;
extern const std::string kJSONKey_volume;
extern const std::string kJSONKey_muted;
extern const std::string kJSONKey_mutedMixerIDs;
extern const std::string kJSONKey_defaultDevice;  // "systemDefaultDevice"
extern const std::string kJSONKey_volumesLinked;
extern const std::string kJSONKey_volumes;

void to_json(nlohmann::json& json, const std::shared_ptr<NVTSEngineConfiguration>& configuration);
void from_json(const nlohmann::json& json, std::shared_ptr<NVTSEngineConfiguration>& configuration);
// The plain-input form (also used for group members).
void to_json(nlohmann::json& json, const std::shared_ptr<NVTSInputConfiguration>& input);
// Fills the members of an existing input, or makes a new one when the pointer is empty.
void from_json(const nlohmann::json& json, std::shared_ptr<NVTSInputConfiguration>& input);
void to_json(nlohmann::json& json, const std::shared_ptr<NVTSInputConfigurationGroup>& group);
void from_json(const nlohmann::json& json, std::shared_ptr<NVTSInputConfigurationGroup>& group);
void to_json(nlohmann::json& json, const std::shared_ptr<NVTSOutputConfiguration>& output);
void from_json(const nlohmann::json& json, std::shared_ptr<NVTSOutputConfiguration>& output);
void to_json(nlohmann::json& json, const std::shared_ptr<NVTSEngineBufferSetting>& setting);
void from_json(const nlohmann::json& json, std::shared_ptr<NVTSEngineBufferSetting>& setting);
void to_json(nlohmann::json& json, const std::shared_ptr<NVTSMicrophoneSettings>& settings);
void from_json(const nlohmann::json& json, std::shared_ptr<NVTSMicrophoneSettings>& settings);
void to_json(nlohmann::json& json, const std::shared_ptr<NVTSFilterConfiguration>& filter);
// Leaves the pointer empty for an element without "pluginID" (not an effect).
void from_json(const nlohmann::json& json, std::shared_ptr<NVTSFilterConfiguration>& filter);

// An effect list as the readers take it: the effects of the elements in order, elements
// that are not effects dropped, so no list of the model ever holds an empty entry.
NVTSFilterConfigurationList NVTSFilterConfigurationListFromJSON(const nlohmann::json& json);
