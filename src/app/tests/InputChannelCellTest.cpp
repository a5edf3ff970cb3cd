// The input channel strip over the fixture configuration: faders, link, mutes, the effects
// button, the meter's poll and the screenshots of the three strips.
#include "app/tests/EngineDeviceTable.h"
#include "app/tests/StripTestSupport.h"

#include "app/widgets/NVTSChannelCellAppIconView.h"
#include "app/widgets/NVTSIconAndTextButton.h"
#include "app/widgets/NVTSImageButton.h"
#include "app/widgets/NVTSInputChannelCell.h"
#include "app/widgets/NVTSInputIconButton.h"
#include "app/widgets/NVTSLevelmeterHStereo.h"
#include "core-audio/Simulation.h"
#include "core-foundation/CFRunLoop.h"
#include "dispatch/Simulation.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixing-engine/NVTSAudioEngine.h"
#include "mixing-engine/NVTSAudioEngineDelegate.h"
#include "style/widgets/Slider.h"
#include "portable-core/tests/SourceTree.h"

#include <QHBoxLayout>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <map>

namespace {

using namespace StripTest;
namespace names = NVTSSharedNames;

// Asks like the test policy and writes down each volume question.
class CountingPolicy : public TestPolicyDelegate {
public:
    // The question is noted before the base class decides, so a refused move leaves an entry too.
    // That lets a test count how often the strip asked, whatever the answer was.
    bool shouldChangeVolumeForInput(const std::string& inputID, const std::string& mixerID, double newVolume,
                                    double currentVolume) override
    {
        // Adding 0.5 before the cast rounds to the nearest percent. Without it 0.29 * 100, which
        // is 28.999999999999996 as a double, would be written down as 28.
        questions.push_back(mixerID + " " + std::to_string(int(newVolume * 100 + 0.5)));
        return TestPolicyDelegate::shouldChangeVolumeForInput(inputID, mixerID, newVolume, currentVolume);
    }
    // One "mixerID percent" entry per question, in the order asked. Tests clear it before a step
    // so that the count belongs to that step alone.
    std::vector<std::string> questions;
};

// What the channel list does with the manager's notices.
class ListForwarder : public NVTSConfigurationObserverInterface {
public:
    // Counts the notice first and filters afterwards, so notices for other groups, or those that
    // arrive while no cell is attached, still show in the counter. Only a notice for the attached
    // cell's own identifier reaches its fader.
    void didChangeVolumeForInput(const std::string& inputID, const std::string& mixerID, double volume) override
    {
        ++volumeNotices;
        if (cell && inputID == cell->identifier())
            cell->SetVolumeForMixerID(mixerID, volume);
    }
    // Works like the volume notice: count, then pass on to the matching cell.
    // MuteRoundTripsWithItsTooltip relies on the counting going on while the cell is detached.
    void didChangeMuteForInput(const std::string& inputID, const std::string& mixerID, bool muted) override
    {
        ++muteNotices;
        if (cell && inputID == cell->identifier())
            cell->SetMuteForMixerID(mixerID, muted);
    }
    // Not owned: the test holds the cell, and Cell() points this at the newest one. Null means
    // that notices are counted but go nowhere, so it has to be null or point to a living cell
    // whenever the manager sends a notice.
    NVTSInputChannelCell* cell = nullptr;
    // Grows by one for each mix that changed, not for each user action: a linked move of two
    // faders adds two.
    int volumeNotices = 0;
    int muteNotices = 0;
};

// Closes the loop a strip lives in: a moved fader or clicked button goes through the manager,
// which asks the policy and then notifies the forwarder, which sets the cell again. The two
// recorders sit at the question and at the notice, so a control that writes back what it was just
// told shows up as a surplus in one of the counts.
class InputChannelCellTest : public StripFixture {
protected:
    void SetUp() override
    {
        StripFixture::SetUp();
        // Policy and observer are in place before a test builds its cell, so the counts cover that
        // test's first change as well.
        manager->setVolumePolicyDelegate(counting);
        manager->addConfigurationObserver(forwarder);
    }
    // Builds the strip for one group of the fixture configuration and makes it the forwarder's
    // target. The caller owns the result. A second call moves the forwarder to the newer cell, and
    // the older one then gets no more forwarded volume or mute notices.
    std::unique_ptr<NVTSInputChannelCell> Cell(const std::string& groupID)
    {
        auto cell = std::make_unique<NVTSInputChannelCell>(manager, Group(groupID));
        forwarder->cell = cell.get();
        return cell;
    }
    // A user's drag step: the slider is down, so moving it emits sliderMoved.
    static void Drag(NQUSlider* slider, int value)
    {
        // Qt sends sliderMoved only while the slider is down, and setting the position it already
        // has does nothing. A drag therefore needs a target that differs from the present value to
        // have an effect.
        slider->setSliderDown(true);
        slider->setSliderPosition(value);
        slider->setSliderDown(false);
    }
    // Sends the key to the native window, as a real key press would arrive, so the widget must
    // have been shown first: before that windowHandle() is null. There is no release here; the key
    // counts as held until the test releases it.
    void PressKeys(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QTest::keyPress(widget->windowHandle(), key, modifiers);
    }

    // The fixture keeps its own shared pointers, so both recorders live through the test and can
    // be read and changed after they were handed to the manager.
    std::shared_ptr<CountingPolicy> counting = std::make_shared<CountingPolicy>();
    std::shared_ptr<ListForwarder> forwarder = std::make_shared<ListForwarder>();
};

// The steps build on each other, so their order matters. The local fader goes 70, 60, 55, 50, 40
// and stays at 40 after the refused 20; the stream fader moves once, from 50 to 45.
TEST_F(InputChannelCellTest, FadersWriteOncePerMoveAndCtrlAloneInvertsTheLink)
{
    auto cell = Cell(kAppGroup);
    cell->show();
    // The key presses further down go through the native window, which has to be on screen before
    // they can arrive.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(cell.get()));
    NQUSlider* local = cell->localMixVolumeSlider();
    NQUSlider* stream = cell->streamMixVolumeSlider();
    // Faders count in whole percent while the manager keeps fractions, so a stored volume of 0.7
    // stands at 70.
    EXPECT_EQ(local->value(), 70);
    EXPECT_EQ(stream->value(), 50);
    EXPECT_EQ(local->property("mixerID").toString(), "com.norvane.mix.local");
    EXPECT_EQ(stream->property("mixerID").toString(), "com.norvane.mix.stream");

    // Keys never move a fader.
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown}) {
        // The fader gets the focus before each key, so an unchanged value means that it ignored
        // the key and not that the key went to another widget.
        local->setFocus();
        QTest::keyClick(local, key);
    }
    EXPECT_EQ(local->value(), 70);
    EXPECT_TRUE(counting->questions.empty());

    // Two drag steps, two writes with the converted values; the other fader stays.
    Drag(local, 60);
    // Exactly two entries are expected below, which also shows that pressing and letting go of the
    // slider ask nothing on their own.
    Drag(local, 55);
    EXPECT_EQ(counting->questions, (std::vector<std::string>{"com.norvane.mix.local 60", "com.norvane.mix.local 55"}));
    EXPECT_DOUBLE_EQ(manager->GetInputNodeVolumeForMixer(kAppGroup, names::kMixIDMonitor), 0.55);
    EXPECT_EQ(stream->value(), 50);

    // Ctrl alone links this one change: the stream fader follows the manager's notice.
    counting->questions.clear();
    // Both records are emptied so that the counts below start with the linked move.
    forwarder->volumeNotices = 0;
    // Ctrl stays down from here over the next two drags, until it is released after the step with
    // Shift.
    PressKeys(cell.get(), Qt::Key_Control, Qt::ControlModifier);
    Drag(local, 50);
    // The local fader went from 55 to 50 and the stream fader from 50 to 45: the link moves the
    // other fader along, it does not copy the value.
    EXPECT_EQ(stream->value(), 45);
    EXPECT_EQ(forwarder->volumeNotices, 2) << "one change of two mixes, nothing written back";
    EXPECT_FALSE(Group(kAppGroup)->GetVolumesLinked()) << "the stored setting is restored";
    // Ctrl with Shift uses the stored setting.
    PressKeys(cell.get(), Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
    // The stored setting is unlinked, so this drag moves one mix only. The counter was not
    // cleared, hence 2 + 1 = 3 notices.
    Drag(local, 40);
    EXPECT_EQ(stream->value(), 45);
    EXPECT_EQ(forwarder->volumeNotices, 3);
    // Released in reverse order, each with the modifiers that remain afterwards. Ctrl must be up
    // before the refusal step, or that drag would be a linked one again.
    QTest::keyRelease(cell->windowHandle(), Qt::Key_Shift, Qt::ControlModifier);
    QTest::keyRelease(cell->windowHandle(), Qt::Key_Control, Qt::NoModifier);

    // A refusal snaps back to the last accepted value without a second call.
    counting->questions.clear();
    // Only the monitor mix is refused, and it stays refused to the end of the test.
    counting->refusedVolumeMixes.insert(names::kMixIDMonitor);
    Drag(local, 20);
    // A single entry shows that the way back from 20 to 40 does not pass through the policy like a
    // user's move.
    EXPECT_EQ(counting->questions.size(), 1u);
    EXPECT_EQ(local->value(), 40);
    EXPECT_DOUBLE_EQ(manager->GetInputNodeVolumeForMixer(kAppGroup, names::kMixIDMonitor), 0.4);

    // Notices for other mixes change nothing.
    cell->SetVolumeForMixerID(names::kMixIDMicrophoneFX, 0.1);
    cell->SetMuteForMixerID(names::kMixIDMicrophoneFX, true);
    cell->SetVolumeForMixerID("com.example.other", 0.1);
    EXPECT_EQ(local->value(), 40);
    EXPECT_EQ(stream->value(), 45);
    EXPECT_FALSE(cell->localMixMuteButton()->isChecked());
    EXPECT_TRUE(cell->streamMixMuteButton()->isChecked());
}

// This group is stored as linked, so no key is involved. The cell is never shown either: dragging
// works on the widget alone and needs no window.
TEST_F(InputChannelCellTest, LinkedFadersFollowWithoutWritingBack)
{
    auto cell = Cell(kLineGroup);
    EXPECT_TRUE(cell->volumesLinkedButton()->isChecked());
    EXPECT_EQ(cell->volumesLinkedButton()->toolTip(), "Unlink faders");
    Drag(cell->streamMixVolumeSlider(), 30);
    EXPECT_EQ(cell->localMixVolumeSlider()->value(), 30);
    // The manager moved both mixes once; the following fader wrote nothing back.
    EXPECT_EQ(forwarder->volumeNotices, 2);
    EXPECT_DOUBLE_EQ(manager->GetInputNodeVolumeForMixer(kLineGroup, names::kMixIDMonitor), 0.3);

    // The link button writes the group's setting and its tooltip.
    cell->volumesLinkedButton()->click();
    // Read from the manager's group and not from the button, so it proves that the click reached
    // the model.
    EXPECT_FALSE(Group(kLineGroup)->GetVolumesLinked());
    EXPECT_EQ(cell->volumesLinkedButton()->toolTip(), "Link faders");
    // With the link off, the stream fader goes to 40 alone and the local one keeps the 30 from the
    // linked move.
    Drag(cell->streamMixVolumeSlider(), 40);
    EXPECT_EQ(cell->localMixVolumeSlider()->value(), 30);
}

TEST_F(InputChannelCellTest, MuteRoundTripsWithItsTooltip)
{
    auto cell = Cell(kAppGroup);
    NVTSImageButton* local = cell->localMixMuteButton();
    NVTSImageButton* stream = cell->streamMixMuteButton();
    EXPECT_TRUE(stream->isChecked());
    EXPECT_EQ(stream->toolTip(), "Click to unmute");
    EXPECT_EQ(local->toolTip(), "Click to mute");
    // The style sheet picks the picture through these dynamic properties, one for each state of
    // the button, so the test can check the picture's name without looking at pixels.
    EXPECT_EQ(local->property("nqss-var-imageName").toString(), "muteLocal_unchecked");
    EXPECT_EQ(stream->property("nqss-var-imageNameChecked").toString(), "muteStream_checked");

    local->click();
    EXPECT_TRUE(manager->GetInputNodeMutedForMixer(kAppGroup, names::kMixIDMonitor));
    EXPECT_EQ(local->toolTip(), "Click to unmute");

    // A refusal puts the button back with one question.
    counting->muteQuestions = 0;
    counting->allowMute = false;
    // The local mix is muted at this point, so the click asks to unmute. The button toggles itself
    // first and has to be set back to checked when the policy says no.
    local->click();
    EXPECT_EQ(counting->muteQuestions, 1);
    EXPECT_TRUE(local->isChecked());
    EXPECT_EQ(local->toolTip(), "Click to unmute");
    EXPECT_TRUE(manager->GetInputNodeMutedForMixer(kAppGroup, names::kMixIDMonitor));

    // A change from the configuration shows without calling back.
    // (The manager's own notices for one change are counted with the cell out of the loop.)
    counting->allowMute = true;
    // With the cell detached, the next two changes reach the counter but not the button, which
    // goes on showing the stream mix as muted.
    forwarder->cell = nullptr;
    forwarder->muteNotices = 0;
    manager->SetInputNodeMutedForMixer(kAppGroup, names::kMixIDStream, false);
    // Measured and not written as a fixed number, so the test does not depend on how many notices
    // the manager sends for one change.
    const int noticesOfOneChange = forwarder->muteNotices;
    // Mutes the mix again so that the same change, muted to unmuted, can be repeated with the cell
    // attached. Otherwise the last call would change nothing.
    manager->SetInputNodeMutedForMixer(kAppGroup, names::kMixIDStream, true);
    forwarder->cell = cell.get();
    forwarder->muteNotices = 0;
    manager->SetInputNodeMutedForMixer(kAppGroup, names::kMixIDStream, false);
    // An equal count means that the cell added no change of its own when it was told about this
    // one.
    EXPECT_EQ(forwarder->muteNotices, noticesOfOneChange);
    EXPECT_FALSE(stream->isChecked());
    EXPECT_EQ(stream->toolTip(), "Click to mute");

    // The icon opens the settings like the name; it never mutes.
    counting->muteQuestions = 0;
    QTest::mouseClick(cell->iconButton(), Qt::LeftButton);
    QTest::mouseClick(cell->nameButton(), Qt::LeftButton);
    EXPECT_FALSE(manager->GetInputNodeMutedForMixer(kAppGroup, names::kMixIDStream));
    EXPECT_EQ(counting->muteQuestions, 0);
    // The counter was not reset after the change above, so it must still hold that change's count:
    // the two clicks added none.
    EXPECT_EQ(forwarder->muteNotices, noticesOfOneChange);
}

TEST_F(InputChannelCellTest, EffectsButtonNameIconAndEnabledState)
{
    // The maker microphone with an empty chain: its speech enhancement reads "Bypass" 0.
    auto mic = Cell(kMicGroup);
    EXPECT_EQ(mic->effectsButton()->property("nqss-var-imageName").toString(), "effectsButton_checked");
    EXPECT_EQ(mic->effectsButton()->size(), QSize(36, 19));
    EXPECT_EQ(mic->iconButton()->property("nqss-var-is_microphone").toBool(), true);
    EXPECT_EQ(mic->nameButton()->toolTip(), "Open settings");
    EXPECT_EQ(mic->appIconOverview()->displayType(), NVTSChannelCellAppIconView::kMakerMicrophone);

    // The second Cell() call takes the forwarder away from the microphone strip, whose checks are
    // finished by now.
    auto apps = Cell(kAppGroup);
    EXPECT_EQ(apps->effectsButton()->property("nqss-var-imageName").toString(), "effectsButton");
    EXPECT_EQ(apps->iconButton()->property("nqss-var-is_game").toBool(), true);
    EXPECT_EQ(apps->nameButton()->text(), QString::fromStdString(Group(kAppGroup)->GetDisplayName()));
    // The group's own identifier is part of the result besides its five members. It is a set, so
    // the order of the members plays no part.
    EXPECT_EQ(apps->GetInputIdentifiers(),
              (std::set<std::string>{kAppGroup, "com.example.arena", "com.example.chat", "com.example.streamer",
                                     "com.example.tracker", "com.example.radio"}));

    // The sample recorder alone does not count; another active effect does, and the observer
    // refreshes the button when it is switched.
    auto recorder = manager->AddFilterConfigurationForInputWithID(
        kAppGroup, names::kSampleRecorderPluginID, names::kSampleRecorderName, names::kSampleRecorderName,
        names::kSampleRecorderCategory, names::kSampleRecorderVendor);
    ASSERT_TRUE(recorder);
    // Refreshed by hand so that the unchanged picture is the button's verdict on the present chain
    // and not a missed update.
    apps->updateEffectsButton();
    EXPECT_EQ(apps->effectsButton()->property("nqss-var-imageName").toString(), "effectsButton");
    auto echo = manager->AddFilterConfigurationForInputWithID(kAppGroup, "/audiounit/aufx/echo", "Echo", "Echo", "Fx",
                                                              "Example");
    ASSERT_TRUE(echo);
    manager->ChangeStateForInputFilterConfig(kAppGroup, echo->mFilterConfigID, true, false);
    // Nothing calls updateEffectsButton() between the switch and this check, and the forwarder
    // passes on volume and mute only, so the strip has to hear of the change by itself.
    EXPECT_EQ(apps->effectsButton()->property("nqss-var-imageName").toString(), "effectsButton_checked");
    manager->ChangeStateForInputFilterConfig(kAppGroup, echo->mFilterConfigID, false, false);
    EXPECT_EQ(apps->effectsButton()->property("nqss-var-imageName").toString(), "effectsButton");

    // Disabled controls: faders, link, mutes and effects; icon and name stay usable.
    counting->enableUserInterface = false;
    // Changing the policy's flag sends no notice, so the strip must be told to ask again.
    apps->updateChannelAvailablity();
    // The list names its element type because the getters return different widget classes, from
    // which a plain braced list could not deduce one.
    for (QWidget* w : std::initializer_list<QWidget*>{apps->localMixVolumeSlider(), apps->streamMixVolumeSlider(),
                                                      apps->volumesLinkedButton(), apps->localMixMuteButton(),
                                                      apps->streamMixMuteButton(), apps->effectsButton()})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(apps->iconButton()->isEnabled());
    EXPECT_TRUE(apps->nameButton()->isEnabled());

    // Dropped effect-chain files are recognised by their suffix in any case.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/Chain.TESSARO")});
    // The result is a local path and not a URL, and its upper-case suffix is kept as dropped.
    EXPECT_EQ(NVTSInputChannelCell::GetTessaroFilePathFromMimeData(&data), "/tmp/Chain.TESSARO");
    data.setUrls({QUrl::fromLocalFile("/tmp/chain.json")});
    // An empty string is the answer for a file that is not an effect chain.
    EXPECT_EQ(NVTSInputChannelCell::GetTessaroFilePathFromMimeData(&data), "");
}

// Polling is tied to visibility: showing the cell starts the timer and hiding it stops it. The
// level can only change once the event loop runs, so it is still 0 right after show().
TEST_F(InputChannelCellTest, TheMeterFollowsTheFiftyMillisecondPoll)
{
    auto cell = Cell(kLineGroup);
    EXPECT_FALSE(cell->levelMeterTimer()->isActive()) << "a cell nobody sees does not poll";
    cell->show();
    EXPECT_TRUE(cell->levelMeterTimer()->isActive());
    EXPECT_EQ(cell->levelMeterTimer()->interval(), 50);
    EXPECT_EQ(cell->levelMeter()->levelLeft(), 0.0);
    // Emptied so that front() is the first request made by the awaited poll.
    engine->levelRequests.clear();
    QSignalSpy poll(cell->levelMeterTimer(), &QTimer::timeout);
    // The 2000 ms are a limit and not a delay; the wait ends with the first timeout, about 50 ms
    // after the timer started. By then the cell's own handling of that timeout has run too.
    ASSERT_TRUE(poll.wait(2000));
    EXPECT_DOUBLE_EQ(cell->levelMeter()->levelLeft(), 0.125);
    EXPECT_DOUBLE_EQ(cell->levelMeter()->levelRight(), 0.125);
    ASSERT_FALSE(engine->levelRequests.empty());
    // The strip asks for the monitor mix and not the stream mix, and for its single input. Only
    // the first entry is checked because further polls may have followed.
    EXPECT_EQ(engine->levelRequests.front(), "com.norvane.mix.local 1 inputs");
    cell->hide();
    EXPECT_FALSE(cell->levelMeterTimer()->isActive());
}

// The meter over the real engine mixing the simulated devices on the driven clock: the line
// input plays a tone, the microphone is silent.
TEST(InputChannelCellOnTheEngine, TheMeterShowsWhatTheMonitorMixMeasures)
{
    namespace audio = CoreAudioSimulation;
    // There is no fixture here, so the test sets up the application and clears the simulations
    // itself. Their state is shared by the whole process and would otherwise carry over from
    // another test.
    AppWidgetsTest::start();
    AppKitSimulation::reset();
    audio::reset();
    // Audio time now moves only when the test advances it, so the amount of sound mixed does not
    // depend on the speed of the machine.
    audio::useDrivenClock();
    auto delegate = std::make_shared<EngineDeviceTable>();
    auto engine = std::make_shared<NVTSAudioEngine>();
    engine->SetDelegate(delegate);
    auto manager = std::make_shared<NVTSEngineConfigurationManager>(engine);
    manager->setDeviceGroupingDelegate(std::make_shared<NVTSDeviceGroupingHelper>());
    NVTSSystemInputDeviceList inputs;
    NVTSSystemOutputDeviceList outputs;
    // Registers one device everywhere it is looked up: in the simulated hardware, in the
    // delegate's table and in the list for the device manager. All three use the same uid, and the
    // hardware's number goes along as text.
    auto add = [&](audio::DeviceSpec spec, bool input, bool tone) {
        // The tone below divides by 48000, so the device has to run at that rate for it to be 1000
        // Hz.
        spec.sampleRate = 48000;
        const AudioObjectID device = audio::addDevice(spec);
        if (tone)
            audio::feedInput(device, [](float* frames, UInt32 count, UInt32 channels, Float64 time) {
                // Samples are interleaved: in stereo, frame 3 of channel 1 is at 3 * 2 + 1 = 7.
                // Adding the block's start time to the frame number lets the sine run on across
                // blocks without a jump; one period takes 48000 / 1000 = 48 frames.
                for (UInt32 f = 0; f < count; ++f)
                    for (UInt32 c = 0; c < channels; ++c)
                        frames[size_t(f) * channels + c] = float(0.5 * std::sin(2 * M_PI * 1000 * (time + f) / 48000));
            });
        if (input) {
            auto system = std::make_shared<NVTSSystemInputDevice>(spec.uid, spec.name, NVTSEngineItemTypeSystemDevice,
                                                                  false, NVTSAudioOutputTerminalTypeMicrophone,
                                                                  std::to_string(device));
            delegate->devices[spec.uid] = system;
            inputs.push_back(system);
        } else {
            auto system = std::make_shared<NVTSSystemOutputDevice>(spec.uid, spec.name, NVTSEngineItemTypeSystemDevice,
                                                                   false, NVTSAudioOutputTerminalTypeHeadphones,
                                                                   std::to_string(device));
            delegate->devices[spec.uid] = system;
            outputs.push_back(system);
        }
    };
    // The microphone's device carries the uid of the group's member, while the line input's device
    // uses the group's identifier itself. Of the four devices only the line input gets the tone.
    add(audio::usbMicrophone("Cirro Solo", kMicMember), true, false);
    add(audio::usbMicrophone("Line In", kLineGroup), true, true);
    add(audio::headphones("Speakers", "speakers"), false, false);
    add(audio::headphones("Stream", "stream-out"), false, false);
    // The devices are announced before the configuration becomes active, so it finds them present
    // when mixing starts.
    manager->GetSystemDeviceManager()->SetAvailableDevices(inputs, outputs);
    DataFolder();
    manager->SetActiveConfiguration(NVTSJSONConfigurationConverter::sharedConverter().readConfigurationFromPath(
        SourceTreePath(TESSARO_STRIP_TEST_DATA "/ChannelStripConfiguration.json")));
    ASSERT_TRUE(engine->GetIsMixing());
    {
        // The inner block destroys the two cells before the manager and the engine are let go
        // below.
        NVTSInputChannelCell line(manager, manager->GetInputGroupWithID(kLineGroup).lock());
        // The silent counterpart: if the meter showed the whole mix and not the strip's own input,
        // the line's tone would appear here too.
        NVTSInputChannelCell mic(manager, manager->GetInputGroupWithID(kMicGroup).lock());
        line.show();
        mic.show();
        // Each round moves the audio clock on and then runs the run loop and the main queue once
        // without waiting, so work posted during the step is delivered before the next one.
        for (int i = 0; i < 30; ++i) {
            audio::advanceClock(10'000'000ull);
            CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
            DispatchSimulation::drainMainQueue();
        }
        // The meter's timer is a Qt timer and does not follow the driven clock, so the test still
        // has to wait for a real timeout.
        QSignalSpy poll(line.levelMeterTimer(), &QTimer::timeout);
        ASSERT_TRUE(poll.wait(2000));
        EXPECT_GT(line.levelMeter()->levelLeft(), 0.5);
        EXPECT_GT(line.levelMeter()->levelRight(), 0.5);
        EXPECT_EQ(mic.levelMeter()->levelLeft(), 0.0);
    }
    // Taken down from the user to the used: mixing stops, then the manager and the engine go, then
    // the simulated devices. The clock returns to real time last, for the tests that follow.
    engine->StopMixing();
    manager.reset();
    engine.reset();
    audio::reset();
    audio::useRealTime();
}

TEST_F(InputChannelCellTest, Screenshots)
{
    // Written before the strips are built, so they find the routing rules when they are created.
    WriteAppRoutingFile(R"({"NotRoutableApps": {"list": ["streamer"]}})");
    auto settings = std::make_shared<NVTSMicrophoneSettings>();
    settings->mMute = true;
    manager->SetMicrophoneSettingsForInputGroup(kMicGroup, settings);
    QWidget window;
    window.setObjectName("strips");
    // The selector names this one widget, so the dark background does not spread to the strips
    // inside it.
    window.setStyleSheet("QWidget#strips { background-color: #1e1e1e; }");
    window.setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(&window);
    std::vector<NVTSInputChannelCell*> cells;
    // The order fixes the indexes used below: cells[0] is the microphone, cells[1] the apps and
    // cells[2] the line input. The window owns the cells as their parent; the vector only borrows
    // them.
    for (const char* id : {kMicGroup, kAppGroup, kLineGroup}) {
        auto* cell = new NVTSInputChannelCell(manager, Group(id), &window);
        cell->setFixedHeight(472);
        row->addWidget(cell);
        cells.push_back(cell);
    }
    cells[1]->levelMeter()->setLevelLeft(0.6);
    cells[1]->levelMeter()->setLevelRight(0.4);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Showing the window started the polls, and those that ran during the wait may have replaced
    // the levels set above. The timers are stopped first and the levels set again, so the picture
    // is the same on each run.
    for (auto* cell : cells)
        cell->levelMeterTimer()->stop();
    cells[1]->levelMeter()->setLevelLeft(0.6);
    cells[1]->levelMeter()->setLevelRight(0.4);
    QApplication::processEvents();
    const double ratio = window.devicePixelRatioF();
    const QImage shot = window.grab().toImage();
    // A rough check that three strips stand side by side: more than 450 pixels in total.
    EXPECT_GT(shot.width(), 3 * 150);
    EXPECT_TRUE(AppWidgetsTest::saveScreenshot(shot, "17b-strips", ratio));
    const QImage icons = cells[1]->appIconOverview()->grab().toImage();
    EXPECT_TRUE(AppWidgetsTest::saveScreenshot(icons, "17b-appicons", ratio));
    // Every sheet and image the strips ask for was found.
    EXPECT_TRUE(AppWidgetsTest::diagnostics().isEmpty()) << AppWidgetsTest::diagnostics().toStdString();
}

}  // namespace
