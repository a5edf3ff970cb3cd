// Raw frames written strictly in sequence to a CoreFoundation write stream. A stream that
// takes 0 bytes is tried again every 10 ms until the request's deadline (one second when it
// has none); the write then ends with the frames written so far and 0x8C000003.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/core/CDataPushSocket.h"

typedef struct CFWriteStreamImpl* CFWriteStreamRef;

class CCFStreamPushSocket : public CDataPushSocket {
public:
    // The stream is never released; it is closed on destruction when closeOnDestroy.
    CCFStreamPushSocket(CFWriteStreamRef stream, int frameSize, bool closeOnDestroy)
        : CDataPushSocket(CDataTraits::Raw(frameSize)), m_stream(stream), m_closeOnDestroy(closeOnDestroy) {}
    ~CCFStreamPushSocket() override;

    Int64 GetPosition() const { return m_position; }

protected:
    Int64 DoWrite(const CSocketWriteRequest& request) override;
    int32_t DoFlush(bool) override { return 0; }

private:
    Int64 m_position = 0;
    CFWriteStreamRef m_stream;
    bool m_closeOnDestroy;
};
