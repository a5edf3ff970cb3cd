#include "portable-core/mx/MxCoreTypes.h"
#include "portable-core/mx/MxGenericException.h"
#include "portable-core/mx/MxLocalImplementations.h"
#include "portable-core/mx/MxModule.h"
#include "portable-core/mx/MxRemoteTransport.h"
#include "portable-core/mx/MxRuntimeServices.h"
#include "portable-core/mx/MxSignature.h"
#include "portable-core/mx/MxStubResolution.h"
#include "portable-core/mx/TSerAtom.h"
#include "portable-core/mx/TSerAtomReader.h"
#include "portable-core/tests/MxTestUid.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Messages as bytes; a closed queue ends the receiver with kMxErrTransportState.
class Queue {
public:
    void Push(const TSerAtomRef& atom)
    {
        const std::lock_guard lock(m_mutex);
        m_items.emplace_back(atom.Header(), atom.Header() + atom.Size());
        m_ready.notify_all();
    }
    int32_t Pop(TSerAtom& atom)
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return !m_items.empty() || m_closed; });
        if (m_items.empty())
            return kMxErrTransportState;
        const std::vector<uint8_t> bytes = std::move(m_items.front());
        m_items.pop_front();
        const TSerAtomRef ref = TSerAtomRef::FromBuffer(bytes.data(), bytes.size());
        if (ref.IsNull())
            return kSerErrLayout;
        TSerAtom copy(ref.Tag());
        copy.AppendBytes(ref.Payload(), ref.Length());
        atom = std::move(copy);
        return 0;
    }
    void Close()
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
        m_ready.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::vector<uint8_t>> m_items;
    bool m_closed = false;
};

class QueueTransport : public MxRemoteTransport {
public:
    QueueTransport(pthread_t bound, Queue& out, Queue& in) : MxRemoteTransport(false, bound), m_out(out), m_in(in) {}
    ~QueueTransport() override { BringOffline(0); }
    int32_t TransmitMessage(const TSerAtomRef& message) override
    {
        m_out.Push(message);
        return 0;
    }
    int32_t ReceiveMessage(TSerAtom& message) override { return m_in.Pop(message); }

private:
    Queue& m_out;
    Queue& m_in;
};

using mxtest::Uid;

void* Local() { return nullptr; }
int RemoteSum(MxPackage& package)
{
    int32_t sum = 0;
    while (package.reader.HasMore())
        sum += package.reader.ReadInt32();
    package.output->AppendChild(TSerAtom::MakeDatum(CSerDatumType::kInt32, sum));
    return 0;
}
int RemoteGeneric(MxPackage&) { throw MxGenericException(7, "x"); }
int RemoteStd(MxPackage&) { throw std::runtime_error("std"); }
int RemoteInt(MxPackage&) { throw 3; }
// Calls back into the caller's module while the call is in progress: the caller serves it.
int RemoteNested(MxPackage&)
{
    MxModule* caller = MxModule::FindModule(Uid(3));
    TSerAtom request(kMxTagLookupRequest);
    request.AppendChild(MxSerializeUID(Uid(3)));
    request.AppendChild(TSerAtom::MakeText("Remote::Sum"));
    TSerAtom answer;
    return caller->IssueQuery(answer, request.Ref(), kMxTagLookupReply, nullptr);
}

class MxRemoteTransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MxModule::CleanupModuleList();
        static bool registered = false;
        if (!registered) {
            registered = true;
            MxLocalImplementations::Register(MxSignature(kMxSigMethod, "Remote::Sum", false), &Local, &RemoteSum);
            MxLocalImplementations::Register(MxSignature(kMxSigMethod, "Remote::Generic", false), &Local, &RemoteGeneric);
            MxLocalImplementations::Register(MxSignature(kMxSigMethod, "Remote::Std", false), &Local, &RemoteStd);
            MxLocalImplementations::Register(MxSignature(kMxSigMethod, "Remote::Int", false), &Local, &RemoteInt);
            MxLocalImplementations::Register(MxSignature(kMxSigMethod, "Remote::Nested", false), &Local, &RemoteNested);
        }
    }
    void TearDown() override { MxModule::CleanupModuleList(); }

    // The server end serves this process's module on its own thread; the client end offers Uid(3).
    void Start(bool once = false)
    {
        std::promise<QueueTransport*> made;
        server = std::thread([this, once, &made] {
            QueueTransport transport(MxGetCurrentThreadRef(), toClient, toServer);
            MxModuleList local;
            MxTransport::DefaultModuleList(local);
            transport.SetLocalModules(local);
            MxClearModuleList(local);
            made.set_value(&transport);
            serverResult = transport.ServerLoop(once);
            served = true;
        });
        made.get_future().get();
        client = std::make_unique<QueueTransport>(pthread_t{}, toServer, toClient);
        MxModuleList local;
        local.Append(new MxModuleEntry(MxModuleSpec(Uid(3), "client"), 0));
        client->SetLocalModules(local);
        MxClearModuleList(local);
    }
    void Stop()
    {
        toServer.Close();
        server.join();
        client.reset();
    }

    // Calls as a stub does: resolve, start the call message, append the arguments, send; the
    // first result of the reply. Failures throw.
    int32_t Call(const char* text, std::vector<int32_t> arguments)
    {
        MxStubResolution resolution;
        const int32_t resolved = MxModule::Resolve(resolution, MxSignature(kMxSigMethod, text, false), nullptr);
        if (resolved != 0)
            MxStubResolution::ThrowUnresolvable(resolved);
        EXPECT_FALSE(resolution.direct);
        TSerAtom request;
        MxPackage package;
        package.output = &request;
        resolution.PrepRemoteCall(package);
        for (const int32_t a : arguments)
            request.AppendChild(TSerAtom::MakeDatum(CSerDatumType::kInt32, a));
        TSerAtom answer;
        MxPackage& reply = resolution.RemoteCall(answer, package);
        EXPECT_EQ(&reply, &package);
        EXPECT_EQ(answer.Tag(), kMxTagCallReply);
        return reply.reader.ReadInt32();
    }

    Queue toServer;
    Queue toClient;
    std::thread server;
    std::unique_ptr<QueueTransport> client;
    int32_t serverResult = 1;
    std::atomic<bool> served{false};
};

TEST_F(MxRemoteTransportTest, CallsAndExceptionsCross)
{
    Start();
    ASSERT_EQ(client->Startup(5), 0);
    EXPECT_EQ(Call("Remote::Sum", {1, 2, 39}), 42);

    struct Case {
        const char* text;
        int32_t code;
        const char* message;
    };
    for (const Case& c : {Case{"Remote::Generic", 7, "x"}, Case{"Remote::Std", -2, "std"}, Case{"Remote::Int", -1, ""},
                          // The server's nested lookup reaches the client, which serves it while
                          // it waits; the client cannot route it back (the only transport to its
                          // module is the server's, bound elsewhere): the call fails with that code.
                          Case{"Remote::Nested", kMxErrNoTransport, "MxError"},
                          Case{"Remote::Missing", kMxErrNotFound, "unresolvable stub"}}) {
        try {
            Call(c.text, {});
            ADD_FAILURE() << c.text << " did not throw";
        } catch (const MxGenericException& e) {
            EXPECT_EQ(e.GetCode(), c.code) << c.text;
            EXPECT_STREQ(e.what(), c.message) << c.text;
        }
    }
    Stop();
    EXPECT_EQ(serverResult, kMxErrTransportState);
}

// The call message replaces whatever the output held: 'Qcal', the module's UID, the target.
// A stub whose transport went away has no module left and cannot call.
TEST_F(MxRemoteTransportTest, CallMessageAndVacatedStub)
{
    Start();
    ASSERT_EQ(client->Startup(5), 0);
    MxStubResolution resolution;
    ASSERT_EQ(MxModule::Resolve(resolution, MxSignature(kMxSigMethod, "Remote::Sum", false), nullptr), 0);
    TSerAtom request(kMxTagLookupRequest);
    request.AppendChild(TSerAtom::MakeText("left over"));
    MxPackage package;
    package.output = &request;
    resolution.PrepRemoteCall(package);
    EXPECT_EQ(request.Tag(), kMxTagCallRequest);
    const TSerAtomReader reader(request.Ref());
    EXPECT_EQ(reader.ReadUID(), resolution.module->GetUID());
    EXPECT_EQ(static_cast<uint64_t>(reader.ReadInt64()), resolution.target);
    EXPECT_FALSE(reader.HasMore());

    Stop();
    EXPECT_EQ(resolution.module, nullptr);
    TSerAtom answer;
    for (const bool prepare : {true, false}) {
        try {
            if (prepare)
                resolution.PrepRemoteCall(package);
            else
                resolution.RemoteCall(answer, package);
            ADD_FAILURE() << "a vacated stub called";
        } catch (const MxGenericException& e) {
            EXPECT_EQ(e.GetCode(), kMxErrNotFound);
            EXPECT_STREQ(e.what(), "unresolvable stub");
        }
    }
}

TEST_F(MxRemoteTransportTest, ServerLoopOnceServesOneRequest)
{
    Start(true);
    TSerAtom answer;
    // The handshake request is served; the loop ends before the begin request.
    const TSerAtom begin(kMxTagBeginRequest);
    TSerAtom hsk(kMxTagHandshakeRequest);
    hsk.AppendChild(TSerAtom::MakeDatum(CSerDatumType::kInt32, int32_t{1}));
    hsk.AppendChild(TSerAtom::MakeDatum(CSerDatumType::kInt32, int32_t{5}));
    MxModuleList none;
    hsk.AppendChild(MxWriteModuleList(none));
    ASSERT_TRUE(client->Arbitrate());
    EXPECT_EQ(client->SendMessage(answer, hsk.Ref()), 0);
    client->Unarbitrate();
    EXPECT_EQ(answer.Tag(), kMxTagHandshakeReply);
    server.join();
    EXPECT_TRUE(served);
    EXPECT_EQ(serverResult, 0);
    client.reset();

    // Unbound, or on another thread: refused without receiving.
    QueueTransport unbound(pthread_t{}, toServer, toClient);
    EXPECT_EQ(unbound.ServerLoop(true), kMxErrTransportState);
    pthread_t other{};
    std::thread([&] { other = MxGetCurrentThreadRef(); }).join();
    QueueTransport elsewhere(other, toServer, toClient);
    EXPECT_EQ(elsewhere.ServerLoop(true), kMxErrTransportState);
}

}  // namespace
