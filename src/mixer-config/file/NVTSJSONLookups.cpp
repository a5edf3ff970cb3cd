/*
 * Keyed lookups share one helper that yields a pointer or null, then test the member's JSON type
 * before reading it, so a mismatch gives the default or false. The integer conversion at the end
 * takes the value itself, has no default, and lets a wrong type throw.
 */
#include "mixer-config/file/NVTSJSONLookups.h"

#include <cmath>
#include <limits>

namespace {
// The pointer refers into the caller's value, so it holds only while that value lives unchanged.
const nlohmann::json* member(const nlohmann::json& value, const std::string& key)
{
    if (!value.is_object())
        return nullptr;
    const auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}
}  // namespace

std::string JSONStringForKey(const nlohmann::json& value, const std::string& key, const std::string& defaultValue)
{
    const auto* found = member(value, key);
    return found && found->is_string() ? found->get<std::string>() : defaultValue;
}

int32_t JSONIntForKey(const nlohmann::json& value, const std::string& key, int32_t defaultValue)
{
    const auto* found = member(value, key);
    // Unsigned is tested first because is_number_integer is also true for unsigned values.
    // 4294967295 has its low 32 bits all set and comes back as -1; 4294967296 comes back as 0.
    if (found && found->is_number_unsigned())
        return static_cast<int32_t>(static_cast<uint32_t>(found->get<uint64_t>()));
    if (found && found->is_number_integer())
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(found->get<int64_t>())));
    return defaultValue;
}

float JSONFloatForKey(const nlohmann::json& value, const std::string& key, float defaultValue)
{
    const auto* found = member(value, key);
    return found && found->is_number() ? found->get<float>() : defaultValue;
}

bool JSONBoolForKey(const nlohmann::json& value, const std::string& key, bool defaultValue)
{
    const auto* found = member(value, key);
    return found && found->is_boolean() ? found->get<bool>() : defaultValue;
}

bool JSONArrayForKey(const nlohmann::json& value, const std::string& key, nlohmann::json& out)
{
    const auto* found = member(value, key);
    if (!found || !found->is_array())
        return false;
    out = *found;
    return true;
}

bool JSONObjectForKey(const nlohmann::json& value, const std::string& key, nlohmann::json& out)
{
    const auto* found = member(value, key);
    if (!found || !found->is_object())
        return false;
    out = *found;
    return true;
}

int32_t JSONToInt32(const nlohmann::json& value)
{
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_unsigned())
        return static_cast<int32_t>(static_cast<uint32_t>(value.get<uint64_t>()));
    if (value.is_number_integer())
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value.get<int64_t>())));
    if (value.is_number_float()) {
        const double number = std::trunc(value.get<double>());
        // NaN must leave before the range tests: it compares false with both limits and would
        // reach the cast, which is undefined for it.
        if (std::isnan(number))
            return 0;
        if (number <= static_cast<double>(std::numeric_limits<int32_t>::min()))
            return std::numeric_limits<int32_t>::min();
        if (number >= static_cast<double>(std::numeric_limits<int32_t>::max()))
            return std::numeric_limits<int32_t>::max();
        // Strictly between the limits here, so the cast fits: -2.9 was truncated to -2, while 3e9
        // has already returned 2147483647.
        return static_cast<int32_t>(number);
    }
    return value.get<int32_t>();  // raises the library's type error
}
