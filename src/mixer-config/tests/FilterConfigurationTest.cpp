// Change codes of two effect chains.
#include "mixer-config/tests/ModelFixtures.h"

#include <gtest/gtest.h>

namespace {

using List = NVTSFilterConfigurationList;

// Compares two effect chains and checks the number that tells how they differ, then checks that a
// copied effect can change without its original. Each table row gives two chains and the expected
// code, and equality must hold exactly for code 0. When several positions differ, the first one
// decides, whatever kind of difference follows it.
TEST(FilterConfiguration, ChangeCodesFollowTheFirstDifferingPosition)
{
    auto e1 = makeFilter("1", "p1", {kLocal});
    auto e2 = makeFilter("2", "p2", {kLocal});
    auto otherPlugin = makeFilter("1", "other", {kLocal});
    // The variants are copies of e1 or e2 with one field changed, so a row's code can come from
    // that field alone.
    auto moreMixes = std::make_shared<NVTSFilterConfiguration>(*e1);
    moreMixes->mActiveMixerIDs.insert(kStream);
    auto newState = std::make_shared<NVTSFilterConfiguration>(*e1);
    newState->mFilterSettings = {1, 2, 3};
    auto longerState = std::make_shared<NVTSFilterConfiguration>(*newState);
    longerState->mFilterSettings.push_back(4);
    auto renamed = std::make_shared<NVTSFilterConfiguration>(*e1);
    renamed->mPluginDisplayName = "another name";
    auto e2MoreMixes = std::make_shared<NVTSFilterConfiguration>(*e2);
    e2MoreMixes->mActiveMixerIDs.insert(kStream);
    auto e2NewState = std::make_shared<NVTSFilterConfiguration>(*e2);
    e2NewState->mFilterSettings = {9};

    // In these rows 1 means an entry was added, 2 removed, 3 another effect or an empty entry at a
    // position, 4 other active mixes and 5 another state. The code is no ranking: state at 0
    // before mixes at 1 gives 5, and the reverse order gives 4.
    const struct {
        const char* what;
        List first, second;
        int code;
    } cases[] = {
        {"both empty", {}, {}, 0},
        {"added", {}, {e1}, 1},
        {"removed", {e1}, {}, 2},
        {"swapped", {e1, e2}, {e2, e1}, 3},
        {"other plug-in, same id", {e1}, {otherPlugin}, 3},
        {"more active mixes", {e1}, {moreMixes}, 4},
        {"state lengths differ", {newState}, {longerState}, 5},
        {"display name only", {e1}, {renamed}, 0},
        {"state at 0, mixes at 1", {e1, e2}, {newState, e2MoreMixes}, 5},
        {"mixes at 0, state at 1", {e1, e2}, {moreMixes, e2NewState}, 4},
        {"empty entry", {e1, nullptr}, {e1, e2}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NVTSFilterConfiguration::GetFilterConfigChangeType(c.first, c.second), c.code);
        EXPECT_EQ(NVTSFilterConfiguration::GetFilterConfigsAreEqual(c.first, c.second), c.code == 0);
    }
}

TEST(FilterConfiguration, CopyIsIndependent)
{
    auto original = makeFilter("1", "p", {kStream, kLocal});
    auto copy = std::make_shared<NVTSFilterConfiguration>(*original);
    // Two separate objects with equal content give 0, so the comparison does not go by pointer.
    EXPECT_EQ(NVTSFilterConfiguration::GetFilterConfigChangeType({original}, {copy}), 0);
    copy->mFilterSettings = {7};
    EXPECT_TRUE(original->mFilterSettings.empty());
    EXPECT_EQ(NVTSFilterConfiguration::GetFilterConfigChangeType({original}, {copy}), 5);
}

}  // namespace
