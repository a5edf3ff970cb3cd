/*
 * Routes interleaved float samples from input channels to output channels by an on/off table and
 * sums whatever meets in one output. ApplyMix runs its checks before it locks or clears anything,
 * so a refused mix leaves the destination as it was.
 */
#include "av-engine/NVAVAudioChannelMatrix.h"

#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVMediaBufferLock.h"

#include <cstring>

void NVAVAudioChannelMatrix::Reset()
{
    std::memset(m_nodes, 0, sizeof(m_nodes));
}

void NVAVAudioChannelMatrix::SetChannelNode(unsigned input, unsigned output, bool on)
{
    // Indices come straight from callers; out-of-range ones must not reach the array.
    if (input >= kMaxChannels || output >= kMaxChannels)
        return;
    m_nodes[input][output] = on;
}

NVAVResult NVAVAudioChannelMatrix::ApplyMix(std::shared_ptr<NVAVAudioBuffer> source,
                                            std::shared_ptr<NVAVAudioBuffer> destination) const
{
    if (source == nullptr || destination == nullptr)
        return NVAVResult::ErrNullPointer;
    NVAVResult result = NVAVResult::Ok;
    const std::shared_ptr<NVAVAudioFormat> in = source->GetAudioFormat();
    const std::shared_ptr<NVAVAudioFormat> out = destination->GetAudioFormat();
    if (in == nullptr || out == nullptr)
        return NVAVResult::ErrNullPointer;
    // The error is recorded, not returned, so that the frame count check further down can still
    // replace it.
    if (in->sampleType != NVAVAudioSampleTypeFloat || out->sampleType != NVAVAudioSampleTypeFloat)
        result = NVAVResult::ErrInvalidFormat;
    // This one returns at once because both frame sizes are divisors below.
    if (in->GetBytesPerFrame() == 0 || out->GetBytesPerFrame() == 0)
        return NVAVResult::ErrInvalidFormat;
    const uint32_t cin = in->channels;
    const uint32_t cout = out->channels;
    if (cin > kMaxChannels || cout > kMaxChannels)
        result = NVAVResult::ErrInvalidFormat;
    // Integer division drops a partial frame: 20 used bytes in 8-byte frames count as 2 frames.
    const uint32_t inFrames = uint32_t(source->GetUsedBufferSize()) / in->GetBytesPerFrame();
    const uint32_t outFrames = uint32_t(destination->GetUsedBufferSize()) / out->GetBytesPerFrame();
    if (inFrames != outFrames)
        result = NVAVResult::ErrInsufficientMemory;
    if (!result.Succeeded())
        return result;

    std::shared_ptr<NVAVBufferRAM> inMemory;
    std::shared_ptr<NVAVBufferRAM> outMemory;
    NVAVMediaBufferReadLock readLock(source, &inMemory, &result);
    if (!result.Succeeded())
        return result;
    NVAVMediaBufferWriteLock writeLock(destination, &outMemory, &result);
    if (!result.Succeeded())
        return result;
    // The loop adds into the output, so old content must go first; outputs without a route stay
    // silent.
    outMemory->Clear();
    const float* from = reinterpret_cast<const float*>(inMemory->GetData());
    float* to = reinterpret_cast<float*>(outMemory->GetData());
    for (uint32_t frame = 0; frame < inFrames; ++frame) {
        // Sums are neither scaled nor clipped: inputs of 0.75 and 0.5 routed to one output give
        // 1.25.
        for (uint32_t i = 0; i < cin; ++i)
            for (uint32_t o = 0; o < cout; ++o)
                if (m_nodes[i][o])
                    to[o] += from[i];
        // Each side advances by its own channel count, as the two frame widths may differ.
        from += cin;
        to += cout;
    }
    return NVAVResult::Ok;
}
