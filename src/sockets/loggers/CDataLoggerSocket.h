// A socket whose written frames end up as log text in an inner relay logger (at the data
// level, or the binary level 1 for writes of at least the size threshold); without an inner
// logger every frame is accepted and dropped.
//
// Threads: see CDataSocketLoggerHybrid.
#pragma once

#include "sockets/loggers/CDataSocketLoggerHybrid.h"

class CDataLoggerSocket : public CDataSocketLoggerHybrid {
public:
    CDataLoggerSocket(const CDataTraits& traits, CRelayLogLevel dataLevel, const char* name, CRelayLogLevel minimumLevel,
                      CRelayLogLevel maximumLevel, unsigned flags, int sizeThreshold,
                      const CCountedPtr<CRelayLogger>& inner)
        : CDataSocketLoggerHybrid(traits, dataLevel, name, minimumLevel, maximumLevel, flags, sizeThreshold,
                                  kInt64Unknown, kInt64Unknown, kInt64Unknown, kInt64Unknown),
          m_inner(inner) {}

    int WriteLogBytes(const char* source, CRelayLogLevel level, const char* bytes, int length) const override;
    CCountedPtr<CRelayLogger> GetSubLogger(CRelayLogChannel channel, const char* name, bool flag1,
                                           bool flag2) const override;
    void CrashWorthyError() const override;
    int ReadLogBytes(char* buffer, int size) const override;
    int MiscQuery(void* pointer, unsigned int selector, int value, void* result) override;

private:
    CCountedPtr<CRelayLogger> m_inner;
};
