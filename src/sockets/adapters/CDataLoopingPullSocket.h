// Repeats a section [loop start, loop end) of a source: reads run on from the source position
// and wrap back into the section; the socket ends at its total length (kInt64Unknown: never).
// A loop end of kInt64Unknown means the source's frame count.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/core/CDataPullSocket.h"

class CDataLoopingPullSocket : public CDataPullSocket {
public:
    // A null source throws 0x80004003.
    CDataLoopingPullSocket(const CCountedPtr<CDataPullSocket>& source, Int64 loopStart, Int64 loopEnd,
                           Int64 totalLength, Int64 sourcePosition = 0, Int64 outputPosition = 0);

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override { return m_totalLength; }

private:
    CCountedPtr<CDataPullSocket> m_source;
    Int64 m_loopStart;
    Int64 m_sourcePosition;
    Int64 m_outputPosition;
    Int64 m_loopEnd;
    Int64 m_totalLength;
};
