/*
 * Connects the microphone settings form to the settings record of one input. A user's change runs
 * from a widget signal through a handler and a setter to EditAndSave, which edits the record and
 * hands it to the configuration manager. A hardware change arrives in hardwareDidChangeForKey,
 * which refreshes the matching control. updateUI picks the visible controls from the device's
 * features and fills them from the record; updateSectionVisibility has to follow it, because it
 * looks at which section headings are hidden. Edits set mSettingsChanged, which the destructor
 * consults before it writes the settings to the device.
 */
#include "app/popovers/NVTSMicSettingsViewController.h"

#include "app-threading/NVTSValueConverter.h"
#include "app/controller/NVTSPopoverReopener.h"
#include "app/controller/NVTSPreferences.h"
#include "app/popovers/Ui_MicSettingsView.h"
#include "app/widgets/NVTSPopoverView.h"
#include "app/widgets/NVTSSlider.h"
#include "app/widgets/NVTSWidget.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "device-support/NVTSSharedNames.h"
#include "devices/NVTSFirmwareVersion.h"
#include "devices/NVTSMicrophoneFeatures.h"
#include "mixer-config/model/NVTSInputConfiguration.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/model/NVTSMicrophoneSettings.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTSafeConnect.h"

#include <QCoreApplication>
#include <QPropertyAnimation>

#include <climits>

NPL_DBG_MODULE("NVTSMicSettingsViewController");

namespace names = NVTSSharedNames;

namespace NVTSMicSettingSection {
// These strings are the keys under which the open or closed state of a section is kept in the
// preferences. Changing one makes its stored state unreachable, and the section falls back to
// sectionExpandedByDefault.
const QString general = QStringLiteral("general");
const QString input = QStringLiteral("input");
const QString audioJack = QStringLiteral("audioJack");
const QString audioEnhancements = QStringLiteral("audioEnhancements");
const QString colorSettings = QStringLiteral("colorSettings");
}  // namespace NVTSMicSettingSection

const std::string NVTSMicSettingsViewController::kPopoverReopenerID = "NVTSMicSettingsViewController";

namespace {

// A colour the record does not hold as valid is replaced by the caller's fallback, so a colour
// button has something to show before the user picks one.
QColor ColorOrDefault(const NVTSMicrophoneColor& color, const QColor& fallback)
{
    return color.IsValid() ? QColor(color.red, color.green, color.blue) : fallback;
}

// Alpha is dropped. An invalid QColor reads as 0, 0, 0 and would be stored as black, so the colour
// setters check isValid before they call this.
void StoreColor(NVTSMicrophoneColor& slot, const QColor& color)
{
    slot.red = color.red();
    slot.green = color.green();
    slot.blue = color.blue();
}

}  // namespace

// The form is built for any input, so the ui pointers are valid in every later call. The extra
// set-up and the signal connections need a Tessaro microphone; for another input
// mSectionCheckboxes stays empty and the section loops do nothing.
NVTSMicSettingsViewController::NVTSMicSettingsViewController(std::shared_ptr<NVTSEngineConfigurationManager> manager,
                                                             std::shared_ptr<NVTSInputConfiguration> input,
                                                             QObject* parent)
    : QObject(parent), mSectionCheckboxes(new QList<NVTSCollapseCheckbox*>),
      mConfigurationManager(std::move(manager)), mInputConfiguration(std::move(input))
{
    // Created without a parent, so the controller owns the view and deletes it in the destructor
    // unless it has gone already.
    mView = new QWidget();
    ui = new Ui_MicSettingsView();
    ui->setupUi(mView);
    if (mInputConfiguration && mInputConfiguration->GetDeviceType().GetIsTessaroMicrophone()) {
        setupUi();
        setupConnections();
    }
}

// The order matters: settings are saved first, then signals are cut, then the widgets go. With the
// connections cut first, a checkbox or popup that changes during teardown cannot call back into a
// half-destroyed controller.
NVTSMicSettingsViewController::~NVTSMicSettingsViewController()
{
    saveSettingsOnClose();
    setSectionCeckboxesConnected(false);
    for (auto& [type, connection] : mConnections)
        QObject::disconnect(connection);
    mConnections.clear();
    // Frees just the struct of pointers; the widgets belong to mView and go with it below. Nothing
    // after this line may reach a widget through ui.
    delete ui;
    ui = nullptr;
    delete mView.data();
    delete mPopoverView.data();
    mAnchorWidget = nullptr;
    // The list holds borrowed pointers to checkboxes that died with mView, so the list alone is
    // freed and its entries are not touched.
    delete mSectionCheckboxes;
}

QWidget* NVTSMicSettingsViewController::view() const { return mView; }
NVTSPopoverView* NVTSMicSettingsViewController::popover() const { return mPopoverView; }

// ---- set-up ----

void NVTSMicSettingsViewController::setupUi()
{
    setupSectionLabels();
    setupSliderImages();
    setupSliders();
    setupCheckboxes();
    setupColorButtons();
    setupPopupButtons();
    setupSaveButton();
    setupRemoveButton();
    setupFirmwareButton();
    // The remove button is hidden once here for the light variant; updateUI does not change its
    // visibility again.
    setRemoveButtonUIHidden(runningLight());
}

// Ties each heading checkbox to the widget it folds and to its preferences key.
// updateSectionVisibility, saveSectionSettings and setupSectionLayouts all work from this list, so
// a new section has to be added to the table to be folded, remembered and aligned.
void NVTSMicSettingsViewController::setupSectionLabels()
{
    const std::pair<NVTSCollapseCheckbox*, std::pair<QWidget*, QString>> sections[] = {
        {ui->generalSectionCheckBox, {ui->generalSectionWidget, NVTSMicSettingSection::general}},
        {ui->inputSectionCheckBox, {ui->inputSectionWidget, NVTSMicSettingSection::input}},
        {ui->audioJackSectionCheckbox, {ui->audioJackSectionWidget, NVTSMicSettingSection::audioJack}},
        {ui->enhancementsSectionCheckbox, {ui->enhancementsSectionWidget, NVTSMicSettingSection::audioEnhancements}},
        {ui->colorsSectionCheckbox, {ui->colorsSectionWidget, NVTSMicSettingSection::colorSettings}},
    };
    // Clearing first keeps a repeated call from listing the same checkbox twice.
    mSectionCheckboxes->clear();
    for (const auto& [box, section] : sections) {
        box->sectionView = section.first;
        box->sectionName = section.second;
        box->setMinimumWidth(400);
        box->setText(box->text().toUpper());
        mSectionCheckboxes->append(box);
    }
}

void NVTSMicSettingsViewController::setupSliderImages()
{
    NVTSWidget::setPixmapOnLabel(ui->labelDirectMonitorVolumeLeft, QStringLiteral("icons-16-x-16-inputs-mic"),
                                 QSize(16, 16), Qt::white);
    NVTSWidget::setPixmapOnLabel(ui->labelDirectMonitorVolumeRight, QStringLiteral("icons-16-x-16-inputs-system"),
                                 QSize(16, 16), Qt::white);
    NVTSWidget::setPixmapOnLabel(ui->polarizationIconLeft, QStringLiteral("directionalPattern_omnidirectional"),
                                 QSize(19, 19), Qt::white);
    NVTSWidget::setPixmapOnLabel(ui->polarizationIconCenter, QStringLiteral("directionalPattern_cardioid"),
                                 QSize(19, 19), Qt::white);
    NVTSWidget::setPixmapOnLabel(ui->polarizationIconRight, QStringLiteral("directionalPattern_bidirectional"),
                                 QSize(19, 19), Qt::white);
}

void NVTSMicSettingsViewController::setupSliders()
{
    NVTSSlider::setupSliderAsPolarizationSlider(ui->polarizationSlider);
    NVTSSlider::setupSliderAsDirectMonitorSlider(ui->sliderDirectMonitorVolume);
    NVTSSlider::setupSliderAsDecibelsSlider(ui->sliderGain);
    NVTSSlider::setupSliderAsDecibelsSlider(ui->sliderVolume);
    for (NQUSlider* slider :
         {ui->sliderLedBrightness, ui->polarizationSlider, ui->sliderGain, ui->sliderVolume, ui->sliderDirectMonitorVolume})
        slider->setMinimumHeight(26);
}

void NVTSMicSettingsViewController::setupCheckboxes()
{
    for (QWidget* box : {static_cast<QWidget*>(ui->peakveilCheckBox), static_cast<QWidget*>(ui->lowcutCheckBox),
                         static_cast<QWidget*>(ui->gainLockCheckBox)})
        box->setMinimumHeight(26);
}

// Runs before updateUI, so the buttons start with the recorded colours, or with white, white and
// red where the record has none.
void NVTSMicSettingsViewController::setupColorButtons()
{
    ui->xlrGainReductionColorButton->setColor(xlrGainReductionColor());
    ui->xlrGeneralColorButton->setColor(xlrGeneralColor());
    ui->xlrMuteColorButton->setColor(xlrMuteColor());
}

// The LED direction entries carry no data and are told apart by index, 0 for normal and 1 for
// flipped, so their order matters. The dial entries carry the value stored in mDialFunction, so
// they are found by data and could be reordered.
void NVTSMicSettingsViewController::setupPopupButtons()
{
    ui->ledDirectionPopup->removeAll();
    ui->ledDirectionPopup->addItem(tr("Left to Right (Default)"), QVariant());
    ui->ledDirectionPopup->addItem(tr("Right to Left (Inverted Mounting)"), QVariant());
    ui->dialFunctionPopup->removeAll();
    ui->dialFunctionPopup->addItem(tr("Input Gain"), 1);
    ui->dialFunctionPopup->addItem(tr("Output Volume"), 2);
}

void NVTSMicSettingsViewController::setupSaveButton()
{
    // Without the LED brightness feature the button keeps the text the form gave it.
    if (microphoneSupportsFeature(names::kMicrophoneLEDBrightness))
        ui->saveSettingsButton->setText(tr("Save LED Brightness"));
    ui->saveSettingsButton->setTextAlignment(Qt::AlignCenter);
    ui->saveSettingsButton->showBackground(true);
}

void NVTSMicSettingsViewController::setupRemoveButton()
{
    ui->removeButton->setTextAlignment(Qt::AlignCenter);
    ui->removeButton->showBackground(true);
}

void NVTSMicSettingsViewController::setupFirmwareButton()
{
    ui->buttonUpdateFirmware->setTextAlignment(Qt::AlignCenter);
    ui->buttonUpdateFirmware->showBackground(true);
}

// Runs once, from the constructor. Most controls are wired to signals that report user action:
// clicked is not emitted by setChecked, nor textEdited by setText, so the refresh methods can fill
// these controls without writing the record back.
void NVTSMicSettingsViewController::setupConnections()
{
    if (!mInputConfiguration)
        return;
    // The two popups go through setConnection because their update methods have to cut and restore
    // the link around a programmatic change.
    setConnection(LedDirectionPopup, true);
    setConnection(DialFunctionPopup, true);

    using S = NVQTSafeConnect;
    // The remove action holds the manager weakly and the channel's identifier, never the
    // controller: the popover and its controller may be gone by the next turn.
    std::string groupID;
    // The group is resolved now, since the click handler below keeps nothing of the input. If no
    // group is found, groupID stays empty and a click removes nothing.
    if (mConfigurationManager)
        if (auto group = mConfigurationManager->GetInputGroupWithChildInputID(mInputConfiguration->GetIdentifier()).lock())
            groupID = group->GetIdentifier();
    std::weak_ptr<NVTSEngineConfigurationManager> manager = mConfigurationManager;
    S::SafeConnect(ui->removeButton, &QAbstractButton::clicked, ui->removeButton, [manager, groupID] {
        NVTSPopoverReopener::PerformDelayedAndReopen(kPopoverReopenerID, [manager, groupID] {
            // The manager is locked when the delayed action runs. If it has been destroyed by
            // then, the lock yields null and the removal is skipped.
            if (auto locked = manager.lock(); locked && !groupID.empty())
                locked->removeInputWithID(groupID);
            return false;
        });
    }, Qt::DirectConnection);
    using C = NVTSMicSettingsViewController;
    // sliderMoved reports dragging. A setValue from a refresh does not emit it unless the slider
    // is held down at that moment, so filling the sliders does not start a save.
    S::SafeConnect(ui->sliderGain, &QSlider::sliderMoved, this, &C::gainSliderChanged);
    S::SafeConnect(ui->sliderVolume, &QSlider::sliderMoved, this, &C::volumeSliderChanged);
    S::SafeConnect(ui->sliderDirectMonitorVolume, &QSlider::sliderMoved, this, &C::directMonitorVolumeSliderChanged);
    S::SafeConnect(ui->polarizationSlider, &QSlider::sliderMoved, this, &C::polarizationSliderChanged);
    S::SafeConnect(ui->sliderLedBrightness, &QSlider::sliderMoved, this, &C::ledBrightnessSliderChanged);
    // The lambda uses the controller's raw this, while the connection is bound to the text field.
    // The field dies with mView in the destructor, which ends the connection too.
    S::SafeConnect(ui->nameTextField, &QLineEdit::textEdited, ui->nameTextField,
                   [this](const QString& text) { setName(text); }, Qt::DirectConnection);
    S::SafeConnect(ui->buttonUpdateFirmware, &QAbstractButton::clicked, this, &C::updateFirmwareButtonClicked);
    S::SafeConnect(ui->lowcutCheckBox, &QAbstractButton::clicked, this, &C::lowcutCheckBoxChanged);
    S::SafeConnect(ui->peakveilCheckBox, &QAbstractButton::clicked, this, &C::peakveilCheckBoxChanged);
    S::SafeConnect(ui->gainLockCheckBox, &QAbstractButton::clicked, this, &C::gainLockedCheckBoxChanged);
    S::SafeConnect(ui->phantomPowerCheckBox, &QAbstractButton::clicked, this, &C::phantomPowerCheckBoxChanged);
    // The three buttons share one slot that asks sender() which was clicked, so the receiver must
    // stay the controller and the slot must be reached by the signal and not by a plain call.
    for (QAbstractButton* radio : {static_cast<QAbstractButton*>(ui->xlrLowcutOff),
                                   static_cast<QAbstractButton*>(ui->xlrLowcut80),
                                   static_cast<QAbstractButton*>(ui->xlrLowcut120)})
        S::SafeConnect(radio, &QAbstractButton::clicked, this, &C::xlrLowcutRadioButtonChanged);
    S::SafeConnect(ui->lowImpedanceModeCheckBox, &QAbstractButton::clicked, this, &C::xlrLowImpedanceModeChanged);
    S::SafeConnect(ui->peakveilIndicatorCheckBox, &QAbstractButton::clicked, this,
                   &C::xlrShowPeakveilIndicatorChanged);
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(ui->xlrGainReductionColorButton),
                                    static_cast<QAbstractButton*>(ui->xlrGeneralColorButton),
                                    static_cast<QAbstractButton*>(ui->xlrMuteColorButton)})
        S::SafeConnect(button, &QAbstractButton::clicked, this, &C::emitLedColorButtonClicked);
    S::SafeConnect(ui->saveSettingsButton, &QAbstractButton::clicked, this, &C::saveSettingsButtonClicked);
}

// Connecting does not look for an earlier link of the same type. Callers therefore disconnect
// first; connecting twice would leave two live links with just the newer one in mConnections, and
// the handler would run twice per choice.
void NVTSMicSettingsViewController::setConnection(ConnectionType type, bool connect)
{
    if (!connect) {
        const auto found = mConnections.find(type);
        // Disconnecting a type that is not connected does nothing, so the update methods can call
        // this before any link exists.
        if (found == mConnections.end())
            return;
        QObject::disconnect(found->second);
        mConnections.erase(found);
        return;
    }
    QMetaObject::Connection connection;
    if (type == LedDirectionPopup)
        connection = NVQTSafeConnect::SafeConnect(ui->ledDirectionPopup, &NQUMenuButton::activated, this,
                                                  &NVTSMicSettingsViewController::ledFlippedPopupChanged,
                                                  Qt::QueuedConnection);
    else if (type == DialFunctionPopup)
        connection = NVQTSafeConnect::SafeConnect(ui->dialFunctionPopup, &NQUMenuButton::activated, this,
                                                  &NVTSMicSettingsViewController::dialFunctionPopupChanged,
                                                  Qt::QueuedConnection);
    // A failed connect is not stored, so the entries in the map are connections that were made.
    if (connection)
        mConnections[type] = connection;
}

// Without a preferences object the answer is false, which gives the full behaviour with the remove
// button and availability handling.
bool NVTSMicSettingsViewController::runningLight() const
{
    const NVTSPreferences* preferences = NVTSPreferences::GetInstance();
    return preferences && preferences->runningTessaroLight();
}

// ---- refresh ----

void NVTSMicSettingsViewController::updateUI()
{
    updateFirmwareUpdateUI();

    setPolarizationUIHidden(!microphoneSupportsFeature(names::kMicrophonePolarization));
    setDialFunctionUIHidden(!microphoneSupportsFeature(names::kMicrophoneDialFunction));
    setLedDirectionUIHidden(!microphoneSupportsFeature(names::kMicrophoneLedFlipped));
    setGainLockUIHidden(!microphoneSupportsFeature(names::kMicrophoneGainLock));
    setPhantomPowerUIHidden(!microphoneSupportsFeature(names::kMicrophonePhantomPower));
    setLowCutUIHidden(!microphoneSupportsFeature(names::kMicrophoneLowCut));
    setPeakveilUIHidden(!microphoneSupportsFeature(names::kMicrophonePeakveil));
    // Has to come after setLowCutUIHidden. Where the device has the plain low-cut feature, this
    // call decides again whether the check box shows, depending on the radio buttons.
    setXLRLowCutUIHidden(!microphoneSupportsFeature(names::kXLRLowCutType));
    setGainIndicatorUIHidden(!shouldShowGainIndicator());
    // The button is for devices that can save, but not without artifacts. A device that can do
    // both is saved on close instead: true and not true gives false, negated to hidden.
    setSaveSettingsUIHidden(!(microphoneCanSaveSettings() && !microphoneCanSaveSettingsWithoutArtifacts()));
    ui->lowImpedanceModeCheckBox->setHidden(!microphoneSupportsFeature(names::kXLRHeadphoneImpedance));
    ui->peakveilIndicatorCheckBox->setHidden(!microphoneSupportsFeature(names::kXLRGainReductionLED));
    setColorUIHidden(!microphoneSupportsFeature(names::kXLRGainReductionColor),
                     !microphoneSupportsFeature(names::kXLRGeneralColor),
                     !microphoneSupportsFeature(names::kXLRMuteColor));
    setLedBrightnessUIHidden(!microphoneSupportsFeature(names::kMicrophoneLEDBrightness));
    setDirectMonitorHidden(!microphoneSupportsFeature(names::kMicrophoneDirectMonitorVolume));

    updateNameTextField();
    updateGainSlider();
    updateVolumeSlider();
    updateDirectMonitorVolumeSlider();
    updatePolarizationSlider();
    updateLowcutCheckBox();
    updatePeakveilCheckBox();
    updateGainLockedCheckBox();
    updateLedFlippedPopup();
    updateDialFunctionPopup();
    updatePhantomPowerCheckBox();
    updateXLRLowcutRadioButtons();
    setSampleRateUIHidden(!microphoneSupportsSampleRateChange(nullptr));
    updateXLRLowImpedanceModeCheckBox();
    updateXLRShowPeakveilIndicatorCheckBox();
    updateXLRGeneralColorButton();
    updateXLRMuteColorButton();
    updateXLRGainReductionColorButton();
    updateLedBrightness();

    // The light variant leaves the enabled states as the update methods set them.
    if (!runningLight()) {
        if (mInputConfiguration && mInputConfiguration->GetIsAvailable()) {
            // findChildren is recursive, so this enables every descendant, including the indicator
            // box that its own update may have disabled. That is why its enabled state is set
            // again right after.
            setWidgetsEnabled(mView->findChildren<QWidget*>(), true);
            // The indicator option stays tied to Peakveil.
            ui->peakveilIndicatorCheckBox->setEnabled(peakveil());
        } else
            NVTSWidget::disableAllChildrenExcept(mView, {ui->removeButton});
    }
    // Comes last because the label column is measured from the labels that are still visible after
    // the feature checks.
    setupSectionLayouts();
}

// The field holds the display name, while the placeholder holds the input's GetName, which shows
// when the user empties the field. Without an input the placeholder alone is cleared and the text
// is left as it was.
void NVTSMicSettingsViewController::updateNameTextField()
{
    if (!mInputConfiguration) {
        ui->nameTextField->setPlaceholderText(QString());
        return;
    }
    ui->nameTextField->setText(name());
    ui->nameTextField->setCursorPosition(0);  // the start of a long name shows
    ui->nameTextField->setPlaceholderText(QString::fromStdString(mInputConfiguration->GetName()));
}

// The position comes from the record and the decibel figure from the feature object, so both have
// to be refreshed together.
void NVTSMicSettingsViewController::updateGainSlider()
{
    ui->sliderGain->setValue(gain());
    updateGainSliderDecibels();
}

void NVTSMicSettingsViewController::updateVolumeSlider()
{
    ui->sliderVolume->setValue(volume());
    updateVolumeSliderDecibels();
}

void NVTSMicSettingsViewController::updateDirectMonitorVolumeSlider()
{
    ui->sliderDirectMonitorVolume->setValue(directMonitorVolume());
}

void NVTSMicSettingsViewController::updatePolarizationSlider() { ui->polarizationSlider->setValue(polarization()); }
void NVTSMicSettingsViewController::updateLowcutCheckBox() { ui->lowcutCheckBox->setChecked(lowcut()); }
void NVTSMicSettingsViewController::updatePeakveilCheckBox() { ui->peakveilCheckBox->setChecked(peakveil()); }
void NVTSMicSettingsViewController::updateGainLockedCheckBox() { ui->gainLockCheckBox->setChecked(gainLocked()); }
void NVTSMicSettingsViewController::updatePhantomPowerCheckBox()
{
    ui->phantomPowerCheckBox->setChecked(phantomPower());
}

// The link is cut around the change, so a signal raised by setSelectedIndex does not reach
// ledFlippedPopupChanged and save the value that was just read. The new link is made after the
// index is set.
void NVTSMicSettingsViewController::updateLedFlippedPopup()
{
    setConnection(LedDirectionPopup, false);
    ui->ledDirectionPopup->setSelectedIndex(ledFlipped() ? 1 : 0);
    setConnection(LedDirectionPopup, true);
}

void NVTSMicSettingsViewController::updateDialFunctionPopup()
{
    setConnection(DialFunctionPopup, false);
    // Looks the entry up by its data: 1 gives index 0, Input Gain, and 2 gives index 1, Output
    // Volume. The 0 returned without a record matches no entry, and the negative result falls back
    // to index 0.
    const int index = ui->dialFunctionPopup->findData(dialFunction());
    ui->dialFunctionPopup->setSelectedIndex(index < 0 ? 0 : index);
    setConnection(DialFunctionPopup, true);
}

// The list order mirrors the stored type: 0 is off, 1 is the 80 button and 2 the 120 button. Type
// 2 unchecks the first two and checks the third; a type outside 0 to 2 leaves all three unchecked.
void NVTSMicSettingsViewController::updateXLRLowcutRadioButtons()
{
    const int type = xlrLowcut();
    // Exclusive buttons cannot all be unchecked while exclusive.
    const QList<NQURadioButton*> buttons = {ui->xlrLowcutOff, ui->xlrLowcut80, ui->xlrLowcut120};
    for (NQURadioButton* button : buttons)
        button->setAutoExclusive(false);
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setChecked(i == type);
    // Exclusivity is restored once all states are set, so that the user's next click again
    // unchecks the other buttons.
    for (NQURadioButton* button : buttons)
        button->setAutoExclusive(true);
}

void NVTSMicSettingsViewController::updateSampleRate() { setSampleRateUIHidden(!microphoneSupportsSampleRateChange(nullptr)); }

void NVTSMicSettingsViewController::updateXLRLowImpedanceModeCheckBox()
{
    ui->lowImpedanceModeCheckBox->setChecked(xlrLowImpedanceMode());
}

void NVTSMicSettingsViewController::updateXLRShowPeakveilIndicatorCheckBox()
{
    ui->peakveilIndicatorCheckBox->setChecked(xlrShowPeakveilIndicator());
    // The indicator belongs to Peakveil, so it can be changed just while Peakveil is on. Its
    // checked state is still shown when disabled.
    ui->peakveilIndicatorCheckBox->setEnabled(peakveil());
}

void NVTSMicSettingsViewController::updateXLRGeneralColorButton() { ui->xlrGeneralColorButton->setColor(xlrGeneralColor()); }
void NVTSMicSettingsViewController::updateXLRMuteColorButton() { ui->xlrMuteColorButton->setColor(xlrMuteColor()); }
void NVTSMicSettingsViewController::updateXLRGainReductionColorButton()
{
    ui->xlrGainReductionColorButton->setColor(xlrGainReductionColor());
}
void NVTSMicSettingsViewController::updateLedBrightness() { ui->sliderLedBrightness->setValue(ledBrightness()); }

// Shows the update button when newer firmware exists or the control key is held, and hides it for
// a legacy device in either case. With the key held and no newer version the button appears with
// an empty label beside it.
void NVTSMicSettingsViewController::updateFirmwareUpdateUI()
{
    const auto features = getMicrophoneFeatures();
    if (!mView || !mConfigurationManager || !mInputConfiguration || !features)
        return;
    std::string current, latest;
    // Besides its result, the call fills current and latest. The installed version is shown at the
    // end whether or not an update is offered, with a dash when it is empty.
    const bool available = features->IsFirmwareUpdateAvailable(inputIdentifier(), current, latest);
    const bool control = NVTSWidget::controlKeyPressed();
    const bool legacy = features->IsLegacyDevice(inputIdentifier());
    if (legacy || !(available || control)) {
        setUpdateButtonHidden(true);
        ui->labelLatestFirmware->setText(QString());
    } else {
        setUpdateButtonHidden(false);
        ui->labelLatestFirmware->setText(
            available ? QStringLiteral("(") + QString::fromStdString(latest) +
                            QCoreApplication::translate("MicSettingsView", " now available)")
                      : QString());
    }
    setFirmware(current.empty() ? QStringLiteral("-") : QString::fromStdString(current));
}

void NVTSMicSettingsViewController::updateGainSliderDecibels()
{
    const int decibels = gainInDecibels();
    // INT_MAX is the sign from gainInDecibels that there is no feature object or input to ask. The
    // figure is then cleared, so the huge number is not shown as a level.
    if (decibels == INT_MAX)
        NVTSSlider::clearSliderDecibels(ui->sliderGain);
    else
        NVTSSlider::setSliderDecibels(ui->sliderGain, decibels);
}

void NVTSMicSettingsViewController::updateVolumeSliderDecibels()
{
    const int decibels = volumeInDecibels();
    if (decibels == INT_MAX)
        NVTSSlider::clearSliderDecibels(ui->sliderVolume);
    else
        NVTSSlider::setSliderDecibels(ui->sliderVolume, decibels);
}

// Blocks a second save while the firmware is writing its flash. It is called for the
// kFirmwareIsWritingFlash key, so the button follows the flag both ways; without a record it keeps
// its state.
void NVTSMicSettingsViewController::updateSaveToHardwareButton()
{
    if (const auto settings = editableSettings())
        ui->saveSettingsButton->setEnabled(!settings->mFirmwareIsWritingFlash);
}

// Takes one reading per call, so the caller sets the pace of the meter. Both levels start at 0.0,
// which gives a defined value if the manager writes nothing.
void NVTSMicSettingsViewController::updateLevelMeter()
{
    if (!mInputConfiguration || !mConfigurationManager)
        return;
    double left = 0.0;
    double right = 0.0;
    mConfigurationManager->GetCurrentSoundLevel(inputIdentifier(), left, right);
    ui->levelmeter->setLevelLeft(left);
    ui->levelmeter->setLevelRight(right);
}

// Maps a property key to the update method for its control, so a device-side change refreshes that
// control alone. Visibility is not decided again here; that needs updateUI. A new hardware
// property needs a row in the table, otherwise it ends in the error log.
void NVTSMicSettingsViewController::hardwareDidChangeForKey(const std::string& key)
{
    using Update = void (NVTSMicSettingsViewController::*)();
    // Built on the first call and shared by all controllers, which works because it holds method
    // pointers and no object; the object is supplied at the call.
    static const std::pair<const char*, Update> table[] = {
        {names::kMicrophoneGain, &NVTSMicSettingsViewController::updateGainSlider},
        {names::kMicrophoneOutputVolume, &NVTSMicSettingsViewController::updateVolumeSlider},
        {names::kMicrophoneDirectMonitorVolume, &NVTSMicSettingsViewController::updateDirectMonitorVolumeSlider},
        {names::kMicrophonePolarization, &NVTSMicSettingsViewController::updatePolarizationSlider},
        {names::kMicrophoneLowCut, &NVTSMicSettingsViewController::updateLowcutCheckBox},
        {names::kMicrophonePeakveil, &NVTSMicSettingsViewController::updatePeakveilCheckBox},
        {names::kMicrophoneGainLock, &NVTSMicSettingsViewController::updateGainLockedCheckBox},
        {names::kMicrophoneLedFlipped, &NVTSMicSettingsViewController::updateLedFlippedPopup},
        {names::kMicrophoneDialFunction, &NVTSMicSettingsViewController::updateDialFunctionPopup},
        {names::kMicrophonePhantomPower, &NVTSMicSettingsViewController::updatePhantomPowerCheckBox},
        {names::kXLRLowCutType, &NVTSMicSettingsViewController::updateXLRLowcutRadioButtons},
        {names::kXLRHeadphoneImpedance, &NVTSMicSettingsViewController::updateXLRLowImpedanceModeCheckBox},
        {names::kXLRGainReductionLED, &NVTSMicSettingsViewController::updateXLRShowPeakveilIndicatorCheckBox},
        {names::kXLRGainReductionColor, &NVTSMicSettingsViewController::updateXLRGainReductionColorButton},
        {names::kXLRGeneralColor, &NVTSMicSettingsViewController::updateXLRGeneralColorButton},
        {names::kXLRMuteColor, &NVTSMicSettingsViewController::updateXLRMuteColorButton},
        {names::kMicrophoneLEDBrightness, &NVTSMicSettingsViewController::updateLedBrightness},
        {names::kFirmwareIsWritingFlash, &NVTSMicSettingsViewController::updateSaveToHardwareButton},
    };
    for (const auto& [name, update] : table)
        if (key == name) {
            (this->*update)();
            return;
        }
    NPL_ERR("hardware did change for unhandled key: %s\n", key.c_str());
}

// ---- visibility ----

void NVTSMicSettingsViewController::setWidgetsHidden(const QList<QWidget*>& widgets, bool hidden)
{
    for (QWidget* widget : widgets)
        if (widget)
            widget->setHidden(hidden);
}

void NVTSMicSettingsViewController::setWidgetsEnabled(const QList<QWidget*>& widgets, bool enabled)
{
    for (QWidget* widget : widgets)
        if (widget)
            widget->setEnabled(enabled);
}

void NVTSMicSettingsViewController::setPolarizationUIHidden(bool hidden)
{
    setWidgetsHidden({ui->polarizationLabel, ui->polarizationSlider, ui->polarizationWidget}, hidden);
}
void NVTSMicSettingsViewController::setDialFunctionUIHidden(bool hidden)
{
    setWidgetsHidden({ui->dialFunctionLabel, ui->dialFunctionPopup}, hidden);
}
void NVTSMicSettingsViewController::setLedDirectionUIHidden(bool hidden)
{
    setWidgetsHidden({ui->ledDirectionLabel, ui->ledDirectionPopup}, hidden);
}
void NVTSMicSettingsViewController::setGainLockUIHidden(bool hidden)
{
    setWidgetsHidden({ui->gainLockLabel, ui->gainLockCheckBox}, hidden);
}
void NVTSMicSettingsViewController::setPhantomPowerUIHidden(bool hidden)
{
    setWidgetsHidden({ui->phantomPowerLabel, ui->phantomPowerCheckBox}, hidden);
}
void NVTSMicSettingsViewController::setLowCutUIHidden(bool hidden)
{
    setWidgetsHidden({ui->lowcutLabel, ui->lowcutCheckBox}, hidden);
}
void NVTSMicSettingsViewController::setPeakveilUIHidden(bool hidden)
{
    setWidgetsHidden({ui->peakveilLabel, ui->peakveilCheckBox}, hidden);
}
// For a device with the plain low-cut feature, hidden == false hides the check box and hidden ==
// true shows it. Without that feature the check box is left as setLowCutUIHidden set it.
void NVTSMicSettingsViewController::setXLRLowCutUIHidden(bool hidden)
{
    setWidgetsHidden({ui->xlrLowcutLabel, ui->xlrLowcutWidget}, hidden);
    // One low-cut control at a time: the radio buttons replace the check box.
    if (microphoneSupportsFeature(names::kMicrophoneLowCut))
        setLowCutUIHidden(!hidden);
}
void NVTSMicSettingsViewController::setGainIndicatorUIHidden(bool hidden) { ui->gainIndicator->setHidden(hidden); }
void NVTSMicSettingsViewController::setSaveSettingsUIHidden(bool hidden) { ui->saveSettingsButton->setHidden(hidden); }
void NVTSMicSettingsViewController::setLedBrightnessUIHidden(bool hidden)
{
    setWidgetsHidden({ui->ledBrightnessLabel, ui->sliderLedBrightness}, hidden);
}
void NVTSMicSettingsViewController::setDirectMonitorHidden(bool hidden)
{
    setWidgetsHidden({ui->micPCLabel, ui->sliderDirectMonitorVolume, ui->labelDirectMonitorVolumeLeft,
                      ui->labelDirectMonitorVolumeRight},
                     hidden);
}
void NVTSMicSettingsViewController::setSampleRateUIHidden(bool hidden)
{
    setWidgetsHidden({ui->sampleRateLabel, ui->sampleRatePopup}, hidden);
}
void NVTSMicSettingsViewController::setUpdateButtonHidden(bool hidden) { ui->firmwareUpdateWidget->setHidden(hidden); }
void NVTSMicSettingsViewController::setRemoveButtonUIHidden(bool hidden) { ui->removeButton->setHidden(hidden); }

// Each colour row hides on its own, and the whole section goes when all three are hidden. With
// just the mute colour supported, the arguments true, true, false remove two rows and keep the
// section. Keeping it also shows its body, so showInPopover calls updateSectionVisibility
// afterwards to fold it again if it was stored closed.
void NVTSMicSettingsViewController::setColorUIHidden(bool gainReductionHidden, bool generalHidden, bool muteHidden)
{
    setWidgetsHidden({ui->gainReductionColorLabel, ui->xlrGainReductionColorButton}, gainReductionHidden);
    setWidgetsHidden({ui->generalColorLabel, ui->xlrGeneralColorButton}, generalHidden);
    setWidgetsHidden({ui->muteColorLabel, ui->xlrMuteColorButton}, muteHidden);
    setWidgetsHidden({ui->colorsSectionCheckbox, ui->colorsSectionWidget},
                     gainReductionHidden && generalHidden && muteHidden);
}

// Gives the sections one common width for the label column, so the controls line up from section
// to section. The width is the widest visible label, but at least 40: hints of 55 and 120 give
// 120, and a single hint of 30 gives 40.
void NVTSMicSettingsViewController::setupSectionLayouts()
{
    int width = 40;
    for (QLabel* label : {ui->micSectionNameLabel, ui->firmwareUpdateLabel, ui->sampleRateLabel, ui->dialFunctionLabel,
                          ui->ledDirectionLabel, ui->gainReductionColorLabel, ui->inputLevelLabel, ui->gainLabel,
                          ui->polarizationLabel, ui->outputVolumeLabel, ui->micPCLabel, ui->generalColorLabel,
                          ui->muteColorLabel}) {
        // isHidden asks about the label itself, so a label in a folded section still counts and
        // the column does not jump when the section opens. Labels hidden for a missing feature do
        // not widen the column.
        if (label->isHidden() || !label->sizeHint().isValid())
            continue;
        label->setMinimumHeight(26);
        width = std::max(width, label->sizeHint().width());
    }
    for (NVTSCollapseCheckbox* box : *mSectionCheckboxes) {
        auto* grid = box->sectionView ? qobject_cast<QGridLayout*>(box->sectionView->layout()) : nullptr;
        // The colour section has a grid of its own and is left out of the alignment.
        if (grid && grid != ui->colorSectionGridLayout)
            setupSectionLayout(grid, width);
    }
}

// Column 0 gets the shared label width, and column 1 takes the space that is left.
void NVTSMicSettingsViewController::setupSectionLayout(QGridLayout* layout, int width)
{
    if (!layout)
        return;
    layout->setColumnMinimumWidth(0, width);
    layout->setColumnStretch(1, 1);
}

// ---- feature queries ----

std::shared_ptr<NVTSMicrophoneFeatures> NVTSMicSettingsViewController::getMicrophoneFeatures() const
{
    return mConfigurationManager ? mConfigurationManager->mMicrophoneFeatures : nullptr;
}

// The same property keys serve here as feature names and in hardwareDidChangeForKey as change
// notices, so a control is shown and refreshed under one key.
bool NVTSMicSettingsViewController::microphoneSupportsFeature(const std::string& propertyKey) const
{
    const auto features = getMicrophoneFeatures();
    return features && mInputConfiguration && features->HasFeatureForProperty(inputIdentifier(), propertyKey);
}

bool NVTSMicSettingsViewController::shouldShowGainIndicator() const
{
    const auto features = getMicrophoneFeatures();
    return features && mInputConfiguration && features->ShouldShowGainIndicatorForDevice(inputIdentifier());
}

// Together with the next query this picks one of two ways to save: the button when saving causes
// artifacts, or saveSettingsOnClose when it does not.
bool NVTSMicSettingsViewController::microphoneCanSaveSettings() const
{
    const auto features = getMicrophoneFeatures();
    return features && mInputConfiguration && features->DeviceCanSaveSettings(inputIdentifier());
}

bool NVTSMicSettingsViewController::microphoneCanSaveSettingsWithoutArtifacts() const
{
    const auto features = getMicrophoneFeatures();
    return features && mInputConfiguration && features->DeviceCanSaveSettingsWithoutArtifacts(inputIdentifier());
}

// When rates is given it receives the supported list even if the answer is false; it stays
// untouched without features or an input. True needs a real choice, Windows and a held control
// key, so a device with a single rate gives false.
bool NVTSMicSettingsViewController::microphoneSupportsSampleRateChange(std::vector<unsigned int>* rates) const
{
    const auto features = getMicrophoneFeatures();
    if (!features || !mInputConfiguration)
        return false;
    const std::vector<int> supported = features->GetSupportedSampleRates(inputIdentifier());
    if (rates)
        rates->assign(supported.begin(), supported.end());
    return supported.size() >= 2 && NVTSEngineConfigurationManager::IsRunningOnWindows() &&
           NVTSWidget::controlKeyPressed();
}

// ---- the record ----

std::string NVTSMicSettingsViewController::inputIdentifier() const
{
    return mInputConfiguration ? mInputConfiguration->GetIdentifier() : std::string();
}

// Null without an input, and possibly null with one, so each getter tests the result and supplies
// its own default.
std::shared_ptr<NVTSMicrophoneSettings> NVTSMicSettingsViewController::editableSettings() const
{
    return mInputConfiguration ? mInputConfiguration->GetMicrophoneSettings() : nullptr;
}

std::shared_ptr<NVTSMicrophoneSettings> NVTSMicSettingsViewController::microphoneSettings() const
{
    return editableSettings();
}

// Hands the whole record to the manager. markChanged is true for user edits and false for saves
// that add nothing to write back. The flag is set before the manager is called, so it stays set
// whatever the call returns, while a missing manager, input or record returns false and leaves the
// flag alone.
bool NVTSMicSettingsViewController::saveMicrophoneSettings(std::shared_ptr<NVTSMicrophoneSettings> settings,
                                                           bool markChanged)
{
    if (!mConfigurationManager || !mInputConfiguration || !settings)
        return false;
    if (markChanged)
        mSettingsChanged = true;
    return mConfigurationManager->SetMicrophoneSettingsForInput(inputIdentifier(), std::move(settings));
}

namespace {
// The common path of the record setters: fetch the record, apply the edit, save it marked as
// changed. Without a record nothing is edited or marked. It calls the controller from outside the
// class, so the two methods it uses have to remain accessible.
template <typename Edit>
void EditAndSave(NVTSMicSettingsViewController& controller, Edit edit)
{
    auto settings = controller.microphoneSettings();
    if (!settings)
        return;
    edit(*settings);
    controller.saveMicrophoneSettings(settings, true);
}
// The sliders work in int and the record in double, so setters convert with ToEngine and getters
// with FromEngine. Writing a raw slider value into the record would mix the two scales.
double ToEngine(int value) { return NVTSValueConverter::convertToEngineValue(value, false); }
int FromEngine(double value) { return NVTSValueConverter::convertFromEngineValue(value, false); }
}  // namespace

// Also switches the dial to 1, the value of the Input Gain entry, in the same save. Gain and dial
// function thus reach the manager together; setVolume does the same with 2 for Output Volume.
void NVTSMicSettingsViewController::setGain(int value)
{
    EditAndSave(*this, [value](NVTSMicrophoneSettings& s) {
        s.mGain = ToEngine(value);
        s.mDialFunction = 1;
    });
}
void NVTSMicSettingsViewController::setVolume(int value)
{
    EditAndSave(*this, [value](NVTSMicrophoneSettings& s) {
        s.mOutputVolume = ToEngine(value);
        s.mDialFunction = 2;
    });
}
void NVTSMicSettingsViewController::setPolarization(int value)
{
    EditAndSave(*this, [value](NVTSMicrophoneSettings& s) { s.mPolarization = ToEngine(value); });
}
// The brightness is stored as given, without the engine conversion used for the other sliders, and
// ledBrightness reads it back the same way.
void NVTSMicSettingsViewController::setLedBrightness(unsigned char value)
{
    EditAndSave(*this, [value](NVTSMicrophoneSettings& s) { s.mLedBrightness = value; });
}
void NVTSMicSettingsViewController::setLowcut(bool on)
{
    EditAndSave(*this, [on](NVTSMicrophoneSettings& s) { s.mLowCut = on; });
}
void NVTSMicSettingsViewController::setPeakveil(bool on)
{
    EditAndSave(*this, [on](NVTSMicrophoneSettings& s) { s.mPeakveil = on; });
}
void NVTSMicSettingsViewController::setGainLocked(bool on)
{
    EditAndSave(*this, [on](NVTSMicrophoneSettings& s) { s.mGainLock = on; });
}
void NVTSMicSettingsViewController::setLedFlipped(bool on)
{
    EditAndSave(*this, [on](NVTSMicrophoneSettings& s) { s.mLedFlipped = on; });
}
void NVTSMicSettingsViewController::setDialFunction(int function)
{
    EditAndSave(*this, [function](NVTSMicrophoneSettings& s) { s.mDialFunction = function; });
}
void NVTSMicSettingsViewController::setPhantomPower(bool on)
{
    EditAndSave(*this, [on](NVTSMicrophoneSettings& s) { s.mPhantomPower = on; });
}
void NVTSMicSettingsViewController::setXLRLowcut(int type)
{
    // The cast makes one test cover both ends: -1 becomes a very large unsigned number and is
    // rejected just like 3, while 0, 1 and 2 pass.
    if (unsigned(type) > 2u) {
        NPL_ERR("Invalid XLR lowcut type %d", type);
        return;
    }
    EditAndSave(*this, [type](NVTSMicrophoneSettings& s) { s.mXLRLowCutType = type; });
}
void NVTSMicSettingsViewController::setXLRLowImpedanceMode(bool on)
{
    EditAndSave(*this, [on](NVTSMicrophoneSettings& s) { s.mHeadphoneLowImpedance = on; });
}
void NVTSMicSettingsViewController::setXLRShowPeakveilIndicator(bool on)
{
    EditAndSave(*this, [on](NVTSMicrophoneSettings& s) { s.mGainReductionLED = on; });
}
// An invalid colour leaves the record and the changed flag as they are, so no black is stored by
// accident. The mute and gain reduction setters follow the same rule.
void NVTSMicSettingsViewController::setXLRGeneralColor(const QColor& color)
{
    if (color.isValid())
        EditAndSave(*this, [&color](NVTSMicrophoneSettings& s) { StoreColor(s.mGeneralColor, color); });
}
void NVTSMicSettingsViewController::setXLRMuteColor(const QColor& color)
{
    if (color.isValid())
        EditAndSave(*this, [&color](NVTSMicrophoneSettings& s) { StoreColor(s.mMuteColor, color); });
}
void NVTSMicSettingsViewController::setXlrGainReductionColor(const QColor& color)
{
    if (color.isValid())
        EditAndSave(*this, [&color](NVTSMicrophoneSettings& s) { StoreColor(s.mGainReductionColor, color); });
}

// Returns the slider position for the recorded gain, and 0 without a record. The level getters
// below work alike.
int NVTSMicSettingsViewController::gain() const
{
    const auto s = editableSettings();
    return s ? FromEngine(s->mGain) : 0;
}
int NVTSMicSettingsViewController::volume() const
{
    const auto s = editableSettings();
    return s ? FromEngine(s->mOutputVolume) : 0;
}
int NVTSMicSettingsViewController::directMonitorVolume() const
{
    const auto s = editableSettings();
    return s ? FromEngine(s->mDirectMonitorVolume) : 0;
}
int NVTSMicSettingsViewController::polarization() const
{
    const auto s = editableSettings();
    return s ? FromEngine(s->mPolarization) : 0;
}
unsigned char NVTSMicSettingsViewController::ledBrightness() const
{
    const auto s = editableSettings();
    return s ? s->mLedBrightness : 0;
}
// The switches read as off when there is no record.
bool NVTSMicSettingsViewController::lowcut() const
{
    const auto s = editableSettings();
    return s && s->mLowCut;
}
bool NVTSMicSettingsViewController::peakveil() const
{
    const auto s = editableSettings();
    return s && s->mPeakveil;
}
bool NVTSMicSettingsViewController::gainLocked() const
{
    const auto s = editableSettings();
    return s && s->mGainLock;
}
bool NVTSMicSettingsViewController::ledFlipped() const
{
    const auto s = editableSettings();
    return s && s->mLedFlipped;
}
bool NVTSMicSettingsViewController::phantomPower() const
{
    const auto s = editableSettings();
    return s && s->mPhantomPower;
}
bool NVTSMicSettingsViewController::xlrLowImpedanceMode() const
{
    const auto s = editableSettings();
    return s && s->mHeadphoneLowImpedance;
}
bool NVTSMicSettingsViewController::xlrShowPeakveilIndicator() const
{
    const auto s = editableSettings();
    return s && s->mGainReductionLED;
}
// The 0 returned without a record is not the value of any popup entry; updateDialFunctionPopup
// turns it into the first one.
int NVTSMicSettingsViewController::dialFunction() const
{
    const auto s = editableSettings();
    return s ? s->mDialFunction : 0;
}
// Without a record the type is 1, so the 80 button is the one selected and not the off button.
int NVTSMicSettingsViewController::xlrLowcut() const
{
    const auto s = editableSettings();
    return s ? s->mXLRLowCutType : 1;
}
QColor NVTSMicSettingsViewController::xlrGeneralColor() const
{
    const auto s = editableSettings();
    return s ? ColorOrDefault(s->mGeneralColor, Qt::white) : QColor(Qt::white);
}
// Red stands in for a missing or invalid mute colour, where the other two colours use white.
QColor NVTSMicSettingsViewController::xlrMuteColor() const
{
    const auto s = editableSettings();
    return s ? ColorOrDefault(s->mMuteColor, Qt::red) : QColor(Qt::red);
}
QColor NVTSMicSettingsViewController::xlrGainReductionColor() const
{
    const auto s = editableSettings();
    return s ? ColorOrDefault(s->mGainReductionColor, Qt::white) : QColor(Qt::white);
}

QString NVTSMicSettingsViewController::name() const
{
    return mInputConfiguration ? QString::fromStdString(mInputConfiguration->GetDisplayName()) : QString();
}

// The name goes to the manager first, then the record is saved, and listeners are told last, so
// they find the new name already passed on. The save is not marked as changed, so renaming alone
// does not cause a write to the device on close. Without a record nothing happens and no signal is
// sent.
void NVTSMicSettingsViewController::setName(const QString& text)
{
    auto settings = editableSettings();
    if (!settings)
        return;
    if (mConfigurationManager)
        mConfigurationManager->SetInputNodeUserProvidedName(inputIdentifier(), text.toStdString());
    saveMicrophoneSettings(settings, false);
    Q_EMIT displayNameChanged(text);
}

// Asks the feature object and not the record, so the figure is the one reported for the device.
// INT_MAX means that there was nothing to ask.
int NVTSMicSettingsViewController::gainInDecibels() const
{
    const auto features = getMicrophoneFeatures();
    return features && mInputConfiguration ? features->GetInputGainDB(inputIdentifier()) : INT_MAX;
}

int NVTSMicSettingsViewController::volumeInDecibels() const
{
    const auto features = getMicrophoneFeatures();
    return features && mInputConfiguration ? features->GetVolumeDB(inputIdentifier()) : INT_MAX;
}

QString NVTSMicSettingsViewController::firmware() const { return ui->firmwareVersionClipboardLabel->text(); }
void NVTSMicSettingsViewController::setFirmware(const QString& text) { ui->firmwareVersionClipboardLabel->setText(text); }

// Null without features or an input, as for getMicrophoneFirmwareVersion below, so callers have to
// test the result.
std::shared_ptr<NVTSFirmwareVersion> NVTSMicSettingsViewController::getLatestFirmwareVersion() const
{
    const auto features = getMicrophoneFeatures();
    return features && mInputConfiguration ? features->GetLatestFirmwareVersionForDevice(inputIdentifier()) : nullptr;
}

std::shared_ptr<NVTSFirmwareVersion> NVTSMicSettingsViewController::getMicrophoneFirmwareVersion() const
{
    const auto features = getMicrophoneFeatures();
    return features && mInputConfiguration ? features->GetFirmwareVersion(inputIdentifier()) : nullptr;
}

// Writes to the device just when the user changed something and saving causes no artifacts; other
// devices need the save button. The last test also proves that the manager exists, since the
// feature object comes from it, so the call at the end needs no check of its own.
void NVTSMicSettingsViewController::saveSettingsOnClose()
{
    auto settings = editableSettings();
    if (!settings || !mSettingsChanged || !microphoneCanSaveSettingsWithoutArtifacts())
        return;
    saveMicrophoneSettings(settings, false);
    mConfigurationManager->PersistCurrentMicrophoneSettingsForInputToDevice(inputIdentifier());
}

// ---- handlers ----

void NVTSMicSettingsViewController::gainSliderChanged(int value)
{
    setGain(value);
    updateGainSliderDecibels();
}

void NVTSMicSettingsViewController::volumeSliderChanged(int value)
{
    setVolume(value);
    updateVolumeSliderDecibels();
}

void NVTSMicSettingsViewController::polarizationSliderChanged(int value) { setPolarization(value); }
// The record holds one byte, so the slider's range has to lie within 0 to 255; the cast would turn
// 256 into 0.
void NVTSMicSettingsViewController::ledBrightnessSliderChanged(int value)
{
    setLedBrightness(static_cast<unsigned char>(value));
}
void NVTSMicSettingsViewController::lowcutCheckBoxChanged(bool on) { setLowcut(on); }
void NVTSMicSettingsViewController::peakveilCheckBoxChanged(bool on)
{
    setPeakveil(on);
    // Switching Peakveil enables or disables the indicator option at once, after the record holds
    // the new state that the update reads.
    updateXLRShowPeakveilIndicatorCheckBox();
}
void NVTSMicSettingsViewController::gainLockedCheckBoxChanged(bool on) { setGainLocked(on); }
void NVTSMicSettingsViewController::ledFlippedPopupChanged(int index) { setLedFlipped(index != 0); }
// Takes the stored value from the entry's data and not from its index: index 1, Output Volume,
// gives 2.
void NVTSMicSettingsViewController::dialFunctionPopupChanged(int index)
{
    setDialFunction(ui->dialFunctionPopup->itemData(index).toInt());
}
void NVTSMicSettingsViewController::phantomPowerCheckBoxChanged(bool on) { setPhantomPower(on); }

// Finds the type from the button that sent the signal, so it must run as a slot. A call without a
// known sender leaves type at -1, which is logged and changes nothing.
void NVTSMicSettingsViewController::xlrLowcutRadioButtonChanged(bool on)
{
    if (!on)
        return;
    const QObject* origin = sender();
    int type = -1;
    if (origin == ui->xlrLowcutOff)
        type = 0;
    else if (origin == ui->xlrLowcut80)
        type = 1;
    else if (origin == ui->xlrLowcut120)
        type = 2;
    if (type < 0) {
        NPL_ERR("Invalid XLR lowcut sender %p", static_cast<const void*>(origin));
        return;
    }
    setXLRLowcut(type);
    // Reads the type back from the record, so the buttons show what is stored and not just what
    // was clicked.
    updateXLRLowcutRadioButtons();
}

void NVTSMicSettingsViewController::xlrLowImpedanceModeChanged(bool on) { setXLRLowImpedanceMode(on); }
void NVTSMicSettingsViewController::xlrShowPeakveilIndicatorChanged(bool on) { setXLRShowPeakveilIndicator(on); }

// The state of the control key goes along with the request, since the button can also be there
// because that key was held when the form was refreshed. The receiver of the signal can tell the
// two cases apart.
void NVTSMicSettingsViewController::updateFirmwareButtonClicked()
{
    if (mInputConfiguration)
        Q_EMIT updateFirmwareClicked(inputIdentifier(), NVTSWidget::controlKeyPressed());
}

// Hands the current record to the manager before asking it to persist, so the device gets what the
// form last stored. It does not look at mSettingsChanged: a click saves even when nothing was
// edited.
void NVTSMicSettingsViewController::saveSettingsButtonClicked()
{
    auto settings = editableSettings();
    if (!settings)
        return;
    saveMicrophoneSettings(settings, false);
    if (mConfigurationManager)
        mConfigurationManager->PersistCurrentMicrophoneSettingsForInputToDevice(inputIdentifier());
}

// One slot serves the three colour buttons and tells the owner which slot was meant; choosing the
// colour and calling the matching setter is left to the owner. The type starts as
// GainReductionColor, so that button needs no branch, and the last test catches a sender that is
// none of the three.
void NVTSMicSettingsViewController::emitLedColorButtonClicked()
{
    const QObject* origin = sender();
    NVTSMicLEDColorType type = GainReductionColor;
    if (origin == ui->xlrGeneralColorButton)
        type = GeneralColor;
    else if (origin == ui->xlrMuteColorButton)
        type = MuteColor;
    else if (origin != ui->xlrGainReductionColorButton)
        dbgCheckAssertion(false, "emitLedColorButtonClicked", __FILE__, __LINE__);
    Q_EMIT ledColorButtonClicked(type);
}

// ---- sections ----

bool NVTSMicSettingsViewController::sectionExpandedByDefault(const QString& section)
{
    return section == NVTSMicSettingSection::general || section == NVTSMicSettingSection::input;
}

// Applies the stored fold states without animation. With input stored as false and nothing else
// stored, input is folded, general opens by default and the remaining sections stay folded.
// Without preferences all sections take their default.
void NVTSMicSettingsViewController::updateSectionVisibility()
{
    const NVTSPreferences* preferences = NVTSPreferences::GetInstance();
    const QMap<QString, bool> stored = preferences ? preferences->GetMicSectionSettings() : QMap<QString, bool>();
    // The links are cut while the boxes are set, since stateChanged would otherwise start an
    // animation and save the half-applied states back to the preferences.
    setSectionCeckboxesConnected(false);
    for (NVTSCollapseCheckbox* box : *mSectionCheckboxes) {
        const bool open = stored.contains(box->sectionName) ? stored.value(box->sectionName)
                                                            : sectionExpandedByDefault(box->sectionName);
        box->setChecked(open);
        // A section whose heading is hidden for a missing feature stays hidden even if it is
        // stored as open.
        if (box->sectionView)
            box->sectionView->setVisible(!box->isHidden() && open);
    }
    adjustSizes();
    setSectionCeckboxesConnected(true);
}

// Old links are dropped in both cases, so connecting twice does not make the handler run twice for
// one click.
void NVTSMicSettingsViewController::setSectionCeckboxesConnected(bool connected)
{
    for (const auto& connection : mSectionConnections)
        QObject::disconnect(connection);
    mSectionConnections.clear();
    if (!connected)
        return;
    for (NVTSCollapseCheckbox* box : *mSectionCheckboxes)
        if (auto c = NVQTSafeConnect::SafeConnect(box, &QCheckBox::stateChanged, this,
                                                  &NVTSMicSettingsViewController::sectionCheckboxStateChanged))
            mSectionConnections.append(c);
}

// The state is 0 for unchecked, so any other value opens the section. The handler needs sender()
// to know which heading was clicked. If the linked widget is not a section view the cast gives
// null, and setSectionVisible does nothing.
void NVTSMicSettingsViewController::sectionCheckboxStateChanged(int inNewState)
{
    auto* box = qobject_cast<NVTSCollapseCheckbox*>(sender());
    if (!box)
        return;
    setSectionVisible(qobject_cast<NVTSMicSettingsSectionView*>(box->sectionView), inNewState != 0, true, true);
    saveSectionSettings();
}

// Collects the states of all headings, hidden ones included, so a section this device lacks is
// recorded too. It runs from stateChanged, when isChecked already gives the new state.
void NVTSMicSettingsViewController::saveSectionSettings()
{
    QMap<QString, bool> sections;
    for (NVTSCollapseCheckbox* box : *mSectionCheckboxes)
        sections.insert(box->sectionName, box->isChecked());
    if (NVTSPreferences* preferences = NVTSPreferences::GetInstance())
        preferences->SetMicSectionSettings(sections);
}

// The content is sized before the frame, so that the popover adjusts to the view's new size.
// Before showInPopover there is no popover and the view alone is adjusted.
void NVTSMicSettingsViewController::adjustSizes()
{
    if (mView)
        mView->adjustSize();
    if (mPopoverView)
        mPopoverView->adjustSize();
}

// Without animation the section switches at once, and adjust decides whether the sizes follow.
// With animation the sizes are adjusted at each step whatever adjust says.
void NVTSMicSettingsViewController::setSectionVisible(NVTSMicSettingsSectionView* section, bool visible,
                                                      bool adjust, bool animated)
{
    if (!section)
        return;
    if (!animated) {
        section->setVisible(visible);
        if (adjust)
            adjustSizes();
        return;
    }
    auto* animation = new QPropertyAnimation(section, "maximumHeight");
    animation->setParent(nullptr);
    animation->setStartValue(0);
    // One animation serves both directions, from 0 to the section's preferred height. For a height
    // of 120, opening runs from 0 to 120 and folding runs backward from 120 to 0, each in 200 ms.
    animation->setEndValue(section->sizeHint().height());
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setDuration(200);
    // A plain widget pointer: the animation may stop while the section is being destroyed.
    QPointer<QWidget> target(section);
    // The section becomes visible on the change from stopped to running, because a hidden section
    // would not show its growing height.
    NVQTSafeConnect::SafeConnect(animation, &QAbstractAnimation::stateChanged, this,
                                 [target](QAbstractAnimation::State now, QAbstractAnimation::State before) {
                                     if (target && now == QAbstractAnimation::Running &&
                                         before == QAbstractAnimation::Stopped)
                                         target->setVisible(true);
                                 });
    // The view and the popover are resized at every step, so the frame follows the section as it
    // moves. The controller is the context object, so these calls end when it is destroyed.
    NVQTSafeConnect::SafeConnect(animation, &QVariantAnimation::valueChanged, this, [this] { adjustSizes(); });
    // When folding, the section is hidden only here, at the end; hiding it at the start would make
    // it vanish without the movement.
    NVQTSafeConnect::SafeConnect(animation, &QAbstractAnimation::finished, this, [target, visible] {
        if (target)
            target->setVisible(visible);
    });
    animation->setDirection(visible ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    // The animation has no parent and deletes itself when it stops, so no pointer to it may be
    // kept.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- showing ----

void NVTSMicSettingsViewController::showInPopover(QWidget* anchor)
{
    mAnchorWidget = anchor;
    if (anchor && anchor->window() && anchor->window()->isHidden()) {
        Q_EMIT popoverClosed();
        NPL_INF("Did not show microphone settings popover because window of arrow target is hidden.");
        return;
    }
    updateUI();
    if (mPopoverView) {
        // A second opening of the same controller: the old frame goes, the content stays.
        mView->setParent(nullptr);
        // The old frame is deleted on a later event-loop turn. The view has to be out of it by
        // then, because a QWidget deletes its children along with itself.
        mPopoverView->deleteLater();
    }
    mPopoverView = new NVTSPopoverView();
    mPopoverView->setContentsWidget(mView);
    mPopoverView->setAnchorPlacements({NQUPopup::Below});
    // Closing the frame is passed on as the controller's own signal, so the owner can watch the
    // controller without knowing which frame is current.
    NVQTSafeConnect::SafeConnect(mPopoverView.data(), &NVTSPopoverView::closed, this,
                                 &NVTSMicSettingsViewController::popoverClosed);
    mPopoverView->present(anchor);
    updateSectionVisibility();
}

// Lends the refreshed view for use without a popover. The controller keeps ownership and deletes
// the view in its destructor, so the caller must not delete it or use it after the controller is
// gone.
QWidget* NVTSMicSettingsViewController::widgetForSystemTray()
{
    updateUI();
    return mView;
}
