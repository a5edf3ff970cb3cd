// The sample-recorder strip of a microphone channel's effects popover: record, stop, play,
// pause and reset the sample-recorder plug-in first in the chain, with a 28-bar volume curve
// that fills while recording and shows the play head while the loop plays. The plug-in keeps
// the audio; the panel drives it by parameter name.
// Threads: GUI thread (timer ticks, animations, observer and listener callbacks included).
#pragma once

#include "mixing-engine/NVTSPluginParameterCommunication.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class NVTSDidodaZerazozaViewConfigObserver;
class NVTSEngineConfigurationManager;
class NVTSImageButton;
class NVTSMultiColoredImageButton;
class QFrame;
class QPropertyAnimation;
class QTimer;

struct Ui_NVTSDidodaZerazozaView {
    QWidget* widget = nullptr;
    QWidget* widget_2 = nullptr;
    std::vector<QFrame*> frames;  // "frame_1" .. "frame_28"
    NVTSMultiColoredImageButton* pauseButton = nullptr;
    NVTSMultiColoredImageButton* playButton = nullptr;
    NVTSImageButton* resetButton = nullptr;
    NVTSMultiColoredImageButton* startRecordButton = nullptr;
    NVTSMultiColoredImageButton* stopRecordButton = nullptr;
};

class NVTSDidodaZerazozaView : public QWidget, public NVTSPluginParameterCommunicationListener {
    Q_OBJECT
public:
    enum State : int { kStateRecording = 0, kStatePlaying = 1, kStateStopped = 2, kStateReset = 3 };

    static constexpr int kCurveLength = 29;
    static constexpr int kBarAnimationMs = 300;
    static constexpr int kRecordTickMs = 357;
    static constexpr int kPlayTickMs = 100;
    static constexpr int kBarRestTop = 23;
    static constexpr int kBarSize = 4;
    static constexpr int kBarGrowth = 17;

    explicit NVTSDidodaZerazozaView(QWidget* parent = nullptr);
    ~NVTSDidodaZerazozaView() override;

    void setupUI();
    void initialise(std::shared_ptr<NVTSEngineConfigurationManager> manager, std::string channelID);

    void startRecButtonClicked();
    void stopRecButtonClicked();
    void playButtonClicked();
    void pauseButtonClicked();
    void resetButtonClicked();
    void timerCallback();

    void setInfoFromPluginParameterCommunicaion(const std::string& name, float value);
    float getInfoFromPluginParameterCommunicaion(const std::string& name);
    void setHasRecordingState();
    void setIsPlayingRecordingState();
    void didChangeMicrophoneMuteState();
    void togglePluginsBypassStateWhenAllPluginsAreBypassed(bool allBypassed);
    void prepareAudioVolumeCurve();
    void loadAudioVolumeCurveData();
    void saveAudioVolumeCurveData();
    void recordTimerCallback();
    void playTimerCallback();
    void animationFinished();

    void pluginParameterCommunicationCallback(const std::string& message) override;

    // State, for the strip and tests.
    int state() const { return mState; }
    int sampledBarCount() const { return mSampledBarCount; }
    int playHeadBar() const { return mPlayHeadBar.load(); }
    const std::vector<double>& volumeCurve() const { return mVolumeCurve; }
    QTimer* timer() const { return mTimer; }
    const Ui_NVTSDidodaZerazozaView* form() const { return ui; }
    QPropertyAnimation* lastBarAnimation() const { return mLastBarAnimation; }

    static const QString kIdleBarStyle;
    static const QString kRecordedBarStyle;
    static const QString kHighlightedBarStyle;

private:
    void buildForm();
    void startTimer(int intervalMs);
    void setBarStyle(int bar, const QString& style);
    void muteInMonitorMix(bool muted);

    QTimer* mTimer = nullptr;
    std::shared_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
    std::shared_ptr<NVTSDidodaZerazozaViewConfigObserver> mConfigObserver;
    std::string mChannelID;
    std::string mMicrophoneInputID;
    std::string mFilterID;
    int mState = kStateStopped;
    std::vector<double> mVolumeCurve;
    int mSampledBarCount = 0;
    std::atomic<int> mPlayHeadBar{0};
    NVTSPluginParameterCommunication* mParameterCommunication = nullptr;
    Ui_NVTSDidodaZerazozaView* ui = nullptr;
    QPointer<QPropertyAnimation> mLastBarAnimation;
    // The weak reference handed to the parameter broadcaster; it expires with the panel.
    std::shared_ptr<NVTSPluginParameterCommunicationListener> mListenerToken;
};
