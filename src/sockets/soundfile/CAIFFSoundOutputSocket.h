// Writes sound into a byte stream behind a 98-byte AIFF-C header, in the sample type it is
// given (the compression code and the endianness atom tell the reader the layout). A header
// for 0 frames is written at once; it is rewritten on every flush and on destruction.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/soundfile/CSoundFileOutputSocket.h"

class CAIFFSoundOutputSocket : public CSoundFileOutputSocket {
public:
    // destination: a byte stream (frame size 1), else throws 0x8C000004; a sample type
    // without an AIFF-C code throws -2053.
    CAIFFSoundOutputSocket(const CCountedPtr<CDataPushSocket>& destination, const CSoundTraits& traits,
                           bool headerOnEveryWrite);
    ~CAIFFSoundOutputSocket() override;

    static constexpr int32_t kHeaderSize = 98;

    // The 80-bit big-endian extended form of rate (10 bytes).
    static void WriteExtended(double rate, uint8_t* out);

    Int64 GetHighestPosition() const { return m_highestPosition; }

protected:
    Int64 DoWrite(const CSocketWriteRequest& request) override;
    int32_t DoFlush(bool final) override;

private:
    Int64 m_highestPosition = 0;
    bool m_headerOnEveryWrite;
};
