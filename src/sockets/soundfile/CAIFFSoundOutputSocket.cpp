/*
 * Keeps an AIFF-C header in step with the sound written behind it. The constructor writes a header
 * for 0 frames before the base socket exists, and sound writes then go through the base class,
 * which places them after the header. Each write can raise the highest position reached, and a
 * flush rewrites the whole header at position 0 with that position as the frame count. The header
 * goes directly to the destination and leaves the sound position alone, so writing can continue
 * after a flush.
 */
#include "sockets/soundfile/CAIFFSoundOutputSocket.h"

#include "sockets/core/SocketResults.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

void PutBe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void PutBe16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

struct AiffCode {
    int32_t type;
    char code[5];
    uint16_t littleEndian;
};

// Some ids share a code and differ only in the endianness flag, such as 3 and 15 with "in24", so
// both fields must match the sample layout.
constexpr AiffCode kCodes[] = {
    {1, "NONE", 0},  {2, "sowt", 1},  {3, "in24", 1},  {5, "in32", 1},  {6, "fl32", 1},
    {7, "fl64", 1},  {8, "raw ", 0},  {13, "NONE", 0}, {14, "twos", 0}, {15, "in24", 0},
    {17, "in32", 0}, {18, "fl32", 0}, {19, "fl64", 0}, {20, "raw ", 0},
};

const AiffCode& CodeOf(CSampleType type)
{
    for (const AiffCode& code : kCodes)
        if (code.type == type.GetId())
            return code;
    NPLThrow(-2053);
    return kCodes[0];
}

// Writes the 98-byte header for frames frames at position 0 of destination (throws on any
// failure, short writes included).
void WriteHeader(const CCountedPtr<CDataPushSocket>& destination, const CSoundTraits& traits, uint32_t frames)
{
    if (!destination || destination->GetFrameSize() != 1)
        NPLThrow(kSocketParameterError);
    const AiffCode& code = CodeOf(traits.GetSampleType());
    const uint64_t sampleSize = static_cast<uint64_t>(traits.GetSampleType().GetSize());
    const uint64_t channels = static_cast<uint64_t>(std::max(0, traits.GetChannels()));
    // Sizes past 4 GB keep the largest value the fields hold instead of wrapping.
    const uint64_t dataBytes = std::min<uint64_t>(uint64_t{frames} * sampleSize * channels, 0xFFFFFFFFu - 90);
    // Cleared first because the fields not set below, such as the SSND offset and block size, must
    // be 0.
    uint8_t h[CAIFFSoundOutputSocket::kHeaderSize] = {};
    std::memcpy(h, "FORM", 4);
    // Counts everything after this field: 90 header bytes plus the data. For 1000 frames of two
    // 2-byte samples, the data is 4000 bytes, this size 4090 and the SSND size 4008. The cap on
    // dataBytes leaves room for the added 90.
    PutBe32(h + 4, static_cast<uint32_t>(dataBytes + 90));
    std::memcpy(h + 8, "AIFCCOMM", 8);
    PutBe32(h + 16, 24);
    PutBe16(h + 20, static_cast<uint32_t>(channels));
    PutBe32(h + 22, frames);
    PutBe16(h + 26, static_cast<uint32_t>(sampleSize * 8));
    CAIFFSoundOutputSocket::WriteExtended(traits.GetSampleRate(), h + 28);
    std::memcpy(h + 38, code.code, 4);
    std::memcpy(h + 44, "wave", 4);
    PutBe32(h + 48, 30);
    PutBe32(h + 52, 12);
    std::memcpy(h + 56, "frma", 4);
    std::memcpy(h + 60, code.code, 4);
    PutBe32(h + 64, 10);
    std::memcpy(h + 68, "enda", 4);
    PutBe16(h + 72, code.littleEndian);
    PutBe32(h + 74, 8);
    std::memcpy(h + 82, "SSND", 4);
    PutBe32(h + 86, static_cast<uint32_t>(dataBytes + 8));
    CSidebandList bands;
    const CSocketWriteRequest header(CFramePointer(CDataTraits::Raw(1), h), CAIFFSoundOutputSocket::kHeaderSize,
                                     &bands, 0x800F, 0);
    destination->Write(header);
}

// Lets the constructor check its arguments and write the header inside the initialiser list. If
// this throws, no socket exists and its destructor does not run.
const CSoundTraits& HeaderWritten(const CCountedPtr<CDataPushSocket>& destination, const CSoundTraits& traits)
{
    WriteHeader(destination, traits, 0);
    return traits;
}

}  // namespace

// Splits rate into a 15-bit exponent with sign and a 64-bit mantissa. For 48000, frexp gives
// 0.732421875 and 16; the exponent becomes 16 + 16382 = 0x400E and the high mantissa word
// 0xBB800000. Zero and NaN give ten zero bytes.
void CAIFFSoundOutputSocket::WriteExtended(double rate, uint8_t* out)
{
    std::memset(out, 0, 10);
    if (rate == 0 || std::isnan(rate))
        return;
    uint32_t sign = 0;
    if (rate < 0) {
        sign = 0x8000;
        rate = -rate;
    }
    int exponent = 0;
    double mantissa = std::frexp(rate, &exponent);
    uint32_t hi = 0;
    uint32_t lo = 0;
    // An infinite rate comes back from frexp as infinity, fails the "less than 1" test and gets
    // the largest exponent with a zero mantissa.
    if (exponent > 16384 || !(mantissa < 1)) {
        exponent = 0x7FFF;
    } else {
        exponent += 16382;
        if (exponent < 0) {
            mantissa = std::ldexp(mantissa, exponent);
            exponent = 0;
        }
        mantissa = std::ldexp(mantissa, 32);
        double whole = std::floor(mantissa);
        hi = static_cast<uint32_t>(whole);
        mantissa = std::ldexp(mantissa - whole, 32);
        whole = std::floor(mantissa);
        lo = static_cast<uint32_t>(whole);
    }
    PutBe16(out, static_cast<uint32_t>(exponent) | sign);
    PutBe32(out + 2, hi);
    PutBe32(out + 6, lo);
}

CAIFFSoundOutputSocket::CAIFFSoundOutputSocket(const CCountedPtr<CDataPushSocket>& destination,
                                               const CSoundTraits& traits, bool headerOnEveryWrite)
    : CSoundFileOutputSocket(destination, HeaderWritten(destination, traits), kHeaderSize),
      m_headerOnEveryWrite(headerOnEveryWrite)
{
}

CAIFFSoundOutputSocket::~CAIFFSoundOutputSocket()
{
    try {
        // Must run here: once this destructor ends, the base destructor only flushes and cannot
        // write the header. Exceptions stop here because one leaving a destructor ends the
        // program.
        Flush(true);
    } catch (...) {
    }
}

Int64 CAIFFSoundOutputSocket::DoWrite(const CSocketWriteRequest& request)
{
    const Int64 done = CSoundFileOutputSocket::DoWrite(request);
    // Read after the base write has moved m_position. Rewriting 10 frames at the start of 100
    // leaves the count at 100.
    m_highestPosition = std::max(m_highestPosition, m_position);
    if (m_headerOnEveryWrite)
        Flush(false);
    return done;
}

int32_t CAIFFSoundOutputSocket::DoFlush(bool final)
{
    if (!m_destination)
        return kSocketStateError;
    if (m_highestPosition >= 0)
        WriteHeader(m_destination, *this, static_cast<uint32_t>(std::min<Int64>(m_highestPosition, 0xFFFFFFFF)));
    m_destination->Flush(final);
    return 0;
}
