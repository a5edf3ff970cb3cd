// Effect-chain edits: callbacks in order, one push per batch, state bytes without a push,
// switching, bypass for groups and moves with checked positions.
#include "config-manager/tests/ManagerTestSupport.h"
#include "portable-core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Runs a real configuration manager against an engine and an observer that write to one shared
// journal, so a single list shows both what happened and in which order. The set-up places a plain
// input "mic" at index 0 and a group "Group" with the members "m1" and "m2" at index 1. A test
// edits a chain through the manager by input id, then compares the journal and the chain it reads
// back. Steps that only prepare a case are followed by a clear of the journal, so that the
// comparison covers the edit alone.
class EffectChainEdits : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The inputs go straight into the configuration and the observer is registered last, so
        // the journal is still empty when a test body starts. Several tests compare it without
        // clearing it first.
        configuration->insertInput(input, 0);
        group->AddInput(std::make_shared<NVTSInputConfiguration>("m1", "M1", NVTSEngineItemTypeSystemDevice));
        group->AddInput(std::make_shared<NVTSInputConfiguration>("m2", "M2", NVTSEngineItemTypeSystemDevice));
        configuration->insertInput(group, 1);
        manager->addConfigurationObserver(observer);
    }
    // One id fills several arguments and comes back as mFilterConfigID, so a chain can be compared
    // as a list of short letters. Each call makes a new object, even for an id used before.
    std::shared_ptr<NVTSFilterConfiguration> MakeFilter(const std::string& id)
    {
        return std::make_shared<NVTSFilterConfiguration>(id, "plugin " + id, id, id, "Dynamics", "Vendor", "");
    }
    // Reads the chain through the manager's count and index getters instead of the input object,
    // so each comparison exercises those getters as well.
    std::vector<std::string> ChainIDs(const std::string& inputID)
    {
        std::vector<std::string> ids;
        for (uint64_t i = 0; i < manager->GetFilterCountForInputWithID(inputID); ++i)
            ids.push_back(manager->GetFilterConfigurationAtIndexForInputWithID(inputID, i)->mFilterConfigID);
        return ids;
    }
    // Counts only entries that are exactly "update", the line FakeAudioEngine writes for a push.
    // Observer lines such as "A: added mic a" do not match.
    int Updates() const { return int(std::count(journal.begin(), journal.end(), "update")); }

    // Declared first because the engine keeps a reference to it: members are built in this order
    // and destroyed in reverse. The members below depend on the order too, since the manager takes
    // the engine and the configuration comes from the manager.
    Journal journal;
    std::shared_ptr<FakeAudioEngine> engine = std::make_shared<FakeAudioEngine>(journal);
    std::shared_ptr<NVTSEngineConfigurationManager> manager =
        std::make_shared<NVTSEngineConfigurationManager>(engine);
    // This is the manager's live configuration, so an input inserted here is found by the
    // manager's calls that take an id.
    std::shared_ptr<NVTSEngineConfiguration> configuration = manager->GetActiveConfiguration();
    std::shared_ptr<RecordingObserver> observer = std::make_shared<RecordingObserver>("A", journal);
    std::shared_ptr<NVTSInputConfiguration> input =
        std::make_shared<NVTSInputConfiguration>("mic", "Mic", NVTSEngineItemTypeSystemDevice);
    std::shared_ptr<NVTSInputConfigurationGroup> group =
        std::make_shared<NVTSInputConfigurationGroup>("Group", "Group");
};

TEST_F(EffectChainEdits, AddingFromTexts)
{
    // Both adds use the same texts on purpose: equal texts must give two separate effects, not one
    // shared entry.
    auto first = manager->AddFilterConfigurationForInputWithID("mic", "aufx/Comp/Norv", "Compressor", "Comp",
                                                               "Dynamics", "Norvane");
    auto second = manager->AddFilterConfigurationForInputWithID("mic", "aufx/Comp/Norv", "Compressor", "Comp",
                                                                "Dynamics", "Norvane");
    ASSERT_NE(first, nullptr);
    // A new effect starts active in these two mixes and not in kMicFX, which has to be added
    // explicitly.
    EXPECT_EQ(first->mActiveMixerIDs, (std::set<std::string>{kLocal, kStream}));
    EXPECT_TRUE(first->mPluginURL.empty());
    // The caller passes no id, so one is generated. Its value can't be predicted, which leaves its
    // length and its difference from the second id to compare.
    EXPECT_EQ(first->mFilterConfigID.size(), 36u);
    EXPECT_NE(first->mFilterConfigID, second->mFilterConfigID);
    EXPECT_EQ(ChainIDs("mic"), (std::vector<std::string>{first->mFilterConfigID, second->mFilterConfigID}));
    // The observers hear of the effect after the engine was updated.
    EXPECT_EQ(journal, (Journal{"update", "A: added mic " + first->mFilterConfigID, "update",
                                "A: added mic " + second->mFilterConfigID}));
}

TEST_F(EffectChainEdits, NothingIsAnnouncedForAnInputThatIsMissing)
{
    {
        LogCapture log;
        manager->AddFilterConfigurationForInputWithID("nobody", MakeFilter("f"), false);
        EXPECT_TRUE(log.contains("no input <nobody>"));
    }
    EXPECT_TRUE(journal.empty());
    // The push flag is true in several of these calls, so a push made before the input is looked
    // up would show in the journal.
    manager->RemoveFilterConfigurationAtIndexForInputWithID("nobody", 0, true);
    manager->ChangeStateForInputFilterConfig("nobody", "f", true, true);
    manager->ChangeStateForInputDefaultFilterConfig("nobody", "f", true);
    manager->SetAllFiltersBypassedForInputWithIDAndMixer("nobody", kLocal, true, true);
    manager->MoveEffectAtIndexToIndex("nobody", 0, 0);
    EXPECT_TRUE(journal.empty());
    // The two lookups report a miss differently: the index getter gives -1 and the object getter
    // gives null.
    EXPECT_EQ(manager->GetIndexOfFilterConfigurationWithIDForInputWithID("nobody", "f"), -1);
    EXPECT_EQ(manager->GetFilterConfigurationWithIDForInputWithID("nobody", "f"), nullptr);
}

TEST_F(EffectChainEdits, InsertReplaceAndRemoveInOrder)
{
    // Traced through: adding gives a, inserting at 0 gives b, a, and setting index 1 replaces a
    // and leaves b, c. The add is told to the observer but not pushed, because its flag is false.
    // The insert and the replacement each push and announce nothing.
    manager->AddFilterConfigurationForInputWithID("mic", MakeFilter("a"), false);
    manager->InsertFilterConfigurationAtIndexForInputWithID("mic", 0, MakeFilter("b"));
    manager->SetFilterConfigurationAtIndexForInputWithID("mic", 1, MakeFilter("c"));
    EXPECT_EQ(ChainIDs("mic"), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(journal, (Journal{"A: added mic a", "update", "update"}));
    EXPECT_EQ(manager->GetIndexOfFilterConfigurationWithIDForInputWithID("mic", "c"), 1);
    EXPECT_EQ(manager->GetFilterConfigurationWithIDForInputWithID("mic", "c")->mFilterConfigID, "c");

    // will-remove while the effect is still in the chain, did-remove after the push.
    size_t countAtWill = 0;
    // Reads the count from inside the callback. It sees 2 because b and c are both still in the
    // chain at that moment; after the removal it would be 1.
    observer->onWillRemove = [&] { countAtWill = manager->GetFilterCountForInputWithID("mic"); };
    journal.clear();
    manager->RemoveFilterConfigurationWithIDForInputWithID("mic", "c", true);
    EXPECT_EQ(countAtWill, 2u);
    EXPECT_EQ(journal, (Journal{"A: will remove mic c", "update", "A: removed mic c"}));

    journal.clear();
    {
        LogCapture log;
        // The effect c is already gone and only b is left, so both the id and index 5 miss. A miss
        // is logged and must not even produce the will-remove callback, although the push flag is
        // true.
        manager->RemoveFilterConfigurationWithIDForInputWithID("mic", "c", true);
        manager->RemoveFilterConfigurationAtIndexForInputWithID("mic", 5, true);
        EXPECT_TRUE(log.contains("couldn't find filter config with id c"));
        EXPECT_TRUE(log.contains("couldn't find filter config for index: 5"));
    }
    EXPECT_TRUE(journal.empty());
}

TEST_F(EffectChainEdits, ABatchPushesOnce)
{
    for (const char* id : {"a", "b", "c"})
        manager->AddFilterConfigurationForInputWithID("mic", MakeFilter(id), false);
    journal.clear();
    // Replacing the chain: remove each, add each, push once.
    for (const char* id : {"a", "b", "c"})
        manager->RemoveFilterConfigurationWithIDForInputWithID("mic", id, false);
    for (const char* id : {"d", "e"})
        manager->AddFilterConfigurationForInputWithID("mic", MakeFilter(id), false);
    // Bypassing and switching take the same push flag as adding and removing, so they can join the
    // batch.
    manager->SetAllFiltersBypassedForInputWithIDAndMixer("mic", kStream, true, false);
    manager->ChangeStateForInputFilterConfig("mic", "d", false, false);
    // Seven edits have run by now (three removals, two additions, one bypass, one switch) and none
    // has pushed. The explicit call below then accounts for the single update.
    EXPECT_EQ(Updates(), 0);
    manager->updateAudioEngineWithActiveConfiguration();
    EXPECT_EQ(Updates(), 1);
    EXPECT_EQ(ChainIDs("mic"), (std::vector<std::string>{"d", "e"}));
}

TEST_F(EffectChainEdits, SwitchingKeepsTheMicrophoneEffectsMix)
{
    auto filter = MakeFilter("a");
    // kMicFX is added by hand so that switching has a third mix that it must leave alone.
    filter->mActiveMixerIDs = {kLocal, kStream, kMicFX};
    manager->AddFilterConfigurationForInputWithID("mic", filter, false);
    journal.clear();
    // Switching off takes out kLocal and kStream only, so the set of three shrinks to kMicFX.
    // Switching on puts those two back.
    manager->ChangeStateForInputFilterConfig("mic", "a", false, true);
    EXPECT_EQ(filter->mActiveMixerIDs, std::set<std::string>{kMicFX});
    manager->ChangeStateForInputFilterConfig("mic", "a", true, false);
    // The second switch-on changes nothing in the set, yet the observer is told again, so the
    // journal holds two "filter on" lines.
    manager->ChangeStateForInputFilterConfig("mic", "a", true, false);
    EXPECT_EQ(filter->mActiveMixerIDs, (std::set<std::string>{kLocal, kStream, kMicFX}));
    // An effect id that is not in the chain gives neither a push nor a callback, even with the
    // push flag true. The default-effect call below differs: it is announced although the chain
    // has no effect of that name.
    manager->ChangeStateForInputFilterConfig("mic", "missing", true, true);
    manager->ChangeStateForInputDefaultFilterConfig("mic", "Vocara", false);
    EXPECT_EQ(journal, (Journal{"update", "A: filter off mic a", "A: filter on mic a", "A: filter on mic a",
                                "A: filter off mic Vocara"}));
}

TEST_F(EffectChainEdits, StateBytesReachEachMemberWithoutAPush)
{
    manager->AddFilterConfigurationForInputWithID("Group", MakeFilter("f"), false);
    journal.clear();
    // The engine is called once for each member and not for the group's own id. The trailing 3 in
    // the journal is the number of bytes, as the fake engine records the size and not the content.
    manager->SetSettingsForInputFilterWithID("Group", "f", {1, 2, 3});
    EXPECT_EQ(journal, (Journal{"settings m1 f 3", "settings m2 f 3"}));
    // Because the journal shows only the size, the bytes are compared on the stored filters, in
    // the group and in each member.
    EXPECT_EQ(group->GetFilterConfigurationWithID("f")->mFilterSettings, (std::vector<uint8_t>{1, 2, 3}));
    for (const auto& member : group->GetInputs())
        EXPECT_EQ(member->GetFilterConfigurationWithID("f")->mFilterSettings, (std::vector<uint8_t>{1, 2, 3}));

    manager->AddFilterConfigurationForInputWithID("mic", MakeFilter("g"), false);
    journal.clear();
    // A plain input gets one engine call under its own id, and the single byte gives the trailing
    // 1.
    manager->SetSettingsForInputFilterWithID("mic", "g", {9});
    EXPECT_EQ(journal, Journal{"settings mic g 1"});
}

TEST_F(EffectChainEdits, GroupBypassIsAnnouncedForTheGroupAndEachMember)
{
    // The same bypass is set twice, first with a push and then without, to separate what repeats
    // from what doesn't.
    manager->SetAllFiltersBypassedForInputWithIDAndMixer("Group", kStream, true, true);
    manager->SetAllFiltersBypassedForInputWithIDAndMixer("Group", kStream, true, false);
    EXPECT_TRUE(manager->GetAllFiltersBypassedForInputWithIDAndMixer("Group", kStream));
    EXPECT_TRUE(manager->GetAllFiltersBypassedForInputWithIDAndMixer("m2", kStream));
    // The ids sit in a container that could hold duplicates, so the count must still be 1 after
    // two calls.
    EXPECT_EQ(std::count(group->mBypassedFiltersForMixerIDs.begin(), group->mBypassedFiltersForMixerIDs.end(),
                         kStream),
              1);
    // The group is announced before its members, and the members follow in their order. Both calls
    // announce all three lines, but only the first one pushes, so "update" stands once at the
    // front.
    const Journal once{"A: bypassed Group " + kStream, "A: bypassed m1 " + kStream, "A: bypassed m2 " + kStream};
    Journal expected{"update"};
    expected.insert(expected.end(), once.begin(), once.end());
    expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(journal, expected);

    journal.clear();
    manager->SetAllFiltersBypassedForInputWithIDAndMixer("mic", kLocal, false, false);  // not listed: still told
    EXPECT_EQ(journal, Journal{"A: not bypassed mic " + kLocal});
}

TEST_F(EffectChainEdits, MovesCheckBothPositions)
{
    for (const char* id : {"a", "b", "c"})
        manager->AddFilterConfigurationForInputWithID("mic", MakeFilter(id), false);
    journal.clear();
    // The target is the effect's final position: moving 0 to 2 turns a, b, c into b, c, a. Read as
    // a position before the removal, it would give b, a, c.
    manager->MoveEffectAtIndexToIndex("mic", 0, 2);
    EXPECT_EQ(ChainIDs("mic"), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(journal, (Journal{"update", "A: moved mic a 0 2"}));

    // With three effects the valid positions are 0 to 2, so each pair has one position outside
    // that range. The last pair holds the smallest int, written as a subtraction because
    // 2147483648 does not fit an int before the minus is applied.
    const std::vector<std::pair<int, int>> refused{{-1, 0}, {0, -1}, {3, 0}, {0, 3}, {-2147483647 - 1, 1}};
    for (const auto& [from, to] : refused) {
        SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
        journal.clear();
        // A new capture for each pair keeps a message logged for an earlier pair from satisfying
        // this check.
        LogCapture log;
        manager->MoveEffectAtIndexToIndex("mic", from, to);
        EXPECT_TRUE(journal.empty());
        EXPECT_TRUE(log.contains("cannot move filter of <mic>"));
        EXPECT_EQ(ChainIDs("mic"), (std::vector<std::string>{"b", "c", "a"}));
    }
}

}  // namespace

namespace {

// Every kind of edit, announced or not (effect settings, filters set in place, buffer sizes,
// microphone settings), tells the changed handler, so the application saves it; reading does not.
TEST_F(EffectChainEdits, EveryEditReachesTheChangedHandler)
{
    int changes = 0;
    manager->SetConfigurationChangedHandler([&changes] { ++changes; });
    manager->AddFilterConfigurationForInputWithID("mic", MakeFilter("f"), false);
    // The rows run in order on the same manager. Each replacement filter is again called "f", so
    // later rows and the reads after the loop still find it. Push flags are false where a row
    // passes one, which shows that the handler does not depend on a push.
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"effect settings", [&] { manager->SetSettingsForInputFilterWithID("mic", "f", {1, 2, 3}); }},
        {"effect on", [&] { manager->ChangeStateForInputFilterConfig("mic", "f", false, false); }},
        {"effect set in place", [&] { manager->SetFilterConfigurationForInputFilterWithID("mic", "f", MakeFilter("f")); }},
        {"effect at index", [&] { manager->SetFilterConfigurationAtIndexForInputWithID("mic", 0, MakeFilter("f")); }},
        {"bypass", [&] { manager->SetAllFiltersBypassedForInputWithIDAndMixer("mic", kLocal, true, false); }},
        {"volume", [&] { manager->SetInputNodeVolumeForMixer("mic", kLocal, 0.25, false); }},
        {"mute", [&] { manager->SetInputNodeMutedForMixer("mic", kLocal, true); }},
        {"name", [&] { manager->SetInputNodeUserProvidedName("mic", "Voice"); }},
        {"buffer size", [&] { manager->setInputBufferSizeMSec(20); }},
        {"microphone settings",
         [&] { manager->SetMicrophoneSettingsForInput("mic", std::make_shared<NVTSMicrophoneSettings>()); }},
        {"move", [&] { manager->MoveInputAtIndexToIndex(1, 0); }},
    };
    for (const auto& [name, edit] : edits) {
        changes = 0;
        edit();
        // At least one report is required, not exactly one, so an edit made of several steps may
        // report more than once.
        EXPECT_GE(changes, 1) << name;
    }
    // The loop leaves a count behind, so it is reset before the three getters, whose results are
    // discarded.
    changes = 0;
    (void)manager->GetFilterConfigurationWithIDForInputWithID("mic", "f");
    (void)manager->GetInputNodeVolumeForMixer("mic", kLocal);
    (void)manager->getInputBufferSizeMSec();
    EXPECT_EQ(changes, 0);
    // Following the devices present changes no setting: a device gone and back, or the system's
    // default output followed, is not reported (announced to the observers all the same).
    journal.clear();
    manager->handleDisappearedSystemInputs({"mic"}, false);
    manager->handleAppearedSystemInputs({"mic"}, false);
    manager->handleDisappearedSystemOutputs({"speakers"}, false);
    manager->handleDefaultSystemOutChanged("speakers", false);
    // A failure prints the journal, which shows the callbacks that came with the unexpected
    // report.
    EXPECT_EQ(changes, 0) << ::testing::PrintToString(journal);
    // The handler refers to a local counter, while the manager is a fixture member and outlives
    // it. The edit that follows shows that the manager still works with no handler set.
    manager->SetConfigurationChangedHandler(nullptr);
    manager->SetSettingsForInputFilterWithID("mic", "f", {4});
    EXPECT_EQ(changes, 0);
}

}  // namespace
