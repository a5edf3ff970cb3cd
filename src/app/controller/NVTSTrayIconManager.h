// The program's menu-bar icon: the base's icon and menu with the application's actions, one
// signal per menu item, and the icon state: "TrayIconUpdate" while one of our microphones among
// the configured inputs (present or not) has newer firmware, otherwise "TrayIcon". The menu's
// diagnostic entries ("Restart Audio Graph", "Show Log Window") show only while Ctrl is held as
// it opens. In the light mode nothing beyond the base is set up, the icon stays "TrayIcon" and
// the menu is the light menu.
// Threads: GUI thread.
#pragma once

#include "qt-core/Components/NVQTSystemTrayIconManager.h"

#include <functional>
#include <memory>
#include <string>

class NVTSEngineConfigurationManager;

class NVTSTrayIconManager : public NVQTSystemTrayIconManager {
    Q_OBJECT
public:
    NVTSTrayIconManager(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager, QWidget* parent);
    ~NVTSTrayIconManager() override;

    // Runs the icon updater; nothing in the light mode.
    void updateTrayIcon();
    bool IsFirmwareUpdateAvailableForAnyCirroDevice();
    // The image name the icon was last built from.
    QString currentIconName() const { return mIconName; }
    QSystemTrayIcon* trayIcon() const { return mTrayIcon; }

Q_SIGNALS:
    void showApplication();
    void showPreferences();
    void closeActiveWindow();
    void minimizeActiveWindow();
    void quitApplication();
    void restartAudioGraph();
    void showMixerConfigManager();
    void openLogWindow();
    void updateFirmwareClicked(const std::string& inInputIdentifier, bool inUseFileDialog);

public Q_SLOTS:
    void CreateMenu() override;

protected:
    // The full program's menu, in its fixed order.
    void CreateFullMenu();
    // The light mode's menu: the microphones' settings.
    void CreateLightMenu();

private:
    std::shared_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
    QWidget* mParentWidget;
    std::function<void()> mIconUpdater;  // empty in the light mode
    bool mLightMode = false;
    QString mIconName = QStringLiteral("TrayIcon");
    QAction* mBackupAndRestoreAction = nullptr;
    QAction* mRestartAudioGraphAction = nullptr;
    QAction* mShowLogWindowAction = nullptr;
};
