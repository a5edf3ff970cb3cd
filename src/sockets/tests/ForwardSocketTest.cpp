/*
 * Checks that forwarding sockets pass transfers to a target and call their hooks at the right
 * moments. A transfer that goes through calls begin, acquired, peek and end in this order; a veto
 * in begin stops it there, and an exception is announced by the rethrow hook instead of end. One
 * template records these calls for both directions and lets a test set the veto, the peek's answer
 * or a throw before the transfer. The remaining tests cover changing the target, including to
 * none, and the behaviour of the bare base classes.
 */
#include "sockets/core/CDataForwardPullSocket.h"
#include "sockets/core/CDataForwardPushSocket.h"
#include "sockets/core/CDataTossSocket.h"
#include "sockets/core/CDataZeroPullSocket.h"
#include "sockets/tests/SocketTestSupport.h"

#include "portable-core/relay/CRelayBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

using namespace sockettest;

namespace {

// Hooks that record every call and can veto, cut or throw.
template <class Base>
class Hooked : public Base {
public:
    using Base::Base;

    // Settings for the next transfers. They stay in force until a test resets them, and so does
    // the list of calls unless it is cleared.
    int32_t vetoCode = 0;
    int32_t peekCode = 0;
    Int64 peekCount = -1;
    bool throwInAcquired = false;
    std::vector<std::string> calls;

    void ForwardBegin(const CSocketRequest& r) override
    {
        calls.push_back("begin");
        // The veto names 5 frames on purpose: the tests expect 0 done, as nothing is transferred
        // after a veto whatever count it states.
        if (vetoCode != 0)
            r.SetResult(vetoCode, 5, false);
    }
    void ForwardAcquired(const CSocketRequest&) override
    {
        calls.push_back("acquired");
        // The thrown value is an int, which the tests match by type.
        if (throwInAcquired)
            throw 42;
    }
    Int64 ForwardPeek(const CSocketWriteRequest& p) override
    {
        // A pull socket's peek also gets a write request, because the frames just read are offered
        // to the hook as data on its way out. Both directions therefore log "write".
        calls.push_back("peek " + std::to_string(p.requested) + (p.IsWriteKind() ? " write" : " read"));
        if (peekCode == 0)
            return Base::ForwardPeek(p);
        // The count is passed on unchecked, so that the tests can see how the socket treats one
        // that is negative or too large.
        p.SetResult(peekCode, peekCount, false);
        return p.Emit();
    }
    void ForwardEnd(const CSocketRequest&, Int64 n) override { calls.push_back("end " + std::to_string(n)); }
    void ForwardWillRethrow(const CSocketRequest&) override { calls.push_back("rethrow"); }
};

using HookedPull = Hooked<CDataForwardPullSocket>;
using HookedPush = Hooked<CDataForwardPushSocket>;

using Calls = std::vector<std::string>;

// Room for 32 frames of two int32 values. The fill pattern makes memory that a read did not touch
// recognisable. Pointer() refers into this object, so it must outlive the requests.
struct Stereo {
    int32_t frames[64];
    Stereo() { std::memset(frames, 0x55, sizeof frames); }
    CFramePointer Pointer() { return {Frames8(), frames}; }
};

TEST(ForwardPullSocket, HooksWatchVetoCutAndRethrow)
{
    const CCountedPtr<CDataZeroPullSocket> zero(new CDataZeroPullSocket(Frames8(), 3));
    const CCountedPtr<HookedPull> pull(new HookedPull(CCountedPtr<CDataPullSocket>(zero)));
    Stereo buffer;
    CSidebandList bands;

    // A plain read: the zero socket fills the whole request, whatever its frame count says.
    {
        const CSocketReadRequest r(buffer.Pointer(), 16, &bands);
        EXPECT_EQ(pull->Read(r), 16);
        EXPECT_EQ(r.result, 0);
        // Sixteen frames are 32 values: index 31 is the last one zeroed and index 32 must still
        // hold the pattern.
        EXPECT_EQ(buffer.frames[31], 0);
        EXPECT_EQ(buffer.frames[32], 0x55555555);
        EXPECT_EQ(pull->calls, (Calls{"begin", "acquired", "peek 16 write", "end 16"}));
        EXPECT_EQ(pull->GetFrameCount(), 3);
    }
    // One row holds the hook settings and the expected outcome of a 10-frame read. The peek's
    // count is limited to the request: 6 stays 6, 40 becomes 10 and -1 becomes 0, while its error
    // code is kept in all three.
    struct Case {
        int32_t veto;
        int32_t peekCode;
        Int64 peekCount;
        Int64 expectDone;
        int32_t expectResult;
        Calls calls;
    } cases[] = {
        {kSocketStateError, 0, -1, 0, kSocketStateError, {"begin"}},
        {0, kSocketIOError, 6, 6, kSocketIOError, {"begin", "acquired", "peek 10 write", "end 6"}},
        {0, kSocketIOError, 40, 10, kSocketIOError, {"begin", "acquired", "peek 10 write", "end 10"}},
        {0, kSocketIOError, -1, 0, kSocketIOError, {"begin", "acquired", "peek 10 write", "end 0"}},
    };
    for (const Case& c : cases) {
        // The list would otherwise still hold the calls of the previous read.
        pull->calls.clear();
        pull->vetoCode = c.veto;
        pull->peekCode = c.peekCode;
        pull->peekCount = c.peekCount;
        const CSocketReadRequest r(buffer.Pointer(), 10, &bands);
        EXPECT_EQ(pull->Read(r), c.expectDone);
        EXPECT_EQ(r.result, c.expectResult);
        EXPECT_EQ(pull->calls, c.calls);
    }

    // An exception from the inner transfer is announced once and passes on.
    pull->vetoCode = pull->peekCode = 0;
    pull->throwInAcquired = true;
    pull->calls.clear();
    const CSocketReadRequest r(buffer.Pointer(), 10, &bands);
    EXPECT_THROW(pull->Read(r), int);
    // After the rethrow announcement there is no end call, so a hook that takes something in begin
    // has to release it in both places.
    EXPECT_EQ(pull->calls, (Calls{"begin", "acquired", "rethrow"}));

    const CCountedPtr<RampSource> throwing(new RampSource(10));
    throwing->throwOnRead = 9;
    const CCountedPtr<HookedPull> outer(new HookedPull(CCountedPtr<CDataPullSocket>(throwing)));
    const CSocketReadRequest r2(buffer.Pointer(), 10, &bands);
    EXPECT_THROW(outer->Read(r2), int);
    // Here the source itself throws, before any frames were obtained, so acquired is missing from
    // the list.
    EXPECT_EQ(outer->calls, (Calls{"begin", "rethrow"}));
}

TEST(ForwardPullSocket, RequestFlagsDecideWhatIsThrown)
{
    const CCountedPtr<RampSource> source(new RampSource(4));
    const CCountedPtr<HookedPull> pull(new HookedPull(CCountedPtr<CDataPullSocket>(source)));
    Stereo buffer;
    CSidebandList bands;
    // The source has 4 frames for a request of 10. The flag turns the short read into a thrown
    // result code, which comes out of the inner read and so skips acquired, peek and end.
    const CSocketReadRequest r(buffer.Pointer(), 10, &bands, CSocketRequest::kThrowReadEnd);
    try {
        pull->Read(r);
        FAIL() << "a short read with the end-of-stream bit throws";
    } catch (int code) {
        EXPECT_EQ(code, kSocketEndOfStream);
    }
    EXPECT_EQ(pull->calls, (Calls{"begin", "rethrow"}));
}

TEST(ForwardPullSocket, ChangeDataSource)
{
    const CCountedPtr<CDataPullSocket> zero(new CDataZeroPullSocket(Frames8(), 7));
    const CCountedPtr<CDataPullSocket> other(new CDataZeroPullSocket(Frames8(), 9));
    const CCountedPtr<CDataPullSocket> mono(new CDataZeroPullSocket(CDataTraits::Raw(4), 9));
    const CCountedPtr<CDataForwardPullSocket> pull(new CDataForwardPullSocket(zero));
    // Taken after the forwarding socket was made, so its reference is included in the number.
    const uint32_t references = zero->rc_GetRefCount();
    // Setting the current target again succeeds and must neither add nor lose a reference.
    EXPECT_TRUE(pull->ChangeDataSource(zero));
    EXPECT_EQ(zero->rc_GetRefCount(), references);
    // Frames of 4 bytes don't fit a socket of 8-byte frames. The refusal leaves the old target in
    // place.
    EXPECT_FALSE(pull->ChangeDataSource(mono));
    EXPECT_EQ(pull->GetTargetSocket(), zero);
    EXPECT_TRUE(pull->ChangeDataSource(other));
    EXPECT_EQ(pull->GetFrameCount(), 9);
    // One reference less: the forwarding socket has let go of the old target.
    EXPECT_EQ(zero->rc_GetRefCount(), references - 1);
    // An empty target is accepted here, and reads then fail with a state error. The constructor,
    // in contrast, throws when given none.
    EXPECT_TRUE(pull->ChangeDataSource(nullptr));
    EXPECT_FALSE(pull->GetTargetSocket());
    EXPECT_EQ(pull->GetFrameCount(), kInt64Unknown);

    Stereo buffer;
    CSidebandList bands;
    const CSocketReadRequest r(buffer.Pointer(), 4, &bands);
    EXPECT_EQ(pull->Read(r), 0);
    EXPECT_EQ(r.result, kSocketStateError);

    try {
        CDataForwardPullSocket none{CCountedPtr<CDataPullSocket>()};
        FAIL();
    } catch (int code) {
        EXPECT_EQ(code, static_cast<int>(0x80004003u));
    }
}

TEST(ForwardPushSocket, PeekVetoesOrCutsBeforeTheWrite)
{
    const CCountedPtr<RecordingSink> sink(new RecordingSink);
    const CCountedPtr<HookedPush> push(new HookedPush(CCountedPtr<CDataPushSocket>(sink)));
    Stereo buffer;
    CSidebandList bands;
    {
        const CSocketWriteRequest w(buffer.Pointer(), 8, &bands);
        EXPECT_EQ(push->Write(w), 8);
        EXPECT_EQ(sink->frames.size(), 8u);
        EXPECT_EQ(push->calls, (Calls{"begin", "acquired", "peek 8 write", "end 8"}));
    }
    push->calls.clear();
    push->peekCode = kSocketStateError;
    // The peek comes before the target's write, so its answer replaces the transfer: the caller is
    // told 3 frames although the sink got none of them.
    push->peekCount = 3;
    {
        const CSocketWriteRequest w(buffer.Pointer(), 8, &bands);
        EXPECT_EQ(push->Write(w), 3);
        EXPECT_EQ(w.result, kSocketStateError);
        EXPECT_EQ(sink->frames.size(), 8u) << "the target is not written";
    }
    push->peekCode = 0;
    push->vetoCode = kSocketUnblocked;
    push->calls.clear();
    {
        const CSocketWriteRequest w(buffer.Pointer(), 8, &bands);
        EXPECT_EQ(push->Write(w), 0);
        EXPECT_EQ(w.result, kSocketUnblocked);
        EXPECT_EQ(push->calls, (Calls{"begin"}));
    }
    push->vetoCode = 0;
    push->throwInAcquired = true;
    push->calls.clear();
    {
        const CSocketWriteRequest w(buffer.Pointer(), 8, &bands);
        EXPECT_THROW(push->Write(w), int);
        EXPECT_EQ(push->calls, (Calls{"begin", "acquired", "rethrow"}));
    }

    // The throw setting is still on, yet the flush succeeds: it reaches the target without passing
    // through the acquired hook.
    EXPECT_EQ(push->Flush(true), 0);
    EXPECT_EQ(sink->flushes, 1);
    const CCountedPtr<CDataPushSocket> toss(new CDataTossSocket(Frames8()));
    const CCountedPtr<CDataPushSocket> mono(new CDataTossSocket(CDataTraits::Raw(4)));
    // The same frame-size rule as on the pull side; the sink stays the target until the next line.
    EXPECT_FALSE(push->ChangeDataDestination(mono));
    EXPECT_TRUE(push->ChangeDataDestination(toss));
    push->throwInAcquired = false;
    const CSocketWriteRequest w(buffer.Pointer(), 8, &bands);
    EXPECT_EQ(push->Write(w), 8);
    // The count is unchanged because the 8 new frames went to the new target.
    EXPECT_EQ(sink->frames.size(), 8u);
    EXPECT_TRUE(push->ChangeDataDestination(nullptr));
    EXPECT_EQ(push->Flush(false), kSocketStateError);
    const CSocketWriteRequest w2(buffer.Pointer(), 8, &bands);
    EXPECT_EQ(push->Write(w2), 0);
    EXPECT_EQ(w2.result, kSocketStateError);
}

TEST(DataSockets, BaseOperationsAndDescriptions)
{
    // These two add nothing but a constructor, so the calls below reach the base classes' own
    // operations, which move no frames and report an error code.
    struct Bare : CDataPullSocket {
        Bare() : CDataPullSocket(Frames8()) {}
    };
    struct BarePush : CDataPushSocket {
        BarePush() : CDataPushSocket(Frames8()) {}
    };
    Stereo buffer;
    CSidebandList bands;
    // An element is put in beforehand so that the emptying by Read can be seen.
    bands.Insert(CSidebandElement(nullptr, 3));
    const CCountedPtr<Bare> bare(new Bare);
    const CSocketReadRequest r(buffer.Pointer(), 4, &bands);
    EXPECT_EQ(bare->Read(r), 0);
    EXPECT_EQ(r.result, static_cast<int32_t>(0x80004001u));
    EXPECT_EQ(bands.GetCount(), 0) << "Read empties the side-band list first";
    EXPECT_FALSE(bare->ChangeDataSource(nullptr));
    const CCountedPtr<BarePush> push(new BarePush);
    const CSocketWriteRequest w(buffer.Pointer(), 4, &bands);
    EXPECT_EQ(push->Write(w), 0);
    EXPECT_EQ(w.result, static_cast<int32_t>(0x80004001u));
    EXPECT_EQ(push->Flush(false), static_cast<int32_t>(0x80004001u));

    const CCountedPtr<CDataPullSocket> zero(new CDataZeroPullSocket(Frames8(), 7));
    const CCountedPtr<CDataForwardPullSocket> pull(new CDataForwardPullSocket(zero));
    CRelayBuffer text;
    pull->GetDescription(text);
    // regex_match must cover the whole text. The addresses differ from run to run, so only their
    // form is checked; the target's description is nested inside that of the forwarding socket.
    EXPECT_TRUE(std::regex_match(text.GetText(),
                                 std::regex(R"(\[ForwardPull Target: \[Pull Type:CDataZeroPullSocket Raw:8  Addr:0x[0-9a-f]+\] )"
                                            R"(Type:CDataForwardPullSocket Raw:8  Addr:0x[0-9a-f]+\])")))
        << text.GetText();
    CRelayBuffer tossText;
    CDataTossSocket(Frames8()).GetDescription(tossText);
    // rfind with start 0 can match only at the very beginning, so this checks the prefix and
    // leaves the varying address out.
    EXPECT_EQ(std::string(tossText.GetText()).rfind("[Push Type:CDataTossSocket Raw:8  Addr:", 0), 0u) << tossText.GetText();
}

}  // namespace
