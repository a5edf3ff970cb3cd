// The timestamped audio ring: the bytes of every added audio buffer go into one byte ring, and
// pulls hand out new audio buffers of exactly the requested frames or duration, stamped with a
// running read timestamp, whatever the producer's block size. Holds audio only.
//
// Threads: one producer (AddBuffer) and one consumer (pulls, drops) on their own threads; every
// operation on the ring or the timestamps runs under the recursive mutex. GetBytesInBuffer and
// SetPreserveBuffer take no lock. The format-change delegate is called after the mutex is released.
// Once the stream is steady, adding and pulling allocate nothing (buffers are recycled).
#pragma once

#include "av-engine/NVAVBuffer.h"
#include "av-engine/NVAVQueueFrameRate.h"
#include "av-engine/NVAVQueueInterface.h"
#include "av-engine/NVAVSlowLog.h"
#include "portable-core/buffers/CNplRingBuffer.h"

#include <atomic>
#include <mutex>
#include <string>

class NVAVMediaFormat;

class NVAVRingBuffer : public NVAVQueueInterface {
public:
    explicit NVAVRingBuffer(const std::string& name);
    ~NVAVRingBuffer() override;

    // Forgets the timestamps; storage comes from SetMaxTotalSizeMB.
    virtual NVAVResult Init();

    void Deinit() override;
    void Stop() override {}
    void Flush() override;
    void SetMaxNumItems(int) override {}
    int GetMaxNumItems() override { return 0; }
    int GetCurrentNumItems() override { return 0; }
    // size is a byte count: the ring is made anew with that capacity when it is smaller.
    void SetMaxTotalSizeMB(int size) override;
    // The ring's capacity in bytes.
    int GetMaxTotalSizeMB() override;
    int GetAvailableItemsAt(const NVAVTimestamp&) override { return 0; }
    NVAVDuration GetAvailableDurationAt(const NVAVTimestamp&) override { return NVAVDuration(0); }
    NVAVResult AddBuffer(std::shared_ptr<NVAVMediaBuffer> buffer) override;
    NVAVResult PullBuffer(const NVAVTimestamp&, std::shared_ptr<NVAVMediaBuffer>*, bool) override
    {
        return NVAVResult::ErrNotImplemented;
    }
    NVAVResult PullAudioBuffer(const NVAVTimestamp& time, std::shared_ptr<NVAVAudioBuffer>* output,
                               const NVAVDuration& duration) override;
    NVAVResult PullAudioBuffer(const NVAVTimestamp& time, std::shared_ptr<NVAVAudioBuffer>* output,
                               long long frames) override;
    NVAVResult DropBuffersBefore(const NVAVTimestamp& time) override;
    NVAVResult DropBuffersBetween(const NVAVTimestamp&, const NVAVTimestamp&) override
    {
        return NVAVResult::ErrNotImplemented;
    }
    // Fills the frame rate and the queue delay (the audio held).
    NVAVResult GetStatistics(NVAVQueueStatistics* statistics) override;
    void SetFormatChangeDelegate(std::weak_ptr<NVAVMediaFormatChangeDelegate> delegate) override;
    void SetQueueObserver(std::weak_ptr<NVAVQueueObserver>) override {}
    void SetVerboseLogging(bool verbose) override;
    void SetPreserveBuffer(bool preserve) override { m_preserve = preserve; }

    // The bytes the ring holds.
    long long GetBytesInBuffer() const { return m_ring.Fill(); }
    // The capacity as a duration of the current format; -2 us without an audio format.
    NVAVDuration GetBufferDuration();
    // Replaces the queued audio by lag of silence before the write end.
    NVAVResult MoveReadPointer(NVAVDuration lag);

    bool GetRewindReadPointerOnOverwrite() const { return mRewindReadPointerOnOverwrite; }
    NVAVTimestamp GetReadTimestamp();
    NVAVTimestamp GetWriteEndTimestamp();

    static constexpr NVAVDuration kRingBufferDurationThreshold{500000};

private:
    CNplRingBuffer m_ring;
    std::recursive_mutex m_mutex;
    std::shared_ptr<NVAVMediaFormat> m_format;
    NVAVTimestamp m_writeEnd{-1};
    NVAVTimestamp m_readTimestamp{-1};
    std::weak_ptr<NVAVMediaFormatChangeDelegate> m_formatDelegate;
    std::string m_name;
    // The name of the buffers it hands out, made once.
    NVAVBufferName m_bufferName;
    bool m_verbose = false;
    NVAVSlowLog m_pullLog;
    NVAVSlowLog m_droppedLog;
    NVAVSlowLog m_dropLog;
    NVAVSlowLog m_overwriteLog;
    std::atomic<bool> m_preserve{false};
    bool mRewindReadPointerOnOverwrite = false;
    NVAVQueueFrameRate m_frameRate;
};
