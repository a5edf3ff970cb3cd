// The configuration-observer hub over the real configuration manager and a recording engine:
// what each callback passes on and in which order, the microphone-effects mix, new
// microphones, the hardware mute, the monitor output following the default device, and the
// delayed engine restart.
#include "app/controller/NVTSConfigurationObserver.h"
#include "app/controller/NVTSPreferences.h"
#include "app/tests/ShellTestSupport.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "dispatch/Simulation.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixing-engine/NVTSAudioPlugin.h"
#include "mixing-engine/NVTSAudioPluginManager.h"
#include "notification-center/NVTSNotificationCenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace NVTSSharedNames;

// Serves both as the identifier of an ungrouped input and as the member device inside a group;
// tests that need a second microphone use the same name with another number.
const std::string kMic = "Norvane Cirro Solo 1001";
const std::string kMicGroup = "Tessaro Mic In 1";

// One id fills the configuration id and both name fields, so a test can look the effect up by the
// short string it passed. The set of mixer ids is the part that matters: it says in which mixes
// the effect is active.
std::shared_ptr<NVTSFilterConfiguration> Effect(const std::string& id, std::set<std::string> mixes)
{
    auto effect = std::make_shared<NVTSFilterConfiguration>(id, "plugin " + id, id, id, "Fx", "Vendor", "");
    effect->mActiveMixerIDs = std::move(mixes);
    return effect;
}

// Each test gets its own fixture, so journal, manager and configuration start fresh. The fakes
// write into one shared journal, which is what lets a test check the order of calls across
// different receivers.
class ConfigurationObserverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    void SetUp() override
    {
        // All three mixers are in the engine before the hub is registered. The microphone-effects
        // one is kept because the mirroring test reads the gains written to it.
        engine->AddMixer(kLocal);
        engine->AddMixer(kStream);
        micFX = engine->AddMixer(kMicFX);
        // Configuration changes and system audio changes are two separate registrations, and
        // TearDown undoes both. Tests that go through the manager, such as the volume mirroring
        // one, reach the hub by this registration alone.
        manager->addConfigurationObserver(hub);
        manager->addSystemAudioObserver(hub);
        // The hub gets the plain address of a fixture member. The window is declared before the
        // hub, so it is destroyed after the fixture has let go of the hub.
        hub->SetMainWindow(&window);
    }
    // The restart test calls this by hand and then resets the hub, so the framework's own call
    // runs a second time with an empty pointer. Removal therefore has to tolerate an observer that
    // is empty or no longer registered.
    void TearDown() override
    {
        manager->removeConfigurationObserver(hub);
        manager->removeSystemAudioObserver(hub);
    }

    // Builds a channel whose identifier is also its name, with one device input per member, and
    // returns it so that the test can set volumes, mutes and effects afterwards.
    std::shared_ptr<NVTSInputConfigurationGroup> AddGroup(const std::string& id,
                                                          std::vector<std::string> members)
    {
        auto group = std::make_shared<NVTSInputConfigurationGroup>(id, id);
        for (const auto& member : members)
            group->AddInput(std::make_shared<NVTSInputConfiguration>(member, member, NVTSEngineItemTypeSystemDevice));
        // The current count as index means append: with two inputs present the group goes to index
        // 2. Channel order is thus the order of the calls, which the order checks on derived
        // configurations depend on.
        configuration->insertInput(group, configuration->getInputCount());
        return group;
    }
    // Until this runs, the hub finds no recorder to insert, which one test relies on. Call it
    // before the insertion that is meant to succeed.
    std::shared_ptr<NVTSAudioPluginManager> InstallRecorderPlugin()
    {
        auto plugins = std::make_shared<NVTSAudioPluginManager>();
        // Both plugins carry the recorder's name and differ in identifier, with the wrong one
        // listed first. A lookup by name would pick that one and fail the later checks on plugin
        // id and vendor.
        plugins->SetAvailablePlugins({std::make_shared<NVTSAudioPlugin>("aufx/other", kSampleRecorderName, "Other", "",
                                                                        "", ""),
                                      std::make_shared<NVTSAudioPlugin>(kSampleRecorderPluginID, kSampleRecorderName,
                                                                        "Norvane", "", "", "")});
        manager->mPluginManager = plugins;
        return plugins;
    }
    // Counts engine updates since the journal was last cleared, so clear it right before the step
    // being measured.
    int Updates() const { return int(std::count(journal.begin(), journal.end(), "update")); }

    // Has to stay the first member: the fakes below receive it in their initialisers, and members
    // are built top to bottom and destroyed in reverse, so it outlives them.
    Journal journal;
    std::shared_ptr<FakeAudioEngine> engine = std::make_shared<FakeAudioEngine>(journal);
    std::shared_ptr<NVTSEngineConfigurationManager> manager = std::make_shared<NVTSEngineConfigurationManager>(engine);
    // Fetched once, from the manager built on the line above. Tests edit this object directly and
    // count on the manager and the hub seeing the edits.
    std::shared_ptr<NVTSEngineConfiguration> configuration = manager->GetActiveConfiguration();
    std::shared_ptr<FakeMixer> micFX;
    RecordingWindow window{journal};
    RecordingService service{journal};
    // Nothing in the fixture hands this to the hub, yet its entries show up in the journal when
    // microphones are reported, so it has to exist while the hub is working.
    RecordingTracker tracker{journal};
    std::shared_ptr<RecordingMonitoringManager> monitoring = std::make_shared<RecordingMonitoringManager>(journal);
    // Built last because it needs the manager, the service and the monitoring manager. The service
    // is passed as a plain address, so it must outlive the hub.
    std::shared_ptr<NVTSConfigurationObserver> hub =
        std::make_shared<NVTSConfigurationObserver>(manager, &service, monitoring);
};

// Runs a table of callbacks against an empty configuration, so identifiers such as "in" match no
// input and each journal holds just the forwarded calls.
TEST_F(ConfigurationObserverTest, CallbacksReachWindowMonitoringAndServiceInOrder)
{
    struct Case {
        const char* name;
        std::function<void(NVTSConfigurationObserver&)> call;
        // The complete journal for the call, in order. A missing, extra or swapped entry fails the
        // case, and an empty list asserts that nothing is forwarded.
        Journal expected;
    };
    // The window comes first wherever it is told, but the rest of the order varies: a mix output
    // change goes to monitoring before the service, while an output mute goes to the service
    // before monitoring. The two "will remove" callbacks are expected to forward nothing.
    const Case cases[] = {
        {"add output", [](auto& h) { h.didAddOutputWithIdentifier(2, "out"); }, {"window: add output 2 out"}},
        {"remove input", [](auto& h) { h.didRemoveInputWithIdentifier(1, "in"); },
         {"window: remove input 1 in", "service: input list"}},
        {"remove output", [](auto& h) { h.didRemoveOutputWithIdentifier(0, "out"); }, {"window: mixer changed"}},
        {"move input", [](auto& h) { h.didMoveInputWithIdentifier(3, "in"); },
         {"window: mixer changed", "service: input list"}},
        {"enable input", [](auto& h) { h.didEnableInputWithIdentifier("in"); },
         {"window: enable input in", "service: enable in"}},
        {"disable input", [](auto& h) { h.didDisableInputWithIdentifier("in"); },
         {"window: disable input in", "service: disable in"}},
        {"enable output", [](auto& h) { h.didEnableOutputWithIdentifier("out"); }, {"window: enable output out"}},
        {"disable output", [](auto& h) { h.didDisableOutputWithIdentifier("out"); }, {"window: disable output out"}},
        {"input volume", [](auto& h) { h.didChangeVolumeForInput("in", kLocal, 0.5); },
         {"window: volume in " + kLocal, "service: volume in " + kLocal}},
        {"input mute", [](auto& h) { h.didChangeMuteForInput("in", kLocal, true); },
         {"window: mute in " + kLocal, "service: mute in " + kLocal}},
        {"name", [](auto& h) { h.didChangeNameForInput("in", "N"); }, {"service: name in N"}},
        {"input to input", [](auto& h) { h.didChangeInputToInputWithID("a", "b"); }, {"service: input changed"}},
        {"hardware", [](auto& h) { h.hardwareDidChangeValueForUSBSetting("in", kMicrophoneGain); },
         {"window: hardware in Microphone Gain", "service: hardware in Microphone Gain"}},
        {"loaded", [](auto& h) { h.didLoadActiveConfiguration(); }, {"window: loaded", "service: loaded"}},
        {"mix output", [](auto& h) { h.didChangeMixerToOutputWithID(kLocal, "out"); },
         {"window: mix output " + kLocal + " out", "monitoring: mix output " + kLocal + " out",
          "service: mix output " + kLocal + " out"}},
        {"output volume", [](auto& h) { h.didChangeVolumeForOutputWithID(kLocal, "out", 0.5); },
         {"window: output volume " + kLocal + " out", "service: output volume " + kLocal + " out"}},
        {"output mute", [](auto& h) { h.didSetOutputNodeMutedForMixer(kLocal, true); },
         {"window: output muted " + kLocal, "service: output muted " + kLocal, "monitoring: output muted " + kLocal}},
        {"monitor", [](auto& h) { h.didSetMonitorIdentifierForMixer(kLocal, "hp"); },
         {"window: monitor " + kLocal + " hp", "service: monitor"}},
        {"filter state", [](auto& h) { h.didChangeFilterState("in", "f", false); }, {"service: filter off in f"}},
        {"bypass", [](auto& h) { h.didChangeFilterBypassStateForInputAndMixer("in", kStream, true); },
         {"service: bypassed in " + kStream}},
        {"filter added", [](auto& h) { h.didAddFilterToInput("in", "f"); }, {"service: added in f"}},
        {"filter moved", [](auto& h) { h.didChangeFilterPosition("in", "f", 0, 2); }, {"service: moved in f 0 2"}},
        {"will remove filter", [](auto& h) { h.willRemoveFilterFromInput("in", "f"); }, {}},
        {"will remove input", [](auto& h) { h.willRemoveInputWithIdentifier(0, "in"); }, {}},
        {"filter removed", [](auto& h) { h.didRemoveFilterFromInput("in", "f"); }, {"service: removed in f"}},
        {"system inputs", [](auto& h) { h.systemInputsChanged(); }, {"window: system audio"}},
        {"system outputs", [](auto& h) { h.systemOutputsChanged(); }, {"window: system audio", "service: output list"}},
    };
    for (const auto& c : cases) {
        // Without this, entries of the previous case would count towards the next one.
        journal.clear();
        // Calls the hub directly instead of going through the manager, so the engine and the
        // configuration stay out of the result.
        c.call(*hub);
        EXPECT_EQ(journal, c.expected) << c.name;
    }

    // Before the window exists only the service and the monitoring manager hear of changes.
    hub->SetMainWindow(nullptr);
    journal.clear();
    // With a window this callback reaches all three receivers, so dropping the window must leave
    // exactly the other two, still in the same order.
    hub->didChangeMixerToOutputWithID(kLocal, "out");
    EXPECT_EQ(journal, (Journal{"monitoring: mix output " + kLocal + " out", "service: mix output " + kLocal + " out"}));
}

// Loading a configuration and enabling an input both report the microphones again. The second
// report repeats the same device, so the hub must not suppress one it has already reported.
TEST_F(ConfigurationObserverTest, ReaderRefreshReportsEveryPresentMicrophoneEachTime)
{
    AddGroup(kMicGroup, {kMic});
    // Drops whatever was written while the fixture and the group were set up.
    journal.clear();
    hub->didLoadActiveConfiguration();
    hub->didEnableInputWithIdentifier(kMicGroup);
    // The tracker entry precedes the window and service entries in both rounds, and it names the
    // member device even though the enabled identifier is the group's.
    EXPECT_EQ(journal, (Journal{"tracker: device " + kMic, "window: loaded", "service: loaded",
                                "tracker: device " + kMic, "window: enable input " + kMicGroup,
                                "service: enable " + kMicGroup}));
}

TEST_F(ConfigurationObserverTest, MicrophoneFXConfigurationIsBuiltFromCopies)
{
    AddOutput(*configuration, "speakers", kLocal);
    AddOutput(*configuration, kStreamOutputUID, kStream);
    // The values set on this group are chosen to differ from what the derived copy must show, so a
    // copy that merely carried them over would fail.
    auto sfx = AddGroup(kGroupSFX, {"com.example.game"});
    sfx->SetVolumeForMixer(0.3, kMicFX);
    // Active in the stream mix but not in the microphone-effects mix, while the next effect is the
    // reverse. Both are active in the monitor mix, so a rule that looked there instead would treat
    // them alike and be caught.
    sfx->AddFilterConfiguration(Effect("inStream", {kLocal, kStream}));
    sfx->AddFilterConfiguration(Effect("notInStream", {kLocal, kMicFX}));
    sfx->SetAllFiltersAreBypassedForMixer(kMicFX, true);
    auto music = AddGroup(kGroupMusic, {"com.example.player"});
    auto mic = AddGroup(kMicGroup, {kMic});
    // Inserted at index 0, so the groups sit at 1, 2 and 3. In the derived configuration the first
    // and third of them must move up to 0 and 1.
    configuration->insertInput(std::make_shared<NVTSInputConfiguration>("plain", "plain", NVTSEngineItemTypeSystemDevice),
                               0);

    // For a mixer other than the microphone-effects one the very same object comes back, with no
    // copy made.
    auto other = hub->audioEngineWillApplyConfigurationToMixer(configuration, kStream);
    EXPECT_EQ(other, configuration);

    auto derived = hub->audioEngineWillApplyConfigurationToMixer(configuration, kMicFX);
    ASSERT_NE(derived, configuration);
    // The plain input and the unavailable group are left out; available groups keep their order.
    ASSERT_EQ(derived->getInputCount(), 2u);
    auto sfxCopy = derived->GetInputGroups().at(0);
    auto micCopy = derived->GetInputGroups().at(1);
    EXPECT_EQ(sfxCopy->GetIdentifier(), kGroupSFX);
    EXPECT_EQ(micCopy->GetIdentifier(), kMicGroup);
    EXPECT_NE(sfxCopy, sfx);
    // The stored 0.3 is not carried over: group and member both arrive at 1.0. A group the manager
    // does not know keeps its own value instead, as the next test shows.
    EXPECT_EQ(sfxCopy->GetVolumeForMixer(kMicFX), 1.0);
    EXPECT_EQ(sfxCopy->GetInputs().at(0)->GetVolumeForMixer(kMicFX), 1.0);
    EXPECT_FALSE(sfxCopy->GetMutedForMixer(kMicFX));
    EXPECT_FALSE(sfxCopy->GetAllFiltersAreBypassedForMixer(kMicFX));
    // An effect active in the stream mix joins the microphone-effects mix, the other leaves it,
    // in the group and in its member (which holds the same copy).
    EXPECT_TRUE(sfxCopy->GetFilterConfigurationWithID("inStream")->mActiveMixerIDs.count(kMicFX));
    EXPECT_FALSE(sfxCopy->GetFilterConfigurationWithID("notInStream")->mActiveMixerIDs.count(kMicFX));
    // Compares pointers, not contents. Since group and member share one effect object, a change to
    // its mixer set counts for both.
    EXPECT_EQ(sfxCopy->GetInputs().at(0)->GetFilterConfigurationWithID("inStream"),
              sfxCopy->GetFilterConfigurationWithID("inStream"));
    // Both outputs are carried over, including the one assigned to the monitor mix.
    EXPECT_EQ(derived->getOutputCount(), 2u);
    EXPECT_EQ(derived->mBufferSetting, configuration->mBufferSetting);

    // The given configuration is unchanged.
    EXPECT_EQ(sfx->GetVolumeForMixer(kMicFX), 0.3);
    // Together with the lines around it, this rereads the starting values: had the hub changed
    // shared effect or group objects instead of copies, the user's own mix would have been
    // altered.
    EXPECT_TRUE(sfx->GetAllFiltersAreBypassedForMixer(kMicFX));
    EXPECT_FALSE(sfx->GetFilterConfigurationWithID("inStream")->mActiveMixerIDs.count(kMicFX));
    EXPECT_TRUE(sfx->GetFilterConfigurationWithID("notInStream")->mActiveMixerIDs.count(kMicFX));
    EXPECT_FALSE(music->GetMutedForMixer(kMicFX));
    // Three groups and the plain input make 4; leaving inputs out of the derived configuration
    // must not remove them here.
    EXPECT_EQ(configuration->getInputCount(), 4u);
    (void)mic;
}

TEST_F(ConfigurationObserverTest, GroupTheManagerDoesNotKnowKeepsItsOwnValues)
{
    // This configuration is separate from the manager's active one, which has no inputs here. A
    // lookup of the group through the manager finds nothing, and the hub has to fall back on the
    // group it was handed.
    auto loaded = std::make_shared<NVTSEngineConfiguration>();
    auto sfx = std::make_shared<NVTSInputConfigurationGroup>(kGroupSFX, kGroupSFX);
    sfx->SetVolumeForMixer(0.4, kMicFX);
    loaded->insertInput(sfx, 0);
    auto derived = hub->audioEngineWillApplyConfigurationToMixer(loaded, kMicFX);
    ASSERT_EQ(derived->getInputCount(), 1u);
    EXPECT_EQ(derived->GetInputGroups().at(0)->GetVolumeForMixer(kMicFX), 0.4);

    // Muting in the microphone-effects mix removes the group from the derived configuration
    // altogether, so the count drops from 1 to 0.
    sfx->SetMutedForMixer(true, kMicFX);
    EXPECT_EQ(hub->audioEngineWillApplyConfigurationToMixer(loaded, kMicFX)->getInputCount(), 0u);
}

TEST_F(ConfigurationObserverTest, RoutingOfTheControlSurfaceApplication)
{
    auto sfx = AddGroup(kGroupSFX, {kControlSurfaceBundleID});
    auto app = sfx->GetInputs().at(0);
    app->SetVolumeForMixer(0.7, kMicFX);
    struct Case {
        bool flag;
        bool ownMute;
        bool muted;
        double volume;
    };
    // With the flag set, the application is reported muted at 1.0, whatever its stored 0.7. With
    // the flag clear, its own mute state and volume come through unchanged.
    for (const Case c : {Case{true, false, true, 1.0}, Case{false, false, false, 0.7}, Case{false, true, true, 0.7}}) {
        app->SetMutedForMixer(c.ownMute, kMicFX);
        // Reset on every round, so the expected values must have been written by this call and
        // cannot be left over from the round before.
        bool available = false, muted = false;
        double volume = 0;
        ASSERT_TRUE(hub->getInputRoutingParamsForMicFxMixer(kControlSurfaceBundleID, available, muted, volume, c.flag));
        EXPECT_TRUE(available);
        EXPECT_EQ(muted, c.muted) << c.flag << c.ownMute;
        EXPECT_EQ(volume, c.volume);
    }
    bool available = false, muted = false;
    double volume = 0;
    // An unknown identifier gives false and leaves the output arguments as they were, even with
    // the flag set.
    EXPECT_FALSE(hub->getInputRoutingParamsForMicFxMixer("unknown", available, muted, volume, true));
    EXPECT_FALSE(available);
    EXPECT_EQ(volume, 0);

    // Added to the sound-effects channel, it is muted in the microphone-effects mix at once.
    app->SetMutedForMixer(false, kMicFX);
    journal.clear();
    hub->didAddInputWithIdentifier(0, kControlSurfaceBundleID);
    EXPECT_TRUE(app->GetMutedForMixer(kMicFX));
}

TEST_F(ConfigurationObserverTest, StreamVolumeAndMuteAreMirroredToTheMicrophoneFXMixer)
{
    AddOutput(*configuration, kStreamOutputUID, kStream);
    auto sfx = AddGroup(kGroupSFX, {"com.example.game"});
    auto mic = AddGroup(kMicGroup, {kMic});
    // A microphone that belongs to no group, needed for the last step, where a mute must not touch
    // the microphone-effects mixer.
    auto plainMic = std::make_shared<NVTSInputConfiguration>("Norvane Cirro Solo 2002", "Norvane Cirro Solo",
                                                             NVTSEngineItemTypeSystemDevice);
    configuration->insertInput(plainMic, configuration->getInputCount());

    // Goes through the manager, whose notification makes the hub copy the level. The 0.6 must
    // arrive as gain for the group and its member, and also be stored in the configuration.
    ASSERT_TRUE(manager->SetInputNodeVolumeForMixer(kGroupSFX, kStream, 0.6, false));
    EXPECT_EQ(micFX->gains[kGroupSFX], 0.6);
    EXPECT_EQ(micFX->gains["com.example.game"], 0.6);
    EXPECT_EQ(sfx->GetVolumeForMixer(kMicFX), 0.6);

    // A microphone channel keeps full gain in the microphone-effects mix; the level is stored.
    ASSERT_TRUE(manager->SetInputNodeVolumeForMixer(kMicGroup, kStream, 0.25, false));
    EXPECT_EQ(micFX->gains[kMicGroup], 1.0);
    EXPECT_EQ(micFX->gains[kMic], 1.0);
    EXPECT_EQ(mic->GetVolumeForMixer(kMicFX), 0.25);

    // The monitor mix never reaches it.
    micFX->gains.clear();
    manager->SetInputNodeVolumeForMixer(kGroupSFX, kLocal, 0.1, false);
    EXPECT_TRUE(micFX->gains.empty());

    // Mute: the members follow; a microphone channel stays audible; a plain microphone is left alone.
    manager->SetInputNodeMutedForMixer(kGroupSFX, kStream, true);
    EXPECT_EQ(micFX->gains["com.example.game"], 0.0);
    manager->SetInputNodeMutedForMixer(kGroupSFX, kStream, false);
    // Unmuting brings back the stored 0.6 rather than full gain, so the mute must not overwrite
    // the stored level.
    EXPECT_EQ(micFX->gains["com.example.game"], 0.6);
    manager->SetInputNodeMutedForMixer(kMicGroup, kStream, true);
    // The gains were cleared further up, so this 1.0 has been written since then and is not left
    // from the volume step.
    EXPECT_EQ(micFX->gains[kMic], 1.0);
    micFX->gains.clear();
    hub->didChangeMuteForInput("Norvane Cirro Solo 2002", kStream, true);
    EXPECT_TRUE(micFX->gains.empty());
}

TEST_F(ConfigurationObserverTest, NewMicrophoneStartsHalfVolumeMutedInTheMonitorMixWithTheRecorderFirst)
{
    InstallRecorderPlugin();
    auto first = AddGroup(kMicGroup, {kMic});
    auto second = AddGroup("Tessaro Mic In 2", {"Norvane Cirro Solo 2002"});
    // Each microphone already has one effect, so the test can tell whether the recorder goes in
    // front of it or behind it.
    first->AddFilterConfiguration(Effect("eq", {kLocal, kStream}));
    second->AddFilterConfiguration(Effect("comp", {kLocal, kStream}));

    // Names just the second microphone: the half volume and the mute apply to that one, and the
    // first must stay unmuted.
    hub->didAddInputWithIdentifier(1, "Tessaro Mic In 2");
    EXPECT_EQ(second->GetVolumeForMixer(kLocal), 0.5);
    EXPECT_TRUE(second->GetMutedForMixer(kLocal));
    EXPECT_FALSE(first->GetMutedForMixer(kLocal));

    // Insertion visits every microphone: both get one recorder first, with distinct ids, and
    // each member shares its group's.
    hub->AddDidodaZerazozaToConfiguration(configuration);
    std::set<std::string> ids;
    for (const auto& group : {first, second}) {
        // One existing effect plus one recorder makes 2; a recorder inserted twice would give 3.
        ASSERT_EQ(group->GetFilterCount(), 2u);
        auto recorder = group->GetFilterConfigurationAtIndex(0);
        EXPECT_EQ(recorder->mPluginID, kSampleRecorderPluginID);
        EXPECT_EQ(recorder->mPluginDisplayName, kSampleRecorderName);
        EXPECT_EQ(recorder->mPluginCategory, "Fx");
        EXPECT_EQ(recorder->mPluginVendor, "Norvane");
        auto member = group->GetInputs().at(0);
        ASSERT_EQ(member->GetFilterCount(), 2u);
        EXPECT_EQ(member->GetFilterConfigurationAtIndex(0), recorder);
        // A set drops duplicates, so two entries at the end prove that the two recorders have
        // different configuration ids.
        ids.insert(recorder->mFilterConfigID);
    }
    EXPECT_EQ(ids.size(), 2u);

    // A second pass changes nothing.
    hub->AddDidodaZerazozaToConfiguration(configuration);
    EXPECT_EQ(first->GetFilterCount(), 2u);
    EXPECT_EQ(second->GetFilterCount(), 2u);
}

TEST_F(ConfigurationObserverTest, MicrophoneWithoutEffectsGetsTheRecorderAndNothingWithoutThePlugin)
{
    auto plain = std::make_shared<NVTSInputConfiguration>(kMic, "Norvane Cirro Solo", NVTSEngineItemTypeSystemDevice);
    configuration->insertInput(plain, 0);
    // No plugin list is installed yet, so there is no recorder to insert and the microphone stays
    // without effects.
    hub->AddDidodaZerazozaToConfiguration(configuration);
    EXPECT_EQ(plain->GetFilterCount(), 0u);

    InstallRecorderPlugin();
    // A null configuration has to be accepted and ignored; a crash here would end the test run.
    hub->AddDidodaZerazozaToConfiguration(nullptr);
    hub->AddDidodaZerazozaToConfiguration(configuration);
    ASSERT_EQ(plain->GetFilterCount(), 1u);
    EXPECT_EQ(plain->GetFilterConfigurationAtIndex(0)->mPluginID, kSampleRecorderPluginID);
}

TEST_F(ConfigurationObserverTest, HardwareMuteSwitchesOffMonitorEffectsAndUnmuteRestoresExactlyThose)
{
    auto mic = std::make_shared<NVTSInputConfiguration>(kMic, "Norvane Cirro Solo", NVTSEngineItemTypeSystemDevice);
    // The callback carries just the input and the setting's name, so the hub reads the mute state
    // from this object. Tests must therefore change mMute before they call it.
    mic->SetMicrophoneSettings(std::make_shared<NVTSMicrophoneSettings>());
    // The three effects cover the cases: "a" is active in both mixes, "b" in the stream mix alone
    // and "c" in the monitor mix alone. Being active in the monitor mix is what selects an effect
    // for switching off.
    mic->AddFilterConfiguration(Effect("a", {kLocal, kStream}));
    mic->AddFilterConfiguration(Effect("b", {kStream}));
    mic->AddFilterConfiguration(Effect("c", {kLocal}));
    configuration->insertInput(mic, 0);

    // An unmute without a mute changes nothing.
    journal.clear();
    hub->hardwareDidChangeValueForUSBSetting(kMic, kMicrophoneMute);
    EXPECT_EQ(Updates(), 0);

    mic->GetMicrophoneSettings()->mMute = true;
    journal.clear();
    hub->hardwareDidChangeValueForUSBSetting(kMic, kMicrophoneMute);
    // Two effects are switched off but the engine is updated once, after both changes.
    EXPECT_EQ(Updates(), 1);
    // Being selected clears the whole mixer set, so "a" loses its stream entry too, while "b" is
    // not selected and keeps its own.
    EXPECT_TRUE(mic->GetFilterConfigurationWithID("a")->mActiveMixerIDs.empty());
    EXPECT_EQ(mic->GetFilterConfigurationWithID("b")->mActiveMixerIDs, (std::set<std::string>{kStream}));
    EXPECT_TRUE(mic->GetFilterConfigurationWithID("c")->mActiveMixerIDs.empty());
    EXPECT_EQ(hub->GetAutoMutedEffects().at(kMic), (std::set<std::string>{"a", "c"}));
    EXPECT_EQ(journal.back(), "service: hardware " + kMic + " Microphone Mute");

    // A second mute report adds nothing.
    hub->hardwareDidChangeValueForUSBSetting(kMic, kMicrophoneMute);
    EXPECT_EQ(hub->GetAutoMutedEffects().at(kMic), (std::set<std::string>{"a", "c"}));

    mic->GetMicrophoneSettings()->mMute = false;
    journal.clear();
    hub->hardwareDidChangeValueForUSBSetting(kMic, kMicrophoneMute);
    EXPECT_EQ(Updates(), 1);
    EXPECT_TRUE(mic->GetFilterConfigurationWithID("a")->mActiveMixerIDs.count(kLocal));
    EXPECT_TRUE(mic->GetFilterConfigurationWithID("c")->mActiveMixerIDs.count(kLocal));
    EXPECT_FALSE(mic->GetFilterConfigurationWithID("b")->mActiveMixerIDs.count(kLocal));
    // The input's entry is gone, not merely emptied, so a later unmute finds nothing to restore.
    EXPECT_TRUE(hub->GetAutoMutedEffects().empty());

    // At shutdown every remembered effect comes back, without an engine push.
    mic->GetMicrophoneSettings()->mMute = true;
    hub->hardwareDidChangeValueForUSBSetting(kMic, kMicrophoneMute);
    journal.clear();
    hub->ReenableAutoMutedEffectsForAllInputs();
    EXPECT_EQ(Updates(), 0);
    EXPECT_TRUE(hub->GetAutoMutedEffects().empty());
    EXPECT_TRUE(mic->GetFilterConfigurationWithID("a")->mActiveMixerIDs.count(kLocal));
}

TEST_F(ConfigurationObserverTest, MonitorOutputFollowsTheLastDefaultDeviceOnlyWithThePreference)
{
    NVTSPreferences preferences(QSettings::UserScope, "Norvane Systems GmbH", "app-shell-tests");
    // QSettings keeps values between runs, so the preference is set explicitly and not assumed to
    // be off.
    preferences.setAutoSwitchLocalOutputToDefault(false);
    auto device = [](const std::string& id, bool isDefault) {
        return std::make_shared<NVTSSystemOutputDevice>(id, id, NVTSEngineItemTypeSystemDevice, isDefault,
                                                        NVTSAudioOutputTerminalTypeSpeaker, "");
    };
    // Two devices claim to be the default, "speakers" first and "usb" last, so the result shows
    // which one wins.
    manager->GetSystemDeviceManager()->SetAvailableDevices(
        {}, {device("speakers", true), device("headphones", false), device("usb", true)});
    // This identifier matches none of the devices above, so the monitor mix starts on an output
    // that is not present.
    auto output = AddOutput(*configuration, "gone", kLocal);

    hub->processLocalOutputAvailability(configuration, true);
    EXPECT_EQ(output->GetIdentifier(), "gone");

    preferences.setAutoSwitchLocalOutputToDefault(true);
    journal.clear();
    // The preference is read again on each call, as the same hub now switches. The existing output
    // object is changed in place from "gone" to "usb", and with false as the second argument
    // nothing reaches the journal.
    hub->processLocalOutputAvailability(configuration, false);
    EXPECT_EQ(output->GetIdentifier(), "usb");
    EXPECT_TRUE(output->GetIsAvailable());
    EXPECT_TRUE(journal.empty());
}

TEST_F(ConfigurationObserverTest, RestartNotificationRestartsTwoSecondsLaterAndNotAfterTheHubIsGone)
{
    // Has to happen before the notification is posted, so that the restart delay is measured on
    // the clock the test controls.
    DispatchSimulation::useDrivenClock();
    auto post = [] { NVTSNotificationCenter::defaultNotificationCenter()->postNotification(kRestartAudioEngineNotification, {}); };
    // The order matters: advancing the clock makes delayed work due, waiting lets the queues
    // finish it, and draining last runs what has landed on the main queue.
    auto run = [](uint64_t ns) {
        DispatchSimulation::advanceClock(ns);
        DispatchSimulation::waitUntilIdle();
        DispatchSimulation::drainMainQueue();
    };
    journal.clear();
    post();
    run(1'900'000'000ull);
    EXPECT_TRUE(journal.empty());
    // Brings the total from 1.9 to 2.1 seconds, just past the two-second delay, so the restart
    // must happen within this step.
    run(200'000'000ull);
    EXPECT_EQ(journal, (Journal{"stop", "start"}));

    journal.clear();
    post();
    // Unregisters the hub while a restart is still pending, so that no registration is left when
    // the fixture drops its pointer on the next line.
    TearDown();
    hub.reset();
    // Three seconds is well past the delay, so the pending restart comes due with the hub gone and
    // must neither use it nor touch the engine.
    run(3'000'000'000ull);
    EXPECT_TRUE(journal.empty());
    // The clock setting is static and would carry over into later tests in the same process.
    DispatchSimulation::useRealClock();
}

}  // namespace
