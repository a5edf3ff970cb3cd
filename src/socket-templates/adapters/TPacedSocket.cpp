/*
 * Paces batches in ForwardPeek with a running schedule: each batch adds its duration to m_dueTime
 * and sleeps until that moment if it is still ahead. The next batch builds on the scheduled time,
 * not on the time of waking, so late wake-ups do not add up.
 */
#include "socket-templates/adapters/TPacedSocket.h"

#include "sockets/core/CDataForwardPullSocket.h"
#include "sockets/core/CDataForwardPushSocket.h"
#include "sockets/core/SocketResults.h"
#include "sockets/pump/CDataForwardPumpSocket.h"
#include "sockets/pump/CSoundForwardPumpSocket.h"
#include "sockets/sound/CSoundForwardPullSocket.h"
#include "sockets/sound/CSoundForwardPushSocket.h"
#include "sockets/time/LXClock.h"

#include <cmath>
#include <limits>

namespace {

constexpr int64_t kNever = std::numeric_limits<int64_t>::min();
constexpr int64_t kSecond = 1'000'000'000;

double CheckedRate(double rate)
{
    // The negated comparison also refuses a rate that is not a number. An infinite rate would make
    // every span 0 and pace nothing.
    if (!(rate > 0) || std::isinf(rate))
        NPLThrow(kSocketParameterError);
    return rate;
}

}  // namespace

template <class Base>
TPacedSocket<Base>::TPacedSocket(const TSocketTemplateTarget<Base>& target, double rate)
    : Base(target), m_rate(CheckedRate(rate)), m_dueTime(kNever)
{
}

template <class Base>
TPacedSocket<Base>::~TPacedSocket() = default;

template <class Base>
Int64 TPacedSocket<Base>::ForwardPeek(const CSocketWriteRequest& request)
{
    const int64_t now = LXClock::NowNanoseconds();
    // At 48000 frames per second the first 48000 frames pass without a wait. After a 10 s stall
    // the schedule is pulled up to 3 s behind, which drops the other 7 s.
    if (m_dueTime == kNever)
        m_dueTime = now - kSecond;
    else if (m_dueTime < now - 3 * kSecond)
        m_dueTime = now - 3 * kSecond;
    // A negative count adds nothing, so the schedule cannot run backwards.
    const double frames = static_cast<double>(request.requested > 0 ? request.requested : 0);
    const double span = frames / m_rate * 1e9;
    const int64_t wake = m_dueTime + (span < 9.0e18 ? static_cast<int64_t>(span) : int64_t{9'000'000'000'000'000'000});
    if (wake > now)
        LXClock::InterruptibleSleep(LXTimeStamp{wake}, request.controlAgent, LXDuration{0x3FFFFFFFFFFFFFFF});
    m_dueTime = wake;
    request.SetResult(0, request.requested, false);
    return request.Emit();
}

template class TPacedSocket<CDataForwardPullSocket>;
template class TPacedSocket<CDataForwardPushSocket>;
template class TPacedSocket<CDataForwardPumpSocket>;
template class TPacedSocket<CSoundForwardPullSocket>;
template class TPacedSocket<CSoundForwardPushSocket>;
template class TPacedSocket<CSoundForwardPumpSocket>;
