// The controller's loading helpers that work without the running program: the automatic
// backups' names and clean-up, the import of older settings, the missing plug-in warning, and
// the application object's masking of Qt messages.
#include "app-services/NVTSIpcServer.h"
#include "app-services/NVTSSentryWrapper.h"
#include "app/NVTSApplication.h"
#include "app/NVTSQuitWatchdog.h"
#include "app/controller/NVTSApplicationController.h"
#include "app/controller/NVTSFirmwareUpdateDelegate.h"
#include "app/controller/NVTSTrayIconManager.h"
#include "app/controller/NVTSPreferences.h"
#include "app/tests/ShellTestSupport.h"
#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/EffectGuard.h"
#include "audio-toolbox/EffectHosts.h"
#include "audio-toolbox/Simulation.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "core-audio/Simulation.h"
#include "devices/NVTSDeviceObserverSystemAudio.h"
#include "devices/NVTSDeviceObserverUSB.h"
#include "devices/NVTSFirmwareUpdateManager.h"
#include "dispatch/Simulation.h"
#include "appkit/NSProcessInfo.h"
#include "appkit/Simulation.h"
#include "capture-kit/Simulation.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixing-engine/NVTSAudioPlugin.h"
#include "mixing-engine/NVTSAudioPluginManager.h"
#include "device-support/NVTSSharedNames.h"
#include "device-support/tests/LogLines.h"
#include "mixer-config/file/NVTSConfigurationFileManager.h"
#include "mixer-config/model/NVTSEngineConfiguration.h"
#include "mixer-config/tools/NVTSFilterConfigurationManager.h"
#include "mixer-config/tools/NVTSSettingsMigrator.h"
#include "notification-center/NVTSNotificationCenter.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace {

namespace fs = std::filesystem;

// Opens protected helpers of the controller to the tests and replaces the answers it would get
// from the screen, the quit and the notice boxes with plain fields a test can set. The tests fill
// in the members they need through Wire, SetPluginManager, SetSentry and Started, so each one
// builds only the collaborators it touches. The fixture below holds one of these per test.
class TestController : public NVTSApplicationController {
public:
    using NVTSApplicationController::CheckIfConfigurationRequiresACESDK;
    using NVTSApplicationController::CleanUpAutomaticConfigBackups;
    using NVTSApplicationController::SetupEffectGuard;
    using NVTSApplicationController::QuitStage;
    using NVTSApplicationController::ShowQueuedNotices;
    // Set: the notices of missing or bypassed plug-ins are counted here instead of shown.
    std::function<int(const std::set<QString>&, int)> boxes;
    // With boxes set, the answer is handed to answered before this returns, whereas the base
    // class's box opens without waiting for the user. A test that uses boxes therefore needs no
    // event loop.
    void OpenPluginNotice(const std::set<QString>& entries, int reason, std::function<void(int)> answered) override
    {
        if (!boxes)
            return NVTSApplicationController::OpenPluginNotice(entries, reason, std::move(answered));
        // The value boxes returns takes the place of the user's button; the tests return 0, after
        // which the effect stays bypassed.
        const int answer = boxes(entries, reason);
        if (answered)
            answered(answer);
    }
    bool display = true;  // the tests' offscreen screen stands for one
    bool HasDisplay() const override { return display; }
    // Tests change this by hand to put the controller before, inside or after the quit question,
    // without starting a quit.
    QuitStage quit = QuitStage::None;
    QuitStage CurrentQuitStage() const override { return quit; }
    // Until this is called a notice is queued instead of opened. It only sets the flag: notices
    // already waiting need ShowQueuedNotices.
    void Started() { mStarted = true; }
    size_t QueuedNotices() const { return mQueuedNotices.size(); }
    // Counts the calls instead of checking, so a test can tell that the controller chose this path
    // and when it got there.
    void CheckForVovozAzedarSDKUpdateOnMac() override { ++updateChecks; }
    void SetPluginManager(std::shared_ptr<NVTSAudioPluginManager> plugins) { mPluginManager = std::move(plugins); }
    void SetSentry(std::shared_ptr<NVTSSentryWrapper> sentry, std::shared_ptr<NVTSDeviceObserverUSB> observer)
    {
        mSentryWrapper = std::move(sentry);
        mDeviceObserverUSB = std::move(observer);
    }
    int updateChecks = 0;
    // The window may be null for tests that don't touch it. It is kept as a plain pointer, so the
    // caller keeps it alive while the controller is using it.
    void Wire(std::shared_ptr<NVTSEngineConfigurationManager> manager, NVTSMainWindow* window)
    {
        mConfigurationManager = std::move(manager);
        mMainWindow = window;
    }
    // The hub over the manager, with recording collaborators, as Init sets it up.
    void SetupObserver(Journal& journal)
    {
        mPadlumeCommunicationService = new RecordingService(journal);
        mMonitoringManager = std::make_shared<RecordingMonitoringManager>(journal);
        SetupConfigurationObserver();
    }
    // A derived destructor runs before its base's, so the base class finds no window here. The
    // power state test needs this: its window is a local that is gone before the fixture lets go
    // of the controller.
    ~TestController() override { mMainWindow = nullptr; }  // the test owns its window
};

// Builds the user interface as Init does, over the given managers, and owns what it builds.
class WiringController : public NVTSApplicationController {
public:
    // The managers and the IPC server are stored first, because the last call builds the window
    // and connects the signals over them.
    void Build(std::shared_ptr<NVTSEngineConfigurationManager> manager,
               std::shared_ptr<NVTSFirmwareUpdateManager> firmware)
    {
        mConfigurationManager = std::move(manager);
        mFirmwareUpdateManager = std::move(firmware);
        mIpcServer = new NVTSIpcServer();
        CreateUserInterfaceAndConnectSignals();
    }
    NVTSTrayIconManager* Tray() const { return mTrayIconManager; }
    NVTSIpcServer* Ipc() const { return mIpcServer; }
};

// Writes a journal entry in place of saving to devices, so the order of saving and engine calls
// can be compared in one list. The journal is held by reference and must outlive the window.
class PersistingWindow : public NVTSMainWindow {
public:
    explicit PersistingWindow(Journal& journal) : mJournal(journal) {}
    void persistSettingsForAllMicrophonesToDevices() override { mJournal.push_back("persist"); }

private:
    Journal& mJournal;
};

// Gives each test a fresh controller and an emptied backup folder. The folder is a real directory
// on disk, shared by the tests, so whatever one test leaves there is removed before the next.
class ApplicationControllerTest : public ::testing::Test {
protected:
    // Tests also call this directly between their cases to empty the folder, so it must stay
    // repeatable. Such a call doesn't renew the controller.
    void SetUp() override
    {
        EnsureApplication();
        NVTSConfigurationFileManager::SetApplicationNames("Tessaro", "Tessaro", "Tessaro");
        folder = NVTSFilterConfigurationManager::GetAutomaticBackupDirectoryPath([](const std::string& t) { return t; });
        // Stops here on an empty path, since the directory iterator below would throw on it.
        ASSERT_FALSE(folder.empty());
        for (const auto& entry : fs::directory_iterator(folder))
            fs::remove(entry.path());
    }
    // Backups named b00..bNN, b00 the oldest, each with its own text unless given.
    void writeBackups(int count, const std::string& newestText = {})
    {
        // One time is taken for the whole set, so the ages differ by exact minutes: with a count
        // of 12, b00 is 12 minutes old and b11 one minute old.
        const auto now = fs::file_time_type::clock::now();
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "b%02d.tessaro", i);
            const fs::path path = fs::path(folder) / name;
            // Only the last file gets newestText. The others keep their number as text, so no two
            // backups are equal unless a test asks for it. The stream is a temporary and is closed
            // at the end of this statement.
            std::ofstream(path) << (i == count - 1 && !newestText.empty() ? newestText : "backup " + std::to_string(i));
            // Must come after the file is written and closed, because writing would set the time
            // to the present again.
            fs::last_write_time(path, now - std::chrono::minutes(count - i));
        }
    }
    // Returns a sorted set, so a comparison doesn't depend on the order in which the directory
    // lists its files.
    std::set<std::string> names() const
    {
        std::set<std::string> result;
        for (const auto& entry : fs::directory_iterator(folder))
            result.insert(entry.path().filename().string());
        return result;
    }

    std::string folder;
    // Google Test constructs a new fixture for each test, so flags, queued notices and counters
    // set on the controller don't reach the next test.
    std::shared_ptr<TestController> controller = std::make_shared<TestController>();
};

// The first time tells day from month (5 March would read 03.05 if swapped) and 14 from 2 o'clock.
// The second has the hour 0, which a twelve-hour clock would write as 12.
TEST_F(ApplicationControllerTest, AutomaticBackupNameHasDayMonthYearAndTwentyFourHours)
{
    const QDateTime time(QDate(2025, 3, 5), QTime(14, 7));
    EXPECT_EQ(NVTSApplicationController::AutomaticBackupName(time).toStdString(),
              "Automatic Backup 05.03.2025 14-07.tessaro");
    EXPECT_EQ(NVTSApplicationController::AutomaticBackupName(QDateTime(QDate(2025, 12, 31), QTime(0, 59)))
                  .toStdString(),
              "Automatic Backup 31.12.2025 00-59.tessaro");
}

TEST_F(ApplicationControllerTest, CleanUpKeepsTheTenNewest)
{
    struct Case {
        int count;
        int kept;
    };
    // The counts lie around the limit of ten: 12 loses two files, 11 loses one, 10 is just full,
    // and 3 and 0 lose nothing. The last also runs the clean-up on an empty folder.
    for (const Case& c : {Case{12, 10}, Case{11, 10}, Case{10, 10}, Case{3, 3}, Case{0, 0}}) {
        // Clears what the case before left over; otherwise its files would be counted again.
        SetUp();
        writeBackups(c.count);
        controller->CleanUpAutomaticConfigBackups();
        const auto left = names();
        EXPECT_EQ(int(left.size()), c.kept) << c.count;
        // Checks which files went, not just how many: for 12 files and 10 kept, i runs over 0 and
        // 1, so b00 and b01 must be gone.
        for (int i = 0; i < c.count - c.kept; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "b%02d.tessaro", i);
            EXPECT_EQ(left.count(name), 0u) << "the oldest go first: " << name;
        }
    }
}

// The newest backup is compared with the one directly before it, and of an equal pair the newer
// goes. A twin further back doesn't count, because the state in between was different.
TEST_F(ApplicationControllerTest, AnIdenticalNewestBackupIsRemovedAnOlderTwinStays)
{
    writeBackups(3, "backup 1");  // the newest equals the second newest
    controller->CleanUpAutomaticConfigBackups();
    // b02 held the same text as b01, so b02 is the one removed and b01 keeps its place and age.
    EXPECT_EQ(names(), (std::set<std::string>{"b00.tessaro", "b01.tessaro"}));

    SetUp();
    // b02 now matches b00, but b01 with another text lies between them, so all three stay.
    writeBackups(3, "backup 0");  // equals only the oldest: nothing is removed
    controller->CleanUpAutomaticConfigBackups();
    EXPECT_EQ(names().size(), 3u);
}

TEST_F(ApplicationControllerTest, ImportMigratedSettingsTakesBufferAndPreferences)
{
    NVTSPreferences preferences(QSettings::UserScope, "Norvane Systems GmbH", "TessaroControllerTest");
    // A null argument gives a null configuration back, so a caller can pass on a failed migration
    // without checking it first.
    EXPECT_EQ(controller->ImportMigratedSettings(nullptr), nullptr);
    // At 48 kHz, 480 frames are exactly 10 ms and 512 frames are about 10.67 ms; both must come
    // out as 10 ms in the input, output and mixer buffers.
    for (int frames : {480, 512}) {
        auto migrated = std::make_shared<NVTSMigratedSettings>();
        migrated->mEngineConfiguration = std::make_shared<NVTSEngineConfiguration>();
        migrated->mEngineEnvironment = std::make_shared<NVTSEngineEnvironment>();
        migrated->mEngineEnvironment->mMixerBufferFrameCount = frames;
        migrated->mApplicationSettings = std::make_shared<NVTSApplicationSettings>();
        migrated->mApplicationSettings->mAutoOpenLogin = false;
        migrated->mApplicationSettings->mCheckForUpdate = false;
        migrated->mApplicationSettings->mLevelMeterDecayAnimationDelay = 700;
        migrated->mApplicationSettings->mUpdateSkipVersion = "2.0.1";
        const auto configuration = controller->ImportMigratedSettings(migrated);
        // Compares pointers: the result is the migrated configuration itself with its buffer sizes
        // changed, not a copy.
        ASSERT_EQ(configuration, migrated->mEngineConfiguration);
        EXPECT_EQ(configuration->getInputBufferSizeMSec(), 10u) << frames;
        EXPECT_EQ(configuration->getOutputBufferSizeMSec(), 10u) << frames;
        EXPECT_EQ(configuration->getMixerBufferSizeMSec(), 10u) << frames;
    }
    // The fallback is the opposite of the imported value, so a preference that was never written
    // would fail the check. The delay below uses 0 in the same way.
    EXPECT_FALSE(preferences.GetBool(NVTSSharedNames::kPrefAutoOpenAtLogin, true));
    // The sense turns round on import: mCheckForUpdate is false in the old settings, and the
    // preference read here says that the check is disabled.
    EXPECT_TRUE(preferences.IsBackgroundCheckForUpdatesDisabled());
    EXPECT_EQ(preferences.GetInt(NVTSSharedNames::kPrefLevelMeterDecayAnimationDelay, 0), 700);
    EXPECT_EQ(preferences.GetSkipVersion(), "2.0.1");

    // Without the environment part the buffer setting stays as it is.
    auto migrated = std::make_shared<NVTSMigratedSettings>();
    migrated->mEngineConfiguration = std::make_shared<NVTSEngineConfiguration>();
    // Taken before the import and compared after it, so the test doesn't depend on what the
    // default size is.
    const uint32_t before = migrated->mEngineConfiguration->getMixerBufferSizeMSec();
    // The application settings are missing here too, so the import must cope with both parts being
    // null.
    EXPECT_EQ(controller->ImportMigratedSettings(migrated)->getMixerBufferSizeMSec(), before);
}

TEST_F(ApplicationControllerTest, MissingPluginEntriesAreShownAsGivenForBothReasons)
{
    // The callers escape the names (and make links only of checked web addresses); the box must
    // neither escape them again nor lose the link, whichever reason it shows.
    const std::set<QString> entries{QStringLiteral("&lt;b&gt;Loud&lt;/b&gt; &amp; Co"),
                                    QStringLiteral("<a href=\"https://example.com/echo\">Echo</a>")};
    struct Case {
        int reason;
        const char* text;
    };
    for (const Case& c : {Case{NVTSApplicationController::PluginWarningReasonRemoved, "removed from your Tessaro"},
                          Case{NVTSApplicationController::PluginWarningReasonImport, "could not be imported"}}) {
        QString shown;
        // Has to be set before the warning opens, because that call returns only once the box is
        // answered. The timer then fires inside the box's own event loop.
        QTimer::singleShot(0, [&shown] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (!widget->isVisible())
                    continue;
                // The texts are read before the click, since the box may be gone once its button
                // has been pressed.
                for (auto* label : widget->findChildren<QLabel*>())
                    shown += label->text();
                for (auto* button : widget->findChildren<QPushButton*>())
                    if (button->isVisible()) {
                        // Any visible button will do, as this test looks only at the text. The
                        // return keeps the walk from going on over widgets the click may have
                        // closed.
                        button->click();
                        return;
                    }
            }
        });
        controller->ShowMissingAudioPluginWarning(entries, c.reason);
        EXPECT_TRUE(shown.contains(QLatin1String(c.text))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("&lt;b&gt;Loud&lt;/b&gt; &amp; Co"))) << shown.toStdString();
        // This is what a second escaping would produce: the ampersand of an already escaped
        // bracket turned into an entity of its own.
        EXPECT_FALSE(shown.contains(QStringLiteral("&amp;lt;")));
        EXPECT_TRUE(shown.contains(QStringLiteral("<a href=\"https://example.com/echo\">Echo</a>")));
    }
}

TEST_F(ApplicationControllerTest, TheUserInterfaceIsWiredToTheFirmwareManagerTrayAndSecondLaunches)
{
    Journal journal;
    AppKitSimulation::setMainBundle("/nonexistent/Tessaro.app");  // the preference window reads it
    // The test keeps its own references to the manager and the firmware manager, so both are still
    // there after the controller has gone.
    auto manager = std::make_shared<NVTSEngineConfigurationManager>(std::make_shared<FakeAudioEngine>(journal));
    auto firmware = std::make_shared<NVTSFirmwareUpdateManager>(nullptr);
    auto wiring = std::make_shared<WiringController>();
    wiring->Build(manager, firmware);
    NVTSMainWindow* window = wiring->MainWindow();
    ASSERT_NE(window, nullptr);
    // The cast checks the delegate's type as well as its presence; a null delegate fails it too.
    EXPECT_NE(std::dynamic_pointer_cast<NVTSFirmwareUpdateDelegate>(firmware->delegate), nullptr);
    ASSERT_NE(wiring->Tray(), nullptr);

    // The tray's "Configure Tessaro" and a second launch both bring the window up.
    EXPECT_FALSE(window->isVisible());
    // The signal is emitted by hand, so the test covers the connection made by the build step and
    // needs no real tray menu.
    emit wiring->Tray()->showApplication();
    EXPECT_TRUE(window->isVisible());
    // Hidden again so that the next check can only pass through the IPC server's signal.
    window->hide();
    emit wiring->Ipc()->openWindow();
    EXPECT_TRUE(window->isVisible());

    // The manager may outlive the controller: it must not keep a delegate over a deleted window.
    wiring.reset();
    // The controller's destructor has to clear this. The window pointer above must not be used
    // from here on.
    EXPECT_EQ(firmware->delegate, nullptr);
}

// State 0 restarts the audio a second later, states 1 and 2 save the microphones' settings at
// once, and other values are ignored.
TEST_F(ApplicationControllerTest, PowerStatesSecureTheMicrophonesAndRestartTheAudioAfterWaking)
{
    Journal journal;
    auto engine = std::make_shared<FakeAudioEngine>(journal);
    auto manager = std::make_shared<NVTSEngineConfigurationManager>(engine);
    PersistingWindow window(journal);
    controller->Wire(manager, &window);
    // Time now moves only through advanceClock, so the one-second delay can be tested to the
    // millisecond without waiting for it.
    DispatchSimulation::useDrivenClock();
    // Moves the clock, lets the queues finish what became due, then runs what they handed to the
    // main queue. Draining earlier could miss blocks that are still on their way.
    auto run = [](uint64_t ns) {
        DispatchSimulation::advanceClock(ns);
        DispatchSimulation::waitUntilIdle();
        DispatchSimulation::drainMainQueue();
    };
    journal.clear();
    for (int state : {1, 2}) {
        controller->PowerStateChanged(state);
        // Nothing has been run in between, so the entry must have been written inside the callback
        // itself. Saving left for later could come too late once the machine sleeps.
        EXPECT_EQ(journal, Journal{"persist"}) << state;
        journal.clear();
    }
    for (int state : {3, 7, -1})
        controller->PowerStateChanged(state);
    // Two seconds is twice the restart's delay, so a restart wrongly scheduled by one of these
    // states would show in the journal.
    run(2'000'000'000ull);
    EXPECT_TRUE(journal.empty());

    controller->PowerStateChanged(0);
    controller->PowerStateChanged(0);  // a second wake before the first restart: both run
    EXPECT_TRUE(journal.empty()) << "the callback returns at once";
    // One millisecond short of the second: nothing may have happened yet. The next step of 2 ms
    // brings the total to 1.001 s and both restarts become due.
    run(999'000'000ull);
    EXPECT_TRUE(journal.empty());
    run(2'000'000ull);
    // Each wake gives its own stop and start, and the pairs follow each other without mixing.
    EXPECT_EQ(journal, (Journal{"stop", "start", "stop", "start"}));
    // The simulated clock is shared by the whole process; left in place, it would hold up delayed
    // work in later tests.
    DispatchSimulation::useRealClock();
}

TEST_F(ApplicationControllerTest, OutputsRemovedFromAnotherThreadAreHandledOnTheGuiThread)
{
    NVTSPreferences preferences(QSettings::UserScope, "Norvane Systems GmbH", "TessaroControllerTest");
    // With this preference on, an output that disappears is replaced by the system's choice, which
    // is the change the test waits for.
    preferences.setAutoSwitchLocalOutputToDefault(true);
    Journal journal;
    auto manager = std::make_shared<NVTSEngineConfigurationManager>(std::make_shared<FakeAudioEngine>(journal));
    controller->Wire(manager, nullptr);
    controller->SetupObserver(journal);
    // No inputs and a single output, so the headphones are the only device the monitor mix can
    // move to.
    manager->GetSystemDeviceManager()->SetAvailableDevices(
        {}, {std::make_shared<NVTSSystemOutputDevice>("headphones", "Headphones", NVTSEngineItemTypeSystemDevice, true,
                                                      NVTSAudioOutputTerminalTypeHeadphones, "")});
    auto configuration = manager->GetActiveConfiguration();
    // The configuration names a device that isn't in the list above, as if it had just been
    // unplugged.
    configuration->insertOutput("gone", "Gone", NVTSEngineItemTypeSystemDevice, NVTSSharedNames::kMixIDMonitor,
                                NVTSAudioOutputTerminalTypeHeadphones, 0);
    // Holds the output itself, so the test sees that its identifier changes in place and that it
    // isn't swapped for another object.
    const auto monitor = configuration->getOutputAtIndex(0).lock();
    ASSERT_TRUE(monitor);

    std::thread poster([] {
        NVTSNotificationCenter::defaultNotificationCenter()->postNotification(
            NVTSDeviceObserverSystemAudio::SystemAudioOutputsRemovedNotification, {});
    });
    // After the join the notification has certainly been posted, so the unchanged identifier below
    // isn't just a matter of timing.
    poster.join();
    EXPECT_EQ(monitor->GetIdentifier(), "gone") << "nothing is done on the posting thread";
    // Delivers the call that was queued for this thread. Without it the switch would still be
    // waiting in the event queue.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(monitor->GetIdentifier(), "headphones");
}

// Without one of our microphones the first run takes the system's default input as its first
// channel (a hardware one only) and plays the monitor mix on the system default output entry,
// which follows later default changes.
TEST_F(ApplicationControllerTest, WithoutOurMicrophoneTheFirstRunTakesTheSystemDefaults)
{
    namespace audio = CoreAudioSimulation;
    struct Case {
        const char* name;
        bool virtualDefaultInput;
        const char* channel;  // the first channel's device, or none
    };
    for (const Case& c : {Case{"hardware default input", false, "usb-microphone"},
                          Case{"virtual default input", true, nullptr}}) {
        SCOPED_TRACE(c.name);
        // The simulated devices outlast a case, so each one starts from an empty system.
        audio::reset();
        audio::addDevice(audio::builtInSpeakers());
        const AudioObjectID microphone = audio::addDevice(audio::usbMicrophone("USB Microphone", "usb-microphone"));
        // A virtual device could play the system's own sound back in, which is why it isn't taken
        // as a first channel when it is the default input.
        const AudioObjectID loop = audio::addDevice(audio::virtualDevice("Loop", "loop"));
        const AudioObjectID headphones = audio::addDevice(audio::headphones());
        // The USB microphone is present in both cases. With the virtual device as default, the
        // test thereby also shows that no other input is picked in its place.
        audio::setDefaultDevice(kAudioHardwarePropertyDefaultInputDevice, c.virtualDefaultInput ? loop : microphone);
        audio::setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, headphones);

        Journal journal;
        auto manager = std::make_shared<NVTSEngineConfigurationManager>(std::make_shared<FakeAudioEngine>(journal));
        // Gives the shared controller a new manager, so the second case doesn't start with the
        // first one's channel.
        controller->Wire(manager, nullptr);
        controller->LoadDefaultConfiguration(false);

        if (c.channel) {
            // Fatal on purpose, as the lines below take the first group and its first input.
            ASSERT_EQ(manager->getInputCount(), 1u);
            const auto group = manager->getInputGroupAtIndex(0).lock();
            ASSERT_TRUE(group);
            ASSERT_EQ(group->GetInputs().size(), 1u);
            EXPECT_EQ(group->GetInputs().front()->GetIdentifier(), c.channel);
            // Not heard on the speakers until the user unmutes it; the stream mix is untouched.
            EXPECT_TRUE(manager->GetInputNodeMutedForMixer(group->GetIdentifier(), NVTSSharedNames::kMixIDMonitor));
            EXPECT_DOUBLE_EQ(manager->GetInputNodeVolumeForMixer(group->GetIdentifier(), NVTSSharedNames::kMixIDMonitor), 0.5);
            EXPECT_FALSE(manager->GetInputNodeMutedForMixer(group->GetIdentifier(), NVTSSharedNames::kMixIDStream));
        } else {
            EXPECT_EQ(manager->getInputCount(), 0u);
        }
        // Looks the output up through its mix, the way a mix finds its device, so a missing
        // assignment fails here as well as a missing output.
        const auto monitor =
            manager->getOutputWithID(manager->GetOutputIDForMixerID(NVTSSharedNames::kMixIDMonitor), false).lock();
        ASSERT_TRUE(monitor);
        // The identifier is that of the present default device plus the suffix, which sets this
        // entry apart from the plain headphones entry.
        EXPECT_EQ(monitor->GetIdentifier(), std::string("headphones") + NVTSSharedNames::kSystemDefaultDeviceSuffix);
        EXPECT_TRUE(monitor->GetIsSystemDefaultDevice());
    }
    // Leaves no simulated devices behind for the tests that follow.
    audio::reset();
}

// Answers the next message box with the named button (once it shows) and collects its texts.
void AnswerNextBox(const char* button, QString* shown)
{
    // Must be called before the box is opened, since some boxes block their caller. The timer
    // lives on the heap because it outlasts this function, and it fires on each turn of the event
    // loop until the box is found.
    auto* timer = new QTimer();
    timer->setInterval(0);
    // Holds the plain pointer shown, so the caller's string must exist until the box has been
    // answered.
    QObject::connect(timer, &QTimer::timeout, [timer, button, shown] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // The button is found by its object name, not by its label, and a visible window
            // without that button is passed over.
            auto* target = widget->isVisible() ? widget->findChild<QPushButton*>(button) : nullptr;
            if (!target || !target->isVisible())
                continue;
            for (auto* label : widget->findChildren<QLabel*>())
                *shown += label->text();
            // Stopped before the click, because the click can open or close windows and run
            // events; a timer still running could answer the next box too.
            timer->stop();
            // The timer is still inside its own signal here, so it can't be deleted directly.
            timer->deleteLater();
            target->click();
            return;
        }
    });
    timer->start();
}

// Answers the next message box with a key, as a user at the keyboard does: given to the box's
// focus widget (a focused button that takes Enter counts as the answer), and collects its texts.
void AnswerNextBoxWithKey(Qt::Key key, QString* shown)
{
    auto* timer = new QTimer();
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, key, shown] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // The button is only used to recognise the box as one of these notices; it isn't
            // pressed.
            if (!widget->isVisible() || !widget->findChild<QPushButton*>("acceptButton"))
                continue;
            for (auto* label : widget->findChildren<QLabel*>())
                *shown += label->text();
            timer->stop();
            timer->deleteLater();
            // The key goes where the box put its focus, so the result depends on which button has
            // the focus or is the default. A null or foreign focus widget falls back to the box
            // itself.
            QWidget* focus = widget->focusWidget();
            QTest::keyClick(focus && widget->isAncestorOf(focus) ? focus : widget, key);
            return;
        }
    });
    timer->start();
}

// Runs the event loop until the box AnswerNextBox waits for was answered (10 s at most).
void WaitForTheBox(const QString& shown)
{
    // Running out of time isn't reported here; the texts stay empty and the caller's check of them
    // fails. The texts are filled just before the answer is given, so they may be there slightly
    // before its effects.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (shown.isEmpty() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The application sits inside a group and not directly in the configuration, so the check has to
// look through the group's inputs.
TEST_F(ApplicationControllerTest, AnApplicationInsideAGroupAsksForTheCaptureComponent)
{
    auto withApplication = std::make_shared<NVTSEngineConfiguration>();
    auto group = std::make_shared<NVTSInputConfigurationGroup>("apps", "Apps");
    group->AddInput(std::make_shared<NVTSInputConfiguration>("com.example.player", "Player",
                                                             NVTSEngineItemTypeApplicationAudio));
    withApplication->insertInput(group, 0);
    auto withoutApplication = std::make_shared<NVTSEngineConfiguration>();
    withoutApplication->insertInput(
        std::make_shared<NVTSInputConfiguration>("mic", "Mic", NVTSEngineItemTypeSystemDevice), 0);

    AppKitSimulation::setOperatingSystemVersion(NSOperatingSystemVersion{13, 6, 0});  // needs the component
    CaptureKitSimulation::ACEState missing;
    missing.installedVersion = "";  // not installed: status 1
    CaptureKitSimulation::setACEState(missing);
    // Runs what earlier tests may have left on the main queue, so the counts below belong to this
    // test alone.
    DispatchSimulation::drainMainQueue();
    controller->CheckIfConfigurationRequiresACESDK(withoutApplication);
    // Nothing was queued, since a system device alone doesn't need the component, even when it is
    // not installed.
    EXPECT_EQ(DispatchSimulation::drainMainQueue(), 0);

    controller->CheckIfConfigurationRequiresACESDK(withApplication);
    QString shown;
    // Set up before the drain, because the prompt is open while the queue is being drained and the
    // drain can't return without an answer.
    AnswerNextBox("cancelButton", &shown);
    EXPECT_EQ(DispatchSimulation::drainMainQueue(), 1) << "the prompt is shown later, from the main queue";
    EXPECT_TRUE(shown.contains(QStringLiteral("Install Audio Engine"))) << shown.toStdString();
    // Cancelling the prompt must not start an installation.
    EXPECT_EQ(CaptureKitSimulation::aceInstallCount(), 0);
    EXPECT_EQ(controller->updateChecks, 0);

    // With the component in place the same configuration leads to the question about an update
    // instead of the prompt to install.
    CaptureKitSimulation::setACEState({});  // installed and usable: status 0
    controller->CheckIfConfigurationRequiresACESDK(withApplication);
    EXPECT_EQ(controller->updateChecks, 0) << "its question waits for the event loop";
    EXPECT_EQ(DispatchSimulation::drainMainQueue(), 1);
    EXPECT_EQ(controller->updateChecks, 1);
    // Takes the simulated version back, as it would otherwise decide the same check in later
    // tests.
    AppKitSimulation::setOperatingSystemVersion(std::nullopt);
}

TEST_F(ApplicationControllerTest, EffectsOfMissingPluginsAreRemovedForgottenAndReported)
{
    NVTSPreferences preferences(QSettings::UserScope, "Norvane Systems GmbH", "TessaroControllerTest");
    // The window position of an effect is stored under its configuration's ID. One belongs to the
    // effect that will go and one to the effect that stays, so too much tidying shows as well.
    preferences.SetString("filterWindowRect_fx-gone", "x");
    preferences.SetString("filterWindowRect_fx-kept", "x");
    Journal journal;
    auto manager = std::make_shared<NVTSEngineConfigurationManager>(std::make_shared<FakeAudioEngine>(journal));
    auto plugins = std::make_shared<NVTSAudioPluginManager>();
    // Only one of the two plug-ins used below is available, which makes the other one missing.
    plugins->SetAvailablePlugins({std::make_shared<NVTSAudioPlugin>("aufx/kept", "Kept", "Vendor", "", "", "")});
    controller->Wire(manager, nullptr);
    controller->SetPluginManager(plugins);
    auto configuration = std::make_shared<NVTSEngineConfiguration>();
    auto input = std::make_shared<NVTSInputConfiguration>("mic", "Mic", NVTSEngineItemTypeSystemDevice);
    // The name contains angle brackets, so the notice has to escape it before it goes into rich
    // text.
    input->AddFilterConfiguration(
        std::make_shared<NVTSFilterConfiguration>("fx-gone", "aufx/gone", "Gone", "Gone <Verb>", "Fx", "Vendor", ""));
    input->AddFilterConfiguration(
        std::make_shared<NVTSFilterConfiguration>("fx-kept", "aufx/kept", "Kept", "Kept", "Fx", "Vendor", ""));
    configuration->insertInput(input, 0);

    // An incomplete list (the scan has not described every bundle yet) takes nothing out.
    NVTSAudioPluginManager unscanned;
    EXPECT_FALSE(unscanned.IsListComplete());
    // If an unfinished list counted, each plug-in not yet scanned would look missing and its
    // effects would be lost from the user's settings.
    EXPECT_TRUE(unscanned.RemoveMissingAudioPluginsFromInputConfigurations(configuration).empty());
    EXPECT_EQ(input->GetFilterCount(), 2u);

    // Without this the notice would be queued and the wait below would run to its limit.
    controller->Started();
    QString shown;
    AnswerNextBox("cancelButton", &shown);  // "OK"
    // Returns true when something was removed. The effects are gone on return, but the box is only
    // opened and answered by the event loop afterwards.
    EXPECT_TRUE(controller->RemoveMissingFilterConfigsFromSettings(configuration));
    WaitForTheBox(shown);
    ASSERT_EQ(input->GetFilterCount(), 1u);
    EXPECT_EQ(input->GetFilterConfigurations()[0]->mFilterConfigID, "fx-kept");
    // The fallback text comes back only when the key no longer exists, so it proves that the entry
    // was deleted; the kept effect still returns its x.
    EXPECT_EQ(preferences.GetString("filterWindowRect_fx-gone", "removed"), "removed");
    EXPECT_EQ(preferences.GetString("filterWindowRect_fx-kept", "removed"), "x");
    // The shortened configuration was made the active one, so the engine no longer asks for the
    // missing plug-in.
    EXPECT_EQ(manager->GetActiveConfiguration(), configuration);
    EXPECT_TRUE(shown.contains(QStringLiteral("Missing Audio Plugins"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Gone &lt;Verb&gt;"))) << shown.toStdString();

    // Nothing missing: no box, nothing activated again.
    auto other = std::make_shared<NVTSEngineConfiguration>();
    // False means unchanged. If this one had been activated, the next line would find other in its
    // place.
    EXPECT_FALSE(controller->RemoveMissingFilterConfigsFromSettings(other));
    EXPECT_EQ(manager->GetActiveConfiguration(), configuration);
}

// An effect whose plug-in crashed the last run (its mark in the guard's folder): the start says
// so once, in the missing plug-ins' box; "Enable Again" takes the mark away.
TEST_F(ApplicationControllerTest, EffectsBypassedAfterACrashAreToldOnceAndCanBeEnabledAgain)
{
    // The process ID keeps runs at the same time apart, and the folder is cleared first in case an
    // ended process had the same ID.
    const fs::path marks = fs::temp_directory_path() / ("controller-effect-guard-" + std::to_string(getpid()));
    fs::remove_all(marks);
    fs::create_directories(marks);
    // Writes the mark a crash leaves: the effect's key, a tab, then the name to show. The name has
    // angle brackets here to test the escaping in the box.
    const auto crashed = [&marks] { std::ofstream(marks / "crashed-999999999-0") << "aufx/Crsh/Test\tTest: <Crash>\n"; };
    crashed();
    AudioEffectGuard::setFolder(marks.string());

    // Without a display the notice is only logged, and the effect stays untold.
    controller->display = false;
    // With nobody to read it, the notice must not mark the effect as told; otherwise the user
    // would never hear of it at a later start with a display.
    controller->ShowBypassedEffectsNotice();
    EXPECT_EQ(controller->QueuedNotices(), 0u);
    ASSERT_EQ(AudioEffectGuard::bypassedEffects().size(), 1u);
    EXPECT_FALSE(AudioEffectGuard::bypassedEffects()[0].told);
    controller->display = true;

    // During the start the notice waits; nothing runs an event loop for it.
    controller->ShowBypassedEffectsNotice();
    // The effect counts as told once the box is shown, not when it is queued, so a start that ends
    // early loses nothing.
    EXPECT_EQ(controller->QueuedNotices(), 1u);
    EXPECT_FALSE(AudioEffectGuard::bypassedEffects()[0].told);
    controller->Started();
    QString shown;
    AnswerNextBox("cancelButton", &shown);  // "OK": it stays bypassed
    // Started only sets the flag, so the waiting notice has to be released by hand.
    controller->ShowQueuedNotices();
    EXPECT_TRUE(shown.isEmpty()) << "the box does not wait for its answer";
    WaitForTheBox(shown);
    EXPECT_TRUE(shown.contains(QStringLiteral("Audio Effects Bypassed"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Test: &lt;Crash&gt;"))) << shown.toStdString();
    // The answer OK changes only the told mark; the effect is still in the list.
    ASSERT_EQ(AudioEffectGuard::bypassedEffects().size(), 1u);
    EXPECT_TRUE(AudioEffectGuard::bypassedEffects()[0].told);

    // Setting the folder again makes the guard read it anew, which serves as the next start. The
    // told mark must survive this.
    AudioEffectGuard::setFolder(marks.string());  // the next start: still bypassed, nothing said
    // The plug-in's ID has the name without the brackets and still matches, because the comparison
    // goes by the key in its path, aufx/Crsh/Test.
    EXPECT_TRUE(NVTSAudioPluginManager::IsPluginBypassed("/audiounit/aufx/Crsh/Test/Test: Crash"));
    int boxes = 0;
    // Counts a box if one opens and answers 0, through the comma operator, so the test doesn't
    // have to wait for a box that should not come.
    controller->boxes = [&boxes](const std::set<QString>&, int) { return ++boxes, 0; };
    controller->ShowBypassedEffectsNotice();
    // Taken away again since it refers to the local counter and the next steps need the real box.
    controller->boxes = nullptr;
    EXPECT_EQ(boxes, 0);

    crashed();  // it crashed again: told again, and enabled again this time
    AudioEffectGuard::setFolder(marks.string());
    shown.clear();
    AnswerNextBox("acceptButton", &shown);  // "Enable Again"
    controller->ShowBypassedEffectsNotice();
    WaitForTheBox(shown);
    EXPECT_TRUE(shown.contains(QStringLiteral("Test: &lt;Crash&gt;"))) << shown.toStdString();
    // The click on the button removed the mark, so the list is empty and the plug-in can be used
    // at once, without a restart.
    EXPECT_TRUE(AudioEffectGuard::bypassedEffects().empty());
    EXPECT_FALSE(NVTSAudioPluginManager::IsPluginBypassed("/audiounit/aufx/Crsh/Test/Test: Crash"));

    // Later, opening one of its effects asks again: kept bypassed, the editor stays shut.
    const std::string id = "/audiounit/aufx/Crsh/Test/Test: Crash";
    // The effect isn't bypassed at this point, so the call says yes without a box; no answer is
    // prepared for one.
    EXPECT_TRUE(NVTSApplicationController::OfferToEnableBypassedEffect(id, "Crash", nullptr, nullptr));
    crashed();
    AudioEffectGuard::setFolder(marks.string());
    shown.clear();
    AnswerNextBox("cancelButton", &shown);  // "Keep Bypassed"
    // Unlike the notices, this offer waits for its answer, because the caller needs to know
    // whether it may open the editor. The texts are therefore complete as soon as it returns.
    EXPECT_FALSE(NVTSApplicationController::OfferToEnableBypassedEffect(id, "Crash", nullptr, nullptr));
    EXPECT_TRUE(shown.contains(QStringLiteral("Audio Effect Bypassed"))) << shown.toStdString();
    EXPECT_TRUE(NVTSAudioPluginManager::IsPluginBypassed(id));
    AnswerNextBox("acceptButton", &shown);  // "Enable Again"
    EXPECT_TRUE(NVTSApplicationController::OfferToEnableBypassedEffect(id, "Crash", nullptr, nullptr));
    EXPECT_FALSE(NVTSAudioPluginManager::IsPluginBypassed(id));
    AudioEffectGuard::setFolder("");
    fs::remove_all(marks);
}

// Enter and Escape on the start's notice, on the editor's offer and on the live notice keep a
// crashed effect bypassed: enabling it again takes a click on "Enable Again".
TEST_F(ApplicationControllerTest, EnterAndEscapeKeepACrashedEffectBypassed)
{
    const fs::path marks = fs::temp_directory_path() / ("controller-effect-keys-" + std::to_string(getpid()));
    const std::string id = "/audiounit/aufx/Crsh/Test/Test: Crash";
    controller->Started();
    // Qt tells the Return key of the main keyboard from the Enter key of the number pad, so both
    // are tried.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Escape ? "Escape" : key == Qt::Key_Enter ? "Enter" : "Return");
        // Each key starts with a new mark. The round before left the effect told, and a told
        // effect would bring up no notice.
        fs::remove_all(marks);
        fs::create_directories(marks);
        std::ofstream(marks / "crashed-999999999-0") << "aufx/Crsh/Test\tTest: Crash\n";
        AudioEffectGuard::setFolder(marks.string());
        QString shown;
        AnswerNextBoxWithKey(key, &shown);
        controller->ShowBypassedEffectsNotice();
        WaitForTheBox(shown);
        // The answer comes as the box finishes, on the same turn of the event loop.
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown.contains(QStringLiteral("Audio Effects Bypassed"))) << shown.toStdString();
        ASSERT_EQ(AudioEffectGuard::bypassedEffects().size(), 1u);
        // Closing the box by key still counts as having been told, so the notice doesn't come back
        // at each start.
        EXPECT_TRUE(AudioEffectGuard::bypassedEffects()[0].told);
        EXPECT_TRUE(NVTSAudioPluginManager::IsPluginBypassed(id));

        shown.clear();
        AnswerNextBoxWithKey(key, &shown);
        // False keeps the editor shut: a key press is taken as a no, even though the offer puts
        // the question directly.
        EXPECT_FALSE(NVTSApplicationController::OfferToEnableBypassedEffect(id, "Crash", nullptr, nullptr));
        EXPECT_TRUE(shown.contains(QStringLiteral("Audio Effect Bypassed"))) << shown.toStdString();
        EXPECT_TRUE(NVTSAudioPluginManager::IsPluginBypassed(id));

        // The live notice of an effect that stopped responding just now.
        shown.clear();
        AnswerNextBoxWithKey(key, &shown);
        // Called directly, without a fault being reported; the effect is still bypassed from the
        // mark written above.
        controller->ShowStoppedEffectWarning("aufx/Crsh/Test", "Test: Crash");
        WaitForTheBox(shown);
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown.contains(QStringLiteral("Audio Effect Stopped Responding"))) << shown.toStdString();
        EXPECT_TRUE(NVTSAudioPluginManager::IsPluginBypassed(id));
    }
    AudioEffectGuard::setFolder("");
    fs::remove_all(marks);
}

// An effect whose host stops responding: the supervisor's report names it, the GUI thread tells
// the user at once without waiting for an answer, and "Enable Again" makes it usable again.
TEST_F(ApplicationControllerTest, AnEffectThatStopsRespondingIsNamedToTheUserAndCanBeEnabledAgain)
{
    controller->Started();
    // Sets the guard's folder, the handler for hung effects and the use of effect hosts, as the
    // real start does. The clean-up at the end has to undo these.
    controller->SetupEffectGuard();
    ASSERT_FALSE(AudioEffectGuard::folder().empty());
    EXPECT_TRUE(AudioEffectHosts::enabled()) << "plug-ins' code runs in effect hosts";
    // The keys are collected first and enabled afterwards, so the guard's list isn't changed while
    // it is being walked.
    std::vector<std::string> left;  // by an earlier run of this test that failed
    for (const auto& effect : AudioEffectGuard::bypassedEffects())
        left.push_back(effect.key);
    AudioEffectGuard::enableAgain(left);
    // The effect type's code is aufx, so this description has the key aufx/Hang/Test, which the
    // clean-up uses.
    const AudioComponentDescription desc{kAudioUnitType_Effect, FourCC("Hang"), FourCC("Test"), 0, 0};
    AudioToolboxSimulation::registerEffect(desc, "Test: Hang", {});
    // The first round leaves the effect bypassed and the second reports it again, so a repeated
    // fault must bring up the notice once more.
    for (const char* button : {"cancelButton", "acceptButton"}) {  // "OK", then "Enable Again"
        QString shown;
        AnswerNextBox(button, &shown);
        // The report comes from a thread of its own, as the supervisor's does. Once it is joined
        // the bypass must already be in force, before the GUI thread has done anything.
        std::thread([desc] {
            AudioToolboxSimulation::reportEffectFault(desc, "Test: Hang", AudioEffectGuard::Reason::Hang);
        }).join();
        EXPECT_TRUE(AudioEffectGuard::isBypassed(desc)) << "bypassed at once";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Both loops have to be served: the report reaches this thread through the main queue, and
        // the box it opens then needs Qt's events for its answer.
        while (shown.isEmpty() && std::chrono::steady_clock::now() < deadline) {
            DispatchSimulation::drainMainQueue();  // the program's run loop does this
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        EXPECT_TRUE(shown.contains(QStringLiteral("Audio Effect Stopped Responding"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("Test: Hang"))) << shown.toStdString();
        // Converted to a string so that the texts are compared and not the addresses of the
        // literals.
        if (std::string(button) == "cancelButton") {
            ASSERT_EQ(AudioEffectGuard::bypassedEffects().size(), 1u);
            EXPECT_TRUE(AudioEffectGuard::bypassedEffects()[0].told) << "told once, not again at the next start";
        } else {
            EXPECT_FALSE(AudioEffectGuard::isBypassed(desc)) << "enabled again";
        }
    }
    // Comes before the folder is changed, so that the mark is removed from the folder it was
    // written to.
    AudioEffectGuard::enableAgain({"aufx/Hang/Test"});
    // The handler and the hosts' switch belong to the whole process, so they are taken back for
    // the tests that follow.
    AudioEffectGuard::setHangHandler(nullptr);
    AudioEffectGuard::setFolder("");
    AudioEffectHosts::setEnabled(false);
    AudioToolboxSimulation::reset();
}

// Every notice and offer of a crashed or hung effect says where it happened, in its host, and
// none says that it crashed the program, which its host keeps it from doing.
TEST_F(ApplicationControllerTest, TheEffectNoticesSayTheEffectFailedInItsHost)
{
    controller->Started();
    const fs::path marks = fs::temp_directory_path() / ("controller-effect-texts-" + std::to_string(getpid()));
    fs::remove_all(marks);
    fs::create_directories(marks);
    std::ofstream(marks / "crashed-999999999-0") << "aufx/Crsh/Test\tTest: Crash\n";
    AudioEffectGuard::setFolder(marks.string());
    const std::string id = "/audiounit/aufx/Crsh/Test/Test: Crash";
    // The three ways a user can hear of the failed effect, each as a call, so that the same checks
    // on the wording run over all of them.
    const std::vector<std::pair<const char*, std::function<void()>>> notices = {
        {"the start's notice", [this] { controller->ShowBypassedEffectsNotice(); }},
        {"the live notice", [this] { controller->ShowStoppedEffectWarning("aufx/Crsh/Test", "Test: Crash"); }},
        {"the editor's offer",
         [&id] { NVTSApplicationController::OfferToEnableBypassedEffect(id, "Crash", nullptr, nullptr); }},
    };
    for (const auto& [what, show] : notices) {
        SCOPED_TRACE(what);
        QString shown;
        // Each round answers with the button that keeps the effect bypassed; enabling it would
        // leave the editor's offer with nothing to ask.
        AnswerNextBox("cancelButton", &shown);
        show();
        // Returns at once for the editor's offer, which has been answered by then; the other two
        // open their boxes from the event loop.
        WaitForTheBox(shown);
        // The notices use the singular or the plural, and either form names the host as the place
        // of the crash.
        EXPECT_TRUE(shown.contains(QStringLiteral("crashed in its effect host")) ||
                    shown.contains(QStringLiteral("crashed in their effect hosts")))
            << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("crashed Tessaro"))) << shown.toStdString();
    }
    AudioEffectGuard::setFolder("");
    fs::remove_all(marks);
}

// A notice that comes while the quit question is open waits for its answer instead of opening
// behind it (where it held the question until found): Cancel shows it, Quit leaves it to the log
// and to the next start. During the quit itself a notice is only logged.
TEST_F(ApplicationControllerTest, ANoticeNeverOpensUnderTheQuitQuestionOrDuringTheQuit)
{
    using Stage = TestController::QuitStage;
    const fs::path marks = fs::temp_directory_path() / ("controller-effect-quit-" + std::to_string(getpid()));
    fs::remove_all(marks);
    fs::create_directories(marks);
    AudioEffectGuard::setFolder(marks.string());
    const AudioComponentDescription desc{kAudioUnitType_Effect, FourCC("Quit"), FourCC("Test"), 0, 0};
    AudioToolboxSimulation::registerEffect(desc, "Test: Quit", {});
    controller->Started();
    int boxes = 0;
    // Counts the notices at the moment they would open. No event loop is needed, so a box that
    // opens too early is seen straight away.
    controller->boxes = [&boxes](const std::set<QString>&, int) { return ++boxes, 0; };
    // One row for each way a notice can meet the quit. An empty answer means that the question
    // isn't part of the case.
    struct Case {
        const char* what;
        Stage stage;
        std::optional<bool> answer;  // the quit question's, if it was asked
        bool shown;
    };
    const Case cases[] = {
        {"the question cancelled", Stage::Asking, false, true},
        {"the question answered Quit", Stage::Asking, true, false},
        {"the quit under way", Stage::Quitting, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes = 0;
        // Puts the effect on the guard's list as bypassed and not yet told; the case then checks
        // what becomes of that mark.
        AudioToolboxSimulation::reportEffectFault(desc, "Test: Quit", AudioEffectGuard::Reason::Hang);
        // Made anew for each case, so the counts cover only the lines logged in it.
        LogLines log;
        controller->quit = c.stage;
        controller->ShowStoppedEffectWarning("aufx/Quit/Test", "Test: Quit");
        EXPECT_EQ(boxes, 0) << "nothing opens under the question or during the quit";
        if (c.answer) {
            EXPECT_EQ(log.Count("\"Audio Effect Stopped Responding\" waits for the quit question: Test: Quit"), 1);
            // The stage is moved on before the answer is passed along, because the controller
            // looks at it when it decides between showing the waiting notice and logging it.
            controller->quit = *c.answer ? Stage::Quitting : Stage::None;
            controller->QuitQuestionAnswered(*c.answer);
        }
        EXPECT_EQ(boxes, c.shown ? 1 : 0);
        // The queue is empty either way: the notice was shown or it was logged, and it doesn't
        // wait for another chance.
        EXPECT_EQ(controller->QueuedNotices(), 0u);
        // One line for each notice not shown, and none for the notice that opened after Cancel.
        EXPECT_EQ(log.Count("\"Audio Effect Stopped Responding\", not shown during the quit: Test: Quit"), c.shown ? 0 : 1);
        ASSERT_EQ(AudioEffectGuard::bypassedEffects().size(), 1u);
        EXPECT_EQ(AudioEffectGuard::bypassedEffects()[0].told, c.shown) << "what was not shown is told at the next start";
        controller->quit = Stage::None;
        // Removes the effect from the list so that the next case starts with none and its size
        // check stays at one.
        AudioEffectGuard::enableAgain({"aufx/Quit/Test"});
    }
    // The function refers to the local counter, so it must not stay on the controller after the
    // test.
    controller->boxes = nullptr;
    AudioEffectGuard::setFolder("");
    AudioToolboxSimulation::reset();
    fs::remove_all(marks);
}

// A signal handler is a plain function without captures, so it can reach the watchdog only through
// a variable like this one.
static NVTSQuitWatchdog* sSignalTestWatchdog = nullptr;

// The quit's watchdog leaves once the quit is held past its limit, whatever holds it; a quit that
// went through (disarmed) is left alone. Armed from a signal's handler (while the thread it came
// to is held), it judges the same way, until main stands it down: the process's own exit after
// that is not judged.
TEST(QuitWatchdogTest, LeavesAHeldQuitAtItsLimitAndNeverAfterIt)
{
    struct Case {
        const char* name;
        bool disarm;
        bool leaves;
        // The last two fields have defaults, so the rows that don't use a signal can leave them
        // out.
        bool bySignal = false;
        bool standDown = false;
    };
    const Case cases[] = {
        {"held", false, true},
        {"went through", true, false},
        {"a signal, held", false, true, true},
        {"a signal, then main returns", false, false, true, true},
    };
    for (const Case& c : cases) {
        // Atomic because the watchdog calls back from its own thread. It is declared before the
        // watchdog and is therefore destroyed after it.
        std::atomic<int> left{0};
        NVTSQuitWatchdog::Timing timing;
        // Short times keep the test quick: the quit counts as held after 200 ms, looked at every 5
        // ms.
        timing.limit = std::chrono::milliseconds(200);
        timing.check = std::chrono::milliseconds(5);
        // The callback counts instead of ending the process, which would take the test down with
        // it.
        NVTSQuitWatchdog watchdog(timing, [&left] { ++left; });
        if (c.bySignal) {
            watchdog.Arm();  // its thread runs, as ForQuitSignals has it
            watchdog.Disarm();
            // Set before the handler is installed, because the handler uses the pointer without
            // checking it.
            sSignalTestWatchdog = &watchdog;
            struct sigaction action = {}, previous = {};
            action.sa_handler = [](int) { sSignalTestWatchdog->ArmFromSignal(); };
            sigemptyset(&action.sa_mask);
            ASSERT_EQ(sigaction(SIGUSR2, &action, &previous), 0);
            // The signal goes to the calling thread and raise returns only after the handler has
            // run, so the watchdog is armed when the next line takes the handler out again.
            raise(SIGUSR2);
            sigaction(SIGUSR2, &previous, nullptr);
        } else {
            watchdog.Arm();
        }
        if (c.disarm)
            watchdog.Disarm();
        if (c.standDown)
            watchdog.StandDown();
        // A watchdog that should leave gets up to 30 s for a slow machine, though the loop ends as
        // soon as it does. One that should not is watched for a second, five times its limit.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(c.leaves ? 30 : 1);
        while (left == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Exactly one call is expected in the cases that leave.
        EXPECT_EQ(left.load(), c.leaves ? 1 : 0) << c.name;
    }
}

TEST_F(ApplicationControllerTest, UpdateSentryGivesTheObserverOnlyWhenTheWrapperHasNone)
{
    auto sentry = std::make_shared<NVTSSentryWrapper>();
    auto first = std::make_shared<NVTSDeviceObserverUSB>();
    auto second = std::make_shared<NVTSDeviceObserverUSB>();
    controller->SetSentry(sentry, first);
    controller->UpdateSentry();
    EXPECT_EQ(sentry->GetDeviceObserverUSB().lock(), first);
    // The controller drops its own reference to the first observer here; the test's variable alone
    // keeps it alive.
    controller->SetSentry(sentry, second);
    controller->UpdateSentry();
    EXPECT_EQ(sentry->GetDeviceObserverUSB().lock(), first) << "a live observer is kept";
    // Lets go of the last reference, so the wrapper's weak pointer expires and the next update may
    // put in the second observer.
    first.reset();
    controller->UpdateSentry();
    EXPECT_EQ(sentry->GetDeviceObserverUSB().lock(), second) << "an expired one is replaced";
}

// The file name decides whether a message is logged at all, and only then are the values in it
// masked. Names of fields stay readable, so the log still shows which step was reached.
TEST(ApplicationObjectTest, QtMessagesOfTheStoreAndOAuthFilesAreMaskedOthersDropped)
{
    struct Case {
        const char* file;
        const char* message;
        const char* logged;  // null: not logged
    };
    // A value ends at the next ampersand, at the closing quote or at the end of the message. The
    // last row shows the limit on the other side: error_code ends in code but is a different
    // field, so its number stays.
    const Case cases[] = {
        {"/src/store/NVBZAuthenticator.cpp", "redirect?code=abc123&next=1",
         "redirect?code=[FILTERED_OUT]&next=1"},
        {"/src/store/NVBZAuthenticator.cpp", "redirect?code=abc123", "redirect?code=[FILTERED_OUT]"},
        {"/src/store/NVBZModels.cpp", "{\"id\":\"u-17\",\"name\":\"Ann\"}",
         "{\"id\":\"[FILTERED_OUT]\",\"name\":\"Ann\"}"},
        {"/usr/include/O2Requestor.cpp", "access_token=t0k&refresh_token=r1&state=s2&code_verifier=v3",
         "access_token=[FILTERED_OUT]&refresh_token=[FILTERED_OUT]&state=[FILTERED_OUT]&code_verifier=[FILTERED_OUT]"},
        {"o0settingsstore.cpp", "{\"access_token\":\"t0k\"}", "{\"access_token\":\"[FILTERED_OUT]\"}"},
        {"/src/app/views/NVTSMainWindow.cpp", "code=abc&", nullptr},
        {"/src/store/NVBZAuthenticator.cpp", "error_code=7 and more", "error_code=7 and more"},
    };
    for (const Case& c : cases) {
        const auto line = NVTSApplication::QtMessageLogLine(c.file, "fn", c.message);
        // No line at all means the message is dropped. The view's file is such a case, even though
        // its message looks like one that would be masked.
        if (!c.logged) {
            EXPECT_FALSE(line) << c.file;
            continue;
        }
        ASSERT_TRUE(line) << c.file;
        // Only the file's name goes into the line, not its directory; a file given without one,
        // like the settings store's, comes out the same.
        const std::string name = fs::path(c.file).filename().string();
        EXPECT_EQ(*line, std::string("QDEBUG [BZ][TS]: MESSAGE: \"") + c.logged + "\"; FILE: \"" + name +
                             "\"; FUNCTION: \"fn\"");
    }
}

}  // namespace
