// One tick of the control-surface level sender with 9, 32 and 100 channels, every level moving
// so that every tick sends, beside nlohmann::json::dump of the same notification.
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "config-manager/tests/FakeAudioEngine.h"
#include "control-surface/NVTSPadlumeCommunicationService.h"
#include "control-surface/tests/WsTestClient.h"
#include "device-support/NVTSSharedNames.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>

#include <chrono>
#include <memory>
#include <thread>
#include <string>

namespace {

using namespace NVTSSharedNames;

// Levels that move by more than the sender's step on every query.
class MovingLevelsEngine : public FakeAudioEngine {
public:
    explicit MovingLevelsEngine(Journal& journal) : FakeAudioEngine(journal) {}
    void GetCombinedSoundLevelsOfInputs(const std::set<std::string>&, const std::string&, double& left,
                                        double& right) const override
    {
        left = right = Next();
    }
    void GetCurrentOutputSoundLevel(const std::string&, double& left, double& right) const override
    {
        left = right = Next();
    }

private:
    // Steps through 0.02, 0.04 and so on to 0.98, then 0 and round again. Neighbouring queries
    // therefore differ by 0.02, or by 0.98 at the wrap.
    double Next() const
    {
        mStep = (mStep + 1) % 50;
        return 0.02 * mStep;
    }
    // Mutable because the overridden queries are const. Input and output queries advance this same
    // step.
    mutable int mStep = 0;
};

// The application object keeps references to argc and argv, so they are static and outlive this
// call. It is created once and never deleted, and later fixtures reuse it.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "control-surface-bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// Sets up a complete service with the requested number of channels and one connected client, so
// that a tick has somebody to send to.
struct Fixture {
    explicit Fixture(int groups)
    {
        EnsureApplication();
        for (const char* mix : {kMixIDMonitor, kMixIDStream})
            engine->AddMixer(mix);
        auto configuration = manager->GetActiveConfiguration();
        configuration->insertOutput("hp", "Headphones", NVTSEngineItemTypeSystemDevice, kMixIDMonitor,
                                    NVTSAudioOutputTerminalTypeHeadphones, 0);
        configuration->insertOutput("stream", "Stream", NVTSEngineItemTypeVirtualDevice, kMixIDStream,
                                    NVTSAudioOutputTerminalTypeSpeaker, 1);
        for (int i = 0; i < groups; ++i) {
            // With 9 groups the identifiers run from channel-0 to channel-8, and each group holds
            // a single application input named after it, such as app.channel-0.
            const std::string id = "channel-" + std::to_string(i);
            auto group = std::make_shared<NVTSInputConfigurationGroup>(id, id);
            group->AddInput(std::make_shared<NVTSInputConfiguration>("app." + id, id, NVTSEngineItemTypeApplicationAudio));
            configuration->insertInput(group, configuration->getInputCount());
        }
        service = std::make_unique<NVTSPadlumeCommunicationService>(manager, nullptr);
        service->releaseNotificationTimer();
        service->Start(29300, true);
        // The port reads 0 until the service listens, so connecting waits for a real value.
        while (service->GetListeningPort() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        client.Connect(service->GetListeningPort());
        // A finished connect on the client's side does not yet mean that the service has counted
        // it. Waiting here keeps the first timed tick from running without a receiver.
        while (service->GetClientCount() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Takes messages with a zero timeout until none is waiting, so it empties the backlog without
    // blocking for new ones.
    void Drain()
    {
        while (client.Receive(std::chrono::milliseconds(0)))
            ;
    }

    // The order of these members matters: the engine is built on the journal and the manager on
    // the engine. Destruction runs in reverse, so the client goes first and then the service,
    // before this fixture lets go of the manager they work with.
    Journal journal;
    std::shared_ptr<MovingLevelsEngine> engine = std::make_shared<MovingLevelsEngine>(journal);
    std::shared_ptr<NVTSEngineConfigurationManager> manager = std::make_shared<NVTSEngineConfigurationManager>(engine);
    std::unique_ptr<NVTSPadlumeCommunicationService> service;
    WsTestClient client;
};

void BM_LevelTick(benchmark::State& state)
{
    Fixture fixture(int(state.range(0)));
    int64_t ticks = 0;
    for (auto _ : state) {
        // Called directly on the benchmark's thread, which makes one iteration exactly one tick.
        fixture.service->levelMeterNotificationTimer();
        // After ticks 64, 128 and so on the client's backlog is emptied with the clock paused.
        // Unread messages then can't pile up over a long run, and reading them doesn't count as
        // tick time.
        if (++ticks % 64 == 0) {
            state.PauseTiming();
            fixture.Drain();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(ticks);
    fixture.service->Stop();
}
// The argument is the number of input groups the fixture creates. The dump benchmark below uses
// the same three sizes, so the results can be compared pair by pair.
BENCHMARK(BM_LevelTick)->Arg(9)->Arg(32)->Arg(100);

// The serialisation alone: the params a tick with that many channels sends.
void BM_DumpOfTheSameParams(benchmark::State& state)
{
    // Starts as JSON null: the first access by key turns it into an object, and the first
    // push_back turns mixerList into an array.
    nlohmann::json params;
    for (int i = 0; i < state.range(0); ++i) {
        params["mixerList"].push_back({{"identifier", "channel-" + std::to_string(i)},
                                       {"localMixer", {{"levelLeft", 0.42}, {"levelRight", 0.42}}},
                                       {"streamMixer", {{"levelLeft", 0.42}, {"levelRight", 0.42}}}});
    }
    params["identifier"] = "hp";
    params["localMixer"] = {{"levelLeft", 0.5}, {"levelRight", 0.5}};
    params["streamMixer"] = {{"levelLeft", 0.5}, {"levelRight", 0.5}};
    // Built once outside the loop, so that the timed part is the dump, including the string it
    // returns, and not the assembly of the tree.
    const nlohmann::json notification = {{"jsonrpc", "2.0"}, {"method", "realTimeChanges"}, {"params", params}};
    for (auto _ : state)
        benchmark::DoNotOptimize(notification.dump());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DumpOfTheSameParams)->Arg(9)->Arg(32)->Arg(100);

}  // namespace
