// The sound form of the forwarding pump: runs a target pump's loop with itself as the hook
// socket, so that a derived class watches and steers every step. Its sound traits are the
// target's (a sound pump's), else its destination's or source's when those are sound sockets.
//
// Threads: as CDataPumpSocket.
#pragma once

#include "sockets/pump/CSoundPumpSocket.h"

class CSoundForwardPumpSocket : public CSoundPumpSocket {
public:
    // A null target throws 0x80004003.
    explicit CSoundForwardPumpSocket(const CCountedPtr<CDataPumpSocket>& target);
    ~CSoundForwardPumpSocket() override;

    void GetSocketDescription(CRelayBuffer& buffer) const override;
    void GetDescription(CRelayBuffer& buffer) const override;
    // The target's RunWithForwards with this pump as the hook; 0x8C000005 without a target.
    Int64 Run(const CSocketRequest& request, Int64 startPosition) override;

    virtual const CCountedPtr<CDataPumpSocket>& GetTargetSocket() const { return m_target; }

private:
    CCountedPtr<CDataPumpSocket> m_target;
};
