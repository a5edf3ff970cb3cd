// Accepts frames of several channels and writes their mono mix (the average of all channels)
// to a mono destination, in passes of at most the work buffer's frames.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/data/CFrameArray.h"
#include "sockets/sound/CSoundPushSocket.h"

class CSoundPushMixdownSocket : public CSoundPushSocket {
public:
    // destination accepts this socket's working type in mono; channels is the count written
    // in. Throws 0x80004003 on a null destination, 0x8C000004 on channels or workFrames < 1.
    CSoundPushMixdownSocket(const CCountedPtr<CSoundPushSocket>& destination, int channels, Int64 workFrames);
    ~CSoundPushMixdownSocket() override;

    // int16 for a native int16 destination, float otherwise; the given channel count.
    static CSoundTraits AdaptedTraits(const CSoundTraits& traits, int channels);

protected:
    Int64 DoWrite(const CSocketWriteRequest& request) override;
    int32_t DoFlush(bool block) override;

private:
    CCountedPtr<CSoundPushSocket> m_destination;
    CFrameArray m_work;
    Int64 m_position = 0;
};
