// Mixes a multi-channel stream down to mono: each output sample is the average of all channels
// of its frame. Reads the source in passes of at most the work buffer's frames.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/data/CFrameArray.h"
#include "sockets/sound/CSoundPullSocket.h"

class CSoundMixdownSocket : public CSoundPullSocket {
public:
    // source delivers its channels in this socket's working type; workFrames (at least 1) is
    // the size of a pass. Throws 0x80004003 on a null source, 0x8C000004 on a bad size.
    CSoundMixdownSocket(const CCountedPtr<CSoundPullSocket>& source, Int64 workFrames);
    ~CSoundMixdownSocket() override;

    // int16 for int16 and swapped int16 input, float otherwise; one channel when mono is set.
    static CSoundTraits AdaptedTraits(const CSoundTraits& traits, bool mono);
    // Averages the channels of each input frame into one output sample (int16 rounded half up,
    // swapped int16 written native). Returns the frames written: 0 for other sample types.
    static int MixdownBuffer(void* output, const void* input, const CSampleType& type, int channels, int frames);

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override;

private:
    CCountedPtr<CSoundPullSocket> m_source;
    CFrameArray m_work;
};
