// A stream seen through another frame size: n frames of this socket (s bytes each) are
// n * s / t frames of the socket behind it (t bytes each). Counts and positions that do not
// come out in whole frames fail with 0x8C000004. CFrameSizeChangerPushSocket is the write side.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/core/CDataPullSocket.h"
#include "sockets/core/CDataPushSocket.h"

class CFrameSizeChangerPullSocket : public CDataPullSocket {
public:
    // A null source throws 0x80004003.
    CFrameSizeChangerPullSocket(const CDataTraits& traits, const CCountedPtr<CDataPullSocket>& source);

    // count * s / t and position * s / t (kInt64Unknown stays); 0x8C000004 (unchanged) when not
    // whole; both 0 when t is 0.
    int32_t ConvertToInputScale(Int64& count, Int64& position) const;
    // n * t / s (kInt64Unknown stays); 0x8C000004 (unchanged) when not whole; 0 when s is 0.
    int32_t ConvertToOutputScale(Int64& n) const;

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override;

private:
    CCountedPtr<CDataPullSocket> m_source;
};

class CFrameSizeChangerPushSocket : public CDataPushSocket {
public:
    // A null target throws 0x80004003.
    CFrameSizeChangerPushSocket(const CDataTraits& traits, const CCountedPtr<CDataPushSocket>& target);

protected:
    Int64 DoWrite(const CSocketWriteRequest& request) override;
    // The target's Flush; 0.
    int32_t DoFlush(bool final) override;

private:
    CCountedPtr<CDataPushSocket> m_target;
};
