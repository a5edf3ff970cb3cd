/*
 * Fills the tray icon's menu in one of two forms and picks the icon that tells whether a
 * microphone firmware update is available. The mode is read from the preferences once, in the
 * constructor, and CreateMenu follows it from then on. In full mode the constructor labels and
 * connects the actions that CreateFullMenu later adds; in light mode the menu holds a single
 * microphone-settings action, created on demand.
 */
#include "app/controller/NVTSTrayIconManager.h"

#include "app/popovers/NVTSMicSettingsWidgetAction.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "device-support/NVTSSharedNames.h"
#include "devices/NVTSMicrophoneFeatures.h"
#include "qt-core/Components/NVQTPreferenceBase.h"
#include "qt-core/Components/NVQTSafeConnect.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>

NVTSTrayIconManager::NVTSTrayIconManager(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager,
                                         QWidget* parent)
    : NVQTSystemTrayIconManager(QStringLiteral("TrayIcon"), parent),
      mConfigurationManager(std::move(configurationManager)),
      mParentWidget(parent)
{
    const NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    // Without a preference store the full mode is used. A later change of the preference does not
    // reach this object.
    mLightMode = preferences && preferences->GetBool(NVTSSharedNames::kPrefRunningTessaroLight, false);
    // Light mode ends here: the three extra actions and the icon updater are set up only below, so
    // light-mode code must not rely on them.
    if (mLightMode)
        return;
    mShowPreferencesAction->setText(tr("Preferences…"));
    mShowApplicationAction->setText(tr("Configure Tessaro"));
    mCloseWindowAction->setText(tr("Close Window"));
    mMinimizeWindowAction->setText(tr("Minimize Window"));
    mQuitApplicationAction->setText(tr("Quit Tessaro"));
    // The new actions have this manager as their parent, so Qt deletes them along with it.
    mBackupAndRestoreAction = new QAction(tr("Backup and Restore…"), this);
    mRestartAudioGraphAction = new QAction(tr("Restart Audio Graph"), this);
    mRestartAudioGraphAction->setObjectName(QStringLiteral("RestartAudioGrapAction"));
    mShowLogWindowAction = new QAction(tr("Show Log Window"), this);
    mShowLogWindowAction->setObjectName(QStringLiteral("ShowLogWindowAction"));

    // Captures this, so it must not be run after the manager is gone. The chosen name is kept in
    // mIconName.
    mIconUpdater = [this] {
        mIconName = IsFirmwareUpdateAvailableForAnyCirroDevice() ? QStringLiteral("TrayIconUpdate")
                                                                 : QStringLiteral("TrayIcon");
        mTrayIcon->setIcon(CreateIcon(mParentWidget, mIconName));
    };
    // Run once now so that the icon is right from the start; later refreshes come through
    // updateTrayIcon.
    mIconUpdater();

    using S = NVQTSafeConnect;
    S::SafeConnect(mShowApplicationAction, &QAction::triggered, this, &NVTSTrayIconManager::showApplication);
    S::SafeConnect(mShowPreferencesAction, &QAction::triggered, this, &NVTSTrayIconManager::showPreferences);
    S::SafeConnect(mCloseWindowAction, &QAction::triggered, this, &NVTSTrayIconManager::closeActiveWindow);
    S::SafeConnect(mMinimizeWindowAction, &QAction::triggered, this, &NVTSTrayIconManager::minimizeActiveWindow);
    S::SafeConnect(mQuitApplicationAction, &QAction::triggered, this, &NVTSTrayIconManager::quitApplication);
    S::SafeConnect(mBackupAndRestoreAction, &QAction::triggered, this, &NVTSTrayIconManager::showMixerConfigManager);
    S::SafeConnect(mRestartAudioGraphAction, &QAction::triggered, this, &NVTSTrayIconManager::restartAudioGraph);
    S::SafeConnect(mShowLogWindowAction, &QAction::triggered, this, &NVTSTrayIconManager::openLogWindow);
}

NVTSTrayIconManager::~NVTSTrayIconManager() = default;

void NVTSTrayIconManager::updateTrayIcon()
{
    // Empty in light mode, where the call does nothing.
    if (mIconUpdater)
        mIconUpdater();
}

bool NVTSTrayIconManager::IsFirmwareUpdateAvailableForAnyCirroDevice()
{
    if (!mConfigurationManager)
        return false;
    const auto features = mConfigurationManager->mMicrophoneFeatures;
    if (!features)
        return false;
    // Stops at the first microphone with an update. The two version strings are only there to
    // satisfy the call and are dropped.
    for (const std::string& identifier : mConfigurationManager->GetNorvaneMicrophoneIdentifiers(false)) {
        std::string current, latest;
        if (features->IsFirmwareUpdateAvailable(identifier, current, latest))
            return true;
    }
    return false;
}

void NVTSTrayIconManager::CreateMenu()
{
    if (mLightMode)
        CreateLightMenu();
    else
        CreateFullMenu();
}

void NVTSTrayIconManager::CreateLightMenu()
{
    // Without a configuration manager nothing is added to the menu.
    if (!mConfigurationManager)
        return;
    // One microphone-settings action, made at the first opening and put back at every one.
    auto* action = findChild<NVTSMicSettingsWidgetAction*>(QString(), Qt::FindDirectChildrenOnly);
    // The search has no name and covers direct children only, so the type alone identifies the
    // action. Connecting inside this branch gives the action one connection, however often the
    // menu is built.
    if (!action) {
        action = new NVTSMicSettingsWidgetAction(mConfigurationManager, this);
        NVQTSafeConnect::SafeConnect(action, &NVTSMicSettingsWidgetAction::updateFirmwareClicked, this,
                                     &NVTSTrayIconManager::updateFirmwareClicked);
    }
    mTrayMenu->addAction(action);
}

void NVTSTrayIconManager::CreateFullMenu()
{
    // Uses the actions prepared by the constructor, so it may run in full mode only.
    mTrayMenu->addAction(mShowApplicationAction);
    mTrayMenu->addSeparator();
    mTrayMenu->addAction(mCloseWindowAction);
    mTrayMenu->addAction(mMinimizeWindowAction);
    mTrayMenu->addSeparator();
    mTrayMenu->addAction(mBackupAndRestoreAction);
    mTrayMenu->addSeparator();
    mTrayMenu->addAction(mShowPreferencesAction);
    mTrayMenu->addSeparator();
    // Ctrl (on macOS Qt reports the Control key as the meta modifier).
    if (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) {
        // The key state is queried from the system while the menu is being built, since the
        // application may have received no key event before a click on the tray icon. Pressing
        // Ctrl afterwards does not add these entries.
        mTrayMenu->addAction(mRestartAudioGraphAction);
        mTrayMenu->addAction(mShowLogWindowAction);
        mTrayMenu->addSeparator();
    }
    mTrayMenu->addAction(mQuitApplicationAction);
}
