/*
 * Exercises the life of a pipeline inside the manager: initialisation and failure, sources, audio
 * selection, settings changes, outputs and destruction. A small subclass fills in the virtual
 * hooks and counts their calls, so a test can see when the base class runs them. The fixture adds
 * a fresh pipeline to the manager, but each test initialises it itself. Many checks ask whether a
 * unit is still in the manager's active list, because leaving the pipeline and leaving the manager
 * are separate steps. Pipelines that a test makes itself must be shut down before the fixture
 * takes the manager down.
 */
#include "av-engine/NVAVPipeline.h"
#include "av-engine/NVAVProcessor.h"
#include "av-engine/tests/ManagerTestUnits.h"

using namespace testunits;

namespace {

struct TestPipeline : NVAVPipeline {
    TestPipeline() : NVAVPipeline(1, nullptr) {}
    // Fails on request, which lets a test reach the clean-up path that runs after the base class
    // has already made its processor.
    NVAVResult InitInternal() override { return failInit ? NVAVResult::ErrInvalidState : NVAVResult::Ok; }
    NVAVResult ConfigureAudioMixerRouting() override
    {
        ++routings;
        return NVAVResult::Ok;
    }
    void UpdateConfigurationInternal(NVAVEngineSettings) override
    {
        ++updates;
        // Taken inside the hook because the pause is over by the time NotifySettingsChanged
        // returns.
        stateDuringUpdate = GetUnitState();
    }
    bool failInit = false;
    int routings = 0;
    int updates = 0;
    NVAVUnitState stateDuringUpdate = NVAVUnitStateUninitialized;
};

struct PipelineReceiver : NVAVUnit, NVAVUnitPushInterface {
    PipelineReceiver() : NVAVUnit("receiver", nullptr, 0, 0) {}
    bool AcceptsVideo() const override { return false; }
    bool AcceptsAudio() const override { return true; }
    NVAVResult SendAudioFrame(std::shared_ptr<NVAVAudioBuffer>) override { return NVAVResult::Ok; }
};

class PipelineTest : public ManagerFixture {
protected:
    void SetUp() override
    {
        ManagerFixture::SetUp();
        pipeline = std::make_shared<TestPipeline>();
        manager->AddPipeline(pipeline);
    }
    void TearDown() override
    {
        // Runs before the base TearDown so that the pipeline shuts down while the manager still
        // exists. Deinit is also called here after a failed initialisation, so it has to accept
        // that state.
        pipeline->Deinit();
        pipeline.reset();
        ManagerFixture::TearDown();
    }
    // Compares pointers, not IDs or names, so it finds this very unit and not a similar one.
    bool Registered(const std::shared_ptr<NVAVUnit>& unit)
    {
        for (const auto& active : manager->GetActiveUnitList())
            if (active == unit)
                return true;
        return false;
    }
    // Usage and path tell the sources apart. A descriptor built again from the same values finds
    // the source that an earlier one added, so tests need not keep the first.
    NVAVSourceDescriptor Descriptor(int32_t usage, const std::string& path)
    {
        NVAVSourceDescriptor descriptor;
        descriptor.sourceType = static_cast<NVAVSourceType>(7);
        descriptor.usage = usage;
        descriptor.devicePath = path;
        return descriptor;
    }
    std::shared_ptr<TestPipeline> pipeline;
};

TEST_F(PipelineTest, InitialisesPausedOrRunningAndRefusesUninitialized)
{
    ASSERT_EQ(pipeline->InitPipeline(true), NVAVResult::Ok);
    EXPECT_EQ(pipeline->GetUnitState(), NVAVUnitStatePaused);
    // Holding this shared_ptr keeps the processor alive after Deinit, so its stopped threads and
    // its removal from the manager can still be checked.
    auto processor = pipeline->GetProcessor();
    ASSERT_TRUE(processor);
    EXPECT_TRUE(processor->IsRunningThreads());
    EXPECT_TRUE(processor->IsOwnedBy(*pipeline));
    EXPECT_EQ(pipeline->SetUnitState(NVAVUnitStateUninitialized), NVAVResult::ErrUnknown);
    EXPECT_EQ(pipeline->GetUnitState(), NVAVUnitStatePaused);
    EXPECT_EQ(pipeline->SetUnitState(NVAVUnitStateRunning), NVAVResult::Ok);
    EXPECT_EQ(processor->GetUnitState(), NVAVUnitStateRunning);

    pipeline->Deinit();
    EXPECT_FALSE(pipeline->GetProcessor());
    EXPECT_FALSE(processor->IsRunningThreads());
    EXPECT_FALSE(Registered(processor));

    ASSERT_EQ(pipeline->Init(), NVAVResult::Ok);
    EXPECT_EQ(pipeline->GetUnitState(), NVAVUnitStateRunning);
}

TEST_F(PipelineTest, FailingInitInternalRemovesItsProcessor)
{
    pipeline->failInit = true;
    EXPECT_EQ(pipeline->InitPipeline(false), NVAVResult::ErrInvalidState);
    EXPECT_FALSE(pipeline->IsInitialized());
    EXPECT_FALSE(pipeline->GetProcessor());
    // The pipeline no longer gives out the processor, so the whole active list is searched by type
    // to show that none stayed registered.
    for (const auto& unit : manager->GetActiveUnitList())
        EXPECT_EQ(dynamic_cast<NVAVProcessor*>(unit.get()), nullptr);
}

TEST_F(PipelineTest, SourcesAndAudioSelection)
{
    ASSERT_EQ(pipeline->InitPipeline(true), NVAVResult::Ok);
    auto receiver = std::make_shared<PipelineReceiver>();
    manager->AddSink(receiver);
    EXPECT_EQ(pipeline->SelectDefaultAudio(receiver->GetObjectID()), NVAVResult::ErrNotFound);
    EXPECT_EQ(count("No main source found", eDbgPrintLevelError), 1);

    NVAVSourceDescriptor unmade;  // a kind the platform factory does not make
    unmade.sourceType = kNVAVSourceTypeAudioDeviceDefault;
    unmade.usage = 1;
    EXPECT_FALSE(pipeline->AddSource(unmade));
    EXPECT_EQ(count("NVAVManager::GetNVAVManager()->GetSource(3) FAILED", eDbgPrintLevelWarning), 1);

    auto main = pipeline->AddSource(Descriptor(1, "main"));
    auto other = pipeline->AddSource(Descriptor(2, "other"));
    ASSERT_TRUE(main);
    ASSERT_TRUE(other);
    EXPECT_EQ(pipeline->GetProcessor()->GetSourceCount(), 2u);
    EXPECT_FALSE(pipeline->GetHasWorkingSource());
    std::shared_ptr<NVAVSource> found;
    ASSERT_EQ(pipeline->GetMainSource(found), NVAVResult::Ok);
    EXPECT_EQ(found, main);

    ASSERT_EQ(pipeline->SelectDefaultAudio(receiver->GetObjectID()), NVAVResult::Ok);
    auto routed = pipeline->GetAudioRouting(receiver->GetObjectID());
    ASSERT_EQ(routed.size(), 1u);
    EXPECT_EQ(routed[0].identifier, main->GetObjectID());

    // Deinitialising stops the source but leaves it registered with the manager; only RemoveSource
    // takes it out of the active list and the processor's count.
    pipeline->DeinitSource(Descriptor(2, "other"));
    EXPECT_FALSE(other->IsInitialized());
    EXPECT_TRUE(Registered(other));
    pipeline->RemoveSource(Descriptor(2, "other"));
    EXPECT_FALSE(Registered(other));
    EXPECT_EQ(pipeline->GetProcessor()->GetSourceCount(), 1u);
}

TEST_F(PipelineTest, SettingsUpdatesCompareWithTheLastApplied)
{
    ASSERT_EQ(pipeline->InitPipeline(false), NVAVResult::Ok);
    NVAVEngineSettings settings = manager->GetEngineSettings();
    pipeline->NotifySettingsChanged(settings);
    EXPECT_EQ(pipeline->updates, 1) << "the first settings always apply";
    pipeline->NotifySettingsChanged(settings);
    EXPECT_EQ(pipeline->updates, 1) << "equal settings do nothing";

    settings.processorAdditionalDelayMs = 35;
    pipeline->NotifySettingsChanged(settings);
    EXPECT_EQ(pipeline->updates, 2);
    // The change is applied between a pause and a resume: the hook saw Paused, and the pipeline is
    // Running again afterwards.
    EXPECT_EQ(pipeline->stateDuringUpdate, NVAVUnitStatePaused);
    EXPECT_EQ(pipeline->GetUnitState(), NVAVUnitStateRunning);

    // Applied once, the same settings again change nothing.
    pipeline->NotifySettingsChanged(settings);
    EXPECT_EQ(pipeline->updates, 2);
    EXPECT_FALSE(pipeline->CheckSettingsForPauseState(settings));
}

TEST_F(PipelineTest, CastlaneOutputsAndTheirHandOverToAnotherPipeline)
{
    ASSERT_EQ(pipeline->InitPipeline(false), NVAVResult::Ok);
    // No factory builds the outputs here: both fail, the routing is still configured.
    EXPECT_EQ(pipeline->AddCastlaneNDIOutput(), NVAVResult::ErrUnknownUnit);
    // Routing is configured after a failed add and after a failed remove as well, so the counter
    // reaches 2 although no output ever existed.
    EXPECT_EQ(pipeline->routings, 1);
    EXPECT_EQ(pipeline->RemoveCastlaneNDIOutput(), NVAVResult::ErrNotFound);
    EXPECT_EQ(pipeline->routings, 2);

    SetPlatformSinkMaker([](const NVAVSinkConfig& config) -> std::shared_ptr<NVAVSink> {
        return config.sinkType == 8 || config.sinkType == 9 ? std::make_shared<Sink>(config) : nullptr;
    });
    ASSERT_EQ(pipeline->AddCastlaneNDIOutput(), NVAVResult::Ok);
    ASSERT_EQ(pipeline->AddCastlaneIPCOutput(), NVAVResult::Ok);
    EXPECT_TRUE(pipeline->HasCastlaneNDIOutput());
    EXPECT_TRUE(pipeline->HasCastlaneIPCOutput());
    EXPECT_EQ(pipeline->GetProcessor()->GetReceiverCount(), 2u);

    // Handed to another pipeline: the same sink keeps running and stays registered.
    auto other = std::make_shared<TestPipeline>();
    manager->AddPipeline(other);
    ASSERT_EQ(other->InitPipeline(false), NVAVResult::Ok);
    const int routingsBefore = pipeline->routings;
    // Taking the sink out drops the receiver count from 2 to 1 and configures the routing once,
    // but neither stops nor unregisters the sink. That is why the other pipeline can go on with it
    // without a new initialisation.
    auto moved = pipeline->GetAndRemoveCastlaneSink(true);
    ASSERT_TRUE(moved);
    EXPECT_EQ(pipeline->routings, routingsBefore + 1);
    EXPECT_EQ(pipeline->GetProcessor()->GetReceiverCount(), 1u);
    EXPECT_TRUE(Registered(moved));
    EXPECT_EQ(other->AddExistingCastlaneSink(nullptr), NVAVResult::ErrNullPointer);
    EXPECT_EQ(other->AddExistingCastlaneSink(moved), NVAVResult::Ok);
    EXPECT_EQ(other->GetProcessor()->GetReceiverCount(), 1u);
    EXPECT_EQ(moved->GetUnitState(), NVAVUnitStateRunning);
    EXPECT_TRUE(moved->IsInitialized());
    EXPECT_TRUE(Registered(moved));
    EXPECT_FALSE(pipeline->GetAndRemoveCastlaneSink(false) == nullptr);

    // Removing on an uninitialised pipeline: the NDI output configures no routing, IPC does.
    auto third = std::make_shared<TestPipeline>();
    manager->AddPipeline(third);
    ASSERT_EQ(third->InitPipeline(false), NVAVResult::Ok);
    ASSERT_EQ(third->AddCastlaneNDIOutput(), NVAVResult::Ok);
    ASSERT_EQ(third->AddCastlaneIPCOutput(), NVAVResult::Ok);
    // Overwrites only the stored state, without Deinit, so both outputs are still attached while
    // the pipeline reports itself uninitialised.
    third->StoreUnitState(NVAVUnitStateUninitialized);
    const int thirdRoutings = third->routings;
    EXPECT_EQ(third->RemoveCastlaneNDIOutput(), NVAVResult::Ok);
    EXPECT_EQ(third->routings, thirdRoutings);
    EXPECT_EQ(third->RemoveCastlaneIPCOutput(), NVAVResult::Ok);
    EXPECT_EQ(third->routings, thirdRoutings + 1);
    third->Deinit();
    other->Deinit();
}

TEST_F(PipelineTest, DestroyedWhileInitialisedDeinitialisesOnce)
{
    // Never added to the manager, so this is the only owner and reset() runs the destructor at
    // once. The processor is held separately to check it afterwards.
    auto own = std::make_shared<TestPipeline>();
    ASSERT_EQ(own->InitPipeline(false), NVAVResult::Ok);
    auto processor = own->GetProcessor();
    own.reset();
    EXPECT_EQ(count("Deinit called in destructor", eDbgPrintLevelWarning), 1);
    EXPECT_FALSE(processor->IsRunningThreads());
    EXPECT_FALSE(processor->IsInitialized());
    EXPECT_FALSE(Registered(processor));
}

}  // namespace
