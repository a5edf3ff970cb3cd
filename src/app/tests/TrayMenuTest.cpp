// The tray icon's menu without a tray host: the entries in their order, the diagnostic entries
// only while Ctrl is held as the menu opens, close and minimise disabled with no active window.
#include "app/controller/NVTSTrayIconManager.h"
#include "app/tests/UserInterfaceTestSupport.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "config-manager/tests/FakeAudioEngine.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Opens up the manager's menu and its preparation step, so a test can inspect the entries without
// a tray icon being clicked.
class TrayProbe : public NVTSTrayIconManager {
public:
    using NVTSTrayIconManager::NVTSTrayIconManager;
    QMenu* menu() const { return mTrayMenu; }
    // The menu as it opens: entry texts, "-" for a separator.
    QStringList open()
    {
        // The entries depend on the keyboard and on the active window at this moment, so the
        // preparation runs again each time the menu is read.
        PrepareMenu();
        QStringList entries;
        for (QAction* action : mTrayMenu->actions())
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return entries;
    }
    bool enabled(const QString& text) const
    {
        for (QAction* action : mTrayMenu->actions())
            if (action->text() == text)
                return action->isEnabled();
        // A text with no entry counts as not enabled.
        return false;
    }
};

// Holds Ctrl as the window system reports it while it lives.
class HeldCtrl {
public:
    // windowHandle() is null until the widget has a native window, so the widget must have been
    // shown first. ShownWindow below sees to that.
    explicit HeldCtrl(QWidget* window) : mWindow(window->windowHandle())
    {
        // Sending the key to the QWindow rather than to the widget takes it through Qt's
        // window-system path, which updates the application-wide modifier state.
        QTest::keyPress(mWindow, Qt::Key_Control, Qt::ControlModifier);
    }
    // Releasing in the destructor clears Ctrl even when a failed ASSERT leaves the test early.
    ~HeldCtrl() { QTest::keyRelease(mWindow, Qt::Key_Control, Qt::NoModifier); }

private:
    QWindow* mWindow;
};

// The tray menu of a manager over the fake engine, with a shown window as its parent.
class TrayMenuTest : public testing::Test {
protected:
    static void SetUpTestSuite() { UiTest::StartApplication(); }

    struct ShownWindow : QWidget {
        ShownWindow() { show(); }
    };
    Journal journal;
    std::shared_ptr<NVTSEngineConfigurationManager> manager =
        std::make_shared<NVTSEngineConfigurationManager>(std::make_shared<FakeAudioEngine>(journal));
    ShownWindow parent;
    // Declared last and so destroyed first, while the manager and the window handed to it still
    // exist.
    TrayProbe tray{manager, &parent};
};

TEST_F(TrayMenuTest, ThirteenPositionsWithCtrlHeldThreeFewerWithout)
{
    const QStringList withoutCtrl{"Configure Tessaro", "-", "Close Window", "Minimize Window", "-",
                                  "Backup and Restore…", "-", "Preferences…", "-", "Quit Tessaro"};
    EXPECT_EQ(tray.open(), withoutCtrl);
    {
        HeldCtrl ctrl(&parent);
        // Checks the precondition: without the modifier state set, the longer menu could not be
        // expected.
        ASSERT_TRUE(QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier);
        QStringList withCtrl = withoutCtrl;
        // Index 9 is "Quit Tessaro" in the ten-entry list. Inserting at 9, 10 and 11 places the
        // new entries after the last separator and pushes the quit entry to index 12.
        withCtrl.insert(9, QStringLiteral("Restart Audio Graph"));
        withCtrl.insert(10, QStringLiteral("Show Log Window"));
        withCtrl.insert(11, QStringLiteral("-"));
        EXPECT_EQ(tray.open(), withCtrl);
        EXPECT_EQ(withCtrl.size(), 13);
        // popup() returns at once, unlike exec(), so the open menu can be captured and then
        // hidden.
        tray.menu()->popup(QPoint(0, 0));
        AppWidgetsTest::saveScreenshots(tray.menu(), QStringLiteral("16c-tray-menu-ctrl"));
        tray.menu()->hide();
    }
    EXPECT_EQ(tray.open(), withoutCtrl) << "Ctrl released";

    // No active window: nothing to close or minimise.
    QApplication::setActiveWindow(nullptr);
    // Opened again so that the entries are prepared for the changed active window. The quit entry
    // serves as the control that not everything is disabled.
    tray.open();
    EXPECT_FALSE(tray.enabled(QStringLiteral("Close Window")));
    EXPECT_FALSE(tray.enabled(QStringLiteral("Minimize Window")));
    EXPECT_TRUE(tray.enabled(QStringLiteral("Quit Tessaro")));
}

TEST_F(TrayMenuTest, EachEntryEmitsItsSignal)
{
    QStringList emitted;
    // Makes one slot per signal. The name points to a string literal and stays valid, while the
    // list is held by reference, so signals may be sent only while this test body runs.
    auto note = [&emitted](const char* name) { return [&emitted, name] { emitted << QString::fromLatin1(name); }; };
    QObject::connect(&tray, &NVTSTrayIconManager::showApplication, note("showApplication"));
    QObject::connect(&tray, &NVTSTrayIconManager::showPreferences, note("showPreferences"));
    QObject::connect(&tray, &NVTSTrayIconManager::closeActiveWindow, note("closeActiveWindow"));
    QObject::connect(&tray, &NVTSTrayIconManager::minimizeActiveWindow, note("minimizeActiveWindow"));
    QObject::connect(&tray, &NVTSTrayIconManager::quitApplication, note("quitApplication"));
    QObject::connect(&tray, &NVTSTrayIconManager::showMixerConfigManager, note("showMixerConfigManager"));
    QObject::connect(&tray, &NVTSTrayIconManager::restartAudioGraph, note("restartAudioGraph"));
    QObject::connect(&tray, &NVTSTrayIconManager::openLogWindow, note("openLogWindow"));
    // Ctrl must be held before open(), or the restart and log entries would be absent and their
    // signals never sent.
    HeldCtrl ctrl(&parent);
    tray.open();
    for (QAction* action : tray.menu()->actions())
        if (!action->isSeparator())
            action->trigger();
    // The order is that of the menu entries, not of the connections above. An explicitly disabled
    // QAction ignores trigger(), so the close and minimise names also show that those two entries
    // were enabled.
    EXPECT_EQ(emitted, (QStringList{"showApplication", "closeActiveWindow", "minimizeActiveWindow",
                                    "showMixerConfigManager", "showPreferences", "restartAudioGraph",
                                    "openLogWindow", "quitApplication"}));
}

}  // namespace
