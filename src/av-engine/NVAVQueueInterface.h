// The common interface of the queues in front of a unit's input: the timestamped ring buffer
// (NVAVRingBuffer) and the threaded buffer queue (NVAVThreadedBufferQueue).
//
// Threads: producers add on their threads, consumers pull or drop on theirs; see each queue.
#pragma once

#include "av-engine/NVAVQueueDelegates.h"
#include "av-engine/NVAVQueueStatistics.h"
#include "device-support/NVAVResult.h"
#include "device-support/NVAVTime.h"

#include <memory>

class NVAVAudioBuffer;
class NVAVMediaBuffer;

class NVAVQueueInterface {
public:
    virtual ~NVAVQueueInterface() = default;
    virtual void Deinit() = 0;
    virtual void Stop() = 0;
    virtual void Flush() = 0;
    virtual void SetMaxNumItems(int items) = 0;
    virtual int GetMaxNumItems() = 0;
    virtual int GetCurrentNumItems() = 0;
    virtual void SetMaxTotalSizeMB(int size) = 0;
    virtual int GetMaxTotalSizeMB() = 0;
    virtual int GetAvailableItemsAt(const NVAVTimestamp& time) = 0;
    virtual NVAVDuration GetAvailableDurationAt(const NVAVTimestamp& time) = 0;
    virtual NVAVResult AddBuffer(std::shared_ptr<NVAVMediaBuffer> buffer) = 0;
    virtual NVAVResult PullBuffer(const NVAVTimestamp& time, std::shared_ptr<NVAVMediaBuffer>* output, bool remove) = 0;
    virtual NVAVResult PullAudioBuffer(const NVAVTimestamp& time, std::shared_ptr<NVAVAudioBuffer>* output,
                                       const NVAVDuration& duration) = 0;
    virtual NVAVResult PullAudioBuffer(const NVAVTimestamp& time, std::shared_ptr<NVAVAudioBuffer>* output,
                                       long long frames) = 0;
    virtual NVAVResult DropBuffersBefore(const NVAVTimestamp& time) = 0;
    virtual NVAVResult DropBuffersBetween(const NVAVTimestamp& from, const NVAVTimestamp& to) = 0;
    virtual NVAVResult GetStatistics(NVAVQueueStatistics* statistics) = 0;
    virtual void SetFormatChangeDelegate(std::weak_ptr<NVAVMediaFormatChangeDelegate> delegate) = 0;
    virtual void SetQueueObserver(std::weak_ptr<NVAVQueueObserver> observer) = 0;
    virtual void SetVerboseLogging(bool verbose) = 0;
    virtual void SetPreserveBuffer(bool preserve) = 0;
};
