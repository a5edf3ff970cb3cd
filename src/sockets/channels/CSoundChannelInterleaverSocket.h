// Joins mono pull sources into one stream, one channel per source, in steps of at most n
// frames; a step delivers only as many frames as its shortest source, and a short step ends
// the read.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/channels/CSoundChannelDeinterleaver.h"

#include <vector>

class CSoundChannelInterleaverSocket : public CSoundPullSocket {
public:
    // Refused: no or more than 64 sources, a null source (0x80004003), a source that is not
    // mono or differs from the first in rate or sample type (0x8C000004).
    CSoundChannelInterleaverSocket(int count, const CCountedPtr<CSoundPullSocket>* sources, Int64 n);
    ~CSoundChannelInterleaverSocket() override;

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    // The first source's frame count.
    Int64 DoGetFrameCount() const override;

private:
    std::vector<CCountedPtr<CSoundPullSocket>> m_sources;
    CCountedPtr<CSoundChannelInterleaver> m_interleaver;
    Int64 m_chunk;
    CFrameArray m_planes;
};
