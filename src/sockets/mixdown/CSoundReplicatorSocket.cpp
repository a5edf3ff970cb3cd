/*
 * Turns a mono source into a stream with the same sample in every channel. DoRead needs no work
 * buffer: it reads the mono frames into the front of the caller's buffer and then spreads them in
 * place. That is why the copying routines have a backwards mode, which must run from the last
 * frame to the first. ReplicateBuffer splits the work between the block kernel and the plain loop;
 * CSoundReplicatorSocket's forward mode is for separate buffers.
 */
#include "sockets/mixdown/CSoundReplicatorSocket.h"

#include "sockets/channels/CSoundChannelDeinterleaver.h"
#include "sockets/core/SocketResults.h"

#include "sample-loops/USoundLoops.h"

#include <algorithm>
#include <cstring>

namespace {

CSoundTraits ReplicatedTraits(const CCountedPtr<CSoundPullSocket>& source, int channels)
{
    if (!source)
        NPLThrow(kNPLResultInvalidPointer);
    // DoRead copies one sample per source frame, so the source has to be mono.
    if (source->GetChannels() != 1 || channels < 1 || channels > kMaxSoundChannels)
        NPLThrow(kSocketParameterError);
    return CSoundTraits(source->GetSampleType(), channels, source->GetSampleRate());
}

}  // namespace

CSoundReplicatorSocket::CSoundReplicatorSocket(const CCountedPtr<CSoundPullSocket>& source, int channels)
    : CSoundPullSocket(ReplicatedTraits(source, channels)), m_source(source)
{
}

CSoundReplicatorSocket::~CSoundReplicatorSocket() = default;

int CSoundReplicatorSocket::ReplicateFast(void* output, const void* input, int sampleSize, int channels, int frames,
                                          bool backwards)
{
    // The stereo kernel: whole blocks of 8 frames of 2- or 4-byte samples into an aligned output.
    if (channels != 2 || (sampleSize != 2 && sampleSize != 4) || frames < 8)
        return 0;
    USLMixdownPars pars{output, input, frames, channels, backwards ? -1 : 0, sampleSize, 0};
    USoundLoops::FastReplicateSamples(&pars);
    return std::clamp(pars.processed, 0, frames);
}

int CSoundReplicatorSocket::ReplicateSlow(void* output, const void* input, int sampleSize, int channels, int frames,
                                          bool backwards)
{
    auto* out = static_cast<uint8_t*>(output);
    const auto* in = static_cast<const uint8_t*>(input);
    const size_t size = static_cast<size_t>(sampleSize);
    if (backwards) {
        // In place, frame f is written at or after its own input slot, so going down keeps the
        // unread samples intact. Three stereo frames a b c: c goes to slots 4 and 5, b to 2 and 3,
        // a to 0 and 1.
        for (int f = frames - 1; f >= 0; --f) {
            uint8_t sample[16];
            // The local copy is needed because for frame 0 the output slot is the input slot, and
            // memcpy must not be given overlapping ranges.
            std::memcpy(sample, in + f * size, std::min<size_t>(size, sizeof sample));
            for (int c = channels - 1; c >= 0; --c)
                std::memcpy(out + (size_t(f) * channels + c) * size, sample, std::min<size_t>(size, sizeof sample));
        }
    } else {
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c)
                std::memcpy(out + (size_t(f) * channels + c) * size, in + f * size, size);
    }
    return frames;
}

int CSoundReplicatorSocket::ReplicateBuffer(void* output, const void* input, int sampleSize, int channels, int frames,
                                            bool backwards)
{
    // The limit of 16 bytes matches the local sample buffer in ReplicateSlow.
    if (output == nullptr || input == nullptr || sampleSize < 1 || sampleSize > 16 || channels < 1 || frames < 1)
        return 0;
    auto* out = static_cast<uint8_t*>(output);
    const auto* in = static_cast<const uint8_t*>(input);
    const size_t size = static_cast<size_t>(sampleSize);
    if (!backwards) {
        const int fast = ReplicateFast(output, input, sampleSize, channels, frames, false);
        ReplicateSlow(out + size_t(fast) * size * channels, in + size_t(fast) * size, sampleSize, channels,
                      frames - fast, false);
        return frames;
    }
    // In place the output overwrites the input: the tail first, then the blocks, both from the
    // last frame towards the first.
    const int tail = frames % 8;
    const int head = frames - tail;
    ReplicateSlow(out + size_t(head) * size * channels, in + size_t(head) * size, sampleSize, channels, tail, true);
    // When ReplicateFast declines with 0, the head's input is still intact and the loop copies all
    // of it.
    if (head > 0 && ReplicateFast(output, input, sampleSize, channels, head, true) != head)
        ReplicateSlow(output, input, sampleSize, channels, head, true);
    return frames;
}

Int64 CSoundReplicatorSocket::DoGetFrameCount() const
{
    return m_source->GetFrameCount();
}

Int64 CSoundReplicatorSocket::DoRead(const CSocketReadRequest& request)
{
    // The buffer has room for all channels, so the mono frames fit at its start.
    const CFramePointer mono(CDataTraits::Raw(m_source->GetFrameSize()), request.buffer.GetRawAddress());
    const CSocketReadRequest inner(request, mono, request.requested, request.sidebandList, false);
    m_source->Read(inner);
    // Only frames really read are spread; the limit keeps the copy within the requested size.
    const Int64 m = std::clamp<Int64>(inner.done, 0, request.requested);
    if (m > 0)
        ReplicateBuffer(request.buffer.GetRawAddress(), request.buffer.GetRawAddress(), GetSampleType().GetSize(),
                        GetChannels(), static_cast<int>(m), true);
    request.SetResult(inner, m, false);
    return request.Emit();
}
