// The processor's audio thread, its silent block and the reports it leaves for the reporter.
#include "av-engine/NVAVProcessor.h"

#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVAudioFormat.h"
#include "av-engine/NVAVAudioMixerPCM.h"
#include "av-engine/NVAVBufferRAM.h"
#include "av-engine/NVAVDeferredLog.h"
#include "av-engine/NVAVManager.h"
#include "av-engine/NVAVMediaBufferLock.h"
#include "av-engine/NVAVPipeline.h"
#include "av-engine/NVAVQueueStatistics.h"
#include "av-engine/NVAVSinkInterface.h"
#include "av-engine/NVAVSlowLog.h"
#include "av-engine/NVAVSource.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/log/DebugPrint.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

NPL_DBG_MODULE("NVAVProcessor");

namespace {

int64_t HostTime() { return NVAVGetHostTime().Microseconds(); }
void SleepMicroseconds(int64_t microseconds) { usleep(useconds_t(microseconds)); }

void CopyName(char (&target)[96], const std::string& name)
{
    const size_t length = std::min(name.size(), sizeof(target) - 1);
    std::memcpy(target, name.data(), length);
    target[length] = '\0';
}

std::shared_ptr<NVAVAudioBuffer> GetSilentBuffer(const NVAVDuration& duration, const NVAVAudioFormat& format)
{
    const long long size = format.GetSizeFromDuration(duration);
    auto buffer = NVAVAudioBuffer::GetAudioBuffer("_GetSilentBuffer", size, format, nullptr, 0);
    if (!buffer)
        return nullptr;
    {
        std::shared_ptr<NVAVBufferRAM> memory;
        NVAVMediaBufferWriteLock lock(buffer, &memory);
        if (lock.IsLocked()) {
            std::memset(memory->GetData(), 0, size_t(memory->GetAllocatedSize()));
            memory->SetUsedSize(size);
        }
    }
    buffer->duration = duration;
    return buffer;
}

}  // namespace

bool DbgDumpAudioToFile(const std::shared_ptr<NVAVAudioBuffer>& buffer, const std::string& path)
{
    // The processor's audio thread is marked; a file write there would stall every slot.
    if (NVAVDeferredLog::IsDeferring())
        return false;
    if (!buffer || path.empty() || path[0] != '/') {
        NPL_WRN("no audio dump: %s", buffer ? "the file needs an absolute path" : "no buffer");
        return false;
    }
    std::shared_ptr<NVAVBufferRAM> memory;
    NVAVMediaBufferReadLock lock(buffer, &memory);
    if (!lock.IsLocked() || !memory)
        return false;
    const long long used = memory->GetUsedSize();
    if (used < 0 || used > INT32_MAX)
        return false;
    return NplFile_WriteBufferToFile(path.c_str(), memory->GetData(), int(used));
}

int64_t (*NVAVProcessor::sHostTimeMicroseconds)() = HostTime;
void (*NVAVProcessor::sSleepMicroseconds)(int64_t) = SleepMicroseconds;

template <class F>
void NVAVProcessor::Leave(F&& write)
{
    if (!m_reportLock.try_lock())
        return;
    write(m_report);
    m_reportLock.unlock();
}

void NVAVProcessor::AudioThread()
{
    // What the units it calls would log here is left for the reporter.
    const NVAVDeferredLog::ThreadScope deferLogging;
    const NVAVAudioFormat format = *m_audioFormat;
    const NVAVDuration block = m_audioBlockDuration;
    auto silent = GetSilentBuffer(block, format);
    // Only the pipeline's type is kept: holding the pipeline would keep it alive as long as the
    // thread, which only the pipeline's own Deinit stops.
    int32_t pipelineType = 0;
    {
        auto self = std::dynamic_pointer_cast<NVAVUnit>(weak_from_this().lock());
        if (!self)
            return;
        std::shared_ptr<NVAVPipeline> pipeline;
        NVAVManager::GetNVAVManager()->GetPipeline(self, &pipeline);
        if (pipeline)
            pipelineType = pipeline->GetPipelineType();
    }
    StreamTypeMembers& members = Members(0);

    // Copies of the lists, refreshed when an editor changed them and the lock is free.
    std::vector<std::shared_ptr<const SourceEntry>> sources;
    std::vector<std::shared_ptr<const ReceiverEntry>> receivers;
    std::vector<const SourceEntry*> others;
    sources.reserve(64);
    receivers.reserve(64);
    others.reserve(64);
    uint64_t sourcesVersion = UINT64_MAX;
    uint64_t receiversVersion = UINT64_MAX;
    int64_t lateCount = 0;
    int64_t driftPasses = 0;
    int64_t baseline = -1;
    NVAVAudioBufferPtr out;

    while (m_running.load()) {
        if (GetUnitState() == NVAVUnitStatePaused) {
            std::unique_lock lock(members.wakeMutex);
            members.wake.wait(lock, [&] { return GetUnitState() != NVAVUnitStatePaused || !m_running.load(); });
        }
        if (!m_running.load())
            break;

        // Entries that leave the copies are still held by the lists' retired entries, which are
        // released elsewhere once the seen version shows the copy no longer has them.
        if (members.sourcesVersion.load() != sourcesVersion && members.sourcesLock.try_lock()) {
            sourcesVersion = members.sourcesVersion.load();
            sources.assign(members.sources.begin(), members.sources.end());
            members.sourcesSeen.store(sourcesVersion);
            members.sourcesLock.unlock();
        }
        if (members.receiversVersion.load() != receiversVersion && members.receiversLock.try_lock()) {
            receiversVersion = members.receiversVersion.load();
            receivers.assign(members.receivers.begin(), members.receivers.end());
            members.receiversSeen.store(receiversVersion);
            members.receiversLock.unlock();
        }

        const NVAVTimestamp slot(m_nextSlotTime.load());
        bool requested = false;
        for (const auto& entry : sources) {
            if (!entry->source->HasAudio())
                continue;
            NVAVResult result = entry->source->RequestAudioFrame(slot, block, -1);
            if (result.Succeeded())
                requested = true;
            else if (result == NVAVResult::ErrInsufficientMemory && entry->asSource)
                entry->asSource->CountAudioFailure();
        }

        const int64_t target = slot.Microseconds() + m_delayMsec.load() * 1000;
        bool waited = false;
        while (m_running.load() && sHostTimeMicroseconds() < target) {
            sSleepMicroseconds(1000);
            waited = true;
        }

        bool pull = true;
        if (!waited && requested && m_running.load()) {
            sSleepMicroseconds(1000);
            if (lateCount % 30 == 0) {
                const int64_t host = sHostTimeMicroseconds();
                Leave([&](Report& report) {
                    report.late = true;
                    report.lateTarget = target;
                    report.lateHost = host;
                });
            }
            ++lateCount;
            m_lateSlots.fetch_add(1);
        } else if (!requested && pipelineType == 2) {
            sSleepMicroseconds(block.Microseconds());
            pull = false;
        }

        auto* mixer = dynamic_cast<NVAVAudioMixerPCM*>(members.mixer.get());
        if (pull) {
            for (const auto& entry : sources) {
                if (!entry->source->HasAudio())
                    continue;
                out.reset();
                NVAVResult result = entry->source->PullAudioFrame(slot, &out, block, -1);
                if (result.Succeeded() && out) {
                    if (mixer && entry->asSource) {
                        const int input = mixer->GetIdxForSource(entry->id);
                        if (input >= 0)
                            mixer->SendFrame(input, out);
                    }
                } else if (!result.Succeeded()) {
                    m_sourceFailures.fetch_add(1);
                    const int32_t count = m_sourceSilenceCount.fetch_add(1) + 1;
                    Leave([&](Report& report) {
                        report.sourceSilence = true;
                        report.sourceSlot = slot.Microseconds();
                        report.sourceCount = count;
                        CopyName(report.sourceName, entry->name);
                    });
                    if (entry->asSource)
                        entry->asSource->CountAudioFailure();
                }
                if (entry->asSource && entry->asSource->NeedsReset(true))
                    entry->asSource->ResetAudio();
            }

            if (!members.mixer) {
                m_missingMixer.fetch_add(1);
                Leave([&](Report& report) { ++report.missingMixer; });
            } else {
                for (const auto& entry : receivers) {
                    NVAVResult result = (mixer && entry->isUnit) ? NVAVResult::Ok : NVAVResult::ErrNullPointer;
                    int output = -1;
                    out.reset();
                    if (result.Succeeded()) {
                        output = mixer->GetIdxForSink(entry->id);
                        mixer->RequestAudioFrame(slot, block, output);
                    }
                    if (result.Succeeded() && output >= 0) {
                        result = mixer->PullAudioFrame(slot, &out, block, output);
                        if (result == NVAVResult::ErrInsufficientMemory)
                            Leave([&](Report& report) {
                                report.mixerPullFailed = true;
                                report.mixerPullSlot = slot.Microseconds();
                            });
                        else
                            m_mixerSilenceCount.store(0);
                    } else if (result.Succeeded()) {
                        m_unroutedReceivers.fetch_add(1);
                        Leave([&](Report& report) {
                            report.noRouting = true;
                            report.routingSlot = slot.Microseconds();
                            CopyName(report.routingReceiver, entry->name);
                        });
                        result = NVAVResult::ErrNoData;
                    }
                    if (!result.Succeeded() || (result.Succeeded() && !out)) {
                        m_silentDeliveries.fetch_add(1);
                        const int32_t count = m_mixerSilenceCount.fetch_add(1) + 1;
                        Leave([&](Report& report) {
                            report.mixerSilence = true;
                            report.mixerSilenceSlot = slot.Microseconds();
                            report.mixerSilenceCount = count;
                            CopyName(report.mixerSilenceReceiver, entry->name);
                        });
                        out = silent;
                        if (out)
                            out->timestamp = slot;
                        result = NVAVResult::OkNoDataChanged;
                    }
                    if (result.Succeeded() && out)
                        entry->receiver->SendAudioFrame(out);
                }
            }
        }

        m_nextSlotTime.fetch_add(block.Microseconds());
        m_slots.fetch_add(1);

        // Drift of every other source against the main source, by their queue delays.
        const SourceEntry* reference = nullptr;
        for (const auto& entry : sources)
            if (entry->asSource && entry->asSource->GetSourceUsageType() == 1) {
                reference = entry.get();
                break;
            }
        others.clear();
        for (const auto& entry : sources)
            if (entry.get() != reference)
                others.push_back(entry.get());
        if (others.empty() && baseline >= 0) {
            baseline = -1;
            driftPasses = 0;
        }
        NVAVQueueStatistics referenceStatistics;
        if (reference && reference->asSource->GetAudioStatistics(&referenceStatistics).Succeeded() && !others.empty()) {
            for (const SourceEntry* entry : others) {
                NVAVQueueStatistics statistics;
                if (!entry->asSource || !entry->asSource->GetAudioStatistics(&statistics).Succeeded())
                    continue;
                const int32_t drift = std::abs(int32_t(referenceStatistics.queueDelayUs) - int32_t(statistics.queueDelayUs));
                const int32_t deviation = std::abs(drift - int32_t(baseline));
                if (driftPasses >= 11) {
                    m_lastDriftUs.store(deviation);
                    Leave([&](Report& report) {
                        report.drift = true;
                        report.driftMs = deviation / 1000;
                        CopyName(report.driftReference, reference->name);
                        CopyName(report.driftSource, entry->name);
                    });
                    if (baseline < 0)
                        baseline = drift;
                }
            }
            ++driftPasses;
            m_driftPasses.store(driftPasses);
        }
    }
}

void NVAVProcessor::ReporterThread()
{
    std::unique_lock lock(m_reporterMutex);
    while (!m_reporterStop) {
        m_reporterWake.wait_for(lock, std::chrono::milliseconds(100));
        lock.unlock();
        FlushReports();
        lock.lock();
    }
}

void NVAVProcessor::FlushReports()
{
    ReleaseRetired();
    Report report;
    {
        std::lock_guard lock(m_reportLock);
        report = m_report;
        m_report = Report{};
    }
    const auto owner = GetOwner();
    const std::string ownerName = owner ? owner->GetFriendlyName() : std::string();
    const auto mixer = GetAudioMixer();
    const std::string mixerName = mixer ? mixer->GetFriendlyName() : std::string();
    if (report.late)
        NPL_WRN("NVAVProc <%s>: Audio processor is too late: %s, host time: %s, diff: %.3f sec", ownerName.c_str(),
                NVAVTimestamp(report.lateTarget).ToString().c_str(), NVAVTimestamp(report.lateHost).ToString().c_str(),
                double(report.lateHost - report.lateTarget) / 1e6);
    if (report.sourceSilence &&
        m_sourceSilenceLog->Log(__func__, "NVAVProc: <%s> filled %d audio frames with silence for source <%s>",
                                NVAVTimestamp(report.sourceSlot).ToString().c_str(), int(report.sourceCount),
                                report.sourceName))
        m_sourceSilenceCount.fetch_sub(report.sourceCount);
    if (report.noRouting)
        m_mixerLog->Log(__func__, "NVAVProc: <%s> No mixer routing from <%s> to <%s>",
                        NVAVTimestamp(report.routingSlot).ToString().c_str(), report.routingReceiver, mixerName.c_str());
    if (report.mixerPullFailed)
        m_mixerLog->Log(__func__, "NVAVProc: PullAudioFrame <%s> failed <%s>",
                        NVAVTimestamp(report.mixerPullSlot).ToString().c_str(), mixerName.c_str());
    if (report.mixerSilence)
        m_mixerLog->Log(__func__, "NVAVProc: <%s> filled %d audio frames with silence for mixer output<%s>",
                        NVAVTimestamp(report.mixerSilenceSlot).ToString().c_str(), int(report.mixerSilenceCount),
                        report.mixerSilenceReceiver);
    if (report.missingMixer > 0)
        NPL_WRN("NVAVProc: Audio mixer is NULL");
    if (report.drift)
        m_driftLog->Log(__func__, "Audio drift <%s>/<%s>: %d ms", report.driftReference, report.driftSource,
                        int(report.driftMs));
    NVAVDeferredLog::Flush();
}
