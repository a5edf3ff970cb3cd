// Hands every read on with an explicit stream position: the request's own when it has one (the
// socket then continues from it), else the socket's running position.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/sound/CSoundForwardPullSocket.h"

class CSoundReRandomizerPullSocket : public CSoundForwardPullSocket {
public:
    // A null target throws 0x80004003.
    explicit CSoundReRandomizerPullSocket(const CCountedPtr<CSoundPullSocket>& target, Int64 position = 0);

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;

private:
    Int64 m_position;
};
