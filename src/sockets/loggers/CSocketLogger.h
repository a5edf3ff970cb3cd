// A logger that writes its text as frames into a destination push socket and reads text back
// from a source pull socket.
//
// Threads: see CDataSocketLoggerHybrid.
#pragma once

#include "sockets/loggers/CDataSocketLoggerHybrid.h"

class CSocketLogger : public CDataSocketLoggerHybrid {
public:
    CSocketLogger(const CDataTraits& traits, CRelayLogLevel dataLevel, const char* name, CRelayLogLevel minimumLevel,
                  CRelayLogLevel maximumLevel, unsigned flags, int sizeThreshold,
                  const CCountedPtr<CDataPushSocket>& destination, const CCountedPtr<CDataPullSocket>& source)
        : CDataSocketLoggerHybrid(traits, dataLevel, name, minimumLevel, maximumLevel, flags, sizeThreshold,
                                  kInt64Unknown, kInt64Unknown, kInt64Unknown, kInt64Unknown),
          m_destination(destination), m_source(source) {}
    ~CSocketLogger() override;

protected:
    // Without a source (or destination), 0x8C000005; a socket of another frame size, 0x8C000004.
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override;
    Int64 DoWrite(const CSocketWriteRequest& request) override;
    int32_t DoFlush(bool final) override;

private:
    CCountedPtr<CDataPushSocket> m_destination;
    CCountedPtr<CDataPullSocket> m_source;
};
