// A sound push socket that passes writes on to a target through the forward hooks (the
// protocol of CDataForwardPushSocket). Without a target writes fail with 0x8C000005.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/sound/CSoundPushSocket.h"

class CSoundForwardPushSocket : public CSoundPushSocket {
public:
    CSoundForwardPushSocket(const CSoundTraits& traits, const CCountedPtr<CSoundPushSocket>& target);
    // Takes the target's sound traits; a null target throws 0x80004003.
    explicit CSoundForwardPushSocket(const CCountedPtr<CSoundPushSocket>& target);
    ~CSoundForwardPushSocket() override = default;

    void GetSocketDescription(CRelayBuffer& buffer) const override;
    void GetDescription(CRelayBuffer& buffer) const override;
    bool ChangeSoundDestination(const CCountedPtr<CSoundPushSocket>& destination) override;

    virtual const CCountedPtr<CSoundPushSocket>& GetTargetSocket() const { return m_target; }

protected:
    Int64 DoWrite(const CSocketWriteRequest& request) override;
    int32_t DoFlush(bool final) override;

    CCountedPtr<CSoundPushSocket> m_target;
};
