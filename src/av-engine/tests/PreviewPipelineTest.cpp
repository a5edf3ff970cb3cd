// The manager's pipeline side and the preview pipeline, over small units registered through the
// platform factory hooks and the audio renderer on a simulated output device.
#include "ManagerTestUnits.h"

#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVAudioFormat.h"
#include "av-engine/NVAVPipelinePreview.h"
#include "av-engine/NVAVProcessor.h"
#include "av-engine/NVAVSinkAudioRendererAudioUnit.h"
#include "core-audio/AudioHardware.h"
#include "core-audio/Simulation.h"

#include <algorithm>

using namespace testunits;

namespace {

// The outputs and the video renderer with the properties the pipelines set on them.
struct OutputSink : NVAVSink {
    // The name is built from the sink type, so type 3 becomes "Output 3"; the unit removal test
    // looks for exactly that text in the log.
    explicit OutputSink(const NVAVSinkConfig& config)
        : NVAVSink("Output " + std::to_string(config.sinkType), GetMyObjectProperties(), config, 1)
    {
    }
    NVAVResult Init() override
    {
        // The state becomes Paused whatever InitSink returned, and the caller still gets
        // InitSink's own result.
        NVAVResult result = InitSink(PinTypePassthrough);
        StoreUnitState(NVAVUnitStatePaused);
        return result;
    }
    NVAVResult InputMediaBufferReceived(std::shared_ptr<NVAVUnitInputPin>, int32_t,
                                        std::shared_ptr<NVAVMediaBuffer>) override
    {
        // Buffers are dropped at once: the tests look at the routing and the properties of an
        // output, not at media arriving here.
        return NVAVResult::Ok;
    }
    bool AcceptsVideo() const override { return true; }
    bool AcceptsAudio() const override { return true; }
    using NVAVSink::UpdateObserver;
    // Declaring this overload would hide the others of the same name, hence the using line above.
    // It notes the key and does not pass the change on to the base class.
    void UpdateObserver(NVAVObjectID, NVAVPropertyKVPair pair, KVCProperty*) override
    {
        heard.push_back(std::string(pair.key));
    }

    // Builds the property table on the first call and returns the same one from then on. It starts
    // as a copy of the base sink's table, so the additions stay out of the base table and the
    // inherited properties remain reachable. The table is never deleted, so the pointer given to
    // the base constructor stays valid for every sink.
    static KVCMap* GetMyObjectProperties()
    {
        static KVCMap* const map = [] {
            auto* table = new KVCMap(*NVAVSink::GetMyObjectProperties());
            // The properties tie a key to a setter and a getter of this struct, so what a pipeline
            // sets by key lands in a plain field that a test can read directly.
            table->Add(new KVCBoolProperty<OutputSink>(kNVAVPropAutoSelectGPU, &OutputSink::SetGPU, &OutputSink::GetGPU));
            table->Add(new KVCSizeProperty<OutputSink>(kNVAVPropCastlaneMaximumResolution, &OutputSink::SetSize,
                                                       &OutputSink::GetSize));
            table->Add(new KVCDoubleProperty<OutputSink>(kNVAVPropCastlaneMaximumFrameRate, &OutputSink::SetFps,
                                                         &OutputSink::GetFps));
            table->Add(new KVCBoolProperty<OutputSink>(kNVAVPropCastlaneHasSource, &OutputSink::SetHasSource,
                                                       &OutputSink::GetHasSource));
            table->Add(new KVCStringProperty<OutputSink>(kNVAVPropCastlaneNoSignalBitmapPath, &OutputSink::SetNoSignal,
                                                         &OutputSink::GetNoSignal));
            table->Add(new KVCStringProperty<OutputSink>(kNVAVPropCastlaneNoSourceBitmapPath, &OutputSink::SetNoSource,
                                                         &OutputSink::GetNoSource));
            return table;
        }();
        return map;
    }
    void SetGPU(bool v) { gpu = v; }
    bool GetGPU() const { return gpu; }
    void SetSize(const NVCSizeInteger& v) { size = v; }
    NVCSizeInteger GetSize() const { return size; }
    void SetFps(double v) { fps = v; }
    double GetFps() const { return fps; }
    void SetHasSource(bool v) { hasSource = v; }
    bool GetHasSource() const { return hasSource; }
    void SetNoSignal(const std::string& v) { noSignal = v; }
    std::string GetNoSignal() const { return noSignal; }
    void SetNoSource(const std::string& v) { noSource = v; }
    std::string GetNoSource() const { return noSource; }

    // Starts as true, the opposite of what the preview is expected to set. A false seen later
    // therefore proves that the pipeline wrote it.
    bool gpu = true;
    NVCSizeInteger size{};
    double fps = 0;
    // True for the same reason: the check for false on the IPC output would mean nothing if the
    // field began as false.
    bool hasSource = true;
    std::string noSignal, noSource;
    // Keys in the order of arrival with duplicates kept, so that a test can count how often one
    // property was announced.
    std::vector<std::string> heard;
};

// A source of any type with a signal state; the live-commentary source (type 2) runs an audio
// converter like a device source does.
struct SignalSource : NVAVSource {
    // The device path is part of the name, which tells two sources of the same type apart: type 9
    // with path "capture" is named "Source 9 capture".
    explicit SignalSource(const NVAVSourceConfig& config)
        : NVAVSource("Source " + std::to_string(config.sourceType) + " " + config.devicePath, GetMyObjectProperties(),
                     config, 1)
    {
    }
    // The base class must be initialised before the converter is started, and a failure there
    // skips the converter. If the converter fails, its result replaces the good one. The state is
    // stored as Paused in either case.
    NVAVResult InitSource(NVAVPinType pinType) override
    {
        NVAVResult result = NVAVSource::InitSource(pinType);
        if (result.Succeeded() && GetSourceType() == kNVAVSourceTypeAudioDevice)
            result = StartAudioConverter();
        StoreUnitState(NVAVUnitStatePaused);
        return result;
    }
    bool HasVideo() const override { return false; }
    bool HasAudio() const override { return true; }
    void SetSignal(int64_t v) { signal = v; }
    int64_t GetSignal() const { return signal; }
    bool GetVRR() const { return vrr; }
    static KVCMap* GetMyObjectProperties()
    {
        static KVCMap* const map = [] {
            auto* table = new KVCMap(*NVAVSource::GetMyObjectProperties());
            table->Add(new KVCIntProperty<SignalSource>(kNVAVPropDeviceSignalState, &SignalSource::SetSignal,
                                                        &SignalSource::GetSignal));
            // Registered without a setter, so the property has a getter alone; a test flips the
            // vrr field itself.
            table->Add(new KVCBoolProperty<SignalSource>(kNVAVPropDeviceSignalIsVRR, nullptr, &SignalSource::GetVRR));
            return table;
        }();
        return map;
    }
    // Written through the signal state property, which has both a setter and a getter.
    int64_t signal = 0;
    bool vrr = false;
};

// Exists for its address alone. The tests hand that address over as the view and compare it later,
// so its type and value do not matter.
int gViewTarget = 0;
void* const kView = &gViewTarget;

// The default usage 1 is the one SourceOf(1) looks up as the main source; a test passes another
// usage, such as 3, for an additional source.
NVAVSourceSelector Selector(int32_t type, const std::string& path, int32_t usage = 1)
{
    NVAVSourceSelector selector;
    selector.deviceType = type;
    selector.usageType = usage;
    selector.devicePath = path;
    return selector;
}

// Sets up a manager whose sources and outputs are the units above and gives short lookups into the
// running preview. The lookups ask the manager anew at each call, so after a restart they return
// the new units while a pointer kept from before still names the old ones.
class PreviewPipelineTest : public ManagerFixture {
protected:
    void SetUp() override
    {
        ManagerFixture::SetUp();
        // The simulation is cleared first, so that a device left by an earlier test cannot become
        // the default output of this one.
        CoreAudioSimulation::reset();
        CoreAudioSimulation::useDrivenClock();
        speakers = CoreAudioSimulation::addDevice(CoreAudioSimulation::builtInSpeakers());
        // The output device has to exist and be the default before a test starts a preview,
        // because the audio renderer runs on it.
        CoreAudioSimulation::setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, speakers);
        // Makes sources of types 2, 7 and 9 and returns null for the rest. The failing preview
        // test relies on this: type 5 falls to the default case, and the start ends in
        // ErrNotFound.
        SetPlatformSourceMaker([](const NVAVSourceConfig& config) -> std::shared_ptr<NVAVSource> {
            switch (config.sourceType) {
            case 2: case 7: case 9: return std::make_shared<SignalSource>(config);
            default: return nullptr;
            }
        });
        SetOutputs(true);
    }
    void TearDown() override
    {
        // The pipelines are stopped while the manager and the simulated device are still there;
        // the base tear-down and the reset of the simulation follow.
        manager->StopCurrentPipelines();
        ManagerFixture::TearDown();
        CoreAudioSimulation::reset();
        // The clock choice is undone here because it belongs to the simulation as a whole and
        // would otherwise carry over into later tests.
        CoreAudioSimulation::useRealTime();
    }
    // Installs a new sink maker. The flag is captured by value because the maker is called long
    // after this function has returned. A later call affects sinks made from then on, not those
    // that already exist.
    void SetOutputs(bool castlane)
    {
        SetPlatformSinkMaker([castlane](const NVAVSinkConfig& config) -> std::shared_ptr<NVAVSink> {
            // Type 3 is always made, and types 8 and 9 just with the flag set; null for the others
            // leaves them without a unit from this maker.
            if (config.sinkType == 3 || (castlane && (config.sinkType == 8 || config.sinkType == 9)))
                return std::make_shared<OutputSink>(config);
            return nullptr;
        });
    }
    // Null when no preview exists, so a test asserts the result before it uses it.
    std::shared_ptr<NVAVPipelinePreview> Preview()
    {
        return std::dynamic_pointer_cast<NVAVPipelinePreview>(manager->GetPreviewPipeline());
    }
    // The result code is ignored because the pointer tells enough: it is null when nothing was
    // found or when the sink is not a T. Sinks that are not OutputSinks, such as the preview sink,
    // must be asked for as NVAVSink or their own class.
    template <class T = OutputSink>
    std::shared_ptr<T> SinkOf(NVAVSinkType type)
    {
        std::shared_ptr<NVAVSink> sink;
        manager->FindSink(type, sink, manager->GetPreviewPipeline(), "");
        return std::dynamic_pointer_cast<T>(sink);
    }
    std::shared_ptr<NVAVSource> SourceOf(int32_t usage)
    {
        std::shared_ptr<NVAVSource> source;
        // Type 0 leaves the choice to the usage: usage 1 finds the type 7 camera, and usage 2
        // finds the live-commentary source.
        manager->FindSource(static_cast<NVAVSourceType>(0), usage, source, manager->GetPreviewPipeline());
        return source;
    }
    // Returns the identifiers of the sources routed into a sink. Both the preview and the sink
    // must exist, as neither is checked here.
    std::vector<std::string> RoutedInto(const std::shared_ptr<NVAVUnit>& sink)
    {
        std::vector<std::string> ids;
        for (const auto& source : Preview()->GetAudioRouting(sink->GetObjectID()))
            ids.push_back(source.identifier);
        // Sorted here and in Ids, so that a comparison depends on which sources are routed and not
        // on their order.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    static std::vector<std::string> Ids(std::vector<std::shared_ptr<NVAVSource>> sources)
    {
        std::vector<std::string> ids;
        for (const auto& source : sources)
            ids.push_back(source->GetObjectID());
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Changes a copy of the current settings and sets it as a whole, so fields the callback leaves
    // alone keep their values. Going through SetEngineSettings also notifies the handlers, unlike
    // a write through EngineSettings().
    void Settings(const std::function<void(NVAVEngineSettings&)>& change)
    {
        NVAVEngineSettings settings = manager->GetEngineSettings();
        change(settings);
        manager->SetEngineSettings(settings, false, false);
    }
    // The simulated output device, added afresh by SetUp for each test.
    AudioObjectID speakers = 0;
};

}  // namespace

TEST_F(PreviewPipelineTest, StartsPausedOrRunningAndStopsCleanly)
{
    EXPECT_TRUE(manager->GetPreviewPipelineID().empty());
    // Succeeded() is asked instead of comparing with Ok, since a start that stays paused can also
    // answer OkNoDataChanged, as the restart test expects. The second argument ends up as
    // startFlag in the configuration; the last one asks the pipeline to stay paused.
    EXPECT_TRUE(manager->StartPreview(kView, true, NVAVCastlaneModeNone, Selector(7, "cam"),
                                      NVAVManager::PreviewMode::Unspecified, true)
                    .Succeeded());
    auto preview = Preview();
    ASSERT_TRUE(preview);
    EXPECT_EQ(manager->GetPreviewPipelineID(), preview->GetObjectID());
    EXPECT_EQ(preview->GetFriendlyName(), "NVAVPipelinePreview");
    EXPECT_EQ(preview->GetUnitState(), NVAVUnitStatePaused);
    EXPECT_TRUE(preview->GetProcessor()->IsRunningThreads());
    // The preview listens for settings changes itself. The count must return to 0 when it stops,
    // or the manager would go on notifying a stopped pipeline.
    EXPECT_EQ(manager->GetEngineSettings().GetNumNotificationHandlers(), 1);
    const auto main = SourceOf(1);
    ASSERT_TRUE(main);
    EXPECT_EQ(main->GetDevicePath(), "cam");
    EXPECT_EQ(preview->GetProcessor()->GetSourceCount(), 1u);
    EXPECT_EQ(preview->GetProcessor()->GetReceiverCount(), 1u) << "the preview sink";
    auto video = SinkOf(NVAVSinkTypeVideoRenderer);
    ASSERT_TRUE(video);
    EXPECT_FALSE(video->gpu) << "the preview switches the GPU auto-selection off";
    EXPECT_EQ(RoutedInto(SinkOf<NVAVSink>(NVAVSinkTypePreview)), Ids({main}));
    EXPECT_FALSE(preview->HasVRRVideoSource());
    // The flag is changed behind the pipeline's back, without a notification. That the answer
    // follows shows that the pipeline asks its source at each call and keeps no copy.
    std::dynamic_pointer_cast<SignalSource>(main)->vrr = true;
    EXPECT_TRUE(preview->HasVRRVideoSource());

    ASSERT_EQ(preview->SetUnitState(NVAVUnitStateRunning), NVAVResult::Ok);
    // Setting the state on the pipeline reaches its source as well.
    EXPECT_EQ(main->GetUnitState(), NVAVUnitStateRunning);

    manager->StopPreview();
    EXPECT_FALSE(manager->GetPreviewPipeline());
    // The local pointer keeps the stopped pipeline alive, which allows a look at it after the
    // manager has let go: it is uninitialised and has given up its processor.
    EXPECT_FALSE(preview->IsInitialized());
    EXPECT_FALSE(preview->GetProcessor());
    EXPECT_EQ(manager->GetEngineSettings().GetNumNotificationHandlers(), 0);
    // Catches a unit that the stop forgot to remove, be it a source, a sink or a filter.
    EXPECT_TRUE(manager->GetActiveUnitList().empty());

    // Running unless asked to stay paused.
    ASSERT_EQ(manager->StartPreview(kView, false, NVAVCastlaneModeNone, Selector(7, "cam"),
                                    NVAVManager::PreviewMode::Unspecified, false),
              NVAVResult::Ok);
    EXPECT_EQ(Preview()->GetUnitState(), NVAVUnitStateRunning);
}

TEST_F(PreviewPipelineTest, AFailedPreviewIsReportedAndLeavesNothing)
{
    EXPECT_EQ(manager->StartPreview(kView, false, NVAVCastlaneModeNone, Selector(5, "none"),
                                    NVAVManager::PreviewMode::Unspecified, false),
              NVAVResult::ErrNotFound);
    // The failure must show in the log as an error as well as in the returned code.
    EXPECT_TRUE(has("InitPipeline()", eDbgPrintLevelError));
    // From here on the checks ask for a complete roll-back: no pipeline, no identifier, no
    // registered unit and no settings handler of the half-built preview.
    EXPECT_FALSE(manager->GetPreviewPipeline());
    EXPECT_TRUE(manager->GetPreviewPipelineID().empty());
    EXPECT_TRUE(manager->GetActiveUnitList().empty());
    EXPECT_EQ(manager->GetEngineSettings().GetNumNotificationHandlers(), 0);
    manager->StopPreview();  // nothing to stop
}

TEST_F(PreviewPipelineTest, SourceTypeZeroStillAddsThePreviewAndOutputsButRoutesNothing)
{
    ASSERT_EQ(manager->StartPreview(kView, false, NVAVCastlaneModeNone, Selector(0, ""),
                                    NVAVManager::PreviewMode::Unspecified, false),
              NVAVResult::Ok);
    auto preview = Preview();
    // Type 0 makes no source at all, yet the start above succeeded.
    EXPECT_FALSE(SourceOf(0));
    EXPECT_EQ(preview->GetUnitState(), NVAVUnitStateRunning);
    ASSERT_TRUE(SinkOf<NVAVSink>(NVAVSinkTypePreview));
    // Routing needs a main source, so it fails when asked for directly, and the preview sink is
    // left with no routed source.
    EXPECT_FALSE(preview->ConfigureAudioMixerRouting().Succeeded());
    EXPECT_TRUE(preview->GetAudioRouting(SinkOf<NVAVSink>(NVAVSinkTypePreview)->GetObjectID()).empty());
    EXPECT_FALSE(manager->IsCastlaneNDIOutputEnabled());
    EXPECT_FALSE(manager->IsCastlaneIPCOutputEnabled());
}

TEST_F(PreviewPipelineTest, CastlaneOutputsFollowTheModeAndTheManagersCalls)
{
    EXPECT_TRUE(manager->IsCastlaneNDIOutputAvailable());
    EXPECT_TRUE(manager->IsCastlaneIPCOutputAvailable());
    // Asking for availability must not leave a trial sink registered with the manager.
    EXPECT_TRUE(manager->GetActiveUnitList().empty()) << "the probes leave nothing behind";

    NVAVEngineSettings settings = manager->GetEngineSettings();
    settings.castlane.maxWidth = 1280;
    settings.castlane.maxHeight = 720;
    settings.castlane.maxFramerateFps = 30.0;
    // The limits are stored before the start, so that the outputs receive them as they are set up:
    // 1280 by 720 at 30 frames per second.
    manager->SetEngineSettings(settings, false, false);
    // Mode 3 brings up both outputs, as the two lookups below confirm.
    ASSERT_EQ(manager->StartPreview(kView, false, NVAVCastlaneMode(3), Selector(7, "cam"),
                                    NVAVManager::PreviewMode::Unspecified, false),
              NVAVResult::Ok);
    auto preview = Preview();
    auto ndi = SinkOf(NVAVSinkTypeCastlaneNDI);
    auto ipc = SinkOf(NVAVSinkTypeCastlaneIPC);
    ASSERT_TRUE(ndi && ipc);
    EXPECT_TRUE(manager->IsCastlaneNDIOutputEnabled());
    EXPECT_TRUE(manager->IsCastlaneIPCOutputEnabled());
    EXPECT_EQ(ndi->size.width, 1280);
    EXPECT_EQ(ndi->size.height, 720);
    EXPECT_EQ(ndi->fps, 30.0);
    EXPECT_FALSE(ipc->hasSource) << "the processor reports no non-empty source";
    EXPECT_EQ(ndi->GetUnitState(), NVAVUnitStateRunning);
    EXPECT_EQ(ipc->GetUnitState(), NVAVUnitStateRunning);
    // The preview sink and the two outputs make three; stopping both outputs brings the count back
    // to one.
    EXPECT_EQ(preview->GetProcessor()->GetReceiverCount(), 3u);
    // Outputs (sink option set) get the main source alone.
    EXPECT_EQ(RoutedInto(ndi), Ids({SourceOf(1)}));
    EXPECT_EQ(RoutedInto(ipc), Ids({SourceOf(1)}));

    // The paths go to the running output through the manager, so they must arrive without a
    // restart.
    manager->SetCastlaneIPCErrorScreenPaths("/pictures/no-signal.png", "/pictures/no-source.png");
    EXPECT_EQ(ipc->noSignal, "/pictures/no-signal.png");
    EXPECT_EQ(ipc->noSource, "/pictures/no-source.png");

    // The IPC output hears the pipeline's working-source flag and the capture source's signal.
    preview->SetBoolProperty(kNVAVPropHasWorkingSource, true, true);
    // Exactly one announcement is expected: an output observing the pipeline twice would have
    // noted the key twice.
    EXPECT_EQ(std::count(ipc->heard.begin(), ipc->heard.end(), kNVAVPropHasWorkingSource), 1);

    manager->StopCastlaneNDIOutput();
    manager->StopCastlaneIPCOutput();
    EXPECT_FALSE(manager->IsCastlaneNDIOutputEnabled());
    EXPECT_FALSE(manager->IsCastlaneIPCOutputEnabled());
    // The local pointer still holds the stopped sink, so it can be checked that the stop
    // de-initialised it as well as removing it.
    EXPECT_FALSE(ndi->IsInitialized());
    EXPECT_EQ(preview->GetProcessor()->GetReceiverCount(), 1u);

    manager->StartCastlaneNDIOutput();
    manager->StartCastlaneIPCOutput("/a.png", "/b.png", true);
    EXPECT_TRUE(manager->IsCastlaneNDIOutputEnabled());
    // Looked up anew, because ipc still names the output that was stopped; the paths passed at the
    // start must be on the new one.
    EXPECT_EQ(SinkOf(NVAVSinkTypeCastlaneIPC)->noSignal, "/a.png");

    // Without a factory for them the outputs are not available and starting one changes nothing.
    manager->StopCastlaneNDIOutput();
    // The output was stopped first, so the next start has to create a sink and meets the maker
    // that now returns null.
    SetOutputs(false);
    EXPECT_FALSE(manager->IsCastlaneNDIOutputAvailable());
    manager->StartCastlaneNDIOutput();
    EXPECT_FALSE(manager->IsCastlaneNDIOutputEnabled());
    // An output that cannot be made must not disturb the running preview.
    EXPECT_EQ(preview->GetUnitState(), NVAVUnitStateRunning);
}

TEST_F(PreviewPipelineTest, StopAndRestartTheSamePreviewTwice)
{
    // Stopping with nothing running saves nothing, so the restart that follows has nothing to
    // bring back.
    manager->StopCurrentPipelines();
    EXPECT_FALSE(manager->GetRestartConfig().restartPreview);
    manager->RestartPreviousPipelines();
    EXPECT_FALSE(manager->GetPreviewPipeline());

    ASSERT_EQ(manager->StartPreview(kView, true, NVAVCastlaneMode(3), Selector(7, "cam"),
                                    NVAVManager::PreviewMode::Unspecified, true),
              NVAVResult::OkNoDataChanged);
    // Unlike StopPreview, this stop remembers the preview's configuration for a later restart.
    manager->StopCurrentPipelines();
    EXPECT_FALSE(manager->GetPreviewPipeline());
    EXPECT_TRUE(manager->GetActiveUnitList().empty());
    // An assertion and not an expectation, since the next line follows the config pointer, which
    // is meaningful just when a preview was saved.
    ASSERT_TRUE(manager->GetRestartConfig().restartPreview);
    EXPECT_EQ(manager->GetRestartConfig().config->castlaneMode, 3);

    // Two rounds show that a restart does not use up the saved configuration: the second must find
    // view, start flag, mode and source as the first did.
    for (int round = 0; round < 2; ++round) {
        manager->RestartPreviousPipelines();
        auto preview = Preview();
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->GetUnitState(), NVAVUnitStateRunning) << "restarts are not paused";
        EXPECT_EQ(preview->GetConfig().view, kView);
        EXPECT_TRUE(preview->GetConfig().startFlag);
        EXPECT_EQ(preview->GetConfig().castlaneMode, 3);
        EXPECT_EQ(SourceOf(1)->GetDevicePath(), "cam");
        EXPECT_TRUE(manager->IsCastlaneNDIOutputEnabled());
        EXPECT_TRUE(manager->IsCastlaneIPCOutputEnabled());
        manager->StopPreview();
        EXPECT_TRUE(manager->GetRestartConfig().restartPreview) << "the saved preview stays";
    }
}

TEST_F(PreviewPipelineTest, SourcesBySelector)
{
    ASSERT_EQ(manager->StartPreview(kView, false, NVAVCastlaneModeNone, Selector(7, "cam"),
                                    NVAVManager::PreviewMode::Unspecified, false),
              NVAVResult::Ok);
    auto preview = Preview();
    const auto id = preview->GetObjectID();
    // Usage 3 keeps this source apart from the main one, which has usage 1.
    manager->AddSource(id, Selector(9, "capture", 3));
    EXPECT_TRUE(has("Add source: Type 9 <capture>", eDbgPrintLevelInfo));
    std::shared_ptr<NVAVSource> capture;
    ASSERT_EQ(manager->FindSource(static_cast<NVAVSourceType>(9), 3, capture, preview), NVAVResult::Ok);
    EXPECT_EQ(preview->GetProcessor()->GetSourceCount(), 2u);

    // The pipeline hears its sources' signal state.
    capture->SetIntProperty(kNVAVPropDeviceSignalState, 2);

    // Three ways to let a source go are told apart from here on. By pipeline id DeinitSource
    // changes nothing. RemoveSource with the pipeline itself and true de-initialises the source
    // but leaves it registered and attached. RemoveSource by id takes it off both lists, so the
    // counts drop from 2 to 1.
    manager->DeinitSource(id, Selector(9, "capture", 3));
    EXPECT_TRUE(capture->IsInitialized()) << "de-initialising by pipeline id does nothing";
    manager->RemoveSource(preview, Selector(9, "capture", 3), true);
    EXPECT_TRUE(has("Deinit source: Type 9 <capture>", eDbgPrintLevelInfo));
    EXPECT_FALSE(capture->IsInitialized());
    EXPECT_EQ(manager->GetActiveSources(preview).size(), 2u) << "still registered";
    EXPECT_EQ(preview->GetProcessor()->GetSourceCount(), 2u) << "still attached";
    manager->RemoveSource(id, Selector(9, "capture", 3));
    EXPECT_EQ(manager->GetActiveSources(preview).size(), 1u);
    EXPECT_EQ(preview->GetProcessor()->GetSourceCount(), 1u);

    // An unknown pipeline id adds no source; the count of the existing preview stays at 1.
    manager->AddSource("no such pipeline", Selector(9, "capture", 3));
    EXPECT_EQ(manager->GetActiveSources(preview).size(), 1u);
    manager->UpdateAudioRouting(id);
    EXPECT_EQ(RoutedInto(SinkOf<NVAVSink>(NVAVSinkTypePreview)), Ids({SourceOf(1)}));
}

TEST_F(PreviewPipelineTest, LiveCommentarySourceFollowsTheSettings)
{
    ASSERT_EQ(manager->StartPreview(kView, false, NVAVCastlaneMode(1), Selector(7, "cam"),
                                    NVAVManager::PreviewMode::Unspecified, false),
              NVAVResult::Ok);
    auto preview = Preview();
    auto previewSink = SinkOf<NVAVSink>(NVAVSinkTypePreview);
    auto ndi = SinkOf(NVAVSinkTypeCastlaneNDI);
    const auto main = SourceOf(1);

    // Mute: "audioMute" or processing switched off mutes the renderer.
    auto renderer = SinkOf<NVAVSinkAudioRendererAudioUnit>(NVAVSinkTypeAudioRenderer);
    ASSERT_TRUE(renderer);
    EXPECT_FALSE(renderer->GetBoolProperty(kNVAVPropAudioMute));
    // Each change passes through the manager, so these lines also check that the renderer hears of
    // settings while it runs.
    Settings([](NVAVEngineSettings& s) { s.audioMute = true; });
    EXPECT_TRUE(renderer->GetBoolProperty(kNVAVPropAudioMute));
    // The mute is lifted and processing switched off in one change, so the renderer can be muted
    // for the second reason alone.
    Settings([](NVAVEngineSettings& s) { s.audioMute = false; s.enableAudioProcessing = false; });
    EXPECT_TRUE(renderer->GetBoolProperty(kNVAVPropAudioMute));
    Settings([](NVAVEngineSettings& s) { s.enableAudioProcessing = true; });
    EXPECT_FALSE(renderer->GetBoolProperty(kNVAVPropAudioMute));

    // Activated without monitoring: the source comes, the preview hears the main source alone.
    manager->EngineSettings().sidevoxForceMono = true;  // stored without a notification
    // The copy is taken after the manager's mono choice was set to true, and is then given false.
    // The two now disagree, so the converter's value further down shows which of them was used.
    NVAVEngineSettings activated = manager->GetEngineSettings();
    activated.isSidevoxActivated = true;
    activated.sidevoxForceMono = false;
    // Sent straight to the preview and not through SetEngineSettings, so the preview acts on
    // settings that differ from the manager's.
    preview->NotifySettingsChanged(activated);
    auto sidevox = SourceOf(2);
    ASSERT_TRUE(sidevox);
    EXPECT_TRUE(preview->IsAudioCaptureSourceAdded());
    EXPECT_EQ(sidevox->GetUnitState(), NVAVUnitStateRunning) << "given the pipeline's state";
    EXPECT_EQ(RoutedInto(previewSink), Ids({main}));
    std::shared_ptr<NVAVFilter> converter;
    ASSERT_EQ(manager->FindFilter(NVAVFilterTypeAudioConverter, converter, sidevox, ""), NVAVResult::Ok);
    EXPECT_TRUE(converter->GetBoolProperty(kNVAVPropAudioConverterMonoMix)) << "the manager's stored choice";
    // Adding it a second time reports no change and must not create another source, as the count
    // of 2 confirms: the camera and this one.
    EXPECT_EQ(preview->AddAudioCaptureSource(), NVAVResult::OkNoDataChanged);
    EXPECT_EQ(manager->GetActiveSources(preview).size(), 2u) << "one capture source";

    // Monitoring: the preview hears both, the output (sink option) still the main source alone.
    manager->EngineSettings().isSidevoxActivated = true;
    // Settings starts from the manager's own settings. The activation flag must be set there
    // first, as above; otherwise this change would announce the source as switched off.
    Settings([](NVAVEngineSettings& s) { s.sidevoxEnableMonitoring = true; });
    EXPECT_EQ(RoutedInto(previewSink), Ids({main, sidevox}));
    EXPECT_EQ(RoutedInto(ndi), Ids({main}));

    // Switched off: the source goes and the main source plays alone.
    Settings([](NVAVEngineSettings& s) { s.isSidevoxActivated = false; });
    EXPECT_FALSE(SourceOf(2));
    EXPECT_FALSE(preview->IsAudioCaptureSourceAdded());
    EXPECT_EQ(RoutedInto(previewSink), Ids({main}));
    // The settings change has already removed the source, so a second removal finds nothing to do.
    EXPECT_EQ(preview->RemoveAudioCaptureSource(), NVAVResult::OkNoDataChanged);

    // Through the manager; monitoring without a capture source leaves the routing incomplete.
    manager->AddSidevoxSource();
    // The source comes although the activation setting is off at this point: the manager's call
    // does not depend on it.
    EXPECT_TRUE(SourceOf(2));
    manager->RemoveSidevoxSource();
    EXPECT_FALSE(SourceOf(2));
    manager->EngineSettings().isSidevoxActivated = true;
    // Monitoring is still on from the earlier change, and no capture source exists. The routing is
    // called directly because the flag above was written without a notification.
    EXPECT_EQ(preview->ConfigureAudioMixerRouting(), NVAVResult::OkButIncomplete);
    EXPECT_TRUE(has("Couldn't find Sidevox source for monitoring", eDbgPrintLevelError));
}

TEST_F(PreviewPipelineTest, PipelineListPoolStatisticsUnitRemovalAndOutsideHandlers)
{
    EXPECT_EQ(manager->GetMemoryPoolStatistics(false), (std::pair<int64_t, int64_t>(0, 0)));
    // 3840 bytes are 480 stereo float frames of 8 bytes, or 10 ms at 48 kHz. No data is passed in,
    // as it is the allocation from the pool that counts.
    auto buffer = NVAVAudioBuffer::GetAudioBuffer("pooled", 3840, NVAVAudioFormat(48000, 2, NVAVAudioSampleTypeFloat, 0),
                                                  nullptr, 0);
    ASSERT_TRUE(buffer);
    EXPECT_GE(manager->GetMemoryPoolStatistics(true).first, 1);
    // The buffer is still held here, yet false yields zeros; the call with true above is the one
    // that reports the pool.
    EXPECT_EQ(manager->GetMemoryPoolStatistics(false), (std::pair<int64_t, int64_t>(0, 0)));

    auto first = MakePipeline("first");
    auto second = MakePipeline("second");
    EXPECT_EQ(manager->GetPipeline(1), first) << "the oldest of the type";
    EXPECT_FALSE(manager->GetPipeline(2));
    manager->RemovePipeline(first);
    // With the oldest one removed, the lookup moves on to the next pipeline of the same type.
    EXPECT_EQ(manager->GetPipeline(1), second);
    // A null pipeline is accepted and leaves the others alone. Stopping the real one also takes it
    // out of the list, as the next lookup shows.
    manager->StopPipeline(nullptr);
    manager->StopPipeline(second);
    EXPECT_FALSE(manager->GetPipeline(1));

    NVAVSinkConfig config;
    config.sinkType = NVAVSinkTypeVideoRenderer;
    std::shared_ptr<NVAVSink> sink;
    ASSERT_EQ(manager->CreateSink(config, sink, nullptr, true), NVAVResult::Ok);
    EXPECT_EQ(manager->RemoveUnit(sink), NVAVResult::Ok);
    EXPECT_TRUE(has("Sink <Output 3>", eDbgPrintLevelInfo));
    // The first removal took the sink off the list, so the second reports that it is not there.
    EXPECT_EQ(manager->RemoveUnit(sink), NVAVResult::ErrNotFound);
    // RemoveUnit only ends the registration here; the test still owns the sink and de-initialises
    // it itself.
    sink->Deinit();

    // Counts notifications without looking at the settings it is given.
    struct Handler : NVAVSettingsNotificationInterface {
        void NotifySettingsChanged(const NVAVEngineSettings&) override { ++calls; }
        int calls = 0;
    };
    auto handler = std::make_shared<Handler>();
    manager->RegisterExternalNotificationHandler(handler);
    // The mute is flipped and not set to a fixed value, so this is a real change whatever the
    // setting was before.
    Settings([](NVAVEngineSettings& s) { s.audioMute = !s.audioMute; });
    EXPECT_EQ(handler->calls, 1);
    manager->UnregisterExternalNotificationHandler(handler);
    Settings([](NVAVEngineSettings& s) { s.audioMute = !s.audioMute; });
    // The count stays at 1 although the settings changed again: the handler is no longer called
    // once it is unregistered.
    EXPECT_EQ(handler->calls, 1);
}
