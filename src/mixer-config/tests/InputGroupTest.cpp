// Input groups: members, exclusive devices, names, and edits reaching every member.
#include "mixer-config/tests/ModelFixtures.h"
#include "portable-core/tests/LogCapture.h"

#include <gtest/gtest.h>

namespace {

// Checks how a group of inputs takes its kind and name from its members and passes its own edits
// on to them. The number of members and their identifiers decide whether the group counts as a
// microphone, another device or an application group. A new member takes the group's settings on
// joining; after that, edits made on the group reach the members, while edits made on a member
// stay with it. This helper builds a microphone whose name differs from its identifier and which
// has a device path, so that the tests can tell which of them the group borrows.
std::shared_ptr<NVTSInputConfiguration> makeMicrophone()
{
    auto mic = makeInput("USB Norvane Cirro Studio 42", NVTSEngineItemTypeSystemDevice, "Cirro Studio");
    mic->SetDevicePath("/dev/mic");
    return mic;
}

TEST(InputGroup, NewGroupIsAnEmptyApplicationGroup)
{
    NVTSInputConfigurationGroup group("g", "Tessaro Music");
    EXPECT_EQ(group.GetItemType(), NVTSEngineItemTypeInputGroup);
    EXPECT_EQ(group.GetNodeType(), NVTSEngineItemTypeInputGroup);
    EXPECT_TRUE(group.GetIsApplicationGroup());
    EXPECT_FALSE(group.GetHasAvailabeInputs());
    EXPECT_EQ(group.GetDisplayName(), "Music");
    // A group cannot itself be a member of a group, so the flag stays false.
    group.SetIsMemberInGroup(true);
    EXPECT_FALSE(group.GetIsMemberInGroup());
    // Microphone settings need a microphone member to hold them. Without one they are dropped and
    // the getter gives null.
    group.SetMicrophoneSettings(std::make_shared<NVTSMicrophoneSettings>());
    EXPECT_EQ(group.GetMicrophoneSettings(), nullptr);
}

TEST(InputGroup, MicrophoneMemberLendsItsNameDeviceAndSettings)
{
    auto group = std::make_shared<NVTSInputConfigurationGroup>("Tessaro Mic In 1", "Tessaro Mic In 1");
    auto mic = makeMicrophone();
    group->AddInput(mic);
    EXPECT_TRUE(mic->GetIsMemberInGroup());
    EXPECT_TRUE(group->GetIsTessaroMicrophoneGroup());
    // Joining copies the device's name into the group's user-provided name, where it takes the
    // place of "Tessaro Mic In 1" for display.
    EXPECT_EQ(group->mUserProvidedName, "Cirro Studio");
    EXPECT_EQ(mic->GetUserProvidedName(), "Cirro Studio");
    EXPECT_EQ(group->GetName(), "Cirro Studio");
    EXPECT_EQ(group->GetNodeType(), NVTSEngineItemTypeSystemDevice);
    EXPECT_EQ(group->GetDevicePath(), "/dev/mic");
    EXPECT_EQ(group->DefaultImageName(true), "inputDevice_virtual.svg");
    auto settings = std::make_shared<NVTSMicrophoneSettings>();
    group->SetMicrophoneSettings(settings);
    EXPECT_EQ(mic->GetMicrophoneSettings(), settings);
    EXPECT_EQ(group->GetMicrophoneSettings(), settings);
    // The group passes the settings through to the microphone and keeps nothing in its own field,
    // so there is one holder and no second copy to go stale.
    EXPECT_EQ(group->mMicrophoneSettings, nullptr);

    // A device-given name goes with the device; a user's own name stays.
    group->removeInputWithID(mic->GetIdentifier());
    EXPECT_EQ(group->mUserProvidedName, "");
    group->AddInput(mic);
    // Differs from the device's name, and by that difference the name outlives the removal of the
    // microphone below.
    group->SetUserProvidedName("My Voice");
    group->removeInputWithID(mic->GetIdentifier());
    EXPECT_EQ(group->mUserProvidedName, "My Voice");

    // Renaming the microphone itself (its settings popover does) renames the channel.
    group->AddInput(mic);
    mic->SetUserProvidedName("Desk");
    EXPECT_EQ(group->GetDisplayName(), "Desk");
}

TEST(InputGroup, KindFollowsTheMembers)
{
    // A single member decides the kind, while none or two or more make an application group, even
    // if both are microphones. A microphone is recognised by its identifier and not by its type,
    // as the Mini with an application type shows. Cirro Cast has a similar identifier but counts
    // as another external device.
    const struct {
        const char* what;
        std::vector<std::pair<std::string, NVTSEngineItemType>> members;
        bool microphone, external, application;
    } cases[] = {
        {"none", {}, false, false, true},
        {"one microphone", {{"Norvane Cirro Solo 1", NVTSEngineItemTypeSystemDevice}}, true, false, false},
        {"one microphone of another kind", {{"Norvane Cirro Mini 1", NVTSEngineItemTypeApplicationAudio}}, true, false,
         false},
        {"one other device", {{"usb-1", NVTSEngineItemTypeSystemDevice}}, false, true, false},
        {"one application", {{"com.app", NVTSEngineItemTypeApplicationAudio}}, false, false, true},
        {"two microphones",
         {{"Norvane Cirro Solo 1", NVTSEngineItemTypeSystemDevice},
          {"Norvane Cirro Studio 2", NVTSEngineItemTypeSystemDevice}},
         false, false, true},
        {"one Cirro Cast", {{"Norvane Cirro Cast 1", NVTSEngineItemTypeSystemDevice}}, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NVTSInputConfigurationGroup group("g", "Group");
        for (const auto& [id, type] : c.members)
            group.AddInput(makeInput(id, type));
        EXPECT_EQ(group.GetIsTessaroMicrophoneGroup(), c.microphone);
        EXPECT_EQ(group.GetIsExternalDeviceGroup(), c.external);
        EXPECT_EQ(group.GetIsApplicationGroup(), c.application);
        // A group for one device reports that member's type as its node type; an application group
        // reports its own group type, even with a single member.
        EXPECT_EQ(group.GetNodeType(), c.microphone || c.external ? c.members[0].second : NVTSEngineItemTypeInputGroup);
    }
}

TEST(InputGroup, NewMemberTakesTheGroupsSettings)
{
    auto group = std::make_shared<NVTSInputConfigurationGroup>("g", "Tessaro Music");
    auto e1 = makeFilter("E1"), e2 = makeFilter("E2");
    group->SetVolumeForMixer(0.3, kStream);
    group->AddFilterConfiguration(e1);
    group->AddFilterConfiguration(e2);
    auto member = makeInput("app", NVTSEngineItemTypeApplicationAudio);
    // The member's own volume and effect are there to be replaced: after joining it has the
    // group's 0.3 and the chain E1, E2, without "Own".
    member->SetVolumeForMixer(0.9, kStream);
    member->AddFilterConfiguration(makeFilter("Own"));
    group->AddInput(member);
    EXPECT_EQ(member->GetVolumeForMixer(kStream), 0.3);
    // Lists of shared pointers compare by address, so this also proves that the member holds the
    // group's effect objects and not copies.
    EXPECT_EQ(member->GetFilterConfigurations(), (NVTSFilterConfigurationList{e1, e2}));
    EXPECT_EQ(group->GetUserProvidedName(), "");  // application members lend no name
}

TEST(InputGroup, EditsReachEveryMember)
{
    auto group = std::make_shared<NVTSInputConfigurationGroup>("g", "Group");
    auto a = makeInput("a", NVTSEngineItemTypeApplicationAudio);
    auto b = makeInput("b", NVTSEngineItemTypeApplicationAudio);
    group->AddInput(a);
    group->AddInput(b);
    EXPECT_TRUE(group->GetIsApplicationGroup());
    EXPECT_EQ(group->GetDeviceIdentifiers(), (std::set<std::string>{"a", "b"}));

    group->SetVolumeForMixer(0.5, kLocal);
    // Changes the group alone: the members stay at 1.0 for kStream, and the group reads 0.2
    // afterwards.
    group->SetVolumeForMixerNonRecursive(0.2, kStream);
    group->SetMutedForMixer(true, kStream);
    for (const auto& m : {a, b}) {
        EXPECT_EQ(m->GetVolumeForMixer(kLocal), 0.5);
        EXPECT_EQ(m->GetVolumeForMixer(kStream), 1.0);
        EXPECT_TRUE(m->GetMutedForMixer(kStream));
    }
    EXPECT_EQ(group->GetVolumeForMixer(kStream), 0.2);

    auto e1 = makeFilter("E1"), e2 = makeFilter("E2"), e3 = makeFilter("E3"), x = makeFilter("X");
    group->SetFilterConfigurations({e1, e2, e3});
    group->SetFilterConfigurationAtIndex(1, x);
    const NVTSFilterConfigurationList expected{e1, x, e3};
    EXPECT_EQ(group->GetFilterConfigurations(), expected);
    EXPECT_EQ(a->GetFilterConfigurations(), expected);
    EXPECT_EQ(b->GetFilterConfigurations(), expected);

    LogCapture log;
    group->MoveFilterConfigurationAtIndexToIndex(0, 2);
    // One line from the group and one from each of its two members.
    EXPECT_EQ(log.count("will move filter"), 3);
    EXPECT_EQ(b->GetFilterConfigurationAtIndex(2), e1);

    // Added to one member and not to the group. The group's own effects are active in no mix, so
    // the answer below can only come from asking the members.
    b->AddFilterConfiguration(makeFilter("B", "p", {kLocal}));
    EXPECT_TRUE(group->HasActiveFiltersIngoringFilterNames({}));
    EXPECT_TRUE(group->GetIsApplicationGroup());
    // One available member is enough for the group to count as having available inputs.
    a->SetIsAvailable(false);
    EXPECT_TRUE(group->GetHasAvailabeInputs());
    b->SetIsAvailable(false);
    EXPECT_FALSE(group->GetHasAvailabeInputs());
}

TEST(InputGroup, IndexTheGroupRefusesReachesNoMember)
{
    // A member read from a file keeps its own, longer chain.
    auto group = std::make_shared<NVTSInputConfigurationGroup>("g", "Group");
    auto member = makeInput("a", NVTSEngineItemTypeApplicationAudio);
    group->AddInput(member);
    auto e1 = makeFilter("E1"), own = makeFilter("Own");
    // Reaches the member too, since it has already joined. The next line then makes the member's
    // chain longer than the group's: two effects against one.
    group->AddFilterConfiguration(e1);
    member->AddFilterConfiguration(own);

    LogCapture log;
    // Index 2 is beyond the group's one effect but would append to the member's two. The group has
    // to check its own chain before passing the call on, or the chains would drift apart.
    group->InsertFilterConfigurationAtIndex(2, makeFilter("X"));
    group->SetFilterConfigurationAtIndex(2, makeFilter("Y"));
    EXPECT_EQ(group->GetFilterConfigurations(), (NVTSFilterConfigurationList{e1}));
    EXPECT_EQ(member->GetFilterConfigurations(), (NVTSFilterConfigurationList{e1, own}));
    // One line for each refused call, none from the member.
    EXPECT_EQ(log.count("out of range"), 2);

    // An empty group refuses index 1 as well.
    auto empty = std::make_shared<NVTSInputConfigurationGroup>("e", "Empty");
    auto other = makeInput("b", NVTSEngineItemTypeApplicationAudio);
    empty->AddInput(other);
    other->AddFilterConfiguration(own);
    // The group's count is 0, so 1 is out of range for it, while the member with one effect would
    // have taken it as an append.
    empty->InsertFilterConfigurationAtIndex(1, makeFilter("Z"));
    EXPECT_EQ(other->GetFilterConfigurations(), (NVTSFilterConfigurationList{own}));
}

TEST(InputGroup, InjectingIntoAGroupReplacesEveryMembersSettings)
{
    auto group = std::make_shared<NVTSInputConfigurationGroup>("g", "Group");
    auto member = makeInput("a", NVTSEngineItemTypeApplicationAudio);
    group->AddInput(member);
    // Volume, mute and effect reach the member as well, so both holders start with something that
    // the injection must remove.
    group->SetVolumeForMixer(0.7, kLocal);
    group->SetMutedForMixer(true, kMicFX);
    group->AddFilterConfiguration(makeFilter("Old"));

    auto source = makeInput("src");
    auto effect = makeFilter("E");
    source->SetVolumeForMixer(0.4, kStream);
    source->AddFilterConfiguration(effect);
    source->InjectMixerSettings(group);

    // The element type is spelled out because the group is of a derived type: a braced list of two
    // different pointer types would not compile.
    for (const std::shared_ptr<NVTSInputConfiguration>& holder : {std::shared_ptr<NVTSInputConfiguration>(group), member}) {
        // The source has a value for kStream alone, so the earlier 0.7 for kLocal must be gone
        // from group and member.
        EXPECT_EQ(holder->mVolumes, (std::map<std::string, double>{{kStream, 0.4}}));
        EXPECT_TRUE(holder->mMutedMixerIDs.empty());
        EXPECT_EQ(holder->GetFilterConfigurations(), (NVTSFilterConfigurationList{effect}));
    }
}

}  // namespace
