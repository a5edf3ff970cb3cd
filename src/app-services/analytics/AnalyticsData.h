// The JSON objects of the facts, each computed once per process; every call returns a copy.
// Threads: any (first computation is safe against concurrent calls).
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace analytics::data {

nlohmann::json user_identities();
nlohmann::json application_info();
nlohmann::json device_information();
nlohmann::json context();
nlohmann::json session_start_custom_attributes();
// Suffix of the application package naming the platform.
std::string getOS();

// The uncached objects (tests, and the cache's first computation).
namespace build {
nlohmann::json user_identities();
nlohmann::json application_info();
nlohmann::json device_information();
nlohmann::json context();
nlohmann::json session_start_custom_attributes();
}  // namespace build

}  // namespace analytics::data
