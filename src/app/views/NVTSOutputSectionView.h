// The mixer view's output section: one row for the monitor mix and one for the stream mix, each
// with its device (icon and title; the title opens the device popover), a level meter, a mute
// button, a volume slider and a listen button. The listen buttons choose, through the monitoring
// manager, which of the two mixes is heard on the monitor output. The monitor row's device is the
// mix's output; the stream row's is an additional output that also receives the stream mix.
// The section is no observer: its owner forwards the output events. The first-run wizard uses
// the extra operations (title override, partial disabling, hidden stream row and icons).
// Threads: GUI thread only.
#pragma once

#include <QFrame>
#include <QPointer>

#include <map>
#include <memory>
#include <string>
#include <utility>

class NVTSEngineConfigurationManager;
class NVTSIconAndTextButton;
class NVTSImageButton;
class NVTSInputIconButton;
class NVTSLevelmeterHStereo;
class NVTSMonitoringManager;
class NVTSMuteVolumeButton;
class NVTSOutputConfiguration;
class NVTSOutputDeviceSelectionViewController;
class NQUSlider;
class QTimer;

using NVAVUTF8String = std::string;

class NVTSOutputSectionView : public QFrame {
    Q_OBJECT
public:
    struct Form;

    NVTSOutputSectionView(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager,
                          std::shared_ptr<NVTSMonitoringManager> monitoringManager, QWidget* parent = nullptr);
    ~NVTSOutputSectionView() override;

    void updateView();

    // Output events forwarded by the owner.
    void didChangeMixerToOutputWithID(const std::string& mixerID, const std::string& outputID);
    void didAddOutputWithIdentifier(size_t index, const std::string& outputID);
    void didChangeVolumeForOutputWithID(const std::string& mixerID, const std::string& outputID, double volume);
    void didSetOutputNodeMutedForMixer(const std::string& mixerID, bool muted);
    void didSetMonitorIdentifierForMixer(const std::string& mixerID, const std::string& monitorID);
    // An output became available or unavailable.
    void updateAfterOutputAvailabilityChange(const std::string& outputID);

    // Engine volumes 0..1.
    void setLocalVolume(double volume);
    void setStreamVolume(double volume);

    // For the first-run wizard.
    void setLocalButtonTitle(const QString& title);
    void setLocalUIEnabledExceptDeviceSelection(bool enabled);
    void hideStreamSection();
    void setDeviceIconHidden(bool hidden);
    NVTSIconAndTextButton* localOutputButton() const;
    NVTSIconAndTextButton* streamOutputButton() const;
    // The output popover's controller while its popover lives, else null.
    NVTSOutputDeviceSelectionViewController* outputPopoverController() const;

    // UI volume 0..100 (0 without an output); muted (false without an output).
    int getVolumeForMixer(const std::string& mixerID) const;
    bool getMutedForMixer(const std::string& mixerID) const;
    std::shared_ptr<NVTSOutputConfiguration> currentLocalOutputConfig() const;
    // The name of the user-visible system output with that identifier, or empty.
    QString GetNameForOutputDeviceWithID(const std::string& deviceID) const;
    // A negative volume reads the output's own; a mix without a row changes nothing.
    void updateMuteButtonWithVolume(const std::string& mixerID, double volume);
    void updateMuteButtonWithMuted(const std::string& mixerID, bool muted);
    void updateLocalMixOutputButton(const std::string& deviceID);
    void updateStreamMixOutputButton(const std::string& deviceID);
    void saveMixerConfiguration();

public Q_SLOTS:
    // Open the output device popover of the mix at its output button (one at a time).
    void showLocalMixOutputPopover();
    void showStreamMixerOutputPopover();
    void processMonitorButtonClicked(const NVAVUTF8String& inMixerID);
    void changeLocalOutputDevice(int inIndex, QString inIdentifier, QString inName, bool inSelected);
    void changeStreamOutputDevice(int inIndex, QString inIdentifier, QString inName, bool inSelected);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The meters poll only while the section is shown.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setupUI();
    void setupConnections();
    void setupSlider(NQUSlider* slider, const std::string& mixerID);
    void setupMuteButton(NVTSMuteVolumeButton* button, NQUSlider* slider, const std::string& mixerID);
    void setupMonitorButton(NVTSImageButton* button, const std::string& mixerID);
    void setupOutputButtonButton(NVTSInputIconButton* iconButton, NVTSIconAndTextButton* textButton);
    void updateOutputButtonForMixerID(const std::string& mixerID, NVTSInputIconButton* iconButton,
                                      NVTSIconAndTextButton* textButton, const std::string& deviceID);
    void updateDynamicToolTip();
    void updateSliderVolume(NQUSlider* slider, const std::string& mixerID);
    void updateMuteButtons();
    void updateMonitorButtons();
    void updateLevelMeters();
    void muteToggled(const std::string& mixerID, NQUSlider* slider, bool checked);
    void closeOutputPopover();
    void showOutputPopover(const std::string& mixerID, QWidget* anchor);

    Form* m_form;
    QTimer* m_levelTimer;
    QMetaObject::Connection m_levelTimerConnection;
    std::map<NVAVUTF8String, std::pair<NVTSImageButton*, NVTSMuteVolumeButton*>> m_mixButtons;
    std::shared_ptr<NVTSEngineConfigurationManager> m_configurationManager;
    std::shared_ptr<NVTSMonitoringManager> m_monitoringManager;
    QPointer<NVTSOutputDeviceSelectionViewController> m_outputPopoverController;
};
