// Calls between modules: a resolved direct stub against a plain function pointer, and a call
// round trip through a transport (request written, dispatched, answer read back).
#include "portable-core/mx/MxCoreTypes.h"
#include "portable-core/mx/MxLocalImplementations.h"
#include "portable-core/mx/MxModule.h"
#include "portable-core/mx/MxRuntimeServices.h"
#include "portable-core/mx/MxSignature.h"
#include "portable-core/mx/MxStubResolution.h"
#include "portable-core/mx/MxTransport.h"
#include "portable-core/mx/TSerAtom.h"
#include "portable-core/mx/TSerAtomReader.h"

#include <benchmark/benchmark.h>

namespace {

// Two ends in this process; a message to one end is served by the other at once.
class PairTransport : public MxTransport {
public:
    explicit PairTransport(bool direct) : MxTransport(direct, pthread_t{}) {}
    int32_t ForwardMessage(TSerAtom& answer, const TSerAtomRef& message) override
    {
        // The reply is built in a separate atom and moved over at the end, so answer stays
        // untouched while the peer is still reading message. The peer runs on the caller's thread,
        // which makes the whole exchange synchronous.
        TSerAtom reply;
        peer->ProcessMessage(reply, message);
        answer = std::move(reply);
        return 0;
    }
    // Not owned. It must be set before the first message, because ForwardMessage dereferences it
    // without a check.
    PairTransport* peer = nullptr;
};

// Kept out of line so that the direct benchmarks pay for a real call.
__attribute__((noinline)) int Twice(int value) { return value * 2; }
// The serialised form of Twice: it reads one 32-bit argument from the request and appends one
// 32-bit datum as the answer. The caller must write and read the same types in the same order.
int RemoteTwice(MxPackage& package)
{
    package.output->AppendChild(TSerAtom::MakeDatum(CSerDatumType::kInt32, Twice(package.reader.ReadInt32())));
    return 0;
}

struct Channel {
    explicit Channel(bool direct) : a(direct), b(direct)
    {
        // The static initialiser runs once per process, so the function is registered a single
        // time however many channels the benchmarks create.
        static const bool registered = [] {
            MxLocalImplementations::Register(MxSignature(kMxSigMethod, "Bench::Twice", false),
                                             reinterpret_cast<MxLocalImplementations::LocalFunction>(reinterpret_cast<void (*)()>(&Twice)),
                                             &RemoteTwice);
            return true;
        }();
        (void)registered;
        // Both ends are linked before Startup, so a message sent from then on already has a peer
        // to go to.
        a.peer = &b;
        b.peer = &a;
        MxModuleList local;
        MxTransport::DefaultModuleList(local);
        a.SetLocalModules(local);
        b.SetLocalModules(local);
        MxClearModuleList(local);
        a.Startup(5);
        // Resolved only after the channel is up. The direct benchmark then uses the direct flag
        // and target of the result, and the round trip its module and target.
        MxModule::Resolve(resolution, MxSignature(kMxSigMethod, "Bench::Twice", false), nullptr);
    }
    ~Channel()
    {
        // Both ends go offline in the destructor body, while both transports still exist. The
        // members are destroyed only afterwards.
        a.BringOffline(0);
        b.BringOffline(0);
    }
    PairTransport a;
    PairTransport b;
    MxStubResolution resolution;
};

void DirectStubCall(benchmark::State& state)
{
    Channel channel(true);
    int value = 1;
    for (auto _ : state) {
        // What a stub does once resolved: check, then call the target.
        if (channel.resolution.direct)
            value = reinterpret_cast<int (*)(int)>(channel.resolution.target)(value) & 0xFFFF;
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(DirectStubCall);

void PlainFunctionPointerCall(benchmark::State& state)
{
    // The pointer itself is volatile, so it is reloaded on each pass and the compiler cannot turn
    // the call into a direct one.
    int (*volatile function)(int) = &Twice;
    int value = 1;
    for (auto _ : state) {
        // The mask keeps the value at or below 65535, so doubling it cannot overflow an int.
        // Starting from 1 the value reaches 32768, then 0, and stays there, while the call is
        // still made on every pass.
        value = function(value) & 0xFFFF;
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(PlainFunctionPointerCall);

void CallRoundTripThroughTransport(benchmark::State& state)
{
    Channel channel(false);
    MxModule* module = channel.resolution.module;
    int32_t value = 1;
    for (auto _ : state) {
        // The request carries the module's UID, then the target as a 64-bit integer, then the
        // argument that RemoteTwice reads. Building it is part of the measured round trip.
        TSerAtom request(kMxTagCallRequest);
        request.AppendChild(MxSerializeUID(module->GetUID()));
        request.AppendChild(TSerAtom::MakeDatum(CSerDatumType::kInt64, static_cast<int64_t>(channel.resolution.target)));
        request.AppendChild(TSerAtom::MakeDatum(CSerDatumType::kInt32, value));
        TSerAtom answer;
        // Any non-zero result is a failure. SkipWithError only marks the run, so the break is
        // needed to leave the loop.
        if (module->IssueQuery(answer, request.Ref(), kMxTagCallReply, nullptr) != 0) {
            state.SkipWithError("call failed");
            break;
        }
        value = TSerAtomReader(answer.Ref()).ReadInt32() & 0xFFFF;
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(CallRoundTripThroughTransport);

}  // namespace
