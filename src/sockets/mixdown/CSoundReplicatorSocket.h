// Turns a mono stream into N channels by copying every sample into each channel. Reads the
// mono frames straight into the caller's buffer and expands them in place from the end.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/sound/CSoundPullSocket.h"

class CSoundReplicatorSocket : public CSoundPullSocket {
public:
    // Throws 0x80004003 on a null source, 0x8C000004 when the source is not mono or channels < 1.
    CSoundReplicatorSocket(const CCountedPtr<CSoundPullSocket>& source, int channels);
    ~CSoundReplicatorSocket() override;

    // Output frame i holds `channels` copies of input sample i. Backwards works in place
    // (output == input). Return the frames done.
    static int ReplicateBuffer(void* output, const void* input, int sampleSize, int channels, int frames,
                               bool backwards);
    static int ReplicateFast(void* output, const void* input, int sampleSize, int channels, int frames,
                             bool backwards);
    static int ReplicateSlow(void* output, const void* input, int sampleSize, int channels, int frames,
                             bool backwards);

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override;

private:
    CCountedPtr<CSoundPullSocket> m_source;
};
