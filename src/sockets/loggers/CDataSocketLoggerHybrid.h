// At once a relay logger, a pull socket and a push socket: log text becomes frames written to
// its own push face, frames read from its own pull face become log text, and frames written to
// its push face become log text. CSocketLogger and CDataLoggerSocket give the faces their ends.
//
// Logging never throws into the caller: a failing socket below makes WriteLogBytes return the
// failure code, and the failure is counted.
//
// Threads: the thread that logs drives the sockets; positions are plain members, so one thread
// logs at a time.
#pragma once

#include "sockets/core/CDataPullSocket.h"
#include "sockets/core/CDataPushSocket.h"

#include "portable-core/relay/CRelayLogger.h"

#include <atomic>
#include <string>

class CDataSocketLoggerHybrid : public CRelayLogger, public CDataPullSocket, public CDataPushSocket {
protected:
    // Made only as a CSocketLogger or a CDataLoggerSocket (a bare hybrid's faces lead back into
    // itself). flags bit 0: prefix the source name; bit 1: prefix the level tag. A negative threshold
    // never switches written frames to the binary level. The name is copied.
    CDataSocketLoggerHybrid(const CDataTraits& traits, CRelayLogLevel dataLevel, const char* name,
                            CRelayLogLevel minimumLevel, CRelayLogLevel maximumLevel, unsigned flags,
                            int sizeThreshold, Int64 logWritePosition, Int64 logReadPosition, Int64 pushPosition,
                            Int64 pullPosition);

public:
    ~CDataSocketLoggerHybrid() override = default;

    // Returns the length (also for filtered text), or the failure of the socket below.
    int WriteLogBytes(const char* source, CRelayLogLevel level, const char* bytes, int length) const override;
    // The bytes of the whole frames read, 0 when none, or the failure of the socket below.
    int ReadLogBytes(char* buffer, int size) const override;
    // Query 1 stores the pull face into *(CCountedPtr<CDataPullSocket>*)pointer, query 0 the push
    // face into *(CCountedPtr<CDataPushSocket>*)pointer; both return 0. Others: -1.
    int MiscQuery(void* pointer, unsigned int selector, int value, void* result) override;
    // Writes the whole frames of text (a negative length: up to the terminator) to the push
    // face; 0 or the failure code.
    virtual int ForwardString(const char* text, int length) const;

    int GetFailureCount() const { return m_failures.load(); }
    const char* GetName() const { return m_hasName ? m_name.c_str() : nullptr; }

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override { return kInt64Unknown; }
    Int64 DoWrite(const CSocketWriteRequest& request) override;
    int32_t DoFlush(bool) override { return 0; }

    int32_t PushFrameSize() const { return CDataPushSocket::GetFrameSize(); }
    int32_t PullFrameSize() const { return CDataPullSocket::GetFrameSize(); }

private:
    Int64 m_pullPosition;
    Int64 m_pushPosition;
    mutable Int64 m_logReadPosition;
    mutable Int64 m_logWritePosition;
    CRelayLogLevel m_minimumLevel;
    CRelayLogLevel m_maximumLevel;
    CRelayLogLevel m_dataLevel;
    int32_t m_sizeThreshold;
    uint32_t m_flags;
    std::string m_name;
    bool m_hasName;
    mutable std::atomic<int32_t> m_failures{0};
};
