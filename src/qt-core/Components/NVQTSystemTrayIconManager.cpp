/*
 * Puts an icon with a context menu into the system tray and keeps five window actions ready for
 * the menus. The constructor builds icon, menu and actions first and connects signals last,
 * because the slots use those members without null checks. When the tray menu is about to open, it
 * is emptied, the close and minimise actions are refreshed, and the subclass fills it again. A
 * change of the focus window refreshes the same two actions, so their shortcuts follow the active
 * window between openings.
 */
#include "qt-core/Components/NVQTSystemTrayIconManager.h"

#include "qt-core/Components/NVQTSafeConnect.h"
#include "qt-core/Components/NVQTSystemTrayIconFix.h"
#include "style/StyleCore.h"

#include "portable-core/log/DebugPrint.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QWindow>

NPL_DBG_MODULE("NVQTSystemTrayIconManager");

NVQTSystemTrayIconManager::NVQTSystemTrayIconManager(const QString& imageName, QWidget* parent) : QObject(parent) {
    setObjectName(QStringLiteral("SystemTrayIconManager"));
    NVQTSystemTrayIconFix::ApplyFix_iconTooBigOnBigSur_Qt_5_15_1();
    mTrayIcon = new QSystemTrayIcon(CreateIcon(parent, imageName), parent);
    mTrayIcon->setObjectName(QStringLiteral("SystemTrayIcon"));
    mTrayMenu = new QMenu(parent);
    mTrayMenu->setObjectName(QStringLiteral("SystemTrayMenu"));
    mTrayMenu->setPalette(NQUStyleCore::instance()->basePalette(QStringLiteral("native")));
    mTrayIcon->setContextMenu(mTrayMenu);
    mTrayIcon->setToolTip(QCoreApplication::applicationName());
    // The actions must exist before they are registered, since registration passes the pointers
    // straight to the View menu, and before the focus signal is connected, since its slot
    // dereferences two of them.
    CreateBasicActions();
    RegisterBasicActions();
    NVQTSafeConnect::SafeConnect(mTrayIcon, &QSystemTrayIcon::activated, this,
                                 &NVQTSystemTrayIconManager::onTrayIconActivated);
    // The menu is filled from this signal and not in the constructor, where the subclass part does
    // not exist yet and the pure virtual CreateMenu could not be called.
    NVQTSafeConnect::SafeConnect(mTrayMenu, &QMenu::aboutToShow, this, &NVQTSystemTrayIconManager::PrepareMenu);
    // The signal carries the new focus window, but the slot takes no argument and looks up the
    // active window itself.
    NVQTSafeConnect::SafeConnect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
                                 &NVQTSystemTrayIconManager::UpdateMinimizeAndClose);
    NVQTSystemTrayIconFix::ApplyFix_ClickMaskBug_Qt_5_15_1();
    mTrayIcon->show();
}

NVQTSystemTrayIconManager::~NVQTSystemTrayIconManager() {
    // Without a parent widget nothing else deletes the icon and its menu. With one they are still
    // alive here: this object is that widget's earlier child, so it goes first.
    if (mTrayIcon && !mTrayIcon->parent())
        delete mTrayIcon;
    if (mTrayMenu && !mTrayMenu->parentWidget())
        delete mTrayMenu;
}

// Hides QObject::parent() and narrows it to a widget; the result is null when there is no parent.
QWidget* NVQTSystemTrayIconManager::parent() const { return qobject_cast<QWidget*>(QObject::parent()); }

bool NVQTSystemTrayIconManager::IsShown() const {
    return mTrayIcon && mTrayIcon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

QIcon NVQTSystemTrayIconManager::CreateIcon(QWidget* parent, const QString& imageName) {
    if (imageName.isEmpty()) return QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical);
    QIcon icon(NQUStyleCore::instance()->resolveImageURI(parent, imageName, QString(), NQUStyleCore::imgAuto).uri);
    // A mask icon is drawn from its shape alone, so colours in the image are not kept where the
    // platform honours the flag.
    icon.setIsMask(true);
    return icon;
}

void NVQTSystemTrayIconManager::CreateBasicActions() {
    const auto make = [this](const char* name) {
        // The actions belong to this object and not to a menu, so clearing the tray menu does not
        // delete them and a subclass can add the same ones at each opening.
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcutContext(Qt::ApplicationShortcut);
        return action;
    };
    mShowApplicationAction = make("ShowApplicationAction");
    mShowPreferencesAction = make("ShowPreferencesAction");
    mShowPreferencesAction->setShortcut(QKeySequence::Preferences);
    mCloseWindowAction = make("CloseWindowAction");
    mCloseWindowAction->setShortcut(QKeySequence::Close);
    mMinimizeWindowAction = make("MinimizeWindowAction");
    // On macOS Qt maps ControlModifier to the Command key, so this is Command-M there and Ctrl+M
    // elsewhere.
    mMinimizeWindowAction->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_M));
    mQuitApplicationAction = make("QuitApplicationAction");
    mQuitApplicationAction->setShortcut(QKeySequence::Quit);
    // Without this, Qt on macOS may recognise a quit action by its text and move it into the
    // application menu; NoRole keeps it where it was added.
    mQuitApplicationAction->setMenuRole(QAction::NoRole);
}

void NVQTSystemTrayIconManager::RegisterBasicActions() {
    auto* window = qobject_cast<QMainWindow*>(parent());
    // Only a main window has the menu bar needed here. With another parent, or none, the actions
    // exist but are in no View menu.
    if (window == nullptr) return;
    QMenu* view = window->menuBar()->addMenu(tr("View"));
    view->addAction(mCloseWindowAction);
    view->addAction(mMinimizeWindowAction);
    view->addAction(mQuitApplicationAction);
    view->addAction(mShowPreferencesAction);
}

void NVQTSystemTrayIconManager::PrepareMenu() {
    // QMenu::clear deletes only actions that the menu itself owns and that no other widget shows,
    // so entries made by CreateMenu with the menu as parent do not pile up.
    mTrayMenu->clear();
    UpdateMinimizeAndClose();
    CreateMenu();
}

void NVQTSystemTrayIconManager::setEnabled(bool enabled) { mTrayMenu->setEnabled(enabled); }

void NVQTSystemTrayIconManager::onTrayIconActivated(QSystemTrayIcon::ActivationReason) {}

void NVQTSystemTrayIconManager::UpdateMinimizeAndClose() {
    // Null when no window of this program is active. A disabled action also ignores its shortcut,
    // so Close and Minimise then do nothing.
    QWidget* active = QApplication::activeWindow();
    mCloseWindowAction->setEnabled(active && (active->windowFlags() & Qt::WindowCloseButtonHint));
    mMinimizeWindowAction->setEnabled(active && (active->windowFlags() & Qt::WindowMinimizeButtonHint));
}
