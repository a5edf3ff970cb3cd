// The processor's class, properties, lifecycle, lists and routing; the audio thread and the
// reports are in NVAVProcessorAudio.cpp.
#include "av-engine/NVAVProcessor.h"

#include "av-engine/NVAVAudioFormat.h"
#include "av-engine/NVAVAudioMixerPCM.h"
#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVManager.h"
#include "av-engine/NVAVSinkInterface.h"
#include "av-engine/NVAVSlowLog.h"
#include "av-engine/NVAVSource.h"
#include "av-engine/KVCProperty.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/log/TraceScope.h"

#include <algorithm>
#include <cmath>

NPL_DBG_MODULE("NVAVProcessor");

namespace {
constexpr char kDelayMs[] = "Delay (ms)";
constexpr char kEnableAudioMixer[] = "Enable Audio Mixer";

// Moves every entry of the list that points to target into retired, tagged with version.
template <class List, class Retired, class Ptr>
void RetireAll(List& list, Retired& retired, const Ptr& target, uint64_t version)
{
    // Entries that stay keep their order at the front and every match ends up behind them, so a
    // target listed twice is retired twice.
    const auto kept = std::stable_partition(list.begin(), list.end(), [&](const auto& entry) {
        // The requires test picks the member to compare, which lets one template serve both source
        // and receiver entries.
        if constexpr (requires { entry->source; })
            return entry->source != target;
        else
            return entry->receiver != target;
    });
    for (auto it = kept; it != list.end(); ++it)
        retired.emplace_back(std::move(*it), version);
    list.erase(kept, list.end());
}

// Moves out of retired what may be released now: everything when all is set, else the entries
// whose version is not above seen. With seen at 4, an entry tagged 4 goes and one tagged 5 waits
// until seen reaches 5. As shared_ptr<const void>, source and receiver entries fit in one list and
// still run their own destructors.
template <class Retired>
void Collect(Retired& retired, bool all, uint64_t seen, std::vector<std::shared_ptr<const void>>& released)
{
    const auto kept = std::stable_partition(retired.begin(), retired.end(),
                                            [&](const auto& item) { return !all && item.second > seen; });
    for (auto it = kept; it != retired.end(); ++it)
        released.push_back(std::move(it->first));
    retired.erase(kept, retired.end());
}
}  // namespace

void NVAVProcessor::StreamTypeMembers::RemoveSource(const NVAVSourceInterfacePtr& source)
{
    // A failure is logged here and does not reach the caller.
    try {
        std::lock_guard lock(sourcesLock);
        // The tag is the version the list gets through this very removal: at version 7 the entries
        // are tagged 8, then the version becomes 8. Whoever has seen version 8 has seen the list
        // without them.
        RetireAll(sources, retiredSources, source, sourcesVersion.load() + 1);
        ++sourcesVersion;
    } catch (...) {
        NPL_ERR("void NVAVProcessor::StreamTypeMembers::RemoveSource(NVAVSourceInterfacePtr): FAILED");
    }
}

void NVAVProcessor::StreamTypeMembers::RemoveReceiver(const NVAVUnitPushInterfacePtr& receiver)
{
    try {
        std::lock_guard lock(receiversLock);
        // Receivers have their own lock and version, so a change to one list does not affect when
        // entries of the other may go.
        RetireAll(receivers, retiredReceivers, receiver, receiversVersion.load() + 1);
        ++receiversVersion;
    } catch (...) {
        NPL_ERR("void NVAVProcessor::StreamTypeMembers::RemoveReceiver(NVAVUnitPushInterfacePtr): FAILED");
    }
}

// Retires all entries instead of releasing them, with one new version per list. The source lock is
// dropped before the receiver lock is taken, so this method never holds both.
void NVAVProcessor::StreamTypeMembers::Clear()
{
    {
        std::lock_guard lock(sourcesLock);
        const uint64_t version = sourcesVersion.load() + 1;
        for (auto& entry : sources)
            retiredSources.emplace_back(std::move(entry), version);
        sources.clear();
        ++sourcesVersion;
    }
    std::lock_guard lock(receiversLock);
    const uint64_t version = receiversVersion.load() + 1;
    for (auto& entry : receivers)
        retiredReceivers.emplace_back(std::move(entry), version);
    receivers.clear();
    ++receiversVersion;
}

void NVAVProcessor::StreamTypeMembers::CollectRetired(bool audioThreadGone,
                                                      std::vector<std::shared_ptr<const void>>& released)
{
    {
        // With audioThreadGone the seen versions no longer matter and all retired entries are
        // handed over at once.
        std::lock_guard lock(sourcesLock);
        Collect(retiredSources, audioThreadGone, sourcesSeen.load(), released);
    }
    std::lock_guard lock(receiversLock);
    Collect(retiredReceivers, audioThreadGone, receiversSeen.load(), released);
}

// Adding and removing end with this call, so old entries are released step by step on the calling
// thread. It takes the list locks itself, which is why those callers let go of theirs first.
void NVAVProcessor::ReleaseRetired()
{
    std::vector<StreamTypeMembers*> all;
    {
        // Held only while the pointers are copied, so no list lock is taken under the map lock.
        std::lock_guard lock(m_mapLock);
        for (auto& [type, members] : m_streamTypes)
            all.push_back(members.get());
    }
    std::vector<std::shared_ptr<const void>> released;
    const bool gone = !m_audioThreadAlive.load();
    for (auto* members : all)
        members->CollectRetired(gone, released);
    // The last references go here, outside the list locks.
}

NVAVProcessor::NVAVProcessor(const NVAVFilterConfig& config)
    : NVAVFilter("NVAVProcessor", GetMyObjectProperties(), config, 0, 0),
      m_sourceSilenceLog(std::make_unique<NVAVSlowLog>(NVAVDuration::OneMinute() * 2.0, eDbgPrintLevelWarning, false)),
      m_mixerLog(std::make_unique<NVAVSlowLog>(NVAVDuration::OneMinute() * 2.0, eDbgPrintLevelWarning, false)),
      m_driftLog(std::make_unique<NVAVSlowLog>(NVAVDuration::OneMinute(), eDbgPrintLevelInfo, false)),
      m_audioFormat(std::make_unique<NVAVAudioFormat>(48000, 2, NVAVAudioSampleTypeFloat, 0))
{
    Members(0);
    // Gives the delay a value from the start; this already reads the manager's engine settings.
    UpdateDelay();
}

NVAVProcessor::~NVAVProcessor()
{
    if (IsInitialized()) {
        NPL_WRN("Deinit called in destructor");
        try {
            Deinit();
        } catch (...) {
            NPL_ERR("Exception when calling Deinit() in destructor");
        }
    }
    DeinitInDestructor();
    // Covers a processor that was never initialised but had its threads started: destroying a
    // std::thread that is still joinable ends the program. After Deinit there is nothing left to
    // join.
    StopThreads();
}

KVCMap* NVAVProcessor::GetMyObjectProperties()
{
    static KVCMap* const map = [] {
        auto* table = new KVCMap(*NVAVFilter::GetMyObjectProperties());
        table->Add(new KVCIntProperty<NVAVProcessor>(kNVAVPropAudioBufferSizeMs, &NVAVProcessor::SetAudioBufferSizeMsec,
                                                     &NVAVProcessor::GetAudioBufferSizeMsec));
        table->Add(new KVCIntProperty<NVAVProcessor>(kDelayMs, &NVAVProcessor::SetDelayMsec,
                                                     &NVAVProcessor::GetDelayMsec));
        table->Add(new KVCBoolProperty<NVAVProcessor>(kEnableAudioMixer, &NVAVProcessor::EnableAudioMixer,
                                                      &NVAVProcessor::IsAudioMixerEnabled));
        // This property can only be written: its getter is null, and the cast spells out the
        // getter type the null stands for.
        table->Add(new KVCBoolProperty<NVAVProcessor>(kNVAVPropCmdResetTimeBase,
                                                      &NVAVProcessor::SetResetTimeBaseCommand,
                                                      static_cast<bool (NVAVProcessor::*)() const>(nullptr)));
        return table;
    }();
    return map;
}

// Creates the entry on first use. The reference stays valid after the map lock is released,
// because the map holds only a pointer and later inserts do not move the object. The contents are
// guarded by the entry's own locks.
NVAVProcessor::StreamTypeMembers& NVAVProcessor::Members(int streamType)
{
    std::lock_guard lock(m_mapLock);
    auto& entry = m_streamTypes[streamType];
    if (!entry)
        entry = std::make_unique<StreamTypeMembers>();
    return *entry;
}

void NVAVProcessor::SetAudioBufferSizeMsec(int64_t milliseconds)
{
    m_audioBufferSizeMsec = milliseconds;
    UpdateDelay();
}

void NVAVProcessor::UpdateDelay()
{
    const NVAVEngineSettings settings = NVAVManager::GetNVAVManager()->GetEngineSettings();
    m_audioBlockDuration = NVAVDuration(m_audioBufferSizeMsec * 1000);
    // The longer of audio block and video frame, plus the configured extra. With a 20 ms buffer,
    // 40000 us frames and 5 ms extra: max(20000, 40000) / 1000 + 5 = 45 ms.
    m_delayMsec.store(std::max(m_audioBlockDuration.Microseconds(), m_videoFrameDuration.Microseconds()) / 1000 +
                  settings.processorAdditionalDelayMs);
    NPL_INF("NVAVProc: Updated processing delay to %d msec", int(m_delayMsec.load()));
}

void NVAVProcessor::ResetTimeBase(bool)
{
    std::lock_guard lock(m_timeBaseLock);
    // One clock reading serves both values, so the next slot starts exactly at the new time base.
    const int64_t now = sHostTimeMicroseconds();
    m_timeBase.store(now);
    m_nextSlotTime.store(now);
    const auto owner = GetOwner();
    const std::string ownerName = owner ? owner->GetFriendlyName() : std::string();
    // The new times are already stored at this point; owners with such names only skip the log
    // line.
    if (ownerName.find("Playback") != std::string::npos || ownerName.find("Timeshift") != std::string::npos)
        return;
    // Frame duration to rate: 40000 us are 0.04 s, which gives 25 fps.
    const double fps = 1.0 / (double(m_videoFrameDuration.Microseconds()) / 1e6);
    NPL_INF("Reset time base to host time %s (V %.2f fps / A %.1f msec) <%s>", NVAVTimestamp(now).ToString().c_str(),
            fps, double(m_audioBlockDuration.Microseconds()) / 1000.0, ownerName.c_str());
}

NVAVResult NVAVProcessor::Init()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    NVAVResult result = NVAVResult::Ok;
    auto& members = Members(0);
    {
        // Held across the creation, so a routing call arriving meanwhile waits for the mixer
        // instead of finding none.
        std::lock_guard lock(members.mixerLock);
        std::shared_ptr<NVAVFilter> mixer;
        NVAVFilterConfig config{NVAVFilterTypeAudioMixerPCM};
        // The mixer gets this processor as its owner, which Deinit checks later. shared_from_this
        // needs a shared pointer that already holds the processor, so Init cannot be called from
        // the constructor.
        result = NVAVManager::GetNVAVManager()->CreateFilter(
            config, mixer, std::static_pointer_cast<NVAVUnit>(shared_from_this()), true);
        members.mixer = mixer;
        if (mixer)
            mixer->SetPreserveBuffer(true);
    }
    m_sourceSilenceCount.store(0);
    // Init starts no thread; that is left to StartThreads.
    StoreUnitState(NVAVUnitStatePaused);
    return result;
}

void NVAVProcessor::StartThreads()
{
    // The time base, the running flag and the alive mark are all set before the audio thread
    // starts, so it finds them in place.
    ResetTimeBase(false);
    m_running.store(true);
    {
        std::lock_guard lock(m_reporterMutex);
        // An earlier StopThreads leaves this flag true, so it has to be cleared before a new
        // reporter starts.
        m_reporterStop = false;
    }
    if (!m_reporter.joinable())
        m_reporter = std::thread([this] { ReporterThread(); });
    // Set before the thread exists; otherwise a ReleaseRetired in between could take the audio
    // thread for gone and drop entries without looking at their version.
    m_audioThreadAlive.store(true);
    m_audioThread = std::make_shared<std::thread>([this] { AudioThread(); });
}

// Must not run on the audio or the reporter thread, since it joins both. A second call finds
// nothing to join.
void NVAVProcessor::StopThreads()
{
    m_running.exchange(false);
    std::vector<StreamTypeMembers*> all;
    {
        std::lock_guard lock(m_mapLock);
        for (auto& [type, members] : m_streamTypes)
            all.push_back(members.get());
    }
    for (auto* members : all) {
        // Taking the mutex keeps the notification from falling between a waiter's check and its
        // wait, which could leave the join below blocked.
        std::lock_guard lock(members->wakeMutex);
        members->wake.notify_all();
    }
    if (m_audioThread && m_audioThread->joinable())
        m_audioThread->join();
    // Cleared only after the join, because it lets ReleaseRetired give up every retired entry
    // whatever its version.
    m_audioThreadAlive.store(false);
    ReleaseRetired();
    {
        // The reporter is stopped after the audio thread, and the final flush runs when both have
        // ended.
        std::lock_guard lock(m_reporterMutex);
        m_reporterStop = true;
    }
    m_reporterWake.notify_all();
    if (m_reporter.joinable())
        m_reporter.join();
    FlushReports();
}

NVAVResult NVAVProcessor::SetUnitState(NVAVUnitState state)
{
    if (state == NVAVUnitStateRunning) {
        NVAVResult result = NVAVUnit::SetUnitState(NVAVUnitStateRunning);
        if (result.Succeeded()) {
            auto& members = Members(0);
            {
                std::lock_guard lock(members.wakeMutex);
                members.wake.notify_all();
            }
            // A next slot time left from before a pause could lie far in the past, so timing
            // starts afresh.
            ResetTimeBase(false);
        }
        return result;
    }
    if (state == NVAVUnitStatePaused)
        return NVAVUnit::SetUnitState(NVAVUnitStatePaused);
    // Uninitialized is not set this way; Deinit is the way there.
    return NVAVResult::ErrUnknown;
}

void NVAVProcessor::SetVerboseLogging(bool on)
{
    NVAVUnit::SetVerboseLogging(on);
    m_sourceSilenceLog->SetLogAlways(on);
    m_mixerLog->SetLogAlways(on);
}

void NVAVProcessor::Deinit()
{
    if (!IsInitialized())
        return;
    // Stored first, so a repeated call returns at the check above.
    StoreUnitState(NVAVUnitStateUninitialized);
    m_running.exchange(false);
    std::vector<StreamTypeMembers*> all;
    {
        std::lock_guard lock(m_mapLock);
        for (auto& [type, members] : m_streamTypes)
            all.push_back(members.get());
    }
    // Clearing only moves the entries to the retired lists. They are released inside StopThreads,
    // once the audio thread has been joined.
    for (auto* members : all)
        members->Clear();
    StopThreads();
    for (auto* members : all) {
        std::lock_guard lock(members->mixerLock);
        if (!members->mixer)
            continue;
        // The mixer is taken apart only after the threads have stopped. It leaves the manager only
        // if this processor owns it, but is deinitialised and dropped in either case.
        if (members->mixer->IsOwnedBy(*this))
            NVAVManager::GetNVAVManager()->RemoveUnit(members->mixer);
        members->mixer->Deinit();
        members->mixer.reset();
    }
    NVAVFilter::Deinit();
}

void NVAVProcessor::AddSource(const NVAVSourceInterfacePtr& source)
{
    if (!source || !source->HasAudio())
        return;
    auto entry = std::make_shared<SourceEntry>();
    entry->source = source;
    // Null for a source that is not an NVAVSource; such an entry goes into the list without id and
    // name being filled in. The raw pointer stays valid because the entry also holds the shared
    // one.
    entry->asSource = dynamic_cast<NVAVSource*>(source.get());
    if (entry->asSource) {
        entry->id = entry->asSource->GetObjectID();
        entry->name = entry->asSource->GetFriendlyName();
    }
    auto& members = Members(0);
    {
        std::lock_guard lock(members.sourcesLock);
        // Duplicates are not checked: a source added twice is listed twice, and one RemoveSource
        // takes out both.
        members.sources.push_back(std::move(entry));
        ++members.sourcesVersion;
    }
    ReleaseRetired();
}

void NVAVProcessor::RemoveSource(const NVAVSourceInterfacePtr& source)
{
    if (source && source->HasAudio())
        Members(0).RemoveSource(source);
    ReleaseRetired();
}

void NVAVProcessor::AddReceiver(const NVAVUnitPushInterfacePtr& receiver)
{
    if (!receiver || !receiver->AcceptsAudio())
        return;
    auto entry = std::make_shared<ReceiverEntry>();
    entry->receiver = receiver;
    // A receiver need not be a unit; isUnit tells whether id and name were filled in.
    if (auto* unit = dynamic_cast<NVAVUnit*>(receiver.get())) {
        entry->isUnit = true;
        entry->id = unit->GetObjectID();
        entry->name = unit->GetFriendlyName();
    }
    auto& members = Members(0);
    {
        std::lock_guard lock(members.receiversLock);
        members.receivers.push_back(std::move(entry));
        ++members.receiversVersion;
    }
    ReleaseRetired();
}

void NVAVProcessor::RemoveReceiver(const NVAVUnitPushInterfacePtr& receiver)
{
    if (receiver && receiver->AcceptsAudio())
        Members(0).RemoveReceiver(receiver);
    ReleaseRetired();
}

size_t NVAVProcessor::GetSourceCount()
{
    auto& members = Members(0);
    std::lock_guard lock(members.sourcesLock);
    return members.sources.size();
}

size_t NVAVProcessor::GetReceiverCount()
{
    auto& members = Members(0);
    std::lock_guard lock(members.receiversLock);
    return members.receivers.size();
}

std::shared_ptr<NVAVFilter> NVAVProcessor::GetAudioMixer()
{
    auto& members = Members(0);
    std::lock_guard lock(members.mixerLock);
    // The caller's copy keeps the mixer object alive beyond Deinit, though deinitialised by then.
    // Null before Init and after Deinit.
    return members.mixer;
}

NVAVResult NVAVProcessor::SetAudioRouting(const std::vector<NVAVSourceDescriptor>& sources,
                                          const NVAVObjectID& sourceID, const NVAVObjectID& sinkID)
{
    auto& members = Members(0);
    // Held until the mixer has answered, so Deinit cannot drop it midway.
    std::lock_guard lock(members.mixerLock);
    // Casting a null pointer gives null, so a missing mixer and a filter of another class both end
    // in ErrNotInitialized.
    auto* mixer = dynamic_cast<NVAVAudioMixerPCM*>(members.mixer.get());
    if (!mixer)
        return NVAVResult::ErrNotInitialized;
    return mixer->SetAudioRouting(sources, sourceID, sinkID, true);
}

std::vector<NVAVSourceDescriptor> NVAVProcessor::GetAudioRouting(const NVAVObjectID& sinkID)
{
    auto& members = Members(0);
    std::lock_guard lock(members.mixerLock);
    auto* mixer = dynamic_cast<NVAVAudioMixerPCM*>(members.mixer.get());
    // Without a mixer the answer is an empty list, not an error.
    return mixer ? mixer->GetAudioRouting(sinkID) : std::vector<NVAVSourceDescriptor>{};
}

NVAVProcessor::Counters NVAVProcessor::GetCounters() const
{
    // Each counter is read atomically, but not the set as a whole: a slot finished between two
    // loads may show in one value and not in another.
    Counters counters;
    counters.slots = m_slots.load();
    counters.lateSlots = m_lateSlots.load();
    counters.sourceFailures = m_sourceFailures.load();
    counters.unroutedReceivers = m_unroutedReceivers.load();
    counters.silentDeliveries = m_silentDeliveries.load();
    counters.missingMixer = m_missingMixer.load();
    counters.driftPasses = m_driftPasses.load();
    counters.lastDriftUs = m_lastDriftUs.load();
    return counters;
}
