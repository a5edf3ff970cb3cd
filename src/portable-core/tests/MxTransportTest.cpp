/*
 * Runs the module transport protocol inside one process, with two transports that call each
 * other's ProcessMessage instead of using a wire. The tests follow a connection from handshake
 * through lookup and call requests to going offline, and check how error and exception replies
 * come back to the sender. State, as read here, is 0 when online and idle and rises to 1 with one
 * engaged user, and that engagement decides whether a transport may go offline. The fixture owns
 * most transports and empties the process-wide module list around each test, while registered
 * implementations stay from one test to the next.
 */
#include "portable-core/mx/MxCoreTypes.h"
#include "portable-core/mx/MxGenericException.h"
#include "portable-core/mx/MxLocalImplementations.h"
#include "portable-core/mx/MxModule.h"
#include "portable-core/mx/MxRuntimeServices.h"
#include "portable-core/mx/MxSignature.h"
#include "portable-core/mx/MxStubResolution.h"
#include "portable-core/mx/MxTransport.h"
#include "portable-core/mx/TSerAtom.h"
#include "portable-core/mx/TSerAtomReader.h"
#include "portable-core/tests/MxTestUid.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Two ends in this process: a message to one end is served by its peer at once.
class PairTransport : public MxTransport {
public:
    PairTransport(bool direct, pthread_t bound = pthread_t{}) : MxTransport(direct, bound) {}
    int32_t ForwardMessage(TSerAtom& answer, const TSerAtomRef& message) override
    {
        // A canned answer bypasses the peer, so a test that sets one needs no connected pair.
        if (cannedAnswer.Data() != nullptr) {
            answer = TSerAtom::Borrow(cannedAnswer.Ref());
            return 0;
        }
        TSerAtom reply;
        peer->ProcessMessage(reply, message);
        // The result is 0 even when the peer answered with an error: that error travels inside the
        // reply and is the sender's to unpack.
        answer = std::move(reply);
        return 0;
    }
    bool Arbitrate() override
    {
        ++arbitrations;
        // Refuses as many times as the counter says, then accepts: with 1, the first call sees 1
        // and refuses, the second sees 0 and accepts.
        return failArbitrations-- <= 0;
    }

    PairTransport* peer = nullptr;
    TSerAtom cannedAnswer;  // when set, the peer's answer to everything
    int failArbitrations = 0;
    int arbitrations = 0;
};

using mxtest::Uid;

// Callers empty the list with MxClearModuleList once they are done with it.
void OneModule(MxModuleList& list, uint64_t n, const char* name, int32_t distance = 0)
{
    list.Append(new MxModuleEntry(MxModuleSpec(Uid(n), name), distance));
}

TSerAtom Int32(int32_t v) { return TSerAtom::MakeDatum(CSerDatumType::kInt32, v); }
TSerAtom Int64(int64_t v) { return TSerAtom::MakeDatum(CSerDatumType::kInt64, v); }

// Gives 0 for anything that is not an error reply, so a test comparing with a non-zero code also
// proves the kind of answer.
int32_t RerrCode(const TSerAtom& answer)
{
    if (answer.Tag() != kMxTagErrorReply)
        return 0;
    return TSerAtomReader(answer.Ref()).ReadInt32();
}

// Global because the sleep hook is a plain function pointer and cannot carry a capture.
std::vector<int64_t> gSleeps;
void RecordSleep(int64_t nanoseconds) { gSleeps.push_back(nanoseconds); }

int gRemoteCalls = 0;
// Returns its own address, the value the resolve test expects as a direct target.
void* LocalAdd() { return reinterpret_cast<void*>(&LocalAdd); }
// Reads its arguments in the order in which the request appended them and leaves the sum as a
// child of the reply. The call counter lets a test show that a refused request never got this far.
int RemoteAdd(MxPackage& package)
{
    ++gRemoteCalls;
    const int32_t a = package.reader.ReadInt32();
    const int32_t b = package.reader.ReadInt32();
    package.output->AppendChild(TSerAtom::MakeDatum(CSerDatumType::kInt32, a + b));
    return 0;
}
// A non-zero result stands for failure and reaches the far caller as the result of its query.
int RemoteFails(MxPackage&) { return 42; }
int RemoteThrows(MxPackage&) { throw MxGenericException(7, "x"); }
void* OtherLocal() { return nullptr; }
// A real function with a valid address but no registration, used to show that an address alone is
// not enough to be called or named.
int NeverRegistered(MxPackage&) { return 0; }
// Registered under a single name, so the reverse lookup has one possible answer; RemoteAdd is
// registered under several.
int RemoteTable(MxPackage&) { return 0; }

class MxTransportTest : public ::testing::Test {
protected:
    void SetUp() override { MxModule::CleanupModuleList(); }
    void TearDown() override
    {
        // The transports go before the module list, since modules keep track of the transports
        // that reach them.
        transports.clear();
        MxTransport::SetSleepForTesting(nullptr);
        MxModule::CleanupModuleList();
    }

    // A connected pair: a's local modules are the local module, b's the given list; a opens.
    // bModule 0: b serves the local module.
    std::pair<PairTransport*, PairTransport*> Connect(bool direct, int32_t offset, uint64_t bModule = 2)
    {
        auto* a = Make(direct);
        auto* b = Make(direct);
        a->peer = b;
        b->peer = a;
        MxModuleList local;
        MxTransport::DefaultModuleList(local);
        EXPECT_TRUE(a->SetLocalModules(local));
        MxClearModuleList(local);
        if (bModule != 0)
            OneModule(local, bModule, "B");
        else
            MxTransport::DefaultModuleList(local);
        EXPECT_TRUE(b->SetLocalModules(local));
        MxClearModuleList(local);
        // Only one end opens. The other comes online by answering, within this same call, because
        // the peer is served on the calling thread.
        EXPECT_EQ(a->Startup(offset), 0);
        return {a, b};
    }
    PairTransport* Make(bool direct, pthread_t bound = pthread_t{})
    {
        // Growing the vector moves only the owning pointers, so raw pointers handed out earlier
        // stay valid until the vector is cleared.
        transports.push_back(std::make_unique<PairTransport>(direct, bound));
        return transports.back().get();
    }

    std::vector<std::unique_ptr<PairTransport>> transports;
};

TEST_F(MxTransportTest, HandshakeAddsTheOffsetAndBringsBothOnline)
{
    auto [a, b] = Connect(true, 5);
    EXPECT_EQ(a->State(), 0);
    EXPECT_EQ(b->State(), 0);
    MxModuleList remote;
    a->GetRemoteModules(remote);
    ASSERT_EQ(remote.Count(), 1);
    EXPECT_EQ(remote.First()->GetUID(), Uid(2));
    // The peer lists its module at distance 0, and the offset of 5 is added on arrival. The
    // opener's offset also reaches the other end, so both sides see 5.
    EXPECT_EQ(remote.First()->distance, 5);
    MxClearModuleList(remote);
    b->GetRemoteModules(remote);
    ASSERT_EQ(remote.Count(), 1);
    EXPECT_EQ(remote.First()->GetUID(), *MxComputeLocalModuleRef());
    EXPECT_EQ(remote.First()->distance, 5);
    MxClearModuleList(remote);
    EXPECT_EQ(MxModule::FindModule(Uid(2))->TransportCount(), 1);
    // Lists change only while offline.
    MxModuleList none;
    EXPECT_FALSE(a->SetLocalModules(none));
    EXPECT_FALSE(a->SetRemoteModules(none, 0));
    EXPECT_FALSE(a->BringOnline());
    // Online without users: no local module is found.
    EXPECT_EQ(b->FindLocalModule(Uid(2)), nullptr);
    // Being engaged is what makes the local modules visible; the same search returned null just
    // before.
    ASSERT_TRUE(b->Engage());
    EXPECT_NE(b->FindLocalModule(Uid(2)), nullptr);
    b->Disengage();
    MxModule::FindModule(Uid(2))->DebugDump();
}

TEST_F(MxTransportTest, ProtocolAnswers)
{
    // No peer is set: requests are handed straight to ProcessMessage, so nothing is forwarded.
    auto* b = Make(false);
    MxModuleList local;
    OneModule(local, 2, "B");
    ASSERT_TRUE(b->SetLocalModules(local));
    MxClearModuleList(local);

    // The request carries the version, then the distance offset, then the sender's modules, in
    // that order.
    const auto handshake = [](int32_t version) {
        TSerAtom request(kMxTagHandshakeRequest);
        request.AppendChild(Int32(version));
        request.AppendChild(Int32(5));
        MxModuleList list;
        OneModule(list, 3, "A");
        request.AppendChild(MxWriteModuleList(list));
        MxClearModuleList(list);
        return request;
    };
    const auto serve = [b](const TSerAtom& request) {
        TSerAtom answer;
        EXPECT_EQ(b->ProcessMessage(answer, request.Ref()), 0);
        return answer;
    };
    // The two refused versions lie just outside the accepted range, whose upper end is 65536. A
    // refusal leaves the transport able to take a later handshake.
    EXPECT_EQ(RerrCode(serve(handshake(0))), kMxErrHandshakeVersionLow);
    EXPECT_EQ(RerrCode(serve(handshake(65537))), kMxErrHandshakeVersionHigh);
    EXPECT_EQ(serve(handshake(65536)).Tag(), kMxTagHandshakeReply);
    // The handshake alone does not bring this end online; that takes the begin request below.
    EXPECT_EQ(b->State(), MxTransport::kStateOffline);
    MxModuleList remote;
    b->GetRemoteModules(remote);
    ASSERT_EQ(remote.Count(), 1);
    EXPECT_EQ(remote.First()->distance, 5);  // distance 0 over there, offset 5
    MxClearModuleList(remote);
    EXPECT_EQ(serve(TSerAtom(kMxTagBeginRequest)).Tag(), kMxTagBeginReply);
    EXPECT_EQ(b->State(), 0);
    // Once online, both opening messages are refused, even with an acceptable version.
    EXPECT_EQ(RerrCode(serve(handshake(1))), kMxErrTransportState);
    EXPECT_EQ(RerrCode(serve(TSerAtom(kMxTagBeginRequest))), kMxErrTransportState);

    MxLocalImplementations::Register(MxSignature(kMxSigMethod, "Test::Add", false), &LocalAdd, &RemoteAdd);
    const auto call = [](const MxUID& target, int64_t address) {
        // The target module and the function address come first; arguments for the function are
        // appended after them.
        TSerAtom request(kMxTagCallRequest);
        request.AppendChild(MxSerializeUID(target));
        request.AppendChild(Int64(address));
        return request;
    };
    const auto lookup = [](const MxUID& target, const char* text) {
        TSerAtom request(kMxTagLookupRequest);
        request.AppendChild(MxSerializeUID(target));
        request.AppendChild(TSerAtom::MakeText(text));
        return request;
    };
    // This module is served here although the list given to b names only Uid(2). Uid(9) is known
    // to neither, so requests for it are answered as not routable.
    const MxUID self = *MxComputeLocalModuleRef();
    struct Case {
        const char* name;
        TSerAtom request;
        int32_t code;
    };
    Case cases[] = {
        {"call address 0", call(self, 0), kMxErrUnregisteredCall},
        {"call unregistered", call(self, reinterpret_cast<int64_t>(&NeverRegistered)), kMxErrUnregisteredCall},
        {"lookup unknown", lookup(self, "Test::Nothing"), kMxErrNotFound},
        {"lookup not routable", lookup(Uid(9), "Test::Add"), kMxErrNotRoutable},
        {"call not routable", call(Uid(9), 1), kMxErrNotRoutable},
        {"reply as request", TSerAtom(kMxTagBeginReply), kMxErrUnknownMessage},
        {"no request", TSerAtom(), kMxErrUnknownMessage},
    };
    // Compared after the loop to show that none of the refused requests ran the implementation.
    const int callsBefore = gRemoteCalls;
    for (const Case& c : cases)
        EXPECT_EQ(RerrCode(serve(c.request)), c.code) << c.name;
    EXPECT_EQ(gRemoteCalls, callsBefore);

    // A malformed request comes back as an exception reply (code -1).
    TSerAtom bad(kMxTagCallRequest);
    // An integer stands where the module identifier belongs, so reading the request fails before
    // any target is known.
    bad.AppendChild(Int32(1));
    EXPECT_EQ(serve(bad).Tag(), kMxTagExceptionReply);

    TSerAtom ok = call(self, reinterpret_cast<int64_t>(&RemoteAdd));
    ok.AppendChild(Int32(10)).AppendChild(Int32(5));
    const TSerAtom answer = serve(ok);
    ASSERT_EQ(answer.Tag(), kMxTagCallReply);
    EXPECT_EQ(TSerAtomReader(answer.Ref()).ReadInt32(), 15);
    // A limit of 0 allows no waiting, so success means that serving the call left no user engaged.
    EXPECT_TRUE(b->BringOffline(0));
}

TEST_F(MxTransportTest, SendMessageReportsErrorAndExceptionReplies)
{
    auto* a = Make(false);
    // Sends a fixed request and returns what SendMessage makes of the canned answer; the request's
    // content plays no part.
    const auto send = [a](TSerAtom canned) {
        a->cannedAnswer = std::move(canned);
        TSerAtom answer;
        return a->SendMessage(answer, TSerAtom(kMxTagBeginRequest).Ref());
    };
    TSerAtom rerr(kMxTagErrorReply);
    rerr.AppendChild(Int32(kMxErrNotFound));
    // The code inside the reply becomes the return value.
    EXPECT_EQ(send(std::move(rerr)), kMxErrNotFound);
    // An error reply without its code, with a code of 0, or of the wrong kind fails the call.
    EXPECT_EQ(send(TSerAtom(kMxTagErrorReply)), kSerErrLayout);
    // Passed on as it is, a code of 0 would look like success to the caller.
    TSerAtom zero(kMxTagErrorReply);
    zero.AppendChild(Int32(0));
    EXPECT_EQ(send(std::move(zero)), kSerErrLayout);
    TSerAtom wide(kMxTagErrorReply);
    wide.AppendChild(Int64(3));
    EXPECT_EQ(send(std::move(wide)), kSerErrLayout);
    TSerAtom rexc(kMxTagExceptionReply);
    // These bytes do not form an exception that could be rebuilt, so the caller gets a layout
    // error and nothing is thrown.
    rexc.AppendBytes("abc", 3);
    EXPECT_EQ(send(std::move(rexc)), kSerErrLayout);
    EXPECT_EQ(send(TSerAtom(kMxTagBeginReply)), 0);
}

TEST_F(MxTransportTest, BringOfflineWaitsForUsersWithinItsLimit)
{
    auto* t = Make(false);
    EXPECT_TRUE(t->BringOffline(0));  // offline already
    MxModuleList none;
    ASSERT_TRUE(t->BringOnline());
    ASSERT_TRUE(t->Engage());
    // The hook records the requested pauses instead of sleeping, so the limits below cost no real
    // time.
    MxTransport::SetSleepForTesting(&RecordSleep);
    gSleeps.clear();
    EXPECT_FALSE(t->BringOffline(10000000));
    // Waiting goes in steps of 5000000 ns: a limit of 10000000 gives two steps, while 3000000
    // gives a single shortened one.
    EXPECT_EQ(gSleeps, (std::vector<int64_t>{5000000, 5000000}));
    gSleeps.clear();
    EXPECT_FALSE(t->BringOffline(3000000));  // never past the limit
    EXPECT_EQ(gSleeps, (std::vector<int64_t>{3000000}));
    // A failed attempt leaves the transport online with its user still counted.
    EXPECT_EQ(t->State(), 1);
    t->Disengage();
    EXPECT_TRUE(t->BringOffline(10000000));
    EXPECT_FALSE(t->Engage());
}

std::atomic<int> gPolls{0};

TEST_F(MxTransportTest, DestroyedWhileEngagedWaitsForItsUser)
{
    // Not made through the fixture, because the test deletes it itself.
    auto* t = new PairTransport(false);
    ASSERT_TRUE(t->BringOnline());
    ASSERT_TRUE(t->Engage());
    std::atomic<bool> released{false};
    gPolls = 0;
    // Counts the destructor's polls, which tells the other thread that the wait has begun.
    MxTransport::SetSleepForTesting([](int64_t) {
        ++gPolls;
        std::this_thread::yield();
    });
    std::thread user([&] {
        while (gPolls.load() == 0)  // the destructor is waiting for this user
            std::this_thread::yield();
        // Set before the engagement ends, so a delete that returns only after Disengage must find
        // it true.
        released = true;
        t->Disengage();
    });
    delete t;  // brought offline first: returns only once the user left
    EXPECT_TRUE(released);
    user.join();
}

TEST_F(MxTransportTest, EngageFromAnotherThreadOnABoundTransport)
{
    auto* bound = Make(false, pthread_self());
    auto* unbound = Make(false);
    ASSERT_TRUE(bound->BringOnline());
    ASSERT_TRUE(unbound->BringOnline());
    // Both start as the opposite of what is expected, so each must really be written by the
    // thread.
    bool boundOk = true, unboundOk = false;
    std::thread([&] {
        boundOk = bound->Engage();
        unboundOk = unbound->Engage();
    }).join();
    EXPECT_FALSE(boundOk);
    EXPECT_TRUE(unboundOk);
    unbound->Disengage();
    EXPECT_TRUE(bound->Engage());
    bound->Disengage();
}

TEST_F(MxTransportTest, BestTransportScoresAndRetries)
{
    MxModule* module = MxModule::FindOrCreateModule(Uid(4));
    auto* bound = Make(false, pthread_self());
    auto* unbound = Make(false);
    ASSERT_TRUE(bound->BringOnline());
    ASSERT_TRUE(unbound->BringOnline());
    module->AddTransport(bound, 3);     // score 3 - 100 = -97
    module->AddTransport(unbound, 1);   // score 1
    // The lower score wins: -97 for the bound transport, called from its own thread, against 1,
    // although its distance is greater.
    EXPECT_EQ(module->EngageBestTransport(), bound);
    EXPECT_EQ(bound->State(), 1);
    bound->Disengage();

    // The chosen one refuses once: the bound pass tries it again and it answers.
    bound->failArbitrations = 1;
    bound->arbitrations = 0;
    EXPECT_EQ(module->EngageBestTransport(), bound);
    // One refusal and one acceptance make two arbitrations.
    EXPECT_EQ(bound->arbitrations, 2);
    bound->Disengage();

    // It keeps refusing: the unbound one is taken; the refused engagement was undone.
    bound->failArbitrations = 100;
    // The unbound transport's counter was never raised, so it accepts at its first arbitration.
    EXPECT_EQ(module->EngageBestTransport(), unbound);
    EXPECT_EQ(bound->State(), 0);
    unbound->Disengage();
    // Put on the module by hand, so taken off by hand with the same distances. The module is then
    // left without transports and has nothing to engage or send a query through.
    module->RemoveTransport(bound, 3);
    module->RemoveTransport(unbound, 1);
    EXPECT_EQ(module->EngageBestTransport(), nullptr);
    TSerAtom answer;
    EXPECT_EQ(module->IssueQuery(answer, TSerAtom(kMxTagBeginRequest).Ref(), kMxTagBeginReply, nullptr),
              kMxErrNoTransport);
}

TEST_F(MxTransportTest, LocalImplementationsRegisterAndLookUp)
{
    const MxSignature add(kMxSigMethod, "Table::Add", false);
    MxLocalImplementations::Register(add, &LocalAdd, &RemoteTable);
    MxLocalImplementations::Register(add, &LocalAdd, &RemoteTable);  // harmless again
    try {
        // The same name with a different local function is a conflict and throws, whereas
        // repeating the identical entry above is accepted.
        MxLocalImplementations::Register(add, &OtherLocal, &RemoteTable);
        ADD_FAILURE() << "conflict accepted";
    } catch (const MxGenericException& e) {
        EXPECT_EQ(e.GetCode(), kMxErrConflictingImplementation);
    }
    // Filled with recognisable values first, to show that a failed lookup leaves both outputs
    // untouched.
    MxLocalImplementations::LocalFunction local = &OtherLocal;
    MxLocalImplementations::RemoteFunction remote = &RemoteFails;
    EXPECT_FALSE(MxLocalImplementations::Lookup(nullptr, local, remote));
    EXPECT_FALSE(MxLocalImplementations::Lookup("Table::Nothing", local, remote));
    EXPECT_EQ(local, &OtherLocal);
    EXPECT_EQ(remote, &RemoteFails);
    ASSERT_TRUE(MxLocalImplementations::Lookup(add.Text(), local, remote));
    EXPECT_EQ(local, &LocalAdd);
    EXPECT_EQ(remote, &RemoteTable);
    EXPECT_EQ(MxLocalImplementations::ReverseRemoteLookup(&RemoteTable), add.Text());
    // Both a null pointer and an unregistered function give an empty text, not an error.
    EXPECT_EQ(MxLocalImplementations::ReverseRemoteLookup(nullptr), "");
    EXPECT_EQ(MxLocalImplementations::ReverseRemoteLookup(&NeverRegistered), "");
}

TEST_F(MxTransportTest, ResolveThroughDirectAndOtherTransports)
{
    const MxSignature add(kMxSigMethod, "Resolve::Add", false);
    MxLocalImplementations::Register(add, &LocalAdd, &RemoteAdd);
    MxLocalImplementations::Register(MxSignature(kMxSigMethod, "Resolve::Fails", false), &LocalAdd, &RemoteFails);
    MxLocalImplementations::Register(MxSignature(kMxSigMethod, "Resolve::Throws", false), &LocalAdd, &RemoteThrows);
    const MxUID self = *MxComputeLocalModuleRef();
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct);
        // b serves this module's implementations: its local module is ours.
        auto [a, b] = Connect(direct, 5, 0);
        MxModule* self_module = MxModule::FindModule(self);

        MxStubResolution resolution;
        ASSERT_EQ(MxModule::Resolve(resolution, add, nullptr), 0);
        EXPECT_EQ(resolution.module, self_module);
        EXPECT_EQ(resolution.direct, direct);
        // A direct transport yields the local function, to be called in place; any other yields
        // the remote one, whose address goes into a call request.
        EXPECT_EQ(resolution.target, direct ? reinterpret_cast<uint64_t>(&LocalAdd) : reinterpret_cast<uint64_t>(&RemoteAdd));
        // The module keeps track of the resolution, which is how it can clear it later when its
        // transports are gone.
        EXPECT_EQ(self_module->ResolutionCount(), 1);
        MxStubResolution unknown;
        EXPECT_EQ(MxModule::Resolve(unknown, MxSignature(kMxSigMethod, "Resolve::None", false), self_module),
                  kMxErrNotFound);
        // A failed lookup leaves the resolution unattached.
        EXPECT_EQ(unknown.module, nullptr);

        // A call message through the module's transport.
        TSerAtom request(kMxTagCallRequest);
        request.AppendChild(MxSerializeUID(self));
        request.AppendChild(Int64(static_cast<int64_t>(reinterpret_cast<uint64_t>(&RemoteAdd))));
        request.AppendChild(Int32(2)).AppendChild(Int32(3));
        TSerAtom answer;
        ASSERT_EQ(self_module->IssueQuery(answer, request.Ref(), kMxTagCallReply, nullptr), 0);
        EXPECT_EQ(TSerAtomReader(answer.Ref()).ReadInt32(), 5);

        // Builds a call without arguments, which is enough for implementations that fail or throw
        // before reading any.
        const auto callOf = [&](MxLocalImplementations::RemoteFunction f) {
            TSerAtom r(kMxTagCallRequest);
            r.AppendChild(MxSerializeUID(self));
            r.AppendChild(Int64(static_cast<int64_t>(reinterpret_cast<uint64_t>(f))));
            return r;
        };
        EXPECT_EQ(self_module->IssueQuery(answer, callOf(&RemoteFails).Ref(), kMxTagCallReply, nullptr), 42);
        try {
            // The exception crosses as a reply and is thrown again on this side with the same
            // type, code and text.
            self_module->IssueQuery(answer, callOf(&RemoteThrows).Ref(), kMxTagCallReply, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const MxGenericException& e) {
            EXPECT_EQ(e.GetCode(), 7);
            EXPECT_STREQ(e.what(), "x");
        }

        // The last transport leaving clears the resolutions.
        EXPECT_TRUE(a->BringOffline(0));
        // Both ends serve this same module, so it had two transports; with one left, the
        // resolution still holds.
        EXPECT_EQ(resolution.module, self_module);
        EXPECT_TRUE(b->BringOffline(0));
        // The resolution object itself lives on and is only reset, so whoever holds it sees a null
        // module and a zero target and not a stale address.
        EXPECT_EQ(resolution.module, nullptr);
        EXPECT_EQ(resolution.target, 0u);
        // Destroys this round's pair, so the next round resolves through its own transports.
        transports.clear();
    }
}

TEST_F(MxTransportTest, MakeLookupAnswersWithTheOldestModule)
{
    const MxSignature add(kMxSigMethod, "Oldest::Add", false);
    MxLocalImplementations::Register(add, &LocalAdd, &RemoteAdd);
    // Created ahead of Uid(8) so that it is the older of the two.
    MxModule* older = MxModule::FindOrCreateModule(*MxComputeLocalModuleRef());
    MxModule::FindOrCreateModule(Uid(8));  // newer, without transports: its query fails
    Connect(true, 5, 0);
    uint64_t l = 0, r = 0;
    MxModule* module = nullptr;
    bool direct = false;
    // Succeeds although the query to the newer module fails: one failing module does not spoil the
    // lookup.
    ASSERT_EQ(MxModule::MakeLookup(add, l, r, module, &direct), 0);
    EXPECT_EQ(module, older);
    EXPECT_TRUE(direct);
    // The count that holds back purging must be back at zero once the lookup is over.
    EXPECT_EQ(MxModule::sInhibitPurging.load(), 0);
}

}  // namespace
