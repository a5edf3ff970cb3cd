/*
 * Cuts reads and writes through one shared path, ForwardPerhapsCut, to which DoRead and DoWrite
 * pass their own base method. DecideFrames picks how many frames to keep, the shortened request
 * goes to the base, and ReportCut turns a result that is not an error into a time-out. All draws
 * come from sRandomSource, which is shared by every generator and can be replaced through
 * SetRandomSource.
 */
#include "socket-templates/adapters/TPartialTimeoutsGeneratorSocket.h"

#include "sockets/core/CDataForwardPullSocket.h"
#include "sockets/core/CDataForwardPushSocket.h"
#include "sockets/core/SocketResults.h"
#include "sockets/sound/CSoundForwardPullSocket.h"
#include "sockets/sound/CSoundForwardPushSocket.h"
#include "sockets/time/LXClock.h"

#include <cstdlib>

namespace {

uint32_t SystemRandom()
{
    return arc4random();
}

// Atomic because the source may be replaced while another thread is drawing.
std::atomic<CPartialTimeoutsGenerator::RandomSource> sRandomSource{&SystemRandom};

double Draw()
{
    return CPartialTimeoutsGenerator::Scale(sRandomSource.load()());
}

// A request that may wait for ever has no deadline to miss, so it is passed on whole.
bool HasDeadline(const CSocketRequest& request)
{
    return request.deadline.nanoseconds != LXTimeStamp::Forever().nanoseconds;
}

// Step 5 of a cut request: the time-out, and the wait for the deadline when asked.
void ReportCut(const CSocketRequest& request, bool waitForDeadline)
{
    // A real failure of the forwarded part takes precedence: it is neither replaced by a time-out
    // nor followed by a wait.
    if (request.result < 0)
        return;
    request.SetResult(kSocketTimedOut, 0, false);
    if (waitForDeadline && LXClock::NowNanoseconds() < request.deadline.nanoseconds)
        LXClock::InterruptibleSleep(request.deadline, request.controlAgent, LXDuration{0x3FFFFFFFFFFFFFFF});
}

// A read or a write, perhaps cut short (`decide` gives the frames kept): the shortened request
// goes on through `forward` (not at all when cut to nothing), then the cut is reported as a time-out.
template <class Request, class Decide, class Forward>
Int64 ForwardPerhapsCut(const Request& request, bool waitForDeadline, Decide decide, Forward forward)
{
    Int64 n = request.requested;
    bool cut = false;
    // Requests without a deadline or without frames never reach the decision and so use up no
    // random numbers.
    if (HasDeadline(request) && n >= 1) {
        const Int64 m = decide(n);
        cut = m < n;
        n = m;
    }
    Int64 t = 0;
    // Only a request cut to nothing is withheld. One that asked for 0 frames from the start is
    // still forwarded.
    if (!cut || n != 0) {
        const Request derived(request, request.buffer, n, request.sidebandList, false);
        derived.position = request.position;
        t = forward(derived);
        // Merged before ReportCut, which looks at request.result to see whether the forwarded part
        // failed.
        request.SetResult(derived, 0, false);
    }
    if (cut)
        ReportCut(request, waitForDeadline);
    request.SetResult(0, t, false);
    return request.Emit();
}

}  // namespace

void CPartialTimeoutsGenerator::SetRandomSource(RandomSource source)
{
    // Null brings the system source back.
    sRandomSource.store(source != nullptr ? source : &SystemRandom);
}

int64_t CPartialTimeoutsGenerator::DecideFrames(int64_t n)
{
    // The comparison is negated so that a probability that is not a number leaves the request
    // whole.
    if (!(m_probability > Draw()))
        return n;
    // Shifts the draw so that 0.5 gives exactly m_fraction. With a fraction of 0.25, a draw of
    // 0.75 keeps half, 240 of 480 frames, while a draw of 0.125 falls below 0 and keeps none.
    double x = Draw() + m_fraction - 0.5;
    if (x > 1)
        x = 1;
    else if (x < 0)
        x = 0;
    const auto m = static_cast<int64_t>(static_cast<double>(n) * x);
    // A share that keeps everything is no cut, so m_injectedCount counts only requests that lose
    // frames.
    if (m >= n)
        return n;
    m_injectedCount.fetch_add(1);
    return m;
}

template <class Base>
TPartialReadTimeoutsGeneratorSocket<Base>::TPartialReadTimeoutsGeneratorSocket(const TSocketTemplateTarget<Base>& target,
                                                                               double probability, double fraction,
                                                                               bool waitForDeadline)
    : Base(target), CPartialTimeoutsGenerator(probability, fraction, waitForDeadline)
{
}

template <class Base>
TPartialReadTimeoutsGeneratorSocket<Base>::~TPartialReadTimeoutsGeneratorSocket() = default;

template <class Base>
Int64 TPartialReadTimeoutsGeneratorSocket<Base>::DoRead(const CSocketReadRequest& request)
{
    // The lambda names Base::DoRead explicitly; an unqualified call would come back to this
    // override and recurse.
    return ForwardPerhapsCut(
        request, m_waitForDeadline, [this](Int64 n) { return DecideFrames(n); },
        [this](const CSocketReadRequest& derived) { return Base::DoRead(derived); });
}

template <class Base>
TPartialWriteTimeoutsGeneratorSocket<Base>::TPartialWriteTimeoutsGeneratorSocket(
    const TSocketTemplateTarget<Base>& target, double probability, double fraction, bool waitForDeadline)
    : Base(target), CPartialTimeoutsGenerator(probability, fraction, waitForDeadline)
{
}

template <class Base>
TPartialWriteTimeoutsGeneratorSocket<Base>::~TPartialWriteTimeoutsGeneratorSocket() = default;

template <class Base>
Int64 TPartialWriteTimeoutsGeneratorSocket<Base>::DoWrite(const CSocketWriteRequest& request)
{
    return ForwardPerhapsCut(
        request, m_waitForDeadline, [this](Int64 n) { return DecideFrames(n); },
        [this](const CSocketWriteRequest& derived) { return Base::DoWrite(derived); });
}

template class TPartialReadTimeoutsGeneratorSocket<CDataForwardPullSocket>;
template class TPartialReadTimeoutsGeneratorSocket<CSoundForwardPullSocket>;
template class TPartialWriteTimeoutsGeneratorSocket<CDataForwardPushSocket>;
template class TPartialWriteTimeoutsGeneratorSocket<CSoundForwardPushSocket>;
