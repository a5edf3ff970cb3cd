// The tray icon manager without a tray host: the menu rebuilt on opening, the window actions
// following the active window, the icon, the View menu, and the status-bar image scaling.
#include "GuiTestSupport.h"

#include "qt-core/Components/NSImageScalingHelper.h"
#include "qt-core/Components/NVQTPreferenceWindow.h"
#include "qt-core/Components/NVQTSystemTrayIconFix.h"
#include "qt-core/Components/NVQTSystemTrayIconManager.h"

#include "appkit/Simulation.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>
#include <QTest>

#include <algorithm>

using namespace QtCoreGuiTest;

namespace {

// Supplies the menu contents that the base class leaves to its subclasses, and opens up the base's
// protected members so the tests can look at the icon, menu and actions directly.
class TestTray : public NVQTSystemTrayIconManager {
public:
    using NVQTSystemTrayIconManager::NVQTSystemTrayIconManager;
    // Appends without clearing first, so a menu that ends up with five entries (four actions and
    // the separator) shows that the base emptied it before calling here.
    void CreateMenu() override {
        ++menus;
        mTrayMenu->addAction(mShowApplicationAction);
        mTrayMenu->addSeparator();
        mTrayMenu->addAction(mCloseWindowAction);
        mTrayMenu->addAction(mMinimizeWindowAction);
        mTrayMenu->addAction(mQuitApplicationAction);
    }
    QMenu* menu() const { return mTrayMenu; }
    QAction* close() const { return mCloseWindowAction; }
    QAction* minimize() const { return mMinimizeWindowAction; }
    QSystemTrayIcon* icon() const { return mTrayIcon; }
    // Counts the calls of CreateMenu, so a test can tell a menu that was rebuilt from one that
    // merely still holds the right entries.
    int menus = 0;
};

// QIcon has no equality operator, so icons are compared by what they draw. QImage's comparison
// also looks at the pixel format, which is why both sides are brought to ARGB32 first.
QImage pixels(const QIcon& icon) { return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32); }

TEST(TrayIconManager, BuildsItsIconMenuAndActions) {
    Application();
    QWidget owner;
    TestTray tray(QString(), &owner);
    EXPECT_EQ(tray.objectName(), QStringLiteral("SystemTrayIconManager"));
    EXPECT_EQ(tray.parent(), &owner);
    EXPECT_EQ(tray.icon()->objectName(), QStringLiteral("SystemTrayIcon"));
    EXPECT_EQ(tray.icon()->parent(), &owner);
    EXPECT_EQ(tray.menu()->objectName(), QStringLiteral("SystemTrayMenu"));
    EXPECT_EQ(tray.icon()->contextMenu(), tray.menu());
    EXPECT_EQ(tray.icon()->toolTip(), QStringLiteral("Tessaro"));
    EXPECT_EQ(pixels(tray.icon()->icon()),
              pixels(QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical)))
        << "no image name: the critical-message icon";

    // An empty key sequence means that the action must have no shortcut. The standard keys are
    // resolved by Qt for the running platform, and the Control modifier stands for Command on
    // macOS.
    const struct {
        const char* name;
        QKeySequence shortcut;
    } actions[] = {{"ShowApplicationAction", QKeySequence()},
                   {"ShowPreferencesAction", QKeySequence(QKeySequence::Preferences)},
                   {"CloseWindowAction", QKeySequence(QKeySequence::Close)},
                   {"MinimizeWindowAction", QKeySequence(Qt::ControlModifier | Qt::Key_M)},
                   {"QuitApplicationAction", QKeySequence(QKeySequence::Quit)}};
    for (const auto& expected : actions) {
        // The actions are found by object name beneath the manager, which therefore has to be
        // their ancestor. The assertion ends the test before a missing action would be
        // dereferenced.
        auto* action = tray.findChild<QAction*>(QString::fromLatin1(expected.name));
        ASSERT_NE(action, nullptr) << expected.name;
        EXPECT_EQ(action->shortcut(), expected.shortcut) << expected.name;
        EXPECT_EQ(action->shortcutContext(), Qt::ApplicationShortcut) << expected.name;
        EXPECT_TRUE(action->text().isEmpty()) << expected.name;
    }
    // Qt's default role on macOS guesses from an action's text and may move a quit entry into the
    // application menu. NoRole keeps the action in the menu it was added to.
    EXPECT_EQ(tray.findChild<QAction*>(QStringLiteral("QuitApplicationAction"))->menuRole(), QAction::NoRole);
}

TEST(TrayIconManager, IconAndMenuGoWithTheManagerOnlyWithoutAParentWidget) {
    Application();
    // A QPointer turns null when its object is destroyed, so it can be read after the manager has
    // gone.
    QPointer<QSystemTrayIcon> icon;
    QPointer<QMenu> menu;
    {
        TestTray tray(QString(), nullptr);
        icon = tray.icon();
        menu = tray.menu();
    }
    EXPECT_TRUE(icon.isNull());
    EXPECT_TRUE(menu.isNull());

    QWidget owner;
    {
        // The owner is declared outside the block and outlives the manager, so whatever remains
        // after the delete is held by the owner and not by the manager.
        auto* tray = new TestTray(QString(), &owner);
        icon = tray->icon();
        menu = tray->menu();
        delete tray;
    }
    EXPECT_FALSE(icon.isNull());  // the owner's children
    EXPECT_FALSE(menu.isNull());
}

TEST(TrayIconManager, ImageNameGivesAMaskIcon) {
    Application();
    QWidget owner;
    const QIcon icon = NVQTSystemTrayIconManager::CreateIcon(&owner, QStringLiteral("logo"));
    EXPECT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.isMask());
}

TEST(TrayIconManager, RegistersTheWindowActionsInTheMainWindowsViewMenu) {
    Application();
    QMainWindow window;
    TestTray tray(QString(), &window);
    // With a QMainWindow as parent the constructor alone fills the menu bar; no call to CreateMenu
    // or PrepareMenu is needed. The comparison below fixes the order of the entries too, and the
    // show-application action is not among them.
    const QList<QAction*> menus = window.menuBar()->actions();
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("View"));
    QStringList names;
    for (QAction* action : menus[0]->menu()->actions()) names << action->objectName();
    EXPECT_EQ(names, (QStringList{"CloseWindowAction", "MinimizeWindowAction", "QuitApplicationAction",
                                  "ShowPreferencesAction"}));
}

TEST(TrayIconManager, OpeningTheMenuRebuildsIt) {
    Application();
    QWidget owner;
    TestTray tray(QString(), &owner);
    // If the rebuild did not clear the menu, this entry would survive and the count below would be
    // 6 instead of 5.
    tray.menu()->addAction(QStringLiteral("left over"));
    // Emitting the signal by hand stands in for opening the menu, without a popup that would wait
    // for the user.
    Q_EMIT tray.menu()->aboutToShow();
    EXPECT_EQ(tray.menus, 1);
    ASSERT_EQ(tray.menu()->actions().size(), 5);
    EXPECT_EQ(tray.menu()->actions()[0]->objectName(), QStringLiteral("ShowApplicationAction"));
    // The direct call must do the same work as the signal: one more CreateMenu, and still five
    // entries instead of ten.
    tray.PrepareMenu();
    EXPECT_EQ(tray.menus, 2);
    EXPECT_EQ(tray.menu()->actions().size(), 5);
    tray.setEnabled(false);
    EXPECT_FALSE(tray.menu()->isEnabled());
}

TEST(TrayIconManager, CloseAndMinimiseFollowTheActiveWindow) {
    Application();
    QWidget owner;
    TestTray tray(QString(), &owner);

    QWidget plain;
    NVQTPreferenceWindow preferences;
    // CustomizeWindowHint switches off the default title bar buttons, so this window has a title
    // but neither a close nor a minimise button, and both actions must be disabled for it.
    QWidget bare(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    const struct {
        QWidget* window;
        bool close, minimize;
    } cases[] = {{&plain, true, true}, {&preferences, true, false}, {&bare, false, false}};
    for (const auto& c : cases) {
        c.window->show();
        c.window->activateWindow();
        // Activation arrives through the event loop. Without this wait the checks could still see
        // the state left by the previous window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(c.window));
        // Follows focus changes by itself, and again when the menu opens.
        EXPECT_EQ(tray.close()->isEnabled(), c.close) << c.window->metaObject()->className();
        EXPECT_EQ(tray.minimize()->isEnabled(), c.minimize) << c.window->metaObject()->className();
        tray.PrepareMenu();
        EXPECT_EQ(tray.close()->isEnabled(), c.close);
        EXPECT_EQ(tray.minimize()->isEnabled(), c.minimize);
        // Hiding the window and handling the resulting events lets the next round begin with a
        // real change of focus. After the last round it leaves no active window, which the closing
        // checks depend on.
        c.window->hide();
        QApplication::processEvents();
    }
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    tray.PrepareMenu();
    EXPECT_FALSE(tray.close()->isEnabled());
    EXPECT_FALSE(tray.minimize()->isEnabled());
}

// Every source pixel is opaque, so in a scaled result alpha 255 means covered by the picture and 0
// means empty margin.
QImage filled(int width, int height, bool isTemplate) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    NSImageScalingHelper::setTemplate(image, isTemplate);
    return image;
}

// The alpha of each row (or column) of the image, read at its middle.
std::vector<int> alphas(const QImage& image, bool rows) {
    std::vector<int> result;
    // For a 22 by 22 image the rows are read at x = 11 and the columns at y = 11. Both lie inside
    // the centred picture, so the margins seen are those of the chosen direction.
    const int count = rows ? image.height() : image.width();
    for (int i = 0; i < count; ++i)
        result.push_back(qAlpha(rows ? image.pixel(image.width() / 2, i) : image.pixel(i, image.height() / 2)));
    return result;
}

TEST(StatusBarImage, ScalesProportionallyIntoTheBarsSquare) {
    AppKitSimulation::setStatusBarThickness(22.7);  // whole points: 22
    // The scale is the smaller of 22/40 and 22/20, that is 0.55, which turns 40 by 20 into 22 by
    // 11 and leaves 11 points to share between top and bottom.
    const QImage wide = NVQTSystemTrayIconFix::StatusBarImage(filled(40, 20, true));
    ASSERT_EQ(wide.size(), QSize(22, 22));
    EXPECT_TRUE(NSImageScalingHelper::isTemplate(wide));
    // 22 by 11 drawn from y = 5.5: rows 0-4 and 17-21 empty, 6-15 covered (5 and 16 are edges).
    const std::vector<int> rows = alphas(wide, true);
    for (int y : {0, 4, 17, 21}) EXPECT_EQ(rows[y], 0) << y;
    for (int y : {6, 10, 15}) EXPECT_EQ(rows[y], 255) << y;
    // Rows 6 to 15 contribute 10, so just one of the two half-covered edge rows may reach 128.
    // This holds the visible height at 11 without fixing which edge gets the extra row.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](int alpha) { return alpha >= 128; }), 11);
    for (int x : alphas(wide, false)) EXPECT_EQ(x, 255);

    // Here the scale is the smaller of 22/10 and 22/20, that is 1.1, so small pictures are
    // enlarged as well: 10 by 20 becomes 11 by 22.
    const QImage tall = NVQTSystemTrayIconFix::StatusBarImage(filled(10, 20, false));
    ASSERT_EQ(tall.size(), QSize(22, 22));
    EXPECT_FALSE(NSImageScalingHelper::isTemplate(tall));
    const std::vector<int> columns = alphas(tall, false);  // 11 wide from x = 5.5
    EXPECT_EQ(columns[2], 0);
    EXPECT_EQ(columns[10], 255);
    EXPECT_EQ(columns[19], 0);

    // A picture that already fits must come through without margins or softened edges.
    const QImage same = NVQTSystemTrayIconFix::StatusBarImage(filled(22, 22, true));
    EXPECT_EQ(alphas(same, true), std::vector<int>(22, 255));
    EXPECT_TRUE(NVQTSystemTrayIconFix::StatusBarImage(QImage()).isNull());
    // An image without width or height has no proportion to scale by, so the result is a null
    // image.
    EXPECT_TRUE(NSImageScalingHelper::imageByScalingProportionallyToSize(QImage(0, 0, QImage::Format_ARGB32),
                                                                         QSizeF(22, 22)).isNull());
    // Puts back a whole thickness so that 22.7 does not carry over into tests that run later in
    // this process.
    AppKitSimulation::setStatusBarThickness(22.0);
}

}  // namespace
