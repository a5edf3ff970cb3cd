// Raw frames read strictly in sequence from a CoreFoundation read stream.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/core/CDataPullSocket.h"

typedef struct CFReadStreamImpl* CFReadStreamRef;

class CCFStreamPullSocket : public CDataPullSocket {
public:
    // frameCount: what GetFrameCount reports (may be kInt64Unknown). The stream is never
    // released; it is closed on destruction when closeOnDestroy.
    CCFStreamPullSocket(CFReadStreamRef stream, int frameSize, Int64 frameCount, bool closeOnDestroy)
        : CDataPullSocket(CDataTraits::Raw(frameSize)), m_frameCount(frameCount), m_stream(stream),
          m_closeOnDestroy(closeOnDestroy) {}
    ~CCFStreamPullSocket() override;

    Int64 GetPosition() const { return m_position; }

protected:
    // A position other than the stream's own fails with 0x8C000004.
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override { return m_frameCount; }

private:
    Int64 m_frameCount;
    Int64 m_position = 0;
    CFReadStreamRef m_stream;
    bool m_closeOnDestroy;
};
