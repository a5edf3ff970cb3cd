/*
 * Runs an Audio Unit as a pull socket. DoRead renders it in slices into a scratch buffer and
 * interleaves the result; the unit fetches its input through DoCallback, which reads the source
 * through a converter and a deinterleaver. A unit without output channels is started by the
 * constructor instead and calls back on its own. m_sourceOffset maps the unit's sample times to
 * source positions, and m_expectedSampleTime reveals jumps. Failures in the callback are counted
 * there and logged later by ReportCallbackFailures.
 */
#include "sockets/audiounit/CAudioUnitRawSocket.h"

#include "sockets/channels/CSoundChannelDeinterleaver.h"
#include "sockets/core/SocketResults.h"

#include "audio-toolbox/AudioUnit.h"
#include "portable-core/relay/CRelayLogger.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

constexpr const char* kCallbackTag =
    "OSStatus CAudioUnitRawSocket::DoCallback(AudioUnitRenderActionFlags *, const AudioTimeStamp *, unsigned int, "
    "unsigned int, AudioBufferList *)";
constexpr Int64 kSourceChunk = 4096;
constexpr int32_t kFloatType = 6;

// 0: no callback has succeeded yet; 1: one has, not yet logged; 2: logged.
std::atomic<int> sFlowState{0};

// An AudioBufferList with room for every channel a socket may have.
struct ChannelBufferList {
    UInt32 count;
    AudioBuffer buffers[kMaxSoundChannels];

    AudioBufferList* get() { return reinterpret_cast<AudioBufferList*>(this); }
};
static_assert(offsetof(ChannelBufferList, buffers) == offsetof(AudioBufferList, mBuffers));

void ThrowStatus(OSStatus status)
{
    if (status != noErr)
        NPLThrow(status);
}

CSoundTraits CheckedTraits(const CSoundTraits& traits)
{
    if (traits.GetChannels() > 0 && traits.GetSampleType().GetId() != kFloatType)
        NPLThrow(kSocketParameterError);
    return traits;
}

// The input channel count that the unit's channel configurations allow for w inputs and o
// outputs; 0 for no input; throws -10868 when none fits.
int NegotiateInputChannels(AudioUnit unit, int w, int o)
{
    AUChannelInfo pairs[16];
    UInt32 size = sizeof pairs;
    const OSStatus status =
        AudioUnitGetProperty(unit, kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0, pairs, &size);
    // Without a usable list, a unit with both input and output gets as many inputs as outputs: w =
    // 1 and o = 2 yield 2.
    if (status != noErr || size < sizeof(AUChannelInfo))
        return w > 0 && o > 0 ? o : w;
    int largest = 0;
    const UInt32 count = std::min<UInt32>(size / sizeof(AUChannelInfo), 16);
    for (UInt32 i = 0; i < count; ++i) {
        const int in = pairs[i].inChannels;
        const int out = pairs[i].outChannels;
        // Two different negative counts allow any input with any output. Two equal ones, the next
        // case, need the same count on both sides, so the answer there is o.
        if (in < 0 && out < 0 && in != out)
            return w;
        if (in < 0 && out < 0) {
            if (w > 0 && o > 0)
                return o;
            continue;
        }
        if (out >= 0 && out != o)
            continue;
        if (w > 0 && (in < 0 || in == w))
            return w;
        // Nothing fits w so far, so the largest input count for these outputs is kept as a
        // fallback. With w = 6, o = 2 and the pairs 1/1 and 2/2, the first pair is skipped, the
        // second leaves 2, and the source is later converted from 6 to 2 channels.
        largest = std::max(largest, in);
    }
    if (w <= 0)
        return 0;
    if (largest <= 0)
        NPLThrow(kAudioUnitErr_FormatNotSupported);
    return largest;
}

}  // namespace

CAudioUnitRawSocket::CAudioUnitRawSocket(const CCountedPtr<CSoundPullSocket>& source, const CSoundTraits& traits,
                                         OpaqueAudioComponent* component, int inputChannels, Int64 maxFrames,
                                         float rateRatio, const CCountedPtr<CAbstractControlAgent>& agent)
    : CSoundPullSocket(CheckedTraits(traits)), m_component(component), m_rateRatio(rateRatio),
      m_scratch(CDataTraits::Raw(4 * std::max(traits.GetChannels(), 1)), 0, false)
{
    AudioComponentDescription description{};
    if (AudioComponentGetDescription(component, &description) == noErr) {
        CFStringRef name = nullptr;
        if (AudioComponentCopyName(component, &name) == noErr && name != nullptr) {
            if (!CFStringGetCString(name, m_name, 255, CFStringGetSystemEncoding()))
                m_name[0] = 0;
            CFRelease(name);
        }
    }
    AudioUnit unit = nullptr;
    ThrowStatus(AudioComponentInstanceNew(component, &unit));
    m_unit = unit;
    // The destructor does not run when a constructor throws, so the catch block has to dispose of
    // the unit.
    try {
        const int o = GetChannels();
        const int w = NegotiateInputChannels(
            unit, inputChannels > 0 ? inputChannels : (source ? source->GetChannels() : 0), o);
        m_inputChannels = w;
        const CSampleType floatType(kFloatType);
        if (w > 0) {
            const AudioStreamBasicDescription format = CSoundTraits(floatType, w, GetSampleRate()).ToStreamDesc(false);
            ThrowStatus(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &format,
                                             sizeof format));
        }
        if (o > 0) {
            const AudioStreamBasicDescription format = CSoundTraits(floatType, o, GetSampleRate()).ToStreamDesc(false);
            ThrowStatus(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format,
                                             sizeof format));
        }
        // The unit's own slice limit caps maxFrames, since it refuses longer renders. The result
        // sizes the scratch buffer and so the slices of DoRead.
        UInt32 sliceFrames = 0;
        UInt32 size = sizeof sliceFrames;
        if (AudioUnitGetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                 &sliceFrames, &size) == noErr &&
            size == 4 && Int64(sliceFrames) < maxFrames)
            maxFrames = sliceFrames;
        if (source) {
            m_source = source->MakeTraitsConverter(CSoundTraits(floatType, w, GetSampleRate()),
                                                   CSoundFilterQuality::ChainDefault(), kSourceChunk);
            m_deinterleaver = new CSoundChannelDeinterleaver(m_source, kSourceChunk);
            const AURenderCallbackStruct callback{&CAudioUnitRawSocket::Callback, this};
            ThrowStatus(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                                             &callback, sizeof callback));
        }
        if (o > 0)
            m_interleaver = new CSoundChannelInterleaver(*this);
        Float64 latency = 0;
        size = sizeof latency;
        if (AudioUnitGetProperty(unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &latency, &size) ==
                noErr &&
            size == 8)
            m_latency = latency;
        // Stream formats are set before this call, as an initialized unit may refuse a new one.
        ThrowStatus(AudioUnitInitialize(unit));
        ThrowStatus(m_scratch.Realloc(std::max<Int64>(maxFrames, 0), false, nullptr, true));
        if (o == 0) {
            m_agent = agent;
            // Started last: from here on the callback may run on the unit's own thread, and it
            // uses the members set above.
            ThrowStatus(AudioOutputUnitStart(unit));
            m_started = true;
        }
    } catch (...) {
        Dispose();
        throw;
    }
}

CAudioUnitRawSocket::~CAudioUnitRawSocket()
{
    // Once the unit is gone no callback can add to the counts, so the report that follows is
    // complete.
    Dispose();
    ReportCallbackFailures();
}

void CAudioUnitRawSocket::Dispose()
{
    if (m_unit == nullptr)
        return;
    if (m_started)
        AudioOutputUnitStop(m_unit);
    m_started = false;
    AudioUnitUninitialize(m_unit);
    AudioComponentInstanceDispose(m_unit);
    m_unit = nullptr;
}

int32_t CAudioUnitRawSocket::Callback(void* socket, unsigned int* flags, const AudioTimeStamp* time, unsigned int bus,
                                      unsigned int frames, AudioBufferList* buffers)
{
    auto* self = static_cast<CAudioUnitRawSocket*>(socket);
    // The caller is the Audio Unit's C interface, which no exception may cross, so each one is
    // turned into a status.
    try {
        return self->DoCallback(flags, time, bus, frames, buffers);
    } catch (int code) {
        self->m_lastException.store(code, std::memory_order_relaxed);
        self->Count(kException);
        return code;
    } catch (...) {
        self->Count(kOtherException);
        return kSocketParameterError;
    }
}

int32_t CAudioUnitRawSocket::DoCallback(unsigned int*, const AudioTimeStamp* time, unsigned int bus,
                                        unsigned int frames, AudioBufferList* buffers)
{
    const int channels = m_source ? m_source->GetChannels() : 0;
    Int64 s = m_expectedSampleTime;
    if (time != nullptr && (time->mFlags & kAudioTimeStampSampleTimeValid) != 0)
        s = static_cast<Int64>(time->mSampleTime);
    if (s != m_expectedSampleTime) {
        m_lastSeek.store(s, std::memory_order_relaxed);
        m_lastExpected.store(m_expectedSampleTime, std::memory_order_relaxed);
        Count(kSeek);
        // An output unit that skipped ahead: the source continues where it was, without a gap.
        if (GetChannels() == 0 && s > m_expectedSampleTime) {
            // Expected 1000, got 1512, offset 0: the offset becomes -512 and the position below is
            // 1512 - 512 = 1000, just where the source stopped.
            m_sourceOffset -= s - m_expectedSampleTime;
            m_expectedSampleTime = s;
        }
    }
    if (bus != 0 || buffers == nullptr || s < 0 || channels > kMaxSoundChannels || !m_deinterleaver ||
        buffers->mNumberBuffers != static_cast<UInt32>(channels)) {
        Count(kInvalidRead);
        return kSocketParameterError;
    }
    const Int64 p = s + m_sourceOffset;
    const Int64 length = m_source->GetFrameCount();
    Int64 d = frames;
    // A length that is unknown, 0 or negative sets no limit. With length 1000, p = 900 and 512
    // frames, d is 100 and the other 412 frames are filled with silence below. A pull at p =
    // length gives silence alone; only a position beyond it reports the end of the stream.
    if (length > 0 && length != kInt64Unknown) {
        if (p > length) {
            Count(kEndOfSource);
            return kSocketEndOfStream;
        }
        d = std::min<Int64>(length - p, frames);
    }
    void* planes[kMaxSoundChannels];
    for (int c = 0; c < channels; ++c) {
        const AudioBuffer& b = buffers->mBuffers[c];
        // Room is needed for all the frames, not just d, since the tail is zeroed as well.
        if (b.mNumberChannels != 1 || b.mDataByteSize < frames * 4u || b.mData == nullptr) {
            Count(kBufferage);
            return kSocketParameterError;
        }
        planes[c] = b.mData;
    }
    CSidebandList bands;
    const CSocketRequest read(&bands, d, 0, p, LXTimeStamp::Forever(), m_agent);
    m_deinterleaver->DeinterleavedRead(read, planes);
    const Int64 got = std::clamp<Int64>(read.done, 0, d);
    // An output unit has no reader to take side bands: they are dropped there.
    if (GetChannels() > 0 && !bands.IsEmpty()) {
        // Source positions have to become output positions for the reader, and output frames are
        // rateRatio times as many.
        if (m_rateRatio != 1.0f)
            bands.TranslatePositions(Int64(0), double(m_rateRatio));
        m_pendingSidebands << bands;
    }
    if (got < Int64(frames))
        for (int c = 0; c < channels; ++c)
            std::memset(static_cast<float*>(planes[c]) + got, 0, size_t(Int64(frames) - got) * 4);
    // Counts delivered frames only. After a read of 100 out of 512, an output unit's next time is
    // 412 ahead of the expected one, and the jump handling above lowers the offset by that much,
    // so the source goes on at the next undelivered frame.
    m_expectedSampleTime = s + got;
    if (read.result >= 0 || read.result == kSocketEndOfStream) {
        int none = 0;
        sFlowState.compare_exchange_strong(none, 1, std::memory_order_relaxed);
        return noErr;
    }
    return read.result;
}

Int64 CAudioUnitRawSocket::DoRead(const CSocketReadRequest& r)
{
    const int channels = GetChannels();
    if (channels < 1 || channels > kMaxSoundChannels) {
        r.SetResult(kSocketParameterError, 0, false);
        return r.Emit();
    }
    // Markers (unknown, default) and other negative positions continue where the unit is.
    if (r.position >= 0 && r.position != m_startPosition + m_rendered) {
        // A read that follows on from the last one skips this block and keeps the unit's internal
        // state; a jump clears it.
        const OSStatus status = AudioUnitReset(m_unit, kAudioUnitScope_Global, 0);
        if (status < 0) {
            r.SetResult(status, 0, false);
            return r.Emit();
        }
        m_startPosition = r.position;
        // The unit's time restarts at 0, so the offset alone holds the source position: position
        // 96000 at ratio 2 gives 48000.
        m_sourceOffset = static_cast<Int64>(double(r.position) / double(m_rateRatio));
        m_rendered = 0;
        m_expectedSampleTime = 0;
        m_pendingSidebands.Empty();
        m_pendingSidebands.SetCursor(m_startPosition);
    }
    const Int64 capacity = m_scratch.GetCount();
    auto* scratch = static_cast<uint8_t*>(m_scratch.GetAddress());
    void* planes[kMaxSoundChannels];
    ChannelBufferList list{};
    list.count = static_cast<UInt32>(channels);
    Int64 done = 0;
    int32_t failure = 0;
    while (done < r.requested) {
        const Int64 d = std::min(r.requested - done, capacity);
        // With an empty scratch buffer the loop would otherwise never end.
        if (d <= 0) {
            failure = kSocketStateError;
            break;
        }
        for (int c = 0; c < channels; ++c) {
            // Planes lie one after the other, each capacity frames long even when d is smaller:
            // with a capacity of 4096, plane 1 starts at byte 16384.
            planes[c] = scratch + size_t(c) * size_t(capacity) * 4;
            list.buffers[c] = AudioBuffer{1, static_cast<UInt32>(d * 4), planes[c]};
        }
        AudioTimeStamp time{};
        time.mSampleTime = double(m_rendered);
        time.mFlags = kAudioTimeStampSampleTimeValid;
        const CCountedPtr<CAbstractControlAgent> outside = m_agent;
        // DoCallback runs inside AudioUnitRender and passes m_agent to the source's read, so the
        // agent of this request takes part in its waits. The former agent is put back before the
        // status is checked.
        m_agent = r.controlAgent;
        AudioUnitRenderActionFlags flags = 0;
        const OSStatus status = AudioUnitRender(m_unit, &flags, &time, 0, static_cast<UInt32>(d), list.get());
        m_agent = outside;
        if (status != noErr) {
            // Earlier slices still count: done reports them along with the failure, and the read
            // position stays at the start of the failed slice.
            failure = status;
            break;
        }
        m_interleaver->Interleave(r.buffer.Advanced(done), planes, d);
        if (r.sidebandList != nullptr) {
            CSidebandList moved;
            m_pendingSidebands.CutSequential(moved, d);
            *r.sidebandList << moved;
        }
        m_rendered += d;
        done += d;
    }
    r.SetResult(failure, done, false);
    return r.Emit();
}

Int64 CAudioUnitRawSocket::DoGetFrameCount() const
{
    if (!m_source)
        return kInt64Unknown;
    const Int64 length = m_source->GetFrameCount();
    if (length == kInt64Unknown)
        return kInt64Unknown;
    // Source frames become output frames: 44100 at ratio 2 are 88200.
    return static_cast<Int64>(double(length) * double(m_rateRatio));
}

bool CAudioUnitRawSocket::ChangeSoundSource(const CCountedPtr<CSoundPullSocket>& source)
{
    ReportCallbackFailures();
    // The render callback is installed only when the constructor is given a source, so a source
    // can be replaced later but neither added nor taken away.
    if (source && !m_deinterleaver)
        return false;
    if (!source && m_deinterleaver)
        return false;
    if (!source) {
        m_source = nullptr;
        return true;
    }
    // The new source is converted to the traits of the current one, so the unit's input format
    // still fits. Both objects are built before the unit is stopped; if that throws, the old
    // source stays in place.
    CCountedPtr<CSoundPullSocket> converted =
        source->MakeTraitsConverter(*m_source, CSoundFilterQuality::ChainDefault(), kSourceChunk);
    CCountedPtr<CSoundChannelDeinterleaver> deinterleaver = new CSoundChannelDeinterleaver(converted, kSourceChunk);
    // The output unit's thread must not see the change half done.
    if (m_started)
        AudioOutputUnitStop(m_unit);
    // The source offset is left alone, so the new source is read from the position the old one had
    // reached.
    m_source = converted;
    m_deinterleaver = deinterleaver;
    if (m_started && AudioOutputUnitStart(m_unit) != noErr)
        m_started = false;
    return true;
}

void CAudioUnitRawSocket::ReportCallbackFailures()
{
    const CCountedPtr<CRelayLogger>& logger = GetGlobalRelayLogger();
    static const char* const kMessages[kEventCount] = {nullptr,           "Invalid slave AU read.", "Slave AU EOF.",
                                                       "Invalid bufferage.", nullptr,               "Exception thrown."};
    for (int e = 0; e < kEventCount; ++e) {
        // Reads and clears in one step, so an event counted meanwhile goes into the next report.
        const uint32_t n = m_events[e].exchange(0, std::memory_order_relaxed);
        if (n == 0)
            continue;
        if (e == kSeek)
            RelayLog(logger, kCallbackTag, kRelayLogWarning, "Unexpected slave AU seek (%d instead of %d).",
                     static_cast<int>(m_lastSeek.load()), static_cast<int>(m_lastExpected.load()));
        else if (e == kException)
            RelayLog(logger, kCallbackTag, kRelayLogWarning, "Exception %d thrown.", m_lastException.load());
        else
            RelayLog(logger, kCallbackTag, kRelayLogWarning, "%s", kMessages[e]);
        if (n > 1)
            RelayLog(logger, kCallbackTag, kRelayLogWarning, "(%u times since the last report)", n);
    }
    int started = 1;
    // The state is shared by all instances and does not go back from 2, so this line is logged
    // once per process.
    if (sFlowState.compare_exchange_strong(started, 2, std::memory_order_relaxed))
        RelayLog(logger, kCallbackTag, kRelayLogWarning, "AudioOut: starting flow.");
}
