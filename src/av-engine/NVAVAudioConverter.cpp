/*
 * Converts incoming audio to a configured rate, sample type and channel count when a consumer
 * pulls. The first input format reaches MediaFormatChanged, which builds the socket chain; later
 * formats are parked under m_pendingMutex and applied by the next pull. A pull reads rate- and
 * type-converted audio from the chain, then changes the channels through the matrix. The chain,
 * the formats and the matrix are guarded by the recursive m_mutex. Pulls need a successful Init,
 * the running state and a first input format.
 */
#include "av-engine/NVAVAudioConverter.h"

#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVAudioBufferHelper.h"
#include "av-engine/NVAVAudioSocket.h"
#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVDeferredLog.h"
#include "av-engine/NVAVMediaBufferLock.h"
#include "av-engine/NVAVQueueInterface.h"
#include "av-engine/NVAVSlowLog.h"
#include "av-engine/NVAVUnitInputPin.h"
#include "portable-core/log/TraceScope.h"
#include "sockets/core/CSocketRequest.h"
#include "sockets/tags/CBitstreamTagPTS.h"

#include <unistd.h>

NPL_DBG_MODULE("NVAVAudioConverter");

namespace {

void SleepMicroseconds(int64_t microseconds)
{
    usleep(static_cast<useconds_t>(microseconds));
}

// A zero rate, channel count or sample type marks a format as unset. Callers test this before they
// size buffers or divide by the frame size.
bool IsValidFormat(const NVAVAudioFormat& format)
{
    return format.sampleRate != 0 && format.channels != 0 && format.sampleType > 0;
}

constexpr uint32_t kReadOptions = 15;

}  // namespace

// The pause after a starved pull goes through this pointer, so the way of waiting can be replaced
// for all converters at once.
void (*NVAVAudioConverter::sSleepMicroseconds)(int64_t) = SleepMicroseconds;

NVAVAudioConverter::NVAVAudioConverter(const NVAVFilterConfig& config)
    : NVAVFilter("NVAVAudioConverter", GetMyObjectProperties(), config, 1, 1),
      m_inputFormat(NVAVAudioFormatStereoFloat()),
      m_outputFormat(NVAVAudioFormatStereoFloat()),
      m_requestLog(std::make_unique<NVAVSlowLog>(NVAVDuration::OneMinute(), eDbgPrintLevelWarning, false)),
      m_pullLog(std::make_unique<NVAVSlowLog>(NVAVDuration::OneMinute(), eDbgPrintLevelWarning, false)),
      m_timestampLog(std::make_unique<NVAVSlowLog>(NVAVDuration::TenSeconds(), eDbgPrintLevelWarning, false))
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
}

NVAVAudioConverter::~NVAVAudioConverter()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    // Virtual calls made from here still reach this class; once the base destructor runs, its
    // overrides and members are gone.
    DeinitInDestructor();
}

KVCMap* NVAVAudioConverter::GetMyObjectProperties()
{
    // The table is built once, on first use, and the language makes that initialisation
    // thread-safe. It starts as a copy of the base table, so the two entries added here do not
    // appear in NVAVFilter's own.
    static KVCMap* const map = [] {
        auto* table = new KVCMap(*NVAVFilter::GetMyObjectProperties());
        // The property layer calls these accessors on the caller's thread without a lock, so the
        // setter and getter take m_mutex themselves.
        table->Add(new KVCJsonProperty<NVAVAudioConverter>(kNVAVPropAudioFormatConfiguration,
                                                           &NVAVAudioConverter::SetAudioConverterConfig,
                                                           &NVAVAudioConverter::GetAudioConverterConfig));
        table->Add(new KVCBoolProperty<NVAVAudioConverter>(kNVAVPropAudioConverterMonoMix, &NVAVAudioConverter::SetMonoMix,
                                                           &NVAVAudioConverter::GetMonoMix));
        return table;
    }();
    return map;
}

// The caller holds m_mutex. The output format falls back to stereo float here, so a configuration
// set before Init is lost, while the mono mix switch keeps its value.
void NVAVAudioConverter::ResetLocked()
{
    m_converterInitialized.store(false);
    m_inputFormat = NVAVAudioFormatStereoFloat();
    m_outputFormat = NVAVAudioFormatConfiguration(NVAVAudioFormatStereoFloat());
    // The converter socket was made from the audio socket, so its reference is dropped first.
    m_outputSocket = nullptr;
    m_audioSocket = nullptr;
    m_conversionFlags = 0;
    // m_pendingMutex is taken inside m_mutex here. No path may wait for m_mutex while holding
    // m_pendingMutex, or the two could deadlock.
    std::lock_guard<std::mutex> pending(m_pendingMutex);
    m_pendingFormat.reset();
    m_formatPending.store(false);
}

NVAVResult NVAVAudioConverter::Init()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        ResetLocked();
    }
    NVAVResult result = InitFilter(PinTypeRingBuffer, PinTypeDirect);
    if (result.Succeeded()) {
        // A missing pin fails Init, but a pin without a queue does not; then just the format
        // delegate is not registered.
        std::shared_ptr<NVAVUnitInputPin> pin = GetInputPin(0);
        if (pin == nullptr) {
            result = NVAVResult::ErrNullPointer;
        } else if (std::shared_ptr<NVAVQueueInterface> queue = pin->GetQueue()) {
            // shared_from_this needs the converter to be held by a shared_ptr already. The queue
            // gets a weak reference, so it does not extend the converter's life.
            auto self = std::dynamic_pointer_cast<NVAVAudioConverter>(shared_from_this());
            queue->SetFormatChangeDelegate(std::weak_ptr<NVAVMediaFormatChangeDelegate>(self));
        }
    }
    if (result.Succeeded())
        StoreUnitState(NVAVUnitStatePaused);
    else
        Deinit();
    return result;
}

void NVAVAudioConverter::Deinit()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    // The state changes before the wait for m_mutex: new pulls are turned away at their state
    // check, and one already converting finishes before the chain is dropped.
    StoreUnitState(NVAVUnitStateUninitialized);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    ResetLocked();
    NVAVFilter::Deinit();
}

// Takes the input format from the buffer that brought it. Ok means the chain was built when this
// is the first format, but merely that the format was stored when a chain already exists.
NVAVResult NVAVAudioConverter::MediaFormatChanged(std::shared_ptr<NVAVObject>, std::shared_ptr<NVAVMediaBuffer> buffer)
{
    if (!IsInitialized())
        return NVAVResult::ErrNotInitialized;
    auto audio = std::dynamic_pointer_cast<NVAVAudioBuffer>(buffer);
    std::shared_ptr<NVAVAudioFormat> format = audio != nullptr ? audio->GetAudioFormat() : nullptr;
    if (format == nullptr)
        return NVAVResult::ErrNullPointer;
    if (m_converterInitialized.load()) {
        // A pull may be converting with the current chain: leave the rebuild to the next pull.
        std::lock_guard<std::mutex> pending(m_pendingMutex);
        // The stored format is a copy, and a newer one overwrites it: after two changes between
        // pulls, the second alone is applied.
        m_pendingFormat = std::make_shared<NVAVAudioFormat>(*format);
        m_formatPending.store(true);
        return NVAVResult::Ok;
    }
    // No chain exists yet, so it is built on the calling thread. InitConverter locks m_mutex
    // again, which works because the mutex is recursive.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    NVAVResult result = InitConverter(format);
    if (result.Succeeded()) {
        m_inputFormat = *format;
        // The flag is set last because pulls test it without the lock and may go on as soon as it
        // is true.
        m_converterInitialized.store(true);
    }
    return result;
}

// Chooses the stages for an input format: the matrix when the channel counts differ or mono mix is
// on, then the socket chain. It leaves m_inputFormat alone; callers update that after success,
// under the same lock.
NVAVResult NVAVAudioConverter::InitConverter(std::shared_ptr<NVAVAudioFormat> input)
{
    if (input == nullptr)
        return NVAVResult::ErrNullPointer;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!IsValidFormat(m_outputFormat) || !IsValidFormat(*input))
        return NVAVResult::ErrUnknown;
    NVAVResult result = NVAVResult::Ok;
    // The name object is made once per build and shared by the buffers of later pulls, which saves
    // making one on each pull.
    m_bufferName = NVAVMakeBufferName(GetFriendlyName());
    // Cleared first, so that a rebuild from mono to stereo input with stereo output does not keep
    // the old mixing step.
    m_conversionFlags &= ~kConversionChannelMix;
    if (input->channels != m_outputFormat.channels || m_monoMix.load()) {
        m_conversionFlags |= kConversionChannelMix;
        result = InitChannelMixer(input);
    }
    // A filter that reports another type gets the matrix without a socket chain.
    if (result.Succeeded() && GetFilterType() == NVAVFilterTypeAudioConverter)
        result = InitSampleRateConverter(input);
    return result;
}

// Fills the routing table for the input's channels and the configured output. The table alone
// changes here; whether a pull uses it depends on the mix flag and the mono switch.
NVAVResult NVAVAudioConverter::InitChannelMixer(std::shared_ptr<NVAVAudioFormat> input)
{
    if (input == nullptr)
        return NVAVResult::ErrNullPointer;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!IsValidFormat(m_outputFormat) || !IsValidFormat(*input))
        return NVAVResult::ErrUnknown;
    m_channelMatrix.Reset();
    const uint32_t cin = input->channels;
    const uint32_t cout = m_outputFormat.channels;
    const bool evenOutput = cout == 2 || cout == 4 || cout == 6 || cout == 8;
    const bool monoMix = m_monoMix.load();
    if (cout == 1) {
        // A mono output carries the sum of the input channels (mono input passes through).
        for (uint32_t i = 0; i < cin && i < NVAVAudioChannelMatrix::kMaxChannels; ++i)
            m_channelMatrix.SetChannelNode(i, 0, true);
    } else if (cin == 1 && evenOutput) {
        // Mono input feeds the first two outputs; with six output channels the other four stay
        // silent.
        m_channelMatrix.SetChannelNode(0, 0, true);
        m_channelMatrix.SetChannelNode(0, 1, true);
    } else if (cin == 2 && evenOutput) {
        m_channelMatrix.SetChannelNode(0, 0, true);
        m_channelMatrix.SetChannelNode(1, 1, true);
        // With the cross routes added, both outputs carry the sum of left and right: 0.25 and 0.5
        // give 0.75 on each.
        if (monoMix) {
            m_channelMatrix.SetChannelNode(1, 0, true);
            m_channelMatrix.SetChannelNode(0, 1, true);
        }
    }
    return NVAVResult::Ok;
}

// Builds the chain that changes rate and sample type. Exceptions from the socket code are turned
// into ErrUnknown and do not leave this method.
NVAVResult NVAVAudioConverter::InitSampleRateConverter(std::shared_ptr<NVAVAudioFormat> input)
{
    if (input == nullptr)
        return NVAVResult::ErrNullPointer;
    if (!IsValidFormat(m_outputFormat))
        return NVAVResult::ErrUnknown;
    const CSoundTraits inputTraits(NVAVAudioBufferHelper::MapSampleType(input->sampleType), int(input->channels),
                                   int32_t(input->sampleRate));
    // The target keeps the input's channel count, since the matrix changes channels afterwards.
    // Mono 16-bit at 44100 with a stereo float 48000 output gives a mono float 48000 target.
    // PullLocked must size its buffer by the same rule.
    const CSoundTraits targetTraits(NVAVAudioBufferHelper::MapSampleType(m_outputFormat.sampleType),
                                    int(input->channels), int32_t(m_outputFormat.sampleRate));
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    NVAVResult result = NVAVResult::Ok;
    try {
        auto self = std::dynamic_pointer_cast<NVAVFilter>(shared_from_this());
        m_outputSocket = nullptr;
        m_audioSocket = CCountedPtr<NVAVAudioSocket>(new NVAVAudioSocket(inputTraits, self));
        // One block is a hundredth of a second of input: 441 frames at 44100, 480 at 48000.
        const Int64 blockFrames = input->sampleRate / 100;
        const CSoundFilterQuality quality{0.2, 4194304, 1, false};
        m_outputSocket = m_audioSocket->MakeTraitsConverter(targetTraits, quality, blockFrames);
        if (m_outputSocket == nullptr)
            result = NVAVResult::ErrNullPointer;
    } catch (...) {
        NPL_ERR("Could not build the conversion chain <%s>", GetOwnerName().c_str());
        result = NVAVResult::ErrUnknown;
    }
    return result;
}

// Runs at the start of a pull, on the pulling thread. The first test is a plain atomic read, so a
// pull without a format change takes no lock here.
void NVAVAudioConverter::RebuildIfFormatChanged()
{
    if (!m_formatPending.load())
        return;
    std::shared_ptr<NVAVAudioFormat> format;
    {
        // The pushing thread holds this only to store a format; try again next pull when busy.
        std::unique_lock<std::mutex> pending(m_pendingMutex, std::try_to_lock);
        if (!pending.owns_lock())
            return;
        format = std::move(m_pendingFormat);
        // Format and flag change together under m_pendingMutex; clearing the flag outside it could
        // wipe out a newer change.
        m_formatPending.store(false);
    }
    if (format == nullptr)
        return;
    // m_pendingMutex was released with the block above, which keeps to the lock order of
    // ResetLocked. The chain and m_inputFormat then change under one hold of m_mutex, so a pull
    // sees both old or both new.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    NVAVResult result = InitConverter(format);
    if (result.Succeeded()) {
        m_inputFormat = *format;
    } else {
        NVAV_AUDIO_ERR("Could not rebuild the conversion chain for a new input format <%s>", GetOwnerName().c_str());
        // Pulls now return ErrNotInitialized, and the next format change builds a chain directly
        // instead of being parked.
        m_converterInitialized.store(false);
    }
}

NVAVResult NVAVAudioConverter::PullAudioFrame(const NVAVTimestamp&, NVAVAudioBufferPtr* output, int64_t frames, int)
{
    if (!IsInitialized())
        return NVAVResult::ErrNotInitialized;
    if (GetUnitState() != NVAVUnitStateRunning)
        return NVAVResult::ErrInvalidState;
    // This comes before the flag test, because a failed rebuild clears that flag and must stop
    // this very pull.
    RebuildIfFormatChanged();
    if (!m_converterInitialized.load()) {
        m_pullLog->Log(__PRETTY_FUNCTION__, "AudioConverter not yet initialized <%s>", GetOwnerName().c_str());
        return NVAVResult::ErrNotInitialized;
    }
    bool starved = false;
    NVAVResult result = NVAVResult::Ok;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        result = PullLocked(output, frames, &starved);
    }
    // The pause comes after m_mutex is released, so setters and getters on other threads are not
    // held up by it.
    if (starved)
        sSleepMicroseconds(NVAVAudioSocket::kStarvedPauseMicroseconds);
    return result;
}

// The caller holds m_mutex. It reads into a buffer with the input's channels, mixes that into a
// second buffer when needed, and hands out the result if the chain delivered a time stamp.
NVAVResult NVAVAudioConverter::PullLocked(NVAVAudioBufferPtr* output, int64_t frames, bool* starved)
{
    if (!IsValidFormat(m_outputFormat) || !IsValidFormat(m_inputFormat))
        return NVAVResult::ErrUnknown;
    // This matches the chain's target: output rate and type, input channels. For 480 frames of
    // mono float the size is 480 * 4 = 1920 bytes, even when the output is stereo.
    NVAVAudioFormat chainFormat = m_outputFormat;
    chainFormat.channels = m_inputFormat.channels;
    const long long size = frames * chainFormat.GetBytesPerFrame();
    std::shared_ptr<NVAVAudioBuffer> converted =
        NVAVAudioBuffer::GetAudioBuffer(m_bufferName, size, chainFormat, nullptr, 0);
    if (converted == nullptr)
        return NVAVResult::ErrNullPointer;
    converted->duration = chainFormat.GetDurationFromSize(size);

    CSidebandList sidebands;
    NVAVResult result = NVAVResult::Ok;
    {
        std::shared_ptr<NVAVBufferRAM> memory;
        NVAVMediaBufferWriteLock lock(converted, &memory, &result);
        if (m_outputSocket != nullptr && result.Succeeded()) {
            try {
                CSocketReadRequest request(CFramePointer(*m_outputSocket, memory->GetData()), frames, &sidebands,
                                           kReadOptions, kInt64Unknown, LXTimeStamp::Forever());
                m_outputSocket->Read(request);
            } catch (...) {
                // A failed read leaves what was written; the time stamp check below decides.
            }
            // The whole request counts as used, also after a read that threw, so the frame count
            // does not depend on how far the read got.
            memory->SetUsedSize(size);
        } else {
            NVAV_AUDIO_ERR("Error reading audio buffer from converter");
        }
    }
    // Fetched ahead of the error returns below, so a starved pull pauses even when it ends without
    // a buffer.
    if (m_audioSocket != nullptr)
        *starved = m_audioSocket->TakeStarved();

    // The write lock ended with the block above, and ApplyMix takes its own locks. It accepts
    // float alone, so mixing needs a float output type.
    if (result.Succeeded() && ((m_conversionFlags & kConversionChannelMix) != 0 || m_monoMix.load())) {
        std::shared_ptr<NVAVAudioBuffer> mixed = NVAVAudioBuffer::GetAudioBuffer(
            m_bufferName, frames * m_outputFormat.GetBytesPerFrame(), m_outputFormat, nullptr, 0);
        if (mixed != nullptr) {
            mixed->duration = converted->duration;
            result = m_channelMatrix.ApplyMix(converted, mixed);
            if (result.Succeeded())
                converted = mixed;
            else
                NVAV_AUDIO_ERR("Error during up/down mix");
        }
    }
    if (!result.Succeeded())
        return result;
    const CSidebandElement first = sidebands[0];
    const auto* tag = dynamic_cast<const CBitstreamTagPTS*>(first.data.get());
    // The time stamp must be positive: a missing tag or a value of 0 gives ErrNoData and leaves
    // *output untouched.
    if (tag != nullptr && tag->GetPTS() > 0) {
        converted->timestamp = NVAVTimestamp(tag->GetPTS());
        *output = std::move(converted);
        return result;
    }
    m_timestampLog->Log(__PRETTY_FUNCTION__, "Invalid buffer from sound socket due to empty time stamp <%s>",
                        GetOwnerName().c_str());
    return NVAVResult::ErrNoData;
}

// Turns the duration into frames of the output format and passes them to the overload above. At
// 48000 Hz, 10 ms are 480 frames whatever the channel count.
NVAVResult NVAVAudioConverter::PullAudioFrame(const NVAVTimestamp& time, NVAVAudioBufferPtr* output,
                                              const NVAVDuration& duration, int index)
{
    if (GetUnitState() != NVAVUnitStateRunning)
        return NVAVResult::ErrInvalidState;
    int64_t frames = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!IsValidFormat(m_outputFormat))
            return NVAVResult::ErrUnknown;
        if (!IsValidFormat(m_inputFormat))
            return NVAVResult::ErrInvalidState;
        frames = m_outputFormat.GetSizeFromDuration(duration) / m_outputFormat.GetBytesPerFrame();
    }
    // m_mutex is already released here; as it is recursive, holding it would keep it locked
    // through the pause for a starved pull.
    return PullAudioFrame(time, output, frames, index);
}

// Produces no audio: it trims the input queue to what the coming pull may still need. For a time
// of 1000 ms and a duration of 20 ms, the cut-off is 980 ms.
NVAVResult NVAVAudioConverter::RequestAudioFrame(const NVAVTimestamp& time, const NVAVDuration& duration, int)
{
    if (!IsInitialized())
        return NVAVResult::ErrNotInitialized;
    if (GetUnitState() != NVAVUnitStateRunning)
        return NVAVResult::ErrInvalidState;
    if (!m_converterInitialized.load()) {
        m_requestLog->Log(__PRETTY_FUNCTION__, "AudioConverter not yet initialized <%s>", GetOwnerName().c_str());
        return NVAVResult::ErrNotInitialized;
    }
    std::shared_ptr<NVAVUnitInputPin> pin = GetInputPin(0);
    if (pin == nullptr)
        return NVAVResult::ErrNullPointer;
    std::shared_ptr<NVAVQueueInterface> queue = pin->GetQueue();
    if (queue == nullptr)
        return NVAVResult::ErrInvalidState;
    NVAVTimestamp before = time;
    before -= duration;
    return queue->DropBuffersBefore(before);
}

void NVAVAudioConverter::SetAudioConverterConfig(const std::string& json)
{
    // InitConverter reads this format when it builds the chain, so a configuration belongs after
    // Init, which resets it, and ahead of the first input format.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_outputFormat.FromJSON(json);
}

std::string NVAVAudioConverter::GetAudioConverterConfig() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_outputFormat.ToJSON();
}

void NVAVAudioConverter::SetMonoMix(bool on)
{
    // Stored before the flag test: if no chain exists yet, InitConverter picks the value up when
    // it builds one.
    m_monoMix.store(on);
    if (!m_converterInitialized.load())
        return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto input = std::make_shared<NVAVAudioFormat>(m_inputFormat);
    // Needed when the channel counts are equal, where InitConverter left the flag clear. Switching
    // off keeps the flag until the next build; stereo to stereo then passes through straight
    // routes.
    if (on)
        m_conversionFlags |= kConversionChannelMix;
    InitChannelMixer(input);
}

NVAVAudioFormat NVAVAudioConverter::GetInputFormat() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // This is the last format a chain was built for, or stereo float before the first; a parked
    // format does not show yet.
    return m_inputFormat;
}

NVAVAudioChannelMatrix NVAVAudioConverter::GetChannelMatrix() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Returned by value, so the caller's table does not follow later changes.
    return m_channelMatrix;
}

CCountedPtr<NVAVAudioSocket> NVAVAudioConverter::GetAudioSocket() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Copying the counted pointer under the lock keeps a rebuild from replacing it midway; the
    // caller may still hold the former socket after a rebuild.
    return m_audioSocket;
}
