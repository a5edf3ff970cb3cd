// The volume policy over a simulated microphone of ours whose headphone output plays the
// monitor mix: which changes ask, what each question says, the answers (with and without
// "Don't ask me again"), the microphone-effects refusals, the boundary rule, an edit served
// while a question is open, and remote changes, which never wait for an answer.
#include "app/controller/NVTSPolicyDelegate.h"
#include "app/controller/NVTSPreferences.h"
#include "qt-core/Components/NVQTMessageBox.h"
#include "app/tests/UserInterfaceTestSupport.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"
#include "config-manager/NVTSRemoteChange.h"
#include "config-manager/tests/SimulatedMicrophoneTest.h"
#include "control-surface/NVTSPadlumeCommunicationService.h"
#include "control-surface/tests/WsTestClient.h"
#include "device-support/NVTSSharedNames.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/model/NVTSMicrophoneSettings.h"
#include "mixer-config/model/NVTSOutputConfiguration.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include <functional>

namespace {

using namespace NVTSSharedNames;

constexpr char kMicGroup[] = "Tessaro Mic In 1";
constexpr char kAppGroup[] = "Tessaro Music";
// A device other than the microphone. With the monitor mix playing here, raising the microphone
// channel causes no doubling.
constexpr char kSpeakers[] = "builtin-speakers";

// Answers the questions that show while it is armed, and keeps what they said.
class Questions {
public:
    Questions()
    {
        // A zero interval fires at each turn of whichever event loop is running, including the
        // nested loop of a modal question. That is how a box gets answered while the call that
        // opened it is still blocked in the test.
        mTimer.setInterval(0);
        QObject::connect(&mTimer, &QTimer::timeout, [this] {
            QWidget* box = QApplication::activeModalWidget();
            // Until a modal box is visible the timer keeps running and tries again at the next
            // turn.
            if (!box || !box->isVisible())
                return;
            // Stopped before anything else, so one Arm answers one question, and a callback that
            // runs events cannot bring this handler in again for the same box.
            mTimer.stop();
            // The texts are copied before the click, because the answer closes the box and its
            // labels may go with it.
            asked << box->findChild<QLabel*>(QStringLiteral("descriptionLabel"))->text();
            acceptTitles << box->findChild<QAbstractButton*>(QStringLiteral("acceptButton"))->text();
            if (whileOpen)
                whileOpen(box);
            auto* check = box->findChild<QCheckBox*>(QStringLiteral("checkBox"));
            check->setChecked(mTick);
            // The click comes last: the tick must be set by then, and the answer ends the
            // question's loop.
            box->findChild<QAbstractButton*>(QString::fromLatin1(mAccept ? "acceptButton" : "cancelButton"))->click();
        });
    }
    // Answers the next question; ticks "Don't ask me again" when asked to.
    void Arm(bool accept, bool tick = false)
    {
        mAccept = accept;
        mTick = tick;
        // Only the texts of the latest Arm are kept, so a test must check them before arming
        // again. An answered question does not clear them.
        asked.clear();
        acceptTitles.clear();
        mTimer.start();
    }
    // Needed where no question came: the timer would still be running and would answer whichever
    // modal box appeared next.
    void Disarm() { mTimer.stop(); }

    QStringList asked;
    QStringList acceptTitles;
    // Arm does not reset it, so once set it runs for each later question of the same test. It is
    // called before the box is ticked and answered.
    std::function<void(QWidget*)> whileOpen;  // runs inside the question's own event loop

private:
    QTimer mTimer;
    bool mAccept = false;
    bool mTick = false;
};

class PolicyDelegateTest : public SimulatedMicrophoneTest {
protected:
    void SetUp() override
    {
        UiTest::StartApplication();
        // The preferences object outlives a single test. A "don't ask" answer stored by an earlier
        // one would silence the question a later one waits for, so all four are put back to false.
        for (const char* key : {kPrefDontShowAlertOnLocalMicChannelVolumeGreaterZero,
                                kPrefDontShowAlertOnLocalMicChannelUnmute,
                                kPrefDontShowAlertOnDirectMonitorVolumeSmallerOne,
                                kPrefDontShowAlertOnMicOutputSelected})
            NVTSPreferences::GetInstance()->SetBool(key, false);
        SimulatedMicrophoneTest::SetUp();
        // This one uid names both the channel's input device and, below, the monitor mix's output.
        // That identity is what makes the monitor play on the microphone's own headphone jack.
        microphoneID = plug(110, "A1").uid;

        auto microphone = std::make_shared<NVTSInputConfigurationGroup>(kMicGroup, kMicGroup);
        microphone->AddInput(
            std::make_shared<NVTSInputConfiguration>(microphoneID, "Norvane Cirro Solo", NVTSEngineItemTypeSystemDevice));
        microphone->SetMicrophoneSettings(std::make_shared<NVTSMicrophoneSettings>());
        configuration->insertInput(microphone, 0);
        // Two channels without microphone settings, an aux one and a plain application, to compare
        // with the microphone channel. Each id also serves as the display name.
        for (const char* id : {kGroupAux2, kAppGroup}) {
            auto group = std::make_shared<NVTSInputConfigurationGroup>(id, id);
            group->AddInput(std::make_shared<NVTSInputConfiguration>(std::string("app.") + id, id,
                                                                     NVTSEngineItemTypeApplicationAudio));
            configuration->insertInput(group, configuration->getInputCount());
        }
        // The monitor mix starts on the microphone's own device, while the stream and effects
        // mixes get outputs of their own.
        AddOutput(*configuration, microphoneID, kMixIDMonitor);
        AddOutput(*configuration, "stream-out", kMixIDStream);
        AddOutput(*configuration, "fx-out", kMixIDMicrophoneFX);
        manager->SetActiveConfiguration(configuration);
        // The policy is installed last, after the channels, the outputs and the active
        // configuration are in place, so none of the setup above is put to it.
        policy = std::make_shared<NVTSPolicyDelegate>(manager);
        manager->setVolumePolicyDelegate(policy);
    }
    void TearDown() override
    {
        // The timer is stopped before the base class takes its environment down, so no tick can
        // run into a half-removed fixture.
        questions.Disarm();
        SimulatedMicrophoneTest::TearDown();
    }
    std::shared_ptr<NVTSInputConfigurationGroup> group(const char* id = kMicGroup)
    {
        // Looked up afresh at each call and null once the channel is gone, which the removal test
        // depends on. The returned pointer keeps the channel alive while it is held.
        return manager->GetInputGroupWithID(id).lock();
    }
    // The microphone channel in the monitor mix, its direct monitor and the monitor's device.
    void Arrange(double volume, bool muted, double directMonitor, const std::string& monitorDevice)
    {
        auto channel = group();
        channel->SetMutedForMixer(true, kMixIDMonitor);  // moving the monitor mix asks nothing then
        if (monitorOutput() != monitorDevice) {
            // A failed ASSERT leaves only Arrange, not the test that called it: the failure is
            // recorded and the caller goes on.
            ASSERT_TRUE(manager->ChangeOutputWithIDToID(monitorOutput(), monitorDevice));
        }
        ASSERT_EQ(monitorOutput(), monitorDevice);
        // The levels are written straight to the channel, not through the manager, so setting up a
        // situation never raises the question under test. The mute comes after the output change
        // because the channel had to be muted during it.
        channel->SetVolumeForMixer(volume, kMixIDMonitor);
        channel->SetMutedForMixer(muted, kMixIDMonitor);
        channel->GetMicrophoneSettings()->mDirectMonitorVolume = directMonitor;
    }
    std::string monitorOutput() { return manager->GetOutputForMixerID(kMixIDMonitor)->GetIdentifier(); }
    bool directMonitorTo(double value, double current)
    {
        // Only asks whether the settings may change and stores nothing. The new value travels in a
        // fresh settings object and the old one as `current`, so the answer can depend on the
        // step, such as 1 to 0.8 against 0.8 to 0.5.
        auto settings = std::make_shared<NVTSMicrophoneSettings>();
        settings->mDirectMonitorVolume = value;
        return manager->ShouldSetMicrophoneSettingsForInput(kMicGroup, settings, current);
    }

    std::string microphoneID;
    std::shared_ptr<NVTSPolicyDelegate> policy;
    Questions questions;
};

// These four texts are compared whole with the label in the box, so a change of a single character
// or space on either side fails the tests.
const QString kVolumeQuestion = QStringLiteral("A volume level greater than zero will result in audio doubling.");
const QString kUnmuteQuestion = QStringLiteral("Unmuting this channel will result in audio doubling.");
const QString kDirectQuestion = QStringLiteral("Enabling direct monitoring will result in audio doubling.");
const QString kOutputQuestion =
    QStringLiteral("Monitoring via the built - in headphone jack will result in audio doubling.");

TEST_F(PolicyDelegateTest, DoubleMonitoringIsAskedAboutExactlyWhenTheChangeWouldCauseIt)
{
    struct Case {
        const char* name;
        // Run again before each answer, so the accepted run does not start from what the refused
        // one left.
        std::function<void()> arrange;
        std::function<bool()> change;
        std::function<bool()> changed;  // whether the change is in the configuration (none: only asked)
        QString question;               // empty: none
        QString acceptTitle;
    };
    // The rows that ask are set beside near copies with one condition altered. Raising from 0 with
    // the direct monitor at 0.5 on the microphone's output asks; starting from 0.2, playing on the
    // speakers or having the direct monitor at 1 each removes the question.
    const std::vector<Case> cases{
        {"raise from 0", [&] { Arrange(0, false, 0.5, microphoneID); },
         [&] { return manager->SetInputNodeVolumeForMixer(kMicGroup, kMixIDMonitor, 0.7, false); },
         [&] { return group()->GetVolumeForMixer(kMixIDMonitor) == 0.7; }, kVolumeQuestion, "Unmute"},
        {"raise from 0.2", [&] { Arrange(0.2, false, 0.5, microphoneID); },
         [&] { return manager->SetInputNodeVolumeForMixer(kMicGroup, kMixIDMonitor, 0.5, false); },
         [&] { return group()->GetVolumeForMixer(kMixIDMonitor) == 0.5; }, {}, {}},
        {"raise from 0, monitor on the speakers", [&] { Arrange(0, false, 0.5, kSpeakers); },
         [&] { return manager->SetInputNodeVolumeForMixer(kMicGroup, kMixIDMonitor, 0.7, false); },
         [&] { return group()->GetVolumeForMixer(kMixIDMonitor) == 0.7; }, {}, {}},
        {"raise from 0, direct monitor 1", [&] { Arrange(0, false, 1, microphoneID); },
         [&] { return manager->SetInputNodeVolumeForMixer(kMicGroup, kMixIDMonitor, 0.7, false); },
         [&] { return group()->GetVolumeForMixer(kMixIDMonitor) == 0.7; }, {}, {}},
        {"unmute in the monitor mix", [&] { Arrange(0.6, true, 0.5, microphoneID); },
         [&] { return manager->SetInputNodeMutedForMixer(kMicGroup, kMixIDMonitor, false); },
         [&] { return !group()->GetMutedForMixer(kMixIDMonitor); }, kUnmuteQuestion, "Unmute"},
        {"unmute in the stream mix", [&] {
             Arrange(0.6, true, 0.5, microphoneID);
             // Arrange mutes the channel in the monitor mix only, so the stream mix is muted
             // separately, or there would be nothing to unmute. The monitor mix stays muted
             // throughout.
             group()->SetMutedForMixer(true, kMixIDStream);
         },
         [&] { return manager->SetInputNodeMutedForMixer(kMicGroup, kMixIDStream, false); },
         [&] { return !group()->GetMutedForMixer(kMixIDStream); }, {}, {}},
        {"unmute in the effects mix", [&] {
             Arrange(0.6, true, 0.5, microphoneID);
             // As with the stream mix, the mute has to be set here for the unmute to be a real
             // change. It must pass without a question.
             group()->SetMutedForMixer(true, kMixIDMicrophoneFX);
         },
         [&] { return manager->SetInputNodeMutedForMixer(kMicGroup, kMixIDMicrophoneFX, false); },
         [&] { return !group()->GetMutedForMixer(kMixIDMicrophoneFX); }, {}, {}},
        {"mute", [&] { Arrange(0.6, false, 0.5, microphoneID); },
         [&] { return manager->SetInputNodeMutedForMixer(kMicGroup, kMixIDMonitor, true); },
         [&] { return group()->GetMutedForMixer(kMixIDMonitor); }, {}, {}},
        {"direct monitor 1 to 0.8", [&] { Arrange(0.6, false, 1, microphoneID); },
         [&] { return directMonitorTo(0.8, 1); }, nullptr, kDirectQuestion, "Enable"},
        {"direct monitor 0.8 to 0.5", [&] { Arrange(0.6, false, 0.8, microphoneID); },
         [&] { return directMonitorTo(0.5, 0.8); }, nullptr, {}, {}},
        {"direct monitor 1 to 0.8, channel muted", [&] { Arrange(0.6, true, 1, microphoneID); },
         [&] { return directMonitorTo(0.8, 1); }, nullptr, {}, {}},
        {"the microphone's own output", [&] { Arrange(0.6, false, 0.5, kSpeakers); },
         [&] { return manager->ChangeOutputWithIDToID(monitorOutput(), microphoneID); },
         [&] { return monitorOutput() == microphoneID; }, kOutputQuestion, "Monitor"},
        {"the microphone's own output, channel muted", [&] { Arrange(0.6, true, 0.5, kSpeakers); },
         [&] { return manager->ChangeOutputWithIDToID(monitorOutput(), microphoneID); },
         [&] { return monitorOutput() == microphoneID; }, {}, {}},
    };
    for (const Case& c : cases) {
        // A row without a question runs once; one with a question runs twice, refused and then
        // accepted. With 4 asking rows out of 13 that makes 9 + 8 = 17 runs.
        const std::vector<bool> answers = c.question.isEmpty() ? std::vector<bool>{true} : std::vector<bool>{false, true};
        for (const bool accept : answers) {
            c.arrange();
            // Armed even where no question is expected: a modal box that came by mistake is then
            // answered and recorded, instead of blocking the test for good.
            questions.Arm(accept);
            const bool result = c.change();
            questions.Disarm();
            if (c.question.isEmpty()) {
                EXPECT_TRUE(questions.asked.isEmpty()) << c.name;
                EXPECT_TRUE(result) << c.name;
                // An empty function means the row only asks for permission, so there is no stored
                // value to look at.
                EXPECT_TRUE(!c.changed || c.changed()) << c.name;
                continue;
            }
            // Comparing whole lists also checks the count: a second question for the same change
            // would fail here.
            EXPECT_EQ(questions.asked, QStringList{c.question}) << c.name;
            EXPECT_EQ(questions.acceptTitles, QStringList{c.acceptTitle}) << c.name;
            EXPECT_EQ(result, accept) << c.name << " accepted " << accept;
            if (c.changed) {
                // For "raise from 0" the refused run must leave the level different from 0.7, and
                // the accepted run must reach exactly 0.7.
                EXPECT_EQ(c.changed(), accept) << c.name << " accepted " << accept;
            }
        }
    }
}

TEST_F(PolicyDelegateTest, TheQuestionShowsItsHeadlineCancelIsTheDefault)
{
    Arrange(0, false, 0.5, microphoneID);
    // These checks have to run inside the question's loop, since the box is only on screen until
    // the handler clicks its button.
    questions.whileOpen = [](QWidget* box) {
        EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("headlineLabel"))->text(),
                  QStringLiteral("Double monitoring detected"));
        EXPECT_EQ(box->findChild<QAbstractButton*>(QStringLiteral("cancelButton"))->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(box->findChild<QCheckBox*>(QStringLiteral("checkBox"))->text(), QStringLiteral("Don't ask me again"));
        // Taken before the answer, while the box is still visible.
        AppWidgetsTest::saveScreenshots(box, QStringLiteral("16c-policy-question"));
    };
    questions.Arm(false);
    EXPECT_FALSE(manager->SetInputNodeVolumeForMixer(kMicGroup, kMixIDMonitor, 0.7, false));
    EXPECT_EQ(questions.asked.size(), 1);
}

TEST_F(PolicyDelegateTest, DontAskAgainCountsOnlyWithAccept)
{
    // Cancel with the box ticked: nothing stored, the question comes again.
    Arrange(0, false, 0.5, microphoneID);
    questions.Arm(false, true);
    EXPECT_FALSE(manager->SetInputNodeVolumeForMixer(kMicGroup, kMixIDMonitor, 0.7, false));
    EXPECT_FALSE(NVTSPreferences::GetInstance()->GetBool(kPrefDontShowAlertOnLocalMicChannelVolumeGreaterZero, false));
    // That the question comes again is itself part of the check: had the cancelled tick been
    // stored, the list of questions would be empty below.
    questions.Arm(true, true);
    EXPECT_TRUE(manager->SetInputNodeVolumeForMixer(kMicGroup, kMixIDMonitor, 0.7, false));
    EXPECT_EQ(questions.asked.size(), 1);
    EXPECT_TRUE(NVTSPreferences::GetInstance()->GetBool(kPrefDontShowAlertOnLocalMicChannelVolumeGreaterZero, false));

    // Accepted with the box ticked: the same situation changes at once; other questions still ask.
    Arrange(0, false, 0.5, microphoneID);
    // Armed to cancel, so if the question did come the change would be refused and the next check
    // would fail.
    questions.Arm(false);
    EXPECT_TRUE(manager->SetInputNodeVolumeForMixer(kMicGroup, kMixIDMonitor, 0.4, false));
    EXPECT_TRUE(questions.asked.isEmpty());
    EXPECT_EQ(group()->GetVolumeForMixer(kMixIDMonitor), 0.4);
    Arrange(0.6, true, 0.5, microphoneID);
    // No question used up the Arm(false) above, so its timer is still running and cancels this
    // one. The stored answer covers raising the volume, not unmuting.
    EXPECT_FALSE(manager->SetInputNodeMutedForMixer(kMicGroup, kMixIDMonitor, false));
    EXPECT_EQ(questions.asked, QStringList{kUnmuteQuestion});
}

TEST_F(PolicyDelegateTest, TheEffectsMixKeepsMicrophoneAndAuxLevelsAndStaysOutOfTheBoundaryRule)
{
    struct Case {
        const char* group;
        bool allowed;
    };
    for (const Case& c : {Case{kMicGroup, false}, Case{kGroupAux2, false}, Case{kAppGroup, true}}) {
        // Starting at 1 makes 0.3 a real change, and a refused request then shows as a level still
        // at 1.0.
        group(c.group)->SetVolumeForMixer(1, kMixIDMicrophoneFX);
        questions.Arm(true);
        EXPECT_EQ(manager->SetInputNodeVolumeForMixer(c.group, kMixIDMicrophoneFX, 0.3, false), c.allowed) << c.group;
        questions.Disarm();
        // The refusal for the microphone and aux channels comes without a box: there is nothing
        // for the user to accept.
        EXPECT_TRUE(questions.asked.isEmpty()) << c.group;
        EXPECT_EQ(group(c.group)->GetVolumeForMixer(kMixIDMicrophoneFX), c.allowed ? 0.3 : 1.0) << c.group;
    }
    // The third id belongs to none of the mixes set up here, which shows that an unknown mix
    // counts for the boundaries like the monitor and stream mixes.
    for (const char* mix : {kMixIDMonitor, kMixIDStream, "com.norvane.mix.other"})
        EXPECT_TRUE(policy->shouldConsiderMixerIDForVolumeBoundaries(mix)) << mix;
    EXPECT_FALSE(policy->shouldConsiderMixerIDForVolumeBoundaries(kMixIDMicrophoneFX));

    // A linked raise is not held back by the effects mix at its top.
    auto music = group(kAppGroup);
    music->SetVolumesLinked(true);
    music->SetVolumeForMixer(0.5, kMixIDMonitor);
    music->SetVolumeForMixer(0.5, kMixIDStream);
    music->SetVolumeForMixer(1.0, kMixIDMicrophoneFX);
    // The step is 0.8 - 0.5 = 0.3, and the linked stream mix takes it too, from 0.5 to 0.8. If the
    // effects mix counted, its room of 1.0 - 1.0 = 0 would allow no raise at all.
    EXPECT_TRUE(manager->SetInputNodeVolumeForMixer(kAppGroup, kMixIDMonitor, 0.8, false));
    EXPECT_DOUBLE_EQ(music->GetVolumeForMixer(kMixIDMonitor), 0.8);
    EXPECT_DOUBLE_EQ(music->GetVolumeForMixer(kMixIDStream), 0.8);
    EXPECT_DOUBLE_EQ(music->GetVolumeForMixer(kMixIDMicrophoneFX), 1.0);
}

TEST_F(PolicyDelegateTest, AnOutputNotAmongTheUserVisibleOnesIsRefused)
{
    EXPECT_FALSE(policy->shouldChangeOutput("no-such-device"));
    EXPECT_TRUE(policy->shouldChangeOutput(kSpeakers));
    EXPECT_TRUE(policy->shouldEnableUserInterfaceForInputGroup(group()));
    // A null group gets a plain no.
    EXPECT_FALSE(policy->shouldEnableUserInterfaceForInputGroup(nullptr));
}

TEST_F(PolicyDelegateTest, AnEditServedWhileTheQuestionIsOpenLeavesTheConfigurationConsistent)
{
    // The channel is removed while the question is open (a control-surface request served by
    // the question's event loop): the accepted raise then finds no channel and changes nothing.
    Arrange(0, false, 0.5, microphoneID);
    // Holding the channel here keeps it alive after its removal, so its untouched level can still
    // be read at the end.
    const auto removed = group();
    questions.whileOpen = [this](QWidget*) { manager->removeInputWithID(kMicGroup); };
    questions.Arm(true);
    // False although the question was accepted, because the channel has to be looked up again
    // after the answer. Going on with one found before the question would alter a channel no
    // longer in the configuration.
    EXPECT_FALSE(manager->SetInputNodeVolumeForMixer(kMicGroup, kMixIDMonitor, 0.7, false));
    EXPECT_EQ(group(), nullptr);
    EXPECT_EQ(removed->GetVolumeForMixer(kMixIDMonitor), 0.0);
}

TEST_F(PolicyDelegateTest, AnEditServedWhileTheQuestionIsOpenIsKeptAndTheAcceptedOneAppliedOverIt)
{
    // A mute served meanwhile stays; the accepted raise applies to the muted channel.
    Arrange(0, false, 0.5, microphoneID);
    questions.whileOpen = [this](QWidget*) {
        // A nested change through the same manager while the outer raise still waits. Muting asks
        // nothing, which matters: the answering timer has already stopped, so a second modal box
        // would be left open. A failed ASSERT here leaves only this callback.
        ASSERT_TRUE(manager->SetInputNodeMutedForMixer(kMicGroup, kMixIDMonitor, true));
    };
    questions.Arm(true);
    EXPECT_TRUE(manager->SetInputNodeVolumeForMixer(kMicGroup, kMixIDMonitor, 0.7, false));
    // Both edits survive: the mute made during the question and the 0.7 accepted afterwards.
    // Writing back a state saved before the question would lose the mute.
    EXPECT_TRUE(group()->GetMutedForMixer(kMixIDMonitor));
    EXPECT_EQ(group()->GetVolumeForMixer(kMixIDMonitor), 0.7);
}

// A remote change (the control surface's) is answered at once: without a visible window by the
// stored answer or refused; with one, the question shows without waiting, and accepting it makes
// the newest request's change.
TEST_F(PolicyDelegateTest, ARemoteChangeNeverWaitsForTheQuestion)
{
    int retries = 0;
    auto unmute = [&] {
        // The callback is the change to repeat if the user accepts later. By then this object is
        // gone, as it lives only for the one call, while the counter the callback refers to lives
        // to the end of the test.
        const NVTSRemoteChange remote([&] {
            ++retries;
            manager->SetInputNodeMutedForMixer(kMicGroup, kMixIDMonitor, false);
        });
        return manager->SetInputNodeMutedForMixer(kMicGroup, kMixIDMonitor, false);
    };
    auto openBoxes = [] {
        std::vector<NVQTMessageBox*> boxes;
        // Looks through all top-level widgets because this question is not modal, and skips boxes
        // already closed but not yet deleted.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<NVQTMessageBox*>(widget); box && box->isVisible())
                boxes.push_back(box);
        return boxes;
    };
    questions.Arm(true);  // would answer a modal question, which must not come

    // No window: refused, as Cancel would; silenced: made.
    Arrange(0.6, true, 0.5, microphoneID);
    EXPECT_FALSE(unmute());
    EXPECT_TRUE(group()->GetMutedForMixer(kMixIDMonitor));
    NVTSPreferences::GetInstance()->SetBool(kPrefDontShowAlertOnLocalMicChannelUnmute, true);
    EXPECT_TRUE(unmute());
    EXPECT_FALSE(group()->GetMutedForMixer(kMixIDMonitor));
    // Put back to asking, or the part with a window below would let the unmute through without
    // showing a box.
    NVTSPreferences::GetInstance()->SetBool(kPrefDontShowAlertOnLocalMicChannelUnmute, false);
    EXPECT_TRUE(questions.asked.isEmpty());
    EXPECT_TRUE(openBoxes().empty());

    // A visible window: the question shows there, once for two requests; Cancel makes nothing.
    QMainWindow window;
    window.show();
    for (const bool accept : {false, true}) {
        // Sets the mute again and restarts the count for each answer, so neither pass depends on
        // the other.
        Arrange(0.6, true, 0.5, microphoneID);
        retries = 0;
        EXPECT_FALSE(unmute());
        // The second request arrives while the first one's box is still open. It is refused at
        // once too, and must reuse that box, as the count of 1 below shows.
        EXPECT_FALSE(unmute());
        EXPECT_TRUE(group()->GetMutedForMixer(kMixIDMonitor));
        const auto boxes = openBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0]->parentWidget(), &window);
        EXPECT_EQ(boxes[0]->findChild<QLabel*>(QStringLiteral("descriptionLabel"))->text(), kUnmuteQuestion);
        boxes[0]->findChild<QAbstractButton*>(QString::fromLatin1(accept ? "acceptButton" : "cancelButton"))->click();
        // Two requests but one retry: accepting runs only the newest one's callback, and
        // cancelling runs none.
        EXPECT_EQ(retries, accept ? 1 : 0);
        EXPECT_EQ(group()->GetMutedForMixer(kMixIDMonitor), !accept);
        // Deletes the closed box now, before the next pass or the window's end.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(openBoxes().empty());
    }
    // The armed answerer only sees modal boxes, so an empty list shows that none came during the
    // whole test.
    EXPECT_TRUE(questions.asked.isEmpty());
    questions.Disarm();
}

// A linked or forced volume change from the control surface whose monitor-mix share needs the
// question: the other mixes' shares are made at once, and accepting makes the monitor mix's share
// alone, which is what the question in the window would have let through: nothing moves twice.
TEST_F(PolicyDelegateTest, AnAcceptedRemoteVolumeChangeMakesOnlyTheRefusedShare)
{
    QMainWindow window;
    // Without a visible window the request would be refused silently and no box would appear to be
    // accepted.
    window.show();
    NVTSPadlumeCommunicationService service(manager, nullptr);
    service.Start(0, true);
    QElapsedTimer clock;
    clock.start();
    // The port is known only once the service listens, so events are served until it is nonzero,
    // for 5 seconds at most.
    while (service.GetListeningPort() == 0 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    WsTestClient client;
    ASSERT_TRUE(client.Connect(service.GetListeningPort()));
    // Sends a request and serves the GUI thread until its answer is back.
    auto request = [&](int id, const std::string& params) {
        client.Send(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"setInputConfig","params":)" +
                    params + "}");
        // The answer is compared as text, so the order of its keys counts. An error reply never
        // matches, and the request then ends as false after 10 seconds.
        const std::string answer = R"({"id":)" + std::to_string(id) + R"(,"jsonrpc":"2.0","result":null})";
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000) {
            // Serving events and listening take turns in short steps: the service needs this
            // thread to handle the request, so a plain blocking wait for the answer would hold it
            // up.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (const auto message = client.Receive(std::chrono::milliseconds(10)); message && *message == answer)
                return true;
        }
        return false;
    };
    auto openBox = []() -> NVQTMessageBox* {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<NVQTMessageBox*>(widget); box && box->isVisible())
                return box;
        return nullptr;
    };

    struct Case {
        const char* name;
        bool linkedVolumes;
        bool forceLink;
    };
    // Two ways to the same result: the request forces the link on a channel that is not linked, or
    // the channel is linked and the request does not force it.
    const Case cases[] = {{"forceLink", false, true}, {"linked volumes", true, false}};
    // Goes on counting across both cases, so a late answer to the first cannot be taken for the
    // second's.
    int id = 0;
    for (const Case& c : cases) {
        Arrange(0, false, 0.5, microphoneID);
        group()->SetVolumeForMixer(0.3, kMixIDStream);
        group()->SetVolumesLinked(c.linkedVolumes);
        // The value 50 stands for a level of 0.5. From 0 that is a step of 0.5, which takes the
        // stream mix from 0.3 to 0.8, while the monitor mix's own step needs the question.
        ASSERT_TRUE(request(++id, std::string(R"({"identifier":")") + kMicGroup +
                                      R"(","mixerID":"com.norvane.mix.local","property":"Volume","value":50,)" +
                                      R"("forceLink":)" + (c.forceLink ? "true" : "false") + "}"))
            << c.name;
        EXPECT_EQ(group()->GetVolumeForMixer(kMixIDMonitor), 0.0) << c.name;
        EXPECT_NEAR(group()->GetVolumeForMixer(kMixIDStream), 0.8, 1e-9) << c.name;
        NVQTMessageBox* box = openBox();
        ASSERT_NE(box, nullptr) << c.name;
        EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("descriptionLabel"))->text(), kVolumeQuestion);
        // The stream mix's share has already been made, so the save timer is released here. The
        // pending save checked after the click can then only come from the accepted share.
        service.releaseSaveMixerConfigTimer();

        box->findChild<QAbstractButton*>(QStringLiteral("acceptButton"))->click();
        EXPECT_NEAR(group()->GetVolumeForMixer(kMixIDMonitor), 0.5, 1e-9) << c.name;
        // Repeating the whole linked change would add another 0.5 to the stream mix and move it
        // off 0.8.
        EXPECT_NEAR(group()->GetVolumeForMixer(kMixIDStream), 0.8, 1e-9) << c.name;
        EXPECT_TRUE(service.GetSaveIsPending()) << c.name << ": the accepted share is saved";
        // Released again so that the next case starts with no save pending.
        service.releaseSaveMixerConfigTimer();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(openBox(), nullptr);
    }
    // The client is closed before the service stops, and both while the window and the manager
    // still exist.
    client.Close();
    service.Stop();
}

}  // namespace
