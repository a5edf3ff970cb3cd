// Lenient lookups in nlohmann-json values: a missing key or a member of another JSON type
// gives the default; none of them throws. A value that is not an object has no keys.
// Threads: any; they keep no state.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

std::string JSONStringForKey(const nlohmann::json& value, const std::string& key, const std::string& defaultValue);
// Signed or unsigned JSON integers only, kept to their low 32 bits.
int32_t JSONIntForKey(const nlohmann::json& value, const std::string& key, int32_t defaultValue);
// Any JSON number.
float JSONFloatForKey(const nlohmann::json& value, const std::string& key, float defaultValue);
// JSON booleans only: the number 1 counts as not present.
bool JSONBoolForKey(const nlohmann::json& value, const std::string& key, bool defaultValue);
// True with a copy of the member when it is an array (an object); else false, out untouched.
bool JSONArrayForKey(const nlohmann::json& value, const std::string& key, nlohmann::json& out);
bool JSONObjectForKey(const nlohmann::json& value, const std::string& key, nlohmann::json& out);

// Converts a JSON number or boolean to a signed 32-bit value as the JSON library would
// (booleans 0 or 1, integers to their low 32 bits, floating-point truncated toward zero),
// except that out-of-range floating-point values saturate instead of being undefined.
// Other types raise the library's type error 302.
int32_t JSONToInt32(const nlohmann::json& value);
