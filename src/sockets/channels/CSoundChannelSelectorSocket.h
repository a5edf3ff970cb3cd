// Picks a list of channels (by index, repeats allowed) out of a pull source. One selected
// channel is read straight into the caller's buffer; several go through planes (one per
// distinct source channel) and the interleaver, in chunks of at most n frames.
//
// Threads: see CDataSocket; ChangeChannel and ChangeSoundSource on the driving thread.
#pragma once

#include "sockets/channels/CSoundChannelDeinterleaver.h"

class CSoundChannelSelectorSocket : public CSoundPullSocket {
public:
    // count indices into the source's channels. Refused before anything is copied: a null
    // source (0x80004003), a count outside 1 to 64, a source of more than 64 channels, an index
    // outside the source's channels (0x8C000004).
    CSoundChannelSelectorSocket(const CCountedPtr<CSoundPullSocket>& source, int count, const int* indices, Int64 n);
    ~CSoundChannelSelectorSocket() override;

    // Output outputIndex takes source channel sourceChannel from the next read on; an index
    // out of range throws 0x8C000004.
    void ChangeChannel(int sourceChannel, int outputIndex);
    // False (nothing changed) for a null source, another rate or sample type, more than 64
    // channels, or a source lacking a selected channel.
    bool ChangeSoundSource(const CCountedPtr<CSoundPullSocket>& source) override;
    int GetSelectedChannel(int outputIndex) const { return m_selection[outputIndex]; }

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override;

private:
    CCountedPtr<CSoundChannelDeinterleaver> m_deinterleaver;
    CCountedPtr<CSoundChannelInterleaver> m_interleaver;
    int m_selection[kMaxSoundChannels] = {};
    Int64 m_chunk;
    CFrameArray m_planes;
};
