// The styled message box: result words, the preference-bound runs, the default button, custom
// buttons and the description area.
#include "GuiTestSupport.h"

#include "qt-core/Components/NVQTMessageBox.h"
#include "qt-core/Components/NVQTPreferenceBase.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

using namespace QtCoreGuiTest;

namespace {

// The timer must be armed first, because runModal() doesn't return until the box is closed. The
// answer is therefore called from inside that call.
int run(NVQTMessageBox& box, std::function<void(QWidget*)> answer) {
    AnswerNextModal(std::move(answer));
    return box.runModal();
}

// One way of closing the box and the result word it must give.
struct Answer {
    const char* name;
    std::function<void(QWidget*)> action;
    int expected;
};

// The result combines two facts in one number: 1 for the accepting button and 1024 for the tick.
// Accepting with a tick gives 1 + 1024 = 1025, rejecting with a tick 1024.
TEST(MessageBox, ResultWordCarriesButtonAndVisibleTick) {
    Application();
    const Answer answers[] = {
        {"accept", [](QWidget* box) { Click(box, "acceptButton", false); }, 1},
        {"accept ticked", [](QWidget* box) { Click(box, "acceptButton", true); }, 1025},
        {"reject", [](QWidget* box) { Click(box, "cancelButton", false); }, 0},
        {"reject ticked", [](QWidget* box) { Click(box, "cancelButton", true); }, 1024},
        {"escape", [](QWidget* box) { Press(box, Qt::Key_Escape); }, 0},
        {"close ticked",
         [](QWidget* box) {
             box->findChild<QCheckBox*>(QStringLiteral("checkBox"))->setChecked(true);
             // Closing the window counts as a rejection, but the tick is still reported.
             box->close();
         },
         1024},
    };
    for (const Answer& answer : answers) {
        // A new box for each answer, so that a tick set in one case isn't carried into the next.
        NVQTMessageBox box(nullptr, QStringLiteral("Headline"), QStringLiteral("Text"), QStringLiteral("Tick"),
                           QStringLiteral("OK"), QStringLiteral("Cancel"));
        EXPECT_EQ(run(box, answer.action), answer.expected) << answer.name;
    }
}

TEST(MessageBox, HiddenCheckBoxNeverSetsTheTickBit) {
    Application();
    NVQTMessageBox box(nullptr, QStringLiteral("Headline"), QString(), QString(), QStringLiteral("OK"),
                       QStringLiteral("Cancel"));
    // The empty checkbox title hides the checkbox, but the child still exists and can be ticked
    // from code. That is how the next check can set a tick the user couldn't see and still expect
    // a plain 1.
    EXPECT_TRUE(box.findChild<QCheckBox*>(QStringLiteral("checkBox"))->isHidden());
    EXPECT_EQ(run(box, [](QWidget* b) { Click(b, "acceptButton", true); }), 1);
    // Calling the step directly shows that the hidden tick adds nothing to a rejection's 0 either.
    int result = 0;
    box.considerCheckBoxStateInMessageBoxResult(result);
    EXPECT_EQ(result, 0);
}

TEST(MessageBox, EnterPressesTheDefaultButton) {
    Application();
    // The last row asks for the rejecting button as default but gives it no title. Enter then
    // accepts, so the box always has a button that answers the key.
    struct Case {
        bool rejectIsDefault;
        const char* rejectTitle;
        bool tick;
        int expected;
    } cases[] = {
        {true, "Cancel", false, 0},     // quit style: Enter cancels
        {true, "Cancel", true, 1024},
        {false, "Cancel", false, 1},
        {true, "", false, 1},           // no rejecting button: the accepting one stays default
    };
    for (const Case& c : cases) {
        NVQTMessageBox box(nullptr, QStringLiteral("Quit?"), QString(), QStringLiteral("Don't ask"),
                           QStringLiteral("Quit"), QString::fromLatin1(c.rejectTitle), c.rejectIsDefault);
        const int result = run(box, [&](QWidget* b) {
            // setChecked changes the state without moving the focus, so Enter isn't directed at
            // the checkbox because of the tick.
            b->findChild<QCheckBox*>(QStringLiteral("checkBox"))->setChecked(c.tick);
            Press(b, Qt::Key_Return);
        });
        EXPECT_EQ(result, c.expected) << c.rejectIsDefault << " '" << c.rejectTitle << "' " << c.tick;
    }
}

// The preferences store is shared by the whole test program, so the keys used here are removed
// before each test and no answer of an earlier one is found.
class MessageBoxPreferences : public ::testing::Test {
protected:
    void SetUp() override {
        Application();
        prefs = NVQTPreferenceBase::GetInstance();
        for (const char* key : {"dontAsk", "remember", "selection"}) prefs->Remove(key);
    }
    // The fixture owns the box. The pointer is good until the next make(), which destroys the
    // previous box.
    NVQTMessageBox* make() {
        box = std::make_unique<NVQTMessageBox>(nullptr, QStringLiteral("Sure?"), QString(), QString(),
                                               QStringLiteral("Yes"), QStringLiteral("No"));
        return box.get();
    }
    // Runs without expecting a box: one that shows up is rejected and counted.
    int runWithoutBox(const std::function<int(NVQTMessageBox*)>& call) {
        int shown = 0;
        // An unexpected box would block the call for good, so it is rejected, and the count
        // reports it afterwards.
        QTimer* timer = AnswerNextModal([&](QWidget* b) {
            ++shown;
            Click(b, "cancelButton", false);
        });
        const int result = call(make());
        // With no box shown the timer is still waiting. Left alone it would answer the next box of
        // the test, through a reference to a local variable that is gone by then.
        delete timer;
        EXPECT_EQ(shown, 0);
        return result;
    }
    NVQTPreferenceBase* prefs = nullptr;
    std::unique_ptr<NVQTMessageBox> box;
};

TEST_F(MessageBoxPreferences, DontAskAgain) {
    // Without a key there is nowhere to look up or store an answer: the call returns 0 and shows
    // no box.
    EXPECT_EQ(runWithoutBox([](NVQTMessageBox* b) { return b->runModalForDontAskAgainKey(""); }), 0);

    QString checkBoxText;
    AnswerNextModal([&](QWidget* b) {
        checkBoxText = b->findChild<QCheckBox*>(QStringLiteral("checkBox"))->text();
        Click(b, "cancelButton", true);
    });
    EXPECT_EQ(make()->runModalForDontAskAgainKey("dontAsk"), 1024);
    EXPECT_EQ(checkBoxText, QStringLiteral("Don't ask me again"));
    EXPECT_FALSE(prefs->GetAllKeys().contains(QStringLiteral("dontAsk"))) << "a rejected tick stores nothing";

    AnswerNextModal([](QWidget* b) { Click(b, "acceptButton", false); });
    EXPECT_EQ(make()->runModalForDontAskAgainKey("dontAsk"), 1);
    // The default passed in is the opposite of the expected value. Getting false here proves that
    // an accepted run without a tick stored false, since a missing key would give true.
    EXPECT_FALSE(prefs->GetBool("dontAsk", true));

    AnswerNextModal([](QWidget* b) { Click(b, "acceptButton", true); });
    EXPECT_EQ(make()->runModalForDontAskAgainKey("dontAsk"), 1025);
    EXPECT_TRUE(prefs->GetBool("dontAsk", false));
    // With true stored, the run counts as accepted at once. The result is 1, not 1025, as nobody
    // ticked anything this time.
    EXPECT_EQ(runWithoutBox([](NVQTMessageBox* b) { return b->runModalForDontAskAgainKey("dontAsk"); }), 1);
}

// The same question without waiting: the box opens and the call returns; its answer arrives
// when it closes, the tick stored as in the modal run; a true key answers at once.
TEST_F(MessageBoxPreferences, DontAskAgainWithoutWaiting) {
    std::vector<int> answers;
    // Opens a box that no fixture member owns and returns a guarded pointer, which turns null when
    // the box is deleted. The guard is taken before the call because a stored answer may finish
    // the box immediately.
    auto open = [&] {
        auto* box = new NVQTMessageBox(nullptr, QStringLiteral("Sure?"), QString(), QString(), QStringLiteral("Yes"),
                                       QStringLiteral("No"));
        QPointer<NVQTMessageBox> guard(box);
        box->openForDontAskAgainKey("dontAsk", [&](int result) { answers.push_back(result); });
        return guard;
    };
    // The order matters. Rejecting first stores nothing, so the second pass still gets a visible
    // box; accepting second stores true, which the check after the loop relies on.
    for (const bool accept : {false, true}) {
        QPointer<NVQTMessageBox> box = open();
        ASSERT_TRUE(box && box->isVisible());
        EXPECT_TRUE(answers.empty());
        Click(box, accept ? "acceptButton" : "cancelButton", true);
        EXPECT_EQ(answers, std::vector<int>{accept ? 1025 : 1024});
        EXPECT_EQ(prefs->GetBool("dontAsk", false), accept);
        // No event loop is running here to carry out a deferred deletion, so it is triggered by
        // hand. The guard can be null only after that.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(box.isNull()) << "a closed box deletes itself";
        answers.clear();
    }
    // The key is true by now: the answer 1 has arrived before open() returns, and the unused box
    // is deleted like a closed one.
    const QPointer<NVQTMessageBox> answered = open();
    EXPECT_EQ(answers, std::vector<int>{1});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(answered.isNull());
}

TEST_F(MessageBoxPreferences, RememberSelection) {
    // Both keys are needed. An empty selection key alone makes the call return 0 without a box.
    EXPECT_EQ(runWithoutBox([](NVQTMessageBox* b) { return b->runModalForRememberSelectionKey("remember", ""); }), 0);

    QString checkBoxText;
    AnswerNextModal([&](QWidget* b) {
        checkBoxText = b->findChild<QCheckBox*>(QStringLiteral("checkBox"))->text();
        Click(b, "acceptButton", false);
    });
    // Accepted without a tick: "remember" is stored as false, and the selection isn't written at
    // all.
    EXPECT_EQ(make()->runModalForRememberSelectionKey("remember", "selection"), 1);
    EXPECT_EQ(checkBoxText, QStringLiteral("Remember my selection"));
    EXPECT_FALSE(prefs->GetBool("remember", true));
    EXPECT_FALSE(prefs->GetAllKeys().contains(QStringLiteral("selection")));

    AnswerNextModal([](QWidget* b) { Click(b, "cancelButton", true); });
    // Unlike the other question, a rejection with a tick is remembered here. "remember" becomes
    // true and "selection" false, so the next run returns 0 without asking.
    EXPECT_EQ(make()->runModalForRememberSelectionKey("remember", "selection"), 1024);
    EXPECT_TRUE(prefs->GetBool("remember", false));
    EXPECT_FALSE(prefs->GetBool("selection", true));
    EXPECT_EQ(runWithoutBox([](NVQTMessageBox* b) { return b->runModalForRememberSelectionKey("remember", "selection"); }), 0);

    // Changing the stored selection alone flips the silent answer to 1, which shows that the value
    // is read again on each run.
    prefs->SetBool("selection", true);
    EXPECT_EQ(runWithoutBox([](NVQTMessageBox* b) { return b->runModalForRememberSelectionKey("remember", "selection"); }), 1);
}

TEST(MessageBox, CustomButtonsSitBetweenTheTwoAndKeepTheBoxOpen) {
    Application();
    NVQTMessageBox box(nullptr, QStringLiteral("Headline"), QString(), QString(), QStringLiteral("OK"),
                       QStringLiteral("Cancel"));
    int calls = 0;
    box.addCustomButton(QStringLiteral("First"), [&] { ++calls; });
    // The steps of 1 and 10 make the sum tell the calls apart: 11 means that each button's
    // function ran exactly once.
    box.addCustomButton(QStringLiteral("Second"), [&] { calls += 10; });
    const int result = run(box, [&](QWidget* b) {
        QList<QPushButton*> row;
        // findChildren doesn't return the buttons in their order on screen, so the visible ones
        // are sorted by their left edge. A button added later stands further left, "Second" before
        // "First".
        for (QPushButton* button : b->findChildren<QPushButton*>())
            if (button->isVisible()) row.append(button);
        std::sort(row.begin(), row.end(), [](QPushButton* x, QPushButton* y) { return x->x() < y->x(); });
        QStringList titles;
        for (QPushButton* button : row) titles << button->text();
        EXPECT_EQ(titles, (QStringList{"Cancel", "Second", "First", "OK"}));
        EXPECT_LE(row[1]->width(), 150);
        // Index 1 is "Second" and index 2 is "First". Neither click may end the modal run, so the
        // box must still be visible before the accepting click closes it.
        row[1]->click();
        row[2]->click();
        EXPECT_TRUE(b->isVisible());
        Click(b, "acceptButton", false);
    });
    EXPECT_EQ(calls, 11);
    EXPECT_EQ(result, 1);
}

TEST(MessageBox, LongDescriptionScrollsOnlyVertically) {
    Application();
    QString text;
    // Sixty sentences are far more text than fits into the 120 pixels allowed below, so there must
    // be something to scroll.
    for (int i = 0; i < 60; ++i) text += QStringLiteral("A long line of the description, number %1. ").arg(i);
    NVQTMessageBox box(nullptr, QStringLiteral("Headline"), text, QString(), QStringLiteral("OK"), QString(), false,
                       QStringLiteral("logo"), 120);
    auto* area = box.findChild<QScrollArea*>(QStringLiteral("scrollArea"));
    EXPECT_EQ(area->maximumHeight(), 120);
    EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(area->verticalScrollBar()->objectName(), QStringLiteral("NVQTMessageBox_VerticalScrollBar"));
    box.show();
    // The scroll range is worked out during layout, so the box has to be shown and its pending
    // events handled before the maximum is read.
    QApplication::processEvents();
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(box.windowFlags() & Qt::WindowCloseButtonHint);
    box.hide();
    box.disableWindowStaysOnTop();
    EXPECT_FALSE(box.windowFlags() & Qt::WindowStaysOnTopHint);
}

}  // namespace
