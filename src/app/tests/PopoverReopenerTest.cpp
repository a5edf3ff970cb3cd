// The popover reopener: an action runs on a later event-loop turn, in the order issued, and its
// answer decides whether the popover registered last under the identifier comes back.
#include "app/controller/NVTSPopoverReopener.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the event loop's turns until the condition holds (at most 100 turns).
template <class Condition>
bool TurnUntil(Condition done)
{
    // The condition is checked before each turn, so one that already holds costs no turn; the
    // final call below reports a condition met only in the hundredth.
    for (int turn = 0; turn < 100 && !done(); ++turn)
        QCoreApplication::processEvents();
    return done();
}

// The registry under test is static and outlives each test, while the registered lambdas hold the
// fixture's this pointer and write to its journal.
class PopoverReopenerTest : public ::testing::Test {
protected:
    void SetUp() override { AppWidgetsTest::start(); }
    void TearDown() override
    {
        // Both identifiers are cleared so that no lambda is left pointing at a destroyed fixture,
        // nor an empty entry for "never" to be found by a later test.
        for (const char* id : {"effects", "never"})
            NVTSPopoverReopener::UnregisterReopenerWithID(id);
    }
    std::vector<std::string> journal;
};

TEST_F(PopoverReopenerTest, TheActionsAnswerDecidesAndTheLastRegistrationIsUsed)
{
    NVTSPopoverReopener::RegisterReopenerWithID("effects", [this] { journal.push_back("first popover"); });
    NVTSPopoverReopener::RegisterReopenerWithID("effects", [this] { journal.push_back("second popover"); });
    NVTSPopoverReopener::PerformDelayedAndReopen("effects", [this] {
        journal.push_back("rename");
        return false;
    });
    // Same identifier as the call above, but the answer is true: "rename" reopens nothing,
    // "import" reopens the popover registered second, and the first was replaced.
    NVTSPopoverReopener::PerformDelayedAndReopen("effects", [this] {
        journal.push_back("import");
        return true;
    });
    EXPECT_TRUE(journal.empty()) << "nothing runs before the next turn";
    ASSERT_TRUE(TurnUntil([this] { return journal.size() == 3; }));
    EXPECT_EQ(journal, (std::vector<std::string>{"rename", "import", "second popover"}));
}

TEST_F(PopoverReopenerTest, AnUnregisteredIdentifierRunsTheActionAndReopensNothing)
{
    NVTSPopoverReopener::PerformDelayedAndReopen("never", [this] {
        journal.push_back("export");
        return true;
    });
    ASSERT_TRUE(TurnUntil([this] { return !journal.empty(); }));
    // One more turn gives a wrongly queued reopening the chance to reach the journal before it is
    // compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(journal, (std::vector<std::string>{"export"}));
    const auto& table = NVTSPopoverReopener::reopeners();
    ASSERT_EQ(table.count("never"), 1u) << "an empty entry is made";
    EXPECT_EQ(table.at("never"), nullptr);
}

TEST_F(PopoverReopenerTest, CallsRunInTheOrderIssuedEachOnALaterTurn)
{
    NVTSPopoverReopener::RegisterReopenerWithID("effects", [this] {
        journal.push_back("reopened");
        // Registering again while reopening frees nothing the running call holds.
        NVTSPopoverReopener::RegisterReopenerWithID("effects", [this] { journal.push_back("replaced"); });
    });
    NVTSPopoverReopener::PerformDelayedAndReopen("effects", [this] {
        journal.push_back("first");
        // Issued while "second" is already waiting, so it lines up behind it: "first" and its
        // reopening, then "second", then "third". The third call reopens with the lambda
        // registered during "reopened", hence "replaced" at the end.
        NVTSPopoverReopener::PerformDelayedAndReopen("effects", [this] {
            journal.push_back("third");
            return true;
        });
        EXPECT_EQ(journal.back(), "first") << "issued from an action: not run within it";
        return true;
    });
    NVTSPopoverReopener::PerformDelayedAndReopen("effects", [this] {
        journal.push_back("second");
        return false;
    });
    ASSERT_TRUE(TurnUntil([this] { return journal.size() == 5; }));
    EXPECT_EQ(journal, (std::vector<std::string>{"first", "reopened", "second", "third", "replaced"}));
}

}  // namespace
