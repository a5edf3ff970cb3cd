#pragma once
// Control of the dispatch and host-clock stand-in for tests and the demo set-up. Product code
// never includes this header.

#include <cstdint>
#include <functional>

namespace DispatchSimulation {

// Switches the host clock to a driven clock starting at startTime nanoseconds; it moves only
// through advanceClock. Work queued with dispatch_after fires when the driven clock reaches it.
void useDrivenClock(uint64_t startTime = 1'000'000'000ull);
// Back to the real monotonic clock (pending delayed work keeps its host-time deadline).
void useRealClock();
bool isClockDriven();
void advanceClock(uint64_t nanoseconds);
void setClock(uint64_t hostTime);  // driven clock only; never moves backwards

// Blocks until the host clock reaches deadline or stop() answers true; false on stop. Wakes on
// every advance of the driven clock; on the real clock it sleeps until the deadline, or until
// wakeClockWaiters (call it after setting what stop() looks at).
bool waitUntilHostTime(uint64_t deadline, const std::function<bool()>& stop);
// Wakes every waitUntilHostTime so that it can look at its stop condition again.
void wakeClockWaiters();

// Waits (real time, at most timeoutMs) until no queued or running work is left; delayed work
// that is not yet due does not count. True when idle.
bool waitUntilIdle(int timeoutMs = 5000);
// Delayed work items not yet due.
int pendingDelayedWork();

// Runs the main queue's work on the calling thread (the main thread) until it is empty; answers
// how many items ran. Work queued while draining runs in the same call.
int drainMainQueue();
// Called (on the queuing thread) whenever work lands on the main queue, so an event loop can
// schedule a drain on its own thread (it runs under the queue lock: it must only post, never
// call dispatch functions). Null removes it.
void setMainQueueWakeup(std::function<void()> wakeup);

}  // namespace DispatchSimulation
