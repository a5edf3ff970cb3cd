// Input and group edits: callbacks with their indexes and in their order, one engine push per
// edit, only what happened announced, and indexes out of range refused without a change.
#include "config-manager/NVTSLightEngineConfigurationManager.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "config-manager/tests/ManagerTestSupport.h"
#include "portable-core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Drives input, group and output edits through a manager while an observer and a fake engine write
// to one journal, so pushes and callbacks can be compared as one sequence. The observer listens
// both for configuration changes and for system audio changes. The fixture starts from three
// groups with one member each and a fixed list of present devices, and a table of edits rebuilds
// that start for each row. The last test uses the reduced manager, which is built without an
// engine, and expects callbacks but no pushes.
class InputEditsObserver : public NVTSConfigurationObserverInterface, public NVTSSystemAudioObserverInterface {
public:
    explicit InputEditsObserver(Journal& journal) : mJournal(journal) {}
    void systemInputsChanged() override { mJournal.push_back("inputs changed"); }
    // For a member of a group the index is the group's place in the top-level list: adding a to g1
    // gives "added 1 a".
    void didAddInputWithIdentifier(size_t index, const std::string& id) override
    {
        mJournal.push_back("added " + std::to_string(index) + " " + id);
    }
    void didChangeNameForInput(const std::string& id, const std::string& name) override
    {
        mJournal.push_back("name " + id + " " + name);
    }
    void didChangeInputToInputWithID(const std::string& oldID, const std::string& newID) override
    {
        mJournal.push_back("changed " + oldID + " " + newID);
    }
    void willRemoveInputWithIdentifier(size_t index, const std::string& id) override
    {
        mJournal.push_back("will remove " + std::to_string(index) + " " + id);
    }
    void didRemoveInputWithIdentifier(size_t index, const std::string& id) override
    {
        mJournal.push_back("removed " + std::to_string(index) + " " + id);
    }
    // This line also begins with "removed", so a search by that prefix would pick up outputs along
    // with inputs.
    void didRemoveOutputWithIdentifier(size_t index, const std::string& id) override
    {
        mJournal.push_back("removed output " + std::to_string(index) + " " + id);
    }
    void didMoveInputWithIdentifier(size_t index, const std::string& id) override
    {
        mJournal.push_back("moved " + std::to_string(index) + " " + id);
    }

private:
    Journal& mJournal;
};

// The edit table calls SetUp again on the same object, so whatever SetUp does must work when
// repeated.
class InputEdits : public ::testing::Test {
public:  // the edit table reaches in
    void SetUp() override
    {
        // Runs again for each row of the edit table with the same observer. The rows expect each
        // callback once, so adding an observer that is already registered must not double its
        // calls.
        manager->addConfigurationObserver(observer);
        manager->addSystemAudioObserver(observer);
        auto device = [](const std::string& id, NVTSEngineItemType type) {
            return std::make_shared<NVTSSystemInputDevice>(id, "Device " + id, type, false,
                                                           NVTSAudioOutputTerminalTypeSpeaker, "1");
        };
        // The member g2m has no device here, while g0m and g1m do. The device b is of the
        // application kind and the others are system devices, so a test can tell whether an input
        // took its kind from the device.
        manager->GetSystemDeviceManager()->SetAvailableDevices(
            {device("g0m", NVTSEngineItemTypeSystemDevice), device("g1m", NVTSEngineItemTypeSystemDevice),
             device("a", NVTSEngineItemTypeSystemDevice), device("b", NVTSEngineItemTypeApplicationAudio)},
            {});
        for (const char* id : {"g0", "g1", "g2"}) {
            auto group = std::make_shared<NVTSInputConfigurationGroup>(id, id);
            group->AddInput(std::make_shared<NVTSInputConfiguration>(std::string(id) + "m", "M",
                                                                     NVTSEngineItemTypeSystemDevice));
            // Inserting at the current count appends, which puts g0, g1 and g2 at 0, 1 and 2.
            configuration->insertInput(group, configuration->getInputCount());
        }
        // Comes last so that nothing the preparation wrote remains in the journal.
        journal.clear();
    }
    std::vector<std::string> order() const
    {
        std::vector<std::string> ids;
        for (const auto& input : configuration->GetInputs())
            ids.push_back(input->GetIdentifier());
        return ids;
    }
    // "g0[g0m] g1[g1m] ...": the top-level entries with their members.
    std::string layout() const
    {
        std::string text;
        for (const auto& input : configuration->GetInputs()) {
            // The space goes in front of each entry but the first, so an empty list gives an empty
            // text.
            text += (text.empty() ? "" : " ") + input->GetIdentifier();
            // The cast gives null for a plain input, which is then written without brackets, as in
            // "x". A group with no members would read "g1[]".
            if (auto group = std::dynamic_pointer_cast<NVTSInputConfigurationGroup>(input)) {
                std::string members;
                for (const auto& member : group->GetInputs())
                    members += (members.empty() ? "" : " ") + member->GetIdentifier();
                text += "[" + members + "]";
            }
        }
        return text;
    }
    int pushes() const
    {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test.
        return int(std::count_if(journal.begin(), journal.end(),
                                 [](const std::string& line) { return line.rfind("update", 0) == 0; }));
    }

    Journal journal;
    std::shared_ptr<FakeAudioEngine> engine = std::make_shared<FakeAudioEngine>(journal);
    std::shared_ptr<NVTSEngineConfigurationManager> manager =
        std::make_shared<NVTSEngineConfigurationManager>(engine);
    std::shared_ptr<NVTSEngineConfiguration> configuration = manager->GetActiveConfiguration();
    std::shared_ptr<InputEditsObserver> observer = std::make_shared<InputEditsObserver>(journal);
};

TEST_F(InputEdits, RemoveAGroupAsOneEntry)
{
    manager->removeInputWithID("g1");
    EXPECT_EQ(order(), (std::vector<std::string>{"g0", "g2"}));
    std::vector<std::string> callbacks;
    for (const auto& line : journal)
        if (line.rfind("will", 0) == 0 || line.rfind("removed", 0) == 0)
            callbacks.push_back(line);
    // The group leaves as one entry: there is one pair of callbacks for g1 and none for its member
    // g1m.
    EXPECT_EQ(callbacks, (std::vector<std::string>{"will remove 1 g1", "removed 1 g1"}));
    EXPECT_EQ(pushes(), 1);
    manager->removeInputWithID("g1m");  // members are not searched
    EXPECT_EQ(order(), (std::vector<std::string>{"g0", "g2"}));
}

TEST_F(InputEdits, MoveZeroToTwo)
{
    manager->MoveInputAtIndexToIndex(0, 2);
    EXPECT_EQ(order(), (std::vector<std::string>{"g1", "g2", "g0"}));
    // The whole journal is this one line, so moving an input pushes nothing to the engine, unlike
    // moving an effect in a chain. The 2 is the position where g0 ends up.
    EXPECT_EQ(journal, std::vector<std::string>{"moved 2 g0"});
}

TEST_F(InputEdits, IndexesOutOfRangeChangeNothing)
{
    // With three entries, removing and moving accept 0 to 2, while inserting also accepts 3, which
    // appends. That makes 4 the first index refused for the insert.
    manager->removeInputAtIndex(3);
    manager->insertInput(std::make_shared<NVTSInputConfiguration>("x", "X", NVTSEngineItemTypeSystemDevice), 4);
    manager->MoveInputAtIndexToIndex(3, 0);
    manager->MoveInputAtIndexToIndex(0, 3);
    EXPECT_EQ(order(), (std::vector<std::string>{"g0", "g1", "g2"}));
    EXPECT_TRUE(journal.empty());
}

TEST_F(InputEdits, RemoveOutputsByIndexAndID)
{
    for (const char* mix : {"m0", "m1", "m2"})
        AddOutput(*configuration, std::string("out ") + mix, mix);
    journal.clear();
    // Three outputs have the indexes 0 to 2, so 3 is the first one past the end.
    manager->removeOutputAtIndex(3);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(configuration->getOutputCount(), 3u);
    // Copied before the removal, because the text is needed again after the output has left the
    // list.
    const std::string second = configuration->GetOutputs()[1]->GetIdentifier();
    manager->removeOutputWithID(second);
    EXPECT_EQ(configuration->getOutputCount(), 2u);
    EXPECT_EQ(pushes(), 1);
    // Only the last line is compared, which places the callback after the push counted above.
    EXPECT_EQ(journal.back(), "removed output 1 " + second);
    manager->removeOutputWithID("nowhere");
    EXPECT_EQ(configuration->getOutputCount(), 2u);
}

TEST_F(InputEdits, RemovedMonitorDeviceIsGone)
{
    // Set on the engine and not through the manager, so the getter below has to ask the engine for
    // its answer.
    engine->SetMonitorIdentifierForMixerWithID("phones", kStream);
    EXPECT_EQ(manager->GetMonitorDeviceIDForMixerID(kStream), "phones");
    manager->RemoveMonitorDeviceForMixerWithID(kStream);
    EXPECT_EQ(manager->GetMonitorDeviceIDForMixerID(kStream), "");
    // The fake engine writes no line for monitor calls, so an empty journal here means no push and
    // no observer callback.
    EXPECT_TRUE(journal.empty());
}

// One row of the table. The edit runs on a freshly filled fixture, then the entire journal and the
// resulting layout are compared, so an extra callback fails a row just as a missing one does.
struct EditCase {
    const char* name;
    std::function<void(InputEdits&)> edit;
    Journal callbacks;  // engine pushes ("update") and observer callbacks, in order
    std::string layout;
};

TEST_F(InputEdits, EditTable)
{
    const std::string before = "g0[g0m] g1[g1m] g2[g2m]";
    auto group = [](const std::string& id, std::vector<std::string> members) {
        auto result = std::make_shared<NVTSInputConfigurationGroup>(id, id);
        for (const auto& member : members)
            result->AddInput(std::make_shared<NVTSInputConfiguration>(member, member, NVTSEngineItemTypeSystemDevice));
        return result;
    };
    // Each expected journal fixes the place of the push as well. In the first row the push comes
    // before the removals, which carry the positions from before the clear: 0, 1, 2 and not 0
    // three times.
    const std::vector<EditCase> cases = {
        {"clear", [](InputEdits& t) { t.manager->clearInputs(); },
         {"update", "removed 0 g0", "removed 1 g1", "removed 2 g2", "inputs changed"}, ""},
        {"clear an empty list",
         [](InputEdits& t) {
             // Emptied directly on the configuration, which leaves no line. The manager's clear
             // then has nothing to remove but still pushes and reports the change.
             t.configuration->clearInputs();
             t.manager->clearInputs();
         },
         {"update", "inputs changed"}, ""},
        {"insert a group of two at 3", [&](InputEdits& t) { t.manager->insertInput(group("h", {"h1", "h2"}), 3); },
         {"update", "added 3 h", "added 3 h1", "added 3 h2"}, before + " h[h1 h2]"},
        {"add appends", [](InputEdits& t) { t.manager->addInput("x", "X", NVTSEngineItemTypeSystemDevice); },
         {"update", "added 3 x"}, before + " x"},
        {"selection adds in order, removes after",
         [](InputEdits& t) {
             // The ids are passed as b, a but the inputs are added and returned as a, b. The
             // removal surrounds the rest: its will-remove comes before the push and its removed
             // line after both additions.
             const auto added = t.manager->ChangeInputGroupSelection("g1", {"b", "a"}, {"g1m"}, false);
             // A failed ASSERT returns from this lambda only. That protects the element reads
             // below, while the loop still compares the journal and the layout.
             ASSERT_EQ(added.size(), 2u);
             EXPECT_EQ(added[0].lock()->GetIdentifier(), "a");
             EXPECT_EQ(added[1].lock()->GetItemType(), NVTSEngineItemTypeApplicationAudio);
         },
         {"will remove 1 g1m", "update", "added 1 a", "added 1 b", "removed 1 g1m"}, "g0[g0m] g1[a b] g2[g2m]"},
        {"an absent device adds nothing and is not announced",
         [](InputEdits& t) {
             // The absent device gives an expired pointer, yet the call still pushes. The
             // selection below pushes once more and adds only a, hence two updates and a single
             // "added 2 a".
             EXPECT_TRUE(t.manager->AddInputToGroup("ghost", "Ghost", NVTSEngineItemTypeSystemDevice, "g2").expired());
             t.manager->ChangeInputGroupSelection("g2", {"a", "ghost"}, {}, false);
         },
         {"update", "update", "added 2 a"}, "g0[g0m] g1[g1m] g2[g2m a]"},
        {"a member is not added twice",
         [](InputEdits& t) { EXPECT_TRUE(t.manager->AddInputToGroup("g1m", "", NVTSEngineItemType(0), "g1").expired()); },
         {"update"}, before},
        {"removing a non-member announces nothing", [](InputEdits& t) { t.manager->removeInputFromGroup("g0m", "g1", true); },
         {"update"}, before},
        {"a group not in the list: nothing at all",
         [](InputEdits& t) {
             // An unknown group stops the edit before the push, in contrast to a known group where
             // nothing ends up changed, which still pushes once.
             EXPECT_TRUE(t.manager->ChangeInputGroupSelection("nowhere", {"a"}, {"g1m"}, false).empty());
             t.manager->AddInputToGroup("a", "", NVTSEngineItemType(0), "g1m");  // a member is no group
         },
         {}, before},
        {"remove at index", [](InputEdits& t) { t.manager->removeInputAtIndex(1); },
         {"will remove 1 g1", "update", "removed 1 g1", "inputs changed"}, "g0[g0m] g2[g2m]"},
        {"remove by a member's id does nothing", [](InputEdits& t) { t.manager->removeInputWithID("g1m"); }, {}, before},
        {"rename a member",
         [](InputEdits& t) {
             t.manager->SetInputNodeUserProvidedName("g1m", "Vox");
             EXPECT_EQ(t.manager->GetChildInputWithID("g1m").lock()->GetUserProvidedName(), "Vox");
             // Created after the successful rename, so the capture covers only the unknown id.
             LogCapture log;
             t.manager->SetInputNodeUserProvidedName("nobody", "Vox");
             EXPECT_TRUE(log.contains("Couldn't get input <nobody>"));
         },
         {"name g1m Vox"}, before},
        {"re-point a member to an absent device",
         [](InputEdits& t) {
             auto member = t.manager->GetChildInputWithID("g2m").lock();
             // Starts from a known state: the new id has no device either, so the member must
             // still be unavailable afterwards.
             member->SetIsAvailable(false);
             t.manager->ChangeInputWithIDToID("g2m", "gone", "Gone");
             // Checked through the pointer taken before the edit, so the member is changed in
             // place and not replaced by a new object.
             EXPECT_EQ(member->GetName(), "Gone");
             EXPECT_FALSE(member->GetIsAvailable());
             EXPECT_EQ(t.manager->GetInputGroupWithChildInputID("gone").lock()->GetIdentifier(), "g2");
         },
         {"input id change", "changed g2m gone"}, "g0[g0m] g1[g1m] g2[gone]"},
        {"re-point to a present device takes its kind",
         [](InputEdits& t) {
             auto member = t.manager->GetChildInputWithID("g2m").lock();
             // Set to false first, so that the true expected below can only come from re-pointing
             // to a device that is present.
             member->SetIsAvailable(false);
             t.manager->ChangeInputWithIDToID("g2m", "b", "B");
             // The member was made as a system device and takes the application kind from the
             // device b.
             EXPECT_EQ(member->GetItemType(), NVTSEngineItemTypeApplicationAudio);
             EXPECT_TRUE(member->GetIsAvailable());
             LogCapture log;
             t.manager->ChangeInputWithIDToID("nobody", "b", "B");
             EXPECT_TRUE(log.contains("No input available for ID <nobody>"));
         },
         {"input id change", "changed g2m b"}, "g0[g0m] g1[g1m] g2[b]"},
        {"move 0 to 2", [](InputEdits& t) { t.manager->MoveInputAtIndexToIndex(0, 2); }, {"moved 2 g0"},
         "g1[g1m] g2[g2m] g0[g0m]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once and earlier rows leave their entries behind.
        // Without this clear the next SetUp would append three more groups to them.
        configuration->clearInputs();
        SetUp();
        c.edit(*this);
        EXPECT_EQ(journal, c.callbacks);
        EXPECT_EQ(layout(), c.layout);
    }
}

TEST_F(InputEdits, ChannelsPickedByDeviceKind)
{
    // The first group qualifies because its only member, g0m, is a hardware input.
    EXPECT_EQ(manager->GetFirstNonCirroMicInputGroup().lock()->GetIdentifier(), "g0");
    EXPECT_TRUE(manager->GetFirstPhysicalInput().expired());  // groups are of the group kind
    // Two hardware members do not make a single-device channel.
    configuration->GetInputs()[0]->SetItemType(NVTSEngineItemTypeSystemDevice);
    // The cast is dereferenced without a check, which relies on SetUp having put a group at index
    // 0.
    std::dynamic_pointer_cast<NVTSInputConfigurationGroup>(configuration->GetInputs()[0])
        ->AddInput(std::make_shared<NVTSInputConfiguration>("extra", "Extra", NVTSEngineItemTypeSystemDevice));
    // The two lookups now disagree. With g0m and extra, g0 has two members, so the first one
    // passes on to g1. The second one goes by the entry's own kind, which was just set to system
    // device, and finds g0.
    EXPECT_EQ(manager->GetFirstNonCirroMicInputGroup().lock()->GetIdentifier(), "g1");
    EXPECT_EQ(manager->GetFirstPhysicalInput().lock()->GetIdentifier(), "g0");
    configuration->clearInputs();
    // An empty list gives an expired pointer, so callers have to check the result of lock.
    EXPECT_TRUE(manager->GetFirstNonCirroMicInputGroup().expired());
}

// The reduced manager owns a system device manager too, so its edits refresh from the devices
// like the full manager's, and nothing reaches an engine.
TEST_F(InputEdits, ReducedManagerEditsFollowTheDevices)
{
    auto light = std::make_shared<NVTSLightEngineConfigurationManager>();
    ASSERT_NE(light->GetSystemDeviceManager(), nullptr);
    // Only a is present, so the two inputs added below differ in availability for this reason
    // alone.
    light->GetSystemDeviceManager()->SetAvailableDevices(
        {std::make_shared<NVTSSystemInputDevice>("a", "A", NVTSEngineItemTypeSystemDevice, false,
                                                 NVTSAudioOutputTerminalTypeSpeaker, "1")},
        {});
    // Registered for configuration changes only, so no "inputs changed" line can come from this
    // manager.
    light->addConfigurationObserver(observer);
    auto present = light->addInput("a", "A", NVTSEngineItemTypeSystemDevice).lock();
    auto absent = light->addInput("z", "Z", NVTSEngineItemTypeSystemDevice).lock();
    EXPECT_TRUE(present->GetIsAvailable());
    EXPECT_FALSE(absent->GetIsAvailable());
    light->removeInputAtIndex(0);
    light->clearInputs();
    // After a is removed, z moves from 1 to 0, which is why the clear reports "removed 0 z". The
    // clear gives no will-remove line, while removing by index does.
    EXPECT_EQ(journal, (Journal{"added 0 a", "added 1 z", "will remove 0 a", "removed 0 a", "removed 0 z"}));
}

}  // namespace
