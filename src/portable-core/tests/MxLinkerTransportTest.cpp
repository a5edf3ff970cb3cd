/*
 * Connects this program to a second module loaded from a library, which has its own Mx runtime,
 * and drives the entry point they talk through. The first test opens a transport, resolves and
 * calls a method of the peer, sends queries, and then checks that closing the opening end also
 * removes the answering one. The other tests call this program's own MxEntryPoint by hand, to
 * reach refusals and failures that a proper transport would not produce.
 */
#include "portable-core/mx/MxGenericException.h"
#include "portable-core/mx/MxLinkerTransport.h"
#include "portable-core/mx/MxModule.h"
#include "portable-core/mx/MxRuntimeServices.h"
#include "portable-core/mx/MxSignature.h"
#include "portable-core/mx/MxStubResolution.h"
#include "portable-core/mx/TSerAtom.h"
#include "portable-core/mx/TSerAtomReader.h"
#include "portable-core/tests/SourceTree.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

struct Peer {
    Peer()
    {
        handle = dlopen(PathFromProgram(MX_PEER_LIBRARY).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);  // its statics live on, as a module's do
        EXPECT_NE(handle, nullptr) << dlerror();
        // The program has an MxEntryPoint too; asking through the handle gives the library's own.
        entryPoint = reinterpret_cast<MxEntryPointFunction>(dlsym(handle, "MxEntryPoint"));
        module = reinterpret_cast<void (*)(MxUID*, int32_t*)>(dlsym(handle, "MxPeerModule"));
        transportsTo = reinterpret_cast<int32_t (*)(const MxUID*)>(dlsym(handle, "MxPeerTransportsTo"));
    }
    ~Peer() { dlclose(handle); }
    MxUID Uid() const
    {
        MxUID uid{};
        // The peer's function writes through both pointers, so the second needs a target although
        // its value is not used.
        int32_t unused = 0;
        module(&uid, &unused);
        return uid;
    }

    void* handle = nullptr;
    MxEntryPointFunction entryPoint = nullptr;
    void (*module)(MxUID*, int32_t*) = nullptr;
    int32_t (*transportsTo)(const MxUID*) = nullptr;
};

TEST(MxLinkerTransport, ModulesOfOneProcessConnectAndCallDirectly)
{
    Peer peer;
    ASSERT_NE(peer.entryPoint, nullptr);
    const MxUID peerUid = peer.Uid();
    const MxUID self = *MxComputeLocalModuleRef();
    ASSERT_FALSE(peerUid == self);  // its own runtime, its own module

    MxModuleList local;
    MxTransport::DefaultModuleList(local);
    auto* opening = new MxLinkerTransport(peer.entryPoint, local);
    // The list still belongs to the caller after the transport has been built from it, so it is
    // cleared here.
    MxClearModuleList(local);
    EXPECT_EQ(opening->State(), 0);
    EXPECT_TRUE(opening->IsDirect());
    MxModuleList remote;
    opening->GetRemoteModules(remote);
    ASSERT_EQ(remote.Count(), 1);
    EXPECT_EQ(remote.First()->GetUID(), peerUid);
    EXPECT_EQ(remote.First()->distance, 5);
    MxClearModuleList(remote);
    // The answering end is online at the peer, holding this module at distance 5.
    EXPECT_EQ(peer.transportsTo(&self), 1);

    // A method of the peer resolves to a direct call of its local function.
    MxStubResolution resolution;
    ASSERT_EQ(MxModule::Resolve(resolution, MxSignature(kMxSigMethod, "Peer::Twice", false), nullptr), 0);
    EXPECT_TRUE(resolution.direct);
    EXPECT_EQ(resolution.module->GetUID(), peerUid);
    // The target has no type of its own; the cast must match the function the peer registered,
    // which takes and returns an int.
    const auto twice = reinterpret_cast<int (*)(int)>(resolution.target);
    EXPECT_EQ(twice(21), 42);

    // The peer's reply blocks (made by our allocator through the atom spec) become our answers.
    TSerAtom lookup(kMxTagLookupRequest);
    lookup.AppendChild(MxSerializeUID(peerUid));
    lookup.AppendChild(TSerAtom::MakeText("Peer::Twice"));
    for (int i = 0; i < 3; ++i) {
        TSerAtom answer;
        // A query has to be made between Engage and Disengage, and only if Engage succeeded.
        ASSERT_EQ(opening->Engage(), true);
        EXPECT_EQ(opening->MakeQuery(answer, lookup.Ref(), kMxTagLookupReply), 0);
        opening->Disengage();
        // An answer that is not inline keeps its data in a separate block, so each round also
        // releases one when the answer goes out of scope.
        EXPECT_FALSE(answer.IsInline());
        EXPECT_EQ(TSerAtomReader(answer.Ref()).ReadUID(), peerUid);
    }

    // Destroying the opening end destroys the answering end.
    delete opening;
    EXPECT_EQ(peer.transportsTo(&self), 0);
    // The peer's module object stays findable without any transport.
    EXPECT_EQ(MxModule::FindModule(peerUid)->TransportCount(), 0);
    // The resolution outlives the connection, and its module pointer is cleared so that the old
    // target can be recognised as stale.
    EXPECT_EQ(resolution.module, nullptr);
}

TEST(MxLinkerTransport, EntryPointRefusesCallsWithoutTheirSpec)
{
    EXPECT_EQ(MxEntryPoint(nullptr, nullptr, nullptr), -1);
    int dummy = 0;
    // The dummy is neither a transport nor an atom, so the call must be refused for its null spec
    // before either pointer is used.
    EXPECT_EQ(MxEntryPoint(reinterpret_cast<__mxLTRef*>(&dummy), nullptr, reinterpret_cast<const __serBlock*>(&dummy)), -1);
}

int32_t NeverCalled(__mxLTRef*, MxExternalAtomSpec*, const __serBlock*)
{
    ADD_FAILURE() << "the answering end called back";
    return -1;
}

// The entry point tells its uses apart by which arguments are null: a spec alone connects, all
// three deliver a request, and a transport alone disconnects.
TEST(MxLinkerTransport, DeliverWithoutAReplyBlockIsATransportError)
{
    MxExternalAtomSpec record;
    record.cookie = reinterpret_cast<__mxLTRef*>(&record);
    // When connecting, the record carries the opener's reference in cookie and its entry point in
    // allocate, hence the cast to another function type. The answering end comes back in block.
    record.allocate = reinterpret_cast<__serBlock* (*)(__mxLTRef*, int32_t)>(reinterpret_cast<void (*)()>(&NeverCalled));
    ASSERT_EQ(MxEntryPoint(nullptr, &record, nullptr), 0);
    __mxLTRef* answering = reinterpret_cast<__mxLTRef*>(record.block);
    ASSERT_NE(answering, nullptr);

    MxExternalAtomSpec spec;
    // Allocation fails on purpose, so the reply has nowhere to go; the call reports that and
    // leaves the spec empty.
    spec.allocate = [](__mxLTRef*, int32_t) -> __serBlock* { return nullptr; };
    const TSerAtom request(kMxTagBeginReply);  // answered with an error reply
    EXPECT_EQ(MxEntryPoint(answering, &spec, reinterpret_cast<const __serBlock*>(request.Data())), kMxErrTransportState);
    EXPECT_EQ(spec.block, nullptr);
    EXPECT_EQ(spec.size, 0);
    // Disconnect destroys it without calling back.
    EXPECT_EQ(MxEntryPoint(answering, nullptr, nullptr), 0);
}

}  // namespace
