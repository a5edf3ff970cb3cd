// Writes sound into a byte stream behind a 44-byte WAV header; the header is (re)written on
// every flush and when the socket is destroyed, and after every write when asked.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/soundfile/CSoundFileOutputSocket.h"

class CWAVSoundOutputSocket : public CSoundFileOutputSocket {
public:
    // Sample types 2, 3, 5 (and their swapped forms 14, 15, 17, taken as 2, 3, 5); any other
    // throws 0x8C000004. Writes nothing yet.
    CWAVSoundOutputSocket(const CCountedPtr<CDataPushSocket>& destination, const CSoundTraits& traits,
                          bool headerOnEveryWrite);
    ~CWAVSoundOutputSocket() override;

    static constexpr int32_t kHeaderSize = 44;

    Int64 GetHighestPosition() const { return m_highestPosition; }

protected:
    Int64 DoWrite(const CSocketWriteRequest& request) override;
    // Rewrites the header (throws the destination's failure), then flushes the destination.
    int32_t DoFlush(bool final) override;

private:
    Int64 m_highestPosition = 0;
    bool m_headerOnEveryWrite;
};
