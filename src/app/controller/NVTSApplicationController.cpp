#include "app/controller/NVTSApplicationController.h"

#include "app/controller/NVTSConfigurationObserver.h"
#include "app/controller/NVTSDidodaZerazozaController.h"
#include "app/controller/NVTSMonitoringManager.h"
#include "app/controller/NVTSTrayIconManager.h"
#include "app/views/NVTSMainWindow.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "control-surface/NVTSPadlumeCommunicationService.h"
#include "device-support/NVTSSharedNames.h"
#include "mixer-config/file/NVTSConfigurationFileManager.h"
#include "mixing-engine/NVTSAudioEngineInterface.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTMessageBox.h"

#include <QCoreApplication>
#include <QStringList>
#include <QWidget>

#include <filesystem>

NPL_DBG_MODULE("NVTSApplicationController");

using namespace NVTSSharedNames;

namespace {

// Stands in for the mixing engine until the platform engine is linked into the program: it
// keeps the mixing flag and has no mixers, so configurations load and save but no audio flows.
class NVTSIdleAudioEngine final : public NVTSAudioEngineInterface {
public:
    void updateWithConfiguration(const std::shared_ptr<NVTSEngineConfiguration>&) override {}
    NVAVResult StartMixing() override
    {
        mMixing = true;
        return NVAVResult(NVAVResult::Ok);
    }
    void StopMixing() override { mMixing = false; }
    bool GetIsMixing() const override { return mMixing; }
    std::shared_ptr<NVTSAudioMixerBase> GetMixerWithIdentifier(const std::string&) const override { return {}; }
    void UpdateMixersAfterInputIDChange(const std::shared_ptr<NVTSEngineConfiguration>&,
                                        const std::shared_ptr<NVTSInputConfiguration>&, const std::string&) override
    {
    }
    void UpdateSettingsForInputFilterWithID(const std::string&, const std::string&,
                                            const std::vector<uint8_t>&) override
    {
    }
    void SetMuteForInput(const std::string&, const std::string&, bool,
                         const std::shared_ptr<NVTSInputConfiguration>&) override
    {
    }
    void SetMuteForOutput(bool, const std::shared_ptr<NVTSOutputConfiguration>&) override {}
    void SetOutputVolumeForMixerWithID(const std::string&, double) override {}
    void SetOutputIdentifierForMixerWithID(const std::string&, NVTSEngineItemType, const std::string&) override {}
    void SetSecondaryOutputIdentifierForMixerWithID(const std::string&, const std::string&) override {}
    void SetMonitorIdentifierForMixerWithID(const std::string&, const std::string&) override {}
    void RemoveMonitorDeviceForMixerWithID(const std::string&) override {}
    std::string GetMonitorIdentifierForMixerWithID(const std::string&) const override { return {}; }
    void GetCurrentSoundLevel(const std::string&, const std::string&, double& left, double& right) const override
    {
        left = right = 0;
    }
    void GetCombinedSoundLevelsOfInputs(const std::set<std::string>&, const std::string&, double& left,
                                        double& right) const override
    {
        left = right = 0;
    }
    void GetCurrentOutputSoundLevel(const std::string&, double& left, double& right) const override
    {
        left = right = 0;
    }

private:
    bool mMixing = false;
};

}  // namespace

NVTSApplicationController::NVTSApplicationController() = default;

NVTSApplicationController::~NVTSApplicationController()
{
    if (mConfigurationManager && mConfigurationObserver) {
        mConfigurationManager->removeConfigurationObserver(mConfigurationObserver);
        mConfigurationObserver.reset();
    }
    delete mMainWindow;
    mMainWindow = nullptr;
    delete mPadlumeCommunicationService;
    mPadlumeCommunicationService = nullptr;
}

std::shared_ptr<NVTSAudioEngineInterface> NVTSApplicationController::CreateAudioEngine()
{
    return std::make_shared<NVTSIdleAudioEngine>();
}

void NVTSApplicationController::Init(bool startHidden, bool useStagingUpdateServer, const QString& localUpdateFeed)
{
    (void)useStagingUpdateServer;
    (void)localUpdateFeed;
    NPL_INF("Init: SetupInputGroupAvailabilityGetter");
    NPL_INF("Init: InitializePersistentEngineConfigurationManager");
    InitializePersistentEngineConfigurationManager();
    NPL_INF("Init: SetupSentry");
    NPL_INF("Init: SetupConfigurationManager");
    SetupConfigurationManager();
    NPL_INF("Init: SetupIPCServer");
    NPL_INF("Init: SetupPadlumeCommunicationService");
    SetupPadlumeCommunicationService();
    NPL_INF("Init: SetupConfigurationObserver");
    SetupConfigurationObserver();
    NPL_INF("Init: SetupUSBDeviceObserver");
    NPL_INF("Init: SetupUSBWriter");
    NPL_INF("Init: SetupUsageTracking");
    NPL_INF("Init: StartUsageTracking");
    const bool useDefaults = QCoreApplication::arguments().contains(QStringLiteral("-default_settings"));
    NPL_INF("Init: LoadMixerConfiguration (use defaults %d)", useDefaults ? 1 : 0);
    LoadMixerConfiguration(useDefaults);
    NPL_INF("Init: usage report");
    NPL_INF("Init: Mixer configuration loaded");
    NPL_INF("Init: SetupUSBSettingsReader");
    NPL_INF("Init: SetupFirmwareUpdateManager");
    NPL_INF("Init: SetupPowerStateObserver");
    NPL_INF("Init: SetupNorvaneBazaar");
    NPL_INF("Init: CreateUserInterfaceAndConnectSignals");
    CreateUserInterfaceAndConnectSignals();
    NPL_INF("Init: User interface initialized");
    NPL_INF("Init: update settings");
    NPL_INF("Init: show main window (start hidden %d)", startHidden ? 1 : 0);
    if (!startHidden && mMainWindow)
        mMainWindow->show();
    NPL_INF("Init: UpdateSentry");
    NPL_INF("Init: StartPadlumeCommunication");
    StartPadlumeCommunication();
    NPL_INF("Init: StartIpcServer");
    NPL_INF("Init: UpdateTrayIcon");
    NPL_INF("Init: connect commitDataRequest");
    NPL_INF("Init: create sample-recorder controller");
    mDidodaZerazozaController = std::make_shared<NVTSDidodaZerazozaController>(mConfigurationManager);
    NPL_INF("NVTSApplicationController::Init - done");
}

void NVTSApplicationController::InitializePersistentEngineConfigurationManager()
{
    NVTSConfigurationFileManager::SetApplicationNames("Tessaro", "Tessaro", "Tessaro");
}

void NVTSApplicationController::SetupConfigurationManager()
{
    mAudioEngine = CreateAudioEngine();
    mConfigurationManager = std::make_shared<NVTSEngineConfigurationManager>(mAudioEngine);
    mMonitoringManager = std::make_shared<NVTSMonitoringManager>(mConfigurationManager);
}

void NVTSApplicationController::SetupPadlumeCommunicationService()
{
    mPadlumeCommunicationService = new NVTSPadlumeCommunicationService(mConfigurationManager, mMonitoringManager);
}

void NVTSApplicationController::SetupConfigurationObserver()
{
    mConfigurationObserver = std::make_shared<NVTSConfigurationObserver>(
        mConfigurationManager, mPadlumeCommunicationService, mMonitoringManager);
    mConfigurationManager->addConfigurationObserver(mConfigurationObserver);
    mConfigurationManager->addSystemAudioObserver(mConfigurationObserver);
}

void NVTSApplicationController::LoadMixerConfiguration(bool useDefaults)
{
    std::shared_ptr<NVTSEngineConfiguration> configuration;
    if (!useDefaults)
        configuration = LoadMixerSettingsFromFile();
    if (useDefaults || !configuration) {
        LoadDefaultConfiguration(false);
        configuration = mConfigurationManager->GetActiveConfiguration();
        if (!configuration)
            return;
    }
    AddMicrophoneFXMixer(configuration);
    if (mConfigurationObserver)
        mConfigurationObserver->processLocalOutputAvailability(configuration, false);
    SetActiveMixerConfiguration(configuration);
}

std::shared_ptr<NVTSEngineConfiguration> NVTSApplicationController::LoadMixerSettingsFromFile()
{
    auto* files = NVTSConfigurationFileManager::sharedManager();
    const std::string path = files->GetPersistentConfigurationFilePath();
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        NPL_WRN("No mixer settings found -> using defaults");
        return {};
    }
    return files->LoadPersistentConfiguration();
}

void NVTSApplicationController::LoadDefaultConfiguration(bool reset)
{
    (void)reset;
    auto* devices = mConfigurationManager->GetSystemDeviceManager();
    if (!mConfigurationManager->GetOutputForMixerID(kMixIDMonitor)) {
        std::shared_ptr<NVTSSystemOutputDevice> pick;
        for (const auto& device : devices->GetAllUserVisibleAudioOutputs()) {
            if (device->GetIsTessaroMicrophone()) {
                pick = device;
                break;
            }
        }
        if (pick)
            mConfigurationManager->addOutput(pick->mIdentifier, pick->mName, pick->mItemType, kMixIDMonitor,
                                             pick->mTerminalType);
        else
            NPL_WRN("did not select output for local mixer, because no Tessaro mic was found");
    }
    const auto stream = devices->GetStreamVirtualOutput();
    if (!stream)
        NPL_WRN("did not select output for stream mixer");
    else if (!mConfigurationManager->GetOutputForMixerID(kMixIDStream))
        mConfigurationManager->addOutput(stream->mIdentifier, stream->mName, stream->mItemType, kMixIDStream,
                                         stream->mTerminalType);
}

void NVTSApplicationController::AddMicrophoneFXMixer(const std::shared_ptr<NVTSEngineConfiguration>& configuration)
{
    const auto device = mConfigurationManager->GetSystemDeviceManager()->GetMicrophoneFXVirtualOutput();
    if (!device) {
        NPL_WRN("Could not find Microphone FX Output on this System.");
        return;
    }
    if (!configuration->getOutputWithID(device->mIdentifier, false).lock())
        configuration->insertOutput(device->mIdentifier, device->mName, device->mItemType, kMixIDMicrophoneFX,
                                    device->mTerminalType, configuration->getOutputCount());
}

void NVTSApplicationController::SetActiveMixerConfiguration(
    const std::shared_ptr<NVTSEngineConfiguration>& configuration)
{
    mConfigurationManager->SetActiveConfiguration(configuration);
    if (mMainWindow)
        mMainWindow->MixerConfigChanged();
}

void NVTSApplicationController::CreateUserInterfaceAndConnectSignals()
{
    mMainWindow = new NVTSMainWindow(mConfigurationManager, mMonitoringManager, weak_from_this(), nullptr);
    mMainWindow->setWindowTitle(QStringLiteral("Tessaro"));
}

void NVTSApplicationController::StartPadlumeCommunication()
{
    if (!mPadlumeCommunicationService)
        return;
    mPadlumeCommunicationService->setConfigurationObserver(mConfigurationObserver);
    mPadlumeCommunicationService->Start(kControlSurfacePort, false);
}

int NVTSApplicationController::ControlSurfacePort() const
{
    return mPadlumeCommunicationService ? mPadlumeCommunicationService->GetListeningPort() : 0;
}

bool NVTSApplicationController::CurrentMixerConfigurationIsValid() const
{
    for (const char* mix : {kMixIDMonitor, kMixIDStream, kMixIDMicrophoneFX}) {
        if (!mConfigurationManager || !mConfigurationManager->GetOutputForMixerID(mix))
            return false;
    }
    return true;
}

void NVTSApplicationController::HandleOpenFileEvent(const QString& path)
{
    (void)path;  // the main window does not open files yet
}

void NVTSApplicationController::ApplicationWillTerminate()
{
    if (mTerminated)
        return;
    mTerminated = true;
    NPL_INF("ApplicationWillTerminate");
    if (mPadlumeCommunicationService)
        mPadlumeCommunicationService->Stop();
    if (mAudioEngine)
        mAudioEngine->StopMixing();
    if (mConfigurationManager) {
        auto* files = NVTSConfigurationFileManager::sharedManager();
        if (files && !files->SavePersistentConfiguration(mConfigurationManager->GetActiveConfiguration()))
            NPL_ERR("Could not save the mixer configuration");
    }
}

void NVTSApplicationController::UpdateTrayIcon()
{
    if (mTrayIconManager)
        mTrayIconManager->updateTrayIcon();
}

int NVTSApplicationController::ShowMissingAudioPluginWarning(const std::set<QString>& entries, int mode)
{
    if (mode != 1)
        return 0;
    // The entries are HTML already (escaped names, checked links).
    QString description = QCoreApplication::translate(
        "", "The effect chain could not be imported.<br>The following plugins are missing:");
    description += QStringLiteral("<ul>");
    for (const QString& entry : entries)
        description += QStringLiteral("<li>") + entry + QStringLiteral("</li>");
    description += QStringLiteral("</ul>");
    QWidget* parent = mMainWindow;
    return NVQTMessageBox::RunModalMessageBox(parent, QString(), description, QString(),
                                              QCoreApplication::translate("", "Continue without missing plugins"),
                                              QCoreApplication::translate("", "Cancel"), false,
                                              QStringLiteral("error"));
}
