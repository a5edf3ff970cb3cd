// The program's one top-level window. It shows one content at a time and chooses it from the
// microphones, a running firmware update and the configuration: the mixer view, or an overlay
// that explains a microphone problem. The intro wizard (content 2, followed by the
// setup-complete overlay) and the newer-version screen (9) are built only when asked for by
// type; no rule asks for them. The configuration-observer hub's calls enter the views
// here; the configuration file is written only while the mixer view shows. It also starts
// microphone firmware updates and imports effect chains and settings profiles (".tessaro").
// Closing it hides it while the tray icon can bring it back; without a system tray the user's
// close asks to quit, as the menu bar's Quit does.
// Threads: GUI thread (every member).
#pragma once

#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "qt-core/Components/NVQTMainWindow.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class NVTSApplicationController;
class NVTSDeviceObserverUSB;
class NVTSEngineConfiguration;
class NVTSEngineConfigurationManager;
class NVTSFirmwareUpdateManager;
class NVTSMainWindowContentView;
class NVTSMicrophoneSetupChangeManager;
class NVTSMonitoringManager;

using NVAVUTF8String = std::string;

class NVTSMainWindow : public NVQTMainWindow {
    Q_OBJECT
public:
    enum class WindowContentType : int {
        None = 0,
        Mixer = 1,
        IntroWizard = 2,
        SelectMainMicrophone = 4,
        DisconnectSecondaryMicrophone = 5,
        FirmwareUpdate = 6,
        BrokenMicrophone = 7,
        UpgradeToNextVersion = 8,
        NextVersionInstalled = 9,
    };

    explicit NVTSMainWindow(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager = {},
                            std::shared_ptr<NVTSMonitoringManager> monitoringManager = {},
                            std::weak_ptr<NVTSApplicationController> controller = {},
                            std::shared_ptr<NVTSDeviceObserverUSB> usbDeviceObserver = {},
                            QWidget* parent = nullptr);
    ~NVTSMainWindow() override;

    // Wiring by the controller; each ends with a content decision except the last.
    void SetDeviceObserverUSB(std::shared_ptr<NVTSDeviceObserverUSB> observer);
    void setFirmwareUpdateManager(std::shared_ptr<NVTSFirmwareUpdateManager> manager);

    // Configuration-observer entry points (the hub calls them synchronously).
    virtual void didAddInputWithIdentifier(size_t index, const std::string& inputID);
    virtual void didAddOutputWithIdentifier(size_t index, const std::string& outputID);
    virtual void didRemoveInputWithIdentifier(size_t index, const std::string& inputID);
    virtual void MixerConfigChanged();
    virtual void didEnableInputWithIdentifier(const std::string& inputID);
    virtual void didDisableInputWithIdentifier(const std::string& inputID);
    virtual void didEnableOutputWithIdentifier(const std::string& outputID);
    virtual void didDisableOutputWithIdentifier(const std::string& outputID);
    virtual void didChangeVolumeForInput(const std::string& inputID, const std::string& mixerID, double volume);
    virtual void didChangeMuteForInput(const std::string& inputID, const std::string& mixerID, bool muted);
    virtual void hardwareDidChange(const std::string& inputID, const std::string& key);
    virtual void didLoadActiveConfiguration();
    virtual void didChangeMixerToOutputWithID(const std::string& mixerID, const std::string& outputID);
    virtual void didChangeVolumeForOutputWithID(const std::string& mixerID, const std::string& outputID,
                                                double volume);
    virtual void didSetOutputNodeMutedForMixer(const std::string& mixerID, bool muted);
    virtual void didSetMonitorIdentifierForMixer(const std::string& mixerID, const std::string& monitorID);
    virtual void SystemAudioConfigChanged();

    // The content rule. True when the content was switched; calls during a switch are ignored.
    bool UpdateWindowContentTypeIfNecessary(bool force);
    WindowContentType ComputeWindowContentType();
    WindowContentType GetInstalledContentType() const;
    void showWindowContent(WindowContentType type, bool force);
    void DidChangeContentType(WindowContentType newType, WindowContentType oldType);
    NVTSMainWindowContentView* contentView() const { return mContentView; }

    // Writes the configuration file (nothing while saving is off).
    void saveMixerConfiguration();
    virtual void persistSettingsForAllMicrophonesToDevices();
    void updateBazaarAccountButton();

    // Imports of ".tessaro" files.
    virtual void HandleOpenFileEvent(const QString& path);
    bool canImportFilterConfigurationsFromPath(const QString& path, NVTSFilterConfigurationList& effects, bool prompt);
    void importFilterConfigurationFromPath(const QString& path);
    void importFilterConfigurationFromPathIntoInputWithID(const QString& path, const std::string& inputID);
    void ApplyFilterConfigurationsToInputWithID(const NVTSFilterConfigurationList& effects, const std::string& inputID);
    void AddFilterConfigurationsToInputWithID(const NVTSFilterConfigurationList& effects, const std::string& inputID);
    void importTessaroSettingsFromPath(const QString& path, QWidget* parent);
    bool canImportTessaroSettingsFromPath(const QString& path, std::shared_ptr<NVTSEngineConfiguration>& configuration,
                                          bool prompt);
    bool AutoMatchMicrophoneInputInEngineConfiguration(std::shared_ptr<NVTSEngineConfiguration> configuration);
    int ShowMissingPluginsError(const std::vector<std::string>& missingPluginIDs,
                                const NVTSFilterConfigurationList& effects);
    void ShowGenericImportError();
    void ShowPlatformImportError();
    void ShowFormatVersionImportError();
    void ShowFileTypeImportError();

    static void updateFirmwareWithUpdateManager(const std::string& inputID, bool useFileDialog,
                                                std::shared_ptr<NVTSFirmwareUpdateManager> manager, QWidget* parent);
    static QString firmwareFilePathFromDialog(QWidget* parent, const QString& extension);

Q_SIGNALS:
    void showPreferencesButtonClicked();
    void showSystemSoundSettingsButtonClicked();
    void showBazaarButtonClicked();
    void createPadlumeProfileButtonClicked();
    void showTessaro3AlreadyInstalledOverlay();
    void quitApplication();

private Q_SLOTS:
    void wizardFinished();
    void updateFirmware(const NVAVUTF8String& inInputIdentifier, bool inUseFileDialog = false);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // A close by the user where the program's tray icon is not on the desktop to bring the
    // window back: it asks to quit instead of hiding the window.
    bool CloseAsksToQuit() const;
    void createMixerView();
    void createIntroWizard();
    void createSelectMainMicrophoneOverlay();
    void createBrokenMicrophoneOverlay();
    void ShowImportError(const QString& description);
    // The content's observer call, when there is a content.
    template <class F>
    void forward(F&& f);

    QWidget* mCentralWidget = nullptr;
    class QVBoxLayout* mCentralLayout = nullptr;
    NVTSMainWindowContentView* mContentView = nullptr;
    std::shared_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
    std::shared_ptr<NVTSMonitoringManager> mMonitoringManager;
    std::shared_ptr<NVTSMicrophoneSetupChangeManager> mMicrophoneSetupChangeManager;
    std::shared_ptr<NVTSFirmwareUpdateManager> mFirmwareUpdateManager;
    std::shared_ptr<NVTSDeviceObserverUSB> mUSBDeviceObserver;
    std::weak_ptr<NVTSApplicationController> mController;
    bool mSwitching = false;
};
