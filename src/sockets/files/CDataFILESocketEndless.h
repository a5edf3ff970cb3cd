// A stdio socket whose positioned reads wrap around a loop length; reads without a position
// end at the end of the file like any stdio read.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/files/CDataFILESocket.h"

class CDataFILESocketEndless : public CDataFILESocket {
public:
    // loopLength 0 or less: no wrapping.
    CDataFILESocketEndless(FILE* file, bool owned, int frameSize, bool flushEachWrite, Int64 loopLength)
        : CDataFILESocket(file, owned, frameSize, flushEachWrite), m_loopLength(loopLength) {}

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override { return kInt64Unknown; }

private:
    Int64 m_loopLength;
};
