// Sound frames written as raw sample bytes into a byte stream after a data offset; the mirror
// of CSoundFileInputSocket.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/sound/CSoundPushSocket.h"

class CSoundFileOutputSocket : public CSoundPushSocket {
public:
    CSoundFileOutputSocket(const CCountedPtr<CDataPushSocket>& destination, const CSoundTraits& traits,
                           Int64 dataOffset)
        : CSoundPushSocket(traits), m_destination(destination), m_dataOffset(dataOffset) {}
    ~CSoundFileOutputSocket() override;

    Int64 GetPosition() const { return m_position; }

protected:
    Int64 DoWrite(const CSocketWriteRequest& request) override;
    int32_t DoFlush(bool final) override;

    CCountedPtr<CDataPushSocket> m_destination;
    Int64 m_dataOffset;
    Int64 m_position = 0;
};
