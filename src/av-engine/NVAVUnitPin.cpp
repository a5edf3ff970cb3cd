#include "av-engine/NVAVUnitPin.h"

#include "av-engine/NVAVRingBuffer.h"
#include "av-engine/NVAVThreadedBufferQueue.h"
#include "av-engine/NVAVUnit.h"
#include "portable-core/log/TraceScope.h"
#include "portable-core/threads/CNplThreadMutexLock.h"

#include <algorithm>
#include <cassert>

NPL_DBG_MODULE("NVAVUnit");

namespace {
constexpr int kQueueMaxItemsAtCreation = 120;
constexpr int kQueueMaxTotalSize = 1073741824;
constexpr int kPinQueueMaxItems = 30;
constexpr int kRingBufferMaxTotalSize = 4194304;
}  // namespace

std::string NVAVUnitPin::QueueName(const std::string& friendlyName, const std::shared_ptr<NVAVUnit>& owner)
{
    return owner ? friendlyName + " (" + owner->GetOwnerName() + ")" : friendlyName;
}

NVAVUnitPin::NVAVUnitPin(const std::string& friendlyName, int32_t index, const std::shared_ptr<NVAVUnit>& owner,
                         NVAVPinType pinType)
    : NVAVObject(friendlyName, nullptr), m_pinType(pinType), m_queue(CreateQueue(pinType, QueueName(friendlyName, owner))),
      m_owner(owner), m_index(index)
{
}

NVAVUnitPin::~NVAVUnitPin() = default;

std::shared_ptr<NVAVQueueInterface> NVAVUnitPin::CreateQueue(NVAVPinType pinType, const std::string& queueName)
{
    using Q = NVAVThreadedBufferQueue;
    unsigned mode = 0;
    switch (pinType) {
    case PinTypeDirect: return nullptr;
    case PinTypePassthrough: mode = Q::kModePassthrough; break;
    case PinTypeThreaded: mode = Q::kModeThreaded; break;
    case PinTypeThreadedBlocking: mode = Q::kModeThreaded | Q::kModeBlocking; break;
    case PinTypePull: mode = Q::kModePull; break;
    case PinTypePullBlocking: mode = Q::kModePull | Q::kModeBlocking; break;
    case PinTypeRingBuffer: return std::make_shared<NVAVRingBuffer>(queueName);
    default: assert(!"unknown pin type"); return nullptr;
    }
    return std::make_shared<Q>(queueName, mode, kQueueMaxItemsAtCreation, kQueueMaxTotalSize);
}

NVAVResult NVAVUnitPin::Init()
{
    if (m_pinType == PinTypeDirect)
        return NVAVResult::Ok;
    if (!m_queue)
        return NVAVResult::ErrNullPointer;
    auto self = std::dynamic_pointer_cast<NVAVUnitPin>(weak_from_this().lock());
    if (!self)
        return NVAVResult(NVAVResult::ErrInvalidState, "pin <%s> is not held by a shared reference",
                          GetFriendlyName().c_str());
    if (m_pinType == PinTypeRingBuffer) {
        auto ring = std::static_pointer_cast<NVAVRingBuffer>(m_queue);
        ring->SetMaxTotalSizeMB(kRingBufferMaxTotalSize);
        return ring->Init();
    }
    auto queue = std::static_pointer_cast<NVAVThreadedBufferQueue>(m_queue);
    queue->SetMaxNumItems(kPinQueueMaxItems);
    return queue->InitWithDelegate(self);
}

void NVAVUnitPin::Deinit()
{
    if (m_queue) {
        m_queue->Stop();
        m_queue->Deinit();
    }
    ResetStatistics();
}

NVAVResult NVAVUnitPin::SendFrame(std::shared_ptr<NVAVMediaBuffer> buffer)
{
    if (m_pinType == PinTypeDirect)
        return NVAVResult::ErrInvalidState;
    if (!m_queue)
        return NVAVResult::ErrNullPointer;
    m_statistics.AnalyzeFrame(buffer);
    m_sent.store(true, std::memory_order_release);
    return m_queue->AddBuffer(std::move(buffer));
}

static bool IsPullType(NVAVPinType type)
{
    return type == PinTypePull || type == PinTypePullBlocking || type == PinTypeRingBuffer;
}

NVAVResult NVAVUnitPin::PullBuffer(const NVAVTimestamp& time, std::shared_ptr<NVAVMediaBuffer>* output, bool remove)
{
    if (!IsPullType(m_pinType))
        return NVAVResult::ErrInvalidState;
    if (!m_queue)
        return NVAVResult::ErrNullPointer;
    return m_queue->PullBuffer(time, output, remove);
}

NVAVResult NVAVUnitPin::PullAudioBuffer(const NVAVTimestamp& time, std::shared_ptr<NVAVAudioBuffer>* output,
                                        const NVAVDuration& duration)
{
    if (!IsPullType(m_pinType))
        return NVAVResult::ErrInvalidState;
    if (!m_queue)
        return NVAVResult::ErrNullPointer;
    return m_queue->PullAudioBuffer(time, output, duration);
}

NVAVResult NVAVUnitPin::PullAudioBuffer(const NVAVTimestamp& time, std::shared_ptr<NVAVAudioBuffer>* output,
                                        long long frames)
{
    if (!IsPullType(m_pinType))
        return NVAVResult::ErrInvalidState;
    if (!m_queue)
        return NVAVResult::ErrNullPointer;
    return m_queue->PullAudioBuffer(time, output, frames);
}

NVAVResult NVAVUnitPin::ChangePinType(NVAVPinType pinType)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    NPL_INF("#### <%s> changes pin type from %d to %d", GetFriendlyName().c_str(), static_cast<int>(m_pinType),
            static_cast<int>(pinType));
    Deinit();
    m_pinType = pinType;
    m_queue = CreateQueue(pinType, GetFriendlyName());
    return Init();
}

void NVAVUnitPin::SetDelayMsec(int32_t milliseconds)
{
    if (m_pinType != PinTypeThreaded && m_pinType != PinTypeThreadedBlocking) {
        NPL_WRN("SetDelayMS works only for threaded push mode. Pin mode is: %x", static_cast<unsigned>(m_pinType));
        return;
    }
    if (auto queue = std::dynamic_pointer_cast<NVAVThreadedBufferQueue>(m_queue))
        queue->mDelayMsec.store(milliseconds);
}

NVAVResult NVAVUnitPin::GetQueueStatistics(NVAVQueueStatistics* statistics)
{
    if (m_pinType == PinTypeDirect)
        return NVAVResult::ErrInvalidState;
    if (!m_sent.load(std::memory_order_acquire))
        return NVAVResult::ErrNoData;
    if (!m_queue)
        return NVAVResult::ErrNullPointer;
    NVAVResult result = m_queue->GetStatistics(statistics);
    if (result.Succeeded() && statistics != nullptr)
        statistics->pinType = m_pinType;
    return result;
}

void NVAVUnitPin::DumpStatistics() const
{
    m_statistics.Dump(m_index, IsInputPin());
}

void NVAVUnitPin::ResetStatistics()
{
    m_statistics.Reset();
    m_sent.store(false, std::memory_order_release);
}
