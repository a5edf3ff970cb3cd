// A source of cleared frames: every read is filled completely with cleared frames, whatever
// the frame count it reports.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/core/CDataPullSocket.h"

class CDataZeroPullSocket : public CDataPullSocket {
public:
    CDataZeroPullSocket(const CDataTraits& traits, Int64 frameCount) : CDataPullSocket(traits), m_frameCount(frameCount) {}

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override { return m_frameCount; }

private:
    Int64 m_frameCount;
};
