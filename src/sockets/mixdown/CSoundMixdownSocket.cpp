/*
 * Averages the channels of each source frame into one mono sample. DoRead pulls a pass of frames
 * into m_work, MixdownBuffer mixes it into the caller's buffer, and the loop repeats until the
 * request is met, the source delivers less than asked or a result stops it. MixdownBuffer is
 * static and keeps no state, so it can also serve callers outside this class. It tries the stereo
 * kernel first and finishes with the plain loops.
 */
#include "sockets/mixdown/CSoundMixdownSocket.h"

#include "sockets/core/RequiredPeer.h"
#include "sockets/core/SocketResults.h"
#include "sockets/data/ByteSwap.h"

#include "sample-loops/USoundLoops.h"

#include <algorithm>
#include <cstring>

namespace {

// Floor division that rounds towards minus infinity for a positive divisor.
inline int32_t FloorDiv(int32_t a, int32_t b)
{
    // Integer division truncates towards zero, so a negative quotient with a remainder is one too
    // high: -6 / 4 gives -1, the floor is -2.
    const int32_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

template <bool swapped>
void MixShorts(int16_t* out, const int16_t* in, int channels, int frames)
{
    for (int f = 0; f < frames; ++f, in += channels) {
        int32_t sum = 0;
        // The sum is kept in 32 bits, since two int16 samples can already exceed 16. The average
        // itself lies between the smallest and largest sample, so the cast below loses nothing.
        for (int c = 0; c < channels; ++c)
            sum += swapped ? SwappedInt16(in[c]) : in[c];
        // The average rounded half up: (a + b + 1) >> 1 for two channels.
        out[f] = static_cast<int16_t>(FloorDiv(2 * sum + channels, 2 * channels));
    }
}

void MixFloats(float* out, const float* in, int channels, int frames)
{
    if (channels == 2) {
        for (int f = 0; f < frames; ++f, in += 2)
            out[f] = (in[0] + in[1]) * 0.5f;
        return;
    }
    for (int f = 0; f < frames; ++f, in += channels) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += in[c];
        out[f] = sum / static_cast<float>(channels);
    }
}

}  // namespace

CSoundTraits CSoundMixdownSocket::AdaptedTraits(const CSoundTraits& traits, bool mono)
{
    // Swapped int16 (14) maps to native int16 (2) because the mix is written in native order.
    const int32_t id = traits.GetSampleType().GetId();
    return CSoundTraits(CSampleType(id == 2 || id == 14 ? 2 : 6), mono ? 1 : traits.GetChannels(),
                        traits.GetSampleRate());
}

int CSoundMixdownSocket::MixdownBuffer(void* output, const void* input, const CSampleType& type, int channels,
                                       int frames)
{
    if (output == nullptr || input == nullptr || channels < 1 || frames < 1)
        return 0;
    const int32_t id = type.GetId();
    if (id != 2 && id != 6 && id != 14)
        return 0;
    int done = 0;
    if (channels == 2) {
        // The stereo kernel takes whole blocks of 8 frames into an aligned output; the loops
        // below do the rest.
        USLMixdownPars pars{output, input, frames, channels, id == 6 ? 1 : id == 2 ? 2 : 3, type.GetSize(), 0};
        USoundLoops::FastMixdownSamples(&pars);
        // Stays 0 when the kernel does nothing; the loops then mix all frames.
        done = std::clamp(pars.processed, 0, frames);
    }
    const size_t sampleBytes = static_cast<size_t>(type.GetSize());
    // Output advances by one sample per finished frame, input by one sample per channel: after 16
    // stereo int16 frames, 32 and 64 bytes.
    void* out = static_cast<uint8_t*>(output) + size_t(done) * sampleBytes;
    const void* in = static_cast<const uint8_t*>(input) + size_t(done) * sampleBytes * size_t(channels);
    const int rest = frames - done;
    if (id == 2)
        MixShorts<false>(static_cast<int16_t*>(out), static_cast<const int16_t*>(in), channels, rest);
    else if (id == 14)
        MixShorts<true>(static_cast<int16_t*>(out), static_cast<const int16_t*>(in), channels, rest);
    else
        MixFloats(static_cast<float*>(out), static_cast<const float*>(in), channels, rest);
    return frames;
}

// RequiredPeer has to run in the base initialiser, before source is dereferenced for m_work. The
// sizes are checked only in the body, so they are raised to 1 here to let m_work be built first.
CSoundMixdownSocket::CSoundMixdownSocket(const CCountedPtr<CSoundPullSocket>& source, Int64 workFrames)
    : CSoundPullSocket(AdaptedTraits(*RequiredPeer(source), true)), m_source(source),
      m_work(CDataTraits::Raw(std::max<int32_t>(source->GetFrameSize(), 1)), std::max<Int64>(workFrames, 1), false)
{
    if (workFrames < 1 || source->GetFrameSize() < 1)
        NPLThrow(kSocketParameterError);
}

CSoundMixdownSocket::~CSoundMixdownSocket() = default;

Int64 CSoundMixdownSocket::DoGetFrameCount() const
{
    // Mixing turns one source frame into one output frame, so the count carries over.
    return m_source->GetFrameCount();
}

Int64 CSoundMixdownSocket::DoRead(const CSocketReadRequest& request)
{
    const int channels = m_source->GetChannels();
    const Int64 outBytes = GetFrameSize();
    auto* out = static_cast<uint8_t*>(request.buffer.GetRawAddress());
    Int64 position = request.position;
    Int64 delivered = 0;
    while (delivered < request.requested) {
        // With 480 work frames a request for 1000 is read as 480, 480 and 40.
        const Int64 n = std::min(request.requested - delivered, m_work.GetCount());
        CSidebandList bands;
        const CSocketReadRequest inner(request, m_work.GetPointer(), n, &bands, false);
        inner.position = position == kInt64Default ? request.position : position;
        m_source->Read(inner);
        const Int64 m = std::clamp<Int64>(inner.done, 0, n);
        if (m >= 1) {
            const int mixed = MixdownBuffer(out, m_work.GetAddress(), GetSampleType(), channels, static_cast<int>(m));
            if (request.sidebandList != nullptr)
                *request.sidebandList << bands;
            out += mixed * outBytes;
            delivered += mixed;
            // The two marker values are handed to the source unchanged in every pass; only a real
            // position moves on.
            if (position != kInt64Unknown && position != kInt64Default)
                position += mixed;
            if (mixed < m) {
                request.SetResult(kSocketStateError, -1, false);
                break;
            }
        }
        // A short pass ends the request with what has been delivered, instead of asking the source
        // again.
        if (request.SetResult(inner, delivered, false) != 0 || m < n)
            break;
    }
    // Still pending when no pass set a result, for instance for a request of 0 frames.
    if (request.result == kSocketResultPending)
        request.result = 0;
    request.done = delivered;
    return request.Emit();
}
