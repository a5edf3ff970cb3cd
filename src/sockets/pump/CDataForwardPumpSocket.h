// A pump that runs another pump's loop with itself as the hook socket, so that a derived class
// watches and steers every step through the forward hooks. Built from the target's source,
// destination, iteration size, progress object and clear flag (null target: 0x80004003).
//
// Threads: as CDataPumpSocket.
#pragma once

#include "sockets/pump/CDataPumpSocket.h"

class CDataForwardPumpSocket : public CDataPumpSocket {
public:
    explicit CDataForwardPumpSocket(const CCountedPtr<CDataPumpSocket>& target);
    ~CDataForwardPumpSocket() override;

    void GetSocketDescription(CRelayBuffer& buffer) const override;
    void GetDescription(CRelayBuffer& buffer) const override;
    // The target's RunWithForwards with this pump as the hook; 0x8C000005 without a target.
    Int64 Run(const CSocketRequest& request, Int64 startPosition) override;

    virtual const CCountedPtr<CDataPumpSocket>& GetTargetSocket() const { return m_target; }

private:
    CCountedPtr<CDataPumpSocket> m_target;
};
