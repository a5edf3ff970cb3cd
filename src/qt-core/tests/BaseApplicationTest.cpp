// The application base: program-wide defaults, no quit on the last window, and the quit
// protocol with its confirmation box and suppression preference.
#include "GuiTestSupport.h"
#include "TestSupport.h"

#include "qt-core/Components/NVQTMainWindow.h"
#include "qt-core/Components/NVQTMessageBox.h"
#include "qt-core/Components/NVQTNetworkMonitor.h"
#include "qt-core/Components/NVQTPreferenceBase.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <thread>

using namespace QtCoreGuiTest;

namespace {

TEST(BaseApplication, SetsDefaultsAndRunsWithoutWindows) {
    TestApplication& app = Application();
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("norvane"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Tessaro"));
    // The main bundle's version (the test's bundle says 3.1.4 build 77).
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("3.1.4.77"));
    EXPECT_EQ(app.LogFileName(), QStringLiteral("Tessaro"));
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    ASSERT_NE(app.NetworkMonitor(), nullptr);
    EXPECT_EQ(app.NetworkMonitor()->parent(), &app);

    // The application object is shared by the tests, so its counter is compared with an earlier
    // value and not with zero.
    const int before = app.quitEvents;
    {
        QWidget window;
        window.show();
        QCoreApplication::processEvents();
        window.close();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(app.quitEvents, before) << "closing the last window does not quit";

    // No window at all: the loop runs until the quit event ends it.
    app.swallowQuit = false;
    // Queued, because the loop has not started yet: the call is carried out inside exec() and ends
    // it there. A quit requested before exec() would have no loop to end.
    QMetaObject::invokeMethod(&app, "QuitApplicationNow", Qt::QueuedConnection);
    EXPECT_EQ(app.exec(), 0);
    // Later tests count quit events on the same application, and these must not end anything.
    app.swallowQuit = true;
    EXPECT_EQ(app.quits, 0) << "the quit event alone closes nothing";
}

// Runs in a child process: a program that names its organisation before the application.
void constructAfterNamingTheOrganisation() {
    // The organisation name is the sign that a program has chosen its own names. It must be set
    // before the application object is constructed, since the constructor looks at it.
    QCoreApplication::setOrganizationName(QStringLiteral("Elsewhere"));
    int argc = 1;
    char name[] = "other-program";
    char* argv[] = {name, nullptr};
    NVQTBaseApplication app(argc, argv);
    // The defaults are skipped together: the application name stays the one Qt takes from argv,
    // and even the version remains empty.
    const bool kept = QCoreApplication::organizationName() == QLatin1String("Elsewhere") &&
                      QCoreApplication::applicationName() == QLatin1String("other-program") &&
                      QCoreApplication::applicationVersion().isEmpty();
    // The result leaves the child as its exit code, 0 when nothing was replaced, which is what the
    // parent checks.
    std::exit(kept ? 0 : 1);
}

TEST(BaseApplicationDeathTest, KeepsTheNamesOfAProgramThatSetItsOrganisation) {
    // In this style the child starts the test program afresh instead of continuing from a fork. Qt
    // allows one application object per process, and a forked child could already contain the
    // shared one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(constructAfterNamingTheOrganisation(), ::testing::ExitedWithCode(0), "");
}

// Gives each quit test the shared application with cleared counters, the confirmation switched on
// and no main window left from the test before.
class Quit : public ::testing::Test {
protected:
    void SetUp() override {
        app = &Application();
        prefs = NVQTPreferenceBase::GetInstance();
        prefs->SetDontShowAlertOnQuit(false);
        // Quit events still waiting from an earlier test are delivered first; if the counters were
        // cleared before this, those events would be counted in the new test.
        QCoreApplication::processEvents();
        app->quits = app->quitEvents = 0;
    }
    // The main window is a local variable of a test, so the application must not keep its address
    // into the next one.
    void TearDown() override { app->SetMainWindow(nullptr); }
    // The quit box's parts as it shows them.
    struct Seen {
        QString headline, accept, cancel;
        bool cancelIsDefault = false;
        // Starts as an address no widget has. A later check for a null parent therefore cannot
        // succeed merely because the box never appeared.
        QWidget* parent = reinterpret_cast<QWidget*>(1);
    };
    // Copies what is needed while the box is open, because the checks run after it has closed.
    static Seen look(QWidget* box) {
        Seen seen;
        seen.headline = box->findChild<QLabel*>(QStringLiteral("headlineLabel"))->text();
        seen.accept = box->findChild<QPushButton*>(QStringLiteral("acceptButton"))->text();
        auto* cancel = box->findChild<QPushButton*>(QStringLiteral("cancelButton"));
        seen.cancel = cancel->text();
        seen.cancelIsDefault = cancel->isDefault();
        seen.parent = box->parentWidget();
        return seen;
    }
    TestApplication* app = nullptr;
    NVQTPreferenceBase* prefs = nullptr;
};

TEST_F(Quit, SuppressedByThePreferenceWithoutABox) {
    prefs->SetDontShowAlertOnQuit(true);
    int boxes = 0;
    // No box is expected. If one came up all the same, this handler would cancel it, and the test
    // would fail on its count instead of waiting in a modal loop.
    QTimer* guard = AnswerNextModal([&](QWidget* box) {
        ++boxes;
        Click(box, "cancelButton", false);
    });
    QtCoreTest::LogCapture log;
    EXPECT_TRUE(app->onQuitEvent());
    // The unused timer is removed so that it cannot answer a box of a later test.
    delete guard;
    EXPECT_EQ(boxes, 0);
    EXPECT_TRUE(log.Contains("User quit application"));
    EXPECT_TRUE(log.Contains("Application starts quitting"));
    EXPECT_EQ(app->quits, 1);
    // The quit itself has been counted already, but its event is only posted and arrives when
    // events are processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(app->quitEvents, 1);
}

TEST_F(Quit, QuitTickedStoresTheSuppression) {
    Seen seen;
    AnswerNextModal([&](QWidget* box) {
        seen = look(box);
        box->findChild<QAbstractButton*>(QStringLiteral("checkBox"))->setChecked(true);
        Screenshot(box, QStringLiteral("qt-core-quit-box"));
        Click(box, "acceptButton", false);
    });
    EXPECT_TRUE(app->onQuitEvent());
    EXPECT_EQ(seen.headline, QStringLiteral("Do you want to quit Tessaro?"));
    EXPECT_EQ(seen.accept, QStringLiteral("Quit"));
    EXPECT_EQ(seen.cancel, QStringLiteral("Cancel"));
    EXPECT_TRUE(seen.cancelIsDefault) << "Enter cancels";
    EXPECT_TRUE(prefs->GetDontShowAlertOnQuit());
    EXPECT_EQ(app->quits, 1);
}

TEST_F(Quit, QuitUntickedLeavesThePreference) {
    AnswerNextModal([](QWidget* box) { Click(box, "acceptButton", false); });
    EXPECT_TRUE(app->onQuitEvent());
    EXPECT_FALSE(prefs->GetDontShowAlertOnQuit());
    EXPECT_EQ(app->quits, 1);
}

TEST_F(Quit, CancelTickedStoresNothingAndQuitsNothing) {
    QtCoreTest::LogCapture log;
    // The suppression is stored only together with an accepted quit. If Cancel stored it too, the
    // next quit would go through without the question the user has just declined.
    AnswerNextModal([](QWidget* box) { Click(box, "cancelButton", true); });
    EXPECT_FALSE(app->onQuitEvent());
    EXPECT_FALSE(prefs->GetDontShowAlertOnQuit());
    EXPECT_FALSE(log.Contains("User quit application"));
    QCoreApplication::processEvents();
    EXPECT_EQ(app->quits, 0);
    EXPECT_EQ(app->quitEvents, 0);
}

// Counts the raises a window receives.
class RaiseCounter : public QObject {
public:
    int raises = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        // The event serves as the sign of a raise. Returning false lets the window handle it as
        // usual.
        if (event->type() == QEvent::ZOrderChange) ++raises;
        return false;
    }
};

TEST_F(Quit, TheBoxHasNoParentWhenTheWindowIsMinimisedButTheWindowIsRaised) {
    NVQTMainWindow window(QStringLiteral("WindowLogo"));
    RaiseCounter counter;
    window.installEventFilter(&counter);
    app->SetMainWindow(&window);
    window.show();
    QCoreApplication::processEvents();

    Seen seen;
    AnswerNextModal([&](QWidget* box) {
        seen = look(box);
        Click(box, "cancelButton", false);
    });
    EXPECT_FALSE(app->onQuitEvent());
    EXPECT_EQ(seen.parent, &window) << "a visible window is the parent";

    window.showMinimized();
    QCoreApplication::processEvents();
    // Showing the window and the first question may have raised it already; only raises from the
    // second question are to count.
    counter.raises = 0;
    AnswerNextModal([&](QWidget* box) {
        seen = look(box);
        Click(box, "cancelButton", false);
    });
    EXPECT_FALSE(app->onQuitEvent());
    // The minimised window is not used as parent, yet the raise count below shows that it is still
    // brought forward.
    EXPECT_EQ(seen.parent, nullptr);
    EXPECT_GE(counter.raises, 1);
}

TEST_F(Quit, QuitApplicationFromAnotherThreadRunsOnTheGuiThread) {
    std::thread worker([this] { Q_EMIT app->quitApplication(); });
    // The worker has ended before the check, so a zero count proves that the slot did not run in
    // the emitting thread.
    worker.join();
    EXPECT_EQ(app->quits, 0) << "queued";
    QCoreApplication::processEvents();
    EXPECT_EQ(app->quits, 1);
    EXPECT_EQ(app->quitThread, app->thread());
    // Two rounds are needed: the first runs the queued slot, which posts the quit event, and the
    // second delivers that event.
    QCoreApplication::processEvents();
    EXPECT_EQ(app->quitEvents, 1);
}

// The Quit shortcut in any window asks as the menu bar's Quit does, once the key press is handled:
// in a window of its own with the focus in a text field, and with a menu of it open.
TEST_F(Quit, TheQuitShortcutAsksInEveryWindow) {
    QWidget window;
    auto* field = new QLineEdit(&window);
    window.show();
    field->setFocus();
    QCoreApplication::processEvents();
    int boxes = 0;
    AnswerNextModal([&](QWidget* box) {
        ++boxes;
        Click(box, "cancelButton", false);
    });
    // keyClick returns after the key press has been handled, so a box opened directly from the
    // handler would already show in the count.
    QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(boxes, 0) << "not inside the key press";
    QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);  // pressed again before it asks: one question
    // Waits at most 20 times 10 ms for the question. The extra 20 ms after the loop give a wrongly
    // queued second question time to appear.
    for (int i = 0; i < 20 && boxes == 0; ++i) QTest::qWait(10);
    QTest::qWait(20);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(app->quits, 0) << "cancelled";
    EXPECT_TRUE(field->text().isEmpty()) << "the key never reached the field";

    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    // popup() returns at once, unlike exec(), so the test can go on with the menu open. It expects
    // screen coordinates, hence the mapping.
    menu.popup(window.mapToGlobal(QPoint(10, 10)));
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activePopupWidget(), &menu);
    AnswerNextModal([&](QWidget* box) {
        ++boxes;
        Click(box, "acceptButton", false);
    });
    QTest::keyClick(&menu, Qt::Key_Q, Qt::ControlModifier);
    // The counter still holds the 1 from the first half, so the loop waits for it to change and
    // the total must be 2.
    for (int i = 0; i < 20 && boxes == 1; ++i) QTest::qWait(10);
    EXPECT_EQ(boxes, 2);
    EXPECT_FALSE(menu.isVisible()) << "the menu gave way to the question";
    EXPECT_EQ(app->quits, 1);
}

TEST_F(Quit, TheQuitShortcutInAModalDialogAsksNothing) {
    QDialog dialog;
    // exec() blocks until the dialog closes, so the key press has to be scheduled before it and
    // runs inside the dialog's own loop.
    QTimer::singleShot(0, &dialog, [&] {
        QTest::keyClick(&dialog, Qt::Key_Q, Qt::ControlModifier);
        // The delay keeps the dialog open long enough for a queued question to appear; closing it
        // at once could hide that the shortcut was taken.
        QTimer::singleShot(50, &dialog, &QDialog::reject);
    });
    dialog.exec();
    QTest::qWait(20);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no question was opened";
    EXPECT_EQ(app->quits, 0);
}

TEST_F(Quit, ActiveWindowSlotsFallBackToTheMainWindow) {
    NVQTMainWindow window(QStringLiteral("WindowLogo"));
    // No main window is set at this point, so both the active window and the fallback are missing.
    app->CloseActiveWindow();  // nothing to close: nothing happens
    app->SetMainWindow(&window);
    window.show();
    QCoreApplication::processEvents();
    app->MinimizeActiveWindow();
    EXPECT_TRUE(window.isMinimized());
    // A minimised window is not the active one, so it is reached through the main window set
    // above.
    app->CloseActiveWindow();
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
