// Result codes of the socket framework (facility 3072) and their names. Results are 0 for
// success, 1 for pending (a request not yet served) and negative for failure.
//
// Threads: the names may be asked for from any thread.
#pragma once

#include "portable-core/runtime/NPLResult.h"

constexpr int32_t kSocketResultFacility = 3072;
constexpr int32_t kSocketResultPending = 1;

constexpr int32_t kSocketTimedOut = static_cast<int32_t>(0x8C000001u);
constexpr int32_t kSocketEndOfStream = static_cast<int32_t>(0x8C000002u);
constexpr int32_t kSocketIOError = static_cast<int32_t>(0x8C000003u);
constexpr int32_t kSocketParameterError = static_cast<int32_t>(0x8C000004u);
constexpr int32_t kSocketStateError = static_cast<int32_t>(0x8C000005u);
constexpr int32_t kSocketUnblocked = static_cast<int32_t>(0x8C000006u);
constexpr int32_t kSocketCompletedPartially = static_cast<int32_t>(0x8C000007u);
constexpr int32_t kSocketReentrancyCheckFailed = static_cast<int32_t>(0x8C000008u);

// The name provider of the socket facility ("Socket operation timed out", ...).
class SocketResultNames_kSocketResultFacility final : public NPLResultNameProvider {
public:
    SocketResultNames_kSocketResultFacility() : NPLResultNameProvider(kSocketResultFacility, -1) {}
    // The name of 0x8C000001 to 0x8C000008; null for every other code.
    const char* GetResultName(NPLResult result) const override;
};

// Builds the socket unit's statics once: its unit record "CDataSocket" and the name provider.
void CDataSocket_StaticInits();
