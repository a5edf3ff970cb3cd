#include "portable-core/mx/MxModuleNotifications.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

struct Recorder : MxModuleNotifications::Notifier {
    std::vector<int32_t> states;
    std::vector<bool> pool;
    bool throws = false;
    void LinkStateChanged(const MxUID&, const MxModuleLinkState& state) override
    {
        states.push_back(state.state);
        if (throws)
            throw std::runtime_error("notifier failed");
    }
    void RefRegisteredPoolChanged(bool nonEmpty) override { pool.push_back(nonEmpty); }
};

TEST(MxModuleNotifications, NoNotifiersIsQuiet)
{
    MxModuleNotifications::ChangeModuleLinkState(MxUID{1, 2}, MxModuleLinkState{3});
    MxModuleNotifications::ChangeRefRegisteredListState(true);
    MxModuleNotifications::ChangeRefRegisteredListState(false);
    EXPECT_EQ(MxModuleNotifications::GetNonEmptyRefRegisteredListCount(), 0);
}

TEST(MxModuleNotifications, PoolTransitionsNotifyOnce)
{
    Recorder recorder;
    MxModuleNotifications::AddRefRegisteredPoolNotifier(&recorder);
    MxModuleNotifications::ChangeRefRegisteredListState(true);
    MxModuleNotifications::ChangeRefRegisteredListState(true);
    EXPECT_EQ(MxModuleNotifications::GetNonEmptyRefRegisteredListCount(), 2);
    EXPECT_EQ(recorder.pool, (std::vector<bool>{true}));
    MxModuleNotifications::ChangeRefRegisteredListState(false);
    EXPECT_EQ(recorder.pool, (std::vector<bool>{true}));
    MxModuleNotifications::ChangeRefRegisteredListState(false);
    EXPECT_EQ(recorder.pool, (std::vector<bool>{true, false}));
    MxModuleNotifications::RemoveRefRegisteredPoolNotifier(&recorder);
    MxModuleNotifications::RemoveRefRegisteredPoolNotifier(&recorder);  // not on the list: nothing
    EXPECT_TRUE(recorder.states.empty());
}

TEST(MxModuleNotifications, ThrowingAndRepeatedNotifiers)
{
    Recorder thrower;
    thrower.throws = true;
    Recorder twice;
    MxModuleNotifications::AddLinkStateNotifier(&thrower);
    MxModuleNotifications::AddLinkStateNotifier(&twice);
    MxModuleNotifications::AddLinkStateNotifier(&twice);
    MxModuleNotifications::ChangeModuleLinkState(MxUID{1, 2}, MxModuleLinkState{4});
    EXPECT_EQ(thrower.states, (std::vector<int32_t>{4}));
    EXPECT_EQ(twice.states, (std::vector<int32_t>{4, 4}));

    MxModuleNotifications::RemoveLinkStateNotifier(&twice);
    MxModuleList list;
    list.Append(new MxModuleEntry(MxModuleSpec(MxUID{5, 6}, "a"), 0));
    list.Append(new MxModuleEntry(MxModuleSpec(MxUID{7, 8}, "b"), 1));
    MxModuleNotifications::ChangeModuleListLinkState(list, MxModuleLinkState{9});
    EXPECT_EQ(twice.states, (std::vector<int32_t>{4, 4, 9, 9}));
    EXPECT_EQ(thrower.states, (std::vector<int32_t>{4, 9, 9}));
    MxModuleNotifications::RemoveLinkStateNotifier(&twice);
    MxModuleNotifications::RemoveLinkStateNotifier(&thrower);
    MxClearModuleList(list);
}

std::vector<MxUID> sForwarded;
void Forward(const MxUID& uid, const MxModuleLinkState&) { sForwarded.push_back(uid); }

TEST(MxModuleNotifications, LinkStateSingletonForwardsWhileItLives)
{
    {
        const MxModuleNotifications::LinkStateSingleton singleton(&Forward);
        MxModuleNotifications::ChangeModuleLinkState(MxUID{1, 1}, MxModuleLinkState{});
    }
    MxModuleNotifications::ChangeModuleLinkState(MxUID{2, 2}, MxModuleLinkState{});
    EXPECT_EQ(sForwarded, (std::vector<MxUID>{MxUID{1, 1}}));
}

}  // namespace
