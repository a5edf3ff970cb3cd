// The one clock and wait of the streaming layers: LXTimeStamp::Now and every blocking wait of a
// socket go through here, so that tests can drive time (LXClockSimulation.h) instead of
// sleeping. The program always runs on the wall clock.
//
// Threads: any thread.
#pragma once

#include "sockets/agents/CAbstractControlAgent.h"

namespace LXClock {

// Wall-clock nanoseconds since 1970 (microsecond resolution), or the driven clock.
int64_t NowNanoseconds();

// The wait of a blocking socket: with an agent the agent's Sleep decides; without one it
// sleeps as CAbstractControlAgent::UninterruptibleSleep does. On the driven clock it sleeps
// by advancing the clock. True when it slept, false when no time was left.
bool InterruptibleSleep(const LXTimeStamp& deadline, const CCountedPtr<CAbstractControlAgent>& agent,
                        const LXDuration& longestWait);

}  // namespace LXClock
