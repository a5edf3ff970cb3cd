// The update progress dialog: its states, the keyboard while it is up, and a wait that sleeps.
#include "GuiTestSupport.h"

#include "qt-core/Components/NVQTUpdateProgressDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <sys/resource.h>
#include <thread>

using namespace QtCoreGuiTest;

namespace {

// Gives each test a newly built dialog. The dialog deletes itself when closed, so the fixture
// holds it through a QPointer, and a test can ask whether it still exists.
class UpdateProgressDialog : public ::testing::Test {
protected:
    void SetUp() override {
        Application();
        dialog = new NVQTUpdateProgressDialog(QStringLiteral("Updating"));
    }
    // After a test that closed the dialog the pointer is null and the delete does nothing;
    // otherwise the dialog is destroyed here.
    void TearDown() override { delete dialog.data(); }
    QPushButton* button() const { return dialog->findChild<QPushButton*>(); }
    QProgressBar* bar() const { return dialog->findChild<QProgressBar*>(); }
    // The label is looked up by its object name, so another QLabel inside the dialog could not be
    // taken for it.
    QLabel* label() const { return dialog->findChild<QLabel*>(QLatin1String(NVQTUpdateProgressDialog::sMessageLabelName)); }
    // The keyboard tests need the dialog to be the active window, because shortcut handling
    // depends on it. A failed assertion here leaves this helper, not the calling test.
    void showActive() {
        dialog->display();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    }
    QPointer<NVQTUpdateProgressDialog> dialog;
};

TEST_F(UpdateProgressDialog, IsBuiltHiddenModalAndFixed) {
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Updating"));
    EXPECT_EQ(dialog->size(), QSize(400, 150));
    // Equal minimum and maximum sizes are what keep the user from resizing the dialog.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
    // With automatic closing or resetting, a QProgressDialog would react to reaching its maximum,
    // and the final message could vanish before the user confirmed it.
    EXPECT_FALSE(dialog->autoClose());
    EXPECT_FALSE(dialog->autoReset());
    EXPECT_EQ(dialog->minimumDuration(), 0);
    ASSERT_NE(label(), nullptr);
    EXPECT_TRUE(label()->wordWrap());
    ASSERT_NE(button(), nullptr);
    EXPECT_EQ(button()->text(), QStringLiteral("OK"));
    EXPECT_TRUE(button()->isDefault());
    // isHidden is used because isVisible is false for every child while the dialog itself is not
    // shown, and so would prove nothing here.
    EXPECT_TRUE(button()->isHidden());
}

TEST_F(UpdateProgressDialog, SetMessageMovesTheBarOrFinishes) {
    dialog->display();
    // Without a known position the bar keeps a maximum of 0, which QProgressBar draws as a busy
    // indicator.
    dialog->setMessage(QStringLiteral("Preparing the microphone for its update"), -1, -1, QString());
    EXPECT_EQ(bar()->maximum(), 0) << "busy";
    QApplication::processEvents();
    Screenshot(dialog, QStringLiteral("qt-core-update-progress-busy"));
    dialog->setMessage(QStringLiteral("Writing the firmware"), 3, 10, QString());
    EXPECT_EQ(label()->text(), QStringLiteral("Writing the firmware"));
    EXPECT_EQ(bar()->maximum(), 10);
    EXPECT_EQ(bar()->value(), 3);
    EXPECT_TRUE(button()->isHidden());
    // A negative number in either place leaves the bar alone as a whole: {5, -1} does not move the
    // value to 5, and {-1, 20} does not raise the maximum to 20.
    const struct {
        int value, maximum;
    } untouched[] = {{-1, 20}, {5, -1}, {-1, -1}};
    for (const auto& c : untouched) {
        dialog->setMessage(QStringLiteral("Still writing"), c.value, c.maximum, QString());
        EXPECT_EQ(bar()->maximum(), 10) << c.value << " " << c.maximum;
        EXPECT_EQ(bar()->value(), 3) << c.value << " " << c.maximum;
    }

    // The non-empty button text is what finishes the dialog. It sets 1 of 1 even though both
    // numbers are -1, and swaps the bar for the button.
    dialog->setMessage(QStringLiteral("The microphone was updated."), -1, -1, QStringLiteral("Done"));
    EXPECT_EQ(dialog->maximum(), 1);
    EXPECT_EQ(dialog->value(), 1);
    EXPECT_TRUE(bar()->isHidden());
    EXPECT_TRUE(button()->isVisible());
    EXPECT_EQ(button()->text(), QStringLiteral("Done"));
    QApplication::processEvents();
    Screenshot(dialog, QStringLiteral("qt-core-update-progress-done"));

    dialog->dismiss();
    // Deletion on close is a deferred delete, which an ordinary processEvents call may leave in
    // the queue, so it is delivered explicitly.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull()) << "dismiss closes and deletes";
}

TEST_F(UpdateProgressDialog, EscapeAndShortcutsDoNothing) {
    int fired = 0;
    auto* shortcut = new QShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Q), dialog);
    // With application-wide context this shortcut would normally fire while the dialog is active,
    // so a count of 0 shows that the dialog held the key back.
    shortcut->setContext(Qt::ApplicationShortcut);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++fired; });
    showActive();
    // Keys go to the widget that real typing would reach, or to the dialog itself when nothing has
    // the focus.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : dialog.data();
    QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(fired, 0);
    ASSERT_FALSE(dialog.isNull()) << "Escape closed the dialog";
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->wasCanceled());
}

TEST_F(UpdateProgressDialog, ReturnClicksOnlyAShownButton) {
    showActive();
    QSignalSpy clicks(button(), &QPushButton::clicked);
    // Return on the main keyboard and Enter on the keypad are different key codes in Qt, so both
    // are tried while the button is still hidden.
    QTest::keyClick(dialog, Qt::Key_Return);
    QTest::keyClick(dialog, Qt::Key_Enter);
    QApplication::processEvents();
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_TRUE(dialog->isVisible());

    dialog->setMessage(QStringLiteral("Done."), 0, 0, QStringLiteral("OK"));
    QTest::keyClick(dialog, Qt::Key_Return);
    // An animated click emits clicked from a timer after a short press, so the signal has to be
    // waited for and cannot be counted straight after the key.
    ASSERT_TRUE(clicks.wait(5000)) << "an animated click";
    EXPECT_TRUE(dialog->wasCanceled());
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(UpdateProgressDialog, WaitSleepsUntilTheButtonIsPressed) {
    dialog->display();
    dialog->setMessage(QStringLiteral("Done."), 0, 0, QStringLiteral("OK"));
    QPushButton* done = button();
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    // The thread does not touch the button itself. The queued call makes the click run in the
    // button's own thread, once the event loop inside wait delivers it.
    std::thread presser([done] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        QMetaObject::invokeMethod(done, "click", Qt::QueuedConnection);
    });
    dialog->wait();
    getrusage(RUSAGE_SELF, &after);
    presser.join();
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    // Adds user and system time for the whole process. A wait that polled without sleeping would
    // use close to one second here, well above the limit of 0.25.
    const double cpu = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) -
                       seconds(before.ru_stime);
    EXPECT_LT(cpu, 0.25) << "a second of waiting must not keep a core busy";
    EXPECT_TRUE(dialog->wasCanceled());
    dialog->wait();  // already pressed: returns at once
}

}  // namespace
