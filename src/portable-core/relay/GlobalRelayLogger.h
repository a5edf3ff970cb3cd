// The relay logger that writes into the debug log under module "CRelayLogger". One instance lives
// in static storage whose state word doubles as its reference count: 0 no object, 1 being made
// or destroyed, n >= 2 alive with n - 1 references. It is made on first use, destroyed in place
// by its last release, and made again on the next use.
//
// Threads: Acquire and the reference operations from any thread; creation and destruction are
// serialised by the busy state, during which other users poll.
#pragma once

#include "portable-core/relay/CRelayLogger.h"

class GlobalRelayLogger : public CRelayLogger {
public:
    GlobalRelayLogger() = default;

    // One reference to the singleton (made when needed); empty when it cannot be made.
    static CCountedPtr<CRelayLogger> Acquire();

    // Levels 2 to 5 become debug-log lines (verbose to debug, error to error); others are
    // ignored. Returns the length.
    int WriteLogBytes(const char* tag, CRelayLogLevel level, const char* bytes, int length) const override;
    void CrashWorthyError() const override;

    uint32_t rc_Ref() const noexcept override;
    uint32_t rc_Unref() const noexcept override;
    uint32_t rc_GetRefCount() const override;
    SafeVarRecord* rc_GetSafeVarRecord() const override;
};
