/*
 * Moves frames from a source through one buffer to a destination, one step per pass of the loop in
 * RunWithForwards. A pass either writes frames left from an earlier run or reads a fresh step,
 * lets the hook and ProcessIteration look at it, and writes it. The frames waiting to be written
 * lie between m_bufferStart and m_bufferEnd, and m_writePosition is the destination position of
 * the first of them; both outlive the run. Results of the inner read and write requests are folded
 * into the caller's request, which is emitted once at the end.
 */
#include "sockets/pump/CDataPumpSocket.h"

#include "sockets/core/SocketResults.h"

#include <algorithm>

namespace {

// Runs while the base class is being built, so a null source is refused before the m_buffer
// initializer and the constructor body dereference it.
const CDataTraits& SourceTraits(const CCountedPtr<CDataPullSocket>& source)
{
    if (!source)
        NPLThrow(kNPLResultInvalidPointer);
    return source->GetDataTraits();
}

Int64 KnownOrZero(Int64 position)
{
    return position == kInt64Unknown ? 0 : position;
}

// The outer request takes over an inner outcome: a pending inner result reads as success; done
// is set by the caller at the end of the run.
void TakeOutcome(const CSocketRequest& outer, const CSocketRequest& inner)
{
    // A failure replaces whatever the outer request holds, while a success only replaces pending,
    // so a later good step cannot hide an earlier failure.
    const int32_t code = inner.result == kSocketResultPending ? 0 : inner.result;
    if (outer.result == kSocketResultPending || code < 0)
        outer.result = code;
    outer.done = 0;
    if (!outer.resultContext && inner.resultContext)
        outer.resultContext = inner.resultContext;
}

}  // namespace

CDataPumpSocket::CDataPumpSocket(const CCountedPtr<CDataPullSocket>& source,
                                 const CCountedPtr<CDataPushSocket>& destination, Int64 iterationSize,
                                 Progress* progress, bool clearAfterWrite, const char* name)
    : CDataSocket(SourceTraits(source)), m_source(source), m_destination(destination),
      m_buffer(source->GetDataTraits(), 0, false), m_iterationSize(iterationSize), m_progress(progress),
      m_name(name), m_clearAfterWrite(clearAfterWrite)
{
    if (destination && !destination->IsCompatibleWith(*source))
        NPLThrow(kSocketParameterError);
    // A step of no frames would never make progress.
    if (iterationSize < 1)
        NPLThrow(kSocketParameterError);
}

CDataPumpSocket::~CDataPumpSocket() = default;

void CDataPumpSocket::GetDescription(CRelayBuffer& buffer) const
{
    DescribeWithPrefix(buffer, "[Pump ");
}

Int64 CDataPumpSocket::Run(const CSocketRequest& request, Int64 startPosition)
{
    return RunWithForwards(request, startPosition, nullptr);
}

CCountedPtr<CCountedObject> CDataPumpSocket::MakeIterationHelper(const CSocketRequest&)
{
    return nullptr;
}

int32_t CDataPumpSocket::ProcessIteration(const CCountedPtr<CCountedObject>&, const CSocketReadRequest&)
{
    return 0;
}

Int64 CDataPumpSocket::RunWithForwards(const CSocketRequest& request, Int64 startPosition, CDataSocket* hook)
{
    const CSocketRequest& R = request;
    Int64 limit = R.requested;
    const Int64 total = m_source->GetFrameCount();
    // A source of unknown length leaves the limit negative, which the later limit > 0 tests treat
    // as no limit.
    if (limit < 0)
        limit = total;
    bool finishAtOnce = limit == 0;
    // Trims the run to what the source still has: 1000 frames asked at position 3584 of 4096
    // become 512, and at position 4096 nothing is left and the run ends without touching the
    // buffer.
    if (limit > 0 && total > 0 && R.position >= 0) {
        limit = std::min(limit, total - R.position);
        finishAtOnce = limit <= 0;
    }
    if (finishAtOnce) {
        if (R.result == kSocketResultPending)
            R.result = 0;
        return R.Emit();
    }
    if (R.position == kInt64Default)
        R.position = total >= 0 ? 0 : kInt64Unknown;
    if (startPosition == kInt64Default)
        startPosition = total >= 0 ? 0 : kInt64Unknown;
    // The buffer never needs more than one step, so a limit of 1000 with an iteration size of 4096
    // asks for 1000 frames.
    const Int64 step = limit > 0 ? std::min(m_iterationSize, limit) : m_iterationSize;
    if (m_buffer.GetCount() < step) {
        const int32_t code = m_buffer.Realloc(step, true, nullptr, false);
        if (code < 0) {
            R.SetResult(code, 0, false);
            return R.Emit();
        }
    }

    const CCountedPtr<CCountedObject> helper = MakeIterationHelper(R);
    CFrameOps* const ops = m_buffer.GetTraits().GetFrameOps();
    Int64 pumped = 0;
    // Stays false until the first fresh read. Leftover frames are therefore written at the old
    // m_writePosition and not counted in pumped; only then does startPosition take effect.
    bool applied = false;
    bool writeFailed = false;
    for (;;) {
        // Frames an earlier write did not take go first, without a read.
        const bool leftover = m_bufferStart < m_bufferEnd;
        Int64 n = 0;
        if (!leftover) {
            if (m_progress != nullptr && !m_progress->LoopStep())
                break;
            n = step;
            if (limit > 0) {
                const Int64 rest = limit - pumped;
                if (rest <= 0)
                    break;
                n = std::min(n, rest);
            }
            m_sidebands.Empty();
        }
        const CSocketReadRequest C(R, m_buffer.GetPointer(), n, &m_sidebands, true);
        if (!leftover) {
            if (hook != nullptr) {
                hook->ForwardBegin(C);
                if (C.result < 0) {
                    TakeOutcome(R, C);
                    break;
                }
            }
            // Emptied before the read, so that a read that throws or is refused leaves no stale
            // range for the next run to write.
            m_bufferStart = m_bufferEnd = 0;
            if (!applied) {
                m_writePosition = startPosition;
                applied = true;
            }
            Int64 got;
            try {
                got = m_source->Read(C);
                if (hook != nullptr)
                    hook->ForwardAcquired(C);
                if (m_destination && got > 0) {
                    // A negative result leaves the loop while m_bufferEnd is still 0, so the
                    // frames just read are neither written nor kept for the next run.
                    R.SetResult(ProcessIteration(helper, C), 0, false);
                    if (R.result < 0)
                        break;
                }
            } catch (...) {
                if (hook != nullptr)
                    hook->ForwardWillRethrow(C);
                throw;
            }
            // A negative or too large return value from the source must not move the range outside
            // the buffer.
            got = std::clamp<Int64>(got, 0, n);

            // Side bands move from the request's position space to the write position's.
            const Int64 shift = KnownOrZero(m_writePosition) - KnownOrZero(R.position);
            // Has to come before R.position advances, or the shift would be off by the frames just
            // read. With a request position of 1000 and a write position of 0 the shift is -1000,
            // so a band at 1200 moves to 200.
            if (shift != 0)
                m_sidebands.TranslatePositions(shift, 1.0);
            if (R.position != kInt64Unknown)
                R.position += got;
            if (hook != nullptr) {
                CSocketWriteRequest P(C, m_buffer.GetPointer(), got, &m_sidebands, true);
                P.position = m_writePosition;
                Int64 k;
                try {
                    k = hook->ForwardPeek(P);
                } catch (...) {
                    hook->ForwardWillRethrow(P);
                    throw;
                }
                if (P.result < 0) {
                    TakeOutcome(R, P);
                    break;
                }
                // The request position has already moved by got. With 512 frames read and k = 500,
                // the last 12 are skipped in the source and do not count towards the limit.
                m_bufferEnd = std::clamp<Int64>(k, 0, got);  // frames beyond k are not written
            } else {
                m_bufferEnd = got;
            }
        }

        const Int64 count = m_bufferEnd - m_bufferStart;
        if (count > 0) {
            const Int64 p = KnownOrZero(m_writePosition);
            CSidebandList segment;
            CSidebandList* bands = &m_sidebands;
            // A non-zero start means that part of the buffer is already written, so the
            // destination gets only the bands that belong to the remaining frames.
            if (m_bufferStart != 0) {
                segment = m_sidebands.CopySegment(p, p + count);
                bands = &segment;
            }
            CSocketWriteRequest W(m_buffer.GetPointer().Advanced(m_bufferStart), count, bands, 0, m_writePosition,
                                  R.deadline, R.controlAgent);
            if (R.auxType == CSocketRequest::kAuxPumpSource) {
                W.auxType = CSocketRequest::kAuxPumpSource;
                W.auxParameter = m_source.get();
            }
            Int64 written;
            try {
                written = m_destination ? m_destination->Write(W) : count;
                written = std::clamp<Int64>(written, 0, count);
                // Clears just the frames taken, and before m_bufferStart moves past them; the
                // others are still to be written.
                if (written > 0 && m_clearAfterWrite && ops != nullptr)
                    ops->Clear(m_buffer.GetPointer().Advanced(m_bufferStart), written);
                m_bufferStart += written;
                if (m_writePosition != kInt64Unknown)
                    m_writePosition += written;
                if (m_bufferStart < m_bufferEnd)
                    m_sidebands.CutInitialSegment(m_writePosition);
                else
                    m_sidebands.Empty();
                if (m_progress != nullptr)
                    m_progress->ReportFrames(written);
                if (hook != nullptr)
                    hook->ForwardEnd(W, W.done);
            } catch (...) {
                if (hook != nullptr)
                    hook->ForwardWillRethrow(W);
                throw;
            }
            TakeOutcome(R, W);
            // Frames the destination took count even when the write ends the run.
            if (applied)
                pumped += written;
            if (R.result < 0) {
                writeFailed = true;
                break;
            }
            if (m_bufferStart < m_bufferEnd) {
                // If 200 of 512 frames were taken, m_bufferStart is 200 and 312 frames wait.
                // writeFailed stays false, so the destination is still flushed.
                R.result = kSocketStateError;  // taken only in part: the rest waits for the next run
                break;
            }
            m_bufferStart = m_bufferEnd = 0;
        }

        if (leftover) {
            TakeOutcome(R, C);  // C was never read: pending, read as success
            continue;
        }
        // Neither result is passed to the caller's request; the loop simply reads again from the
        // advanced position.
        if (C.result == kSocketTimedOut || C.result == kSocketCompletedPartially) {
            // Without a progress object nothing else could stop a source that keeps timing out.
            if (C.result == kSocketTimedOut && m_progress == nullptr &&
                LXTimeStamp::Now().nanoseconds >= R.deadline.nanoseconds) {
                R.result = kSocketTimedOut;
                break;
            }
            continue;
        }
        TakeOutcome(R, C);
        if (R.result < 0)
            break;
    }

    // Skipped after a failed write, but done when the source fails, the progress object stops the
    // run or the limit is reached.
    if (!writeFailed && m_destination)
        m_destination->Flush(false);
    if (R.result == kSocketResultPending)
        R.result = 0;
    // Set last because TakeOutcome resets done to 0 on each call.
    R.done = pumped;
    return R.Emit();
}
