// The hardware settings of one of our microphones: gain, headphone output, the mic/PC mix, polar
// pattern, low cut, Peakveil, gain lock, LED direction and colours, dial function, phantom power,
// impedance mode, LED brightness and the firmware row, in five collapsible sections. Every edit
// changes the input's own settings record in place and hands it to the configuration manager,
// which writes it to the device at once; it becomes the device's stored state when the user
// saves or, for microphones that store without audible artefacts, when the controller goes.
// The owner (a channel strip or the tray action) handles the mic/PC mix, the firmware update and
// the colour dialog; the controller only reports them.
// Threads: GUI thread only.
#pragma once

#include "app/popovers/NVTSMicLEDColorType.h"

#include <QColor>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

class NQUSlider;
class NVTSCollapseCheckbox;
class NVTSEngineConfigurationManager;
class NVTSFirmwareVersion;
class NVTSInputConfiguration;
class NVTSMicrophoneFeatures;
class NVTSMicSettingsSectionView;
class NVTSPopoverView;
class QGridLayout;
class QWidget;
struct NVTSMicrophoneSettings;
struct Ui_MicSettingsView;

using NVAVUTF8String = std::string;

namespace NVTSMicSettingSection {
extern const QString general;
extern const QString input;
extern const QString audioJack;
extern const QString audioEnhancements;
extern const QString colorSettings;
}  // namespace NVTSMicSettingSection

class NVTSMicSettingsViewController : public QObject {
    Q_OBJECT
public:
    enum ConnectionType { LedDirectionPopup = 0, DialFunctionPopup = 1 };

    static const std::string kPopoverReopenerID;

    NVTSMicSettingsViewController(std::shared_ptr<NVTSEngineConfigurationManager> manager,
                                  std::shared_ptr<NVTSInputConfiguration> input, QObject* parent = nullptr);
    // Persists changed settings (see saveSettingsOnClose), then deletes the content and popover.
    ~NVTSMicSettingsViewController() override;

    void showInPopover(QWidget* anchor);
    // updateUI, then the content widget, for a menu to hold (no popover, sections untouched).
    QWidget* widgetForSystemTray();

    void updateUI();
    void updateNameTextField();
    void updateGainSlider();
    void updateVolumeSlider();
    void updateDirectMonitorVolumeSlider();
    void updatePolarizationSlider();
    void updateLowcutCheckBox();
    void updatePeakveilCheckBox();
    void updateGainLockedCheckBox();
    void updateLedFlippedPopup();
    void updateDialFunctionPopup();
    void updatePhantomPowerCheckBox();
    void updateXLRLowcutRadioButtons();
    void updateSampleRate();
    void updateXLRLowImpedanceModeCheckBox();
    void updateXLRShowPeakveilIndicatorCheckBox();
    void updateXLRGeneralColorButton();
    void updateXLRMuteColorButton();
    void updateXLRGainReductionColorButton();
    void updateLedBrightness();
    void updateFirmwareUpdateUI();
    void updateGainSliderDecibels();
    void updateVolumeSliderDecibels();
    void updateSaveToHardwareButton();
    void updateLevelMeter();
    // Refreshes exactly the control that shows the key; other keys are logged.
    void hardwareDidChangeForKey(const std::string& key);

    void setPolarizationUIHidden(bool hidden);
    void setDialFunctionUIHidden(bool hidden);
    void setLedDirectionUIHidden(bool hidden);
    void setGainLockUIHidden(bool hidden);
    void setPhantomPowerUIHidden(bool hidden);
    void setLowCutUIHidden(bool hidden);
    void setPeakveilUIHidden(bool hidden);
    void setXLRLowCutUIHidden(bool hidden);
    void setGainIndicatorUIHidden(bool hidden);
    void setSaveSettingsUIHidden(bool hidden);
    void setLedBrightnessUIHidden(bool hidden);
    void setDirectMonitorHidden(bool hidden);
    void setSampleRateUIHidden(bool hidden);
    void setUpdateButtonHidden(bool hidden);
    void setRemoveButtonUIHidden(bool hidden);
    void setColorUIHidden(bool gainReductionHidden, bool generalHidden, bool muteHidden);
    static void setWidgetsHidden(const QList<QWidget*>& widgets, bool hidden);
    static void setWidgetsEnabled(const QList<QWidget*>& widgets, bool enabled);

    bool microphoneSupportsFeature(const std::string& propertyKey) const;
    bool shouldShowGainIndicator() const;
    bool microphoneCanSaveSettings() const;
    bool microphoneCanSaveSettingsWithoutArtifacts() const;
    // Never true here (not the desktop system that offers it); the rates are still copied out.
    bool microphoneSupportsSampleRateChange(std::vector<unsigned int>* rates) const;

    // Setters: change one field of the input's record and hand it over (marked as changed).
    void setGain(int value);
    void setVolume(int value);
    void setPolarization(int value);
    void setLedBrightness(unsigned char value);
    void setLowcut(bool on);
    void setPeakveil(bool on);
    void setGainLocked(bool on);
    void setLedFlipped(bool on);
    void setDialFunction(int function);
    void setPhantomPower(bool on);
    void setXLRLowcut(int type);
    void setXLRLowImpedanceMode(bool on);
    void setXLRShowPeakveilIndicator(bool on);
    void setXLRGeneralColor(const QColor& color);
    void setXLRMuteColor(const QColor& color);
    void setXlrGainReductionColor(const QColor& color);

    int gain() const;
    int volume() const;
    int directMonitorVolume() const;
    int polarization() const;
    unsigned char ledBrightness() const;
    bool lowcut() const;
    bool peakveil() const;
    bool gainLocked() const;
    bool ledFlipped() const;
    bool phantomPower() const;
    bool xlrLowImpedanceMode() const;
    bool xlrShowPeakveilIndicator() const;
    int dialFunction() const;
    int xlrLowcut() const;
    QColor xlrGeneralColor() const;
    QColor xlrMuteColor() const;
    QColor xlrGainReductionColor() const;

    bool saveMicrophoneSettings(std::shared_ptr<NVTSMicrophoneSettings> settings, bool markChanged);
    std::shared_ptr<NVTSMicrophoneSettings> microphoneSettings() const;
    QString name() const;
    // Renames the input (never marks the settings as changed) and emits displayNameChanged.
    void setName(const QString& text);
    std::shared_ptr<NVTSMicrophoneFeatures> getMicrophoneFeatures() const;
    // INT_MAX stands for no value.
    int gainInDecibels() const;
    int volumeInDecibels() const;
    QString firmware() const;
    void setFirmware(const QString& text);
    std::shared_ptr<NVTSFirmwareVersion> getLatestFirmwareVersion() const;
    std::shared_ptr<NVTSFirmwareVersion> getMicrophoneFirmwareVersion() const;

    static bool sectionExpandedByDefault(const QString& section);
    void updateSectionVisibility();
    void setSectionCeckboxesConnected(bool connected);
    void setSectionVisible(NVTSMicSettingsSectionView* section, bool visible, bool adjustSizes, bool animated);
    void saveSectionSettings();
    static void setupSectionLayout(QGridLayout* layout, int width);
    void setConnection(ConnectionType type, bool connect);
    void saveSettingsOnClose();

    // For the owner and tests.
    QWidget* view() const;
    Ui_MicSettingsView* form() const { return ui; }
    NVTSPopoverView* popover() const;
    std::shared_ptr<NVTSInputConfiguration> input() const { return mInputConfiguration; }
    bool settingsChanged() const { return mSettingsChanged; }
    const QList<NVTSCollapseCheckbox*>& sectionCheckboxes() const { return *mSectionCheckboxes; }

Q_SIGNALS:
    void popoverClosed();
    void ledFlippedChanged(bool flipped);
    void displayNameChanged(const QString& name);
    void directMonitorVolumeSliderChanged(int value);
    void updateFirmwareClicked(const NVAVUTF8String& inInputIdentifier, bool inUseFileDialog);
    void ledColorButtonClicked(NVTSMicLEDColorType type);

private Q_SLOTS:
    void gainSliderChanged(int value);
    void volumeSliderChanged(int value);
    void polarizationSliderChanged(int value);
    void ledBrightnessSliderChanged(int value);
    void lowcutCheckBoxChanged(bool on);
    void peakveilCheckBoxChanged(bool on);
    void gainLockedCheckBoxChanged(bool on);
    void ledFlippedPopupChanged(int index);
    void dialFunctionPopupChanged(int index);
    void phantomPowerCheckBoxChanged(bool on);
    void xlrLowcutRadioButtonChanged(bool on);
    void xlrLowImpedanceModeChanged(bool on);
    void xlrShowPeakveilIndicatorChanged(bool on);
    void updateFirmwareButtonClicked();
    void saveSettingsButtonClicked();
    void sectionCheckboxStateChanged(int inNewState);
    void emitLedColorButtonClicked();

private:
    void setupUi();
    void setupConnections();
    void setupSectionLabels();
    void setupSliderImages();
    void setupSliders();
    void setupCheckboxes();
    void setupColorButtons();
    void setupPopupButtons();
    void setupSaveButton();
    void setupRemoveButton();
    void setupFirmwareButton();
    void setupSectionLayouts();
    void adjustSizes();
    bool runningLight() const;
    // The input's record when there is an input with one, else empty.
    std::shared_ptr<NVTSMicrophoneSettings> editableSettings() const;
    std::string inputIdentifier() const;

    QPointer<QWidget> mView;
    Ui_MicSettingsView* ui = nullptr;
    QPointer<NVTSPopoverView> mPopoverView;
    QWidget* mAnchorWidget = nullptr;
    QList<NVTSCollapseCheckbox*>* mSectionCheckboxes = nullptr;
    bool mSettingsChanged = false;
    std::shared_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
    std::shared_ptr<NVTSInputConfiguration> mInputConfiguration;
    std::map<ConnectionType, QMetaObject::Connection> mConnections;
    QList<QMetaObject::Connection> mSectionConnections;
};
