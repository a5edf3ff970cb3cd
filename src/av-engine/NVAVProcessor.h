// The pipeline's timing and mixing hub (filter type 1). Per stream type it keeps a list of
// sources, a list of receivers and one PCM mixer; its audio thread cuts time into blocks
// (slots): it asks every source to prepare a block, waits until the host clock reaches the slot
// time plus the processing delay, pulls a block from each source into its mixer input, pulls
// one mixed block per receiver and pushes it there, then moves on. It also measures how far
// sources drift against the pipeline's main source.
//
// The audio thread allocates nothing in the steady state, never waits for a lock while running
// (it try-locks and keeps its last copies of the lists when an editor holds them; it finds the
// mixer's slots through the mixer's lock-free look-ups) and never logs: it counts what happened
// and leaves the texts in a report that the reporter thread writes through the rate-limited
// logs; what the units it calls would log on it (queues, rings, converters, mixer, sinks) is
// left through NVAVDeferredLog, whose lines the reporter writes too. It never drops the last
// reference to a source or receiver either: a removed entry is retired and released on another
// thread (the next edit, the reporter, StopThreads) once the audio thread's copy no longer
// holds it.
//
// Threads: construction, Init, Deinit, SetUnitState, StartThreads, StopThreads, the lists,
// routing and properties on the pipeline's thread (or any one thread at a time); AudioThread
// on its own thread; FlushReports on the reporter thread (tests call it directly).
#pragma once

#include "av-engine/NVAVFilter.h"
#include "device-support/NVAVSourceDescriptor.h"
#include "device-support/NVAVTime.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class NVAVAudioBuffer;
class NVAVAudioFormat;
class NVAVSlowLog;
class NVAVSource;
class NVAVSourceInterface;
class NVAVUnitPushInterface;
using NVAVSourceInterfacePtr = std::shared_ptr<NVAVSourceInterface>;
using NVAVUnitPushInterfacePtr = std::shared_ptr<NVAVUnitPushInterface>;

// Debugging aid: appends the used bytes of the buffer (under its read lock) to the file at path,
// which the caller chooses (an absolute path; nothing is written for an empty or relative one).
// Never from an audio thread: it takes a lock and writes a file; on the processor's audio thread
// it refuses. False when nothing or not all was written.
bool DbgDumpAudioToFile(const std::shared_ptr<NVAVAudioBuffer>& buffer, const std::string& path);

class NVAVProcessor : public NVAVFilter {
public:
    // A listed source or receiver with the names the audio thread needs, read once when listed.
    struct SourceEntry {
        NVAVSourceInterfacePtr source;
        NVAVSource* asSource = nullptr;
        std::string id;
        std::string name;
    };
    struct ReceiverEntry {
        NVAVUnitPushInterfacePtr receiver;
        bool isUnit = false;
        std::string id;
        std::string name;
    };

    struct StreamTypeMembers {
        std::vector<std::shared_ptr<const SourceEntry>> sources;
        std::recursive_mutex sourcesLock;
        std::atomic<uint64_t> sourcesVersion{0};
        std::vector<std::shared_ptr<const ReceiverEntry>> receivers;
        std::recursive_mutex receiversLock;
        std::atomic<uint64_t> receiversVersion{0};
        std::shared_ptr<NVAVFilter> mixer;
        std::recursive_mutex mixerLock;
        std::mutex wakeMutex;
        std::condition_variable wake;
        // Removed entries with the list version that no longer has them (under the list's lock),
        // and the versions the audio thread's copies were made from.
        std::vector<std::pair<std::shared_ptr<const SourceEntry>, uint64_t>> retiredSources;
        std::vector<std::pair<std::shared_ptr<const ReceiverEntry>, uint64_t>> retiredReceivers;
        std::atomic<uint64_t> sourcesSeen{0};
        std::atomic<uint64_t> receiversSeen{0};

        void RemoveSource(const NVAVSourceInterfacePtr& source);
        void RemoveReceiver(const NVAVUnitPushInterfacePtr& receiver);
        // Empties both lists; their entries are retired.
        void Clear();
        // Moves the retired entries the audio thread no longer holds (all of them when
        // audioThreadGone) into released, for the caller to drop outside the locks.
        void CollectRetired(bool audioThreadGone, std::vector<std::shared_ptr<const void>>& released);
    };

    // What the audio thread counted (totals over the processor's life).
    struct Counters {
        int64_t slots = 0;
        int64_t lateSlots = 0;
        int64_t sourceFailures = 0;
        int64_t unroutedReceivers = 0;
        int64_t silentDeliveries = 0;
        int64_t missingMixer = 0;
        int64_t driftPasses = 0;
        int64_t lastDriftUs = -1;
    };

    explicit NVAVProcessor(const NVAVFilterConfig& config);
    ~NVAVProcessor() override;

    NVAVResult Init() override;
    void Deinit() override;
    // Running and Paused only (anything else: ErrUnknown, nothing changes).
    NVAVResult SetUnitState(NVAVUnitState state) override;
    void SetVerboseLogging(bool on) override;
    bool GetVerboseLogging() const { return IsVerboseLogging(); }

    void StartThreads();
    void StopThreads();
    void ResetTimeBase(bool unused);
    void UpdateDelay();

    void AddSource(const NVAVSourceInterfacePtr& source);
    void RemoveSource(const NVAVSourceInterfacePtr& source);
    void AddReceiver(const NVAVUnitPushInterfacePtr& receiver);
    void RemoveReceiver(const NVAVUnitPushInterfacePtr& receiver);
    bool HasNonEmptySource() const { return false; }
    size_t GetSourceCount();
    size_t GetReceiverCount();

    NVAVResult SetAudioRouting(const std::vector<NVAVSourceDescriptor>& sources, const NVAVObjectID& sourceID,
                               const NVAVObjectID& sinkID);
    std::vector<NVAVSourceDescriptor> GetAudioRouting(const NVAVObjectID& sinkID);
    std::shared_ptr<NVAVFilter> GetAudioMixer();

    void SetAudioBufferSizeMsec(int64_t milliseconds);
    int64_t GetAudioBufferSizeMsec() const { return m_audioBufferSizeMsec; }
    void SetDelayMsec(int64_t milliseconds) { m_delayMsec.store(milliseconds); }
    int64_t GetDelayMsec() const { return m_delayMsec.load(); }
    void EnableAudioMixer(bool on) { m_audioMixerEnabled = on; }
    bool IsAudioMixerEnabled() const { return m_audioMixerEnabled; }
    NVAVDuration GetAudioBlockDuration() const { return m_audioBlockDuration; }
    NVAVTimestamp GetTimeBase() const { return NVAVTimestamp(m_timeBase.load()); }
    NVAVTimestamp GetNextSlotTime() const { return NVAVTimestamp(m_nextSlotTime.load()); }
    bool IsRunningThreads() const { return m_running.load(); }

    Counters GetCounters() const;
    // Writes what the audio thread left in the report through the rate-limited logs, then the
    // lines the audio threads left through NVAVDeferredLog.
    void FlushReports();

    void AudioThread();

    // The host clock and the pacing sleep in microseconds; tests drive their own.
    static int64_t (*sHostTimeMicroseconds)();
    static void (*sSleepMicroseconds)(int64_t microseconds);

    static KVCMap* GetMyObjectProperties();

private:
    // Texts the audio thread leaves for the reporter: written under a try-lock, so a busy
    // reporter costs the audio thread a line, never a wait.
    struct Report {
        bool late = false;
        int64_t lateTarget = 0, lateHost = 0;
        bool sourceSilence = false;
        int64_t sourceSlot = 0;
        int32_t sourceCount = 0;
        char sourceName[96] = {};
        bool noRouting = false;
        int64_t routingSlot = 0;
        char routingReceiver[96] = {};
        bool mixerPullFailed = false;
        int64_t mixerPullSlot = 0;
        bool mixerSilence = false;
        int64_t mixerSilenceSlot = 0;
        int32_t mixerSilenceCount = 0;
        char mixerSilenceReceiver[96] = {};
        int64_t missingMixer = 0;
        bool drift = false;
        int64_t driftMs = 0;
        char driftReference[96] = {};
        char driftSource[96] = {};
    };

    StreamTypeMembers& Members(int streamType);
    void SetResetTimeBaseCommand(bool on) { ResetTimeBase(on); }
    void ReporterThread();
    template <class F> void Leave(F&& write);
    // Drops the retired sources and receivers that no thread but the caller's can reach.
    void ReleaseRetired();

    int64_t m_audioBufferSizeMsec = 20;
    std::atomic<int64_t> m_delayMsec{0};
    bool m_audioMixerEnabled = true;
    std::mutex m_mapLock;
    std::map<int, std::unique_ptr<StreamTypeMembers>> m_streamTypes;
    std::unique_ptr<NVAVSlowLog> m_sourceSilenceLog;
    std::unique_ptr<NVAVSlowLog> m_mixerLog;
    std::unique_ptr<NVAVSlowLog> m_driftLog;
    std::recursive_mutex m_timeBaseLock;
    std::atomic<bool> m_running{false};
    std::shared_ptr<std::thread> m_audioThread;
    // From StartThreads until StopThreads joined the audio thread.
    std::atomic<bool> m_audioThreadAlive{false};
    NVAVDuration m_audioBlockDuration{20000};
    NVAVDuration m_videoFrameDuration{0};
    std::unique_ptr<NVAVAudioFormat> m_audioFormat;
    std::atomic<int64_t> m_timeBase{-1};
    std::atomic<int64_t> m_nextSlotTime{-1};

    std::atomic<int64_t> m_slots{0}, m_lateSlots{0}, m_sourceFailures{0}, m_unroutedReceivers{0},
        m_silentDeliveries{0}, m_missingMixer{0}, m_driftPasses{0}, m_lastDriftUs{-1};
    // Failures since the last line written; the reporter takes off what it wrote.
    std::atomic<int32_t> m_sourceSilenceCount{0};
    std::atomic<int32_t> m_mixerSilenceCount{0};

    std::mutex m_reportLock;
    Report m_report;
    std::mutex m_reporterMutex;
    std::condition_variable m_reporterWake;
    bool m_reporterStop = false;
    std::thread m_reporter;
};
