// The device-grouping delegate: grouping by identifier, the group tests and moving a device
// between input groups through the real configuration manager.
#include "app/controller/NVTSDeviceGroupingHelper.h"

#include "config-manager/NVTSEngineConfigurationManager.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "config-manager/tests/FakeAudioEngine.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/model/NVTSSystemDevice.h"

#include <gtest/gtest.h>

namespace {

// Only the identifier tells these devices apart. The name is derived from it ("mic" gives "name of
// mic"), and every other argument is the same for all of them.
std::shared_ptr<NVTSSystemInputDevice> Device(const std::string& id)
{
    return std::make_shared<NVTSSystemInputDevice>(id, "name of " + id, NVTSEngineItemTypeSystemDevice, false,
                                                   NVTSAudioOutputTerminalTypeSpeaker, "");
}

// The identifier doubles as the display name. Availability is set explicitly in both cases, so a
// test does not depend on what the constructor starts with.
std::shared_ptr<NVTSInputConfiguration> Input(const std::string& id, bool available = true)
{
    auto input = std::make_shared<NVTSInputConfiguration>(id, id, NVTSEngineItemTypeSystemDevice);
    input->SetIsAvailable(available);
    return input;
}

// Reduces groups to their identifiers so that device, input and item groups can be compared with
// one expected table. The accessor is a parameter because devices expose the field mIdentifier
// while configurations have GetIdentifier().
template <typename Groups, typename IdentifierOf>
std::vector<std::vector<std::string>> Identifiers(const Groups& groups, IdentifierOf identifierOf)
{
    std::vector<std::vector<std::string>> result;
    for (const auto& group : groups) {
        // The entry is added before its members, so an empty group would show up as an empty list
        // and fail the comparison instead of vanishing.
        result.emplace_back();
        for (const auto& item : group)
            result.back().push_back(identifierOf(item));
    }
    return result;
}

TEST(DeviceGroupingHelperTest, GroupsByExactIdentifierInOrderOfFirstAppearance)
{
    using Names = std::vector<std::string>;
    using Grouped = std::vector<Names>;
    // Groups stand in the order in which their identifier first appears: p, q, p, r, q gives the p
    // pair, then the q pair, then r. Case counts, so "Mic", "mic", "MIC", "mic" makes three groups
    // and only the two "mic" entries join.
    const struct {
        Names identifiers;
        Grouped expected;
    } cases[] = {
        {{"p", "q", "p", "r", "q"}, {{"p", "p"}, {"q", "q"}, {"r"}}},
        {{}, {}},
        {{"a", "b", "c"}, {{"a"}, {"b"}, {"c"}}},
        {{"Mic", "mic", "MIC", "mic"}, {{"Mic"}, {"mic", "mic"}, {"MIC"}}},
        {{"", "x", ""}, {{"", ""}, {"x"}}},
    };
    NVTSDeviceGroupingHelper helper;
    for (const auto& c : cases) {
        // The trace shows the length of the identifier list, not a row number. A 3 fits both the
        // "a", "b", "c" row and the last one.
        SCOPED_TRACE(c.identifiers.size());
        NVTSDeviceGroupingHelper::DeviceList devices;
        NVTSDeviceGroupingHelper::InputList inputs;
        // A repeated identifier gets a new object each time, so grouping has to go by the
        // identifier and cannot rely on equal pointers.
        for (const auto& id : c.identifiers) {
            devices.push_back(Device(id));
            inputs.push_back(Input(id));
        }
        const auto deviceGroups = helper.GetGroupedDevices(devices);
        EXPECT_EQ(Identifiers(deviceGroups, [](const auto& d) { return d->mIdentifier; }), c.expected);
        const auto inputGroups = helper.GetGroupedConfigs(inputs);
        EXPECT_EQ(Identifiers(inputGroups, [](const auto& i) { return i->GetIdentifier(); }), c.expected);
        // The same inputs again as an ItemList, built from the iterator range. This picks the
        // overload for the list of items, which must group just like the one for inputs.
        const auto itemGroups = helper.GetGroupedConfigs(NVTSDeviceGroupingHelper::ItemList(inputs.begin(), inputs.end()));
        EXPECT_EQ(Identifiers(itemGroups, [](const auto& i) { return i->GetIdentifier(); }), c.expected);
    }

    // The same objects, members in input order.
    NVTSDeviceGroupingHelper::InputList inputs{Input("p"), Input("q"), Input("p")};
    const auto groups = helper.GetGroupedConfigs(inputs);
    // An assertion that ends the test, because the lines below index into both groups.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0][0], inputs[0]);
    EXPECT_EQ(groups[0][1], inputs[2]);
    EXPECT_EQ(groups[1][0], inputs[1]);
}

TEST(DeviceGroupingHelperTest, SameGroupComparesIdentifiersOnly)
{
    NVTSDeviceGroupingHelper helper;
    // The first three checks go through a const reference to the delegate type, so they use the
    // overload that callers holding only the delegate see.
    const NVTSDeviceGroupingDelegate& delegate = helper;
    EXPECT_TRUE(delegate.AreOfSameGroup(Device("usb-1"), Input("usb-1")));
    EXPECT_FALSE(delegate.AreOfSameGroup(Device("usb-1"), Input("USB-1")));
    // The null pointer is given its type so that the overload can be chosen. A missing item
    // belongs to no group, and the call has to return false for it.
    EXPECT_FALSE(delegate.AreOfSameGroup(Device("usb-1"), std::shared_ptr<NVTSEngineItemConfiguration>()));
    // Equal identifiers are enough even though the two item types differ: the types do not take
    // part in the decision.
    EXPECT_TRUE(helper.AreOfSameGroup("a", "a", NVTSEngineItemTypeSystemDevice, NVTSEngineItemTypeInputGroup));
    // The first argument is converted to the base device pointer while the second stays an input
    // device, so two separate objects with identifier "a" are compared as devices.
    EXPECT_TRUE(helper.AreOfSameGroup(std::shared_ptr<NVTSSystemDevice>(Device("a")), Device("a")));
}

TEST(DeviceGroupingHelperTest, SelectedAndAvailableGroups)
{
    NVTSDeviceGroupingHelper helper;
    const NVTSDeviceGroupingHelper::DeviceList twoMembers{Device("a"), Device("b")};
    // An empty group is neither selected nor available, even when the list of selected identifiers
    // is empty too.
    EXPECT_FALSE(helper.IsGroupSelected({}, {"a"}));
    EXPECT_FALSE(helper.IsGroupAvailable(NVTSDeviceGroupingHelper::DeviceList{}, {}));
    // One selected member makes the whole group selected. The comparison is exact, so "A" in the
    // next check does not match member "a".
    EXPECT_TRUE(helper.IsGroupSelected(twoMembers, {"b"}));
    EXPECT_FALSE(helper.IsGroupSelected(twoMembers, {"c", "A"}));
    // A device group is available while at least one member is not in the given list: with "a" and
    // "b" listed nothing is left, with only "a" listed "b" is still free.
    EXPECT_FALSE(helper.IsGroupAvailable(twoMembers, {"a", "b"}));
    EXPECT_TRUE(helper.IsGroupAvailable(twoMembers, {"a"}));

    EXPECT_FALSE(helper.IsGroupAvailable(NVTSDeviceGroupingHelper::InputList{}));
    // For configurations there is no list to compare with. Each input's own availability flag
    // decides, and a single available member is enough.
    EXPECT_FALSE(helper.IsGroupAvailable(NVTSDeviceGroupingHelper::InputList{Input("a", false), Input("b", false)}));
    EXPECT_TRUE(helper.IsGroupAvailable(NVTSDeviceGroupingHelper::InputList{Input("a", false), Input("b", true)}));
    EXPECT_TRUE(helper.IsGroupAvailable(NVTSDeviceGroupingHelper::ItemList{Input("a", true)}));
}

class DeviceSelectionTest : public ::testing::Test {
protected:
    // Leaves "mic" in both groups, which the tests below rely on to tell a change in one group
    // from a change in every group. "plain" is an input outside the groups and should survive
    // everything.
    void SetUp() override
    {
        manager->GetSystemDeviceManager()->SetAvailableDevices({Device("mic"), Device("usb"), Device("line")}, {});
        auto configuration = manager->GetActiveConfiguration();
        configuration->insertInput(Input("plain"), 0);
        first = Group("g1", {"mic", "usb"});
        second = Group("g2", {"line", "mic"});
    }
    // The members are added before the group goes into the configuration, and the current input
    // count as index appends it. "g1" therefore lands after "plain", and "g2" after "g1".
    std::shared_ptr<NVTSInputConfigurationGroup> Group(const std::string& id, const std::vector<std::string>& members)
    {
        auto group = std::make_shared<NVTSInputConfigurationGroup>(id, id);
        for (const auto& member : members)
            group->AddInput(Input(member));
        auto configuration = manager->GetActiveConfiguration();
        configuration->insertInputGroup(group, configuration->getInputCount());
        return group;
    }
    static std::vector<std::string> Members(const std::shared_ptr<NVTSInputConfigurationGroup>& group)
    {
        std::vector<std::string> ids;
        for (const auto& input : group->GetInputs())
            ids.push_back(input->GetIdentifier());
        return ids;
    }

    // Declared before the manager because the fake engine is built from it, and members are
    // initialised in the order of their declaration.
    Journal journal;
    std::shared_ptr<NVTSEngineConfigurationManager> manager =
        std::make_shared<NVTSEngineConfigurationManager>(std::make_shared<FakeAudioEngine>(journal));
    std::shared_ptr<NVTSDeviceGroupingHelper> helper = std::make_shared<NVTSDeviceGroupingHelper>();
    std::shared_ptr<NVTSInputConfigurationGroup> first, second;
};

TEST_F(DeviceSelectionTest, DeselectingRemovesTheDeviceFromEveryGroup)
{
    // The call names only "g1", yet "mic" has to leave "g2" as well. With nothing selected there
    // is no input to hand back, so the weak result is expired.
    const auto result = helper->SetIsInputDeviceSelectedInGroup("g1", "mic", false, manager);
    EXPECT_TRUE(result.expired());
    EXPECT_EQ(Members(first), (std::vector<std::string>{"usb"}));
    EXPECT_EQ(Members(second), (std::vector<std::string>{"line"}));
    EXPECT_EQ(manager->getInputWithID("plain").lock()->GetIdentifier(), "plain");
}

TEST_F(DeviceSelectionTest, SelectingMovesTheDeviceIntoTheOneGroup)
{
    // Locked at once, so the returned input stays alive for the checks that follow.
    const auto result = helper->SetIsInputDeviceSelectedInGroup("g2", "mic", true, manager).lock();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetIdentifier(), "mic");
    EXPECT_EQ(Members(first), (std::vector<std::string>{"usb"}));
    EXPECT_EQ(Members(second), (std::vector<std::string>{"line", "mic"}));
}

TEST_F(DeviceSelectionTest, AnAbsentDeviceIsRemovedButNotAdded)
{
    // Replaces the device list with one that lacks "mic", while both groups still contain an input
    // of that identifier.
    manager->GetSystemDeviceManager()->SetAvailableDevices({Device("usb"), Device("line")}, {});
    // Selecting still begins with the removal from both groups. Only the adding step needs the
    // device to be present, so "mic" ends up in neither group and the result is expired.
    EXPECT_TRUE(helper->SetIsInputDeviceSelectedInGroup("g1", "mic", true, manager).expired());
    EXPECT_EQ(Members(first), (std::vector<std::string>{"usb"}));
    EXPECT_EQ(Members(second), (std::vector<std::string>{"line"}));
}

}  // namespace
