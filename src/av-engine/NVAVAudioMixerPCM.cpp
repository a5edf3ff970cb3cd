/*
 * Mixes audio blocks from numbered source slots into one mixer node per sink slot, passes each
 * node's buffer on and meters the sources. SetAudioRouting assigns unit identifiers to slots and
 * sets the nodes' route flags; InputMediaBufferReceived then works from the slot number, those
 * flags and the stored gains. The slot names exist twice: they are edited under the mixer mutex,
 * and PublishSlots copies them to a table that the look-ups read without a lock, so an edit must
 * be followed by a publish. Levels reach readers through atomics that the sender fills after
 * metering a block. Blocks are accepted only once the filter is initialised and running.
 */
#include "av-engine/NVAVAudioMixerPCM.h"

#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVManager.h"
#include "av-engine/NVAVMediaBufferLock.h"
#include "av-engine/NVAVQueueInterface.h"
#include "av-engine/NVAVUnitOutputPin.h"
#include "portable-core/log/TraceScope.h"
#include "sockets/level/CNplAudioProcessor.h"

#include <thread>

NPL_DBG_MODULE("NVAVAudioMixerPCM");

namespace {
constexpr double kMeterDecreaseDbPerSecond = 48.0;
constexpr int kMixerMeterSampleRate = 48000;
constexpr int kMeterChannels = 2;
constexpr double kSilenceDb = -144.0;  // a reset meter's level
}  // namespace

NVAVAudioMixerPCM::NVAVAudioMixerPCM(const NVAVFilterConfig& config)
    : NVAVFilter("NVAVAudioMixerPCM", GetMyObjectProperties(), config, kSlots, kSlots)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
}

NVAVAudioMixerPCM::~NVAVAudioMixerPCM()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    // Has to happen in this destructor: once the base class destructor runs, the meters and slots
    // are gone and a virtual call no longer reaches this class's Deinit.
    DeinitInDestructor();
}

KVCMap* NVAVAudioMixerPCM::GetMyObjectProperties()
{
    // Built once, on the first call; the language makes this initialisation safe against
    // concurrent callers. The table starts as a copy of the base filter's, so its properties stay
    // available, and it lives until the process ends.
    static KVCMap* const map = [] {
        auto* table = new KVCMap(*NVAVFilter::GetMyObjectProperties());
        table->Add(new KVCJsonProperty<NVAVAudioMixerPCM>(kNVAVPropAudioMixerChannelConfig,
                                                          &NVAVAudioMixerPCM::SetInputChannelConfigProperty,
                                                          &NVAVAudioMixerPCM::GetInputChannelConfig));
        // There is no getter: setting the property runs the dump, whichever value is set.
        table->Add(new KVCBoolProperty<NVAVAudioMixerPCM>(kNVAVPropCmdDumpMixerRouting,
                                                          &NVAVAudioMixerPCM::DumpMixerRoutingCommand, nullptr));
        table->Add(new KVOProperty(kNVAVPropCommonObserver));
        return table;
    }();
    return map;
}

NVAVResult NVAVAudioMixerPCM::Init()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    NVAVResult result = InitFilter(PinTypePassthrough, PinTypePull);
    // Source slot 0 feeds sink slot 0 from the start, so blocks can be mixed without a call of
    // SetAudioRouting.
    m_mixerNodes[0].SetNode(0, true);
    const NVAVEngineSettings settings = NVAVManager::GetNVAVManager()->GetEngineSettings();
    for (int j = 0; j < kSlots; ++j) {
        // Both channels get the same gain; the mixing in InputMediaBufferReceived reads element 0.
        m_channelConfig.entries[size_t(j)].inputGain[0] = settings.liveCommentaryAudioGain;
        m_channelConfig.entries[size_t(j)].inputGain[1] = settings.liveCommentaryAudioGain;
        m_levelProcessors[size_t(j)] =
            std::make_unique<CNplAudioProcessor>(CSampleType(6), kMeterChannels, kMixerMeterSampleRate);
        m_levelProcessors[size_t(j)]->SetDecreaseDbPerSecond(kMeterDecreaseDbPerSecond);
        PublishedLevels& levels = m_publishedLevels[size_t(j)];
        // The levels are filled in before metered is set, so a reader that sees the flag finds
        // this meter's values and not those left from before a Deinit.
        for (int c = 0; c < kMeterChannels; ++c)
            levels.decibels[c].store(m_levelProcessors[size_t(j)]->GetAudioLevelDecibel(c));
        levels.resetRequested.store(false);
        levels.metered.store(true);
        m_sourceSlots[size_t(j)].clear();
        m_sinkSlots[size_t(j)].clear();
    }
    PublishSlots();
    // Paused is not enough for input: InputMediaBufferReceived answers ErrInvalidState until the
    // unit is running.
    if (result.Succeeded())
        StoreUnitState(NVAVUnitStatePaused);
    else
        Deinit();
    return result;
}

void NVAVAudioMixerPCM::Deinit()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        StoreUnitState(NVAVUnitStateUninitialized);
        for (int j = 0; j < kSlots; ++j) {
            // From here GetVULevelChannel returns 0.0. It reads the atomics and not the meter, so
            // it does not depend on the object freed next.
            m_publishedLevels[size_t(j)].metered.store(false);
            m_levelProcessors[size_t(j)].reset();
            m_sourceSlots[size_t(j)].clear();
            m_sinkSlots[size_t(j)].clear();
        }
        PublishSlots();
    }
    // The block above has given up its own hold on the mutex by now, but Init still has one when
    // it calls Deinit after a failure.
    NVAVFilter::Deinit();
}

int NVAVAudioMixerPCM::IndexOf(const std::array<std::string, kSlots>& slots, const std::string& id)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (int j = 0; j < kSlots; ++j)
        if (slots[size_t(j)] == id)
            return j;
    return -1;
}

// With three copies and one of them published, there are two spares, so a reader lingering in one
// of them does not hold up the writer.
void NVAVAudioMixerPCM::PublishSlots()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // One load is enough for the whole loop, because the pointer changes only here, under the
    // mutex.
    SlotTable* const published = m_publishedSlots.load();
    for (;;) {
        for (SlotTable& table : m_slotTables) {
            if (&table == published || table.readers.load() != 0)
                continue;
            // Not published and nobody inside: a reader that counts itself in from now on
            // finds it unpublished and leaves without reading.
            table.sources = m_sourceSlots;
            table.sinks = m_sinkSlots;
            // Readers switch to the finished copy in one step. The previous one becomes reusable
            // when its reader count falls to zero.
            m_publishedSlots.store(&table);
            return;
        }
        // Every spare copy still has a reader leaving it (a few instructions): only the control
        // side ever waits here.
        std::this_thread::yield();
    }
}

// The member pointer chooses which of the table's two arrays is searched. The loop repeats only
// when a publish slips in between the load and the check.
int NVAVAudioMixerPCM::LookUp(std::array<std::string, kSlots> SlotTable::*slots, const std::string& id) const
{
    for (;;) {
        SlotTable* const table = m_publishedSlots.load();
        // Counting in must come before the second load. With the check first, the writer could
        // find zero readers and start rewriting the strings just after it. The default
        // sequentially consistent order of these atomics is part of the scheme; relaxed operations
        // would not give it.
        table->readers.fetch_add(1);
        if (m_publishedSlots.load() == table) {
            int found = -1;
            const std::array<std::string, kSlots>& texts = table->*slots;
            for (int j = 0; j < kSlots; ++j)
                if (texts[size_t(j)] == id) {
                    found = j;
                    break;
                }
            // Counted out only after the last string comparison; what is returned is a plain index
            // that refers to nothing in the table.
            table->readers.fetch_sub(1);
            return found;
        }
        // Replaced between the load and the count: try the new one.
        table->readers.fetch_sub(1);
    }
}

int NVAVAudioMixerPCM::GetIdxForSink(const std::string& id) const
{
    return LookUp(&SlotTable::sinks, id);
}

int NVAVAudioMixerPCM::GetIdxForSource(const std::string& id) const
{
    return LookUp(&SlotTable::sources, id);
}

// A free slot is an empty string, so looking for one yields the lowest free index: with slots 0
// and 2 taken it is 1. When all are taken, index receives -1 and the result is ErrNotFound.
NVAVResult NVAVAudioMixerPCM::GetEmptySlot(const std::array<std::string, kSlots>& slots, int* index)
{
    const int found = IndexOf(slots, std::string());
    if (index != nullptr)
        *index = found;
    return found >= 0 ? NVAVResult(NVAVResult::Ok) : NVAVResult(NVAVResult::ErrNotFound);
}

// The flag sits in the sink's node, indexed by source: (2, 5, true) sets flag 2 of node 5, so
// source slot 2 is mixed into sink slot 5. Slots out of range are ignored.
void NVAVAudioMixerPCM::SetMixerNode(unsigned sourceSlot, unsigned sinkSlot, bool on)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (sourceSlot >= unsigned(kSlots) || sinkSlot >= unsigned(kSlots))
        return;
    m_mixerNodes[sinkSlot].SetNode(sourceSlot, on);
}

bool NVAVAudioMixerPCM::GetMixerNode(unsigned sourceSlot, unsigned sinkSlot)
{
    // The sink index is checked here because it indexes the array; the node checks the source
    // index itself.
    return sinkSlot < unsigned(kSlots) && m_mixerNodes[sinkSlot].GetNode(sourceSlot);
}

// -1 stands both for a sink slot out of range and for a node whose base is still open.
int32_t NVAVAudioMixerPCM::GetBaseSlot(unsigned sinkSlot)
{
    return sinkSlot < unsigned(kSlots) ? m_mixerNodes[sinkSlot].GetBaseSlot() : -1;
}

double NVAVAudioMixerPCM::GetInputGain(unsigned slot)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return slot < unsigned(kSlots) ? m_channelConfig.entries[slot].inputGain[0] : 0.0;
}

void NVAVAudioMixerPCM::ResetMixerNode(unsigned sinkSlot)
{
    if (sinkSlot >= unsigned(kSlots))
        return;
    // This also clears the base slot, so the next routed source to deliver becomes the base unless
    // SetBaseSlot is called first.
    m_mixerNodes[sinkSlot].Reset();
    if (auto pin = GetOutputPin(int32_t(sinkSlot)))
        pin->Deinit();
}

namespace {
// Publishes the slots however the change ends.
template <class Publish>
struct PublishOnExit {
    Publish publish;
    ~PublishOnExit() { publish(); }
};
// Lets PublishOnExit{lambda} deduce its type, since a lambda's type has no name that could be
// written out.
template <class Publish>
PublishOnExit(Publish) -> PublishOnExit<Publish>;
}  // namespace

NVAVResult NVAVAudioMixerPCM::UpdateSinkSlots(const std::string& sinkID)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Declared after the lock and so destroyed before it: the publish still runs under the mutex.
    // It covers the error returns too, by which time stale slots may already have been cleared.
    PublishOnExit publish{[this] { PublishSlots(); }};
    NVAVManager* manager = NVAVManager::GetNVAVManager();
    for (int k = 0; k < kSlots; ++k) {
        std::string& slot = m_sinkSlots[size_t(k)];
        if (slot.empty() || manager->IsActiveUnit(slot))
            continue;
        // The index must be found before the clear, because slot refers into the array and would
        // then be empty. Resetting the node keeps the next sink in this slot from inheriting old
        // routes.
        const int first = IndexOf(m_sinkSlots, slot);
        slot.clear();
        if (first >= 0)
            m_mixerNodes[size_t(first)].Reset();
    }
    if (!manager->IsActiveUnit(sinkID))
        return NVAVResult::ErrNotFound;
    // A known sink keeps its slot, so its index stays the same across routing changes.
    if (IndexOf(m_sinkSlots, sinkID) >= 0)
        return NVAVResult::Ok;
    int empty = -1;
    if (!GetEmptySlot(m_sinkSlots, &empty).Succeeded())
        return NVAVResult::ErrInsufficientMemory;
    m_sinkSlots[size_t(empty)] = sinkID;
    return NVAVResult::Ok;
}

// Works in three passes: free the slots of inactive units, check that every listed source is
// active, then assign. One inactive source therefore means that no new source gets a slot. If the
// slots run out midway, sources already placed keep theirs: with one slot free and two new
// sources, the first is stored and the second gives ErrInsufficientMemory.
NVAVResult NVAVAudioMixerPCM::UpdateSourceSlots(const SourceList& sources)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    PublishOnExit publish{[this] { PublishSlots(); }};
    NVAVManager* manager = NVAVManager::GetNVAVManager();
    for (std::string& slot : m_sourceSlots)
        if (!slot.empty() && !manager->IsActiveUnit(slot))
            slot.clear();
    for (const NVAVSourceDescriptor& source : sources)
        if (!manager->IsActiveUnit(source.identifier))
            return NVAVResult::ErrNotFound;
    for (const NVAVSourceDescriptor& source : sources) {
        // Covers sources that already have a slot and identifiers listed twice.
        if (IndexOf(m_sourceSlots, source.identifier) >= 0)
            continue;
        int empty = -1;
        if (!GetEmptySlot(m_sourceSlots, &empty).Succeeded())
            return NVAVResult::ErrInsufficientMemory;
        m_sourceSlots[size_t(empty)] = source.identifier;
    }
    return NVAVResult::Ok;
}

// Removes the sink names of pairs in which either slot is empty. It only erases; SetAudioRouting
// writes the new names.
void NVAVAudioMixerPCM::UpdateJSON()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (int j = 0; j < kSlots; ++j)
        for (int k = 0; k < kSlots; ++k)
            if (m_sourceSlots[size_t(j)].empty() || m_sinkSlots[size_t(k)].empty())
                m_channelConfig.entries[size_t(j)].outputSinkID[size_t(k)].clear();
}

NVAVResult NVAVAudioMixerPCM::SetAudioRouting(const SourceList& sources, const std::string& baseTrackSourceID,
                                              const std::string& sinkID, bool keepOtherRoutes)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!IsInitialized())
        return NVAVResult::ErrNotInitialized;
    // Without the keep flag every sink loses its routes here, before the new sink is checked, so
    // they are gone even if the call then fails.
    if (!keepOtherRoutes)
        for (unsigned k = 0; k < unsigned(kSlots); ++k)
            ResetMixerNode(k);
    SetResetPinStatistics(true);
    NVAVResult result = UpdateSinkSlots(sinkID);
    if (!result.Succeeded())
        return result;
    const int k = IndexOf(m_sinkSlots, sinkID);
    if (k < 0)
        return NVAVResult::ErrNotFound;
    // Happens with the keep flag too: the list replaces this sink's earlier routes and is not
    // added to them.
    ResetMixerNode(unsigned(k));
    result = UpdateSourceSlots(sources);
    // Comes before the result is tested, because UpdateSourceSlots can free slots and still fail,
    // and the configuration must not go on naming them.
    UpdateJSON();
    if (!result.Succeeded())
        return result;
    for (const NVAVSourceDescriptor& source : sources) {
        const int j = IndexOf(m_sourceSlots, source.identifier);
        if (j < 0)
            continue;
        SetMixerNode(unsigned(j), unsigned(k), true);
        NVAVAudioMixerChannel& entry = m_channelConfig.entries[size_t(j)];
        entry.inputSourceID = source.identifier;
        entry.outputSinkID[size_t(k)] = sinkID;
        entry.isBaseTrack = false;
        // If no listed source matches the base track, the node's base stays open and the first
        // routed source to deliver takes it.
        if (source.identifier == baseTrackSourceID) {
            m_mixerNodes[size_t(k)].SetBaseSlot(j);
            entry.isBaseTrack = true;
        }
    }
    return result;
}

// Lists the sources in slot order, which may differ from the order given to SetAudioRouting, and
// sets only the identifier of each descriptor. A sink without a slot gives an empty list.
NVAVAudioMixerPCM::SourceList NVAVAudioMixerPCM::GetAudioRouting(const std::string& sinkID)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    SourceList routed;
    const int k = IndexOf(m_sinkSlots, sinkID);
    if (k < 0)
        return routed;
    for (int j = 0; j < kSlots; ++j) {
        if (!m_mixerNodes[size_t(k)].GetNode(unsigned(j)))
            continue;
        NVAVSourceDescriptor descriptor;
        descriptor.identifier = m_sourceSlots[size_t(j)];
        routed.push_back(descriptor);
    }
    return routed;
}

NVAVResult NVAVAudioMixerPCM::InputMediaBufferReceived(std::shared_ptr<NVAVUnitInputPin>, int32_t slot,
                                                       std::shared_ptr<NVAVMediaBuffer> buffer)
{
    if (buffer == nullptr)
        return NVAVResult::ErrNullPointer;
    if (!IsInitialized())
        return NVAVResult::ErrNotInitialized;
    if (GetUnitState() != NVAVUnitStateRunning)
        return NVAVResult::ErrInvalidState;
    auto audio = std::dynamic_pointer_cast<NVAVAudioBuffer>(buffer);
    if (audio == nullptr)
        return NVAVResult::ErrNullPointer;

    // The sender may be the processor's audio thread, which must not wait: while a routing or
    // configuration change holds the mixer, this block is skipped (and counted).
    std::unique_lock<std::recursive_mutex> lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        m_skippedInputBlocks.fetch_add(1, std::memory_order_relaxed);
        return NVAVResult::OkNoDataChanged;
    }
    NVAVResult result = NVAVResult::Ok;
    const bool validSlot = slot >= 0 && slot < kSlots;
    if (validSlot) {
        // Read once under the lock, so every sink fed by this block uses the same gain.
        const double gain = m_channelConfig.entries[size_t(slot)].inputGain[0];
        // One block can feed several sinks. A failure in one node does not stop the others, and
        // the result returned is that of the last routed sink.
        for (int k = 0; k < kSlots; ++k) {
            NVAVAudioMixerNode& node = m_mixerNodes[size_t(k)];
            if (!node.GetNode(unsigned(slot)))
                continue;
            result = node.ApplyMixAndGain(buffer, unsigned(slot), gain);
            if (result.Succeeded())
                ProcessFrame(k, node.GetAudioBuffer());
        }
        // The meter sees the source's own samples, before gain, whether or not the slot is routed
        // anywhere.
        if (CNplAudioProcessor* meter = m_levelProcessors[size_t(slot)].get()) {
            PublishedLevels& levels = m_publishedLevels[size_t(slot)];
            // exchange takes the request and clears it in one step, so one that arrives during the
            // measurement is kept for the next block.
            if (levels.resetRequested.exchange(false))
                meter->Reset();
            std::shared_ptr<NVAVBufferRAM> memory;
            NVAVMediaBufferReadLock readLock(buffer, &memory);
            if (readLock.IsLocked())
                meter->MeasureAudioLevel(memory->GetData(), int(memory->GetUsedSize()));
            for (int c = 0; c < kMeterChannels; ++c)
                levels.decibels[c].store(meter->GetAudioLevelDecibel(c));
        }
    }
    return result;
}

// Produces no audio: it only trims the output's queue. The pulls do the fetching.
NVAVResult NVAVAudioMixerPCM::RequestAudioFrame(const NVAVTimestamp& time, const NVAVDuration& duration, int index)
{
    if (!IsInitialized())
        return NVAVResult::ErrNotInitialized;
    if (GetUnitState() != NVAVUnitStateRunning)
        return NVAVResult::ErrInvalidState;
    // An index of -1 means output 0, here and in both pulls.
    auto pin = GetOutputPin(index == -1 ? 0 : index);
    if (pin == nullptr)
        return NVAVResult::ErrNullPointer;
    std::shared_ptr<NVAVQueueInterface> queue = pin->GetQueue();
    if (queue == nullptr)
        return NVAVResult::ErrInvalidState;
    // Keeps one duration of history: a request for 10 s with a duration of 2 s drops what lies
    // before 8 s.
    NVAVTimestamp before = time;
    before -= duration;
    return queue->DropBuffersBefore(before);
}

// Unlike RequestAudioFrame, this does not test for the running state, so a paused filter still
// passes the pull to its pin.
NVAVResult NVAVAudioMixerPCM::PullAudioFrame(const NVAVTimestamp& time, NVAVAudioBufferPtr* output,
                                             const NVAVDuration& duration, int index)
{
    if (!IsInitialized())
        return NVAVResult::ErrNotInitialized;
    auto pin = GetOutputPin(index == -1 ? 0 : index);
    if (pin == nullptr)
        return NVAVResult::ErrNullPointer;
    return pin->PullAudioBuffer(time, output, duration);
}

NVAVResult NVAVAudioMixerPCM::PullAudioFrame(const NVAVTimestamp& time, NVAVAudioBufferPtr* output, int64_t size,
                                             int index)
{
    if (!IsInitialized())
        return NVAVResult::ErrNotInitialized;
    auto pin = GetOutputPin(index == -1 ? 0 : index);
    if (pin == nullptr)
        return NVAVResult::ErrNullPointer;
    // The cast makes the argument exactly long long, whichever type int64_t is on the platform.
    return pin->PullAudioBuffer(time, output, static_cast<long long>(size));
}

double NVAVAudioMixerPCM::GetVULevelChannel(int slot, int channel)
{
    if (slot < 0 || slot >= kSlots || channel < 0 || channel > 1)
        return 0.0;
    PublishedLevels& levels = m_publishedLevels[size_t(slot)];
    if (!levels.metered.load())
        return 0.0;
    const double decibels = levels.decibels[channel].load();
    // The reading that triggers the reset is still returned: a level of 1.5 is reported once, and
    // the next call gets -144 unless a new block was metered in between. Both channels are
    // overwritten because the reset applies to the whole meter.
    if (decibels > 1.0) {
        // The sender resets the meter before its next block; until then it reads as reset.
        for (int c = 0; c < kMeterChannels; ++c)
            levels.decibels[c].store(kSilenceDb);
        // Set last: with the request posted first, the sender could reset the meter and publish
        // fresh levels that the stores above would then overwrite.
        levels.resetRequested.store(true);
    }
    return decibels;
}

std::string NVAVAudioMixerPCM::GetInputChannelConfig()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (int j = 0; j < kSlots; ++j) {
        CNplAudioProcessor* meter = m_levelProcessors[size_t(j)].get();
        // After Deinit there are no meters, and the entry is written out with the level and decay
        // values it already holds.
        if (meter == nullptr)
            continue;
        NVAVAudioMixerChannel& entry = m_channelConfig.entries[size_t(j)];
        meter->GetDecreaseDbPerSecond(&entry.vuDecreaseValue);
        entry.vuLevel[0] = GetVULevelChannel(j, 0);
        entry.vuLevel[1] = GetVULevelChannel(j, 1);
    }
    return m_channelConfig.ToJSON();
}

NVAVResult NVAVAudioMixerPCM::SetInputChannelConfig(const std::string& json)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The new gains apply from the next input block. Routes and slots are not touched: sink names
    // in the text change the configuration only, not what is mixed.
    NVAVResult result = m_channelConfig.FromJSON(json);
    if (!result.Succeeded())
        return result;
    // Each slot's meter falls at its own entry's rate (0 or below keeps the meter's rate).
    for (int j = 0; j < kSlots; ++j)
        if (CNplAudioProcessor* meter = m_levelProcessors[size_t(j)].get())
            meter->SetDecreaseDbPerSecond(m_channelConfig.entries[size_t(j)].vuDecreaseValue);
    return result;
}

void NVAVAudioMixerPCM::DumpMixerRouting(bool)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    NVAVManager* manager = NVAVManager::GetNVAVManager();
    // A unit may be gone while its identifier still occupies a slot; the line is then printed with
    // an empty name.
    const auto nameOf = [manager](const std::string& id) {
        std::shared_ptr<NVAVUnit> unit = manager->GetUnit(id);
        return unit != nullptr ? unit->GetFriendlyName() : std::string();
    };
    for (int j = 0; j < kSlots; ++j)
        if (!m_sourceSlots[size_t(j)].empty())
            NPL_INF("Source slot\t<%d> -> <%30s>(%s)", j, nameOf(m_sourceSlots[size_t(j)]).c_str(),
                    m_sourceSlots[size_t(j)].c_str());
    for (int k = 0; k < kSlots; ++k)
        if (!m_sinkSlots[size_t(k)].empty())
            NPL_INF("Sink slot\t\t\t<%d> -> <%30s>(%s)", k, nameOf(m_sinkSlots[size_t(k)]).c_str(),
                    m_sinkSlots[size_t(k)].c_str());
}
