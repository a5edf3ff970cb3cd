// The PCM mixer filter (filter type 8): up to eight sources (source slots, input pins 0-7) mixed
// into up to eight outputs (sink slots, output pins 0-7). A routing table says which source slots
// feed which sink slot; each sink slot's mixer node sums its sources times their gains. Every
// source slot is metered, and the per-slot channel configuration is the JSON property "Audio
// Mixer Channel Config".
//
// Threads: InputMediaBufferReceived on the sending thread (the input pins pass buffers through;
// it only try-locks the mixer and skips the block while another thread holds it);
// RequestAudioFrame and the pulls on the consumer's thread; GetIdxForSource and GetIdxForSink
// on any thread without a lock (the processor's audio thread calls them every block); routing,
// properties and the dump on any thread. The mixer mutex serialises routing, slots, meters and
// the configuration; each node's own mutex is taken after it, never before. Every change of the
// slots publishes a copy of them for the lock-free look-ups. The meters are read by the sending
// thread only: it publishes each slot's levels after every block, and GetVULevelChannel reads
// them without a lock, so a meter display never makes the sender skip a block.
#pragma once

#include "av-engine/NVAVAudioMixerConfiguration.h"
#include "av-engine/NVAVAudioMixerNode.h"
#include "av-engine/NVAVFilter.h"
#include "av-engine/NVAVUnitPullInterface.h"
#include "device-support/NVAVSourceDescriptor.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CNplAudioProcessor;

class NVAVAudioMixerPCM : public NVAVFilter, public NVAVUnitPullInterface {
public:
    static constexpr int kSlots = 8;
    using SourceList = std::vector<NVAVSourceDescriptor>;

    explicit NVAVAudioMixerPCM(const NVAVFilterConfig& config);
    ~NVAVAudioMixerPCM() override;

    // Passthrough inputs, pull outputs; route 0 -> 0, gains from the engine settings, fresh
    // meters (48 dB per second) and empty slots. Paused on success.
    NVAVResult Init() override;
    // Frees the meters and empties the slots; routes, node buffers and configuration stay.
    void Deinit() override;
    NVAVResult InputMediaBufferReceived(std::shared_ptr<NVAVUnitInputPin> pin, int32_t slot,
                                        std::shared_ptr<NVAVMediaBuffer> buffer) override;

    NVAVResult RequestAudioFrame(const NVAVTimestamp& time, const NVAVDuration& duration, int index) override;
    NVAVResult PullAudioFrame(const NVAVTimestamp& time, NVAVAudioBufferPtr* output, const NVAVDuration& duration,
                              int index) override;
    NVAVResult PullAudioFrame(const NVAVTimestamp& time, NVAVAudioBufferPtr* output, int64_t size, int index) override;

    // Routes the listed sources (by identifier) into the sink's slot; keep leaves other sinks'
    // routes alone.
    NVAVResult SetAudioRouting(const SourceList& sources, const std::string& baseTrackSourceID,
                               const std::string& sinkID, bool keepOtherRoutes);
    SourceList GetAudioRouting(const std::string& sinkID);
    void SetMixerNode(unsigned sourceSlot, unsigned sinkSlot, bool on);
    void ResetMixerNode(unsigned sinkSlot);
    NVAVResult UpdateSinkSlots(const std::string& sinkID);
    NVAVResult UpdateSourceSlots(const SourceList& sources);
    void UpdateJSON();
    // The first slot holding the text (an empty text finds the first free slot), or -1, as the
    // last finished slot change left them. Lock-free and allocation-free.
    int GetIdxForSink(const std::string& id) const;
    int GetIdxForSource(const std::string& id) const;
    NVAVResult GetEmptySlot(const std::array<std::string, kSlots>& slots, int* index);

    // Bad JSON is an error result and changes nothing.
    NVAVResult SetInputChannelConfig(const std::string& json);
    std::string GetInputChannelConfig();
    // dB of channel 0 or 1 of a source slot (0.0 otherwise) as of the last block metered;
    // above +1 dB resets that meter (its levels read as silence, and its next block is metered
    // from silence). Lock-free.
    double GetVULevelChannel(int slot, int channel);
    void DumpMixerRouting(bool unused);

    // Node k's base slot and route from source slot j (tests and dumps).
    int32_t GetBaseSlot(unsigned sinkSlot);
    bool GetMixerNode(unsigned sourceSlot, unsigned sinkSlot);
    double GetInputGain(unsigned slot);

    static KVCMap* GetMyObjectProperties();

    // Input blocks skipped because the mixer was busy (a routing or configuration change).
    int64_t GetSkippedInputBlocks() const { return m_skippedInputBlocks.load(std::memory_order_relaxed); }

protected:
    std::recursive_mutex m_mutex;

private:
    void SetInputChannelConfigProperty(const std::string& json) { SetInputChannelConfig(json); }
    void DumpMixerRoutingCommand(bool on) { DumpMixerRouting(on); }
    // The look-up of the control side, on the slots themselves, under the mixer mutex.
    int IndexOf(const std::array<std::string, kSlots>& slots, const std::string& id);

    // A published copy of the slots. A reader counts itself in, then checks that the copy is
    // still the published one; the writer (under the mixer mutex) rewrites only a copy that is
    // neither published nor being read, so a reader never sees a copy change under it.
    struct SlotTable {
        std::array<std::string, kSlots> sources;
        std::array<std::string, kSlots> sinks;
        std::atomic<int> readers{0};
    };
    static constexpr int kSlotTables = 3;
    void PublishSlots();
    int LookUp(std::array<std::string, kSlots> SlotTable::*slots, const std::string& id) const;

    // A source slot's levels in dB as its meter left them after the last block, for lock-free
    // reads; a read above +1 dB asks the sender to reset the meter before its next block.
    struct PublishedLevels {
        std::atomic<bool> metered{false};
        std::atomic<double> decibels[2] = {0.0, 0.0};
        std::atomic<bool> resetRequested{false};
    };

    std::array<std::unique_ptr<CNplAudioProcessor>, kSlots> m_levelProcessors;
    std::array<PublishedLevels, kSlots> m_publishedLevels;
    std::array<NVAVAudioMixerNode, kSlots> m_mixerNodes;
    std::atomic<int64_t> m_skippedInputBlocks{0};
    std::array<std::string, kSlots> m_sourceSlots;
    std::array<std::string, kSlots> m_sinkSlots;
    NVAVAudioMixerConfiguration m_channelConfig;
    mutable std::array<SlotTable, kSlotTables> m_slotTables;
    std::atomic<SlotTable*> m_publishedSlots{&m_slotTables[0]};
};
