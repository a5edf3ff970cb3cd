// A sound pull socket that passes reads on to a target through the forward hooks (the protocol
// of CDataForwardPullSocket). Without a target reads fail with 0x8C000005.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/sound/CSoundPullSocket.h"

class CSoundForwardPullSocket : public CSoundPullSocket {
public:
    CSoundForwardPullSocket(const CSoundTraits& traits, const CCountedPtr<CSoundPullSocket>& target);
    // Takes the target's sound traits; a null target throws 0x80004003.
    explicit CSoundForwardPullSocket(const CCountedPtr<CSoundPullSocket>& target);
    ~CSoundForwardPullSocket() override = default;

    void GetSocketDescription(CRelayBuffer& buffer) const override;
    void GetDescription(CRelayBuffer& buffer) const override;
    // Null: false. Otherwise the new target, whose type, channels and rate this socket takes.
    bool ChangeSoundSource(const CCountedPtr<CSoundPullSocket>& source) override;

    virtual const CCountedPtr<CSoundPullSocket>& GetTargetSocket() const { return m_target; }

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override;

    CCountedPtr<CSoundPullSocket> m_target;
};
