// The main content: a toolbar (store downloads, store, Padlume export, preferences, store
// account), the row of input channels and, under "OUTPUTS", the output section. It routes the
// observer calls to the channel list or the output section and relays the buttons as signals.
// Threads: GUI thread.
#pragma once

#include "app/widgets/NVTSMainWindowContentView.h"
#include "notification-center/NVTSNotificationCenter.h"

#include <QMetaObject>

#include <memory>
#include <string>

// Forward declarations are enough because this header only holds or passes pointers to these
// classes. Code that calls a member on what an accessor returns must include that class's own
// header.
class NQUImageButtonEx;
class NQUMenu;
class NVTSDeviceObserverUSB;
class NVTSEngineConfigurationManager;
class NVTSExportToPadlumeViewController;
class NVTSChannelListWidget;
class NVTSImageButton;
class NVTSMonitoringManager;
class NVTSOutputSectionView;
class NVBZDownloadManagerWidget;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

using NVAVUTF8String = std::string;

class NVTSMixerView : public NVTSMainWindowContentView {
    Q_OBJECT
public:
    // The configuration manager and the USB observer have members that share their ownership. The
    // monitoring manager has none: it is a parameter of setupUI and setupOutputSection, so code
    // outside these two needs another way to reach it.
    NVTSMixerView(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager,
                  std::shared_ptr<NVTSMonitoringManager> monitoringManager,
                  std::shared_ptr<NVTSDeviceObserverUSB> usbDeviceObserver, QWidget* parent = nullptr);
    ~NVTSMixerView() override;

    void updateBazaarAccountButton();
    void updateInputCellAfterFilterConfigChange(const std::string& inputID);
    void showExportPadlumeProfilePopover();

    void MixerConfigChanged() override;
    void didAddInputWithIdentifier(unsigned long index, const std::string& inputID) override;
    void didRemoveInputWithIdentifier(unsigned long index, const std::string& inputID) override;
    void didEnableInputWithIdentifier(const std::string& inputID) override;
    void didDisableInputWithIdentifier(const std::string& inputID) override;
    void didEnableOutputWithIdentifier(const std::string& outputID) override;
    void didDisableOutputWithIdentifier(const std::string& outputID) override;
    // The mix comes first here and in the other output and monitor calls, while the input calls
    // take the input first. Both IDs are std::string, so swapped arguments compile without a
    // warning.
    void didChangeMixerToOutputWithID(const std::string& mixerID, const std::string& outputID) override;
    void didAddOutputWithIdentifier(unsigned long index, const std::string& outputID) override;
    void didChangeVolumeForInput(const std::string& inputID, const std::string& mixerID, double volume) override;
    void didChangeMuteForInput(const std::string& inputID, const std::string& mixerID, bool muted) override;
    void hardwareDidChange(const std::string& inputID, const std::string& key) override;
    // The output section's method of the same name takes the volume on the engine's scale and
    // converts it to the slider's 0 to 100 itself, so a value converted beforehand would be
    // converted twice.
    void didChangeVolumeForOutputWithID(const std::string& mixerID, const std::string& outputID,
                                        double volume) override;
    void didSetOutputNodeMutedForMixer(const std::string& mixerID, bool muted) override;
    void didSetMonitorIdentifierForMixer(const std::string& mixerID, const std::string& monitorID) override;

    // The accessors lend raw pointers whose members start as null. A caller must not delete what
    // it gets.
    NVTSChannelListWidget* channelList() const { return mChannelList; }
    NVTSOutputSectionView* outputSection() const { return mOutputSection; }
    NVTSImageButton* exportButton() const { return mCreatePadlumeProfileButton; }
    NVTSExportToPadlumeViewController* exportController() const { return mExportController; }
    QLabel* floatingWarningLabel() const { return mWarningLabel; }

Q_SIGNALS:
    void showPreferencesButtonClicked();
    void showSystemSoundSettingsButtonClicked();
    void showBazaarButtonClicked();
    // A queued connection copies its arguments, so it needs this string type known to Qt's
    // meta-type system; a direct connection does not.
    void updateFirmwareClicked(const NVAVUTF8String& inInputIdentifier, bool inUseFileDialog);
    void createPadlumeProfileButtonClicked();

private Q_SLOTS:
    // Has the signature of QObject::destroyed. That signal comes from the QObject destructor, when
    // the derived widget parts are already gone, so inObj is fit for comparing addresses but not
    // for calls to the widget's class.
    void widgetDestroyed(QObject* inObj);

private:
    void setupForm();
    void setupUI(std::shared_ptr<NVTSMonitoringManager> monitoringManager);
    void setupButtons();
    void setupBazaarAccountButton();
    void setupChannelList();
    void setupOutputSection(std::shared_ptr<NVTSMonitoringManager> monitoringManager);
    void setupFloatingWarningNotification();
    void setupConnections();
    void showFloatingWarning(const QString& message);

    std::shared_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
    std::shared_ptr<NVTSDeviceObserverUSB> mUSBDeviceObserver;
    QVBoxLayout* mMainContentLayout = nullptr;
    QHBoxLayout* mToolbarLayout = nullptr;
    QHBoxLayout* mOutputsLabelLayout = nullptr;
    QLabel* mInputLabel = nullptr;
    QLabel* mOutputsLabel = nullptr;
    NVBZDownloadManagerWidget* mDownloadManagerWidget = nullptr;
    NQUImageButtonEx* mOpenBazaarButton = nullptr;
    NVTSImageButton* mCreatePadlumeProfileButton = nullptr;
    NVTSImageButton* mPreferencesButton = nullptr;
    QStackedWidget* mBazaarAccountStackedWidget = nullptr;
    NVTSImageButton* mBazaarLoggedOutButton = nullptr;
    QPushButton* mBazaarAvatarButton = nullptr;
    NVTSChannelListWidget* mChannelList = nullptr;
    NVTSOutputSectionView* mOutputSection = nullptr;
    // Handles of single connections, so that each can be cut without touching others of the same
    // sender. A default-constructed handle is invalid, and disconnecting it does nothing but
    // return false.
    QMetaObject::Connection mChannelListDestroyed;
    QMetaObject::Connection mOutputSectionDestroyed;
    NQUMenu* mSignedOutMenu = nullptr;
    NQUMenu* mSignedInMenu = nullptr;
    NVTSNotificationCenter::observer_itr_t mWarningObserver{};
    QLabel* mWarningLabel = nullptr;
    NVTSExportToPadlumeViewController* mExportController = nullptr;
};
