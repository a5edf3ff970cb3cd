/*
 * Turns a deadline and a longest wait into one sleep, taken over by the agent or run on the
 * calling thread, and ties a blocking region to an agent for the life of a scope object.
 * SleepNanoseconds does the arithmetic for UninterruptibleSleep, which supplies the clock; when an
 * agent is given, its own Sleep is used instead.
 */
#include "sockets/agents/CAbstractControlAgent.h"

#include "portable-core/runtime/USRRuntime.h"
#include "portable-core/time/NplTimeout.h"

#include <limits>

namespace {

constexpr int64_t kNoDeadline = std::numeric_limits<int64_t>::max();
// Longest waits above this are no limit.
constexpr int64_t kLongestLimitedWait = 4611686018427387902LL;

}  // namespace

int64_t CAbstractControlAgent::SleepNanoseconds(const LXTimeStamp& deadline, const LXDuration& longestWait,
                                                int64_t now)
{
    // Any deadline but "none" is a point in time; one at or before now (including negative
    // ones and the smallest value) has passed.
    int64_t fromDeadline = -1;
    // In both partial results -1 stands for no limit, while 0 means that there is no time left. A
    // deadline 5 ms ahead with a longest wait of 2 ms gives 2 ms.
    if (deadline.nanoseconds != kNoDeadline)
        fromDeadline = deadline.nanoseconds <= now ? 0 : deadline.nanoseconds - now;
    const int64_t w = longestWait.nanoseconds;
    const int64_t fromWait = w > kLongestLimitedWait || w < 0 ? -1 : w;
    if (fromWait < 0 && fromDeadline < 0)
        return kUnlimitedPollNanoseconds;  // polling without end: one slice, not a time-out
    if (fromWait < 0)
        return fromDeadline;
    if (fromDeadline < 0)
        return fromWait;
    return fromDeadline < fromWait ? fromDeadline : fromWait;
}

bool CAbstractControlAgent::UninterruptibleSleep(const LXTimeStamp& deadline, const LXDuration& longestWait)
{
    const int64_t wait = SleepNanoseconds(deadline, longestWait, NplGetTimeOfDayNanoseconds());
    if (wait <= 0)
        return false;
    USRSleepNs(wait);
    return true;
}

bool CAbstractControlAgent::InterruptibleSleep(const LXTimeStamp& deadline,
                                               const CCountedPtr<CAbstractControlAgent>& agent,
                                               const LXDuration& longestWait)
{
    if (agent)
        return agent->Sleep(deadline, longestWait);
    return UninterruptibleSleep(deadline, longestWait);
}

StBlockingSection::StBlockingSection(const CCountedPtr<CAbstractControlAgent>& agent,
                                     CUnblockingMechanism* mechanism)
    : m_mechanism(mechanism)
{
    if (!agent)
        return;
    m_agent = agent;
    try {
        m_token = m_agent->EnterBlockingSection(0);
        m_agent->AddUnblockingMechanism(m_mechanism);
    } catch (...) {
        m_agent.reset();
        throw;
    }
}

StBlockingSection::~StBlockingSection()
{
    if (!m_agent)
        return;
    // Unregistered before leaving, the reverse of the constructor's order, so the mechanism is
    // registered only while the section is entered.
    m_agent->RemoveUnblockingMechanism(m_mechanism);
    m_agent->LeaveBlockingSection(m_token, 0);
}
