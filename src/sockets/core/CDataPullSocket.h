// A socket that delivers frames: consumers call Read; a pull socket implements DoRead (and
// DoGetFrameCount when it knows its length). Every DoRead ends with the request's Emit.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/core/CDataSocket.h"

class CDataPushSocket;
class CDataPumpSocket;

class CDataPullSocket : public CDataSocket {
public:
    explicit CDataPullSocket(const CDataTraits& traits) : CDataSocket(traits) {}
    ~CDataPullSocket() override = default;

    void GetDescription(CRelayBuffer& buffer) const override;

    // Empties the request's side-band list, then DoRead.
    virtual Int64 Read(const CSocketReadRequest& request);
    // The stream's length in frames, or kInt64Unknown.
    virtual Int64 GetFrameCount() const;
    // Replaces the source; the base answers false (not supported).
    virtual bool ChangeDataSource(const CCountedPtr<CDataPullSocket>& source);
    // A new pump from this socket to destination, or null when it cannot be made (the code is
    // dropped). The last flag has no effect here.
    virtual CCountedPtr<CDataPumpSocket> MakePump(const CCountedPtr<CDataPushSocket>& destination, Int64 iterationSize,
                                                  Progress* progress, bool clearAfterWrite, const char* name,
                                                  bool flag);
    // Makes a pump, runs it on the request from startPosition and releases it; without a pump
    // the request fails with 0x8C000005.
    virtual Int64 PumpDataTo(const CCountedPtr<CDataPushSocket>& destination, const CSocketRequest& request,
                             Int64 startPosition, Int64 iterationSize, Progress* progress, bool clearAfterWrite,
                             const char* name);

protected:
    // Base: 0x80004001, nothing read.
    virtual Int64 DoRead(const CSocketReadRequest& request);
    // Base: kInt64Unknown.
    virtual Int64 DoGetFrameCount() const;
};
