#pragma once
// Control of the crash-reporting stand-in for tests. Product code never includes this header.

#include <string>

namespace CrashReportingSimulation {

// Forgets options, user and breadcrumbs; the next sentry_init succeeds.
void Reset();
// The result every later sentry_init returns (non-zero: failure) until Reset.
void SetInitResult(int result);
// The record as written to the file: {"initialized", "init_result", "options", "user",
// "breadcrumbs"}.
std::string RecordJSON();
std::string RecordFilePath();

}  // namespace CrashReportingSimulation
