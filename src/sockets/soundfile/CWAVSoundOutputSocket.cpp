/*
 * Writes integer PCM behind a 44-byte WAV header that is produced only by flushing. The
 * constructor writes nothing; sound goes through the base class to positions after the header, and
 * the highest position reached supplies the data size. Flushing happens on request, after every
 * write if so configured, and on destruction.
 */
#include "sockets/soundfile/CWAVSoundOutputSocket.h"

#include "sockets/core/SocketResults.h"

#include <algorithm>
#include <cstring>

namespace {

void PutLe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void PutLe16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Ids 14, 15 and 17 become 2, 3 and 5, and ids outside these six throw. No samples are converted
// here, so writers must follow the socket's resulting traits, not the ones passed in.
CSoundTraits WavTraits(const CSoundTraits& traits)
{
    CSoundTraits out = traits;
    switch (traits.GetSampleType().GetId()) {
    case 2: case 3: case 5: break;
    case 14: out.SetSampleType(CSampleType(2)); break;
    case 15: out.SetSampleType(CSampleType(3)); break;
    case 17: out.SetSampleType(CSampleType(5)); break;
    default: NPLThrow(kSocketParameterError);
    }
    return out;
}

}  // namespace

CWAVSoundOutputSocket::CWAVSoundOutputSocket(const CCountedPtr<CDataPushSocket>& destination,
                                             const CSoundTraits& traits, bool headerOnEveryWrite)
    : CSoundFileOutputSocket(destination, WavTraits(traits), kHeaderSize), m_headerOnEveryWrite(headerOnEveryWrite)
{
}

CWAVSoundOutputSocket::~CWAVSoundOutputSocket()
{
    try {
        // The base destructor's flush writes no header, so the final sizes have to go out from
        // here.
        Flush(true);
    } catch (...) {
    }
}

Int64 CWAVSoundOutputSocket::DoWrite(const CSocketWriteRequest& request)
{
    const Int64 done = CSoundFileOutputSocket::DoWrite(request);
    // Taken as a maximum so that seeking back to overwrite earlier frames does not shrink the data
    // size.
    m_highestPosition = std::max(m_highestPosition, m_position);
    if (m_headerOnEveryWrite)
        Flush(false);
    return done;
}

int32_t CWAVSoundOutputSocket::DoFlush(bool final)
{
    if (!m_destination)
        return kSocketStateError;
    // The constructor leaves the destination's frame size unchecked; the header is laid out in
    // bytes, so it is enforced here.
    if (m_destination->GetFrameSize() != 1)
        NPLThrow(kSocketParameterError);
    const uint64_t bits = static_cast<uint64_t>(GetSampleType().GetSize()) * 8;
    const uint64_t channels = static_cast<uint64_t>(GetChannels());
    const uint64_t rate = static_cast<uint64_t>(std::max(0, GetSampleRate()));
    // A stream past 4 GB keeps the largest sizes the fields hold instead of wrapping.
    const uint64_t dataSize = std::min<uint64_t>(static_cast<uint64_t>(CDataPushSocket::GetFrameSize()) *
                                                     static_cast<uint64_t>(m_highestPosition),
                                                 0xFFFFFFFFu - 36);
    uint8_t h[kHeaderSize];
    std::memcpy(h, "RIFF", 4);
    // Covers the 36 header bytes after this field plus the data: 1000 frames of 4 bytes give 4036.
    PutLe32(h + 4, static_cast<uint32_t>(dataSize + 36));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLe32(h + 16, 16);
    PutLe16(h + 20, 1);
    PutLe16(h + 22, static_cast<uint32_t>(channels));
    PutLe32(h + 24, static_cast<uint32_t>(rate));
    // CWAVSoundInputSocket recomputes this rate and the block size and refuses a mismatch, so the
    // formulas must agree. For 16 bits, 2 channels and 48000 they give 192000 and 4.
    PutLe32(h + 28, static_cast<uint32_t>((bits * channels * rate) >> 3));
    PutLe16(h + 32, static_cast<uint32_t>((bits * channels) >> 3));
    PutLe16(h + 34, static_cast<uint32_t>(bits));
    std::memcpy(h + 36, "data", 4);
    PutLe32(h + 40, static_cast<uint32_t>(dataSize));
    CSidebandList bands;
    const CSocketWriteRequest header(CFramePointer(CDataTraits::Raw(1), h), kHeaderSize, &bands, 0x800F, 0);
    m_destination->Write(header);
    // Follows the header write so that the flush covers the new header too.
    m_destination->Flush(final);
    return 0;
}
