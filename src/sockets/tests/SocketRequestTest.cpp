/*
 * Checks how a socket request turns a result code, a done count and its flag bits into a final
 * result, a thrown int or a report to a control agent. A request starts at result 1, meaning
 * pending; SetResult records an outcome, and Emit settles it, passes it on to a parent request if
 * one is linked, and throws where the flags ask for it. The last test covers the texts for the
 * result codes.
 */
#include "sockets/core/CSocketRequest.h"
#include "sockets/core/SocketResults.h"
#include "sockets/sideband/CSidebandList.h"

#include "portable-core/runtime/SafeVar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Blocking sections and sleeps do nothing here; failures are kept in order, so a test can tell one
// report from two or none.
class RecordingAgent : public CAbstractControlAgent {
public:
    uint64_t EnterBlockingSection(int64_t) override { return 0; }
    void LeaveBlockingSection(uint64_t, int64_t) override {}
    void ReportFailure(int32_t code, void* reserved) override
    {
        failures.push_back(code);
        EXPECT_EQ(reserved, nullptr);
    }
    bool Sleep(const LXTimeStamp&, const LXDuration&) override { return false; }
    void AddUnblockingMechanism(CUnblockingMechanism*) override {}
    void RemoveUnblockingMechanism(CUnblockingMechanism*) override {}
    std::vector<int32_t> failures;
};

constexpr int32_t kNotImplemented = static_cast<int32_t>(0x80004001u);

TEST(SocketRequest, EmitTable)
{
    // Result 1 with done below requested becomes an error: 4 of 10 gives end of stream on a read,
    // 3 of 5 gives an I/O error once bit 0x8000 marks a write. The low bits choose which errors
    // are thrown and differ by direction: 0x0020 throws a read timeout, 0x0004 a write timeout.
    // With an agent, 0x0008 reports instead of throwing, and adding 0x0040 does both.
    struct Case {
        uint32_t flags;
        bool agent;
        int32_t result;  // before Emit
        Int64 requested;
        Int64 done;
        int32_t expectResult;
        int32_t expectThrown;  // 0: nothing thrown
        int32_t expectAgent;   // 0: agent not called
    } cases[] = {
        {0x0000, false, 1, 10, 10, 0, 0, 0},
        {0x0000, false, 1, 0, 0, 0, 0, 0},                        // nothing requested: never short
        {0x0000, false, 1, -1, 0, 0, 0, 0},
        {0x0000, false, 1, 10, 4, kSocketEndOfStream, 0, 0},       // short read
        {0x0010, false, 1, 10, 4, kSocketEndOfStream, kSocketEndOfStream, 0},
        {0x0008, false, 1, 10, 4, kSocketEndOfStream, 0, 0},       // "other" does not cover the end
        {0x0020, false, kSocketTimedOut, 10, 0, kSocketTimedOut, kSocketTimedOut, 0},
        {0x0010, false, kSocketTimedOut, 10, 0, kSocketTimedOut, 0, 0},
        {0x0008, false, kNotImplemented, 10, 0, kNotImplemented, kNotImplemented, 0},
        {0x8000, false, 1, 5, 3, kSocketIOError, 0, 0},             // short write
        {0x8002, false, 1, 5, 3, kSocketIOError, kSocketIOError, 0},
        {0x8002, false, kSocketEndOfStream, 5, 0, kSocketEndOfStream, kSocketEndOfStream, 0},
        {0x8001, false, kSocketIOError, 5, 0, kSocketIOError, 0, 0},
        {0x8004, false, kSocketTimedOut, 5, 0, kSocketTimedOut, kSocketTimedOut, 0},
        {0x8001, false, kSocketStateError, 5, 0, kSocketStateError, kSocketStateError, 0},
        {0x0008, true, kSocketParameterError, 1, 0, kSocketParameterError, 0, kSocketParameterError},
        {0x0048, true, kSocketParameterError, 1, 0, kSocketParameterError, kSocketParameterError, 0},
        {0x0000, true, kSocketParameterError, 1, 0, kSocketParameterError, 0, 0},
    };
    for (const Case& c : cases) {
        RecordingAgent agent;
        CSidebandList list;
        const CSocketRequest request(&list, c.requested, c.flags, kInt64Unknown, LXTimeStamp::Forever(),
                                     c.agent ? CCountedPtr<CAbstractControlAgent>(&agent) : nullptr);
        // The request is const, yet result and done stay assignable, which is how code holding
        // only a const reference hands its outcome back.
        request.result = c.result;
        request.done = c.done;
        int32_t thrown = 0;
        Int64 returned = -99;
        try {
            returned = request.Emit();
        } catch (int code) {
            thrown = code;
        }
        const std::string label = "flags " + std::to_string(c.flags) + " result " + std::to_string(c.result);
        EXPECT_EQ(request.result, c.expectResult) << label;
        EXPECT_EQ(thrown, c.expectThrown) << label;
        if (thrown == 0) {
            EXPECT_EQ(returned, c.done) << label;
        }
        EXPECT_EQ(agent.failures, c.expectAgent != 0 ? std::vector<int32_t>{c.expectAgent} : std::vector<int32_t>{})
            << label;
    }
}

TEST(SocketRequest, SetResultRules)
{
    CSidebandList list;
    const CSocketRequest r(&list, 10, 0, 0, LXTimeStamp::Forever(), nullptr);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.SetResult(kSocketIOError, 3, false), kSocketIOError);
    // The count is taken even though the code is refused: done goes from 3 to 7 while the I/O
    // error stays.
    EXPECT_EQ(r.SetResult(0, 7, false), kSocketIOError) << "a success never replaces a failure";
    EXPECT_EQ(r.done, 7);
    EXPECT_EQ(r.SetResult(0, -1, true), 0) << "unless forced";
    EXPECT_EQ(r.done, 7) << "a negative count leaves done";

    struct Context : CCountedObject {};
    Context context;
    const CSocketRequest inner(&list, 10, 0, 0, LXTimeStamp::Forever(), nullptr);
    inner.done = 6;
    inner.resultContext = &context;
    const CSocketRequest outer(&list, 10, 0, 0, LXTimeStamp::Forever(), nullptr);
    // A count of -1 here takes the inner request's done, 6; the explicit 2 further down replaces
    // it, so done can also shrink.
    EXPECT_EQ(outer.SetResult(inner, -1, false), 0) << "a pending inner result reads as success";
    EXPECT_EQ(outer.done, 6);
    EXPECT_EQ(outer.resultContext.get(), &context);
    inner.result = kSocketTimedOut;
    EXPECT_EQ(outer.SetResult(inner, 2, false), kSocketTimedOut);
    EXPECT_EQ(outer.done, 2);
}

TEST(SocketRequest, ChildrenDropThrowBitsAndEmitFoldsIntoTheParent)
{
    RecordingAgent agent;
    CSidebandList parentList;
    const CSocketReadRequest parent(CFramePointer(), 10, &parentList, 0x7F, kInt64Default, LXTimeStamp{123}, &agent);
    // The child keeps 0x40 of the parent's 0x7F, loses the six throw bits 0x3F and gains 0x8000
    // for a write, giving 0x8040.
    const CSocketWriteRequest child(parent, CFramePointer(), 4, &parentList, true);
    EXPECT_EQ(child.flags, 0x8040u);
    EXPECT_EQ(child.position, kInt64Unknown);
    EXPECT_EQ(child.deadline.nanoseconds, 123);
    EXPECT_EQ(child.controlAgent.get(), &agent);
    EXPECT_EQ(child.result, 1);
    EXPECT_EQ(CSocketReadRequest(parent, CFramePointer(), 4, nullptr, false).position, kInt64Default);

    CSidebandList innerList;
    CSocketReadRequest inner(CFramePointer(), 5, &innerList, 0);
    // With the parent linked, Emit hands over to it: 3 of 5 settles as end of stream, and both
    // side bands move to the parent's list.
    inner.parent = &parent;
    inner.sidebands.Insert(CSidebandElement(nullptr, 2));
    inner.sidebands.Insert(CSidebandElement(nullptr, 4));
    inner.SetResult(0, 3, false);
    EXPECT_EQ(inner.Emit(), 3);  // short: 0x8C000002 goes to the parent, no throw bits here
    EXPECT_EQ(parent.done, 3);
    EXPECT_EQ(parent.result, kSocketEndOfStream);
    EXPECT_EQ(parentList.GetCount(), 2);
    EXPECT_EQ(inner.sidebands.GetCount(), 0);
}

struct EmitsWhileUnwinding {
    const CSocketRequest& request;
    // Destructors are noexcept by default, so an exception leaving this one would end the program.
    // The test passes only if ThrowException stays quiet while another exception unwinds.
    ~EmitsWhileUnwinding() { request.ThrowException(kSocketIOError); }
};

TEST(SocketRequest, NothingIsThrownWhileAnExceptionUnwinds)
{
    CSidebandList list;
    const CSocketRequest request(&list, 10, 0x3F, 0, LXTimeStamp::Forever(), nullptr);
    // With all six throw bits set the call does throw in normal flow, so the silence below comes
    // from the unwinding.
    EXPECT_THROW(request.ThrowException(kSocketIOError), int);
    try {
        EmitsWhileUnwinding guard{request};
        throw 5;
    } catch (int code) {
        EXPECT_EQ(code, 5);
    }
}

TEST(SocketResultNames, NamesOnlyTheSocketCodes)
{
    CDataSocket_StaticInits();
    const SocketResultNames_kSocketResultFacility names;
    EXPECT_STREQ(names.GetResultName(kSocketTimedOut), "Socket operation timed out");
    EXPECT_STREQ(names.GetResultName(kSocketReentrancyCheckFailed), "Socket reentrancy check failed");
    // Codes with the same high bits that have no name give null, not a generic text.
    EXPECT_EQ(names.GetResultName(static_cast<int32_t>(0x8C000000u)), nullptr);
    EXPECT_EQ(names.GetResultName(static_cast<int32_t>(0x8C000009u)), nullptr);
    EXPECT_STREQ(NPLGetResultName(kSocketCompletedPartially), "Socket operation completed partially");
    EXPECT_NE(SafeVarUnitRecord::Find("CDataSocket"), nullptr);
}

}  // namespace
