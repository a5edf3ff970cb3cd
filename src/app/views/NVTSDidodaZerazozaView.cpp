/*
 * Drives a sample-recorder plug-in through a few buttons and draws the microphone level as a row
 * of bars. The constructor builds the widgets; initialise must follow before a button can reach
 * the plug-in, because it looks up the microphone and filter ids. Button handlers set mState, swap
 * the visible buttons and send named parameters, while one shared timer reads mState on each tick
 * to add a bar, move the play head or stop itself. The curve and its bar count outlive the panel
 * in the preferences: the destructor writes them, and initialise loads them when the plug-in
 * reports a recording.
 */
#include "app/views/NVTSDidodaZerazozaView.h"

#include "app/controller/NVTSPreferences.h"
#include "app/widgets/NVTSImageButton.h"
#include "app/widgets/NVTSMultiColoredImageButton.h"
#include "config-manager/NVTSConfigurationObserverInterface.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "device-support/NVTSSharedNames.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/model/NVTSMicrophoneSettings.h"
#include "qt-core/Components/NVQTRetinaSupport.h"
#include "qt-core/Components/NVQTSafeConnect.h"

#include <nlohmann/json.hpp>

#include <QFrame>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QRegion>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace N = NVTSSharedNames;

// Passes a hardware mute change on to the panel. It holds a plain pointer to the view, so the view
// has to unregister it before it dies, which its destructor does.
class NVTSDidodaZerazozaViewConfigObserver : public NVTSConfigurationObserverInterface {
public:
    explicit NVTSDidodaZerazozaViewConfigObserver(NVTSDidodaZerazozaView* view) : mView(view) {}
    void hardwareDidChangeValueForUSBSetting(const std::string&, const std::string& key) override
    {
        // Other USB settings arrive here as well and are ignored. The new value is not read,
        // because the panel asks the manager for the mute state itself.
        if (key == "Microphone Mute")
            mView->didChangeMicrophoneMuteState();
    }

private:
    NVTSDidodaZerazozaView* mView;
};

// Each of these sheets replaces a bar's whole style, so the radius is repeated in all three. The
// idle one is first applied by a reset; until then unused bars keep the darker sheet from
// buildForm.
const QString NVTSDidodaZerazozaView::kIdleBarStyle =
    QStringLiteral("background-color: rgb(75, 75, 75); border-color: rgb(75, 75, 75); border-radius: 2px;");
const QString NVTSDidodaZerazozaView::kRecordedBarStyle =
    QStringLiteral("background-color: rgb(118, 118, 118); border-color: rgb(118, 118, 118); border-radius: 2px;");
const QString NVTSDidodaZerazozaView::kHighlightedBarStyle =
    QStringLiteral("background-color: rgb(32, 76, 254); border-color: rgb(32, 76, 254); border-radius: 2px;");

namespace {
const char* kMonitor = N::kMixIDMonitor;

// A decimal number at the start of the text; text that does not parse counts as 0.
double parseDouble(const std::string& text)
{
    // strtod leaves end at the start when it finds no number: "0.25x" gives 0.25 and "x" gives 0.
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end == text.c_str() ? 0.0 : value;
}

int parseInt(const std::string& text)
{
    // Base 10 is fixed, so a leading zero does not select octal: "010" gives 10.
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return end == text.c_str() ? 0 : static_cast<int>(value);
}
}  // namespace

NVTSDidodaZerazozaView::NVTSDidodaZerazozaView(QWidget* parent)
    : QWidget(parent), mParameterCommunication(NVTSPluginParameterCommunication::getPluginParameterCommunicationInstance()),
      ui(new Ui_NVTSDidodaZerazozaView)
{
    // buildForm has to run first, as setupUI gives icons to and connects the buttons created
    // there.
    buildForm();
    setupUI();
    mTimer = new QTimer(this);
    NVQTSafeConnect::SafeConnect(mTimer, &QTimer::timeout, this, &NVTSDidodaZerazozaView::timerCallback);
    // The curve keeps this length of 29 from here on, one more than the 28 bars, so a valid bar
    // index is also a valid curve index.
    mVolumeCurve.assign(kCurveLength, 0.0);
}

NVTSDidodaZerazozaView::~NVTSDidodaZerazozaView()
{
    // This frees only the struct of pointers; the widgets themselves belong to their Qt parents.
    delete ui;
    ui = nullptr;
    // Ends the ticks before the rest of the teardown. Deleting the timer also takes it out of its
    // parent's child list, so the base class does not delete it again.
    delete mTimer;
    mTimer = nullptr;
    // Only initialise sets the channel id, so a panel that was never initialised skips this block
    // and does not overwrite the saved curve with zeros.
    if (!mChannelID.empty()) {
        saveAudioVolumeCurveData();
        setInfoFromPluginParameterCommunicaion(N::kSampleRecorderRecording, 0.0f);
        mParameterCommunication->removeListener(mListenerToken);
    }
    mListenerToken.reset();
    if (mConfigurationManager && mConfigObserver)
        mConfigurationManager->removeConfigurationObserver(mConfigObserver);
}

// Places everything at fixed pixels, without a layout. The 72-pixel start and stop buttons cover
// the same area as play and reset together, so the handlers have to hide one group when they show
// the other.
void NVTSDidodaZerazozaView::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("NVTSDidodaZerazozaView"));
    resize(336, 48);
    setWindowTitle(QStringLiteral("Form"));
    ui->widget = new QWidget(this);
    ui->widget->setObjectName(QStringLiteral("widget"));
    ui->widget->setGeometry(0, 0, 336, 48);
    ui->widget_2 = new QWidget(ui->widget);
    ui->widget_2->setObjectName(QStringLiteral("widget_2"));
    ui->widget_2->setGeometry(88, 8, 232, 32);
    ui->widget_2->setStyleSheet(QStringLiteral("background-color: rgb(30, 30, 30);"));
    // Object names count from 1 while ui->frames counts from 0: frame_1 is frames[0] at x = 6, and
    // frame_28 is frames[27] at x = 222.
    for (int n = 1; n <= kCurveLength - 1; ++n) {
        auto* frame = new QFrame(ui->widget_2);
        frame->setObjectName(QStringLiteral("frame_%1").arg(n));
        frame->setGeometry(6 + 8 * (n - 1), kBarRestTop, kBarSize, kBarSize);
        frame->setStyleSheet(QStringLiteral("background-color: rgb(65, 65, 65);\nborder-radius: 2px;"));
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setFrameShadow(QFrame::Raised);
        ui->frames.push_back(frame);
    }
    const QString clear = QStringLiteral("background-color: rgba(255, 255, 255, 0);\nborder-radius: 4px;");
    // The generic parameter lets one body serve both button classes and still return the concrete
    // type that the form's fields need.
    auto makeButton = [&](auto* button, const char* name, QRect geometry, const QString& sheet) {
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(geometry);
        button->setStyleSheet(sheet);
        button->setToolTip(QString());
        button->setText(QString());
        return button;
    };
    ui->pauseButton = makeButton(new NVTSMultiColoredImageButton(this), "pauseButton", {8, 8, 32, 32}, clear);
    ui->playButton = makeButton(new NVTSMultiColoredImageButton(this), "playButton", {8, 8, 32, 32}, clear);
    ui->resetButton = makeButton(new NVTSImageButton(this), "resetButton", {46, 8, 32, 32},
                                 QStringLiteral("background-color: rgba(65, 65, 65, 0);\nborder-radius: 4px;"));
    ui->startRecordButton =
        makeButton(new NVTSMultiColoredImageButton(this), "startRecordButton", {8, 8, 72, 32}, clear);
    ui->stopRecordButton = makeButton(new NVTSMultiColoredImageButton(this), "stopRecordButton", {8, 8, 72, 32}, clear);
    ui->stopRecordButton->setCheckable(false);
    // Each raise puts a widget above its siblings, so the strip goes first and the buttons end up
    // on top of it.
    ui->widget->raise();
    ui->resetButton->raise();
    ui->pauseButton->raise();
    ui->playButton->raise();
    ui->startRecordButton->raise();
    ui->stopRecordButton->raise();
}

void NVTSDidodaZerazozaView::setupUI()
{
    auto path = [](const char* name) {
        return QString::fromStdString(NVQTRetinaSupport::GetNormalImageStr(name, ":/images", "svg"));
    };
    ui->startRecordButton->SetSvgIconPath(path("sa_start_record_button"));
    ui->stopRecordButton->SetSvgIconPath(path("sa_stop_record_button"));
    ui->playButton->SetSvgIconPath(path("sa_play_button"));
    ui->pauseButton->SetSvgIconPath(path("sa_pause_button"));
    ui->resetButton->setImageName(QStringLiteral("sa_reset_button"));
    // The panel starts as if nothing were recorded; initialise swaps the buttons later when a
    // recording exists.
    ui->startRecordButton->show();
    ui->stopRecordButton->hide();
    ui->playButton->hide();
    ui->pauseButton->hide();
    ui->resetButton->hide();
    NVQTSafeConnect::SafeConnect(ui->startRecordButton, &QAbstractButton::clicked, this,
                                 &NVTSDidodaZerazozaView::startRecButtonClicked);
    NVQTSafeConnect::SafeConnect(ui->stopRecordButton, &QAbstractButton::clicked, this,
                                 &NVTSDidodaZerazozaView::stopRecButtonClicked);
    NVQTSafeConnect::SafeConnect(ui->playButton, &QAbstractButton::clicked, this,
                                 &NVTSDidodaZerazozaView::playButtonClicked);
    NVQTSafeConnect::SafeConnect(ui->pauseButton, &QAbstractButton::clicked, this,
                                 &NVTSDidodaZerazozaView::pauseButtonClicked);
    NVQTSafeConnect::SafeConnect(ui->resetButton, &QAbstractButton::clicked, this,
                                 &NVTSDidodaZerazozaView::resetButtonClicked);
}

// Binds the panel to a channel. The first call fixes the ids, and a later call keeps them and
// renews the registrations. If the channel has no matching microphone, or that microphone has no
// filter at index 0, the related ids stay empty and the parameter helpers do nothing.
void NVTSDidodaZerazozaView::initialise(std::shared_ptr<NVTSEngineConfigurationManager> manager, std::string channelID)
{
    if (!manager)
        return;
    if (mChannelID.empty() && mFilterID.empty()) {
        mConfigurationManager = manager;
        mChannelID = channelID;
        if (auto group = manager->GetInputGroupWithID(mChannelID).lock()) {
            if (auto member = group->GetExclusiveCirroMicInput()) {
                mMicrophoneInputID = member->GetIdentifier();
                if (auto effect = manager->GetFilterConfigurationAtIndexForInputWithID(mMicrophoneInputID, 0))
                    mFilterID = effect->mFilterConfigID;
            }
        }
    }
    // Removing the old observer first keeps a repeated call from leaving two registered.
    if (mConfigObserver)
        mConfigurationManager->removeConfigurationObserver(mConfigObserver);
    mConfigObserver = std::make_shared<NVTSDidodaZerazozaViewConfigObserver>(this);
    mConfigurationManager->addConfigurationObserver(mConfigObserver);
    // The observer reports only later changes, so the current mute state is read once here.
    didChangeMicrophoneMuteState();
    // The mask clips the child bars to the rounded corners too, which a border radius in the style
    // sheet would not do.
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, ui->widget_2->width(), ui->widget_2->height()), 2.0, 2.0, Qt::AbsoluteSize);
    ui->widget_2->setMask(QRegion(rounded.toFillPolygon().toPolygon(), Qt::OddEvenFill));
    // The empty deleter lets the token expire without deleting the widget, whose lifetime is not
    // managed by this pointer.
    if (!mListenerToken)
        mListenerToken = std::shared_ptr<NVTSPluginParameterCommunicationListener>(
            static_cast<NVTSPluginParameterCommunicationListener*>(this), [](NVTSPluginParameterCommunicationListener*) {});
    mParameterCommunication->addListener(mListenerToken);
    // The recording state comes first because it loads the curve and shows the play button; the
    // playing state then swaps play for pause.
    if (!mMicrophoneInputID.empty() && !mFilterID.empty() &&
        getInfoFromPluginParameterCommunicaion(N::kSampleRecorderHasRecording) != 0.0f) {
        setHasRecordingState();
        if (getInfoFromPluginParameterCommunicaion(N::kSampleRecorderPlaying) != 0.0f)
            setIsPlayingRecordingState();
        else
            setInfoFromPluginParameterCommunicaion(N::kSampleRecorderPlaying, 0.0f);
    }
}

void NVTSDidodaZerazozaView::startTimer(int intervalMs)
{
    // Starting a running QTimer restarts it with the new interval, so going from recording to
    // playback needs no stop in between.
    mTimer->start(intervalMs);
}

void NVTSDidodaZerazozaView::setBarStyle(int bar, const QString& style)
{
    // An index outside the strip is ignored, so callers need no check of their own.
    if (bar >= 0 && bar < static_cast<int>(ui->frames.size()))
        ui->frames[static_cast<size_t>(bar)]->setStyleSheet(style);
}

void NVTSDidodaZerazozaView::muteInMonitorMix(bool muted)
{
    if (mConfigurationManager)
        mConfigurationManager->SetInputNodeMutedForMixerBypassDelegate(mChannelID, kMonitor, muted);
}

void NVTSDidodaZerazozaView::startRecButtonClicked()
{
    // The strip offers this button only before the first recording and after a reset, so sampling
    // begins at bar 0. With a tick of 357 ms the 28 bars span about 10 seconds.
    mState = kStateRecording;
    startTimer(kRecordTickMs);
    ui->startRecordButton->hide();
    ui->stopRecordButton->show();
    setInfoFromPluginParameterCommunicaion(N::kSampleRecorderRecording, 1.0f);
}

// Runs on a click and also from recordTimerCallback when the strip is full. After a click the
// timer is still running; its next tick finds the stopped state and ends it.
void NVTSDidodaZerazozaView::stopRecButtonClicked()
{
    mState = kStateStopped;
    ui->stopRecordButton->hide();
    ui->playButton->show();
    ui->resetButton->show();
    // Recording is switched off before the save request below, so the file is asked for only once
    // the take has ended.
    setInfoFromPluginParameterCommunicaion(N::kSampleRecorderRecording, 0.0f);
    if (!mMicrophoneInputID.empty() && !mFilterID.empty())
        mParameterCommunication->setPluginParameterWithNameForMixerID(kMonitor, mMicrophoneInputID, mFilterID,
                                                                      N::kSampleRecorderSaveFile, 1.0f);
    for (int bar = 0; bar < mSampledBarCount; ++bar)
        setBarStyle(bar, kRecordedBarStyle);
}

void NVTSDidodaZerazozaView::playButtonClicked()
{
    mState = kStatePlaying;
    startTimer(kPlayTickMs);
    ui->playButton->hide();
    ui->pauseButton->show();
    // The monitor mix is unmuted before playback starts, so the beginning of the loop is not muted
    // there.
    muteInMonitorMix(false);
    setInfoFromPluginParameterCommunicaion(N::kSampleRecorderPlaying, 1.0f);
}

void NVTSDidodaZerazozaView::pauseButtonClicked()
{
    // Playback stops before the mix is muted, the reverse of playButtonClicked. The highlighted
    // bars stay as they are, so the strip still shows where playback paused.
    setInfoFromPluginParameterCommunicaion(N::kSampleRecorderPlaying, 0.0f);
    ui->pauseButton->hide();
    ui->playButton->show();
    muteInMonitorMix(true);
    mState = kStateStopped;
}

void NVTSDidodaZerazozaView::resetButtonClicked()
{
    // This state also tells animationFinished to flatten a bar that is still rising when the reset
    // comes.
    mState = kStateReset;
    ui->startRecordButton->show();
    ui->playButton->hide();
    ui->pauseButton->hide();
    ui->resetButton->hide();
    setInfoFromPluginParameterCommunicaion(N::kSampleRecorderPlaying, 0.0f);
    // The reset is sent once for each of the three mixes, unlike the save request, which goes to
    // the monitor mix alone.
    if (!mMicrophoneInputID.empty() && !mFilterID.empty())
        for (const char* mix : {N::kMixIDMonitor, N::kMixIDStream, N::kMixIDMicrophoneFX})
            mParameterCommunication->setPluginParameterWithNameForMixerID(mix, mMicrophoneInputID, mFilterID,
                                                                          N::kSampleRecorderResetRecording, 1.0f);
    for (QFrame* bar : ui->frames) {
        const QRect g = bar->geometry();
        // A QRect built from two points includes both of them: top 23 and bottom 26 make a bar 4
        // pixels high.
        bar->setGeometry(QRect(QPoint(g.left(), kBarRestTop), QPoint(g.right(), kBarRestTop + kBarSize - 1)));
        bar->setStyleSheet(kIdleBarStyle);
    }
    muteInMonitorMix(true);
    // Count, play head and curve are cleared together, so the next recording starts at bar 0 and
    // closing the panel now saves an empty curve.
    mSampledBarCount = 0;
    mPlayHeadBar.exchange(0);
    mVolumeCurve.assign(kCurveLength, 0.0);
}

void NVTSDidodaZerazozaView::timerCallback()
{
    switch (mState) {
    case kStateRecording:
        recordTimerCallback();
        break;
    case kStatePlaying:
        playTimerCallback();
        break;
    // Stop and pause leave the timer running; the first tick after them ends it here.
    case kStateStopped:
        if (mTimer->isActive())
            mTimer->stop();
        break;
    default:
        break;
    }
}

// Sends the value to the plug-in and then stores the state it returns in the configuration, so the
// two stay in step. An empty state leaves the stored settings alone.
void NVTSDidodaZerazozaView::setInfoFromPluginParameterCommunicaion(const std::string& name, float value)
{
    if (mMicrophoneInputID.empty() || mFilterID.empty())
        return;
    auto state = mParameterCommunication->setPluginParameterWithName(mMicrophoneInputID, mFilterID, name, value);
    if (!state.empty() && mConfigurationManager)
        mConfigurationManager->SetSettingsForInputFilterWithID(mChannelID, mFilterID, state);
}

float NVTSDidodaZerazozaView::getInfoFromPluginParameterCommunicaion(const std::string& name)
{
    // Callers read this 0 as no recording, not playing, or a position at the start.
    if (mMicrophoneInputID.empty() || mFilterID.empty())
        return 0.0f;
    return mParameterCommunication->getPluginParameterValueWithName(mMicrophoneInputID, mFilterID, name);
}

void NVTSDidodaZerazozaView::setHasRecordingState()
{
    // This has to come first: it loads mSampledBarCount, which the head depends on, and paints the
    // recorded colour that the highlight then covers. With 20 bars and a position of 0.5 the head
    // is 10, and bars 0 to 10 are highlighted.
    prepareAudioVolumeCurve();
    const int head = std::clamp(
        static_cast<int>(mSampledBarCount * getInfoFromPluginParameterCommunicaion(N::kSampleRecorderPosition)), 0,
        std::max(mSampledBarCount - 1, 0));
    mPlayHeadBar.exchange(head);
    if (head > 0)
        for (int bar = 0; bar <= head; ++bar)
            setBarStyle(bar, kHighlightedBarStyle);
    ui->startRecordButton->hide();
    ui->pauseButton->hide();
    ui->playButton->show();
    ui->resetButton->show();
}

// Brings only the panel up to date. The plug-in is already playing, so no parameter is sent,
// unlike in playButtonClicked.
void NVTSDidodaZerazozaView::setIsPlayingRecordingState()
{
    mState = kStatePlaying;
    startTimer(kPlayTickMs);
    ui->startRecordButton->hide();
    ui->playButton->hide();
    ui->pauseButton->show();
    ui->resetButton->show();
}

void NVTSDidodaZerazozaView::didChangeMicrophoneMuteState()
{
    if (!mConfigurationManager)
        return;
    auto channel = mConfigurationManager->getInputWithID(mChannelID).lock();
    if (!channel)
        return;
    // Mute disables only the start button, so a recording in progress goes on. Without microphone
    // settings the button keeps its state.
    if (auto settings = channel->GetMicrophoneSettings())
        ui->startRecordButton->setEnabled(!settings->mMute);
}

void NVTSDidodaZerazozaView::togglePluginsBypassStateWhenAllPluginsAreBypassed(bool allBypassed)
{
    // The flag is inverted: true unmutes the channel in the monitor mix, false mutes it.
    muteInMonitorMix(!allBypassed);
}

void NVTSDidodaZerazozaView::prepareAudioVolumeCurve()
{
    loadAudioVolumeCurveData();
    if (mVolumeCurve.size() < 2)
        return;
    for (int i = 0; i < kCurveLength - 1; ++i) {
        QFrame* bar = ui->frames[static_cast<size_t>(i)];
        const QRect g = bar->geometry();
        // The rise is added to the bar's present height, so the bars must be at rest when this
        // runs. A level of 0.5 gives 8 (8.5 cut off): the top moves from 23 to 15, the bottom
        // stays at 26, and the bar is 12 pixels high.
        const int rise = static_cast<int>(kBarGrowth * mVolumeCurve[static_cast<size_t>(i)]);
        bar->setGeometry(QRect(QPoint(g.left(), g.top() - rise), QPoint(g.left() + kBarSize - 1, g.bottom())));
        if (i < mSampledBarCount)
            bar->setStyleSheet(kRecordedBarStyle);
    }
}

void NVTSDidodaZerazozaView::loadAudioVolumeCurveData()
{
    mVolumeCurve.assign(kCurveLength, 0.0);
    auto* preferences = NVTSPreferences::GetInstance();
    std::string text = preferences->getDidodaZerazozaAudioVolumeData();
    if (text.empty())
        return;
    for (int i = 0; i < kCurveLength; ++i) {
        const size_t space = text.find(' ');
        // Each number has to be followed by a space. Text with fewer than 29 numbers keeps the
        // values read so far, leaves the rest at 0 and returns before the bar count is set.
        if (space == std::string::npos)
            return;
        mVolumeCurve[static_cast<size_t>(i)] = parseDouble(text.substr(0, space));
        text.erase(0, space + 1);
    }
    // The count later serves as a bar index and loop limit, so a stored value outside 0 to 28 is
    // pulled into that range.
    mSampledBarCount = std::clamp(parseInt(preferences->getDidodaZerazozaAudioVolumeSize()), 0, kCurveLength - 1);
}

void NVTSDidodaZerazozaView::saveAudioVolumeCurveData()
{
    std::string text;
    char value[64];
    for (double level : mVolumeCurve) {
        // The space after each number, including the last, is what the loader searches for: 0.5 is
        // written as "0.500000 ".
        std::snprintf(value, sizeof value, "%f ", level);
        text += value;
    }
    auto* preferences = NVTSPreferences::GetInstance();
    preferences->setDidodaZerazozaAudioVolumeData(text);
    preferences->setDidodaZerazozaAudioVolumeSize(std::to_string(mSampledBarCount));
}

void NVTSDidodaZerazozaView::recordTimerCallback()
{
    // Keeps the index below within the 28 bars. The tick after the last bar, the 29th at about
    // 10.4 seconds, ends the recording just as the stop button does.
    if (mSampledBarCount >= kCurveLength - 1) {
        mTimer->stop();
        stopRecButtonClicked();
        return;
    }
    double right = 0.0;
    // Without a manager, group or microphone the level counts as 0. The flat bar still uses up its
    // slot, so the strip keeps pace with time.
    if (auto group = mConfigurationManager ? mConfigurationManager->GetInputGroupWithID(mChannelID).lock() : nullptr) {
        if (auto member = group->GetExclusiveCirroMicInput()) {
            double left = 0.0;
            mConfigurationManager->GetCurrentSoundLevel(member->GetIdentifier(), left, right);
            mVolumeCurve[static_cast<size_t>(mSampledBarCount)] = left;
        }
    }
    QFrame* bar = ui->frames[static_cast<size_t>(mSampledBarCount)];
    auto* animation = new QPropertyAnimation(bar, "geometry");
    // The animation deletes itself when it ends, and this guarded pointer then becomes null.
    mLastBarAnimation = animation;
    NVQTSafeConnect::SafeConnect(animation, &QPropertyAnimation::finished, this,
                                 &NVTSDidodaZerazozaView::animationFinished);
    // At 300 ms the rise fits inside the 357 ms tick, so normally one bar moves at a time.
    animation->setDuration(kBarAnimationMs);
    const QRect start = bar->geometry();
    const int rise = static_cast<int>(kBarGrowth * right);
    animation->setStartValue(start);
    animation->setEndValue(QRect(QPoint(start.left(), start.top() - rise), QPoint(start.left() + kBarSize - 1, start.bottom())));
    bar->clearMask();
    // Finished animations are deleted; the finished handler still sees its sender.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    ++mSampledBarCount;
}

void NVTSDidodaZerazozaView::playTimerCallback()
{
    // The play head stays on the recorded bars: "Position" 1.0 is the last bar, not one past it.
    const int head = std::clamp(
        static_cast<int>(mSampledBarCount * getInfoFromPluginParameterCommunicaion(N::kSampleRecorderPosition)), 0,
        std::max(mSampledBarCount - 1, 0));
    // With 28 bars, position 0.5 gives bar 14, and 1.0 gives 28, which is clamped to 27. The inner
    // max keeps the upper limit from falling below 0 when there are no bars, a case std::clamp
    // does not allow.
    mPlayHeadBar.exchange(head);
    // Head 0 means that playback is at the start or has looped, so the highlight of the previous
    // pass is cleared before bar 0 is lit. On other ticks the bars already passed stay
    // highlighted.
    if (head == 0)
        for (int bar = 0; bar < mSampledBarCount; ++bar)
            setBarStyle(bar, kRecordedBarStyle);
    setBarStyle(head, kHighlightedBarStyle);
}

void NVTSDidodaZerazozaView::animationFinished()
{
    // Matters only for a bar caught rising by a reset: the animation would carry it back up after
    // resetButtonClicked had flattened it, so it is flattened again at the end.
    if (mState != kStateReset)
        return;
    auto* animation = qobject_cast<QPropertyAnimation*>(sender());
    auto* bar = animation ? qobject_cast<QWidget*>(animation->targetObject()) : nullptr;
    if (!bar)
        return;
    const QRect g = bar->geometry();
    bar->setGeometry(QRect(QPoint(g.left(), kBarRestTop), QPoint(g.right(), kBarRestTop + kBarSize - 1)));
}

void NVTSDidodaZerazozaView::pluginParameterCommunicationCallback(const std::string& message)
{
    // The play head is polled; a message only tells whether it concerns this panel.
    const auto parsed = nlohmann::json::parse(message, nullptr, false);
    // Parsing without exceptions turns malformed text into a discarded value, which is not an
    // object, so it is dropped here along with arrays and plain values.
    if (!parsed.is_object())
        return;
    auto text = [&](const char* key) {
        const auto found = parsed.find(key);
        return found != parsed.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    const bool mine = text("inputID") == mChannelID && text("pluginID") == mFilterID;
    (void)mine;
}
