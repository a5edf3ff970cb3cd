/*
 * Queues audio as raw bytes and keeps the stream's time beside them in two stamps, the write end
 * and the read position. AddBuffer copies a buffer's bytes into the ring, moves the write end and
 * takes the format from the buffer itself. Pulls read from the ring and advance the read stamp by
 * what they took; DropBuffersBefore moves it forward to catch up and falls back on
 * MoveReadPointer, which refills the ring with silence. Bytes turn into durations only through the
 * stored format, so pulls and drops fail until a first buffer has arrived.
 */
#include "av-engine/NVAVRingBuffer.h"

#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVDeferredLog.h"
#include "av-engine/NVAVMediaBufferLock.h"
#include "portable-core/log/DebugPrint.h"

#include <algorithm>

NPL_DBG_MODULE("NVAVRingBuffer");

namespace {
// Source block for MoveReadPointer, which writes it as often as the lag needs.
const unsigned char kSilence[4096] = {};

long long Milliseconds(const NVAVDuration& duration) { return duration.Microseconds() / 1000; }
}  // namespace

NVAVRingBuffer::NVAVRingBuffer(const std::string& name)
    : m_ring(name.c_str()), m_name(name), m_bufferName(NVAVMakeBufferName(name)),
      m_pullLog(NVAVDuration::TenSeconds(), eDbgPrintLevelError, false),
      m_droppedLog(NVAVDuration::TenSeconds(), eDbgPrintLevelWarning, false),
      m_dropLog(NVAVDuration::TenSeconds(), eDbgPrintLevelWarning, false),
      m_overwriteLog(NVAVDuration::OneMinute(), eDbgPrintLevelWarning, false)
{
    NPL_INF("<%s>", m_name.c_str());
}

NVAVRingBuffer::~NVAVRingBuffer() { Deinit(); }

NVAVResult NVAVRingBuffer::Init()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // -1 marks a stamp as unset. AddBuffer refuses negative time stamps, so no real buffer can be
    // mistaken for it.
    m_writeEnd = NVAVTimestamp(-1);
    m_readTimestamp = NVAVTimestamp(-1);
    return NVAVResult::Ok;
}

void NVAVRingBuffer::Deinit()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_ring.Destroy();
    m_format.reset();
    m_writeEnd = NVAVTimestamp(-1);
    m_readTimestamp = NVAVTimestamp(-1);
    m_frameRate.Reset();
}

void NVAVRingBuffer::Flush()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    NPL_INF("RB: Flush() <%s>", m_name.c_str());
    // The format and the ring's capacity survive a flush, so a following buffer of the same format
    // does not call the delegate again. That buffer also sets the read stamp afresh.
    m_ring.Reset();
    m_writeEnd = NVAVTimestamp(-1);
    m_readTimestamp = NVAVTimestamp(-1);
}

void NVAVRingBuffer::SetMaxTotalSizeMB(int size)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The ring only grows: a request at or below the present capacity leaves it and its contents
    // alone.
    if (m_ring.Size() < size)
        m_ring.Create(size);
}

int NVAVRingBuffer::GetMaxTotalSizeMB()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_ring.Size();
}

NVAVResult NVAVRingBuffer::AddBuffer(std::shared_ptr<NVAVMediaBuffer> buffer)
{
    if (buffer == nullptr)
        return NVAVResult::ErrNullPointer;
    if (buffer->timestamp.Microseconds() < 0)
        return NVAVResult::ErrInvalidParameter;
    NVAVResult result = NVAVResult::Ok;
    std::shared_ptr<NVAVBufferRAM> memory;
    // The buffer's memory is locked before the ring's mutex; a failure here returns with the ring
    // and the stamps untouched.
    NVAVMediaBufferReadLock readLock(buffer, &memory, &result);
    if (!result.Succeeded())
        return result;

    std::shared_ptr<NVAVMediaFormatChangeDelegate> delegate;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        bool overwritten = false;
        m_ring.Write(memory->GetData(), static_cast<int32_t>(memory->GetUsedSize()), &overwritten,
                     mRewindReadPointerOnOverwrite);
        if (overwritten) {
            m_overwriteLog.Log(__func__,
                               "RB: Ringbuffer overwrite - reset read timestamp to current write pos %s (was %s) <%s>",
                               buffer->timestamp.ToString().c_str(), m_readTimestamp.ToString().c_str(),
                               m_name.c_str());
            // After an overwrite the old read stamp no longer describes the oldest byte, so it
            // restarts at the buffer just written.
            m_readTimestamp = buffer->timestamp;
        } else if (m_readTimestamp.Microseconds() < 0) {
            // The first buffer after Init or Flush sets the read position; later ones leave it to
            // the pulls and drops.
            m_readTimestamp = buffer->timestamp;
        }
        // Taken from the newest buffer, not summed up, so gaps in the producer's stamps do not
        // build up as drift. A buffer at 1000000 us lasting 20000 us gives 1020000.
        m_writeEnd = buffer->timestamp;
        m_writeEnd += buffer->duration;
        m_frameRate.Add(buffer->timestamp.Microseconds());

        // The usual way out once the stream is steady: no format copy and no call to the delegate.
        if (m_format != nullptr && buffer->HasMediaFormat(m_format))
            return NVAVResult::Ok;
        std::shared_ptr<NVAVMediaFormat> copy;
        result = buffer->GetMediaFormatCopy(&copy);
        if (!result.Succeeded())
            return result;
        m_format = std::move(copy);
        delegate = m_formatDelegate.lock();
        if (auto* audio = dynamic_cast<NVAVAudioFormat*>(m_format.get())) {
            const NVAVDuration capacity = audio->GetDurationFromSize(m_ring.Size());
            // Example: at 384000 bytes per second a ring of 96000 bytes holds 250 ms, below the
            // 500 ms threshold, so later writes ask the ring to rewind its read pointer on
            // overwrite.
            if (capacity.Microseconds() < kRingBufferDurationThreshold.Microseconds())
                mRewindReadPointerOnOverwrite = true;
            NPL_INF("RB: mediaFormatHasChanged: RB size: %.2f s, mRewindReadPointerOnOverwrite = %s <%s> ",
                    double(capacity.Microseconds()) / 1000000.0, mRewindReadPointerOnOverwrite ? "true" : "false",
                    m_name.c_str());
        }
    }
    // Told without the ring's mutex: the delegate takes its own lock, which a pull holds while it
    // takes the ring's.
    if (delegate)
        delegate->MediaFormatChanged(nullptr, buffer);
    return NVAVResult::Ok;
}

NVAVResult NVAVRingBuffer::PullAudioBuffer(const NVAVTimestamp&, std::shared_ptr<NVAVAudioBuffer>* output,
                                           long long frames)
{
    // An empty ring is answered without taking the mutex. The fill is read again under the lock
    // before the request is judged.
    if (m_ring.Fill() <= 0)
        return NVAVResult::ErrNoData;
    if (output == nullptr)
        return NVAVResult::ErrNullPointer;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_format == nullptr) {
        NVAV_AUDIO_WRN("RB: Ringbuffer not yet initialized");
        return NVAVResult::ErrInvalidState;
    }
    auto* format = dynamic_cast<NVAVAudioFormat*>(m_format.get());
    if (format == nullptr)
        return NVAVResult::ErrNullPointer;
    // 480 frames of 8 bytes make 3840 bytes.
    const long long wanted = frames * format->GetBytesPerFrame();
    const long long held = m_ring.Fill();
    // A request the ring cannot meet in full takes nothing out, so the bytes stay for a later pull
    // and the read stamp does not move.
    if (held < wanted) {
        m_pullLog.Log(__func__, "RB: NOT ENOUGH DATA: read %lld, max %lld bytes <%s> - return error", wanted, held,
                      m_name.c_str());
        return NVAVResult::ErrInsufficientMemory;
    }
    auto pulled = NVAVAudioBuffer::GetAudioBuffer(m_bufferName, wanted, *format, nullptr, 0);
    if (pulled == nullptr)
        return NVAVResult::ErrNullPointer;
    NVAVResult result = NVAVResult::Ok;
    long long read = 0;
    {
        // This scope ends the write lock before the buffer is stamped and handed to the caller.
        std::shared_ptr<NVAVBufferRAM> memory;
        NVAVMediaBufferWriteLock writeLock(pulled, &memory, &result);
        if (!result.Succeeded()) {
            NVAV_AUDIO_ERR("RB: Couldn't unlock write buffer");
            return NVAVResult::ErrNoData;
        }
        read = m_ring.Read(memory->GetData(), static_cast<int32_t>(wanted), false);
        memory->SetUsedSize(read);
    }
    const NVAVDuration duration = format->GetDurationFromSize(read);
    // A short read is reported as an error, yet the caller still receives the buffer, and the read
    // stamp advances by the duration really read.
    if (read != wanted) {
        m_pullLog.Log(__func__, "RB: NOT ENOUGH DATA: Only read %lld instead of %lld bytes (%3lld msec) <%s>", read,
                      wanted, Milliseconds(duration), m_name.c_str());
        result = NVAVResult::ErrInsufficientMemory;
    }
    // The buffer carries the stamp from before the advance: with the read position at 2000000 us,
    // a 10 ms pull is stamped 2000000 and the next one 2010000. The time the caller passes plays
    // no part.
    pulled->timestamp = m_readTimestamp;
    pulled->duration = duration;
    *output = std::move(pulled);
    m_readTimestamp += duration;
    return result;
}

NVAVResult NVAVRingBuffer::PullAudioBuffer(const NVAVTimestamp& time, std::shared_ptr<NVAVAudioBuffer>* output,
                                           const NVAVDuration& duration)
{
    if (m_ring.Fill() <= 0)
        return NVAVResult::ErrNoData;
    if (output == nullptr)
        return NVAVResult::ErrNullPointer;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_format == nullptr) {
        NVAV_AUDIO_WRN("RB: Ringbuffer not yet initialized <%s>", m_name.c_str());
        return NVAVResult::ErrInvalidState;
    }
    // Also turns away zero and negative durations. At 48 kHz one frame lasts about 21 us, so 10 us
    // is less than a frame.
    if (duration.Microseconds() <= 10) {
        NVAV_AUDIO_WRN("RB: Requested audio buffer duration too small: %s <%s>",
                NVAVTimestamp(duration.Microseconds()).ToString().c_str(), m_name.c_str());
        return NVAVResult::ErrInvalidParameter;
    }
    auto* format = dynamic_cast<NVAVAudioFormat*>(m_format.get());
    if (format == nullptr)
        return NVAVResult::ErrNullPointer;
    // The frame overload locks the mutex again on this thread, which works because it is
    // recursive.
    return static_cast<NVAVQueueInterface*>(this)->PullAudioBuffer(time, output, format->GetFramesFromDuration(duration));
}

NVAVResult NVAVRingBuffer::DropBuffersBefore(const NVAVTimestamp& time)
{
    if (m_ring.Fill() <= 0)
        return NVAVResult::OkNoDataChanged;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_format == nullptr) {
        NVAV_AUDIO_WRN("RB: Ringbuffer not yet initialized <%s>", m_name.c_str());
        return NVAVResult::ErrInvalidState;
    }
    auto* format = dynamic_cast<NVAVAudioFormat*>(m_format.get());
    if (format == nullptr)
        return NVAVResult::ErrNullPointer;
    // Compared in whole milliseconds: a read stamp of 1000900 us and a time of 1000950 us count as
    // equal, and nothing is dropped.
    if (m_readTimestamp.Microseconds() / 1000 >= time.Microseconds() / 1000)
        return NVAVResult::OkNoDataChanged;
    const NVAVDuration gap(time - m_readTimestamp);
    const long long drop = format->GetSizeFromDuration(gap);
    const long long keep = m_preserve ? format->GetSizeFromDuration(NVAVDuration(100000)) : 0;
    // Gaps worth less than 10 ms of audio are left alone, so small clock differences do not cut
    // into the sound.
    if (format->GetDurationFromSize(drop).Microseconds() < 10000)
        return NVAVResult::OkNoDataChanged;
    const long long held = m_ring.Fill();
    // In preserve mode a ring holding 100 ms or less is not touched, and the call still succeeds.
    if (m_preserve && keep >= held)
        return NVAVResult::Ok;
    // The wanted time lies at or beyond everything held, so skipping cannot reach it. The ring is
    // restarted with silence behind the write end, and the caller still gets an error.
    if (drop >= held) {
        m_dropLog.Log(__func__, "RB: %s: Drop %lld bytes (%lld ms) => Not enough data: only %lld available <%s>",
                      time.ToString().c_str(), drop, Milliseconds(gap), held, m_name.c_str());
        // Half the capacity bounds the lag, because MoveReadPointer refuses one as long as the
        // ring: a 150 ms ring gets 75 ms, a 1 s ring 100 ms.
        const NVAVDuration half = format->GetDurationFromSize(m_ring.Size() / 2);
        MoveReadPointer(NVAVDuration(std::min<int64_t>(100000, half.Microseconds())));
        return NVAVResult::ErrInsufficientMemory;
    }
    const long long skipped = m_ring.Skip(static_cast<int32_t>(drop));
    if (skipped > 0) {
        const NVAVDuration skippedDuration = format->GetDurationFromSize(skipped);
        if (skippedDuration.Microseconds() > 1000) {
            m_droppedLog.Log(__func__, "RB: Dropped %6lld of %6lld bytes (%s...%s -> %3lld msec) <%s>", skipped, held,
                             m_readTimestamp.ToString().c_str(), time.ToString().c_str(), Milliseconds(skippedDuration),
                             m_name.c_str());
        }
        // The read stamp takes the requested time itself, so rounding to whole bytes does not add
        // up over many drops.
        m_readTimestamp = time;
    }
    return NVAVResult::Ok;
}

NVAVResult NVAVRingBuffer::MoveReadPointer(NVAVDuration lag)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto* format = dynamic_cast<NVAVAudioFormat*>(m_format.get());
    if (format == nullptr)
        return NVAVResult::ErrNullPointer;
    if (m_writeEnd.Microseconds() < 0)
        return NVAVResult::ErrNotInitialized;
    // A lag equal to the capacity is refused too. The nested call takes the recursive mutex again.
    if (lag.Microseconds() >= GetBufferDuration().Microseconds())
        return NVAVResult::ErrInvalidParameter;
    // The read stamp would turn negative, the value for unset: a write end of 50 ms cannot carry a
    // lag of 100 ms.
    if (m_writeEnd.Microseconds() - lag.Microseconds() < 0)
        return NVAVResult::ErrInvalidState;
    m_ring.Reset();
    long long remaining = format->GetSizeFromDuration(lag);
    // At 384000 bytes per second 100 ms is 38400 bytes: nine blocks of 4096 and a last one of
    // 1536.
    while (remaining > 0) {
        const auto chunk = static_cast<int32_t>(std::min<long long>(remaining, sizeof(kSilence)));
        m_ring.Write(kSilence, chunk, nullptr, true);
        remaining -= chunk;
    }
    // The write end stays, so the next added buffer follows the silence without a break in time.
    m_readTimestamp = NVAVTimestamp(m_writeEnd.Microseconds() - lag.Microseconds());
    if (m_verbose)
        NVAV_AUDIO_INF("RB: Move read pointer %lld ms behind write pointer <%s>", Milliseconds(lag), m_name.c_str());
    return NVAVResult::Ok;
}

NVAVDuration NVAVRingBuffer::GetBufferDuration()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto* format = dynamic_cast<NVAVAudioFormat*>(m_format.get());
    if (format == nullptr)
        return NVAVDuration(-2);
    return format->GetDurationFromSize(m_ring.Size());
}

NVAVResult NVAVRingBuffer::GetStatistics(NVAVQueueStatistics* statistics)
{
    if (statistics == nullptr)
        return NVAVResult::ErrNullPointer;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    statistics->frameRateFps = m_frameRate.Fps();
    auto* format = dynamic_cast<NVAVAudioFormat*>(m_format.get());
    // Reports 0 without an audio format; 38400 bytes at 384000 bytes per second give 100000 us.
    statistics->queueDelayUs = format != nullptr ? format->GetDurationFromSize(m_ring.Fill()).Microseconds() : 0;
    return NVAVResult::Ok;
}

void NVAVRingBuffer::SetFormatChangeDelegate(std::weak_ptr<NVAVMediaFormatChangeDelegate> delegate)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Held weakly, so the ring does not keep the delegate alive. One set after the first buffer
    // hears only of the next format change.
    m_formatDelegate = std::move(delegate);
}

void NVAVRingBuffer::SetVerboseLogging(bool verbose)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_verbose = verbose;
    m_pullLog.SetLogAlways(verbose);
    m_droppedLog.SetLogAlways(verbose);
    m_overwriteLog.SetLogAlways(verbose);
}

NVAVTimestamp NVAVRingBuffer::GetReadTimestamp()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_readTimestamp;
}

NVAVTimestamp NVAVRingBuffer::GetWriteEndTimestamp()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_writeEnd;
}
