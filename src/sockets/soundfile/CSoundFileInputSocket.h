// Sound frames read as raw sample bytes from a byte stream after a data offset; a sound frame
// is k stream frames (k = own frame size / stream frame size).
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/sound/CSoundPullSocket.h"

class CSoundFileInputSocket : public CSoundPullSocket {
public:
    // frameCount 0: the count is derived from the source. Any other count bounds every read.
    CSoundFileInputSocket(const CCountedPtr<CDataPullSocket>& source, const CSoundTraits& traits, Int64 frameCount,
                          Int64 dataOffset)
        : CSoundPullSocket(traits),
          m_source(source),
          m_frameCount(frameCount),
          m_dataOffset(dataOffset),
          m_countFromSource(frameCount == 0)
    {
    }

    Int64 GetPosition() const { return m_position; }

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override;

    CCountedPtr<CDataPullSocket> m_source;
    Int64 m_frameCount;
    Int64 m_dataOffset;
    Int64 m_position = 0;
    // True: the stream's own length decides (m_frameCount is unused); false: m_frameCount frames,
    // which may be 0, and no read goes past them.
    bool m_countFromSource;
};
