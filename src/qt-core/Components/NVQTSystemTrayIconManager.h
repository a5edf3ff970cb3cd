// Base of the program's menu-bar icon: a tray icon with a context menu rebuilt by CreateMenu
// every time it opens, and five window actions with their standard shortcuts, also listed in a
// "View" menu of a main-window parent's menu bar. Subclasses give the actions their texts and
// targets.
//
// Threads: GUI thread.
#pragma once

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

class QAction;
class QMenu;
class QWidget;

class NVQTSystemTrayIconManager : public QObject {
    Q_OBJECT
public:
    // An empty image name gives the style's critical-message icon.
    NVQTSystemTrayIconManager(const QString& imageName, QWidget* parent);
    ~NVQTSystemTrayIconManager() override;

    // The image resolved by the style engine, marked as a mask so the menu bar tints it.
    static QIcon CreateIcon(QWidget* parent, const QString& imageName);
    // The Qt parent when it is a widget.
    QWidget* parent() const;
    // Whether the icon is on the desktop: it is visible and the desktop has a system tray (X11's
    // tray selection or a status-notifier host; a default GNOME and bare window managers have none).
    bool IsShown() const;

public Q_SLOTS:
    // Fills the cleared tray menu.
    virtual void CreateMenu() = 0;
    // Clears the menu, updates the window actions, calls CreateMenu.
    void PrepareMenu();
    void setEnabled(bool enabled);

protected Q_SLOTS:
    void onTrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    // Close and minimise follow the active window's buttons; without one both are disabled.
    void UpdateMinimizeAndClose();

protected:
    void CreateBasicActions();
    void RegisterBasicActions();

    QAction* mShowApplicationAction = nullptr;
    QAction* mShowPreferencesAction = nullptr;
    QAction* mCloseWindowAction = nullptr;
    QAction* mMinimizeWindowAction = nullptr;
    QAction* mQuitApplicationAction = nullptr;
    QSystemTrayIcon* mTrayIcon = nullptr;  // child of the parent widget; without one, owned here
    QMenu* mTrayMenu = nullptr;            // child of the parent widget; without one, owned here
};
