/*
 * Brings the program up without a mixing engine by overriding setup steps of the base controller.
 * The configuration manager has to exist first, because the observer, the tray icon manager and
 * the loading step all use mConfigurationManager. Loading takes the saved configuration or an
 * empty one, adds groups for connected microphones and then makes it active. The settings reader
 * is handed to the observer before polling starts. Firmware updates begin with a tray menu signal
 * and go to a static function of the main window class, so no window object is needed.
 */
#include "app/controller/NVTSLightApplicationController.h"

#include "app/controller/NVTSLightConfigurationObserver.h"
#include "app/controller/NVTSTrayIconManager.h"
#include "app/views/NVTSMainWindow.h"
#include "config-manager/NVTSLightEngineConfigurationManager.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "devices/NVTSUSBSettingsReader.h"
#include "mixer-config/file/NVTSConfigurationFileManager.h"
#include "mixer-config/model/NVTSEngineConfiguration.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/model/NVTSSystemDevice.h"
#include "mixer-config/tools/NVTSEngineConfigurationTools.h"
#include "portable-core/files/PortableFileSystem.h"
#include "qt-core/Components/NVQTSafeConnect.h"

NVTSLightApplicationController::NVTSLightApplicationController() = default;

NVTSLightApplicationController::~NVTSLightApplicationController()
{
    // The manager is shared and can outlive this controller, so the observer is taken out of it
    // before being released. Both pointers are tested because the setup steps may not have run.
    if (mConfigurationManager && mLightObserver)
        mConfigurationManager->removeConfigurationObserver(mLightObserver);
    mLightObserver.reset();
    // Disconnecting a handle that was never connected just returns false, so no test is needed.
    QObject::disconnect(mFirmwareUpdateConnection);
}

void NVTSLightApplicationController::InitializePersistentEngineConfigurationManager()
{
    // Has to run before LoadConfiguration asks the file manager for the persistent path, so that
    // the light mode uses its own data folder.
    NVTSConfigurationFileManager::SetApplicationNames("Tessaro Light", "Tessaro Light", "TessaroLight");
}

void NVTSLightApplicationController::CreateUserInterfaceAndConnectSignals()
{
    mTrayIconManager = new NVTSTrayIconManager(mConfigurationManager, nullptr);
    ConnectSignals();
}

void NVTSLightApplicationController::ConnectSignals()
{
    // The lambda holds a weak pointer, so the connection does not keep the controller alive and a
    // click after its end does nothing. weak_from_this gives an empty pointer unless a shared_ptr
    // already owns the controller, so this must not be called from the constructor.
    std::weak_ptr<NVTSApplicationController> weak = weak_from_this();
    // The tray icon manager is both sender and context object, so the connection ends with it.
    // Being direct, the update runs inside the signal's emission, on the emitting thread.
    mFirmwareUpdateConnection = QObject::connect(
        mTrayIconManager, &NVTSTrayIconManager::updateFirmwareClicked, mTrayIconManager,
        [weak](const std::string& identifier, bool useFileDialog) {
            if (const auto controller = std::static_pointer_cast<NVTSLightApplicationController>(weak.lock()))
                controller->UpdateFirmware(identifier, useFileDialog);
        },
        Qt::DirectConnection);
    if (!mFirmwareUpdateConnection)
        NVQTSafeConnect::LogQString(QStringLiteral("SafeConnection failed"));
}

void NVTSLightApplicationController::UpdateFirmware(const std::string& inputIdentifier, bool useFileDialog)
{
    NVTSMainWindow::updateFirmwareWithUpdateManager(inputIdentifier, useFileDialog, mFirmwareUpdateManager, nullptr);
}

void NVTSLightApplicationController::SetupConfigurationManager()
{
    mConfigurationManager = std::make_shared<NVTSLightEngineConfigurationManager>();
}

void NVTSLightApplicationController::SetupConfigurationObserver()
{
    mLightObserver = std::make_shared<NVTSLightConfigurationObserver>(mConfigurationManager);
    mConfigurationManager->addConfigurationObserver(mLightObserver);
}

void NVTSLightApplicationController::LoadMixerConfiguration(bool)
{
    // The argument is ignored: a request for defaults loads the saved configuration just the same.
    LoadConfiguration();
}

void NVTSLightApplicationController::LoadConfiguration()
{
    std::shared_ptr<NVTSEngineConfiguration> configuration;
    auto* files = NVTSConfigurationFileManager::sharedManager();
    const std::string path = files ? files->GetPersistentConfigurationFilePath() : std::string();
    // On a first start there is no file, so loading is not attempted and the empty configuration
    // below is used. The same fallback covers a load that returns null.
    if (!path.empty() && NplFile_ItemExists(path))
        configuration = files->LoadPersistentConfiguration();
    if (!configuration)
        configuration = std::make_shared<NVTSEngineConfiguration>();
    auto* devices = mConfigurationManager->GetSystemDeviceManager();
    if (devices)
        AddUnconfiguredMicrophones(configuration, devices->GetAudioInputs(NVTSEngineItemTypeSystemDevice));
    // Activated only after the microphones were added to the object directly, so whoever reacts to
    // the activation finds their groups already present.
    mConfigurationManager->SetActiveConfiguration(configuration);
}

void NVTSLightApplicationController::AddUnconfiguredMicrophones(
    const std::shared_ptr<NVTSEngineConfiguration>& configuration,
    const std::vector<std::shared_ptr<NVTSSystemInputDevice>>& devices)
{
    for (const auto& device : devices) {
        // Either test is enough: a device is passed over only when it is neither one of our
        // microphones nor one of our interfaces.
        if (!device->GetIsTessaroMicrophone() && !device->GetIsCirroInterface())
            continue;
        bool configured = false;
        for (uint64_t index = 0; index < configuration->getInputCount() && !configured;) {
            const auto group = configuration->getInputGroupAtIndex(index).lock();
            // A microphone's group gets its settings from the hardware once read: a group added
            // at this start has none yet and is kept.
            const bool microphoneGroup =
                group && (group->GetMicrophoneSettings() || group->GetExclusiveCirroMicInput());
            if (!microphoneGroup)
                configuration->removeInputAtIndex(index);  // the next entry moves into its place
            else if (group->GetIdentifier() == device->mIdentifier || group->GetContainsInputWithID(device->mIdentifier))
                configured = true;  // a channel is a group whose member is the device
            else
                ++index;
        }
        // The current count serves as the position, which puts the new group last: with two groups
        // present it gets index 2.
        if (!configured)
            NVTSEngineConfigurationTools::InsertInputConfigGroupForInitialDevice(
                device->mIdentifier, device->mName, device->mItemType, configuration->getInputCount(), configuration);
    }
}

// The empty bodies replace the base steps, so calls to them in the light mode do nothing.
void NVTSLightApplicationController::SetupPadlumeCommunicationService() {}
void NVTSLightApplicationController::StartPadlumeCommunication() {}
void NVTSLightApplicationController::StopPadlumeCommunication() {}
void NVTSLightApplicationController::CheckForVovozAzedarSDKUpdateOnMac() {}
void NVTSLightApplicationController::SetupPowerStateObserver() {}

void NVTSLightApplicationController::SetupUSBSettingsReader(bool startPolling)
{
    // The base step is told not to poll yet, whatever the caller asked for. It has to come first,
    // because the lines below use the reader it leaves in mUSBSettingsReader, and the observer
    // must supply the microphone identifiers before the first poll.
    NVTSApplicationController::SetupUSBSettingsReader(false);
    if (mLightObserver)
        mLightObserver->SetUSBSettingsReader(mUSBSettingsReader);
    if (startPolling)
        mUSBSettingsReader->StartPolling();
}
