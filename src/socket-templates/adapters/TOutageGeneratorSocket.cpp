/*
 * Runs a two-phase schedule that only reads advance: m_inOutage tells the phase and m_switchTime
 * the earliest moment it can end. DoRead changes phase at most once per call, then reads at once,
 * sleeps until the outage ends and reads, or sleeps until the deadline and times out.
 */
#include "socket-templates/adapters/TOutageGeneratorSocket.h"

#include "sockets/core/CDataForwardPullSocket.h"
#include "sockets/core/SocketResults.h"
#include "sockets/sound/CSoundForwardPullSocket.h"
#include "sockets/time/LXClock.h"

#include <cmath>

namespace {

int64_t Nanoseconds(double seconds)
{
    const double ns = seconds * 1000000000.0;
    // The limits lie just inside the int64_t range, since casting a double outside it is
    // undefined.
    if (std::isnan(ns) || !(ns > -9.2e18 && ns < 9.2e18))
        NPLThrow(kSocketParameterError);
    return static_cast<int64_t>(ns);
}

}  // namespace

template <class Base>
TOutageGeneratorSocket<Base>::TOutageGeneratorSocket(const TSocketTemplateTarget<Base>& target, double outageInterval,
                                                     double outageLength, double firstOutageDelay)
    : Base(target), m_interval(Nanoseconds(outageInterval)), m_length(Nanoseconds(outageLength)),
      m_switchTime(LXClock::NowNanoseconds() + Nanoseconds(firstOutageDelay))
{
}

template <class Base>
TOutageGeneratorSocket<Base>::~TOutageGeneratorSocket() = default;

template <class Base>
Int64 TOutageGeneratorSocket<Base>::DoRead(const CSocketReadRequest& request)
{
    const int64_t now = LXClock::NowNanoseconds();
    if (!m_inOutage) {
        if (now < m_switchTime)
            return Base::DoRead(request);
        // The length counts from this read, not from the due time: a 2 s outage due at 10 s but
        // first met at 15 s lasts until 17 s.
        m_switchTime = now + m_length;
        m_inOutage = true;
    } else if (now >= m_switchTime) {
        m_switchTime = now + m_interval;
        m_inOutage = false;
        return Base::DoRead(request);
    }
    // The phase is not changed here; the next read at or after m_switchTime ends the outage and
    // starts the interval.
    if (request.deadline.nanoseconds > m_switchTime) {
        LXClock::InterruptibleSleep(LXTimeStamp{m_switchTime}, request.controlAgent, LXDuration{0x3FFFFFFFFFFFFFFF});
        return Base::DoRead(request);
    }
    LXClock::InterruptibleSleep(request.deadline, request.controlAgent, LXDuration{0x3FFFFFFFFFFFFFFF});
    request.SetResult(kSocketTimedOut, 0, false);
    return request.Emit();
}

template class TOutageGeneratorSocket<CDataForwardPullSocket>;
template class TOutageGeneratorSocket<CSoundForwardPullSocket>;
