/*
 * Resamples what is written to it by the ratio interpolation / decimation and passes the result on
 * as float frames. DoWrite appends input to a sliding window, computes the outputs whose filter
 * span is complete and writes them to m_output. The held frames, the next input position and the
 * next output position persist between writes, so a stream may arrive in pieces of any size but
 * must be continuous. A final flush can push silence through the same path to bring out the end.
 */
#include "sockets/rate/CPushSampleRateConverterExact.h"

#include "sockets/core/SocketResults.h"
#include "sockets/rate/ExactRateMath.h"
#include "sockets/rate/ResampleBlock.h"
#include "sockets/sound/CSoundConverterOutputSocket.h"
#include "sockets/sound/CSoundPullSocket.h"

#include <algorithm>

namespace {

using ExactRateMath::MulDiv;

// Checks the arguments before anything is allocated; the traits of what the converter accepts.
CSoundTraits PushTraits(const CCountedPtr<CSoundPushSocket>& destination, const CResamplingFilterSpec& spec,
                        const CSampleType& inputType, Int64 bufferFrames)
{
    if (!destination)
        NPLThrow(kNPLResultInvalidPointer);
    // The buffer must hold at least 128 frames and six filter lengths: with 64 taps per phase, 384
    // frames.
    if ((inputType.GetId() != 2 && inputType.GetId() != 6) || bufferFrames <= 127 ||
        bufferFrames < 6 * Int64(spec.tapsPerPhase) || spec.interpolation < 1 || spec.decimation < 1)
        NPLThrow(kSocketParameterError);
    // The input rate follows from the output rate and the ratio: 48000 with interpolation 160 and
    // decimation 147 gives 48000 * 147 / 160 = 44100.
    return CSoundTraits(inputType, destination->GetChannels(),
                        static_cast<int32_t>(MulDiv(destination->GetSampleRate(), spec.decimation, spec.interpolation)));
}

// ResampleBlock produces floats, so a destination of another sample type gets a converter in front
// of it.
CCountedPtr<CSoundPushSocket> FloatOutput(const CCountedPtr<CSoundPushSocket>& destination)
{
    if (destination->GetSampleType().GetId() == 6)
        return destination;
    return CCountedPtr<CSoundPushSocket>(new CSoundConverterOutputSocket(destination, CSampleType(6), nullptr, 4096));
}

}  // namespace

// Both buffers are rounded up to a multiple of 16 frames, so 1000 becomes 1008. The window starts
// with (taps - 1) / 2 frames already held, which gives the first output its left-hand filter
// context.
CPushSampleRateConverterExact::CPushSampleRateConverterExact(const CCountedPtr<CSoundPushSocket>& destination,
                                                             const CResamplingFilterSpec& spec,
                                                             const CSampleType& inputType, bool doubleCoefficients,
                                                             Int64 bufferFrames, bool writeTail)
    : CSoundPushSocket(PushTraits(destination, spec, inputType, bufferFrames)),
      CSampleRateConverterExactBase(spec, doubleCoefficients),
      m_output(FloatOutput(destination)),
      m_inputFrames(GetDataTraits(), (bufferFrames + 15) & ~Int64(15), true),
      m_outputFrames(CDataTraits::Raw(4 * destination->GetChannels()),
                     (MulDiv(bufferFrames, spec.interpolation, spec.decimation) + 15) & ~Int64(15), true),
      m_heldFrames((spec.tapsPerPhase - 1) / 2),
      m_writeTail(writeTail)
{
}

CPushSampleRateConverterExact::~CPushSampleRateConverterExact()
{
    m_output.reset();
}

Int64 CPushSampleRateConverterExact::DoWrite(const CSocketWriteRequest& request)
{
    const Int64 l = interpolation, m = decimation, taps = tapsPerPhase;
    const Int64 before = (taps - 1) / 2;
    if (m_nextInputPosition == kInt64Unknown) {
        if (request.position == kInt64Unknown || request.position == kInt64Default) {
            m_nextInputPosition = m_nextOutputPosition = 0;
        } else {
            m_nextInputPosition = request.position;
            // Rounds up to the first output that does not lie before the input position: with l =
            // 1 and m = 2, position 3 gives (3 + 1) / 2 = 2.
            m_nextOutputPosition = MulDiv(request.position * l + m - 1, 1, m);
        }
        m_firstHeldPosition = m_nextInputPosition - m_heldFrames;
    } else if (request.position != kInt64Unknown && request.position != kInt64Default &&
               request.position != m_nextInputPosition) {
        // The held frames are the filter's history, so a jump would mix unrelated input. An
        // unknown or default position means carry on.
        request.SetResult(kSocketParameterError, 0, false);
        request.done = -1;
        return request.Emit();
    }
    const Int64 wanted = request.requested;
    const Int64 inputCapacity = m_inputFrames.GetCount();
    const Int64 outputCapacity = m_outputFrames.GetCount();
    CFrameOps* ops = GetFrameOps();
    Int64 consumed = 0;
    for (;;) {
        // w is the input frame the next output is centred on, and its filter span starts `before`
        // frames earlier.
        const Int64 w = MulDiv(m_nextOutputPosition, m, l);
        const Int64 start = w - before;
        if (start < m_firstHeldPosition)
            break;
        const Int64 kept = m_firstHeldPosition + m_heldFrames - start;
        if (kept < 0)
            break;
        const Int64 take = std::max<Int64>(0, std::min(wanted - consumed, inputCapacity - kept));
        // Drops frames no later output needs. This has to precede the append, which puts new input
        // directly behind the kept frames.
        if (start > m_firstHeldPosition) {
            ops->Copy(m_inputFrames.GetPointer(), m_inputFrames.GetPointer().Advanced(start - m_firstHeldPosition), kept);
            m_firstHeldPosition = start;
            m_heldFrames = kept;
        }
        if (take > 0) {
            ops->Copy(m_inputFrames.GetPointer().Advanced(m_heldFrames), request.buffer.Advanced(consumed), take);
            consumed += take;
        }
        const Int64 oldInput = m_nextInputPosition;
        const Int64 newInput = oldInput + take;
        // Outputs below this index have their whole span in the window. With 5 taps, l = m = 1 and
        // newInput = 100 it is 100 + 1 - 3 = 98; output 97 uses frames 95 to 99.
        const Int64 ready = MulDiv(newInput + 1 - (taps - before), l, m);
        m_heldFrames += take;
        m_nextInputPosition = newInput;
        // Never more than the output buffer holds; the rest follows in the next pass.
        const Int64 count = std::min(ready - m_nextOutputPosition, outputCapacity);
        if (count <= 0) {
            if (consumed >= wanted)
                break;
            continue;
        }
        // The phase is what remains after w: at 160 / 147, output 8 lies at 1176 / 160, so w is 7
        // and the phase is 1176 - 1120 = 56.
        ResampleBlock(static_cast<float*>(m_outputFrames.GetAddress()), m_inputFrames.GetAddress(),
                      GetSampleType().GetId(), GetChannels(), static_cast<int32_t>(m_nextOutputPosition * m - w * l),
                      static_cast<int32_t>(count), floatCoefficients.get(), doubleCoefficients.get());
        CSidebandList bands;
        if (request.sidebandList != nullptr && !request.sidebandList->IsEmpty()) {
            // Only the input taken in this pass is copied, so a pass that just drains remaining
            // output does not send the same bands twice. Positions are scaled to the output rate.
            bands = request.sidebandList->CopySegment(oldInput, newInput);
            bands.TranslatePositions(Int64(0), double(l) / double(m));
        }
        const Int64 position = m_nextOutputPosition == kInt64Default ? request.position : m_nextOutputPosition;
        // Without the throw bits a failure comes back as a result, so the positions are updated
        // before this request's own Emit decides what to throw.
        const CSocketWriteRequest write(m_outputFrames.GetPointer(), count, &bands,
                                        (request.flags & ~CSocketRequest::kThrowBits) | CSocketRequest::kWriteKind,
                                        position, request.deadline, request.controlAgent);
        const Int64 written = m_output->Write(write);
        // Frames the output did not take are computed again in the next pass, since the window
        // start is derived from m_nextOutputPosition.
        if (written > 0)
            m_nextOutputPosition += std::min(written, count);
        request.SetResult(write, 0, false);
        if (request.result != 0 && request.result != kSocketResultPending)
            break;
    }
    // The count reported is input frames consumed, not output frames written.
    request.SetResult(0, consumed, false);
    return request.Emit();
}

int32_t CPushSampleRateConverterExact::DoFlush(bool final)
{
    if (!final || !m_writeTail)
        return 0;
    // This is the part of the filter span from the centre onwards. In the 5-tap example 3 silent
    // frames raise the ready limit from 98 to 101, so the last real input frames reach the centre.
    const Int64 count = tapsPerPhase - (tapsPerPhase - 1) / 2;
    CFrameArray silence(GetDataTraits(), count, true);
    CSidebandList none;
    // Starting at m_nextInputPosition keeps the tail continuous with the input. It advances that
    // position too, so a later write with an explicit position has to follow the silence.
    const CSocketWriteRequest tail(silence.GetPointer(), count, &none, 0x800F, m_nextInputPosition,
                                   LXTimeStamp::Forever(), nullptr);
    Write(tail);
    return 0;
}
