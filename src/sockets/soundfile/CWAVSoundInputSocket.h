// Reads the sound of a canonical 44-byte WAV (RIFF, integer PCM) byte stream; the header is
// parsed when the socket is built and refused with -2053 when it does not hold together.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/soundfile/CSoundFileInputSocket.h"

class CWAVSoundInputSocket : public CSoundFileInputSocket {
public:
    // source: a byte stream (frame size 1); null or another frame size throws 0x8C000004.
    explicit CWAVSoundInputSocket(const CCountedPtr<CDataPullSocket>& source);

    static constexpr int32_t kHeaderSize = 44;
    static constexpr int32_t kBadHeader = -2053;

private:
    void ParseHeader();
};
