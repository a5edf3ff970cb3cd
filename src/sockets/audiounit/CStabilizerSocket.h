// Pre-rolls its source after a jump in position: before the frames asked for, up to `priming`
// frames that lead to them are read and dropped, so that a unit with latency or state has
// settled by the time the reader's frames come out of it.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/data/CFrameArray.h"
#include "sockets/sound/CSoundPullSocket.h"

class CStabilizerSocket : public CSoundPullSocket {
public:
    // A null source throws 0x80004003.
    CStabilizerSocket(const CCountedPtr<CSoundPullSocket>& source, Int64 primingFrames);
    ~CStabilizerSocket() override;

    Int64 GetPrimingFrames() const { return m_primingFrames; }

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override;

private:
    CCountedPtr<CSoundPullSocket> m_source;
    CFrameArray m_scratch;
    Int64 m_primingFrames;
    Int64 m_expectedPosition = 0;
};
