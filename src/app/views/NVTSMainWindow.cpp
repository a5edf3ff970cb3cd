/*
 * Fills the main window with one content view at a time and decides which one that is.
 * Configuration, device and firmware state feed ComputeWindowContentType;
 * UpdateWindowContentTypeIfNecessary compares its answer with the installed view, and
 * showWindowContent swaps the views while mSwitching holds off nested switches. Notifications that
 * cause no switch are passed on to the installed view. The rest carries out what the window is
 * asked for: closing or quitting, starting firmware updates, and importing effect chains or whole
 * profiles, where a file is read and checked before the active configuration is touched.
 */
#include "app/views/NVTSMainWindow.h"

#include "app/NVTSApplication.h"
#include "app/controller/AppDelegate.h"
#include "app/controller/NVTSApplicationController.h"
#include "app/controller/NVTSTrayIconManager.h"
#include "app/views/IntroWizard/NVTSIntroWizardView.h"
#include "app/views/NVTSAudioUnitEditorWindowControllerBase.h"
#include "app/views/NVTSBrokenMicOverlayView.h"
#include "app/views/NVTSDiconnectSecondaryMicrophoneOverlayView.h"
#include "app/views/NVTSFirmwareUpdateOverlayView.h"
#include "app/views/NVTSIntroWizardFinishedOverlayView.h"
#include "app/views/NVTSMixerView.h"
#include "app/views/NVTSOverlayView.h"
#include "app/views/NVTSSelectMainMicrophoneOverlayView.h"
#include "app/views/NVTSTessaro3AlreadyInstalledOverlay.h"
#include "app/views/NVTSUpgradeToTS3Overlay.h"
#include "app/widgets/NVTSLinkRedirector.h"
#include "app/widgets/NVTSMarkdownTextHelper.h"
#include "app/widgets/NVTSWidget.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "config-manager/NVTSMicrophoneSetupChangeManager.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "device-support/NVTSSharedNames.h"
#include "devices/NVTSDeviceObserverUSB.h"
#include "devices/NVTSFirmwareUpdateManager.h"
#include "mixer-config/file/NVTSConfigurationFileManager.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/tools/NVTSEngineConfigurationTools.h"
#include "mixer-config/tools/NVTSFilterConfigurationManager.h"
#include "mixing-engine/NVTSAudioEngineInterface.h"
#include "mixing-engine/NVTSAudioPluginManager.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/time/NplUuid.h"
#include "qt-core/Components/NVQTMessageBox.h"
#include "qt-core/Components/NVQTPreferenceBase.h"
#include "qt-core/Components/NVQTSafeConnect.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

NPL_DBG_MODULE("NVTSMainWindow");

using Type = NVTSMainWindow::WindowContentType;

namespace {

// May be null; each use below checks it first.
NVTSConfigurationFileManager* files() { return NVTSConfigurationFileManager::sharedManager(); }

}  // namespace

NVTSMainWindow::NVTSMainWindow(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager,
                               std::shared_ptr<NVTSMonitoringManager> monitoringManager,
                               std::weak_ptr<NVTSApplicationController> controller,
                               std::shared_ptr<NVTSDeviceObserverUSB> usbDeviceObserver, QWidget* parent)
    : NVQTMainWindow(QStringLiteral("WindowLogo"), parent),
      mConfigurationManager(std::move(configurationManager)),
      mMonitoringManager(std::move(monitoringManager)),
      mUSBDeviceObserver(std::move(usbDeviceObserver)),
      mController(std::move(controller))
{
    // Runs before the window is first shown, since changing the flags of a visible window hides
    // it.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) &
                   ~(Qt::MaximizeUsingFullscreenGeometryHint | Qt::WindowFullscreenButtonHint));
    AppDelegate::FixQuitMenu(this);
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MainWindow"));
    resize(800, 500);
    setMinimumSize(800, 500);
    setWindowTitle(QString());
    mCentralWidget = new QWidget(this);
    mCentralWidget->setObjectName(QStringLiteral("centralwidget"));
    mCentralLayout = new QVBoxLayout(mCentralWidget);
    mCentralLayout->setObjectName(QStringLiteral("centralLayout"));
    mCentralLayout->setContentsMargins(0, 0, 0, 0);
    mCentralLayout->setSpacing(0);
    setCentralWidget(mCentralWidget);
    // No microphone setup manager exists yet, so the rule cannot ask for the two microphone choice
    // overlays here. Without a live controller it answers None, which equals the empty slot, and
    // nothing is installed.
    UpdateWindowContentTypeIfNecessary(false);
}

NVTSMainWindow::~NVTSMainWindow()
{
    mSwitching = true;  // deleting the content may call back
    // Deleted here and not left to Qt's child cleanup, which runs in the base destructor, after
    // this class's members are gone.
    delete mContentView;
    mContentView = nullptr;
}

// Besides replacing the observer this creates the setup manager, which opens the last part of the
// content rule: from here on the overlays for choosing or disconnecting microphones can appear.
// The re-evaluation at the end applies that at once.
void NVTSMainWindow::SetDeviceObserverUSB(std::shared_ptr<NVTSDeviceObserverUSB> observer)
{
    mUSBDeviceObserver = std::move(observer);
    mMicrophoneSetupChangeManager = std::make_shared<NVTSMicrophoneSetupChangeManager>(mConfigurationManager);
    mMicrophoneSetupChangeManager->usbDeviceObserver = mUSBDeviceObserver;
    UpdateWindowContentTypeIfNecessary(false);
}

// Only stores the manager. An update that is already running shows up at the next re-evaluation,
// not through this call.
void NVTSMainWindow::setFirmwareUpdateManager(std::shared_ptr<NVTSFirmwareUpdateManager> manager)
{
    mFirmwareUpdateManager = std::move(manager);
}

// Hands a notification to the installed view through its content interface. With an empty slot, as
// in the middle of a switch, the notification is dropped; the view installed next is built from
// the managers and not from missed calls.
template <class F>
void NVTSMainWindow::forward(F&& f)
{
    if (mContentView)
        f(*mContentView);
}

// Re-evaluate; forward only when the content stayed.
void NVTSMainWindow::MixerConfigChanged()
{
    if (!UpdateWindowContentTypeIfNecessary(false))
        forward([](NVTSMainWindowContentView& v) { v.MixerConfigChanged(); });
}

void NVTSMainWindow::SystemAudioConfigChanged()
{
    if (!UpdateWindowContentTypeIfNecessary(false))
        forward([](NVTSMainWindowContentView& v) { v.SystemAudioConfigChanged(); });
}

void NVTSMainWindow::didAddInputWithIdentifier(size_t index, const std::string& inputID)
{
    if (!UpdateWindowContentTypeIfNecessary(false))
        forward([&](NVTSMainWindowContentView& v) { v.didAddInputWithIdentifier(index, inputID); });
}

// Forced, because a newly loaded configuration needs a newly built view even if the content type
// stays the same, for example mixer to mixer.
void NVTSMainWindow::didLoadActiveConfiguration() { UpdateWindowContentTypeIfNecessary(true); }

// From here on the notifications are only forwarded. Unlike the ones above, they do not
// re-evaluate the content type.
void NVTSMainWindow::didRemoveInputWithIdentifier(size_t index, const std::string& inputID)
{
    forward([&](NVTSMainWindowContentView& v) { v.didRemoveInputWithIdentifier(index, inputID); });
}

void NVTSMainWindow::didEnableInputWithIdentifier(const std::string& inputID)
{
    forward([&](NVTSMainWindowContentView& v) { v.didEnableInputWithIdentifier(inputID); });
}

void NVTSMainWindow::didDisableInputWithIdentifier(const std::string& inputID)
{
    forward([&](NVTSMainWindowContentView& v) { v.didDisableInputWithIdentifier(inputID); });
}

void NVTSMainWindow::didEnableOutputWithIdentifier(const std::string& outputID)
{
    forward([&](NVTSMainWindowContentView& v) { v.didEnableOutputWithIdentifier(outputID); });
}

void NVTSMainWindow::didDisableOutputWithIdentifier(const std::string& outputID)
{
    forward([&](NVTSMainWindowContentView& v) { v.didDisableOutputWithIdentifier(outputID); });
}

void NVTSMainWindow::didChangeVolumeForInput(const std::string& inputID, const std::string& mixerID, double volume)
{
    forward([&](NVTSMainWindowContentView& v) { v.didChangeVolumeForInput(inputID, mixerID, volume); });
}

void NVTSMainWindow::didChangeMuteForInput(const std::string& inputID, const std::string& mixerID, bool muted)
{
    forward([&](NVTSMainWindowContentView& v) { v.didChangeMuteForInput(inputID, mixerID, muted); });
}

void NVTSMainWindow::hardwareDidChange(const std::string& inputID, const std::string& key)
{
    forward([&](NVTSMainWindowContentView& v) { v.hardwareDidChange(inputID, key); });
}

void NVTSMainWindow::didChangeMixerToOutputWithID(const std::string& mixerID, const std::string& outputID)
{
    forward([&](NVTSMainWindowContentView& v) { v.didChangeMixerToOutputWithID(mixerID, outputID); });
}

void NVTSMainWindow::didAddOutputWithIdentifier(size_t index, const std::string& outputID)
{
    forward([&](NVTSMainWindowContentView& v) { v.didAddOutputWithIdentifier(index, outputID); });
}

void NVTSMainWindow::didChangeVolumeForOutputWithID(const std::string& mixerID, const std::string& outputID,
                                                    double volume)
{
    forward([&](NVTSMainWindowContentView& v) { v.didChangeVolumeForOutputWithID(mixerID, outputID, volume); });
}

void NVTSMainWindow::didSetOutputNodeMutedForMixer(const std::string& mixerID, bool muted)
{
    forward([&](NVTSMainWindowContentView& v) { v.didSetOutputNodeMutedForMixer(mixerID, muted); });
}

void NVTSMainWindow::didSetMonitorIdentifierForMixer(const std::string& mixerID, const std::string& monitorID)
{
    forward([&](NVTSMainWindowContentView& v) { v.didSetMonitorIdentifierForMixer(mixerID, monitorID); });
}

// ---- the content rule ----

NVTSMainWindow::WindowContentType NVTSMainWindow::ComputeWindowContentType()
{
    // The order of the tests is the priority, first match wins. Example: a repair started from the
    // broken microphone overlay has a running operation while the device may still be in DFU mode;
    // the firmware test comes first, so the window shows the update and not the repair offer
    // again. IntroWizard and NextVersionInstalled are never answered here.
    if (!mController.lock())
        return Type::None;
    if (mFirmwareUpdateManager && mFirmwareUpdateManager->hasRunningOperations())
        return Type::FirmwareUpdate;
    if (mUSBDeviceObserver && mUSBDeviceObserver->IsUnsupportedMicrophoneConnected())
        return Type::UpgradeToNextVersion;
    if (mUSBDeviceObserver && mUSBDeviceObserver->IsAnyDFUMicrophoneConnected())
        return Type::BrokenMicrophone;
    // Until SetDeviceObserverUSB has run there is nothing to ask about the microphone setup, and
    // the mixer is the answer.
    if (!mMicrophoneSetupChangeManager)
        return Type::Mixer;
    if (mMicrophoneSetupChangeManager->ShouldShowMicReplacementOverlay())
        return Type::SelectMainMicrophone;
    if (mMicrophoneSetupChangeManager->ShouldShowTooManyMicsOverlay())
        return Type::DisconnectSecondaryMicrophone;
    return Type::Mixer;
}

// Reads the type off the living widget, so no separate field can disagree with what is installed.
// A view class without an entry here counts as None: the rule's answer would then differ from it
// at each evaluation, and the view would be rebuilt every time. A new content type therefore needs
// a test here as well as a case in showWindowContent.
NVTSMainWindow::WindowContentType NVTSMainWindow::GetInstalledContentType() const
{
    QWidget* view = mContentView;
    if (!view)
        return Type::None;
    if (qobject_cast<NVTSMixerView*>(view))
        return Type::Mixer;
    if (qobject_cast<NVTSIntroWizardView*>(view))
        return Type::IntroWizard;
    if (qobject_cast<NVTSSelectMainMicrophoneOverlayView*>(view))
        return Type::SelectMainMicrophone;
    if (qobject_cast<NVTSDiconnectSecondaryMicrophoneOverlayView*>(view))
        return Type::DisconnectSecondaryMicrophone;
    if (qobject_cast<NVTSFirmwareUpdateOverlayView*>(view))
        return Type::FirmwareUpdate;
    if (qobject_cast<NVTSBrokenMicOverlayView*>(view))
        return Type::BrokenMicrophone;
    if (qobject_cast<NVTSUpgradeToTS3Overlay*>(view))
        return Type::UpgradeToNextVersion;
    if (qobject_cast<NVTSTessaro3AlreadyInstalledOverlay*>(view))
        return Type::NextVersionInstalled;
    return Type::None;
}

// Returns true only when it has asked for a switch; callers then skip forwarding. During a running
// switch it returns false at once, which keeps callbacks from the views being deleted or created
// from starting a second switch inside the first.
bool NVTSMainWindow::UpdateWindowContentTypeIfNecessary(bool force)
{
    if (mSwitching)
        return false;
    const Type wanted = ComputeWindowContentType();
    if (wanted == GetInstalledContentType() && !force)
        return false;
    // The next view must find a valid configuration, so the default is loaded before the switch.
    // mSwitching is not yet set here: should the loading itself bring a new view in,
    // showWindowContent sees the type already installed and, unless forced, leaves it.
    if (auto controller = mController.lock())
        if (!controller->CurrentMixerConfigurationIsValid())
            controller->LoadDefaultConfiguration(false);
    showWindowContent(wanted, force);
    return true;
}

// Replaces the content in a fixed order: old view out, configuration saved, file saving off, new
// view built, layout filled, follow-up actions. There is no return between setting and clearing
// mSwitching; an early one would block each later re-evaluation. Force skips the equality test, so
// the same type can be rebuilt.
void NVTSMainWindow::showWindowContent(WindowContentType type, bool force)
{
    // Taken before the deletion, as the type can no longer be read from the view afterwards.
    const Type old = GetInstalledContentType();
    if ((mSwitching || type == old) && !force)
        return;
    mSwitching = true;
    delete mContentView;
    mContentView = nullptr;
    // Leaving the mixer stores its last state, and does so before saving is switched off just
    // below. Leaving another view stores nothing.
    if (old == Type::Mixer)
        saveMixerConfiguration();
    // Saving stays off for all contents except the mixer, which turns it on again below. The
    // wizard turns it on when it finishes.
    if (files())
        files()->DisableSavingToFile();
    switch (type) {
    case Type::None:
        break;
    case Type::Mixer: {
        createMixerView();
        if (files())
            files()->EnableSavingToFile();
        updateBazaarAccountButton();
        std::weak_ptr<NVTSApplicationController> controller = mController;
        // The window is the timer's context, so its deletion cancels the call. The weak pointer
        // keeps the one second wait from prolonging the controller's life.
        QTimer::singleShot(1000, this, [controller] {
            if (auto alive = controller.lock())
                alive->UpdateTrayIcon();
        });
        break;
    }
    case Type::SelectMainMicrophone:
        createSelectMainMicrophoneOverlay();
        break;
    case Type::DisconnectSecondaryMicrophone:
        mContentView = new NVTSDiconnectSecondaryMicrophoneOverlayView(this);
        break;
    case Type::FirmwareUpdate:
        mContentView = new NVTSFirmwareUpdateOverlayView(this);
        break;
    case Type::BrokenMicrophone:
        createBrokenMicrophoneOverlay();
        break;
    case Type::IntroWizard:
        createIntroWizard();
        break;
    case Type::UpgradeToNextVersion:
        mContentView = new NVTSUpgradeToTS3Overlay(this);
        break;
    case Type::NextVersionInstalled:
        mContentView = new NVTSTessaro3AlreadyInstalledOverlay(this);
        break;
    }
    // Empties the layout before the new view goes in; after addWidget it would delete that view
    // too.
    NVTSWidget::deleteAllContentsFromLayout(mCentralLayout);
    if (mContentView) {
        // Adding it to the layout also gives the view its parent. The mixer and the wizard are
        // created without one and are owned by the central widget from here on.
        mCentralLayout->addWidget(mContentView, 0);
        // Still inside the switch: whatever the follow-up actions call back cannot start another
        // one.
        DidChangeContentType(type, old);
    }
    mSwitching = false;
}

void NVTSMainWindow::DidChangeContentType(WindowContentType newType, WindowContentType oldType)
{
    if (newType == Type::Mixer && oldType == Type::IntroWizard) {
        // Over the whole window, outside the content slot; it deletes itself when closed.
        auto* finished = new NVTSIntroWizardFinishedOverlayView(this);
        finished->setGeometry(0, 0, width(), height());
        finished->show();
        finished->raise();
    }
    if (newType == Type::NextVersionInstalled && mConfigurationManager)
        if (auto engine = mConfigurationManager->GetAudioEngine())
            engine->StopMixing();
}

// Builds the mixer and leads its buttons to the window, which acts on them. mContentView is set
// last, so notifications arriving during construction find an empty slot and do not reach a
// half-connected view.
void NVTSMainWindow::createMixerView()
{
    auto* view = new NVTSMixerView(mConfigurationManager, mMonitoringManager, mUSBDeviceObserver, nullptr);
    using S = NVQTSafeConnect;
    S::SafeConnect(view, &NVTSMixerView::showPreferencesButtonClicked, this,
                   &NVTSMainWindow::showPreferencesButtonClicked);
    S::SafeConnect(view, &NVTSMixerView::showSystemSoundSettingsButtonClicked, this,
                   &NVTSMainWindow::showSystemSoundSettingsButtonClicked);
    S::SafeConnect(view, &NVTSMixerView::showBazaarButtonClicked, this, &NVTSMainWindow::showBazaarButtonClicked);
    S::SafeConnect(view, &NVTSMixerView::createPadlumeProfileButtonClicked, this,
                   &NVTSMainWindow::createPadlumeProfileButtonClicked);
    S::SafeConnect(view, &NVTSMixerView::updateFirmwareClicked, this, &NVTSMainWindow::updateFirmware);
    mContentView = view;
}

void NVTSMainWindow::createIntroWizard()
{
    auto* wizard = new NVTSIntroWizardView(mConfigurationManager, mMonitoringManager, mController, nullptr);
    using S = NVQTSafeConnect;
    S::SafeConnect(wizard, &NVTSIntroWizardView::wizardFinished, this, &NVTSMainWindow::wizardFinished);
    S::SafeConnect(wizard, &NVTSIntroWizardView::showSystemSoundSettingsButtonClicked, this,
                   &NVTSMainWindow::showSystemSoundSettingsButtonClicked);
    S::SafeConnect(wizard, &NVTSIntroWizardView::updateFirmwareClicked, this, &NVTSMainWindow::updateFirmware);
    mContentView = wizard;
}

void NVTSMainWindow::createSelectMainMicrophoneOverlay()
{
    mContentView = new NVTSSelectMainMicrophoneOverlayView(mConfigurationManager, mMicrophoneSetupChangeManager, this);
}

void NVTSMainWindow::createBrokenMicrophoneOverlay()
{
    auto* overlay = new NVTSBrokenMicOverlayView(this);
    NVQTSafeConnect::SafeConnect(overlay, &NVTSBrokenMicOverlayView::repairActionTriggered, this, [this] {
        std::shared_ptr<NVTSUSBMicrophone> microphone;
        // Looked up at the click and not when the overlay is built, because the device may have
        // been replugged in between.
        if (mUSBDeviceObserver)
            microphone = mUSBDeviceObserver->GetFirstDFUMicrophoneInterface();
        if (mFirmwareUpdateManager)
            mFirmwareUpdateManager->startFirmwareUpdateForMicrophoneInterface(microphone, "BrokenUSBDevice", "");
    });
    mContentView = overlay;
}

// Switches saving on before storing the result, as it has been off since the wizard was installed.
// The content rule never answers IntroWizard, so the re-evaluation replaces the wizard, normally
// by the mixer, and DidChangeContentType then lays the completion overlay over it.
void NVTSMainWindow::wizardFinished()
{
    if (files()) {
        files()->EnableSavingToFile();
        if (mConfigurationManager)
            files()->SavePersistentConfiguration(mConfigurationManager->GetActiveConfiguration());
    }
    UpdateWindowContentTypeIfNecessary(false);
}

void NVTSMainWindow::saveMixerConfiguration()
{
    if (files() && mConfigurationManager)
        files()->SavePersistentConfiguration(mConfigurationManager->GetActiveConfiguration());
}

void NVTSMainWindow::persistSettingsForAllMicrophonesToDevices()
{
    if (mConfigurationManager)
        mConfigurationManager->PersistCurrentMicrophoneSettingsForAllDevice(nullptr);
}

void NVTSMainWindow::updateBazaarAccountButton()
{
    if (!mController.lock())
        return;
    // The cast gives null for every other content, and the call then does nothing.
    if (auto* mixer = qobject_cast<NVTSMixerView*>(mContentView))
        mixer->updateBazaarAccountButton();
}

// ---- window events ----

void NVTSMainWindow::showEvent(QShowEvent* event)
{
    // The base restores the geometry stored under "main" (default 1050 x 700).
    NVQTMainWindow::showEvent(event);
    AppDelegate::SetShowDockIcon(true);
    if (auto engine = mConfigurationManager ? mConfigurationManager->GetAudioEngine() : nullptr)
        engine->SetLevelMetersShown(true);  // the channels' meters move while the window shows them
}

// Counterpart of the metering part of showEvent. The dock icon is left alone here; it goes in
// closeEvent, so merely hiding the window does not take it away.
void NVTSMainWindow::hideEvent(QHideEvent* event)
{
    NVQTMainWindow::hideEvent(event);
    if (auto engine = mConfigurationManager ? mConfigurationManager->GetAudioEngine() : nullptr)
        engine->SetLevelMetersShown(false);
}

void NVTSMainWindow::closeEvent(QCloseEvent* event)
{
    // The user closing the window where no tray icon can bring it back (no system tray): the
    // program would run on unseen, so the close is the menu bar's Quit (its question included);
    // cancelled, the window stays. The quit then closes the window again, as every other close.
    if (CloseAsksToQuit()) {
        event->ignore();
        // Posted so that the quit begins after this event has been answered. A close made by the
        // quit then arrives as an event of its own, with the application marked as quitting, and
        // takes the path below.
        QTimer::singleShot(0, this, [this] { Q_EMIT quitApplication(); });
        return;
    }
    NVQTMainWindow::closeEvent(event);
    // An accepted close need not end the program, yet it stores the configuration and the
    // microphones' settings, since no later step in this class does so. The plug-in editor windows
    // go too, as they would otherwise stay open without the main window.
    saveMixerConfiguration();
    persistSettingsForAllMicrophonesToDevices();
    NVTSAudioUnitEditorWindowControllerBase::CloseAllWindows();
    AppDelegate::SetShowDockIcon(false);
}

bool NVTSMainWindow::CloseAsksToQuit() const
{
    // Qt delivers every close of a top-level window as the window system's, so the program's own
    // closes are told by its state: the quit's and the session's end close the window for good.
    const auto* application = qobject_cast<const NVTSApplication*>(QCoreApplication::instance());
    // While quitting or ending the session the answer must be no, otherwise the quit's own close
    // would be ignored and ask for a quit again, without end. An application object of another
    // class gives null and also counts as no.
    if (!application || application->IsQuitting() || application->IsEndingSession())
        return false;
    const auto controller = mController.lock();
    // Without a controller (the window alone) closing keeps its old meaning: the window hides.
    if (!controller)
        return false;
    const NVTSTrayIconManager* tray = controller->TrayIconManager();
    // A tray manager that is absent counts like an icon that is not shown: nothing could bring the
    // window back, so closing becomes a quit.
    return !(tray && tray->IsShown());
}

// ---- firmware ----

void NVTSMainWindow::updateFirmware(const NVAVUTF8String& inInputIdentifier, bool inUseFileDialog)
{
    updateFirmwareWithUpdateManager(inInputIdentifier, inUseFileDialog, mFirmwareUpdateManager, this);
}

// Starts an update either with a file picked by the user or with an empty path, which leaves the
// choice of firmware to the manager.
void NVTSMainWindow::updateFirmwareWithUpdateManager(const std::string& inputID, bool useFileDialog,
                                                     std::shared_ptr<NVTSFirmwareUpdateManager> manager,
                                                     QWidget* parent)
{
    if (!manager)
        return;
    std::string path;
    if (useFileDialog) {
        const QString extension = QString::fromStdString(manager->getFirmwareExtensionForInput(inputID));
        path = firmwareFilePathFromDialog(parent, extension).toStdString();
        // A cancelled dialog must stop here, because the empty path would otherwise reach the
        // manager as a request without a chosen file.
        if (path.empty())
            return;
    }
    manager->startFirmwareUpdateForInput(inputID, path);
}

// Returns the chosen file, or an empty string on cancel. The folder and not the file is
// remembered, and it is checked for existence on the next use; if it has gone, the dialog starts
// in the home folder.
QString NVTSMainWindow::firmwareFilePathFromDialog(QWidget* parent, const QString& extension)
{
    NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    const std::string remembered =
        preferences ? preferences->GetString(NVTSSharedNames::kPrefLastSelectedFirmwarePath, "") : std::string();
    const QString start = !remembered.empty() && NplFile_FolderExists(remembered) ? QString::fromStdString(remembered)
                                                                                   : QDir::homePath();
    // The extension must come without its dot: "bin" gives the filter "*.bin".
    const QString path = QFileDialog::getOpenFileName(parent, tr("Select Firmware File"), start,
                                                      QStringLiteral("*.") + extension);
    if (!path.isEmpty() && preferences)
        preferences->SetString(NVTSSharedNames::kPrefLastSelectedFirmwarePath,
                               NplFile_GetFolderPath(path.toStdString()));
    return path;
}

// ---- imports ----

void NVTSMainWindow::HandleOpenFileEvent(const QString& path)
{
    // The file is first tried as an effect chain, without messages. Only if that fails is it taken
    // for a whole profile, whose import then reports its own errors. The list read here is just a
    // probe and is dropped; the chain import reads the file again with messages on, so that absent
    // plug-ins are asked about.
    NVTSFilterConfigurationList effects;
    if (canImportFilterConfigurationsFromPath(path, effects, false))
        importFilterConfigurationFromPath(path);
    else
        importTessaroSettingsFromPath(path, nullptr);
}

// Reads a chain and returns whether it may be imported. A file that cannot be read leaves the
// caller's list as it was; after that the list is cleared, so a refusal by the user leaves it
// empty. Without prompt nothing is shown and effects whose plug-ins are absent are silently left
// out.
bool NVTSMainWindow::canImportFilterConfigurationsFromPath(const QString& path, NVTSFilterConfigurationList& effects,
                                                           bool prompt)
{
    NVTSFilterConfigurationList read;
    const auto result = NVTSFilterConfigurationManager::ReadFilterConfigurationsFromFile(read, path.toStdString());
    if (result != NVTSFilterConfigurationManager::FilterConfigReadErrorNone) {
        if (prompt) {
            // The reader's codes map to one message each; a code not listed fails without a
            // message.
            switch (result) {
            case 1: ShowGenericImportError(); break;
            case 2: ShowPlatformImportError(); break;
            case 3: ShowFormatVersionImportError(); break;
            case 4: ShowFileTypeImportError(); break;
            default: break;
            }
        }
        return false;
    }
    effects.clear();
    const auto plugins = mConfigurationManager ? mConfigurationManager->mPluginManager : nullptr;
    const auto missingList = NVTSFilterConfigurationManager::MissingPluginIDsFromFilterConfigs(read, plugins);
    const std::set<std::string> missing(missingList.begin(), missingList.end());
    if (missing.empty()) {
        effects = read;
        return true;
    }
    // Only the answer 1 goes on. Without a controller nobody can be asked and the answer is 0,
    // which counts as a refusal.
    if (prompt && ShowMissingPluginsError({missing.begin(), missing.end()}, read) != 1)
        return false;
    // Example: of effects A, B and C, where B's plug-in is not installed, A and C remain in that
    // order. If all are absent the list is empty, and the result is still true.
    for (const auto& effect : read)
        if (effect && !missing.count(effect->mPluginID))
            effects.push_back(effect);
    return true;
}

int NVTSMainWindow::ShowMissingPluginsError(const std::vector<std::string>& missingPluginIDs,
                                            const NVTSFilterConfigurationList& effects)
{
    // Names and links come from the file: names are escaped, and only web links become links.
    std::set<QString> entries;
    // Collected in a set: three effects of one plug-in with the same name and link give a single
    // entry in the warning.
    for (const auto& effect : effects) {
        if (!effect || std::find(missingPluginIDs.begin(), missingPluginIDs.end(), effect->mPluginID) ==
                           missingPluginIDs.end())
            continue;
        const QString name = QString::fromStdString(effect->mPluginDisplayName);
        const QString url = QString::fromStdString(effect->mPluginURL);
        if (!url.isEmpty() && NVTSOverlayView::isWebURL(url))
            entries.insert(NVTSMarkdownTextHelper::getHyperLinkSourceText(url, name));
        else
            entries.insert(name.toHtmlEscaped());
    }
    auto controller = mController.lock();
    return controller ? controller->ShowMissingAudioPluginWarning(entries, 1) : 0;
}

void NVTSMainWindow::importFilterConfigurationFromPath(const QString& path)
{
    if (!mConfigurationManager)
        return;
    // The two lists run in parallel, since the dialog returns only a name and its position leads
    // back to the identifier. An input that has expired is left out of both, which keeps the
    // positions equal.
    std::vector<std::string> identifiers;
    QStringList names;
    for (const std::string& identifier : mConfigurationManager->GetActiveInputIdentifiers()) {
        if (auto input = mConfigurationManager->getInputWithID(identifier).lock()) {
            identifiers.push_back(identifier);
            names << QString::fromStdString(input->GetDisplayName());
        }
    }
    if (names.isEmpty())
        return;
    // Checked before the input is asked for, so the user does not choose a channel for a file that
    // cannot be used.
    NVTSFilterConfigurationList effects;
    if (!canImportFilterConfigurationsFromPath(path, effects, true))
        return;
    bool ok = false;
    const QString choice = QInputDialog::getItem(this, tr("Import Effect Chain"),
                                                 tr("Please select an input to apply the effect chain to:"), names, 0,
                                                 false, &ok);
    if (!ok || choice.isEmpty())
        return;
    const auto index = names.indexOf(choice);
    if (index >= 0)
        ApplyFilterConfigurationsToInputWithID(effects, identifiers[size_t(index)]);
}

void NVTSMainWindow::importFilterConfigurationFromPathIntoInputWithID(const QString& path, const std::string& inputID)
{
    NVTSFilterConfigurationList effects;
    if (canImportFilterConfigurationsFromPath(path, effects, true))
        ApplyFilterConfigurationsToInputWithID(effects, inputID);
}

// A channel without effects takes the chain without a question. Otherwise the user confirms, and
// the check box decides between replacing and appending.
void NVTSMainWindow::ApplyFilterConfigurationsToInputWithID(const NVTSFilterConfigurationList& effects,
                                                            const std::string& inputID)
{
    if (!mConfigurationManager)
        return;
    auto input = mConfigurationManager->getInputWithID(inputID).lock();
    if (!input)
        return;
    if (input->GetFilterCount() > 0) {
        const int result = NVQTMessageBox::RunModalMessageBox(
            window(), tr("Import Effect Chain"), tr("Are you sure you want to import the selected effect chain?"),
            tr("Replace existing effects"), tr("Import"), tr("Cancel"), false, QStringLiteral("logo"));
        // Cancelling with the box ticked still cancels.
        if (!(result & NVQTMessageBox::Accepted))
            return;
        // The result is a set of flags, hence the bit tests. Example: a channel holds an equalizer
        // and the sample recorder; with the box ticked only the equalizer is removed before the
        // chain is added, without it both stay and the chain follows.
        if (result & NVQTMessageBox::CheckBoxTicked)
            for (const auto& existing : input->GetFilterConfigurations())
                if (existing && existing->mPluginDisplayName != NVTSSharedNames::kSampleRecorderName)
                    mConfigurationManager->RemoveFilterConfigurationWithIDForInputWithID(
                        inputID, existing->mFilterConfigID, false);
    }
    AddFilterConfigurationsToInputWithID(effects, inputID);
}

void NVTSMainWindow::AddFilterConfigurationsToInputWithID(const NVTSFilterConfigurationList& effects,
                                                          const std::string& inputID)
{
    if (!mConfigurationManager)
        return;
    for (const auto& effect : effects) {
        if (!effect)
            continue;
        if (effect->mPluginDisplayName == NVTSSharedNames::kSampleRecorderName) {
            // Only a channel that is not a microphone channel takes an imported recorder.
            auto group = mConfigurationManager->GetInputGroupWithID(inputID).lock();
            if (!group || group->GetIsTessaroMicrophoneGroup())
                continue;
        }
        // Each import adds copies with identifiers of their own. Effects are removed by
        // identifier, so a chain imported twice, or into two channels, must not carry the same
        // ones.
        auto copy = std::make_shared<NVTSFilterConfiguration>(*effect);
        copy->mFilterConfigID = NplUuid_GenerateUUIDString();
        mConfigurationManager->AddFilterConfigurationForInputWithID(inputID, copy, false);
    }
    // Called once after the whole chain has been added, not for each effect. The mixer cell is
    // refreshed after it, and only if the mixer is the installed content.
    mConfigurationManager->updateAudioEngineWithActiveConfiguration();
    if (auto* mixer = qobject_cast<NVTSMixerView*>(mContentView))
        mixer->updateInputCellAfterFilterConfigChange(inputID);
}

// Asks first and reads afterwards, so an unreadable file is reported only once the user has
// agreed. The active configuration is replaced in a single step at the end; any refusal or error
// before that leaves it as it was.
void NVTSMainWindow::importTessaroSettingsFromPath(const QString& path, QWidget* parent)
{
    const int result = NVQTMessageBox::RunModalMessageBox(
        parent ? parent : window(), tr("Restore Selected Profile"),
        tr("By restoring the selected profile your current mixer settings will be overwritten."), QString(),
        tr("Restore Profile"), tr("Cancel"), false, QStringLiteral("logo"));
    if (!(result & NVQTMessageBox::Accepted))
        return;
    std::shared_ptr<NVTSEngineConfiguration> configuration;
    if (canImportTessaroSettingsFromPath(path, configuration, true) && configuration && mConfigurationManager)
        mConfigurationManager->SetActiveConfiguration(configuration);
}

bool NVTSMainWindow::canImportTessaroSettingsFromPath(const QString& path,
                                                      std::shared_ptr<NVTSEngineConfiguration>& configuration,
                                                      bool prompt)
{
    // Read into a local, so the caller's pointer stays untouched on every path that returns false.
    std::shared_ptr<NVTSEngineConfiguration> read;
    const auto result = NVTSFilterConfigurationManager::ReadTessaroSettingsFromFile(path.toStdString(), read);
    if (result != NVTSFilterConfigurationManager::FilterConfigReadErrorNone || !read) {
        if (prompt) {
            switch (result) {
            case 1: ShowGenericImportError(); break;
            case 2: ShowPlatformImportError(); break;
            case 3: ShowFormatVersionImportError(); break;
            case 4: ShowFileTypeImportError(); break;
            default: break;
            }
        }
        return false;
    }
    // Fits the profile's microphones to the devices present now. This changes only the copy just
    // read, so the user can still decline below without an effect on the mixer.
    AutoMatchMicrophoneInputInEngineConfiguration(read);
    // Plug-ins are checked only when the user can be asked. A call without prompt returns the
    // profile with all its effects, including those whose plug-ins are absent.
    if (prompt) {
        const auto plugins = mConfigurationManager ? mConfigurationManager->mPluginManager : nullptr;
        const auto missing = NVTSFilterConfigurationManager::MissingPluginIDsFromTessaroSettings(read, plugins);
        if (!missing.empty()) {
            if (ShowMissingPluginsError(missing, read->GetAllFilterConfigurations()) != 1)
                return false;
            // Agreeing means importing the profile without these effects; the channels themselves
            // stay.
            read->RemoveAllFilterConfigurationsWithPluginIDs(missing);
        }
    }
    // A profile that was read is applied whatever the fitting reported.
    configuration = read;
    return true;
}

// Fits the channels to the connected devices in three passes over a shrinking pool: exact
// identifiers, then the same microphone type, then any of our microphones. Example: a profile has
// channels for types A and B, and other units of types B and C are connected. Pass two gives the B
// unit to channel B, pass three gives C to channel A. With the passes merged, channel A could have
// taken the B unit first.
bool NVTSMainWindow::AutoMatchMicrophoneInputInEngineConfiguration(std::shared_ptr<NVTSEngineConfiguration> configuration)
{
    if (!configuration)
        return false;
    // The devices still free to be assigned. Only entries of the system device type count, and
    // without a device manager the pool stays empty.
    NVTSSystemInputDeviceList pool;
    if (mConfigurationManager && mConfigurationManager->GetSystemDeviceManager())
        for (const auto& device : mConfigurationManager->GetSystemDeviceManager()->GetSystemAudioInputs())
            if (device && device->mItemType == NVTSEngineItemTypeSystemDevice)
                pool.push_back(device);
    auto takeFromPool = [&pool](const std::string& identifier) {
        pool.erase(std::remove_if(pool.begin(), pool.end(), [&](const auto& d) { return d->mIdentifier == identifier; }),
                   pool.end());
    };
    auto inPool = [&pool](const std::string& identifier) {
        return std::any_of(pool.begin(), pool.end(), [&](const auto& d) { return d->mIdentifier == identifier; });
    };

    // A channel's device is its single hardware member.
    std::vector<std::shared_ptr<NVTSInputConfigurationGroup>> unmatched;
    for (const auto& group : configuration->GetInputGroups()) {
        // Channels without such a device, or with one of another item type, are not touched by the
        // matching.
        const auto device = group ? group->GetExclusiveCirroMicOrExternalDeviceInput() : nullptr;
        if (!device || device->GetItemType() != NVTSEngineItemTypeSystemDevice)
            continue;
        const std::string identifier = device->GetIdentifier();
        // Our microphones are looked up with the USB observer, other devices in the pool. Without
        // an observer none of ours counts as connected here, but the second pass can still match
        // it by type.
        const bool maker = device->GetDeviceType().GetIsTessaroMicrophone();
        const bool connected = maker && mUSBDeviceObserver &&
                               mUSBDeviceObserver->GetMicrophoneInterfaceWithHardwareID(identifier) != nullptr;
        // Another maker's device that is present keeps its channel.
        const bool presentOther = !maker && inPool(identifier);
        if (connected || presentOther)
            takeFromPool(identifier);  // a device serves one channel
        else
            unmatched.push_back(group);
    }
    if (unmatched.empty())
        return true;

    std::vector<std::shared_ptr<NVTSInputConfigurationGroup>> leftOver;
    for (const auto& group : unmatched) {
        const auto device = group->GetExclusiveCirroMicOrExternalDeviceInput();
        const NVTSDeviceType type = device->GetDeviceType();
        std::shared_ptr<NVTSSystemInputDevice> match;
        // Only our microphones have a type to compare; devices of other makers go straight to the
        // left-over channels.
        if (type.GetIsTessaroMicrophone())
            for (const auto& candidate : pool)
                if (candidate->GetIsTessaroMicrophone() && candidate->GetCirroMicType() == type.GetCirroMicType()) {
                    match = candidate;
                    break;
                }
        if (match) {
            // The channel keeps its place and settings and merely points to another unit of the
            // same type.
            device->SetIdentifier(match->mIdentifier);
            device->SetName(match->mName);
            takeFromPool(match->mIdentifier);
        } else {
            leftOver.push_back(group);
        }
    }

    std::vector<std::string> toRemove;
    for (const auto& group : leftOver) {
        // Another maker's device gets no substitute: if it is not connected, its channel is
        // dropped.
        if (!group->GetExclusiveCirroMicOrExternalDeviceInput()->GetDeviceType().GetIsTessaroMicrophone()) {
            toRemove.push_back(group->GetIdentifier());
            continue;
        }
        // Any of our microphones still in the pool will do now, the first one found. With none
        // left the channel is dropped.
        std::shared_ptr<NVTSSystemInputDevice> match;
        for (const auto& candidate : pool)
            if (candidate->GetIsTessaroMicrophone()) {
                match = candidate;
                break;
            }
        if (!match) {
            toRemove.push_back(group->GetIdentifier());
            continue;
        }
        // An index at or past the count means the identifier was not found; the channel is then
        // skipped and the device stays in the pool.
        const uint64_t index = configuration->GetIndexOfInputWithID(group->GetIdentifier());
        if (index >= configuration->getInputCount())
            continue;
        // A different type needs a newly built channel, so the old one is removed and the new one
        // inserted at the same index, which keeps the order of the channels. The shared pointer in
        // leftOver keeps the removed group alive, so its effects can still be copied to the
        // replacement.
        configuration->removeInputAtIndex(index);
        if (auto replacement = NVTSEngineConfigurationTools::InsertInputConfigGroupForInitialDevice(
                                   match->mIdentifier, match->mName, match->mItemType, index, configuration)
                                   .lock())
            replacement->SetFilterConfigurations(group->GetFilterConfigurations());
        takeFromPool(match->mIdentifier);
    }
    // By identifier: earlier removals shift the indexes.
    for (const std::string& identifier : toRemove) {
        // Example: the channels at 1 and 2 are to go; once the first is removed, the second sits
        // at 1, and a stored index 2 would hit its neighbour or nothing.
        const uint64_t index = configuration->GetIndexOfInputWithID(identifier);
        if (index < configuration->getInputCount())
            configuration->removeInputAtIndex(index);
    }
    return !toRemove.empty();
}

// Common box for the import messages: an error icon, no title and a single OK button, so there is
// no answer to evaluate.
void NVTSMainWindow::ShowImportError(const QString& description)
{
    NVQTMessageBox::RunModalMessageBox(window(), QString(), description, QString(), tr("OK"), QString(), false,
                                       QStringLiteral("error"));
}

void NVTSMainWindow::ShowGenericImportError()
{
    ShowImportError(tr("While importing the Tessaro preset, an error occured.\nPlease try again."));
}

void NVTSMainWindow::ShowPlatformImportError()
{
    // The link is ready-made markup, which is why it is joined to the text with HTML breaks and
    // not with newlines as in the other messages.
    const QString link = NVTSMarkdownTextHelper::getHyperLinkSourceText(
        NVTSLinkRedirector::URLStringForRedirectorLink(QStringLiteral("tessaro_help_import_effect_preset_error")),
        tr("More…"));
    // The platform's name is inserted through %1 and so stays out of the translated text. The link
    // is appended after arg has run, so a percent sign followed by digits in its address is not
    // taken for a placeholder.
    ShowImportError(tr("You are trying to import a Tessaro preset which has been created by a %1 version of Tessaro "
                       "and is therefore not compatible with your current Tessaro version.")
                        .arg(QStringLiteral("Windows")) +
                    QStringLiteral("<br><br>") + link);
}

void NVTSMainWindow::ShowFormatVersionImportError()
{
    ShowImportError(tr("The Tessaro preset you are trying to import is not supported by your current Tessaro "
                       "version.\nPlease update Tessaro and try again."));
}

void NVTSMainWindow::ShowFileTypeImportError()
{
    ShowImportError(tr("The file could not be imported because it doesn't contain a Tessaro preset."));
}
