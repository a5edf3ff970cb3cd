// Puts the time of day and a level tag in front of every text line and passes the line on to
// an inner logger; binary (level 1) and lower levels pass through unchanged.
//
// Threads: any thread; the inner logger is held in one word swapped atomically, so it may be
// replaced while other threads log.
#pragma once

#include "portable-core/relay/CRelayLogger.h"

#include <atomic>
#include <cstdint>

class CTimestampedLogger : public CRelayLogger {
public:
    // style 0: no tags; 1: "WARNING: " and "ERROR: "; 2: also "V: " and "I: ".
    CTimestampedLogger(const CCountedPtr<CRelayLogger>& inner, uint32_t style);
    ~CTimestampedLogger() override;

    void SetInnerLogger(const CCountedPtr<CRelayLogger>& inner);

    // Returns the length of the text without its trailing line ends (0 for line ends alone).
    int WriteLogBytes(const char* source, CRelayLogLevel level, const char* bytes, int length) const override;
    CCountedPtr<CRelayLogger> GetSubLogger(CRelayLogChannel channel, const char* name, bool flag1,
                                           bool flag2) const override;
    void CrashWorthyError() const override;
    int ReadLogBytes(char* buffer, int size) const override;
    int MiscQuery(void* pointer, unsigned int selector, int value, void* result) override;

private:
    CCountedPtr<CRelayLogger> TakeInner() const;

    mutable std::atomic<uintptr_t> m_inner{0};  // a counted CRelayLogger*, or 1 while taken
    uint32_t m_style;
};
