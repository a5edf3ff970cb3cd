// The preferences window: the login agent reconciled on show, the update switch and its delayed
// check, the shortcuts, the French width and a screenshot (build/screenshots/17e-preferences.png).
#include "app/controller/NVTSLaunchAgentManager.h"
#include "app/controller/NVTSPreferences.h"
#include "app/controller/NVTSUpdateManager.h"
#include "app/tests/PreferencesTestSupport.h"
#include "app/views/NVTSPreferenceViewController.h"
#include "app/views/NVTSPreferenceWindow.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"
#include "config-manager/tests/ManagerTestSupport.h"
#include "qt-core/Components/NVQTPreferenceBase.h"

#include <QCheckBox>
#include <QFile>
#include <QLayout>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// One store for the whole test program, as in the program.
using windowstest::Preferences;

class PreferenceWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppWidgetsTest::start();
        // The store is shared by the whole test program, so each test empties it first; the
        // test-mode flag is itself a stored value and must be set after the clearing, or it would
        // be erased.
        Preferences().clear();
        Preferences().setIsInTestMode(true);
    }
    std::unique_ptr<NVTSPreferenceWindow> Window() {
        return std::make_unique<NVTSPreferenceWindow>(manager, nullptr);
    }
    template <class T>
    static T* Child(QWidget* window, const char* name) {
        T* child = window->findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(child) << name;
        return child;
    }

    // Declared in order of dependence: the engine is built on the journal and the manager on the
    // engine, and members are destroyed in the reverse order.
    Journal journal;
    std::shared_ptr<FakeAudioEngine> engine = std::make_shared<FakeAudioEngine>(journal);
    std::shared_ptr<NVTSEngineConfigurationManager> manager = std::make_shared<NVTSEngineConfigurationManager>(engine);
};

TEST_F(PreferenceWindowTest, ShowInstallsTheLoginAgentTheStoreAsks) {
    NVTSLaunchAgentManager::validateInstalled(false);
    Preferences().setAutoOpenAtLogin(true);
    // The window is made before the stale file is written, so the repair checked below comes from
    // show() and not from the constructor.
    auto window = Window();
    // A stale agent file (another program path) is rewritten too.
    QFile stale(QString::fromStdString(NVTSLaunchAgentManager::launchAgentFilePathForBundle(
        NVTSLaunchAgentManager::validatedMainBundle(), true)));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("<plist>old</plist>");
    stale.close();
    // The file exists but its content does not match, which counts as an invalid installation.
    EXPECT_FALSE(NVTSLaunchAgentManager::launchAgentInstallationValid());
    window->show();
    EXPECT_TRUE(NVTSLaunchAgentManager::isLaunchAgentInstalled());
    EXPECT_TRUE(NVTSLaunchAgentManager::launchAgentInstallationValid());
    auto* box = Child<QCheckBox>(window.get(), "openAutomaticallyCheckbox");
    EXPECT_TRUE(box->isChecked());

    // Unticking removes the agent and stores the choice.
    box->click();
    EXPECT_FALSE(Preferences().autoOpenAtLogin());
    EXPECT_FALSE(NVTSLaunchAgentManager::isLaunchAgentInstalled());
    window->close();
}

TEST_F(PreferenceWindowTest, UpdateSwitchAndOtherBoxesWriteAtOnce) {
    NVTSUpdateManager* updates = NVTSUpdateManager::GetInstance();  // made in test mode: nothing scheduled
    ASSERT_FALSE(updates->delayedCheckTimer()->isActive());
    auto window = Window();
    window->show();
    auto* box = Child<QCheckBox>(window.get(), "checkForUpdatesCheckbox");
    // The box shows the opposite of the stored flag: the emptied store answers "not disabled", so
    // it starts ticked.
    ASSERT_TRUE(box->isChecked());

    box->click();
    EXPECT_TRUE(Preferences().IsBackgroundCheckForUpdatesDisabled());
    EXPECT_FALSE(updates->delayedCheckTimer()->isActive());

    // Test mode schedules nothing when ticking again.
    box->click();
    EXPECT_FALSE(Preferences().IsBackgroundCheckForUpdatesDisabled());
    EXPECT_FALSE(updates->delayedCheckTimer()->isActive());

    // Outside test mode the first click unticks the box and the second ticks it again, after which
    // the timer runs with its interval of 1000 ms.
    Preferences().setIsInTestMode(false);
    box->click();
    box->click();
    ASSERT_TRUE(updates->delayedCheckTimer()->isActive());
    EXPECT_EQ(updates->delayedCheckTimer()->interval(), 1000);
    // The update manager is a singleton, so a timer left running could fire into later tests.
    updates->stopDelayedCheck();

    Child<QCheckBox>(window.get(), "switchToDefaultOutputCheckbox")->click();
    EXPECT_TRUE(Preferences().getAutoSwitchLocalOutputToDefault());

    // A show refreshes the boxes from the stores.
    window->close();
    // Both values are changed while the window is closed and now contradict its boxes, so a
    // refresh in show() is needed for the checks below to hold.
    Preferences().setAutoSwitchLocalOutputToDefault(false);
    Preferences().SetBackgroundCheckForUpdatesDisabled(true);
    window->show();
    EXPECT_FALSE(Child<QCheckBox>(window.get(), "switchToDefaultOutputCheckbox")->isChecked());
    EXPECT_FALSE(box->isChecked());
    window->close();
}

TEST_F(PreferenceWindowTest, EscapeClosesAndQuitShortcutAsksToQuit) {
    auto window = Window();
    window->show();
    // Shortcuts act only in an active window, and activation is asynchronous, so the test waits
    // for it before sending keys.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Moved off its opening place so that restoring it can be told from simply opening at the
    // default.
    window->move(window->pos() + QPoint(7, 5));
    const QPoint moved = window->pos();
    QSignalSpy quit(window.get(), &NVTSPreferenceWindow::onQuit);
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quit.count(), 1);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(Preferences().GetWindowGeometry("preference").isEmpty());

    // The saved place is restored by the next show.
    window->show();
    EXPECT_EQ(window->pos(), moved);
    window->close();
}

// Its one signal and its slot, which is also reached by name (a minimised window comes back).
TEST_F(PreferenceWindowTest, MetaObjectHasTheQuitSignalAndTheFrontSlot) {
    const QMetaObject& meta = NVTSPreferenceWindow::staticMetaObject;
    EXPECT_STREQ(meta.superClass()->className(), "QWidget");
    // An index at or above methodOffset() belongs to this class and not to a base, which proves
    // the signal is declared here.
    EXPECT_GE(meta.indexOfSignal("onQuit()"), meta.methodOffset());
    const int front = meta.indexOfSlot("BringWindowToFront()");
    ASSERT_GE(front, meta.methodOffset());
    EXPECT_EQ(meta.method(front).access(), QMetaMethod::Public);
    EXPECT_EQ(meta.methodCount() - meta.methodOffset(), 2);

    auto window = Window();
    // The cast by name also has to know the geometry helper, a type that superClass() does not
    // name.
    EXPECT_TRUE(window->qt_metacast("NVQTWindowGeometryHelper"));
    window->showMinimized();
    // invokeMethod returns false when no method has this name, so renaming the slot would fail
    // here and not at compile time.
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "BringWindowToFront"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
    window->close();
}

TEST_F(PreferenceWindowTest, FrenchIsEightyPixelsWider) {
    auto english = Window();
    const int width = english->minimumWidth();
    EXPECT_EQ(english->maximumWidth(), width);
    // The locale is read while the window is built, so the default is switched just around the
    // French one and set to English again before the checks; the finished window keeps its width.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    auto french = Window();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(french->minimumWidth(), width + 80);
    EXPECT_EQ(french->maximumWidth(), width + 80);
    EXPECT_EQ(french->minimumHeight(), english->minimumHeight());
}

TEST_F(PreferenceWindowTest, Screenshot) {
    Preferences().setAutoSwitchLocalOutputToDefault(true);
    auto window = Window();
    window->show();
    // Lets events posted by show() be handled before the window is grabbed.
    QTest::qWait(0);
    EXPECT_TRUE(AppWidgetsTest::saveScreenshot(window->grab().toImage(), "17e-preferences", 1.0));
    window->close();
}

}  // namespace
