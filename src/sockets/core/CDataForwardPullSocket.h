// A pull socket that passes every read on to a target and lets a derived class watch or veto
// it through the forward hooks: ForwardBegin, the target's Read, ForwardAcquired, then a peek
// at the frames read (which can cut the count or fail the read), then ForwardEnd. Takes its
// traits from the target given at construction (null: throws 0x80004003). Without a target
// reads fail with 0x8C000005.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/core/CDataPullSocket.h"

class CDataForwardPullSocket : public CDataPullSocket {
public:
    explicit CDataForwardPullSocket(const CCountedPtr<CDataPullSocket>& target);
    ~CDataForwardPullSocket() override = default;

    void GetSocketDescription(CRelayBuffer& buffer) const override;
    void GetDescription(CRelayBuffer& buffer) const override;
    // Null drops the target; a socket of other traits is refused (false).
    bool ChangeDataSource(const CCountedPtr<CDataPullSocket>& source) override;

    virtual const CCountedPtr<CDataPullSocket>& GetTargetSocket() const { return m_target; }

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override;

private:
    CCountedPtr<CDataPullSocket> m_target;
};
