/*
 * Delays audio in two parts: the input pin is told to hold buffers back, and each buffer's time
 * stamp is moved by the same setting as it passes. Init creates the pins and leaves the filter
 * Paused; buffers are accepted only once it is Running. The delivery thread updates the stored
 * format, from which the input queue's capacity is computed.
 */
#include "av-engine/NVAVFilterDelay.h"

#include "av-engine/NVAVAudioFormat.h"
#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVMediaBuffer.h"
#include "av-engine/NVAVQueueInterface.h"
#include "av-engine/NVAVUnitInputPin.h"
#include "portable-core/log/TraceScope.h"

NPL_DBG_MODULE("NVAVFilterTemplate");

namespace {
constexpr int32_t kInitialQueueMsec = 2000;
constexpr double kBlockMsec = 40.0;
}  // namespace

NVAVFilterDelay::NVAVFilterDelay(const NVAVFilterConfig& config)
    : NVAVFilter("NVAVFilterDelay", GetMyObjectProperties(), config, 1, 1),
      m_format(std::make_shared<NVAVAudioFormat>(NVAVAudioFormatStereoFloat()))
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
}

NVAVFilterDelay::~NVAVFilterDelay()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    DeinitInDestructor();
}

KVCMap* NVAVFilterDelay::GetMyObjectProperties()
{
    static KVCMap* const map = [] {
        auto* table = new KVCMap(*NVAVFilter::GetMyObjectProperties());
        table->Add(new KVCIntProperty<NVAVFilterDelay>(kNVAVPropSourceAudioDelayMs, &NVAVFilterDelay::SetAudioDelayMsec,
                                                       &NVAVFilterDelay::GetAudioDelayMsec));
        return table;
    }();
    return map;
}

NVAVResult NVAVFilterDelay::Init()
{
    // A delay set before Init is lost here, so set it afterwards. Calling InitFilter directly
    // keeps the earlier value.
    m_delayMsec.store(0);
    return InitFilter(PinTypeThreaded, PinTypePassthrough);
}

NVAVResult NVAVFilterDelay::InitFilter(NVAVPinType input, NVAVPinType output)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    NVAVResult result = NVAVFilter::InitFilter(input, output);
    if (result.Succeeded())
        result = AdjustQueueByDelayMsec(kInitialQueueMsec);
    if (result.Succeeded())
        StoreUnitState(NVAVUnitStatePaused);
    else
        Deinit();
    return result;
}

void NVAVFilterDelay::Deinit()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    // Set before the pins are taken down, so that a buffer still arriving fails the state check in
    // InputMediaBufferReceived.
    StoreUnitState(NVAVUnitStateUninitialized);
    NVAVFilter::Deinit();
}

NVAVResult NVAVFilterDelay::AdjustQueueByDelayMsec(int32_t milliseconds)
{
    auto pin = GetInputPin(0);
    if (!pin)
        return NVAVResult::ErrNullPointer;
    std::shared_ptr<NVAVAudioFormat> format;
    {
        // Only the pointer is taken under the lock; the delivery thread may replace m_format while
        // the sizes are being computed. A format that is not an audio format ends in
        // ErrNullPointer.
        std::lock_guard<std::mutex> lock(m_formatMutex);
        format = std::dynamic_pointer_cast<NVAVAudioFormat>(m_format);
    }
    if (!format)
        return NVAVResult::ErrNullPointer;
    const long long delaySize = format->GetSizeFromDuration(NVAVDuration::OneMillisecond() * double(milliseconds));
    const long long blockSize = format->GetSizeFromDuration(NVAVDuration::OneMillisecond() * kBlockMsec);
    // Whole blocks only: where sizes follow duration, 2000 ms gives 2000 / 40 = 50 items and 100
    // ms gives 2. The check avoids a division by zero for a format without a block size.
    const long long items = blockSize > 0 ? delaySize / blockSize : 0;
    if (auto queue = pin->GetQueue())
        queue->SetMaxNumItems(static_cast<int>(items));
    return NVAVResult::Ok;
}

void NVAVFilterDelay::SetAudioDelayMsec(int64_t milliseconds)
{
    m_delayMsec.store(milliseconds);
    // Without an input pin the value is only stored, and no queue is resized.
    auto pin = GetInputPin(0);
    if (!pin)
        return;
    const auto low = static_cast<int32_t>(static_cast<uint32_t>(milliseconds));
    if (AdjustQueueByDelayMsec(low).Succeeded())
        pin->SetDelayMsec(low);
}

NVAVResult NVAVFilterDelay::InputMediaBufferReceived(std::shared_ptr<NVAVUnitInputPin>, int32_t,
                                                     std::shared_ptr<NVAVMediaBuffer> buffer)
{
    if (!IsInitialized())
        return NVAVResult::ErrNotInitialized;
    if (GetUnitState() != NVAVUnitStateRunning)
        return NVAVResult::ErrInvalidState;
    if (!buffer)
        return NVAVResult::ErrNullPointer;
    NVAVResult result = NVAVResult::Ok;
    if (auto incoming = buffer->GetMediaFormat()) {
        std::lock_guard<std::mutex> lock(m_formatMutex);
        // Copies the format only when it differs from the stored one, and keeps the old one if
        // copying fails. The queue is not resized here; the new format counts from the next
        // AdjustQueueByDelayMsec.
        if (!m_format || !m_format->IsMediaFormat(incoming)) {
            std::shared_ptr<NVAVMediaFormat> copy;
            result = buffer->GetMediaFormatCopy(&copy);
            if (result.Succeeded())
                m_format = std::move(copy);
        }
    }
    // Changes the buffer itself, so every holder sees the later stamp. A delay of 250 ms adds
    // NVAVDuration(250000).
    buffer->timestamp += NVAVDuration(m_delayMsec.load() * 1000);
    result = ProcessFrame(0, std::move(buffer));
    return result;
}
