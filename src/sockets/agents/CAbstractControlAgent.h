// Control agents: the interface through which a caller can take over the waiting of a blocking
// operation of the streaming engine, and so interrupt it. InterruptibleSleep is the one wait
// primitive of the engine's polling loops: they sleep in short slices until data arrives or the
// deadline passes, and report a time-out when it returns false. Without an agent it sleeps.
// StBlockingSection brackets a blocking region for an agent and an unblocking mechanism.
//
// Deadlines are LXTimeStamp (wall clock of NplGetTimeOfDayNanoseconds; the largest value is no
// deadline); the longest wait is an LXDuration (a negative or huge value is no limit).
//
// Threads: the static sleeps have no state and run on the calling thread. A section belongs to
// the thread that opened it; agents are called on that thread.
#pragma once

#include "portable-core/objects/CCountedObject.h"
#include "portable-core/objects/CCountedPtr.h"
// Header-only use of the streaming layers' time values: the core links nothing of sockets.
#include "sockets/time/LXDuration.h"
#include "sockets/time/LXTimeStamp.h"

#include <cstdint>

class CUnblockingMechanism {
public:
    virtual ~CUnblockingMechanism() = default;
    virtual void BlockingSectionStarted() {}
    // Makes the blocked operation return.
    virtual void Unblock() = 0;
    virtual void BlockingSectionFinished() {}
};

class CAbstractControlAgent : public virtual CCountedObject {
public:
    ~CAbstractControlAgent() override = default;

    // Called by StBlockingSection with 0; the token is handed back to LeaveBlockingSection.
    virtual uint64_t EnterBlockingSection(int64_t reserved) = 0;
    virtual void LeaveBlockingSection(uint64_t token, int64_t reserved) = 0;
    // Receives a failure that a socket request's flags select, in place of an exception;
    // reserved is null. Whatever it does (throw, record, ignore) is the agent's choice.
    virtual void ReportFailure(int32_t code, void* reserved) = 0;
    // Waits up to the deadline and the longest wait; false when there was nothing to wait for
    // (the deadline has passed).
    virtual bool Sleep(const LXTimeStamp& deadline, const LXDuration& longestWait) = 0;
    virtual void AddUnblockingMechanism(CUnblockingMechanism* mechanism) = 0;
    virtual void RemoveUnblockingMechanism(CUnblockingMechanism* mechanism) = 0;

    // The agent's Sleep, or UninterruptibleSleep without an agent.
    static bool InterruptibleSleep(const LXTimeStamp& deadline, const CCountedPtr<CAbstractControlAgent>& agent,
                                   const LXDuration& longestWait);
    // Sleeps SleepNanoseconds(...); true when it slept, false when the deadline has passed or
    // the longest wait is 0.
    static bool UninterruptibleSleep(const LXTimeStamp& deadline, const LXDuration& longestWait);

    // The sleep for a deadline and a longest wait at wall-clock time now: 0 or less means do
    // not sleep. With neither a deadline nor a limit on the wait it is one polling slice.
    static int64_t SleepNanoseconds(const LXTimeStamp& deadline, const LXDuration& longestWait, int64_t now);

    // The slice slept when neither the deadline nor the longest wait limits the sleep.
    static constexpr int64_t kUnlimitedPollNanoseconds = 10000000;
};

// Brackets a blocking region: enters the agent's section and registers the mechanism; leaves
// and unregisters on destruction. Without an agent it does nothing.
class StBlockingSection {
public:
    // If the agent throws, the agent reference is released and the exception propagates.
    StBlockingSection(const CCountedPtr<CAbstractControlAgent>& agent, CUnblockingMechanism* mechanism);
    ~StBlockingSection();
    StBlockingSection(const StBlockingSection&) = delete;
    StBlockingSection& operator=(const StBlockingSection&) = delete;

    uint64_t Token() const { return m_token; }

private:
    CCountedPtr<CAbstractControlAgent> m_agent;
    CUnblockingMechanism* m_mechanism;
    uint64_t m_token = 0;
};
