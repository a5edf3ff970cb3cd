/*
 * Builds two matching rows of controls, one for the monitor mix and one for the stream mix, and
 * keeps them in step with the configuration manager. User actions go from the widgets to the
 * configuration or monitoring manager; the observer methods bring changes back and refresh the
 * widgets from the current output of a mix. The circle is broken in two places: sliders act on
 * drags, not on set values, and mute buttons are updated with their signals blocked. Level meters
 * are polled by a timer while the section is shown. The form comes first, then the button map, the
 * setup and the connections.
 */
#include "app/views/NVTSOutputSectionView.h"

#include "app-threading/NVTSValueConverter.h"
#include "app/NVTSTranslation.h"
#include "app/controller/NVTSMonitoringManager.h"
#include "app/popovers/NVTSOutputDeviceSelectionViewController.h"
#include "app/views/NVTSOutputDeviceView.h"
#include "app/widgets/NVTSIconAndTextButton.h"
#include "app/widgets/NVTSImageButton.h"
#include "app/widgets/NVTSInputIconButton.h"
#include "app/widgets/NVTSLevelmeterHStereo.h"
#include "app/widgets/NVTSMuteVolumeButton.h"
#include "app/widgets/NVTSSlider.h"
#include "app/widgets/NVTSToolTips.h"
#include "app/widgets/NVTSWidget.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "device-support/NVTSSharedNames.h"
#include "mixer-config/file/NVTSConfigurationFileManager.h"
#include "mixer-config/model/NVTSOutputConfiguration.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTRetinaSupport.h"
#include "qt-core/Components/NVQTSafeConnect.h"
#include "style/StyleCore.h"
#include "style/svg/SvgImageUtils.h"
#include "style/widgets/Slider.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

NPL_DBG_MODULE("NVTSOutputSectionView");

namespace {

// The code says "local" where the user interface says "monitor mix"; both mean this ID.
const std::string kLocalMix = NVTSSharedNames::kMixIDMonitor;
const std::string kStreamMix = NVTSSharedNames::kMixIDStream;

using NVTSTranslation::Tr;

QString ImagePath(const std::string& name)
{
    return QString::fromStdString(NVQTRetinaSupport::GetNormalImageStr(name, ":/images", "svg"));
}

}  // namespace

// The pointers have no initial values, so nothing may read them before setupUi has run. They do
// not own the widgets, which are children of the section; deleting the Form frees the struct
// alone.
struct NVTSOutputSectionView::Form {
    QGridLayout* gridLayout;
    QLabel* localLabel;
    NVTSOutputDeviceView* monitorDeviceLayout;
    QHBoxLayout* horizontalLayout;
    NVTSInputIconButton* localDeviceIconButton;
    NVTSIconAndTextButton* localOutputButton;
    NVTSLevelmeterHStereo* localLevelMeter;
    NVTSMuteVolumeButton* localMuteButton;
    NQUSlider* localVolumeSlider;
    NVTSImageButton* localMonitorButton;
    QLabel* streamLabel;
    NVTSOutputDeviceView* streamDeviceLayout;
    QHBoxLayout* horizontalLayout_2;
    NVTSInputIconButton* streamDeviceIconButton;
    NVTSIconAndTextButton* streamOutputButton;
    NVTSLevelmeterHStereo* streamLevelMeter;
    NVTSMuteVolumeButton* streamMuteButton;
    NQUSlider* streamVolumeSlider;
    NVTSImageButton* streamMonitorButton;

    // Returns the widget it was given with its own type, so creating, naming and storing fit in
    // one expression.
    template <class T>
    static T* Named(T* widget, const char* name)
    {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    }

    // The pointers are taken by reference because the function creates the widgets and stores them
    // in the Form's fields. Both rows go through here, so a change to one row's layout applies to
    // the other as well. Grid column 2 stays empty: the columns in use are 0, 1, 3, 4, 5 and 6,
    // and paintEvent relies on the last one being the row's right end.
    void setupRow(QFrame* section, int row, QLabel*& label, const char* labelName, NVTSOutputDeviceView*& device,
                  const char* deviceName, QHBoxLayout*& deviceLayout, const char* deviceLayoutName,
                  NVTSInputIconButton*& icon, const char* iconName, NVTSIconAndTextButton*& title,
                  const char* titleName, NVTSLevelmeterHStereo*& meter, const char* meterName,
                  NVTSMuteVolumeButton*& mute, const char* muteName, NQUSlider*& slider, const char* sliderName,
                  NVTSImageButton*& monitor, const char* monitorName)
    {
        label = Named(new QLabel(section), labelName);
        label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        gridLayout->addWidget(label, row, 0);

        device = Named(new NVTSOutputDeviceView(section), deviceName);
        device->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        deviceLayout = Named(new QHBoxLayout(device), deviceLayoutName);
        deviceLayout->setSpacing(6);
        deviceLayout->setContentsMargins(6, 4, 6, 4);
        icon = Named(new NVTSInputIconButton(device), iconName);
        deviceLayout->addWidget(icon);
        title = Named(new NVTSIconAndTextButton(device), titleName);
        // The stretch factor gives the spare width to the title, so the icon keeps its size.
        deviceLayout->addWidget(title, 1);
        gridLayout->addWidget(device, row, 1);

        meter = Named(new NVTSLevelmeterHStereo(section), meterName);
        meter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        meter->setMaximumHeight(20);
        meter->setStyleSheet(QStringLiteral("background-color: lightGreen;"));
        gridLayout->addWidget(meter, row, 3);

        mute = Named(new NVTSMuteVolumeButton(section), muteName);
        gridLayout->addWidget(mute, row, 4);

        slider = Named(new NQUSlider(section), sliderName);
        slider->setOrientation(Qt::Horizontal);
        slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        gridLayout->addWidget(slider, row, 5);

        monitor = Named(new NVTSImageButton(section), monitorName);
        gridLayout->addWidget(monitor, row, 6);
    }

    void setupUi(QFrame* section)
    {
        if (section->objectName().isEmpty())
            section->setObjectName("NVTSOutputSection");
        section->resize(1207, 112);
        gridLayout = Named(new QGridLayout(section), "gridLayout");
        // paintEvent draws each row's box 8 pixels beyond the row above and below. Of these 24
        // pixels, 16 are covered by the two boxes and 8 remain as the gap between them.
        gridLayout->setVerticalSpacing(24);
        const QMargins margins = gridLayout->contentsMargins();
        gridLayout->setContentsMargins(16, margins.top(), 16, margins.bottom());
        setupRow(section, 0, localLabel, "localLabel", monitorDeviceLayout, "monitorDeviceLayout", horizontalLayout,
                 "horizontalLayout", localDeviceIconButton, "localDeviceIconButton", localOutputButton,
                 "localOutputButton", localLevelMeter, "localLevelMeter", localMuteButton, "localMuteButton",
                 localVolumeSlider, "localVolumeSlider", localMonitorButton, "localMonitorButton");
        setupRow(section, 1, streamLabel, "streamLabel", streamDeviceLayout, "streamDeviceLayout",
                 horizontalLayout_2, "horizontalLayout_2", streamDeviceIconButton, "streamDeviceIconButton",
                 streamOutputButton, "streamOutputButton", streamLevelMeter, "streamLevelMeter", streamMuteButton,
                 "streamMuteButton", streamVolumeSlider, "streamVolumeSlider", streamMonitorButton,
                 "streamMonitorButton");
        // Sets texts on widgets of both rows, so it can only run after both setupRow calls.
        retranslateUi(section);
        QMetaObject::connectSlotsByName(section);
    }

    void retranslateUi(QFrame* section)
    {
        section->setWindowTitle(QCoreApplication::translate("NVTSOutputSection", "Form"));
        localLabel->setText(QCoreApplication::translate("NVTSOutputSection", "MONITOR MIX"));
        localMonitorButton->setToolTip(QCoreApplication::translate("NVTSOutputSection", "Click to listen to monitor mix"));
        streamLabel->setText(QCoreApplication::translate("NVTSOutputSection", "STREAM MIX"));
        streamMonitorButton->setToolTip(QCoreApplication::translate("NVTSOutputSection", "Click to listen to stream mix"));
    }

    NQUSlider* sliderFor(const std::string& mixerID) const
    {
        // Null for an unknown mix, so a caller must pass one of the two known IDs or check the
        // result.
        return mixerID == kLocalMix ? localVolumeSlider : mixerID == kStreamMix ? streamVolumeSlider : nullptr;
    }
    NVTSLevelmeterHStereo* meterFor(const std::string& mixerID) const
    {
        // Any ID other than the monitor mix gives the stream meter; unlike sliderFor, this never
        // returns null once the form is set up.
        return mixerID == kLocalMix ? localLevelMeter : streamLevelMeter;
    }
};

NVTSOutputSectionView::NVTSOutputSectionView(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager,
                                             std::shared_ptr<NVTSMonitoringManager> monitoringManager,
                                             QWidget* parent)
    : QFrame(parent),
      m_form(new Form),
      m_levelTimer(new QTimer(this)),
      m_configurationManager(std::move(configurationManager)),
      m_monitoringManager(std::move(monitoringManager))
{
    m_form->setupUi(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    setProperty("nqss-override", QStringLiteral("NVTSOutputSection"));
    // Each entry pairs the monitor button, first, with the mute button, second. The map must be
    // filled before setupUI: its refreshes look the buttons up here and silently skip a mix they
    // do not find, which would leave the mute icons and the monitor highlight unset.
    m_mixButtons[kLocalMix] = {m_form->localMonitorButton, m_form->localMuteButton};
    m_mixButtons[kStreamMix] = {m_form->streamMonitorButton, m_form->streamMuteButton};
    setupUI();
    setupConnections();
}

NVTSOutputSectionView::~NVTSOutputSectionView()
{
    // The tick is cut off before anything is freed, because updateLevelMeters uses both the form
    // and the configuration manager.
    QObject::disconnect(m_levelTimerConnection);
    m_levelTimer->stop();
    // Closed while the members still exist, since the popoverClosed handler writes to
    // m_outputPopoverController.
    closeOutputPopover();
    delete m_levelTimer;
    // Frees only the struct. The widgets it points to are deleted later by the QWidget base
    // destructor, so no code may go through m_form from here on.
    delete m_form;
    m_configurationManager.reset();
    m_monitoringManager.reset();
}

void NVTSOutputSectionView::setupUI()
{
    updateLocalMixOutputButton(std::string());
    updateStreamMixOutputButton(std::string());
    setupSlider(m_form->localVolumeSlider, kLocalMix);
    setupSlider(m_form->streamVolumeSlider, kStreamMix);
    setupMuteButton(m_form->localMuteButton, m_form->localVolumeSlider, kLocalMix);
    setupMuteButton(m_form->streamMuteButton, m_form->streamVolumeSlider, kStreamMix);
    setupMonitorButton(m_form->localMonitorButton, kLocalMix);
    setupMonitorButton(m_form->streamMonitorButton, kStreamMix);
    setupOutputButtonButton(m_form->localDeviceIconButton, m_form->localOutputButton);
    setupOutputButtonButton(m_form->streamDeviceIconButton, m_form->streamOutputButton);
    // Repeats part of the work above on purpose of order: only now do all sliders and buttons have
    // their range, size and icon path, so one full refresh sets every row from the same state.
    updateView();
}

void NVTSOutputSectionView::setupConnections()
{
    NVQTSafeConnect::SafeConnect(m_form->localOutputButton, &QPushButton::clicked, this,
                                 &NVTSOutputSectionView::showLocalMixOutputPopover);
    NVQTSafeConnect::SafeConnect(m_form->streamOutputButton, &QPushButton::clicked, this,
                                 &NVTSOutputSectionView::showStreamMixerOutputPopover);
    m_levelTimerConnection = NVQTSafeConnect::SafeConnect(m_levelTimer, &QTimer::timeout, this,
                                                          [this] { updateLevelMeters(); });
    // 50 milliseconds give 20 meter updates a second. The timer is only configured here; showEvent
    // starts it.
    m_levelTimer->setInterval(50);
}

void NVTSOutputSectionView::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // Starting a running timer would begin its interval anew, so a repeated show event leaves it
    // alone.
    if (!m_levelTimer->isActive())
        m_levelTimer->start();
}

void NVTSOutputSectionView::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // A hidden section needs no meter readings. The meters keep their last levels until the first
    // tick after the next show.
    m_levelTimer->stop();
}

void NVTSOutputSectionView::setupSlider(NQUSlider* slider, const std::string& mixerID)
{
    // The range must be set before the value. QAbstractSlider limits a value to its range, which
    // ends at 99 by default, so a full volume of 100 would otherwise show as 99.
    slider->setRange(0, 100);
    NVTSSlider::setupSliderAsPercentSlider(slider);
    updateSliderVolume(slider, mixerID);
    // sliderMoved is emitted while the handle is held down. A setValue from a refresh emits
    // valueChanged instead, so volumes that come from the configuration are not written back to
    // it. The output is looked up on each move because the mix may have been given another one
    // since the setup.
    NVQTSafeConnect::SafeConnect(slider, &QSlider::sliderMoved, this, [this, mixerID](int value) {
        if (!m_configurationManager)
            return;
        if (auto output = m_configurationManager->GetOutputForMixerID(mixerID))
            m_configurationManager->SetVolumeForOutputWithID(output->GetIdentifier(),
                                                             NVTSValueConverter::convertToEngineValue(value, false),
                                                             false);
    });
}

void NVTSOutputSectionView::setupMuteButton(NVTSMuteVolumeButton* button, NQUSlider* slider,
                                            const std::string& mixerID)
{
    // The initial state is set before the connection is made; otherwise a mix that starts muted
    // would run muteToggled during construction and report a user action that never happened.
    if (m_configurationManager)
        if (auto output = m_configurationManager->GetOutputForMixerID(mixerID))
            button->setChecked(output->mMuted);
    NVQTSafeConnect::SafeConnect(button, &QAbstractButton::toggled, this,
                                 [this, mixerID, slider](bool checked) { muteToggled(mixerID, slider, checked); });
}

// Handles a click on a mute button. The mute state goes to the configuration first, then the
// monitoring manager is told what the user chose. Unmuting also sends the slider's volume again,
// except for the monitor mix while another mix is being heard.
void NVTSOutputSectionView::muteToggled(const std::string& mixerID, NQUSlider* slider, bool checked)
{
    if (!m_configurationManager)
        return;
    m_configurationManager->SetOutputNodeMutedForMixer(mixerID, checked);
    if (checked) {
        // Recorded even while another mix is heard, so that switching back keeps it muted.
        if (m_monitoringManager)
            m_monitoringManager->userDidMuteMixer(mixerID);
        return;
    }
    // Example: the stream mix is monitored and the user unmutes the monitor mix. The condition is
    // true, so no volume is sent and only the user's choice is recorded below. Unmuting the stream
    // mix in the same state gives false, and its slider volume is sent. Without a monitoring
    // manager it is false for both mixes.
    const bool monitorMixSilencedForAnother =
        m_monitoringManager && m_monitoringManager->getMonitoredMixerID() != kLocalMix && mixerID == kLocalMix;
    if (!monitorMixSilencedForAnother)
        if (auto output = m_configurationManager->GetOutputForMixerID(mixerID))
            m_configurationManager->SetVolumeForOutputWithID(
                output->GetIdentifier(), NVTSValueConverter::convertToEngineValue(slider->value(), false), false);
    if (m_monitoringManager)
        m_monitoringManager->userDidUnmuteMixer(mixerID);
}

void NVTSOutputSectionView::setupMonitorButton(NVTSImageButton* button, const std::string& mixerID)
{
    button->setFixedSize(24, 24);
    button->setImageName(QStringLiteral("hear"));
    NVQTSafeConnect::SafeConnect(button, &QPushButton::clicked, this,
                                 [this, mixerID] { processMonitorButtonClicked(mixerID); });
}

// The button colour is looked up for this widget, so the style variables that apply to the section
// decide it. The same colour is set for modes 1 to 4, which keeps the icon from changing between
// them.
void NVTSOutputSectionView::setupOutputButtonButton(NVTSInputIconButton* iconButton,
                                                    NVTSIconAndTextButton* textButton)
{
    textButton->setSVGIconPath(ImagePath("popoverDown"));
    const QColor color = NQUStyleCore::instance()->variableColor(this, QStringLiteral("BUTTON_NORMAL_COLOR"));
    for (int mode = 1; mode <= 4; ++mode)
        iconButton->setColorForMode(color, NQUStyle::OSColorEffect(mode));
}

// Shows one row's device: title, icon and, as a side effect, the volume on slider and mute button.
// An empty deviceID means the output now assigned to the mix; a given ID is shown without asking
// which output the mix uses. With no output found, the defaults below stay and the volume is left
// as it was.
void NVTSOutputSectionView::updateOutputButtonForMixerID(const std::string& mixerID, NVTSInputIconButton* iconButton,
                                                         NVTSIconAndTextButton* textButton,
                                                         const std::string& deviceID)
{
    QString title = Tr("Local Output");
    std::string iconName = "icons-24-x-24-outputs-device";
    bool warning = false;

    std::string id = deviceID;
    if (id.empty() && m_configurationManager)
        id = m_configurationManager->GetOutputIDForMixerID(mixerID);
    std::shared_ptr<NVTSOutputConfiguration> output;
    // The lookup returns a weak pointer; locking it gives null for an output that is gone and
    // otherwise keeps it alive until this method ends.
    if (!id.empty() && m_configurationManager)
        output = m_configurationManager->getOutputWithID(id, false).lock();
    if (output) {
        if (mixerID == kStreamMix) {
            setStreamVolume(output->mVolume);
            // The stream row invites the user to add a device as long as the output has no
            // secondary one. With mSecondaryOutputID empty the title is "Add Additional Output";
            // with an ID in it, the output's name. For a system default device the title is chosen
            // below, by availability.
            if (!output->GetIsSystemDefaultDevice())
                title = output->mSecondaryOutputID.empty() ? Tr("Add Additional Output")
                                                           : QString::fromStdString(output->GetName());
        } else {
            setLocalVolume(output->mVolume);
            if (!output->GetIsSystemDefaultDevice())
                title = QString::fromStdString(output->GetNameByRemovingDuplicateTessaroString());
        }
        // Both the output and its secondary output must be available. If either is missing, the
        // row shows the warning icon, but an output that is not the system default keeps the title
        // set above, so the user still sees which device is meant.
        if (output->GetIsAvailable() && output->mIsSecondaryOutputAvailable) {
            iconName = output->DefaultImageName(false);
            if (output->GetIsSystemDefaultDevice())
                title = Tr("Default device") + QStringLiteral(" (") + QString::fromStdString(output->GetName()) +
                        QStringLiteral(")");
        } else {
            iconName = "channelWarning";
            warning = true;
            if (output->GetIsSystemDefaultDevice())
                title = Tr("Default device (Unsupported setup. Update your sound settings)");
        }
    }

    textButton->setElidedText(title);
    iconButton->setDrawIconOnly(warning);
    if (warning) {
        const double ratio = iconButton->devicePixelRatioF();
        // The icon is rendered in device pixels, then tagged with the ratio so that it keeps its
        // logical size. At a ratio of 1.25, an icon 22 wide needs 27.5 pixels; rounding gives 28,
        // where a plain cast would give 27.
        const QSize size(static_cast<int>(std::lround(iconButton->iconSize().width() * ratio)),
                         static_cast<int>(std::lround(iconButton->iconSize().height() * ratio)));
        QImage image = NQUSvgImageUtils::renderFile(ImagePath(iconName), size, QColor(), QColor(), 72);
        image.setDevicePixelRatio(ratio);
        iconButton->setIcon(QIcon(QPixmap::fromImage(image)));
    } else {
        // Clears the pixmap a previous warning left behind, so that the icon drawn by name is not
        // covered by it.
        iconButton->setIcon(QIcon());
        iconButton->updateIconName(QString::fromStdString(iconName));
    }
    updateDynamicToolTip();
}

// Describes the monitor mix's output alone, even when the stream row was the one updated. Without
// an output the text stays empty, which removes the tooltip.
void NVTSOutputSectionView::updateDynamicToolTip()
{
    const auto output = currentLocalOutputConfig();
    QString tip;
    if (output && output->GetIsAvailable())
        tip = Tr("Open settings");
    else if (output && output->GetName().empty())
        tip = Tr("Output is not available.");
    else if (output)
        tip = Tr("Output \"%1\" is not available.").arg(QString::fromStdString(output->GetName()));
    m_form->monitorDeviceLayout->setToolTip(tip);
}

void NVTSOutputSectionView::updateView()
{
    updateLocalMixOutputButton(std::string());
    updateStreamMixOutputButton(std::string());
    updateLevelMeters();
    updateSliderVolume(m_form->localVolumeSlider, kLocalMix);
    updateSliderVolume(m_form->streamVolumeSlider, kStreamMix);
    updateMuteButtons();
    updateMonitorButtons();
}

// Refreshes a row's slider and, through it, the mute button's volume icon. Without an output the
// slider goes to 0 but keeps its enabled state, since there is no availability to take it from.
void NVTSOutputSectionView::updateSliderVolume(NQUSlider* slider, const std::string& mixerID)
{
    const auto output = m_configurationManager ? m_configurationManager->GetOutputForMixerID(mixerID) : nullptr;
    slider->setValue(output ? NVTSValueConverter::convertFromEngineValue(output->mVolume, false) : 0);
    // A negative volume is the request to read the current one from the configuration.
    updateMuteButtonWithVolume(mixerID, -1.0);
    if (output)
        slider->setEnabled(output->GetIsAvailable());
}

void NVTSOutputSectionView::updateMuteButtonWithVolume(const std::string& mixerID, double volume)
{
    const auto found = m_mixButtons.find(mixerID);
    if (found == m_mixButtons.end())
        return;
    // Real volumes are not negative, so a value below zero is free to mean "look it up". A caller
    // that already has the new volume passes it, and the icon then does not depend on whether the
    // configuration holds it yet.
    if (volume < 0) {
        const auto output = m_configurationManager ? m_configurationManager->GetOutputForMixerID(mixerID) : nullptr;
        volume = output ? output->mVolume : 0.0;
    }
    found->second.second->setVolume(NVTSValueConverter::convertFromEngineValue(volume, false));
}

void NVTSOutputSectionView::updateMuteButtonWithMuted(const std::string& mixerID, bool muted)
{
    const auto found = m_mixButtons.find(mixerID);
    if (found == m_mixButtons.end())
        return;
    NVTSMuteVolumeButton* button = found->second.second;
    // Without the block, setChecked would emit toggled and muteToggled would treat a change from
    // the configuration as a click, sending it back and recording it as the user's choice. The
    // earlier block state is restored instead of plain false, so a block set by a caller survives.
    const bool blocked = button->blockSignals(true);
    button->setChecked(muted);
    button->blockSignals(blocked);
    NVTSToolTips::setMuteToolTipOnButton(button, muted);
}

void NVTSOutputSectionView::updateMuteButtons()
{
    for (const auto& [mixerID, buttons] : m_mixButtons) {
        const auto output = m_configurationManager ? m_configurationManager->GetOutputForMixerID(mixerID) : nullptr;
        buttons.second->setVolume(output ? NVTSValueConverter::convertFromEngineValue(output->mVolume, false) : 0);
        // A mix without an output is shown as not muted, with volume 0.
        updateMuteButtonWithMuted(mixerID, output && output->mMuted);
    }
}

void NVTSOutputSectionView::updateMonitorButtons()
{
    // Without a monitoring manager the monitor mix counts as the one being heard, so exactly one
    // button is highlighted either way. The other button gets an invalid colour in place of a
    // highlight.
    const std::string monitored = m_monitoringManager ? m_monitoringManager->getMonitoredMixerID() : kLocalMix;
    const QColor selected = NQUStyleCore::instance()->variableColor(QStringLiteral("SELECTED_BUTTON_BACKGROUND_COLOR"));
    for (const auto& [mixerID, buttons] : m_mixButtons)
        buttons.first->setBackgroundColor(mixerID == monitored ? selected : QColor());
}

void NVTSOutputSectionView::updateLevelMeters()
{
    for (const std::string& mixerID : {kLocalMix, kStreamMix}) {
        // Both levels start at zero, so a missing or unavailable output pulls its meter down to
        // silence instead of leaving the last reading on display.
        double left = 0, right = 0;
        if (m_configurationManager)
            if (const auto output = m_configurationManager->GetOutputForMixerID(mixerID); output && output->GetIsAvailable())
                m_configurationManager->GetCurrentOutputSoundLevel(output->GetIdentifier(), left, right);
        m_form->meterFor(mixerID)->setLevelLeft(left);
        m_form->meterFor(mixerID)->setLevelRight(right);
    }
}

void NVTSOutputSectionView::processMonitorButtonClicked(const NVAVUTF8String& inMixerID)
{
    // Clicking the button of the mix already heard does nothing: monitoring moves from one mix to
    // the other and is not switched off here.
    if (!m_monitoringManager || m_monitoringManager->getMonitoredMixerID() == inMixerID)
        return;
    m_monitoringManager->enableMonitoringForMixerID(inMixerID);
    updateMonitorButtons();
}

void NVTSOutputSectionView::showOutputPopover(const std::string& mixerID, QWidget* anchor)
{
    if (!m_outputPopoverController) {
        // The section is the controller's parent, so a controller still present when the section
        // is destroyed goes with it. Creation, connections and the reset of the pointer all belong
        // to this branch, so each controller is connected once.
        m_outputPopoverController = new NVTSOutputDeviceSelectionViewController(m_configurationManager, mixerID, false, this);
        NVTSOutputDeviceSelectionViewController* controller = m_outputPopoverController;
        if (mixerID == kLocalMix)
            NVQTSafeConnect::SafeConnect(controller, &NVTSOutputDeviceSelectionViewController::deviceSelectionChanged,
                                         this, &NVTSOutputSectionView::changeLocalOutputDevice);
        else
            NVQTSafeConnect::SafeConnect(controller, &NVTSOutputDeviceSelectionViewController::deviceSelectionChanged,
                                         this, &NVTSOutputSectionView::changeStreamOutputDevice);
        NVQTSafeConnect::SafeConnect(controller, &NVTSOutputDeviceSelectionViewController::popoverClosed, this,
                                     [this, controller] {
                                         // Closing can be triggered from the controller's own
                                         // deviceSelectionChanged signal, through
                                         // closeOutputPopover. The controller is then still on the
                                         // call stack, so it may only be deleted once control is
                                         // back in the event loop.
                                         controller->deleteLater();
                                         // Clears the pointer only if it still refers to this
                                         // controller, so a late signal cannot drop a newer one.
                                         if (m_outputPopoverController == controller)
                                             m_outputPopoverController = nullptr;
                                     });
    }
    m_outputPopoverController->showInPopover(anchor);
}

NVTSOutputDeviceSelectionViewController* NVTSOutputSectionView::outputPopoverController() const
{
    return m_outputPopoverController.data();
}

void NVTSOutputSectionView::showLocalMixOutputPopover()
{
    showOutputPopover(kLocalMix, m_form->localOutputButton);
}

void NVTSOutputSectionView::showStreamMixerOutputPopover()
{
    showOutputPopover(kStreamMix, m_form->streamOutputButton);
}

void NVTSOutputSectionView::closeOutputPopover()
{
    if (m_outputPopoverController)
        m_outputPopoverController->closePopover();
}

// Gives the monitor mix another output. Calls for a deselected entry or without an identifier
// change nothing. If the current output no longer exists the change is skipped, but the popover
// still closes and the configuration is saved.
void NVTSOutputSectionView::changeLocalOutputDevice(int, QString inIdentifier, QString, bool inSelected)
{
    if (!inSelected || inIdentifier.isEmpty() || !m_configurationManager)
        return;
    const std::string outputID = m_configurationManager->GetOutputIDForMixerID(kLocalMix);
    if (const auto output = m_configurationManager->getOutputWithID(outputID, false).lock())
        m_configurationManager->ChangeOutputWithIDToID(output->GetIdentifier(), inIdentifier.toStdString());
    closeOutputPopover();
    saveMixerConfiguration();
}

// Changes the secondary output and leaves the output assigned to the mix as it is. Unlike the
// monitor row, an empty identifier is passed on here. The strings are taken by value, so they stay
// valid whatever happens to the popover.
void NVTSOutputSectionView::changeStreamOutputDevice(int, QString inIdentifier, QString inName, bool inSelected)
{
    if (!inSelected || !m_configurationManager)
        return;
    const std::string outputID = m_configurationManager->GetOutputIDForMixerID(kStreamMix);
    if (const auto output = m_configurationManager->getOutputWithID(outputID, false).lock())
        m_configurationManager->ChangeSecondaryOutputOfOuputWithIDToID(output->GetIdentifier(),
                                                                       inIdentifier.toStdString(), inName.toStdString());
    closeOutputPopover();
    saveMixerConfiguration();
    // The assignment of the mix itself did not change, so the title is refreshed here directly,
    // after the new secondary output is in place.
    updateStreamMixOutputButton(std::string());
}

void NVTSOutputSectionView::saveMixerConfiguration()
{
    NVTSConfigurationFileManager* files = NVTSConfigurationFileManager::sharedManager();
    if (!m_configurationManager || !files)
        return;
    // A failed save is only logged; the change stays active in memory and the user is not told.
    if (!files->SavePersistentConfiguration(m_configurationManager->GetActiveConfiguration()))
        NPL_WRN("The mixer configuration could not be saved");
}

// The output ID is ignored because the refreshes look up the mix's current output themselves. The
// button update already moves the slider when an output exists; updateSliderVolume adds the
// enabled state and the fallback to 0 when there is none.
void NVTSOutputSectionView::didChangeMixerToOutputWithID(const std::string& mixerID, const std::string&)
{
    if (mixerID == kLocalMix) {
        updateLocalMixOutputButton(std::string());
        updateSliderVolume(m_form->localVolumeSlider, kLocalMix);
    } else if (mixerID == kStreamMix) {
        updateStreamMixOutputButton(std::string());
        updateSliderVolume(m_form->streamVolumeSlider, kStreamMix);
    }
}

void NVTSOutputSectionView::didAddOutputWithIdentifier(size_t, const std::string& outputID)
{
    updateLocalMixOutputButton(outputID);
}

// The volume arrives on the engine's scale. IDs of other mixes are ignored, and the slider is
// moved without sending anything back to the configuration unless the user is holding its handle.
void NVTSOutputSectionView::didChangeVolumeForOutputWithID(const std::string& mixerID, const std::string&,
                                                           double volume)
{
    if (mixerID == kLocalMix)
        setLocalVolume(volume);
    else if (mixerID == kStreamMix)
        setStreamVolume(volume);
}

void NVTSOutputSectionView::didSetOutputNodeMutedForMixer(const std::string& mixerID, bool muted)
{
    updateMuteButtonWithMuted(mixerID, muted);
}

void NVTSOutputSectionView::didSetMonitorIdentifierForMixer(const std::string&, const std::string&)
{
    updateMonitorButtons();
}

// Refreshes the rows that use the given output. The loop does not stop at the first match because
// both mixes may use the same output. The slider call is needed as well, since it is what enables
// or disables the slider.
void NVTSOutputSectionView::updateAfterOutputAvailabilityChange(const std::string& outputID)
{
    if (!m_configurationManager)
        return;
    for (const std::string& mixerID : {kLocalMix, kStreamMix}) {
        const auto output = m_configurationManager->GetOutputForMixerID(mixerID);
        if (!output || output->GetIdentifier() != outputID)
            continue;
        if (mixerID == kLocalMix)
            updateLocalMixOutputButton(std::string());
        else
            updateStreamMixOutputButton(std::string());
        updateSliderVolume(m_form->sliderFor(mixerID), mixerID);
    }
}

// Moves the slider and passes the same volume on to the mute icon, so the two cannot show
// different values.
void NVTSOutputSectionView::setLocalVolume(double volume)
{
    m_form->localVolumeSlider->setValue(NVTSValueConverter::convertFromEngineValue(volume, false));
    updateMuteButtonWithVolume(kLocalMix, volume);
}

void NVTSOutputSectionView::setStreamVolume(double volume)
{
    m_form->streamVolumeSlider->setValue(NVTSValueConverter::convertFromEngineValue(volume, false));
    updateMuteButtonWithVolume(kStreamMix, volume);
}

void NVTSOutputSectionView::setLocalButtonTitle(const QString& title)
{
    m_form->localOutputButton->setElidedText(title);
}

// The device button stays usable, so the user can still pick another output while the rest of the
// row is disabled. A later updateSliderVolume sets the slider's state again from the output's
// availability.
void NVTSOutputSectionView::setLocalUIEnabledExceptDeviceSelection(bool enabled)
{
    m_form->localMuteButton->setEnabled(enabled);
    m_form->localVolumeSlider->setEnabled(enabled);
    m_form->localMonitorButton->setEnabled(enabled);
}

void NVTSOutputSectionView::hideStreamSection()
{
    // The casts give the list one element type, without which the loop does not compile. The icon
    // and title are not listed because they are children of streamDeviceLayout and disappear with
    // it.
    for (QWidget* widget : {static_cast<QWidget*>(m_form->streamLabel), static_cast<QWidget*>(m_form->streamDeviceLayout),
                            static_cast<QWidget*>(m_form->streamLevelMeter), static_cast<QWidget*>(m_form->streamMuteButton),
                            static_cast<QWidget*>(m_form->streamVolumeSlider),
                            static_cast<QWidget*>(m_form->streamMonitorButton)})
        NVTSWidget::hideWidgetWithRetainedSize(widget);
}

void NVTSOutputSectionView::setDeviceIconHidden(bool hidden)
{
    for (QWidget* widget : {m_form->localDeviceIconButton, m_form->streamDeviceIconButton}) {
        if (hidden) {
            NVTSWidget::hideWidgetWithRetainedSize(widget);
        } else {
            widget->show();
        }
    }
}

NVTSIconAndTextButton* NVTSOutputSectionView::localOutputButton() const
{
    return m_form->localOutputButton;
}

NVTSIconAndTextButton* NVTSOutputSectionView::streamOutputButton() const
{
    return m_form->streamOutputButton;
}

int NVTSOutputSectionView::getVolumeForMixer(const std::string& mixerID) const
{
    // Reads the configuration and not the slider. The result is 0 both for a volume of zero and
    // for a mix without an output, so it cannot tell these apart.
    const auto output = m_configurationManager ? m_configurationManager->GetOutputForMixerID(mixerID) : nullptr;
    return output ? NVTSValueConverter::convertFromEngineValue(output->mVolume, false) : 0;
}

bool NVTSOutputSectionView::getMutedForMixer(const std::string& mixerID) const
{
    const auto output = m_configurationManager ? m_configurationManager->GetOutputForMixerID(mixerID) : nullptr;
    return output && output->mMuted;
}

std::shared_ptr<NVTSOutputConfiguration> NVTSOutputSectionView::currentLocalOutputConfig() const
{
    return m_configurationManager ? m_configurationManager->GetOutputForMixerID(kLocalMix) : nullptr;
}

QString NVTSOutputSectionView::GetNameForOutputDeviceWithID(const std::string& deviceID) const
{
    // Searches the visible outputs in order and takes the first match. An empty result means no
    // manager, no match or a device without a name.
    if (!m_configurationManager)
        return QString();
    for (const auto& device : m_configurationManager->GetUserVisibleOutputs(true))
        if (device && device->mIdentifier == deviceID)
            return QString::fromStdString(device->mName);
    return QString();
}

void NVTSOutputSectionView::updateLocalMixOutputButton(const std::string& deviceID)
{
    updateOutputButtonForMixerID(kLocalMix, m_form->localDeviceIconButton, m_form->localOutputButton, deviceID);
}

void NVTSOutputSectionView::updateStreamMixOutputButton(const std::string& deviceID)
{
    updateOutputButtonForMixerID(kStreamMix, m_form->streamDeviceIconButton, m_form->streamOutputButton, deviceID);
}

// Paints one rounded background box per visible row, then lets QFrame draw on top of it.
void NVTSOutputSectionView::paintEvent(QPaintEvent* event)
{
    const QColor fill = NQUStyleCore::instance()->variableColor(this, QStringLiteral("INPUT_OUTPUT_BACKGROUND_COLOR"));
    QPainterPath path;
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        const QMargins margins = grid->contentsMargins();
        for (int row = 0; row < grid->rowCount(); ++row) {
            QLayoutItem* first = grid->itemAtPosition(row, 0);
            // isHidden is true only for a widget that was hidden itself, not for one whose parent
            // is not shown yet. A row with a hidden label therefore loses its box, while its place
            // in the grid is kept.
            if (!first || !first->widget() || first->widget()->isHidden())
                continue;
            const QRect box = grid->cellRect(row, 0).united(grid->cellRect(row, grid->columnCount() - 1));
            // The box is widened by the side margins, so it reaches both edges: at a width of 1207
            // the cells span 1175 from x = 16, and the box spans 1207 from x = 0. Boxes must not
            // overlap, because a path fills by the odd-even rule by default and a doubly covered
            // strip would stay unpainted.
            path.addRoundedRect(QRectF(box.left() - margins.left(), box.top() - 8,
                                       box.width() + margins.left() + margins.right(), box.height() + 16),
                                4, 4, Qt::AbsoluteSize);
        }
    } else {
        path.addRoundedRect(QRectF(rect()), 4, 4, Qt::AbsoluteSize);
    }
    {
        // The inner scope ends this painter before QFrame::paintEvent runs. The base class opens
        // its own painter, and Qt allows only one active painter on a widget at a time.
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.fillPath(path, fill);
    }
    QFrame::paintEvent(event);
}
