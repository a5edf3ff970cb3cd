// Companions of the channel sockets: the deinterleaver reads a source through a buffer of its
// own and spreads its channels into separate planes; the interleaver weaves planes into
// interleaved frames. Both run the block kernels of USoundLoops.
//
// Threads: the thread that drives the owning socket.
#pragma once

#include "sockets/core/CSocketRequest.h"
#include "sockets/data/CFrameArray.h"
#include "sockets/sound/CSoundPullSocket.h"

constexpr int kMaxSoundChannels = 64;

class CSoundChannelDeinterleaver : public CDataTraits, public virtual CCountedObject {
public:
    // A null source throws 0x80004003; n < 1 counts as 1.
    CSoundChannelDeinterleaver(const CCountedPtr<CSoundPullSocket>& source, Int64 n);
    ~CSoundChannelDeinterleaver() override = default;

    // Reads the request's frames from the source (at its position, kInt64Default read as
    // unknown) and writes source channel j of every frame to destinations[j], advancing it; a
    // null destination drops its channel. Side bands go to the request's list. A source outside
    // 1 to 64 channels fails the request with 0x8C000004. Ends with the request's Emit.
    virtual Int64 DeinterleavedRead(const CSocketRequest& request, void* const* destinations);
    virtual CCountedPtr<CSoundPullSocket> GetSource() const { return m_source; }

private:
    CCountedPtr<CSoundPullSocket> m_source;
    CFrameArray m_buffer;
};

class CSoundChannelInterleaver : public CSoundTraits, public CDataTraits, public virtual CCountedObject {
public:
    explicit CSoundChannelInterleaver(const CSoundTraits& traits);
    ~CSoundChannelInterleaver() override = default;

    // Writes frames interleaved frames to destination, channel i from planes[i].
    virtual void Interleave(const CFramePointer& destination, void* const* planes, Int64 frames) const;
};
