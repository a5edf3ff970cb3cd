// A push socket that passes every write on to a target, after a peek through the forward
// hooks that can veto it or cut it. Takes its traits from the target given at construction
// (null: throws 0x80004003). Without a target writes and flushes fail with 0x8C000005.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/core/CDataPushSocket.h"

class CDataForwardPushSocket : public CDataPushSocket {
public:
    explicit CDataForwardPushSocket(const CCountedPtr<CDataPushSocket>& target);
    ~CDataForwardPushSocket() override = default;

    void GetSocketDescription(CRelayBuffer& buffer) const override;
    void GetDescription(CRelayBuffer& buffer) const override;
    // Null drops the target; a socket of other traits is refused (false).
    bool ChangeDataDestination(const CCountedPtr<CDataPushSocket>& destination) override;

    virtual const CCountedPtr<CDataPushSocket>& GetTargetSocket() const { return m_target; }

protected:
    Int64 DoWrite(const CSocketWriteRequest& request) override;
    // The target's Flush (its result is not passed on) and 0.
    int32_t DoFlush(bool final) override;

private:
    CCountedPtr<CDataPushSocket> m_target;
};
