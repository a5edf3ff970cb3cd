// The mixing bus of one mixer output: one float buffer. Its base source (the slot the routing
// names, else the first slot to deliver after a reset) puts a float copy of each of its buffers
// in, scaled by its gain when below 1; every other routed source is added with its own gain.
//
// Threads: any; every operation holds the node's recursive mutex. Adding a source allocates
// nothing; taking a base buffer makes its float copy.
#pragma once

#include "device-support/NVAVResult.h"

#include <cstdint>
#include <memory>
#include <mutex>

class NVAVAudioBuffer;
class NVAVMediaBuffer;
class NVAVSlowLog;

class NVAVAudioMixerNode {
public:
    static constexpr unsigned kSlots = 8;

    NVAVAudioMixerNode();
    ~NVAVAudioMixerNode();
    NVAVAudioMixerNode(const NVAVAudioMixerNode&) = delete;
    NVAVAudioMixerNode& operator=(const NVAVAudioMixerNode&) = delete;

    // Empties the buffer, clears the base slot and the routes.
    void Reset();
    void SetNode(unsigned slot, bool on);
    bool GetNode(unsigned slot) const;
    int32_t GetBaseSlot() const;
    void SetBaseSlot(int32_t slot);
    // The base slot's buffer replaces the node's (as float); another slot: OkNoDataChanged.
    NVAVResult SetAudioBuffer(std::shared_ptr<NVAVAudioBuffer> buffer, unsigned slot);
    // Takes the base slot's buffer or adds another slot's into it, times gain (unclipped).
    NVAVResult ApplyMixAndGain(std::shared_ptr<NVAVMediaBuffer> buffer, unsigned slot, double gain);
    // Ok when channel and sample counts match the node's buffer; else a rate-limited error line
    // and ErrInvalidFormat.
    NVAVResult CheckAudioBuffer(const std::shared_ptr<NVAVAudioBuffer>& buffer);
    std::shared_ptr<NVAVAudioBuffer> GetAudioBuffer() const;

private:
    mutable std::recursive_mutex m_mutex;
    std::shared_ptr<NVAVAudioBuffer> m_buffer;
    uint32_t m_numChannels = 0;
    int64_t m_numSamples = 0;
    bool m_nodes[kSlots] = {};
    int32_t m_baseSlot = -1;
    std::unique_ptr<NVAVSlowLog> m_slowLog;
};
