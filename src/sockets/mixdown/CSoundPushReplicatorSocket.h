// Accepts mono frames and writes them to an N-channel destination with every sample copied
// into each channel, in passes of at most the work buffer's frames.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/data/CFrameArray.h"
#include "sockets/sound/CSoundPushSocket.h"

class CSoundPushReplicatorSocket : public CSoundPushSocket {
public:
    // Throws 0x80004003 on a null destination, 0x8C000004 when n < 1.
    CSoundPushReplicatorSocket(const CCountedPtr<CSoundPushSocket>& destination, Int64 n);
    ~CSoundPushReplicatorSocket() override;

protected:
    Int64 DoWrite(const CSocketWriteRequest& request) override;
    int32_t DoFlush(bool block) override;

private:
    CCountedPtr<CSoundPushSocket> m_destination;
    CFrameArray m_work;
    Int64 m_position = 0;
};
