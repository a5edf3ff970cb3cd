#include "sockets/soundfile/CWAVSoundInputSocket.h"

#include "sockets/core/SocketResults.h"

#include <cstring>

namespace {

uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t Le16(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

const CCountedPtr<CDataPullSocket>& ByteStream(const CCountedPtr<CDataPullSocket>& source)
{
    if (!source || source->GetFrameSize() != 1)
        NPLThrow(kSocketParameterError);
    return source;
}

void Refuse()
{
    NPLThrow(CWAVSoundInputSocket::kBadHeader);
}

}  // namespace

CWAVSoundInputSocket::CWAVSoundInputSocket(const CCountedPtr<CDataPullSocket>& source)
    : CSoundFileInputSocket(ByteStream(source), CSoundTraits(), 0, kHeaderSize)
{
    ParseHeader();
}

// Every size is an unsigned 32-bit field checked in 64-bit arithmetic, so no header can wrap a
// check; the frame count never reaches past the stream's end.
void CWAVSoundInputSocket::ParseHeader()
{
    uint8_t h[kHeaderSize] = {};
    CSidebandList bands;
    const CSocketReadRequest request(CFramePointer(CDataTraits::Raw(1), h), kHeaderSize, &bands, 15, 0);
    m_source->Read(request);
    if (request.done < kHeaderSize)
        Refuse();
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0 || std::memcmp(h + 12, "fmt ", 4) != 0 ||
        Le32(h + 16) != 16 || std::memcmp(h + 36, "data", 4) != 0 || Le16(h + 20) != 1)
        Refuse();
    const uint64_t riffSize = Le32(h + 4);
    const uint64_t channels = Le16(h + 22);
    const uint64_t rate = Le32(h + 24);
    const uint64_t byteRate = Le32(h + 28);
    const uint64_t blockAlign = Le16(h + 32);
    const uint64_t bits = Le16(h + 34);
    const uint64_t dataSize = Le32(h + 40);
    if (channels < 1 || channels > 64 || rate == 0 || rate > 0x7FFFFFFFu || blockAlign == 0 ||
        riffSize < dataSize + 36 || blockAlign != (bits * channels) >> 3 || byteRate != (bits * channels * rate) >> 3)
        Refuse();
    CSampleType type;
    switch (bits) {
    case 8: type = CSampleType(8); break;
    case 16: type = CSampleType(2); break;
    case 24: type = CSampleType(3); break;
    case 32: type = CSampleType(5); break;
    default: Refuse();
    }
    SetSampleRate(static_cast<int>(rate));
    SetChannels(static_cast<int>(channels));
    SetSampleType(type);
    m_dataOffset = kHeaderSize;
    Int64 frames = static_cast<Int64>(dataSize / blockAlign);
    const Int64 length = m_source->GetFrameCount();
    if (length != kInt64Unknown) {
        const Int64 available = length > kHeaderSize ? (length - kHeaderSize) / static_cast<Int64>(blockAlign) : 0;
        if (frames > available)
            frames = available;
    }
    // A data size of 0 is a stream still being written: its length comes from the byte stream.
    // Any other size bounds the reads, so chunks after the data never come out as samples;
    // a size below one frame is 0 frames.
    m_frameCount = frames;
    m_countFromSource = dataSize == 0;
}
