/*
 * Measures the audio buffers sent into the filter and hands out decaying levels per channel
 * through properties. InitFilter creates the processor, InputMediaBufferReceived feeds it while
 * the unit is running, and Deinit destroys it. The sending thread and the property readers share
 * that processor under one mutex, and each checks it for null, because it can be gone between
 * calls. The stored sample type and channel count describe the current processor and must change
 * together with it.
 */
#include "av-engine/NVAVAudioLevelmeter.h"

#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVAudioBufferHelper.h"
#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVMediaBufferLock.h"
#include "portable-core/log/TraceScope.h"
#include "sockets/level/CNplAudioProcessor.h"

NPL_DBG_MODULE("NVAVAudioLevelmeter");

namespace {
constexpr int kMeterSampleRate = 48000;
constexpr int kMaxMeterChannels = 8;
}  // namespace

NVAVAudioLevelmeter::NVAVAudioLevelmeter(const NVAVFilterConfig& config)
    : NVAVFilter("NVAVAudioLevelmeter", GetMyObjectProperties(), config, 1, 1)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
}

NVAVAudioLevelmeter::~NVAVAudioLevelmeter()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    DeinitInDestructor();
}

KVCMap* NVAVAudioLevelmeter::GetMyObjectProperties()
{
    // Built once, on the first call, as a copy of the base filter's table, so the additions do not
    // touch the base class. The two level properties are given no setter.
    static KVCMap* const map = [] {
        auto* table = new KVCMap(*NVAVFilter::GetMyObjectProperties());
        table->Add(new KVCDoubleProperty<NVAVAudioLevelmeter>(kNVAVPropAudioVULevelDecreaseValue,
                                                              &NVAVAudioLevelmeter::SetVUDecreaseValue,
                                                              &NVAVAudioLevelmeter::GetVUDecreaseValue));
        table->Add(new KVCDoubleProperty<NVAVAudioLevelmeter>(kNVAVPropAudioVULevelChannel1, nullptr,
                                                              &NVAVAudioLevelmeter::GetVULevelChannel1));
        table->Add(new KVCDoubleProperty<NVAVAudioLevelmeter>(kNVAVPropAudioVULevelChannel2, nullptr,
                                                              &NVAVAudioLevelmeter::GetVULevelChannel2));
        return table;
    }();
    return map;
}

NVAVResult NVAVAudioLevelmeter::Init()
{
    return InitFilter(PinTypePassthrough, PinTypePassthrough);
}

NVAVResult NVAVAudioLevelmeter::InitFilter(NVAVPinType input, NVAVPinType output)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    NVAVResult result = NVAVFilter::InitFilter(input, output);
    if (result.Succeeded())
        StoreUnitState(NVAVUnitStatePaused);
    else
        Deinit();
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // These two values must match the arguments the processor is built with, since
    // InputMediaBufferReceived compares them with each buffer to decide whether to build another
    // one. A 16-bit or mono input therefore replaces this processor at its first buffer.
    m_processorSampleType = NVAVAudioBufferHelper::MapSampleType(NVAVAudioSampleTypeFloat).GetId();
    m_processorChannels = 2;
    m_processor = std::make_unique<CNplAudioProcessor>(CSampleType(m_processorSampleType), m_processorChannels,
                                                       kMeterSampleRate);
    m_processor->SetDecreaseDbPerSecond(kInitialDecreaseDbPerSecond);
    return result;
}

void NVAVAudioLevelmeter::Deinit()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    // The state changes first so that new buffers are turned away before the processor goes. A
    // buffer already past those checks either finishes measuring under the mutex or finds no
    // processor.
    StoreUnitState(NVAVUnitStateUninitialized);
    {
        // The inner scope releases the mutex before the base class tears down its part.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_processor.reset();
    }
    NVAVFilter::Deinit();
}

NVAVResult NVAVAudioLevelmeter::InputMediaBufferReceived(std::shared_ptr<NVAVUnitInputPin>, int32_t,
                                                         std::shared_ptr<NVAVMediaBuffer> buffer)
{
    if (!IsInitialized())
        return NVAVResult::ErrNotInitialized;
    if (GetUnitState() != NVAVUnitStateRunning)
        return NVAVResult::ErrInvalidState;
    if (buffer == nullptr || buffer->GetMediaType() != NVAVMediaTypeAudio)
        return NVAVResult::Ok;
    auto audio = std::dynamic_pointer_cast<NVAVAudioBuffer>(buffer);
    if (audio == nullptr)
        return NVAVResult::ErrNullPointer;
    const std::shared_ptr<NVAVAudioFormat> format = audio->GetAudioFormat();
    if (format == nullptr)
        return NVAVResult::Ok;
    const int32_t sampleType = NVAVAudioBufferHelper::MapSampleType(format->sampleType).GetId();
    const int32_t channels = int32_t(format->channels);
    // The channel check also protects the division further down, where zero channels would make
    // the frame size zero.
    if (sampleType == 0 || channels < 1 || channels > kMaxMeterChannels)
        return NVAVResult::Ok;  // nothing this meter can read
    std::shared_ptr<NVAVBufferRAM> memory;
    // Fills in memory and has to stay alive until the measuring is done. It is taken before the
    // meter's mutex and, being declared earlier, released after it.
    NVAVMediaBufferReadLock readLock(buffer, &memory);
    if (!readLock.IsLocked())
        return NVAVResult::Ok;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_processor == nullptr)
        return NVAVResult::Ok;
    if (sampleType != m_processorSampleType || channels != m_processorChannels) {
        // A new layout: a meter of its own, keeping the fall rate.
        double rate = kInitialDecreaseDbPerSecond;
        // The rate has to be read before the next statement destroys the old processor. The levels
        // measured so far are not carried over.
        m_processor->GetDecreaseDbPerSecond(&rate);
        m_processor = std::make_unique<CNplAudioProcessor>(CSampleType(sampleType), channels, kMeterSampleRate);
        m_processor->SetDecreaseDbPerSecond(rate);
        m_processorSampleType = sampleType;
        m_processorChannels = channels;
    }
    // Whole frames only, so the channels never slip.
    const long long frameBytes = format->GetBytesPerFrame();
    // Integer division drops a trailing partial frame: with 4-byte frames, 1023 used bytes become
    // 255 * 4 = 1020.
    const long long used = memory->GetUsedSize() / frameBytes * frameBytes;
    m_processor->MeasureAudioLevel(memory->GetData(), int(used));
    return NVAVResult::Ok;
}

void NVAVAudioLevelmeter::SetVUDecreaseValue(double decibelsPerSecond)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Without a processor the value is dropped, and the next InitFilter starts again at the
    // initial rate.
    if (m_processor != nullptr)
        m_processor->SetDecreaseDbPerSecond(decibelsPerSecond);
}

double NVAVAudioLevelmeter::GetVUDecreaseValue() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    double rate = 0.0;
    if (m_processor == nullptr || !m_processor->GetDecreaseDbPerSecond(&rate))
        return 0.0;
    return rate;
}

double NVAVAudioLevelmeter::GetVULevelChannel(int channel) const
{
    // As unsigned, a negative channel becomes a very large number, so one comparison rejects both
    // ends of the range.
    if (unsigned(channel) >= unsigned(kMaxMeterChannels))
        return 0.0;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_processor == nullptr)
        return 0.0;
    const double decibels = m_processor->GetAudioLevelDecibel(channel);
    // The level was read beforehand, so the caller still gets the high value. Reading one channel
    // this way also clears the others, although the method is const.
    if (decibels > 1.0)
        m_processor->Reset();
    return decibels;
}
