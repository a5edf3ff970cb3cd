/*
 * Accumulates the audio of several slots in one float buffer. ApplyMixAndGain first offers a block
 * to SetAudioBuffer, which replaces the mix if the block comes from the base slot and otherwise
 * answers OkNoDataChanged, the cue to add it instead. A base block therefore starts a new mix, and
 * blocks from other slots are summed into it until the next base block arrives. Blocks to be added
 * must match the channel and sample counts remembered from the last base copy. The route flags are
 * only stored here: the mixing code does not consult them, so the caller tests GetNode first.
 */
#include "av-engine/NVAVAudioMixerNode.h"

#include "accelerate/Accelerate.h"
#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVMediaBufferLock.h"
#include "av-engine/NVAVSlowLog.h"

NPL_DBG_MODULE("NVAVAudioMixerPCM");

NVAVAudioMixerNode::NVAVAudioMixerNode()
    : m_slowLog(std::make_unique<NVAVSlowLog>(kNVAVDurationTwoMinutes, eDbgPrintLevelError, false))
{
}

NVAVAudioMixerNode::~NVAVAudioMixerNode()
{
    Reset();
}

void NVAVAudioMixerNode::Reset()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Whoever took the buffer from GetAudioBuffer keeps it alive. The remembered counts are not
    // cleared; ApplyMixAndGain gives up on a null buffer before it compares them.
    m_buffer.reset();
    // -1 leaves the base open: the next slot to reach SetAudioBuffer claims it, unless SetBaseSlot
    // names one first.
    m_baseSlot = -1;
    for (bool& node : m_nodes)
        node = false;
}

void NVAVAudioMixerNode::SetNode(unsigned slot, bool on)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (slot < kSlots)
        m_nodes[slot] = on;
}

bool NVAVAudioMixerNode::GetNode(unsigned slot) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The range test comes first, so a slot of 8 or more reads as not routed and never indexes the
    // array.
    return slot < kSlots && m_nodes[slot];
}

int32_t NVAVAudioMixerNode::GetBaseSlot() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_baseSlot;
}

void NVAVAudioMixerNode::SetBaseSlot(int32_t slot)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Only changes who may replace the mix; the buffer held now stays until the new base slot
    // delivers.
    m_baseSlot = slot;
}

std::shared_ptr<NVAVAudioBuffer> NVAVAudioMixerNode::GetAudioBuffer() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A shared reference, not a copy: until a base block replaces the buffer, later
    // ApplyMixAndGain calls add into the same samples the caller holds.
    return m_buffer;
}

NVAVResult NVAVAudioMixerNode::SetAudioBuffer(std::shared_ptr<NVAVAudioBuffer> buffer, unsigned slot)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (slot >= kSlots)
        return NVAVResult::ErrInvalidParameter;
    // With -1, a first block from slot 3 makes 3 the base, and a later block from slot 5 gets
    // OkNoDataChanged. The claim precedes the copy, so it stands even if the copy fails.
    if (m_baseSlot == -1)
        m_baseSlot = int32_t(slot);
    else if (m_baseSlot != int32_t(slot))
        return NVAVResult::OkNoDataChanged;
    std::shared_ptr<NVAVAudioBuffer> copy;
    NVAVResult result = buffer != nullptr ? buffer->CopyToFloat(&copy) : NVAVResult(NVAVResult::ErrNullPointer);
    // Buffer and counts change together or not at all, so after a failed copy the old mix still
    // agrees with its counts.
    if (result.Succeeded() && copy != nullptr) {
        m_buffer = copy;
        const std::shared_ptr<NVAVAudioFormat> format = copy->GetAudioFormat();
        m_numChannels = format != nullptr ? format->channels : 0;
        m_numSamples = copy->GetNumSamples();
    }
    return result;
}

NVAVResult NVAVAudioMixerNode::CheckAudioBuffer(const std::shared_ptr<NVAVAudioBuffer>& buffer)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A null buffer or a missing format counts as zero channels, so it goes through the ordinary
    // comparison without being dereferenced.
    const std::shared_ptr<NVAVAudioFormat> format = buffer != nullptr ? buffer->GetAudioFormat() : nullptr;
    const uint32_t channels = format != nullptr ? format->channels : 0;
    const int64_t samples = buffer != nullptr ? buffer->GetNumSamples() : 0;
    if (channels == m_numChannels && samples == m_numSamples)
        return NVAVResult::Ok;
    m_slowLog->Log("NVAVResult NVAVAudioMixerNode::CheckAudioBuffer(const NVAVAudioBufferPtr)",
                   "Input buffer doesn't match to mixer buffer -> mix/src: %d/%d samples, mix/src: %d/%d channels",
                   int(m_numSamples), int(samples), int(m_numChannels), int(channels));
    return NVAVResult::ErrInvalidFormat;
}

NVAVResult NVAVAudioMixerNode::ApplyMixAndGain(std::shared_ptr<NVAVMediaBuffer> buffer, unsigned slot, double gain)
{
    // Held throughout, so the mix cannot be replaced or reset between the check and the sum.
    // SetAudioBuffer and CheckAudioBuffer lock it again, which is why the mutex must be recursive.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (buffer == nullptr)
        return NVAVResult::ErrNullPointer;
    if (slot >= kSlots)
        return NVAVResult::ErrInvalidParameter;
    auto audio = std::dynamic_pointer_cast<NVAVAudioBuffer>(buffer);
    if (audio == nullptr)
        return NVAVResult::ErrNullPointer;
    NVAVResult result = SetAudioBuffer(audio, slot);
    // Still empty when another slot delivers before the named base slot has: there is no mix to
    // add to yet.
    if (m_buffer == nullptr)
        return NVAVResult::ErrNullPointer;
    const float g = float(gain);
    if (result == NVAVResult::OkNoDataChanged) {
        result = CheckAudioBuffer(audio);
        if (!result.Succeeded())
            return result;
        // The node holds float; another slot may deliver 16-bit samples, which are converted
        // while they are added (x * 2^-15, as the base slot's float copy does). Any other
        // sample type, or fewer bytes than the samples need, is refused.
        const std::shared_ptr<NVAVAudioFormat> format = audio->GetAudioFormat();
        const NVAVAudioSampleType sampleType = format != nullptr ? format->sampleType : NVAVAudioSampleTypeNone;
        if (sampleType != NVAVAudioSampleTypeFloat && sampleType != NVAVAudioSampleTypeInt16)
            return NVAVResult::ErrInvalidFormat;
        const int64_t bytesPerSample = sampleType == NVAVAudioSampleTypeFloat ? 4 : 2;
        std::shared_ptr<NVAVBufferRAM> mix;
        std::shared_ptr<NVAVBufferRAM> in;
        NVAVMediaBufferWriteLock writeLock(m_buffer, &mix, &result);
        if (!result.Succeeded())
            return result;
        NVAVMediaBufferReadLock readLock(audio, &in, &result);
        if (!result.Succeeded())
            return result;
        // The loops below rely on this bound: 1024 samples need 4096 bytes in the mix, and 4096
        // (float) or 2048 (16-bit) in the input.
        if (int64_t(in->GetUsedSize()) < m_numSamples * bytesPerSample
            || int64_t(mix->GetUsedSize()) < m_numSamples * 4)
            return NVAVResult::ErrInvalidFormat;
        float* to = reinterpret_cast<float*>(mix->GetData());
        if (sampleType == NVAVAudioSampleTypeFloat) {
            const float* from = reinterpret_cast<const float*>(in->GetData());
            for (int64_t k = 0; k < m_numSamples; ++k)
                to[k] = from[k] * g + to[k];
        } else {
            const int16_t* from = reinterpret_cast<const int16_t*>(in->GetData());
            // A sample of 16384 at gain 0.5 becomes 0.5 * 0.5, so 0.25 is added to the mix.
            for (int64_t k = 0; k < m_numSamples; ++k)
                to[k] = float(from[k]) * 0x1p-15f * g + to[k];
        }
        return NVAVResult::Ok;
    }
    // Only a base block gets here. Gain 0.5 halves the node's own copy in place; a gain of 1 or
    // more leaves it as copied.
    if (result.Succeeded() && gain < 1.0) {
        std::shared_ptr<NVAVBufferRAM> mix;
        NVAVResult locked = NVAVResult::Ok;
        NVAVMediaBufferWriteLock writeLock(m_buffer, &mix, &locked);
        if (locked.Succeeded()) {
            float* samples = reinterpret_cast<float*>(mix->GetData());
            vDSP_vsmul(samples, 1, &g, samples, 1, vDSP_Length(m_numSamples));
        }
    }
    return result;
}
