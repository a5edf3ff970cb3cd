// The window bases: saved and restored geometry, the hidden menu bar, Escape in the
// preferences window, and a screenshot of a preferences window with two tabs.
#include "GuiTestSupport.h"

#include "qt-core/Components/NVQTMainWindow.h"
#include "qt-core/Components/NVQTPreferenceBase.h"
#include "qt-core/Components/NVQTPreferenceWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

using namespace QtCoreGuiTest;

// GoogleTest finds PrintTo through the namespace of the argument's type, so it has to sit in Qt's
// namespace when Qt is built with one. A failed comparison then prints, for example, 40,60
// 320x240.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
QT_END_NAMESPACE

namespace {

// Starts each test without saved window geometry. Saved values live in the shared preferences
// object and would otherwise pass from one test to the next, where a window expected to be centred
// would be restored instead.
class WindowBases : public ::testing::Test {
protected:
    void SetUp() override {
        Application();
        prefs = NVQTPreferenceBase::GetInstance();
        prefs->Remove("wndGeometry");
    }
    // Points to the shared instance from GetInstance, which the fixture uses but does not delete.
    NVQTPreferenceBase* prefs = nullptr;
};

TEST_F(WindowBases, MainWindowDressesItselfAndHidesItsMenuBar) {
    NVQTMainWindow window(QStringLiteral("WindowLogo"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tessaro"));
    EXPECT_EQ(window.property("nqss-win-title-image").toString(), QStringLiteral("WindowLogo"));
    EXPECT_EQ(window.property("nqss-win-title-height").toInt(), 28);
    EXPECT_EQ(window.menuBar()->objectName(), QStringLiteral("MainWindowMenuBar"));
    window.show();
    // The window hides its menu bar when shown, yet the bar still exists and keeps its object
    // name.
    EXPECT_TRUE(window.menuBar()->isHidden());
}

TEST_F(WindowBases, MainWindowRestoresItsClosedGeometryAtTheFirstShowOnly) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    {
        NVQTMainWindow first(QStringLiteral("WindowLogo"));
        first.resize(300, 200);
        first.show();
        EXPECT_EQ(first.geometry().center(), area.center()) << "nothing saved: centred";
        // Neither the size nor the place matches the centred start, so finding these numbers in
        // the second window proves that they were saved on closing.
        first.setGeometry(40, 60, 320, 240);
        first.close();
    }
    EXPECT_FALSE(prefs->GetWindowGeometry("main").isEmpty());

    NVQTMainWindow second(QStringLiteral("WindowLogo"));
    second.show();
    EXPECT_EQ(second.geometry(), QRect(40, 60, 320, 240));
    // The window is hidden, not closed, and then moved while hidden. A second restore would bring
    // back 40,60 320x240 and overwrite the new place.
    second.hide();
    second.setGeometry(100, 100, 200, 150);
    second.show();
    EXPECT_EQ(second.geometry(), QRect(100, 100, 200, 150)) << "restored once only";
}

// The counterpart to the main window, which restores once: this window goes back to its saved
// geometry each time it is shown, and its Escape key has to save just as closing does.
TEST_F(WindowBases, EscapeClosesThePreferencesWindowWhichRestoresAtEveryShow) {
    NVQTPreferenceWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Preferences"));
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(window.property("nqss-win-title-nozoom").toBool());
    EXPECT_TRUE(window.property("nqss-win-title-nofullscreen").toBool());
    window.show();
    EXPECT_EQ(window.size(), QSize(600, 400)) << "nothing saved: its own size, not the layout's minimum";
    EXPECT_EQ(window.geometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
    // This is the geometry that Escape must save. It differs from the centred 600 by 400, so the
    // later checks cannot pass by falling back to the default.
    window.setGeometry(30, 50, 500, 350);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(prefs->GetWindowGeometry("preference").isEmpty());
    // The two kinds of window save under separate names, so closing the preferences must not give
    // the main window a geometry.
    EXPECT_TRUE(prefs->GetWindowGeometry("main").isEmpty());

    // Moves the hidden window away from the saved place first; otherwise the check after show
    // would pass even if nothing were restored.
    window.setGeometry(10, 10, 300, 300);
    window.show();
    EXPECT_EQ(window.geometry(), QRect(30, 50, 500, 350));
    window.hide();
    window.setGeometry(10, 10, 300, 300);
    window.show();
    EXPECT_EQ(window.geometry(), QRect(30, 50, 500, 350)) << "restored at every show";
}

TEST_F(WindowBases, PreferencesWindowWithTwoTabs) {
    NVQTPreferenceWindow window;
    auto* general = new QWidget;
    auto* layout = new QVBoxLayout(general);
    layout->addWidget(new QCheckBox(QStringLiteral("Start at login")));
    layout->addWidget(new QCheckBox(QStringLiteral("Check for updates automatically")));
    // The stretch takes up the spare height and keeps the check boxes together at the top of the
    // tab.
    layout->addStretch();
    // AddTab returns the position of the new tab, counted from 0.
    EXPECT_EQ(window.AddTab(general, QStringLiteral("General")), 0);
    EXPECT_EQ(window.AddTab(new QLabel(QStringLiteral("Audio settings")), QStringLiteral("Audio")), 1);
    window.show();
    // Lets the layout and painting events run before the picture is taken.
    QApplication::processEvents();
    Screenshot(&window, QStringLiteral("qt-core-preferences-window"));
    window.close();
}

}  // namespace
