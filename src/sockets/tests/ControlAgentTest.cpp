/*
 * Tests how long a control agent sleeps, how blocking sections and sleeps are routed to an agent,
 * and how holds on a dependency are counted. Sleep lengths are checked through a pure calculation
 * with a fixed current time, so the table does not depend on the clock. RecordingAgent logs calls
 * as strings, which lets one comparison check both their order and their arguments.
 * CountingDependency collects the result reported when the last hold goes away.
 */
#include "portable-core/time/NplTimeout.h"
#include "sockets/agents/CAbstractControlAgent.h"
#include "sockets/agents/CAbstractDependency.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int64_t kMs = 1000000;
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
// Times are in nanoseconds. This value is large enough that deadlines of 0 and -12345 lie in the
// past.
constexpr int64_t kNow = 1'700'000'000'000'000'000LL;

TEST(ControlAgent, SleepTimeTable)
{
    struct Case {
        const char* what;
        int64_t deadline;
        int64_t longestWait;
        int64_t expected;  // 0 or less: no sleep, false
    };
    // The sleep is the shorter of the time left and the longest wait: 15 ms left with a 10 ms wait
    // gives 10 ms. A negative wait sets no limit, so 7 ms left with -1 gives 7 ms. The kMin rows
    // matter because kMin - kNow does not fit in 64 bits, so a plain subtraction would overflow.
    const Case cases[] = {
        {"deadline 5 ms ahead, wait 10 ms", kNow + 5 * kMs, 10 * kMs, 5 * kMs},
        {"deadline 15 ms ahead, wait 10 ms", kNow + 15 * kMs, 10 * kMs, 10 * kMs},
        {"deadline passed", kNow - 1, 10 * kMs, 0},
        {"deadline now", kNow, 10 * kMs, 0},
        {"smallest deadline", kMin, 10 * kMs, 0},
        {"smallest deadline, unlimited wait", kMin, -1, 0},
        {"no deadline, wait 5 ms", kMax, 5 * kMs, 5 * kMs},
        {"no deadline, wait 0", kMax, 0, 0},
        {"deadline 0", 0, 5 * kMs, 0},
        {"negative deadline is in the past", -12345, 5 * kMs, 0},
        {"deadline ahead, huge wait", kNow + 7 * kMs, 4611686018427387903LL, 7 * kMs},
        {"deadline ahead, negative wait", kNow + 7 * kMs, -1, 7 * kMs},
        {"no limit at all polls one slice", kMax, 4611686018427387903LL,
         CAbstractControlAgent::kUnlimitedPollNanoseconds},
        {"no limit at all (largest wait)", kMax, kMax, CAbstractControlAgent::kUnlimitedPollNanoseconds},
        {"last limited wait", kMax, 4611686018427387902LL, 4611686018427387902LL},
    };
    for (const Case& c : cases) {
        const int64_t wait = CAbstractControlAgent::SleepNanoseconds(LXTimeStamp{c.deadline},
                                                                     LXDuration{c.longestWait}, kNow);
        // Callers need only know that there is nothing to sleep, so zero and negative values are
        // equally acceptable.
        if (c.expected <= 0)
            EXPECT_LE(wait, 0) << c.what;
        else
            EXPECT_EQ(wait, c.expected) << c.what;
    }
}

TEST(ControlAgent, UninterruptibleSleepResults)
{
    EXPECT_FALSE(CAbstractControlAgent::UninterruptibleSleep(LXTimeStamp::Past(), LXDuration{kMs}));
    EXPECT_FALSE(CAbstractControlAgent::UninterruptibleSleep(LXTimeStamp{NplGetTimeOfDayNanoseconds() - kMs},
                                                             LXDuration{kMs}));
    // Without a deadline the wait alone ends the sleep, here after 0.1 ms, and a completed sleep
    // returns true.
    EXPECT_TRUE(CAbstractControlAgent::UninterruptibleSleep(LXTimeStamp::Forever(), LXDuration{100000}));
    EXPECT_FALSE(CAbstractControlAgent::InterruptibleSleep(LXTimeStamp::Past(), nullptr, LXDuration{kMs}));
}

// Records the calls the core makes on it.
class RecordingAgent : public CAbstractControlAgent {
public:
    uint64_t EnterBlockingSection(int64_t reserved) override
    {
        // The call is logged before the throw, so a failed entry still leaves a trace in the list.
        calls.push_back("enter " + std::to_string(reserved));
        if (throwOnEnter)
            throw std::runtime_error("enter");
        // A nonzero token can be told apart from the 0 of a section without an agent, and it must
        // come back unchanged in LeaveBlockingSection.
        return 77;
    }
    void LeaveBlockingSection(uint64_t token, int64_t reserved) override
    {
        calls.push_back("leave " + std::to_string(token) + " " + std::to_string(reserved));
    }
    void ReportFailure(int32_t code, void*) override { calls.push_back("failure " + std::to_string(code)); }
    bool Sleep(const LXTimeStamp& deadline, const LXDuration& longestWait) override
    {
        calls.push_back("sleep " + std::to_string(deadline.nanoseconds) + " " + std::to_string(longestWait.nanoseconds));
        // Returns true even for a past deadline, where the static sleep functions without an agent
        // return false. That shows whose answer the caller received.
        return true;
    }
    void AddUnblockingMechanism(CUnblockingMechanism*) override { calls.push_back("add"); }
    void RemoveUnblockingMechanism(CUnblockingMechanism*) override { calls.push_back("remove"); }
    std::vector<std::string> calls;
    bool throwOnEnter = false;
};

struct NoopMechanism : CUnblockingMechanism {
    void Unblock() override {}
};

TEST(ControlAgent, AgentTakesOverSleepAndBracketsSections)
{
    RecordingAgent agent;  // on the stack: counted pointers never delete it
    CCountedPtr<CAbstractControlAgent> pointer(&agent);
    // Past deadline: the agent still decides.
    EXPECT_TRUE(CAbstractControlAgent::InterruptibleSleep(LXTimeStamp{5}, pointer, LXDuration{6}));
    NoopMechanism mechanism;
    {
        // The inner scope makes the destructor run before the list is compared. Leaving undoes
        // entering in reverse: the mechanism is removed first, then the section is left with its
        // token.
        StBlockingSection section(pointer, &mechanism);
        EXPECT_EQ(section.Token(), 77u);
    }
    EXPECT_EQ(agent.calls, (std::vector<std::string>{"sleep 5 6", "enter 0", "add", "remove", "leave 77 0"}));

    // When a constructor throws, the object's own destructor does not run. The equal count
    // afterwards proves that a reference taken on the way in was given back.
    const uint32_t references = agent.rc_GetRefCount();
    agent.throwOnEnter = true;
    EXPECT_THROW(StBlockingSection(pointer, &mechanism), std::runtime_error);
    EXPECT_EQ(agent.rc_GetRefCount(), references);

    StBlockingSection none(CCountedPtr<CAbstractControlAgent>(), &mechanism);
    EXPECT_EQ(none.Token(), 0u);
}

class CountingDependency : public CAbstractDependency {
public:
    int32_t HoldsReleased(int32_t result) override
    {
        // Each entry stands for one drop to zero holds, so the length of the list shows how often
        // that was reported.
        results.push_back(result);
        return 0;
    }
    std::vector<int32_t> results;
};

TEST(DependencyHold, LastReleaseReportsTheRecordedResult)
{
    CountingDependency dependency;
    {
        CDependencyHold first = dependency.AcquireHold();
        CDependencyHold second(&dependency);
        EXPECT_EQ(dependency.Holds(), 2);
        // The result lives in the dependency and is shared by its holds, with the latest call
        // winning: -5, then 0, then -3. A success reported later therefore replaces an earlier
        // failure.
        second.SetResult(-5);
        first.SetResult(7);  // non-negative values record 0
        EXPECT_EQ(dependency.HoldResult(), 0);
        first.SetResult(-3);
    }
    // Two holds were released, but only the last release reports, so there is a single entry.
    EXPECT_EQ(dependency.results, (std::vector<int32_t>{-3}));
    EXPECT_EQ(dependency.Holds(), 0);
    {
        CDependencyHold again(&dependency);  // the first hold clears the old result
        EXPECT_EQ(dependency.HoldResult(), 0);
    }
    EXPECT_EQ(dependency.results, (std::vector<int32_t>{-3, 0}));
}

TEST(DependencyHold, AssignmentAndCopies)
{
    // Both dependencies are declared before the holds, so they are destroyed after them and are
    // still alive when the last holds are released.
    CountingDependency a;
    CountingDependency b;
    // Each hold also owns one reference, so the reference count is compared with this starting
    // value: two holds give baseRefs + 2.
    const uint32_t baseRefs = a.rc_GetRefCount();
    CDependencyHold holdA(&a);
    CDependencyHold otherA(&a);
    holdA = holdA;
    holdA = otherA;  // same dependency: no count changes
    EXPECT_EQ(a.Holds(), 2);
    EXPECT_EQ(a.rc_GetRefCount(), baseRefs + 2);
    CDependencyHold copy(holdA);
    EXPECT_EQ(a.Holds(), 3);
    CDependencyHold holdB(&b);
    // Assignment moves the hold from one dependency to the other: a drops from 3 to 2 and b rises
    // from 1 to 2.
    copy = holdB;
    EXPECT_EQ(a.Holds(), 2);
    EXPECT_EQ(b.Holds(), 2);
    EXPECT_EQ(a.rc_GetRefCount(), baseRefs + 2);
    CDependencyHold empty(nullptr);
    EXPECT_EQ(empty.Dependency(), nullptr);
    // With no dependency there is nowhere to record the result, and the call must simply be
    // harmless.
    empty.SetResult(-1);
    // Assigning an empty hold acts as a release, so b goes from 2 back to 1.
    copy = empty;
    EXPECT_EQ(b.Holds(), 1);
}

}  // namespace
