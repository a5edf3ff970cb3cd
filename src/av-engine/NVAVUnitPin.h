// A numbered connection point of a unit, with the queue its pin type chooses and its statistics;
// the input and output pins build on it.
//
// Threads: Init, Deinit, ChangePinType and the statistics operations on the unit's control
// thread under the unit's pin mutex (the statistics and the sent flag are atomics: a routing
// change resets them while the producer sends); SendFrame on the producer's thread; the pulls
// on the consumer's thread; MediaBufferReceived on the queue's delivering thread.
#pragma once

#include "av-engine/NVAVObject.h"
#include "av-engine/NVAVQueueDelegates.h"
#include "av-engine/NVAVUnitPinStatistics.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class NVAVAudioBuffer;
class NVAVQueueInterface;
class NVAVUnit;
struct NVAVQueueStatistics;

enum NVAVPinType : int32_t {
    PinTypeDirect = 0,
    PinTypePassthrough = 1,
    PinTypeThreaded = 2,
    PinTypeThreadedBlocking = 3,
    PinTypePull = 4,
    PinTypePullBlocking = 5,
    PinTypeRingBuffer = 6,
};

class NVAVUnitPin : public NVAVObject, public NVAVMediaBufferDelegate {
public:
    // Creates the queue of the type (not started yet).
    NVAVUnitPin(const std::string& friendlyName, int32_t index, const std::shared_ptr<NVAVUnit>& owner,
                NVAVPinType pinType);
    ~NVAVUnitPin() override;

    // Starts the queue with this pin as its receiver; the pin must be held by a shared reference.
    virtual NVAVResult Init();
    // Stops and deinitialises the queue (kept) and resets the statistics.
    virtual void Deinit();
    virtual NVAVResult PullBuffer(const NVAVTimestamp& time, std::shared_ptr<NVAVMediaBuffer>* output, bool remove);
    virtual NVAVResult PullAudioBuffer(const NVAVTimestamp& time, std::shared_ptr<NVAVAudioBuffer>* output,
                                       const NVAVDuration& duration);
    virtual NVAVResult PullAudioBuffer(const NVAVTimestamp& time, std::shared_ptr<NVAVAudioBuffer>* output,
                                       long long frames);
    // Counts the frame and queues it.
    virtual NVAVResult SendFrame(std::shared_ptr<NVAVMediaBuffer> buffer);

    NVAVResult ChangePinType(NVAVPinType pinType);
    // Threaded push pins only; others log a warning.
    void SetDelayMsec(int32_t milliseconds);
    // ErrNoData until the first frame was sent in.
    NVAVResult GetQueueStatistics(NVAVQueueStatistics* statistics);
    void DumpStatistics() const;
    void ResetStatistics();

    NVAVPinType GetPinType() const { return m_pinType; }
    int32_t GetPinIndex() const { return m_index; }
    std::shared_ptr<NVAVUnit> GetOwnerUnit() const { return m_owner.lock(); }
    std::shared_ptr<NVAVQueueInterface> GetQueue() const { return m_queue; }
    const NVAVUnitPinStatistics& GetStatistics() const { return m_statistics; }
    std::string GetDelegateName() const override { return GetFriendlyName(); }

    static std::shared_ptr<NVAVQueueInterface> CreateQueue(NVAVPinType pinType, const std::string& queueName);

protected:
    virtual bool IsInputPin() const = 0;
    // The queue name of a new pin: the friendly name, plus " (<unit's owner>)" when owned.
    static std::string QueueName(const std::string& friendlyName, const std::shared_ptr<NVAVUnit>& owner);

    NVAVPinType m_pinType;
    std::shared_ptr<NVAVQueueInterface> m_queue;
    std::weak_ptr<NVAVUnit> m_owner;
    int32_t m_index;
    std::atomic<bool> m_sent{false};  // set by the producer, read by statistics readers
    NVAVUnitPinStatistics m_statistics;
};
