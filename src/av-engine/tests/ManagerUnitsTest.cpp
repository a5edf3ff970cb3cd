// The engine manager's factories, registry queries, source lists, child-unit holders and the
// preview sink.
#include "ManagerTestUnits.h"

#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVAudioConverter.h"
#include "av-engine/NVAVAudioLevelmeter.h"
#include "av-engine/NVAVAudioMixerPCM.h"
#include "av-engine/NVAVProcessor.h"
#include "av-engine/NVAVFilterDelay.h"
#include "av-engine/NVAVSinkAudioRendererAudioUnit.h"
#include "av-engine/NVAVSinkPreview.h"
#include "core-audio/Simulation.h"
#include "portable-core/mx/MxThreadRunner.h"

#include <algorithm>
#include <chrono>
#include <thread>

using namespace testunits;

namespace {

class ManagerUnitsTest : public ManagerFixture {};

// A template because sink and recorder queries return different record types; an objectID member
// is all it needs. The match is by identifier, not by pointer.
template <class Records>
bool Lists(const Records& records, const std::shared_ptr<NVAVUnit>& unit)
{
    return std::any_of(records.begin(), records.end(),
                       [&](const auto& record) { return record.objectID == unit->GetObjectID(); });
}

// The children are taken into one local list so that begin and end belong to the same container.
// The comparison is by pointer, so it asks for this very unit and not for one of equal name.
bool HasChild(NVAVUnit& parent, const std::shared_ptr<NVAVUnit>& child)
{
    const auto children = parent.GetChildUnits();
    return std::find(children.begin(), children.end(), child) != children.end();
}

// The type is a plain number so that kinds without an enumerator, such as 2 and 42, can be asked
// for. For a preview, mediaKind selects the streams: 0 audio, 1 video, 2 both.
NVAVSinkConfig SinkConfig(int32_t type, int32_t mediaKind = 2)
{
    NVAVSinkConfig config;
    config.sinkType = static_cast<NVAVSinkType>(type);
    config.mediaKind = mediaKind;
    return config;
}

}  // namespace

TEST_F(ManagerUnitsTest, FactoriesMakeRegisterAndFindUnitsByType)
{
    std::shared_ptr<NVAVSink> sink;
    // Neither type 5 nor type 1 is made by the fixture's maker, so these two calls reach the
    // engine's own factory. The final false leaves the sinks uninitialised: the preview therefore
    // has no children yet, and the list below holds exactly two sinks, in the order they were
    // made.
    ASSERT_EQ(manager->CreateSink(SinkConfig(5), sink, nullptr, false), NVAVResult::Ok);
    EXPECT_TRUE(std::dynamic_pointer_cast<NVAVSinkAudioRendererAudioUnit>(sink));
    std::shared_ptr<NVAVSink> preview;
    ASSERT_EQ(manager->CreateSink(SinkConfig(1), preview, nullptr, false), NVAVResult::Ok);
    EXPECT_TRUE(std::dynamic_pointer_cast<NVAVSinkPreview>(preview));
    std::shared_ptr<NVAVSink> none;
    EXPECT_EQ(manager->CreateSink(SinkConfig(8), none, nullptr, false), NVAVResult::ErrUnknownUnit);
    EXPECT_FALSE(none);
    const auto sinks = manager->GetActiveSinks(std::shared_ptr<NVAVUnit>());
    ASSERT_EQ(sinks.size(), 2u);
    EXPECT_EQ(sinks[0].sinkType, 5);
    EXPECT_EQ(sinks[0].kind, 2);
    EXPECT_EQ(sinks[1].sinkType, 1);

    // A null isClass marks a type for which no filter may come back; the loop compares that with
    // the pointer it got. The lambdas capture nothing, so they convert to plain function pointers.
    struct FilterCase {
        int32_t type;
        int32_t result;
        bool (*isClass)(NVAVFilter*);
    } filters[] = {
        {5, NVAVResult::ErrUnknownUnit, nullptr},
        {7, NVAVResult::ErrUnknownUnit, nullptr},
        {1, NVAVResult::Ok, [](NVAVFilter* f) { return dynamic_cast<NVAVProcessor*>(f) != nullptr; }},
        {9, NVAVResult::Ok, [](NVAVFilter* f) { return dynamic_cast<NVAVFilterDelay*>(f) != nullptr; }},
        {6, NVAVResult::Ok, [](NVAVFilter* f) { return dynamic_cast<NVAVAudioConverter*>(f) != nullptr; }},
        {8, NVAVResult::Ok, [](NVAVFilter* f) { return dynamic_cast<NVAVAudioMixerPCM*>(f) != nullptr; }},
        {10, NVAVResult::Ok, [](NVAVFilter* f) { return dynamic_cast<NVAVAudioLevelmeter*>(f) != nullptr; }},
    };
    for (const auto& c : filters) {
        SCOPED_TRACE(c.type);
        std::shared_ptr<NVAVFilter> filter;
        // The table holds its results as integers, so the code of the result is compared and not
        // the result object.
        EXPECT_EQ(manager->CreateFilter({static_cast<NVAVFilterType>(c.type)}, filter, nullptr, true).GetCode(),
                  c.result);
        EXPECT_EQ(filter != nullptr, c.isClass != nullptr);
        if (filter) {
            EXPECT_TRUE(c.isClass(filter.get()));
            EXPECT_EQ(filter->GetFilterType(), c.type);
            EXPECT_TRUE(filter->IsInitialized());
        }
    }
    // Five filters and the processor's own mixer.
    EXPECT_EQ(manager->GetActiveFilters(std::shared_ptr<NVAVUnit>()).size(), 6u);

    std::shared_ptr<NVAVSource> source;
    // The default configuration is not of type 7, so the fixture's maker gives nothing, and the
    // out pointer stays empty along with the error.
    EXPECT_EQ(manager->CreateSource(NVAVSourceConfig{}, source, nullptr, true), NVAVResult::ErrUnknown);
    EXPECT_FALSE(source);

    // Look-ups: the oldest match; a name must equal the lookup name, which starts empty.
    auto first = MakeSource("first", 1, nullptr);
    auto second = MakeSource("second", 2, nullptr);
    std::shared_ptr<NVAVSource> found;
    // Usage 0 matches every usage: "first" has usage 1 and is still found, being the older of the
    // two. Usage 2 passes over it and finds "second".
    ASSERT_EQ(manager->FindSource(kNVAVSourceTypeUnknown, 0, found, nullptr), NVAVResult::Ok);
    EXPECT_EQ(found, first);
    ASSERT_EQ(manager->FindSource(kNVAVSourceTypeUnknown, 2, found, nullptr), NVAVResult::Ok);
    EXPECT_EQ(found, second);
    // With a parent given, only units below it count. "second" has no parent, so a search below
    // "first" finds nothing although type and usage fit.
    EXPECT_EQ(manager->FindSource(kNVAVSourceTypeUnknown, 2, found, first), NVAVResult::ErrNotFound);
    std::shared_ptr<NVAVSink> foundSink;
    EXPECT_EQ(manager->FindSink(NVAVSinkTypeAudioRenderer, foundSink, nullptr, ""), NVAVResult::Ok);
    EXPECT_EQ(foundSink, sink);
    EXPECT_EQ(manager->FindSink(NVAVSinkTypeAudioRenderer, foundSink, nullptr, "renderer"), NVAVResult::ErrNotFound);
    std::shared_ptr<NVAVFilter> foundFilter;
    // The same delay filter is asked for by name before and after the name is set: "delay" fails,
    // the empty name succeeds, and after SetLookupName the search for "delay" returns the same
    // object.
    EXPECT_EQ(manager->FindFilter(NVAVFilterTypeDelay, foundFilter, nullptr, "delay"), NVAVResult::ErrNotFound);
    ASSERT_EQ(manager->FindFilter(NVAVFilterTypeDelay, foundFilter, nullptr, ""), NVAVResult::Ok);
    foundFilter->SetLookupName("delay");
    std::shared_ptr<NVAVFilter> named;
    EXPECT_EQ(manager->FindFilter(NVAVFilterTypeDelay, named, nullptr, "delay"), NVAVResult::Ok);
    EXPECT_EQ(named, foundFilter);
    // The unknown type is no wildcard for filters, unlike for sources above: filters are
    // registered and the search still fails.
    EXPECT_EQ(manager->FindFilter(NVAVFilterTypeUnknown, named, nullptr, ""), NVAVResult::ErrNotFound);
}

// The two factories clean up differently when Init fails. The caller gets a null pointer from both
// and neither unit stays registered, but the filter remains a child of its parent while the sink
// does not. Code that walks child units can therefore meet a filter the manager does not list.
TEST_F(ManagerUnitsTest, AFailingInitLeavesAFilterWithItsParentAndASinkNowhere)
{
    auto parent = MakePipeline("Parent");
    std::shared_ptr<NVAVFilter> filter;
    EXPECT_EQ(manager->CreateFilter({static_cast<NVAVFilterType>(kFailing)}, filter, parent, true),
              NVAVResult::ErrInvalidState);
    EXPECT_FALSE(filter);
    EXPECT_TRUE(manager->GetActiveFilters(std::shared_ptr<NVAVUnit>()).empty());
    ASSERT_EQ(parent->GetChildUnits().size(), 1u);
    EXPECT_EQ(parent->GetChildUnits()[0]->GetFriendlyName(), "Failing filter");

    std::shared_ptr<NVAVSink> sink;
    EXPECT_EQ(manager->CreateSink(SinkConfig(kFailing), sink, parent, true), NVAVResult::ErrInvalidState);
    EXPECT_FALSE(sink);
    EXPECT_TRUE(manager->GetActiveSinks(std::shared_ptr<NVAVUnit>()).empty());
    // The one child is still the filter from the first half, so an unchanged count shows that the
    // sink was not attached.
    EXPECT_EQ(parent->GetChildUnits().size(), 1u);
}

// The registry built here is two pipelines, with a source, a recorder and a renderer below
// "Pipeline" and one recorder below "Other". The expected counts follow from this layout, so a
// unit added at the top changes many of them.
TEST_F(ManagerUnitsTest, RegistryQueriesByKindOwnerAndIdentifier)
{
    auto pipeline = MakePipeline("Pipeline");
    auto other = MakePipeline("Other");
    auto commentary = MakeSource("commentary", 2, pipeline);
    std::shared_ptr<NVAVSink> recorder, renderer, foreign;
    // The recorders are initialised because their Paused state is checked below. The renderer of
    // type 5 is only registered, since nothing here needs it to run.
    ASSERT_EQ(manager->CreateSink(SinkConfig(2), recorder, pipeline, true), NVAVResult::Ok);
    ASSERT_EQ(manager->CreateSink(SinkConfig(5), renderer, pipeline, false), NVAVResult::Ok);
    ASSERT_EQ(manager->CreateSink(SinkConfig(2), foreign, other, true), NVAVResult::Ok);

    // Descriptors.
    const NVAVUnitDescriptor descriptor = manager->GetUnitDescriptor(commentary->GetObjectID());
    EXPECT_EQ(descriptor.friendlyName, "Source commentary");
    EXPECT_EQ(descriptor.kind, 1);
    EXPECT_TRUE(descriptor.hasOwner);
    EXPECT_EQ(descriptor.ownerName, "Pipeline");
    EXPECT_EQ(descriptor.ownerID, pipeline->GetObjectID());
    EXPECT_EQ(manager->GetUnitDescriptor(pipeline->GetObjectID()).kind, 0);
    EXPECT_EQ(manager->GetUnitDescriptor(pipeline->GetObjectID()).ownerName, "(not owned)");
    // Unknown identifiers are no error for the getters, which answer with a default descriptor and
    // the uninitialised state. Only the setter reports that the unit was not found.
    EXPECT_EQ(manager->GetUnitDescriptor("unknown"), NVAVUnitDescriptor{});
    EXPECT_EQ(manager->GetUnitState("unknown"), NVAVUnitStateUninitialized);
    EXPECT_EQ(manager->SetUnitState("unknown", NVAVUnitStateRunning), NVAVResult::ErrNotFound);
    EXPECT_EQ(manager->GetUnitState(recorder->GetObjectID()), NVAVUnitStatePaused);
    EXPECT_EQ(manager->SetUnitState(recorder->GetObjectID(), NVAVUnitStateRunning), NVAVResult::Ok);
    EXPECT_EQ(recorder->GetUnitState(), NVAVUnitStateRunning);

    // Children and the top-level view; an unknown id gives the top level.
    const auto children = manager->GetChildren(pipeline->GetObjectID());
    // The three are the source, the recorder and the renderer, in the order of their making. The
    // second recorder belongs to "Other" and is not among them.
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0].friendlyName, "Source commentary");
    EXPECT_EQ(manager->GetUnitDescriptor(pipeline->GetObjectID()).GetChildren(), children);
    const auto top = manager->GetActiveUnits("unknown", false);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].friendlyName, "Pipeline");
    EXPECT_EQ(top[1].friendlyName, "Other");
    // With true and an unknown identifier the whole registry is listed: 2 pipelines, 1 source and
    // 3 sinks make 6. With false, as above, only the two units without an owner are.
    EXPECT_EQ(manager->GetActiveUnits("unknown", true).size(), 6u);
    EXPECT_EQ(manager->GetActiveUnits(pipeline->GetObjectID(), true).size(), 3u);

    // Recorders: type 2 only, below the parent, with their path.
    const auto recorders = manager->GetActiveRecorders(pipeline);
    ASSERT_EQ(recorders.size(), 1u);
    EXPECT_EQ(recorders[0].objectID, recorder->GetObjectID());
    EXPECT_EQ(recorders[0].path, "/tmp/recording.mov");
    EXPECT_EQ(manager->GetActiveRecorders(std::shared_ptr<NVAVUnit>()).size(), 2u);
    // This overload takes the identifier in place of the pointer. The renderer has the same parent
    // but type 5, so it must not appear among the recorders.
    EXPECT_FALSE(Lists(manager->GetActiveRecorders(pipeline->GetObjectID()), renderer));
    EXPECT_EQ(manager->GetActiveSinks(other->GetObjectID()).size(), 1u);
    const auto sources = manager->GetActiveSources(pipeline->GetObjectID());
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].devicePath, "commentary");
    EXPECT_EQ(sources[0].usage, 2);
    EXPECT_EQ(manager->GetActivePipelines(std::shared_ptr<NVAVUnit>()).size(), 2u);

    // Pipelines of units.
    std::shared_ptr<NVAVPipeline> found;
    ASSERT_EQ(manager->GetPipeline(recorder, &found), NVAVResult::Ok);
    EXPECT_EQ(found, pipeline);
    // The out pointer is required, even though the recorder does have a pipeline.
    EXPECT_EQ(manager->GetPipeline(recorder, nullptr), NVAVResult::ErrNullPointer);
    auto loose = MakeSource("loose", 1, nullptr);
    EXPECT_EQ(manager->GetPipeline(loose, &found), NVAVResult::ErrNotFound);
    ASSERT_EQ(manager->GetPipelineByID(other->GetObjectID(), &found), NVAVResult::Ok);
    EXPECT_EQ(found, other);
    // The identifier is registered, but it belongs to a source; a unit of another kind counts as
    // not found.
    EXPECT_EQ(manager->GetPipelineByID(loose->GetObjectID(), &found), NVAVResult::ErrNotFound);

    // Main and live-commentary sources: a usage-2 source is no main source; a source owning a
    // source is, whatever its usage.
    NVAVSourceDescriptor main;
    // The marker text shows that a failed query leaves the caller's descriptor as it was.
    main.name = "untouched";
    EXPECT_EQ(manager->GetMainSourceForPipeline(pipeline->GetObjectID(), main), NVAVResult::ErrInvalidState);
    EXPECT_EQ(main.name, "untouched");
    NVAVSourceDescriptor sidevox;
    ASSERT_EQ(manager->GetSidevoxSourceForPipeline(pipeline->GetObjectID(), sidevox), NVAVResult::Ok);
    EXPECT_EQ(sidevox.identifier, commentary->GetObjectID());
    auto capture = MakeSource("capture", 0, pipeline);
    // This source is made only to give "capture" a source of its own, which is what makes
    // "capture" the main source although its usage is 0.
    auto device = MakeSource("device", 0, capture);
    ASSERT_EQ(manager->GetMainSourceForPipeline(pipeline->GetObjectID(), main), NVAVResult::Ok);
    EXPECT_EQ(main.identifier, capture->GetObjectID());
    EXPECT_EQ(main.devicePath, "capture");
    // The overload that returns the descriptor has no result code; an empty identifier is its sign
    // that no main source exists.
    EXPECT_EQ(manager->GetMainSourceForPipeline(other->GetObjectID()).identifier, "");
    const auto audio = manager->GetAudioSourcesForPipeline(pipeline->GetObjectID());
    // The two are "commentary" and "capture". "device" sits one level lower, below "capture", and
    // is left out.
    ASSERT_EQ(audio.size(), 2u);  // direct children only
    EXPECT_EQ(audio[0].identifier, commentary->GetObjectID());
    EXPECT_EQ(audio[0].devicePath, "") << "type 7 carries no device path here";
}

// The list of available sources is kept between calls. A rebuild happens on the first call, after
// the list is marked, or when the last argument is true; the type and usage filters work on the
// kept list. The test counts a log line to tell a rebuild from a kept answer.
TEST_F(ManagerUnitsTest, AvailableSourcesAreRebuiltOnlyWhenMarkedAndFilteredByTypeAndUsage)
{
    // The simulated devices are shared by the whole process, so they are cleared before the test
    // adds its own and again at its end.
    CoreAudioSimulation::reset();
    // Only the microphone becomes a source. The headphones add no entry, which is why the list has
    // three and not four.
    CoreAudioSimulation::addDevice(CoreAudioSimulation::usbMicrophone());
    CoreAudioSimulation::addDevice(CoreAudioSimulation::headphones());
    const std::string line = "#### Device Observer: Update source list - found";
    const auto all = manager->GetAvailableSources(kNVAVSourceTypeUnknown, 0, false);
    ASSERT_EQ(all.size(), 3u);  // the microphone, then the test generator twice
    EXPECT_EQ(all[0].sourceType, kNVAVSourceTypeAudioDevice);
    EXPECT_EQ(all[1].sourceType, kNVAVSourceTypeAVTestGenerator);
    EXPECT_EQ(count(line, eDbgPrintLevelInfo), 1);
    manager->GetAvailableSources(kNVAVSourceTypeUnknown, 0, false);
    EXPECT_EQ(count(line, eDbgPrintLevelInfo), 1) << "served from the last rebuild";
    // This call marks the list. The next query rebuilds it and takes the mark away, so the count
    // goes from 1 to 2 and stays at 2 for the query after that.
    manager->SetAllowAllSources(true);
    manager->GetAvailableSources(kNVAVSourceTypeUnknown, 0, false);
    EXPECT_EQ(count(line, eDbgPrintLevelInfo), 2);
    manager->GetAvailableSources(kNVAVSourceTypeUnknown, 0, false);
    EXPECT_EQ(count(line, eDbgPrintLevelInfo), 2);

    // The VirtualCapture selector adds its record at the end.
    manager->EngineSettings().primarySource.deviceType = kNVAVSourceTypeVirtualCapture;
    manager->EngineSettings().primarySource.devicePath = "virtual-capture-path";
    const auto rebuilt = manager->GetAvailableSources(kNVAVSourceTypeUnknown, 0, true);
    ASSERT_EQ(rebuilt.size(), 4u);
    EXPECT_EQ(rebuilt.back().sourceType, kNVAVSourceTypeVirtualCapture);
    EXPECT_EQ(rebuilt.back().usage, 1);
    EXPECT_EQ(rebuilt.back().devicePath, "virtual-capture-path");
    EXPECT_EQ(rebuilt.back().name, NVAVManager::kVirtualCaptureName);

    const auto audio = manager->GetAvailableSources(kNVAVSourceTypeAudioDevice, 0, false);
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(audio[0].sourceType, kNVAVSourceTypeAudioDevice);
    const auto usage2 = manager->GetAvailableSources(kNVAVSourceTypeUnknown, 2, false);
    ASSERT_EQ(usage2.size(), 1u);
    EXPECT_EQ(usage2[0].usage, 2);
    // Type and usage must both match. The virtual capture record has usage 1, so asking for its
    // type with usage 2 gives nothing.
    EXPECT_EQ(manager->GetAvailableSources(kNVAVSourceTypeVirtualCapture, 2, false).size(), 0u);
    CoreAudioSimulation::reset();
}

// One frame is sent through a running sink and the text dump of its pin is read. With a single
// frame there is no rate to show yet, hence 0.00 fps, and the stamp line must hold one stamp
// without a range.
TEST_F(ManagerUnitsTest, APassthroughPinBlockHasTheRateAndTheFirstStampOnly)
{
    ASSERT_EQ(manager->Init(), NVAVResult::Ok);
    std::shared_ptr<NVAVSink> sink;
    ASSERT_EQ(manager->CreateSink(SinkConfig(3), sink, nullptr, true), NVAVResult::Ok);
    ASSERT_EQ(sink->SetUnitState(NVAVUnitStateRunning), NVAVResult::Ok);
    // A frame of two float samples takes 8 bytes, so the 3840 bytes sent below are 480 frames, or
    // 10 ms at 48 kHz.
    const NVAVAudioFormat format(48000, 2, NVAVAudioSampleTypeFloat, 0);
    ASSERT_EQ(sink->SendAudioFrame(NVAVAudioBuffer::GetAudioBuffer("frame", 3840, format, nullptr, 0)), NVAVResult::Ok);
    const std::string text = manager->DumpActiveUnitListGetString(true);
    EXPECT_NE(text.find("| Sink 3\n| IN  0 \t(Passthrough): 0.00 fps \n| \t"),
              std::string::npos)
        << text;
    // The stamp is on the line after the one with "(Passthrough)": start is the position just past
    // that line's end, and the text runs to the next line break. The check above has already shown
    // that the pin line is there.
    const size_t start = text.find('\n', text.find("(Passthrough)")) + 1;
    const std::string stamp = text.substr(start, text.find('\n', start) - start);
    EXPECT_EQ(stamp.find(" - "), std::string::npos) << "only the first stamp: " << stamp;
    EXPECT_EQ(stamp.find(" => "), std::string::npos) << stamp;
    manager->Deinit();
    MxSetDefaultPriorityLevel(false);
}

// A holder owns at most one unit. Starting it again, with success or without, first stops the unit
// it had, and so does its destructor. The test keeps its own pointers to the units, so it can
// still question them after the holder has let go.
TEST_F(ManagerUnitsTest, ChildUnitHoldersStartStopAndReplaceTheirUnit)
{
    auto owner = MakePipeline("Owner");
    NVAVUnit::ChildUnit holder;
    EXPECT_EQ(holder.StopUnit(owner), NVAVResult::Ok);  // empty: nothing to do
    // The first number chooses the kind of unit, 3 for a filter and 2 for a sink, and the second
    // is the type within that kind.
    ASSERT_EQ(holder.StartUnit({3, NVAVFilterTypeDelay}, owner, nullptr, true), NVAVResult::Ok);
    auto first = holder.GetUnit();
    ASSERT_TRUE(first);
    EXPECT_TRUE(HasChild(*owner, first));
    EXPECT_TRUE(manager->IsActiveUnit(first->GetObjectID()));

    // A second start removes the first unit from the manager and its owner and de-initialises it.
    ASSERT_EQ(holder.StartUnit({3, NVAVFilterTypeAudioLevelmeter}, owner, nullptr, true), NVAVResult::Ok);
    auto second = holder.GetUnit();
    EXPECT_NE(second, first);
    EXPECT_FALSE(manager->IsActiveUnit(first->GetObjectID()));
    EXPECT_FALSE(HasChild(*owner, first));
    EXPECT_FALSE(first->IsInitialized());
    EXPECT_TRUE(HasChild(*owner, second));

    // Kind 9 does not exist. The old unit is stopped all the same, so after the refused start the
    // holder is empty and the second unit is no longer registered.
    EXPECT_EQ(holder.StartUnit({9, 1}, owner, nullptr, true), NVAVResult::ErrInvalidParameter);
    EXPECT_FALSE(holder.GetUnit());
    EXPECT_FALSE(manager->IsActiveUnit(second->GetObjectID()));

    // A sink has no output to connect a receiver to: made and kept, the connection fails.
    struct Receiver : NVAVMediaBufferDelegate {
        NVAVResult MediaBufferReceived(std::shared_ptr<NVAVObject>, std::shared_ptr<NVAVMediaBuffer>) override
        {
            return NVAVResult::Ok;
        }
    };
    EXPECT_EQ(holder.StartUnit({2, NVAVSinkTypeAudioRenderer}, owner, std::make_shared<Receiver>(), true),
              NVAVResult::ErrNullPointer);
    // An error from StartUnit does not always mean an empty holder: here the sink is in place and
    // registered, and only the connection is missing.
    auto sink = holder.GetUnit();
    ASSERT_TRUE(sink);
    EXPECT_TRUE(manager->IsActiveUnit(sink->GetObjectID()));
    // The start call names no media kind, so the 2 comes from the holder's own configuration of
    // the sink.
    EXPECT_EQ(std::dynamic_pointer_cast<NVAVSink>(sink)->GetSinkConfig().mediaKind, 2);

    // A holder that goes while holding a unit stops and unregisters it.
    {
        NVAVUnit::ChildUnit scoped;
        ASSERT_EQ(scoped.StartUnit({3, NVAVFilterTypeDelay}, owner, nullptr, true), NVAVResult::Ok);
        // The pointer outlives the block, which keeps the unit alive after the holder is destroyed
        // and lets the checks below ask for its state.
        first = scoped.GetUnit();
    }
    EXPECT_FALSE(manager->IsActiveUnit(first->GetObjectID()));
    EXPECT_FALSE(first->IsInitialized());
}

// The preview is a sink that passes its work to child sinks: video on pin 0, audio on pin 1. The
// test follows it through creation of the children, delivery of buffers, destruction, a change of
// audio renderer while running, and a failing Init. The previews are made directly and not by the
// manager, so only their children appear in its lists.
TEST_F(ManagerUnitsTest, PreviewSinkMakesTheChildrenOfItsStreamTypes)
{
    struct Case {
        int32_t streamType;
        bool alternativeAudio;
        int32_t video, audio;  // child sink types, 0: none
    } cases[] = {{0, false, 0, 5}, {0, true, 0, 6}, {1, false, 3, 0}, {2, false, 3, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.streamType << " " << c.alternativeAudio);
        auto preview = std::make_shared<NVAVSinkPreview>(SinkConfig(1, c.streamType));
        EXPECT_EQ(preview->GetIntProperty(kNVAVPropAudioBufferSizeMs), -1);
        // Set before Init, the property simply decides which audio child is made, 5 or 6. On an
        // initialised preview the same property starts the rebuild tested further down.
        preview->SetBoolProperty(kNVAVPropAlternativeAudioRenderer, c.alternativeAudio);
        ASSERT_EQ(preview->Init(), NVAVResult::Ok);
        EXPECT_EQ(preview->GetUnitState(), NVAVUnitStatePaused);
        EXPECT_EQ(preview->GetVideoSink() ? preview->GetVideoSink()->GetSinkType() : 0, c.video);
        EXPECT_EQ(preview->GetAudioSink() ? preview->GetAudioSink()->GetSinkType() : 0, c.audio);
        // Each expected child adds one: stream type 2 has video 3 and audio 5, so two sinks, while
        // stream type 1 has video only, so one.
        EXPECT_EQ(manager->GetActiveSinks(preview).size(), size_t(c.video != 0) + size_t(c.audio != 0));
        preview->Deinit();
        EXPECT_TRUE(manager->GetActiveSinks(std::shared_ptr<NVAVUnit>()).empty());
        EXPECT_TRUE(preview->GetChildUnits().empty());
    }

    // Buffers go to the child of their pin; pin 2 is no stream.
    auto preview = std::make_shared<NVAVSinkPreview>(SinkConfig(1, 1));
    auto buffer = std::make_shared<NVAVAudioBuffer>("buffer", NVAVAudioFormat(48000, 2, NVAVAudioSampleTypeFloat, 0));
    // The state is checked before the pin: the same call gives ErrNotInitialized before Init,
    // ErrInvalidState while Paused and Ok once running.
    EXPECT_EQ(preview->InputMediaBufferReceived(nullptr, 0, buffer), NVAVResult::ErrNotInitialized);
    ASSERT_EQ(preview->Init(), NVAVResult::Ok);
    EXPECT_EQ(preview->InputMediaBufferReceived(nullptr, 0, buffer), NVAVResult::ErrInvalidState);
    ASSERT_EQ(preview->SetUnitState(NVAVUnitStateRunning), NVAVResult::Ok);
    // Setting the preview's state also sets that of its children. Without this the buffer below
    // would find a child that is still Paused.
    EXPECT_EQ(preview->GetVideoSink()->GetUnitState(), NVAVUnitStateRunning);
    EXPECT_EQ(preview->InputMediaBufferReceived(nullptr, 0, buffer), NVAVResult::Ok);
    EXPECT_EQ(std::dynamic_pointer_cast<Sink>(preview->GetVideoSink())->received, 1);
    EXPECT_EQ(preview->InputMediaBufferReceived(nullptr, 1, buffer), NVAVResult::ErrNullPointer);
    EXPECT_EQ(preview->InputMediaBufferReceived(nullptr, 2, buffer), NVAVResult::ErrInvalidState);
    EXPECT_EQ(preview->SendAudioFrame(buffer), NVAVResult::Ok) << "audio goes to pin 1";

    // A preview that goes while initialised unregisters and de-initialises its children.
    auto child = preview->GetVideoSink();
    preview.reset();
    EXPECT_TRUE(has("Deinit called in destructor", eDbgPrintLevelWarning));
    EXPECT_FALSE(manager->IsActiveUnit(child->GetObjectID()));
    EXPECT_FALSE(child->IsInitialized());

    // On an initialised preview the other audio renderer is rebuilt asynchronously.
    auto running = std::make_shared<NVAVSinkPreview>(SinkConfig(1, 0));
    ASSERT_EQ(running->Init(), NVAVResult::Ok);
    ASSERT_EQ(running->SetUnitState(NVAVUnitStateRunning), NVAVResult::Ok);
    EXPECT_EQ(running->GetAudioSink()->GetSinkType(), 5);
    // The sleep hook is static and shared by all units, so it is replaced only for the rebuild,
    // which then need not wait in real time. It is put back before the ASSERT lines, because a
    // failed ASSERT leaves the test at once and would leave the empty hook in place.
    const auto sleep = NVAVUnit::sSleepMicroseconds;
    NVAVUnit::sSleepMicroseconds = [](int64_t) {};
    running->SetBoolProperty(kNVAVPropAlternativeAudioRenderer, true);
    // Waits up to 5000 times 1 ms, about 5 seconds. During the rebuild the audio sink may be
    // absent, so the pointer is tested before its type, and the loop also waits until the preview
    // is running again.
    for (int i = 0; i < 5000 && !(running->GetAudioSink() && running->GetAudioSink()->GetSinkType() == 6 &&
                                  running->GetUnitState() == NVAVUnitStateRunning);
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    NVAVUnit::sSleepMicroseconds = sleep;
    ASSERT_TRUE(running->GetAudioSink());
    EXPECT_EQ(running->GetAudioSink()->GetSinkType(), 6);
    EXPECT_EQ(running->GetUnitState(), NVAVUnitStateRunning);
    // One sink means that the old renderer was unregistered as well as replaced.
    EXPECT_EQ(manager->GetActiveSinks(running).size(), 1u);
    running->Deinit();

    // Without a maker for video renderers the preview fails and ends de-initialised.
    SetPlatformSinkMaker({});
    auto failing = std::make_shared<NVAVSinkPreview>(SinkConfig(1, 2));
    EXPECT_EQ(failing->Init(), NVAVResult::ErrUnknownUnit);
    EXPECT_FALSE(failing->IsInitialized());
    // The failed Init must not leave a child behind in the registry.
    EXPECT_TRUE(manager->GetActiveSinks(std::shared_ptr<NVAVUnit>()).empty());
}

// Uses the fixture's sink of type 3, whose counter shows whether a frame reached the pin. A frame
// is refused before Init and while Paused, and is delivered only in the running state.
TEST_F(ManagerUnitsTest, SinkBaseSendsToItsAudioPinOnlyWhileRunning)
{
    std::shared_ptr<NVAVSink> sink;
    ASSERT_EQ(manager->CreateSink(SinkConfig(3), sink, nullptr, false), NVAVResult::Ok);
    auto buffer = std::make_shared<NVAVAudioBuffer>("buffer", NVAVAudioFormat(48000, 2, NVAVAudioSampleTypeFloat, 0));
    EXPECT_EQ(sink->SendAudioFrame(buffer), NVAVResult::ErrInvalidState);  // before Init
    ASSERT_EQ(sink->Init(), NVAVResult::Ok);
    EXPECT_EQ(sink->SendAudioFrame(buffer), NVAVResult::ErrInvalidState);  // Paused
    EXPECT_EQ(std::dynamic_pointer_cast<Sink>(sink)->received, 0);
    ASSERT_EQ(sink->SetUnitState(NVAVUnitStateRunning), NVAVResult::Ok);
    EXPECT_EQ(sink->SendAudioFrame(buffer), NVAVResult::Ok);
    EXPECT_EQ(std::dynamic_pointer_cast<Sink>(sink)->received, 1);

    // A base sink destroyed while initialised warns once and de-initialises.
    manager->RemoveUnit(sink);
    sink.reset();
    EXPECT_EQ(count("Deinit called in destructor", eDbgPrintLevelWarning), 1);
}
