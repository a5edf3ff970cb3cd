// A socket that takes frames: producers call Write and Flush; a push socket implements DoWrite
// and DoFlush. Every DoWrite ends with the request's Emit.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/core/CDataSocket.h"

class CDataPushSocket : public CDataSocket {
public:
    explicit CDataPushSocket(const CDataTraits& traits) : CDataSocket(traits) {}
    ~CDataPushSocket() override = default;

    void GetDescription(CRelayBuffer& buffer) const override;

    virtual Int64 Write(const CSocketWriteRequest& request);
    // final: a destination that holds frames back drains them. Pumps pass false.
    virtual int32_t Flush(bool final);
    // Replaces the destination; the base answers false.
    virtual bool ChangeDataDestination(const CCountedPtr<CDataPushSocket>& destination);

protected:
    // Base: 0x80004001, nothing written.
    virtual Int64 DoWrite(const CSocketWriteRequest& request);
    // Base: 0x80004001.
    virtual int32_t DoFlush(bool final);
};
