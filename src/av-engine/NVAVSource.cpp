/*
 * Builds a source's output pins, publishes its settings through a property table and moves media
 * between its child units, its pins and whoever pulls audio from it. InitSource comes first; audio
 * requests and pulls are refused unless the unit is Running, and then go to the audio converter
 * child if there is one, else to the audio pin. Buffers that children deliver enter through
 * MediaBufferReceived and leave by the video filter or pin 0. Deinit stops the children before the
 * unit they deliver into.
 */
#include "av-engine/NVAVSource.h"

#include "av-engine/NVAVAudioFormatConfiguration.h"
#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVDevice.h"
#include "av-engine/NVAVManager.h"
#include "av-engine/NVAVQueueInterface.h"
#include "av-engine/NVAVQueueStatistics.h"
#include "av-engine/NVAVUnitInputPin.h"
#include "av-engine/NVAVUnitOutputPin.h"
#include "portable-core/log/TraceScope.h"
#include "portable-core/threads/NplDispatchQueue.h"

#include <exception>

NPL_DBG_MODULE("NVAVSource");

// The table is chosen before the base is constructed, which works because GetMyObjectProperties is
// static and touches no member. A derived class passes its own extended table here.
NVAVSource::NVAVSource(const std::string& friendlyName, KVCMap* properties, const NVAVSourceConfig& config,
                       int32_t outputs)
    : NVAVUnit(friendlyName, properties ? properties : GetMyObjectProperties(), 0, outputs),
      m_sourceType(config.sourceType), m_usageType(config.usageType), m_devicePath(config.devicePath)
{
    if (m_devicePath.empty())
        m_devicePath = std::string(kSrcDevicePathToken) + friendlyName;
}

NVAVSource::~NVAVSource()
{
    // A re-initialisation under way finishes first; none starts after.
    m_reinitQueue.reset();
    if (!IsInitialized())
        return;
    // Reached when the last reference goes while the source is still initialised. In a destructor
    // the call below runs NVAVSource::Deinit even for a derived object, so a derived class with
    // resources of its own must release them in its own destructor, as NVAVSourceTest does.
    NPL_WRN("Deinit called in destructor");
    // An exception leaving a destructor would end the program, so whatever Deinit throws stops
    // here.
    try {
        Deinit();
    } catch (...) {
        NPL_ERR("Exception when calling Deinit() in destructor");
    }
}

KVCMap* NVAVSource::GetMyObjectProperties()
{
    using S = NVAVSource;
    // Built once, on first use, and shared by every instance. It starts as a copy of the unit's
    // table, so the additions below do not show up in other kinds of unit.
    static KVCMap* const map = [] {
        auto* table = new KVCMap(*NVAVUnit::GetMyObjectProperties());
        // The entries point at virtual methods, so access through the table reaches a derived
        // source's override: setting the mute property of an NVAVSourceTest runs its own
        // SetAudioMute. A null setter leaves an entry with its getter alone.
        table->Add(new KVCStringProperty<S>(kNVAVPropDevicePath, &S::SetDevicePath, &S::GetDevicePath));
        table->Add(new KVCDoubleProperty<S>(kNVAVPropVideoFramerateFps, nullptr, &S::GetSourceFramerate));
        table->Add(new KVCSizeProperty<S>(kNVAVPropVideoSize, nullptr, &S::GetSourceResolution));
        table->Add(new KVCBoolProperty<S>(kNVAVPropSourceSupportsInterlacedFormats, &S::SetSupportsInterlacedFormats,
                                          &S::GetSupportsInterlacedFormats));
        table->Add(new KVCBoolProperty<S>(kNVAVPropSourceSupportsPictureSettings, nullptr, &S::SupportsPictureSettings));
        table->Add(new KVCBoolProperty<S>(kNVAVPropSourceIsSupportedResolution, nullptr, &S::IsSupportedResolution));
        table->Add(new KVCBoolProperty<S>(kNVAVPropSourceMuteAudio, &S::SetAudioMute, &S::GetAudioMute));
        table->Add(new KVCBoolProperty<S>(kNVAVPropSourceMuteVideo, &S::SetVideoMute, &S::GetVideoMute));
        table->Add(new KVCDoubleProperty<S>(kNVAVPropSourceAudioGain, &S::SetAudioGain, &S::GetAudioGain));
        table->Add(new KVCIntProperty<S>(kNVAVPropSourceAudioDelayMs, &S::SetAudioDelayMsec, &S::GetAudioDelayMsec));
        table->Add(new KVCIntProperty<S>(kNVAVPropAudioBufferSizeMs, &S::SetAudioBufferSizeMsec,
                                         &S::GetAudioBufferSizeMsec));
        table->Add(new KVCIntProperty<S>(kNVAVPropSourceStartTimeUsec, &S::SetSourceStartTime,
                                         &S::GetSourceStartTime));
        table->Add(new KVCBoolProperty<S>(kNVAVPropTimestampWatchdog, &S::SetTimestampWatchdog,
                                          &S::GetTimestampWatchdog));
        table->Add(new KVCBoolProperty<S>(kNVAVPropSourceEnableSourceCopy, &S::SetEnableSourceCopy,
                                          &S::GetEnableSourceCopy));
        return table;
    }();
    return map;
}

std::shared_ptr<NVAVUnit> NVAVSource::Self()
{
    // Needs a shared_ptr that still owns the source, so it cannot be used from a constructor or
    // the destructor.
    return std::dynamic_pointer_cast<NVAVUnit>(shared_from_this());
}

NVAVResult NVAVSource::InitSource(NVAVPinType pinType)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    m_pinType = pinType;
    NVAVResult result = InitUnit(PinTypeDirect, pinType);
    // Pulling by time needs a pin that stores audio, so the audio pin is changed whatever pinType
    // asked for. With video and audio, pin 0 keeps pinType and pin 1 becomes the ring buffer; with
    // audio alone, pin 0 does. A failed change becomes the result of the whole call.
    if (result.Succeeded() && HasAudio() && m_sourceType != 5) {
        auto pin = GetOutputPin(HasVideo() ? 1 : 0);
        if (!pin) {
            dbgCheckAssertion(0, __func__, __FILE__, __LINE__);
        } else if (pin->GetPinType() != PinTypeRingBuffer) {
            result = pin->ChangePinType(PinTypeRingBuffer);
        }
    }
    return result;
}

NVAVResult NVAVSource::Init()
{
    dbgCheckAssertion(0, __func__, __FILE__, __LINE__);  // sources initialise through InitSource
    return InitSource(m_pinType);
}

void NVAVSource::Deinit()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    try {
        // Owners are matched by the raw pointer because this also runs from the destructor, where
        // Self() no longer works. The children stop before the base is deinitialised, since they
        // may still be delivering into this source.
        for (ChildUnit* holder : {&m_forwardingUnit, &m_extraUnitA, &m_videoFilterUnit, &m_audioConverterUnit,
                                  &m_audioDelayUnit, &m_audioLevelmeterUnit, &m_audioEncoderUnit, &m_extraUnitB})
            holder->StopUnitOwnedBy(this);
        NVAVUnit::Deinit();
    } catch (const std::exception& e) {
        NPL_ERR("NVAVSource::Deinit() failed with %s", e.what());
    }
}

std::shared_ptr<NVAVUnitOutputPin> NVAVSource::AudioPin(int index)
{
    // Only -1 is translated; another index goes to GetOutputPin as given, and callers must handle
    // a null pin.
    if (index == -1)
        index = GetOutputCount() >= 2 ? 1 : 0;
    return GetOutputPin(index);
}

NVAVResult NVAVSource::RequestAudioFrame(const NVAVTimestamp& time, const NVAVDuration& duration, int index)
{
    if (!IsInitialized())
        return NVAVResult::ErrNotInitialized;
    if (GetUnitState() != NVAVUnitStateRunning)
        return NVAVResult::ErrInvalidState;
    // A converter child that can be pulled takes over the request. Without one, the cast gives
    // null and the source's own pin serves it.
    if (auto converter = std::dynamic_pointer_cast<NVAVUnitPullInterface>(m_audioConverterUnit.GetUnit()))
        return converter->RequestAudioFrame(time, duration, index);
    auto pin = AudioPin(index);
    if (!pin)
        return NVAVResult::ErrNullPointer;
    auto queue = pin->GetQueue();
    if (!queue)
        return NVAVResult::ErrInvalidState;
    // The pull will cover the span that ends at time, so anything before its start is stale. For
    // time 1000000 and duration 20000 microseconds, the queue is told to drop what lies before
    // 980000.
    return queue->DropBuffersBefore(NVAVTimestamp(time.Microseconds() - duration.Microseconds()));
}

NVAVResult NVAVSource::PullAudioFrame(const NVAVTimestamp& time, NVAVAudioBufferPtr* output,
                                      const NVAVDuration& duration, int index)
{
    if (!IsInitialized())
        return NVAVResult::ErrNotInitialized;
    if (GetUnitState() != NVAVUnitStateRunning)
        return NVAVResult::ErrInvalidState;
    if (auto converter = std::dynamic_pointer_cast<NVAVUnitPullInterface>(m_audioConverterUnit.GetUnit()))
        return converter->PullAudioFrame(time, output, duration, -1);
    auto pin = AudioPin(index);
    if (!pin)
        return NVAVResult::ErrNullPointer;
    return pin->PullAudioBuffer(time, output, duration);
}

NVAVResult NVAVSource::PullAudioFrame(const NVAVTimestamp&, NVAVAudioBufferPtr*, int64_t, int)
{
    return NVAVResult::ErrNoData;
}

void NVAVSource::SetAudioDelayMsec(int64_t milliseconds)
{
    m_audioDelayMsec = milliseconds;
    if (auto delay = m_audioDelayUnit.GetUnit())
        delay->SetIntProperty(kNVAVPropSourceAudioDelayMs, milliseconds, false);
    // Going through SetSourceStartTime also requests a reset of the pin statistics, so figures
    // gathered under the old delay do not mix with the new ones.
    SetSourceStartTime(NVAVGetHostTime().Microseconds());
    if (auto pin = GetOutputPin(0))
        if (auto queue = pin->GetQueue())
            queue->Flush();
}

void NVAVSource::SetSourceStartTime(int64_t microseconds)
{
    SetResetPinStatistics(true);
    m_startTimeUsec = microseconds;
}

bool NVAVSource::GetSourceFlip()
{
    // While a filter runs, its property is the truth and the member is refreshed from it. Once the
    // filter is gone, the last value read or set is returned.
    if (auto filter = m_videoFilterUnit.GetUnit())
        m_sourceFlip = filter->GetBoolProperty(kNVAVPropMirrorVertically);
    return m_sourceFlip;
}

void NVAVSource::SetSourceFlip(bool on)
{
    // Stored first, so the setting is kept even when no filter is there to receive it.
    m_sourceFlip = on;
    if (auto filter = m_videoFilterUnit.GetUnit())
        filter->SetBoolProperty(kNVAVPropMirrorVertically, on, false);
}

bool NVAVSource::GetSourceMirror()
{
    if (auto filter = m_videoFilterUnit.GetUnit())
        m_sourceMirror = filter->GetBoolProperty(kNVAVPropMirrorHorizontally);
    return m_sourceMirror;
}

void NVAVSource::SetSourceMirror(bool on)
{
    m_sourceMirror = on;
    if (auto filter = m_videoFilterUnit.GetUnit())
        filter->SetBoolProperty(kNVAVPropMirrorHorizontally, on, false);
}

NVAVResult NVAVSource::MediaBufferReceived(std::shared_ptr<NVAVObject> sender, std::shared_ptr<NVAVMediaBuffer> buffer)
{
    if (GetUnitState() != NVAVUnitStateRunning)
        return NVAVResult::ErrInvalidState;
    auto forwarding = m_forwardingUnit.GetUnit();
    // Both sides are compared as NVAVObject pointers, since pointers to different bases of one
    // object may differ. A null sender does not match a forwarding unit and takes the ordinary
    // path to pin 0.
    if (forwarding && sender.get() == static_cast<NVAVObject*>(forwarding.get())) {
        auto filter = m_videoFilterUnit.GetUnit();
        if (filter && filter->GetInputPin(0))
            return filter->SendFrame(0, std::move(buffer));
        // With no filter input to take it, the forwarding child's buffer is dropped without being
        // reported as an error.
        return NVAVResult::OkButIncomplete;
    }
    return ProcessFrame(0, std::move(buffer));
}

NVAVResult NVAVSource::StartAudioChild(ChildUnit& holder, NVAVFilterType type,
                                       const std::shared_ptr<NVAVMediaBufferDelegate>& receiver)
{
    // The source is passed as the owner, which is what Deinit later matches on. The receiver may
    // be null, as for the level meter, whose output is not delivered back to the source.
    NVAVResult result = holder.StartUnit({3, type}, Self(), receiver, true);
    if (!result.Succeeded())
        return result;
    auto child = holder.GetUnit();
    if (child && type == NVAVFilterTypeAudioConverter) {
        // Set after the start because only then is there a child to configure.
        const NVAVAudioFormatConfiguration format(NVAVAudioFormat(48000, 2, NVAVAudioSampleTypeFloat, 0));
        child->SetJsonProperty(kNVAVPropAudioFormatConfiguration, format.ToJSON(), false);
        child->SetPreserveBuffer(true);
    }
    // The first child started is the one measured. The reference is weak, so it does not keep a
    // stopped child alive, and once that child is gone the next one started takes its place.
    if (child && m_statisticsUnit.expired())
        m_statisticsUnit = child;
    return result;
}

NVAVResult NVAVSource::StartAudioConverter()
{
    return StartAudioChild(m_audioConverterUnit, NVAVFilterTypeAudioConverter,
                           std::dynamic_pointer_cast<NVAVSource>(shared_from_this()));
}

NVAVResult NVAVSource::StartAudioDelay()
{
    return StartAudioChild(m_audioDelayUnit, NVAVFilterTypeDelay,
                           std::dynamic_pointer_cast<NVAVSource>(shared_from_this()));
}

NVAVResult NVAVSource::StartAudioLevelmeter()
{
    return StartAudioChild(m_audioLevelmeterUnit, NVAVFilterTypeAudioLevelmeter, nullptr);
}

NVAVResult NVAVSource::StartAudioEncoder(const std::shared_ptr<NVAVMediaBufferDelegate>& receiver)
{
    return StartAudioChild(m_audioEncoderUnit, NVAVFilterTypeAudioEncoder, receiver);
}

NVAVResult NVAVSource::AddAndInitDeviceUnit(const std::shared_ptr<NVAVDevice>& device)
{
    if (!device)
        return NVAVResult::ErrNullPointer;
    // Initialised before it is listed, so a device that fails never appears among the children or
    // the manager's filters.
    NVAVResult result = device->Init();
    if (!result.Succeeded())
        return result;
    AddChildUnit(device);
    NVAVManager::GetNVAVManager()->AddFilter(device);
    return result;
}

bool NVAVSource::NeedsReset(bool rearm)
{
    // CountAudioFailure lowers the countdown from 25, so the 25th failure makes this true. With
    // rearm the count starts again at 25; without it, the answer stays true on later calls.
    if (m_resetCountdown != 0)
        return false;
    if (rearm)
        m_resetCountdown = m_resetInterval;
    return true;
}

NVAVResult NVAVSource::GetAudioStatistics(NVAVQueueStatistics* statistics)
{
    if (statistics == nullptr)
        return NVAVResult::ErrNullPointer;
    auto unit = m_statisticsUnit.lock();
    auto pin = unit ? unit->GetInputPin(0) : nullptr;
    if (!pin)
        return NVAVResult::ErrNoData;
    // Works on a copy that starts with the caller's values, so fields the pin does not fill keep
    // what the caller had.
    NVAVQueueStatistics record = *statistics;
    pin->GetQueueStatistics(&record);
    *statistics = record;
    return NVAVResult::Ok;
}
