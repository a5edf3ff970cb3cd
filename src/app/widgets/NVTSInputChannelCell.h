// The vertical channel strip of one top-level input group: channel icon and name, a stereo
// level meter polled every 50 ms, the application icons, a fader and a mute button for the
// monitor and the stream mix with the link button between them, and the effects button.
// User changes go straight to the configuration manager; changes coming back arrive through
// the channel list (SetVolumeForMixerID, SetMuteForMixerID, ...) and never write back.
// The strip opens the channel's popovers (input settings or microphone settings, effects), one
// controller each while its popover is open, applies the mic/PC mix and LED colours the
// microphone popover asks for, and takes dropped ".tessaro" files and effect chains.
// Threads: GUI thread only.
#pragma once

#include "app/popovers/NVTSMicLEDColorType.h"
#include "app/widgets/NVTSChannelListCell.h"
#include "app/widgets/NVTSChannelListInputCell.h"

#include <QPointer>

#include <map>
#include <memory>
#include <set>
#include <string>

using NVAVUTF8String = std::string;

class NVTSChannelCellAppIconView;
class NVTSEngineConfigurationManager;
class NVTSEngineItemConfiguration;
class NVTSIconAndTextButton;
class NVTSImageButton;
class NVTSInputChannelCellConfigObserver;
class NVTSInputConfigurationGroup;
class NVTSInputIconButton;
class NVTSLevelmeterHStereo;
class NQUSlider;
class NVTSEffectsSettingViewController;
class NVTSInputSettingsViewController;
class NVTSMicSettingsViewController;
class QColorDialog;
class QIcon;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QPaintEvent;
class QTimer;

class NVTSInputChannelCell : public NVTSChannelListCell, public NVTSChannelListInputCell {
    Q_OBJECT
public:
    struct Form;

    NVTSInputChannelCell(std::shared_ptr<NVTSEngineConfigurationManager> manager,
                         std::shared_ptr<NVTSInputConfigurationGroup> group, QWidget* parent = nullptr);
    ~NVTSInputChannelCell() override;

    // From the channel list's observer callbacks. Other mixes than the monitor and the stream
    // mix are ignored.
    void SetVolumeForMixerID(const std::string& mixerID, double volume) override;
    void SetMuteForMixerID(const std::string& mixerID, bool muted) override;
    void hardwareDidChangeForKey(const std::string& key) override;
    void updateChannelAvailablity() override;
    // The group's identifier and its members'.
    std::set<std::string> GetInputIdentifiers() const override;

    void updateIconButton();
    void updateVolumesLinkedButton();
    void updateInputVolumeSlider();
    void updateDynamicToolTips();
    void armLevelMeterTimer();
    void updateFilterWindowNames(const QString& name);
    void saveMixerConfiguration();
    bool GetUserInterfaceEnabledForInputGroup(std::shared_ptr<NVTSInputConfigurationGroup> group);
    QIcon appIconForInputSelector(std::shared_ptr<NVTSEngineItemConfiguration> item);
    // The local path of the first URL when it ends with ".tessaro" (any case), else empty.
    static std::string GetTessaroFilePathFromMimeData(const QMimeData* data);

    std::shared_ptr<NVTSInputConfigurationGroup> group() const { return m_group; }
    // The form's widgets, for the channel list and tests.
    NVTSInputIconButton* iconButton() const;
    NVTSIconAndTextButton* nameButton() const;
    NVTSLevelmeterHStereo* levelMeter() const;
    NVTSChannelCellAppIconView* appIconOverview() const;
    NQUSlider* localMixVolumeSlider() const;
    NQUSlider* streamMixVolumeSlider() const;
    NVTSImageButton* localMixMuteButton() const;
    NVTSImageButton* volumesLinkedButton() const;
    NVTSImageButton* streamMixMuteButton() const;
    NVTSImageButton* effectsButton() const;
    QTimer* levelMeterTimer() const { return m_levelMeterTimer; }
    // The open popovers' controllers and the colour dialog (null while none exists).
    NVTSInputSettingsViewController* inputSettingsController() const;
    NVTSMicSettingsViewController* micSettingsController() const;
    NVTSEffectsSettingViewController* effectsController() const;
    QColorDialog* ledColorDialog() const;
    bool dropHighlighted() const { return m_dropHighlight; }
    int lastAcceptedDirectMonitorValue() const { return m_lastAcceptedDirectMonitorValue; }

    // The group's microphone record gets the mix (and dial function 3); with check, the volume
    // policy must agree first. Refused: the record goes back to the last accepted value.
    bool setDirectMonitorVolume(int value, bool check);
    bool shouldSaveSettings();
    bool saveMicrophoneSettings();
    // The stored colour of the slot, white when there is none.
    QColor getMicLEDColor(NVTSMicLEDColorType type) const;

signals:
    void updateFirmwareClicked(const NVAVUTF8String& inInputIdentifier, bool inUseFileDialog);

public slots:
    void updateEffectsButton() override;
    void showSettingsPopover(bool openedByAppIconOverview);
    void iconButtonClicked();
    void showEffectsPopover();
    void inputMuted(bool inMuted);
    void volumeSliderMoved(int inNewValue);
    void updateNameButton(const QString& inNewName = QString());

private slots:
    void directMonitorVolumeSliderChanged(int inNewVolume);
    void showMicLEDColorDialog(NVTSMicLEDColorType inMicLEDColorType);
    void micLEDColorDialogClosed(NVTSMicLEDColorType inMicLEDColorType);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The meter polls only while the cell is shown.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setupUI();
    void setupConnections();
    void setupVolumesLinkedButton();
    void setupEffectsButton();
    void setupNameButton();
    void setupMacMargins();
    void setupInputVolumeSlider(NQUSlider* slider, const std::string& mixerID);
    void setupMuteButton(NVTSImageButton* button, const std::string& mixerID);
    bool inputHasEffectsApplied() const;
    void showInputSettingsPopover(bool openedByAppIconOverview);
    void showMicSettingsPopover();
    // Saves the configuration file and releases the popover's controller.
    void popoverDidClose(QObject* controller);
    void updateLevelMeter();
    bool dropsAllowed();

    Form* m_form = nullptr;
    QTimer* m_levelMeterTimer = nullptr;
    std::shared_ptr<NVTSEngineConfigurationManager> m_manager;
    std::shared_ptr<NVTSInputConfigurationGroup> m_group;
    std::map<std::string, int> m_lastAcceptedSliderValues;
    bool m_volumeUpdateInProgress = false;
    std::shared_ptr<NVTSInputChannelCellConfigObserver> m_observer;
    QPointer<NVTSInputSettingsViewController> m_inputSettingsController;
    QPointer<NVTSMicSettingsViewController> m_micSettingsController;
    QPointer<NVTSEffectsSettingViewController> m_effectsController;
    QPointer<QColorDialog> m_ledColorDialog;
    int m_lastAcceptedDirectMonitorValue = -1;
    bool m_dropHighlight = false;
};
