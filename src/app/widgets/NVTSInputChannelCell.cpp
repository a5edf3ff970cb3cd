/*
 * Builds one mixer strip for an input group: icon and name, level meter, app icons, two faders
 * with mute buttons, a link toggle and an effects button. A user action runs from a widget signal
 * to a handler, which asks the manager for the change and puts the fader or mute button back if it
 * refuses. SetVolumeForMixerID and SetMuteForMixerID bring in outside changes and keep them from
 * being taken for user input. Widgets must exist before anything else runs, because the accessors
 * and update methods read them through m_form. Popovers are made on demand, held in members that
 * are cleared on close, and closing one saves the mixer configuration.
 */
#include "app/widgets/NVTSInputChannelCell.h"

#include "app-threading/NVTSValueConverter.h"
#include "app/NVTSTranslation.h"
#include "app/controller/NVTSAppIconProvider.h"
#include "app/controller/NVTSPopoverReopener.h"
#include "app/popovers/NVTSInputSettingsViewController.h"
#include "app/popovers/NVTSMicSettingsViewController.h"
#include "app/views/NVTSAudioUnitEditorWindowController.h"
#include "app/views/NVTSEffectsSettingViewController.h"
#include "app/views/NVTSMainWindow.h"
#include "app/widgets/NVTSChannelCellAppIconView.h"
#include "app/widgets/NVTSIconAndTextButton.h"
#include "app/widgets/NVTSImageButton.h"
#include "app/widgets/NVTSInputIconButton.h"
#include "app/widgets/NVTSLevelmeterHStereo.h"
#include "app/widgets/NVTSSlider.h"
#include "app/widgets/NVTSToolTips.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "device-support/NVTSSharedNames.h"
#include "devices/NVTSDeviceObserverAppAudio.h"
#include "devices/NVTSMicrophoneFeatures.h"
#include "mixer-config/file/NVTSConfigurationFileManager.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/model/NVTSMicrophoneSettings.h"
#include "mixer-config/tools/NVTSEngineConfigurationTools.h"
#include "mixer-config/tools/NVTSFilterConfigurationManager.h"
#include "mixing-engine/NVTSPluginParameterCommunication.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTRetinaSupport.h"
#include "qt-core/Components/NVQTSafeConnect.h"
#include "style/StyleCore.h"
#include "style/widgets/Slider.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QPainter>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QMimeData>
#include <QSpacerItem>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <map>

NPL_DBG_MODULE("NVTSInputChannelCell");

namespace names = NVTSSharedNames;

// Refreshes the effects button when an effect of the cell's input is switched or bypassed.
class NVTSInputChannelCellConfigObserver : public NVTSConfigurationObserverInterface {
public:
    // Holds a plain pointer and doesn't own the cell; the cell's destructor has to clear it.
    explicit NVTSInputChannelCellConfigObserver(NVTSInputChannelCell* cell) : mCell(cell) {}
    void didChangeFilterState(const std::string& inputID, const std::string&, bool) override { update(inputID); }
    void didChangeFilterBypassStateForInputAndMixer(const std::string& inputID, const std::string&, bool) override
    {
        update(inputID);
    }

    // Public so that the cell's destructor can set it to null. A notification that still arrives
    // through another reference to the observer then does nothing.
    NVTSInputChannelCell* mCell;

private:
    void update(const std::string& inputID)
    {
        // The manager reports changes for any input, so those whose ID isn't this strip's are
        // dropped here.
        if (mCell && inputID == mCell->identifier())
            mCell->updateEffectsButton();
    }
};

// Plain pointers to the strip's widgets and layouts. The widgets are children of the cell and Qt
// deletes them with it, so deleting a Form frees just the pointers.
struct NVTSInputChannelCell::Form {
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    NVTSInputIconButton* iconButton = nullptr;
    NVTSIconAndTextButton* nameButton = nullptr;
    NVTSLevelmeterHStereo* levelMeter = nullptr;
    NVTSChannelCellAppIconView* AppIconOverview = nullptr;
    QGridLayout* gridLayout = nullptr;
    NQUSlider* localMixVolumeSlider = nullptr;
    NQUSlider* streamMixVolumeSlider = nullptr;
    NVTSImageButton* localMixMuteButton = nullptr;
    NVTSImageButton* volumesLinkedButton = nullptr;
    NVTSImageButton* streamMixMuteButton = nullptr;
    NVTSImageButton* effectsButton = nullptr;

    // Creates the widget tree and must run before any accessor is used, since all pointers are
    // null until then. Engine values, images and signals are added later by setupUI and
    // setupConnections.
    void setupUi(QFrame* cell)
    {
        // A name that has already been set is kept.
        if (cell->objectName().isEmpty())
            cell->setObjectName("InputChannelCell");
        cell->resize(185, 472);
        cell->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        cell->setWindowTitle("Frame");

        verticalLayout = new QVBoxLayout(cell);
        verticalLayout->setObjectName("verticalLayout");
        // Made without a parent; addLayout further down hands it to the vertical layout, which
        // then owns it.
        horizontalLayout = new QHBoxLayout;
        horizontalLayout->setObjectName("horizontalLayout");
        horizontalLayout->setSpacing(2);
        iconButton = new NVTSInputIconButton(cell);
        iconButton->setObjectName("iconButton");
        iconButton->setFixedSize(24, 24);
        horizontalLayout->addWidget(iconButton, 0, Qt::AlignVCenter);
        nameButton = new NVTSIconAndTextButton(cell);
        nameButton->setObjectName("nameButton");
        // Placeholder text; the constructor replaces it through updateNameButton.
        nameButton->setText("PushButton");
        // Stretch 1 against 0 for the icon gives the name all the width left beside the fixed 24
        // pixel icon.
        horizontalLayout->addWidget(nameButton, 1, Qt::AlignVCenter);
        verticalLayout->addLayout(horizontalLayout);

        levelMeter = new NVTSLevelmeterHStereo(cell);
        levelMeter->setObjectName("levelMeter");
        levelMeter->setMinimumHeight(20);
        levelMeter->setMaximumHeight(20);
        verticalLayout->addWidget(levelMeter);

        AppIconOverview = new NVTSChannelCellAppIconView(cell);
        AppIconOverview->setObjectName("AppIconOverview");
        AppIconOverview->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        AppIconOverview->setMinimumHeight(46);
        AppIconOverview->setMaximumHeight(46);
        verticalLayout->addWidget(AppIconOverview);

        gridLayout = new QGridLayout;
        gridLayout->setObjectName("gridLayout");
        gridLayout->setVerticalSpacing(24);
        // Reads the margins first so that just the top one changes and the other three keep the
        // style's values.
        QMargins margins = gridLayout->contentsMargins();
        margins.setTop(20);
        gridLayout->setContentsMargins(margins);
        localMixVolumeSlider = new NQUSlider(cell);
        localMixVolumeSlider->setObjectName("localMixVolumeSlider");
        localMixVolumeSlider->setOrientation(Qt::Vertical);
        // The grid has five columns: 0 and 4 are 15 pixel spacers, 1 holds the local mix, 2 the
        // link button and 3 the stream mix. Row 0 has the faders, row 1 the buttons, row 2 the
        // effects button.
        gridLayout->addWidget(localMixVolumeSlider, 0, 1, Qt::AlignHCenter);
        streamMixVolumeSlider = new NQUSlider(cell);
        streamMixVolumeSlider->setObjectName("streamMixVolumeSlider");
        streamMixVolumeSlider->setOrientation(Qt::Vertical);
        gridLayout->addWidget(streamMixVolumeSlider, 0, 3, Qt::AlignHCenter);
        localMixMuteButton = new NVTSImageButton(cell);
        localMixMuteButton->setObjectName("localMixMuteButton");
        gridLayout->addWidget(localMixMuteButton, 1, 1);
        volumesLinkedButton = new NVTSImageButton(cell);
        volumesLinkedButton->setObjectName("volumesLinkedButton");
        gridLayout->addWidget(volumesLinkedButton, 1, 2);
        streamMixMuteButton = new NVTSImageButton(cell);
        streamMixMuteButton->setObjectName("streamMixMuteButton");
        gridLayout->addWidget(streamMixMuteButton, 1, 3);
        gridLayout->addItem(new QSpacerItem(15, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), 1, 0);
        gridLayout->addItem(new QSpacerItem(15, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), 1, 4);
        effectsButton = new NVTSImageButton(cell);
        effectsButton->setObjectName("effectsButton");
        // Spans columns 1 to 3, which centres the button below both faders.
        gridLayout->addWidget(effectsButton, 2, 1, 1, 3, Qt::AlignHCenter);
        // Extra height goes to the fader row, so the button rows keep their size when the strip
        // grows.
        gridLayout->setRowStretch(0, 1);
        verticalLayout->addLayout(gridLayout);
        // Index 3 is the grid, after the header row (0), the level meter (1) and the app icons
        // (2). Inserting an item above it shifts the index and would stretch the wrong one.
        verticalLayout->setStretch(3, 1);
    }
};

namespace {

using NVTSTranslation::Tr;

// Picks the icon button's style property for a group by its identifier. The result points to a
// constant, so the caller must not free it.
const char* StyleKeyForGroup(const std::string& identifier)
{
    // Built on the first call and reused by all later ones.
    static const std::map<std::string, const char*> keys = {
        {names::kGroupSystem, NVTSInputIconButton::kNVTSPropertyKey_is_system},
        {names::kGroupMusic, NVTSInputIconButton::kNVTSPropertyKey_is_music},
        {names::kGroupBrowser, NVTSInputIconButton::kNVTSPropertyKey_is_browser},
        {names::kGroupVoiceChat, NVTSInputIconButton::kNVTSPropertyKey_is_voicechat},
        {names::kGroupSFX, NVTSInputIconButton::kNVTSPropertyKey_is_sfx},
        {names::kGroupGame, NVTSInputIconButton::kNVTSPropertyKey_is_game},
        {names::kGroupAux1, NVTSInputIconButton::kNVTSPropertyKey_is_aux1},
        {names::kGroupAux2, NVTSInputIconButton::kNVTSPropertyKey_is_aux2},
    };
    const auto found = keys.find(identifier);
    // An identifier outside the table is styled as a microphone, so a new fixed group needs its
    // own entry above.
    return found != keys.end() ? found->second : "nqss-var-is_microphone";
}

}  // namespace

// The base class is initialised before the members, so it reads the identifier from the group
// parameter before that is moved into m_group. A null group gives an empty identifier. The two
// 100s are start entries, which setupInputVolumeSlider overwrites with the real fader values.
NVTSInputChannelCell::NVTSInputChannelCell(std::shared_ptr<NVTSEngineConfigurationManager> manager,
                                           std::shared_ptr<NVTSInputConfigurationGroup> group, QWidget* parent)
    : NVTSChannelListCell(group ? group->GetIdentifier() : std::string(), parent), m_form(new Form),
      m_levelMeterTimer(new QTimer(this)), m_manager(std::move(manager)), m_group(std::move(group)),
      m_lastAcceptedSliderValues{{names::kMixIDMonitor, 100}, {names::kMixIDStream, 100}}
{
    // The order matters: setupUi creates the widgets, setupUI fills them, and the update calls
    // below then work on finished widgets.
    m_form->setupUi(this);
    setupUI();
    setupConnections();

    updateIconButton();
    // An empty name makes updateNameButton take the group's display name.
    updateNameButton(QString());
    // The toggled connection is already live. For a linked group this call emits the signal, and
    // the handler writes the same value back to the group.
    volumesLinkedButton()->setChecked(m_group && m_group->GetVolumesLinked());
    updateDynamicToolTips();
    updateInputVolumeSlider();
    updateEffectsButton();

    armLevelMeterTimer();

    // Registered last, when the widgets that a notification would refresh are in place.
    m_observer = std::make_shared<NVTSInputChannelCellConfigObserver>(this);
    if (m_manager)
        m_manager->addConfigurationObserver(m_observer);
    setAcceptDrops(true);
}

// Tears down in order: popovers first, then the observer and the timer, and m_form last because
// the earlier steps may still lead to code that reads the widgets.
NVTSInputChannelCell::~NVTSInputChannelCell()
{
    // Open popovers end with their strip.
    delete m_inputSettingsController.data();
    // The controllers were created without a parent, so the cell has to delete them itself.
    // Deleting a null pointer does nothing, so closed popovers need no test.
    delete m_micSettingsController.data();
    delete m_effectsController.data();
    if (m_manager)
        m_manager->removeConfigurationObserver(m_observer);
    // Cleared after the removal because another holder of the shared pointer could outlive this
    // cell; its update() then stops at the null test.
    m_observer->mCell = nullptr;
    m_observer.reset();
    m_levelMeterTimer->stop();
    delete m_levelMeterTimer;
    m_levelMeterTimer = nullptr;
    // Frees the pointer record alone. The widgets go later, when the QWidget base deletes its
    // children.
    delete m_form;
}

// Gives each widget its look and start value. Faders and mute buttons are also connected here,
// inside their setup methods; the other buttons follow in setupConnections.
void NVTSInputChannelCell::setupUI()
{
    setupVolumesLinkedButton();
    setupEffectsButton();
    setupNameButton();
    setupMacMargins();
    setupInputVolumeSlider(m_form->localMixVolumeSlider, names::kMixIDMonitor);
    setupInputVolumeSlider(m_form->streamMixVolumeSlider, names::kMixIDStream);
    m_form->AppIconOverview->initialise(this, m_group, m_manager);
    m_form->AppIconOverview->setStyleSheet("border-radius: 8px;");
    setupMuteButton(m_form->localMixMuteButton, names::kMixIDMonitor);
    setupMuteButton(m_form->streamMixMuteButton, names::kMixIDStream);
}

void NVTSInputChannelCell::setupVolumesLinkedButton()
{
    m_form->volumesLinkedButton->setCheckable(true);
    m_form->volumesLinkedButton->setImageName("linkChannel_unchecked");
    m_form->volumesLinkedButton->setImageNameChecked("linkChannel_checked");
}

void NVTSInputChannelCell::setupEffectsButton()
{
    // A radius of 9 is about half the height of 19, which gives the button round ends.
    m_form->effectsButton->setFixedSize(36, 19);
    // The radius doesn't trigger a repolish by itself. The setImageName call after it does when
    // the name changes, so the radius has to be set first.
    m_form->effectsButton->setBorderRadius(9);
    m_form->effectsButton->setImageName("effectsButton");
}

void NVTSInputChannelCell::setupNameButton()
{
    m_form->nameButton->setSVGIconPath(
        QString::fromStdString(NVQTRetinaSupport::GetNormalImageStr("popoverDown", ":/images", "svg")));
    m_form->nameButton->setTextAlignment(Qt::AlignHCenter);
    // Both buttons report to eventFilter, which makes them react to the mouse as if they were one.
    m_form->iconButton->installEventFilter(this);
    m_form->nameButton->installEventFilter(this);
}

void NVTSInputChannelCell::setupMacMargins()
{
    // Adds 2 pixels below the meter; a meter without a layout is left as it is.
    if (QLayout* layout = m_form->levelMeter->layout())
        layout->setContentsMargins(0, 0, 0, 2);
}

// Prepares one fader for the mix given by mixerID. Both faders share the handler
// volumeSliderMoved, which finds out the mix from the property stored here.
void NVTSInputChannelCell::setupInputVolumeSlider(NQUSlider* slider, const std::string& mixerID)
{
    slider->setMinimumWidth(28);
    NVTSSlider::setupSliderAsPercentSlider(slider);
    slider->setRange(0, 100);
    // Without a manager or a group the fader starts at 0.
    const int value = m_manager && m_group ? NVTSValueConverter::convertFromEngineValue(
                                                 m_manager->GetInputNodeVolumeForMixer(m_group->GetIdentifier(), mixerID), false)
                                           : 0;
    slider->setValue(value);
    // This is the value the fader returns to if the manager refuses the first move.
    m_lastAcceptedSliderValues[mixerID] = value;
    // Keys and page clicks never move a fader.
    slider->setSingleStep(0);
    slider->setPageStep(0);
    // volumeSliderMoved ignores a fader that lacks this property.
    slider->setProperty("mixerID", QString::fromStdString(mixerID));
    // sliderMoved is emitted while the handle is held down, unlike valueChanged, which follows
    // each change of value. Setting a start value or an engine value on an idle fader therefore
    // never reaches the handler.
    NVQTSafeConnect::SafeConnect(slider, &QSlider::sliderMoved, this, &NVTSInputChannelCell::volumeSliderMoved);
}

// Prepares one mute button for the mix given by mixerID, which inputMuted later reads back from
// the button.
void NVTSInputChannelCell::setupMuteButton(NVTSImageButton* button, const std::string& mixerID)
{
    const bool muted = m_group && m_group->GetMutedForMixer(mixerID);
    button->setCheckable(true);
    // Set before the signal is connected below; otherwise a muted input would send a mute request
    // to the manager while the strip is being built.
    button->setChecked(muted);
    button->setProperty("mixerID", QString::fromStdString(mixerID));
    NVTSToolTips::setMuteToolTipOnButton(button, muted);
    // The mix selects the image pair: the stream mix gives muteStream_unchecked and
    // muteStream_checked, and any other ID gives the muteLocal pair.
    const QString base = mixerID == names::kMixIDStream ? "muteStream" : "muteLocal";
    button->setImageName(base + "_unchecked");
    button->setImageNameChecked(base + "_checked");
    NVQTSafeConnect::SafeConnect(button, &QPushButton::toggled, this, &NVTSInputChannelCell::inputMuted);
}

// Connects the controls that setupUI left open. The link toggle writes straight to the group and
// can't be refused, so it has no way back as faders and mutes do.
void NVTSInputChannelCell::setupConnections()
{
    NVQTSafeConnect::SafeConnect(m_form->volumesLinkedButton, &QPushButton::toggled, this, [this](bool checked) {
        if (m_group)
            m_group->SetVolumesLinked(checked);
        updateDynamicToolTips();
    });
    // clicked carries the button's checked state, which is false for a button that isn't
    // checkable. It arrives as openedByAppIconOverview, so false anchors the popover to the name
    // button.
    NVQTSafeConnect::SafeConnect(m_form->nameButton, &QPushButton::clicked, this,
                                 [this](bool checked) { showSettingsPopover(checked); });
    NVQTSafeConnect::SafeConnect(m_form->iconButton, &QPushButton::clicked, this,
                                 [this](bool checked) { showSettingsPopover(checked); });
    NVQTSafeConnect::SafeConnect(m_form->effectsButton, &QPushButton::clicked, this,
                                 &NVTSInputChannelCell::showEffectsPopover);
}

// Polls the sound levels every 50 ms, that is 20 times a second, while the strip is shown.
void NVTSInputChannelCell::armLevelMeterTimer()
{
    NVQTSafeConnect::SafeConnect(m_levelMeterTimer, &QTimer::timeout, this, &NVTSInputChannelCell::updateLevelMeter,
                                 Qt::AutoConnection, true);
    m_levelMeterTimer->setInterval(50);
    // A cell still being constructed is normally not visible yet; showEvent then starts the timer.
    if (isVisible())
        m_levelMeterTimer->start();
}

void NVTSInputChannelCell::showEvent(QShowEvent* event)
{
    NVTSChannelListCell::showEvent(event);
    // The test for a running timer matters because start() on an active QTimer begins its interval
    // again.
    if (m_levelMeterTimer && !m_levelMeterTimer->isActive())
        m_levelMeterTimer->start();
}

void NVTSInputChannelCell::hideEvent(QHideEvent* event)
{
    NVTSChannelListCell::hideEvent(event);
    // Hidden strips stop polling, so they cost no level queries. The meter of an open microphone
    // popover is fed by the same timer and stops with it.
    if (m_levelMeterTimer)
        m_levelMeterTimer->stop();
}

NQUSlider* NVTSInputChannelCell::localMixVolumeSlider() const { return m_form->localMixVolumeSlider; }
NQUSlider* NVTSInputChannelCell::streamMixVolumeSlider() const { return m_form->streamMixVolumeSlider; }
NVTSImageButton* NVTSInputChannelCell::localMixMuteButton() const { return m_form->localMixMuteButton; }
NVTSImageButton* NVTSInputChannelCell::volumesLinkedButton() const { return m_form->volumesLinkedButton; }
NVTSImageButton* NVTSInputChannelCell::streamMixMuteButton() const { return m_form->streamMixMuteButton; }
NVTSImageButton* NVTSInputChannelCell::effectsButton() const { return m_form->effectsButton; }
NVTSInputIconButton* NVTSInputChannelCell::iconButton() const { return m_form->iconButton; }
NVTSIconAndTextButton* NVTSInputChannelCell::nameButton() const { return m_form->nameButton; }
NVTSLevelmeterHStereo* NVTSInputChannelCell::levelMeter() const { return m_form->levelMeter; }
NVTSChannelCellAppIconView* NVTSInputChannelCell::appIconOverview() const { return m_form->AppIconOverview; }

// Shows a volume that was changed elsewhere, without sending it to the manager. IDs other than the
// monitor and stream mixes are ignored.
void NVTSInputChannelCell::SetVolumeForMixerID(const std::string& mixerID, double volume)
{
    NQUSlider* slider = mixerID == names::kMixIDMonitor  ? m_form->localMixVolumeSlider
                        : mixerID == names::kMixIDStream ? m_form->streamMixVolumeSlider
                                                         : nullptr;
    if (!slider)
        return;
    // If the user holds the handle, setValue emits sliderMoved, and the flag makes
    // volumeSliderMoved return early. Without it the engine's own value would come back as a user
    // move.
    m_volumeUpdateInProgress = true;
    const int value = NVTSValueConverter::convertFromEngineValue(volume, false);
    slider->setValue(value);
    // Also becomes the fallback: after an outside change to 30, a refused move to 80 returns to
    // 30.
    m_lastAcceptedSliderValues[mixerID] = value;
    m_volumeUpdateInProgress = false;
}

// Handles a user move of either fader: converts the position, asks the manager, then keeps the new
// position or restores the last accepted one.
void NVTSInputChannelCell::volumeSliderMoved(int inNewValue)
{
    // sender() is valid only inside a slot called by a signal, so this method can't be called
    // directly; it would find no fader and return.
    auto* slider = qobject_cast<NQUSlider*>(sender());
    if (!slider || !m_manager || !m_group)
        return;
    const QVariant property = slider->property("mixerID");
    if (!property.isValid())
        return;
    const std::string mixerID = property.toString().toStdString();
    const double volume = NVTSValueConverter::convertToEngineValue(inNewValue, false);
    // Catches the signals caused by the strip's own setValue calls, here and in
    // SetVolumeForMixerID.
    if (m_volumeUpdateInProgress)
        return;
    // Ctrl alone links or unlinks the faders for this one change.
    const bool invertLink = QGuiApplication::queryKeyboardModifiers() == Qt::ControlModifier;
    // The link state is flipped before the manager is asked, so the request runs under the
    // inverted state. With linked faders, Ctrl moves one alone; with unlinked ones, it moves them
    // as linked.
    if (invertLink)
        m_group->SetVolumesLinked(!m_group->GetVolumesLinked());
    // A refused move restores the last accepted position. With 40 accepted and 55 refused, the
    // fader jumps back to 40 and the map keeps 40.
    if (m_manager->SetInputNodeVolumeForMixer(m_group->GetIdentifier(), mixerID, volume, false)) {
        m_lastAcceptedSliderValues[mixerID] = inNewValue;
    } else {
        // While the handle is held, setValue emits sliderMoved again: the snap-back must not be
        // taken for a second move.
        m_volumeUpdateInProgress = true;
        slider->setValue(m_lastAcceptedSliderValues[mixerID]);
        m_volumeUpdateInProgress = false;
    }
    // Restores the link state whether the move was accepted or not. It relies on invertLink from
    // above and not on a second key query, because Ctrl may have been released in between.
    if (invertLink)
        m_group->SetVolumesLinked(!m_group->GetVolumesLinked());
}

// Shows a mute state that was changed elsewhere. IDs other than the monitor and stream mixes are
// ignored.
void NVTSInputChannelCell::SetMuteForMixerID(const std::string& mixerID, bool muted)
{
    NVTSImageButton* button = mixerID == names::kMixIDMonitor  ? m_form->localMixMuteButton
                              : mixerID == names::kMixIDStream ? m_form->streamMixMuteButton
                                                               : nullptr;
    if (!button)
        return;
    // With signals blocked, setChecked doesn't reach inputMuted, which would send the state to the
    // manager again. The earlier blocking state is put back afterwards, so nested blocking still
    // holds.
    const bool blocked = button->blockSignals(true);
    button->setChecked(muted);
    button->blockSignals(blocked);
    // The tooltip is set by hand because the blocked signal can't do it.
    NVTSToolTips::setMuteToolTipOnButton(button, muted);
}

// Handles a user click on either mute button. The button has already flipped when this runs, so a
// refusal has to flip it back.
void NVTSInputChannelCell::inputMuted(bool inMuted)
{
    auto* button = qobject_cast<NVTSImageButton*>(sender());
    if (!button || !m_manager || !m_group)
        return;
    const QVariant property = button->property("mixerID");
    if (!property.isValid())
        return;
    bool muted = inMuted;
    if (!m_manager->SetInputNodeMutedForMixer(m_group->GetIdentifier(), property.toString().toStdString(), muted)) {
        const bool blocked = button->blockSignals(true);
        // Reverts the click with signals blocked; an open signal would call this method again with
        // the old state. For a refused mute, inMuted is true, the button returns to unchecked and
        // the tooltip below gets false.
        button->toggle();
        button->blockSignals(blocked);
        muted = !muted;
    }
    NVTSToolTips::setMuteToolTipOnButton(button, muted);
}

// Decides whether the effects button is lit. The microphone's denoise effect is asked first
// through its plugin parameter, then the group's filters.
bool NVTSInputChannelCell::inputHasEffectsApplied() const
{
    if (!m_group)
        return false;
    if (const auto microphone = m_group->GetExclusiveCirroMicInput()) {
        const float bypass = NVTSPluginParameterCommunication::getPluginParameterCommunicationInstance()
                                 ->getPluginParameterValueWithName(microphone->GetIdentifier(),
                                                                   names::kDenoiseEffectName,
                                                                   names::kDenoiseBypass);
        // A bypass of 0 means that denoise is working, which is enough. Any other value falls
        // through to the filter check.
        if (bypass == 0.0f)
            return true;
    }
    // The sample recorder is handed over as a filter to ignore, so it shouldn't light the button
    // by itself.
    return m_group->HasActiveFiltersIngoringFilterNames({names::kSampleRecorderName});
}

// Lights or clears the effects button. It is called from the observer, the effects popover and its
// reopener as well as the constructor, and can be repeated freely since it derives everything from
// the current state.
void NVTSInputChannelCell::updateEffectsButton()
{
    NVTSImageButton* button = m_form->effectsButton;
    if (inputHasEffectsApplied()) {
        button->setBackgroundColor(
            NQUStyleCore::instance()->variableColor(QStringLiteral("SELECTED_BUTTON_BACKGROUND_COLOR")));
        button->setImageName("effectsButton_checked");
    } else {
        // The invalid colour takes the background away again, leaving the plain look.
        button->setBackgroundColor(QColor());
        button->setImageName("effectsButton");
    }
}

// The text names what a click would do and not the current state: linked faders show "Unlink
// faders". A missing group counts as unlinked.
void NVTSInputChannelCell::updateDynamicToolTips()
{
    const bool linked = m_group && m_group->GetVolumesLinked();
    m_form->volumesLinkedButton->setToolTip(linked ? Tr("Unlink faders") : Tr("Link faders"));
}

// Brings the link button in line with the group.
void NVTSInputChannelCell::updateVolumesLinkedButton()
{
    m_form->volumesLinkedButton->setChecked(m_group && m_group->GetVolumesLinked());
    // Needed although the toggled handler does the same, since setChecked emits nothing when the
    // state is unchanged.
    updateDynamicToolTips();
}

void NVTSInputChannelCell::updateIconButton()
{
    if (!m_group)
        return;
    const std::string identifier = m_group->GetIdentifier();
    // The firmware hint goes to the name button, and just for groups of this microphone kind when
    // the feature object exists.
    if (m_group->GetIsTessaroMicrophoneGroup() && m_manager && m_manager->mMicrophoneFeatures) {
        std::string current;
        std::string latest;
        // Only the yes or no answer is used; the two strings serve the call and are dropped
        // afterwards.
        m_form->nameButton->setFirmwareUpdateAvailable(
            m_manager->mMicrophoneFeatures->IsFirmwareUpdateAvailable(identifier, current, latest));
    }
    const std::string iconName = NVTSEngineConfigurationTools::GetIconNameForInputGroup(identifier, false);
    m_form->iconButton->updateIconStyle(StyleKeyForGroup(identifier), QString::fromStdString(iconName));
}

// Shows the given name or, if it is empty, the group's display name. Without a group an empty name
// stays empty.
void NVTSInputChannelCell::updateNameButton(const QString& inNewName)
{
    m_form->nameButton->setToolTip(Tr("Open settings"));
    QString name = inNewName;
    if (name.isEmpty() && m_group)
        name = QString::fromStdString(m_group->GetDisplayName());
    m_form->nameButton->setElidedText(name);
}

// Enables or disables six controls together: both faders, both mute buttons, the link button and
// the effects button. Icon and name stay as they are, so the settings can still be opened on a
// disabled strip.
void NVTSInputChannelCell::updateInputVolumeSlider()
{
    const bool enabled = GetUserInterfaceEnabledForInputGroup(m_group);
    NPL_INF("NVTSInputChannelCell::updateInputVolumeSlider called for input %s: enabled is %d",
            identifier().c_str(), enabled ? 1 : 0);
    for (QWidget* widget : std::initializer_list<QWidget*>{
             m_form->localMixVolumeSlider, m_form->streamMixVolumeSlider, m_form->volumesLinkedButton,
             m_form->localMixMuteButton, m_form->streamMixMuteButton, m_form->effectsButton})
        widget->setEnabled(enabled);
}

// Refreshes the link state and the enabled state; fader positions and mute states are not read
// again here.
void NVTSInputChannelCell::updateChannelAvailablity()
{
    updateVolumesLinkedButton();
    updateInputVolumeSlider();
}

bool NVTSInputChannelCell::GetUserInterfaceEnabledForInputGroup(std::shared_ptr<NVTSInputConfigurationGroup> group)
{
    // Without a manager the answer is false, which disables the strip's controls.
    return m_manager && m_manager->GetUserInterfaceEnabledForInputGroup(std::move(group));
}

// The mute key refreshes the icon. Each key, that one included, is also passed on to an open
// microphone popover.
void NVTSInputChannelCell::hardwareDidChangeForKey(const std::string& key)
{
    if (key == names::kMicrophoneMute)
        updateIconButton();
    if (m_micSettingsController)
        m_micSettingsController->hardwareDidChangeForKey(key);
}

// Collects the group's own ID and those of its inputs. The set drops duplicates, for example when
// an input has the same ID as its group; without a group it is empty.
std::set<std::string> NVTSInputChannelCell::GetInputIdentifiers() const
{
    std::set<std::string> identifiers;
    if (!m_group)
        return identifiers;
    identifiers.insert(m_group->GetIdentifier());
    for (const auto& input : m_group->GetInputs())
        identifiers.insert(input->GetIdentifier());
    return identifiers;
}

// Runs on each timer tick. One combined level pair for all devices of the group drives the meter.
void NVTSInputChannelCell::updateLevelMeter()
{
    if (!m_manager || !m_group)
        return;
    // Start values for the reference arguments, so the meter gets 0 if the call leaves them
    // unwritten.
    double left = 0;
    double right = 0;
    m_manager->GetCombinedSoundLevelsOfInputs(m_group->GetDeviceIdentifiers(), left, right);
    m_form->levelMeter->setLevelLeft(left);
    m_form->levelMeter->setLevelRight(right);
    if (m_micSettingsController)
        m_micSettingsController->updateLevelMeter();
}

// Chooses the popover by group kind. The microphone popover has a fixed anchor, so the flag
// matters just for the input settings.
void NVTSInputChannelCell::showSettingsPopover(bool openedByAppIconOverview)
{
    if (m_group && m_group->GetIsTessaroMicrophoneGroup())
        showMicSettingsPopover();
    else
        showInputSettingsPopover(openedByAppIconOverview);
}

NVTSInputSettingsViewController* NVTSInputChannelCell::inputSettingsController() const
{
    return m_inputSettingsController;
}
NVTSMicSettingsViewController* NVTSInputChannelCell::micSettingsController() const { return m_micSettingsController; }
NVTSEffectsSettingViewController* NVTSInputChannelCell::effectsController() const { return m_effectsController; }
QColorDialog* NVTSInputChannelCell::ledColorDialog() const { return m_ledColorDialog; }

// Common end of all three popovers: saves the configuration, then disposes of the controller.
void NVTSInputChannelCell::popoverDidClose(QObject* controller)
{
    saveMixerConfiguration();
    // Deferred because this runs inside a signal of that same controller; a direct delete would
    // destroy it while its code is still on the stack.
    if (controller)
        controller->deleteLater();
}

// Opens the input settings, or shows the existing controller again at the chosen anchor.
// Connections and reopener are set up at creation only, so repeated calls don't double them.
void NVTSInputChannelCell::showInputSettingsPopover(bool openedByAppIconOverview)
{
    if (!m_inputSettingsController) {
        auto* controller = new NVTSInputSettingsViewController(m_manager, m_group, nullptr);
        m_inputSettingsController = controller;
        NVQTSafeConnect::SafeConnect(controller, &NVTSInputSettingsViewController::displayNameChanged, this,
                                     [this](const QString& name) {
                                         // A rename can come with other changed settings, so the
                                         // whole header, the link state and the enabled state are
                                         // refreshed along with the open effect windows.
                                         updateNameButton(name);
                                         updateFilterWindowNames(name);
                                         updateIconButton();
                                         volumesLinkedButton()->setChecked(m_group && m_group->GetVolumesLinked());
                                         updateDynamicToolTips();
                                         updateInputVolumeSlider();
                                     });
        NVQTSafeConnect::SafeConnect(controller, &NVTSInputSettingsViewController::popoverClosed, this,
                                     [this, controller] {
                                         // Clears the member only if it still refers to the
                                         // controller that closed, so a late signal from an old
                                         // one can't drop its successor.
                                         if (m_inputSettingsController == controller)
                                             m_inputSettingsController = nullptr;
                                         popoverDidClose(controller);
                                     });
        // The reopener may be called after this strip is gone. The guarded pointer is then null
        // and the call does nothing, where a captured this would dangle.
        QPointer<NVTSInputChannelCell> self(this);
        NVTSPopoverReopener::RegisterReopenerWithID(NVTSInputSettingsViewController::kPopoverReopenerID, [self] {
            if (self)
                self->showInputSettingsPopover(false);
        });
    }
    QWidget* anchor = openedByAppIconOverview ? static_cast<QWidget*>(appIconOverview())
                                              : static_cast<QWidget*>(nameButton());
    m_inputSettingsController->showInPopover(anchor);
}

void NVTSInputChannelCell::showMicSettingsPopover()
{
    // An open popover is left alone, which lets directMonitorVolumeSliderChanged and
    // micLEDColorDialogClosed call this freely: they reopen it if it has closed and otherwise
    // change nothing.
    if (m_micSettingsController || !m_group)
        return;
    auto* controller = new NVTSMicSettingsViewController(m_manager, m_group->GetExclusiveCirroMicInput(), nullptr);
    m_micSettingsController = controller;
    using C = NVTSMicSettingsViewController;
    // The direct connection runs the handler within the emit, so strip and effect windows have the
    // new name when the emit returns.
    NVQTSafeConnect::SafeConnect(controller, &C::displayNameChanged, this, [this](const QString& name) {
        updateNameButton(name);
        updateFilterWindowNames(name);
    }, Qt::DirectConnection);
    NVQTSafeConnect::SafeConnect(controller, &C::updateFirmwareClicked, this,
                                 &NVTSInputChannelCell::updateFirmwareClicked);
    // Queued, so the handler runs from the event loop after the popover's own slider code has
    // returned.
    NVQTSafeConnect::SafeConnect(controller, &C::directMonitorVolumeSliderChanged, this,
                                 &NVTSInputChannelCell::directMonitorVolumeSliderChanged, Qt::QueuedConnection);
    NVQTSafeConnect::SafeConnect(controller, &C::popoverClosed, this, [this, controller] {
        if (m_micSettingsController == controller)
            m_micSettingsController = nullptr;
        popoverDidClose(controller);
    });
    QPointer<NVTSInputChannelCell> self(this);
    NVTSPopoverReopener::RegisterReopenerWithID(C::kPopoverReopenerID, [self] {
        if (self)
            self->showMicSettingsPopover();
    });
    NVQTSafeConnect::SafeConnect(controller, &C::ledColorButtonClicked, this,
                                 &NVTSInputChannelCell::showMicLEDColorDialog);
    const auto settings = m_group->GetMicrophoneSettings();
    // -1 marks that no accepted value is known because the group has no microphone settings;
    // directMonitorVolumeSliderChanged fills it in at the first move.
    m_lastAcceptedDirectMonitorValue =
        settings ? NVTSValueConverter::convertFromEngineValue(settings->mDirectMonitorVolume, false) : -1;
    controller->showInPopover(nameButton());
}

// Opens the effects popover or shows the existing one again. While its controller exists,
// dropsAllowed refuses drops on this strip.
void NVTSInputChannelCell::showEffectsPopover()
{
    if (!m_effectsController) {
        auto* controller = new NVTSEffectsSettingViewController(m_manager, m_group, nullptr);
        m_effectsController = controller;
        NVQTSafeConnect::SafeConnect(controller, &NVTSEffectsSettingViewController::popoverClosed, this,
                                     [this, controller] {
                                         if (m_effectsController == controller)
                                             m_effectsController = nullptr;
                                         popoverDidClose(controller);
                                     });
        NVQTSafeConnect::SafeConnect(controller, &NVTSEffectsSettingViewController::effectsConfigChanged, this,
                                     [this](bool) { updateEffectsButton(); });
        QPointer<NVTSInputChannelCell> self(this);
        NVTSPopoverReopener::RegisterReopenerWithID(NVTSEffectsSettingViewController::kPopoverReopenerID, [self] {
            if (!self)
                return;
            // The button is refreshed before the popover opens, in case the effects changed while
            // it was closed.
            self->updateEffectsButton();
            self->showEffectsPopover();
        });
    }
    m_effectsController->showInPopover(effectsButton());
}

// ---- direct monitor ----

void NVTSInputChannelCell::directMonitorVolumeSliderChanged(int inNewVolume)
{
    // With no accepted value yet, the new one serves as its own fallback, so a refusal never
    // converts -1 to an engine volume.
    if (m_lastAcceptedDirectMonitorValue == -1)
        m_lastAcceptedDirectMonitorValue = inNewVolume;
    if (setDirectMonitorVolume(inNewVolume, true))
        m_lastAcceptedDirectMonitorValue = inNewVolume;
    // Has an effect only if the popover has closed in the meantime.
    if (GetUserInterfaceEnabledForInputGroup(m_group))
        showMicSettingsPopover();
}

// Tries a direct monitor volume and tells whether it was saved. With check false the question to
// the manager is skipped, but the save itself can still fail.
bool NVTSInputChannelCell::setDirectMonitorVolume(int value, bool check)
{
    const auto settings = m_group ? m_group->GetMicrophoneSettings() : nullptr;
    if (!settings)
        return false;
    // The value goes into the shared settings record first, because both the check and the save
    // below read it from there.
    settings->mDirectMonitorVolume = NVTSValueConverter::convertToEngineValue(value, false);
    settings->mDialFunction = 3;
    const bool saved = (!check || shouldSaveSettings()) && saveMicrophoneSettings();
    // Puts the last accepted volume back so that the record doesn't keep a refused one. With 40
    // accepted and 70 refused, the record holds the engine value of 40 again.
    if (!saved)
        settings->mDirectMonitorVolume = NVTSValueConverter::convertToEngineValue(m_lastAcceptedDirectMonitorValue, false);
    return saved;
}

// Asks the manager whether the changed record may be sent. Expects setDirectMonitorVolume to have
// written the new volume already.
bool NVTSInputChannelCell::shouldSaveSettings()
{
    const auto settings = m_group ? m_group->GetMicrophoneSettings() : nullptr;
    if (!m_manager || !settings || !m_group->GetIsTessaroMicrophoneGroup())
        return false;
    // The record holds the new volume, so the last accepted one is passed beside it as the old
    // value.
    return m_manager->ShouldSetMicrophoneSettingsForInput(
        m_group->GetIdentifier(), settings,
        NVTSValueConverter::convertToEngineValue(m_lastAcceptedDirectMonitorValue, false));
}

// Sends the settings record to the manager under the microphone's own ID, not the group's. A
// missing manager, record or microphone counts as not saved.
bool NVTSInputChannelCell::saveMicrophoneSettings()
{
    const auto settings = m_group ? m_group->GetMicrophoneSettings() : nullptr;
    const auto microphone = m_group ? m_group->GetExclusiveCirroMicInput() : nullptr;
    if (!m_manager || !settings || !microphone)
        return false;
    return m_manager->SetMicrophoneSettingsForInput(microphone->GetIdentifier(), settings);
}

// ---- LED colours ----

QColor NVTSInputChannelCell::getMicLEDColor(NVTSMicLEDColorType type) const
{
    // A group without microphone settings gives white, the same answer as a colour that was never
    // validly set.
    const auto settings = m_group ? m_group->GetMicrophoneSettings() : nullptr;
    if (!settings)
        return Qt::white;
    // Stays null for a type outside the three cases, which the last line then also turns into
    // white.
    const NVTSMicrophoneColor* colour = nullptr;
    switch (type) {
    case GainReductionColor:
        colour = &settings->mGainReductionColor;
        break;
    case GeneralColor:
        colour = &settings->mGeneralColor;
        break;
    case MuteColor:
        colour = &settings->mMuteColor;
        break;
    }
    return colour && colour->IsValid() ? QColor(colour->red, colour->green, colour->blue) : QColor(Qt::white);
}

void NVTSInputChannelCell::showMicLEDColorDialog(NVTSMicLEDColorType inMicLEDColorType)
{
    if (!m_group)
        return;
    // The strip keeps one colour dialog at a time; a further request brings the open one to the
    // front.
    if (m_ledColorDialog) {
        m_ledColorDialog->setCurrentColor(getMicLEDColor(inMicLEDColorType));
    } else {
        auto* dialog = new QColorDialog(getMicLEDColor(inMicLEDColorType), this);
        m_ledColorDialog = dialog;
        const auto closed = [this, inMicLEDColorType] { micLEDColorDialogClosed(inMicLEDColorType); };
        // The dialog is the context object of both connections, so they end with it. Accepting and
        // rejecting lead to the same handler, which tells them apart by the dialog's result.
        NVQTSafeConnect::SafeConnect(dialog, &QDialog::accepted, dialog, closed, Qt::DirectConnection);
        NVQTSafeConnect::SafeConnect(dialog, &QDialog::rejected, dialog, closed, Qt::DirectConnection);
    }
    m_ledColorDialog->show();
    m_ledColorDialog->activateWindow();
    m_ledColorDialog->raise();
}

// Stores the chosen colour if the dialog was accepted, then removes the dialog and returns to the
// microphone popover.
void NVTSInputChannelCell::micLEDColorDialogClosed(NVTSMicLEDColorType inMicLEDColorType)
{
    const auto settings = m_group ? m_group->GetMicrophoneSettings() : nullptr;
    if (!m_ledColorDialog || !m_manager || !settings)
        return;
    const QColor colour = m_ledColorDialog->selectedColor();
    // A cancelled dialog skips the write but still goes through the clean-up below.
    if (m_ledColorDialog->result() == QDialog::Accepted && colour.isValid()) {
        NVTSMicrophoneColor* slot = inMicLEDColorType == GeneralColor ? &settings->mGeneralColor
                                    : inMicLEDColorType == MuteColor  ? &settings->mMuteColor
                                                                      : &settings->mGainReductionColor;
        *slot = {colour.red(), colour.green(), colour.blue()};
        // The record belongs to the group's microphone: the device is addressed through it.
        const auto microphone = m_group->GetExclusiveCirroMicInput();
        // Without an exclusive microphone input the group's ID is used instead.
        m_manager->SetMicrophoneSettingsForInput(microphone ? microphone->GetIdentifier() : m_group->GetIdentifier(),
                                                 settings);
    }
    QColorDialog* dialog = m_ledColorDialog;
    // Cleared before close(), because closing can emit rejected and lead back here. That second
    // call then stops at the guard at the top.
    m_ledColorDialog = nullptr;
    dialog->close();
    // Deferred since the dialog's own signal is what called this method.
    dialog->deleteLater();
    showMicSettingsPopover();
}

// ---- drops ----

bool NVTSInputChannelCell::dropsAllowed()
{
    // An open effects popover blocks drops, as does a strip whose controls are disabled. The drag
    // and drop handlers all ask here first.
    return !m_effectsController && GetUserInterfaceEnabledForInputGroup(m_group);
}

void NVTSInputChannelCell::dragEnterEvent(QDragEnterEvent* event)
{
    if (!dropsAllowed())
        return;
    const QMimeData* data = event->mimeData();
    bool accept = false;
    // URLs take precedence: a drag with URLs is judged by its file alone, even if it also carries
    // text. Plain text has to parse to at least one filter configuration.
    if (data->hasUrls())
        accept = !GetTessaroFilePathFromMimeData(data).empty();
    else if (data->hasText())
        accept = !NVTSFilterConfigurationManager::GetFilterConfigurationsFromJsonString(data->text().toStdString()).empty();
    if (accept) {
        // The copy action is set before accept(), so the source is told that its data is copied
        // and not moved.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        m_dropHighlight = true;
    }
    update();
}

void NVTSInputChannelCell::dragMoveEvent(QDragMoveEvent* event)
{
    if (!dropsAllowed())
        return;
    // Keeps the copy action during the move. The content isn't parsed again, since Qt sends move
    // events only after the enter event was accepted.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void NVTSInputChannelCell::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (!dropsAllowed())
        return;
    event->accept();
    m_dropHighlight = false;
    update();
}

// Imports a dropped settings file, or else adds the effects described by dropped text, through the
// main window that holds this strip.
void NVTSInputChannelCell::dropEvent(QDropEvent* event)
{
    if (!dropsAllowed() || !m_group)
        return;
    auto* mainWindow = qobject_cast<NVTSMainWindow*>(window());
    const std::string path = GetTessaroFilePathFromMimeData(event->mimeData());
    if (!path.empty()) {
        if (mainWindow)
            mainWindow->importFilterConfigurationFromPathIntoInputWithID(QString::fromStdString(path),
                                                                         m_group->GetIdentifier());
        event->accept();
    } else if (event->mimeData()->hasText()) {
        // The text is parsed anew because nothing is kept from the enter event. Text without
        // effects leaves the event unaccepted.
        auto effects =
            NVTSFilterConfigurationManager::GetFilterConfigurationsFromJsonString(event->mimeData()->text().toStdString());
        if (!effects.empty()) {
            if (mainWindow)
                mainWindow->AddFilterConfigurationsToInputWithID(effects, m_group->GetIdentifier());
            event->accept();
        }
    }
    // A drop isn't followed by a leave event, so the outline has to be cleared here.
    m_dropHighlight = false;
    update();
}

void NVTSInputChannelCell::paintEvent(QPaintEvent* event)
{
    // The braces end the painter before the base class paints, since a widget can have just one
    // active painter. At a size of 185 by 472 the outline starts at (0, 5) and is 180 wide and 465
    // high.
    if (m_dropHighlight) {
        QPainter painter(this);
        painter.drawRoundedRect(QRectF(0, 5, width() - 5, height() - 7), 3, 3, Qt::AbsoluteSize);
    }
    NVTSChannelListCell::paintEvent(event);
}

// Acts by kind of input: app audio opens the app, the special microphone group does nothing, and
// any other input has its mutes switched in both mixes.
void NVTSInputChannelCell::iconButtonClicked()
{
    if (!m_group || !m_manager)
        return;
    const std::string id = m_group->GetIdentifier();
    if (m_group->GetNodeType() == NVTSEngineItemTypeApplicationAudio) {
        NVTSDeviceObserverAppAudio::OpenApp(id);
        return;
    }
    if (m_group->GetIsTessaroMicrophoneGroup())
        return;
    // Mixed states end up muted: with the monitor muted and the stream not, bothMuted is false and
    // both are set to muted. The next call finds both muted and releases them.
    const bool bothMuted = m_manager->GetInputNodeMutedForMixer(id, names::kMixIDMonitor) &&
                           m_manager->GetInputNodeMutedForMixer(id, names::kMixIDStream);
    m_manager->SetInputNodeMutedForMixer(id, names::kMixIDMonitor, !bothMuted);
    m_manager->SetInputNodeMutedForMixer(id, names::kMixIDStream, !bothMuted);
}

// Gives the open effect editor windows of this input the new name.
void NVTSInputChannelCell::updateFilterWindowNames(const QString& name)
{
    if (!m_manager || !m_group)
        return;
    // The manager hands out a weak reference; locking it keeps the input alive during the loop and
    // gives null if it is gone.
    const auto input = m_manager->getInputWithID(m_group->GetIdentifier()).lock();
    if (!input)
        return;
    for (uint64_t i = 0; i < input->GetFilterCount(); ++i) {
        const auto effect = input->GetFilterConfigurationAtIndex(i);
        if (!effect)
            continue;
        // The cast gives null where no controller is found or it is of another type, and such
        // effects are skipped.
        auto controller = std::dynamic_pointer_cast<NVTSAudioUnitEditorWindowController>(
            NVTSAudioUnitEditorWindowControllerBase::GetWindowController(effect->mFilterConfigID));
        if (controller)
            controller->SetWindowName(name.toStdString());
    }
}

// Writes the manager's active configuration to persistent storage; without a file manager or a
// manager nothing is saved.
void NVTSInputChannelCell::saveMixerConfiguration()
{
    auto* files = NVTSConfigurationFileManager::sharedManager();
    if (files && m_manager)
        files->SavePersistentConfiguration(m_manager->GetActiveConfiguration());
}

// Returns a 24 by 24 app icon for a selector entry. A null item leaves the pixmap empty, which
// gives an empty icon.
QIcon NVTSInputChannelCell::appIconForInputSelector(std::shared_ptr<NVTSEngineItemConfiguration> item)
{
    QPixmap pixmap;
    if (item)
        NVTSAppIconProvider::AppIconPixmapForDeviceIdentifier(item->GetIdentifier(),
                                                              QString::fromStdString(item->GetName()), pixmap, 24, 24,
                                                              true);
    return QIcon(pixmap);
}

// Returns the path of a dropped .tessaro file, or an empty string that callers read as "not such a
// file".
std::string NVTSInputChannelCell::GetTessaroFilePathFromMimeData(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().isEmpty())
        return {};
    // Only the first URL counts, so further files in the same drag are ignored. A URL that isn't a
    // local file gives an empty path and fails the suffix test.
    const QString path = data->urls().first().toLocalFile();
    // Upper and lower case are treated alike: "Voice.TESSARO" is accepted, "Voice.json" isn't.
    if (!path.endsWith(".tessaro", Qt::CaseInsensitive))
        return {};
    return path.toStdString();
}

// Mirrors press and hover between icon and name, so that touching either one shows both as pressed
// or hovered.
bool NVTSInputChannelCell::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_form->iconButton || watched == m_form->nameButton) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            const bool on = event->type() == QEvent::MouseButtonPress;
            m_form->nameButton->setForceClickState(on);
            // repaint() draws at once, where update() would wait for the event loop.
            m_form->nameButton->repaint();
            m_form->iconButton->setForceClickState(on);
            break;
        }
        case QEvent::Enter:
        case QEvent::Leave: {
            const bool on = event->type() == QEvent::Enter;
            m_form->nameButton->setForceHoverState(on);
            m_form->nameButton->repaint();
            m_form->iconButton->setForceHoverState(on);
            break;
        }
        default:
            break;
        }
    }
    // The event is only watched and goes on to the base class, so the buttons still get it and
    // emit clicked as usual.
    return NVTSChannelListCell::eventFilter(watched, event);
}
