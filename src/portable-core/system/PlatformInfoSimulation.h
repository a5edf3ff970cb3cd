// Test control of the platform answers of PlatformInfo.h. Product code never includes this.
//
// Threads: any thread; changes are seen by every later query.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace NplPlatformInfoSimulation {

// Replaces a kernel value; nullopt makes it unreadable.
void SetInt64(const std::string& name, std::optional<int64_t> value);
void SetText(const std::string& name, std::optional<std::string> value);
// Replaces the platform UUID text ("" for none).
void SetPlatformUUID(const std::string& uuid);
// nullopt makes the boot time unreadable.
void SetBootTime(std::optional<int64_t> seconds, int32_t microseconds = 0);
void SetLocalHostName(std::optional<std::string> name);
// Back to the real answers.
void Reset();

} // namespace NplPlatformInfoSimulation
