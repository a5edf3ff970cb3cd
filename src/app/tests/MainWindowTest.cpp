// The main window over simulated microphones of ours: which content it shows, when it writes the
// configuration file, and the imports of effect chains and settings profiles.
#include "app/controller/NVTSFirmwareUpdateDelegate.h"
#include "app/tests/ViewsTestSupport.h"
#include "app/views/IntroWizard/NVTSIntroWizardPageRouteAudio.h"
#include "app/views/IntroWizard/NVTSIntroWizardPageWelcome.h"
#include "app/views/IntroWizard/NVTSIntroWizardView.h"
#include "app/views/NVTSAudioUnitEditorWindowController.h"
#include "app/views/NVTSIntroWizardFinishedOverlayView.h"
#include "app/views/NVTSMainWindow.h"
#include "app/views/NVTSOverlayButtons.h"
#include "app/widgets/NVTSIconAndTextButton.h"
#include "app/views/NVTSMixerView.h"
#include "app/popovers/NVTSDeviceListModel.h"
#include "app/popovers/NVTSDeviceListViewController.h"
#include "app/views/NVTSSelectMainMicrophoneOverlayView.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "config-manager/tests/SimulatedMicrophoneTest.h"
#include "device-support/NVTSSharedNames.h"
#include "devices/NVTSFirmwareUpdateManager.h"
#include "mixer-config/file/NVTSConfigurationFileManager.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/tools/NVTSFilterConfigurationManager.h"
#include "mixing-engine/NVTSAudioPluginManager.h"
#include "qt-core/Components/NVQTPreferenceBase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QListWidget>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using Type = NVTSMainWindow::WindowContentType;
using namespace NVTSSharedNames;

namespace {

// Reports a running update while told to.
class FakeFirmwareUpdateManager : public NVTSFirmwareUpdateManager {
public:
    // The real manager is built with a null argument; the three overrides below supply what the
    // tests use.
    FakeFirmwareUpdateManager() : NVTSFirmwareUpdateManager(nullptr) {}
    bool hasRunningOperations() const override { return running; }
    // Records the request instead of starting anything. The null result tells the caller that no
    // operation exists, so a test can count requests without a device taking part.
    std::shared_ptr<NVTSFirmwareUpdateOperation> startFirmwareUpdateForInput(const std::string& inputID,
                                                                             const std::string& path) override
    {
        started.emplace_back(inputID, path);
        return nullptr;
    }
    // The file dialog's name filter is built from this value, which is why the firmware test
    // expects "*.dfu".
    std::string getFirmwareExtensionForInput(const std::string&) override { return "dfu"; }
    // Changing the flag does not notify the window. A test must call MixerConfigChanged or
    // UpdateWindowContentTypeIfNecessary afterwards to have the content chosen again.
    bool running = false;
    // Pairs of input identifier and image path, in order of the requests. An empty path means that
    // no file was chosen.
    std::vector<std::pair<std::string, std::string>> started;
};

// Builds a real main window over the simulated devices, with a test controller and a fake firmware
// manager in place of the parts that would ask the user or touch hardware.
class MainWindowTest : public SimulatedMicrophoneTest {
protected:
    void SetUp() override
    {
        ViewsTest::start();
        SimulatedMicrophoneTest::SetUp();
        // Only the monitor mix gets an output. That is enough for the mixer to show, but the
        // configuration still counts as incomplete, which the tests that count default loads rely
        // on.
        AddOutput(*configuration, "BuiltInSpeakers", kMixIDMonitor);
        // Activated before the window is made, so the window finds a configuration when it picks
        // its first content.
        manager->SetActiveConfiguration(configuration);
        controller = std::make_shared<ViewsTest::TestController>();
        window = std::make_unique<NVTSMainWindow>(manager, nullptr, controller, usbObserver);
        window->setFirmwareUpdateManager(firmware);
        window->SetDeviceObserverUSB(usbObserver);
    }
    void TearDown() override
    {
        // The window was given the manager and the device observer, so it goes first, while both
        // still exist.
        window.reset();
        SimulatedMicrophoneTest::TearDown();
    }
    Type content() const { return window->GetInstalledContentType(); }
    // Gives the identifier of a microphone whether or not it is plugged in, so a profile can name
    // an absent one such as product 110 with serial S9.
    static std::string UID(uint16_t productID, const std::string& serial)
    {
        return IOKitSimulation::microphoneAudioUID(productID, serial);
    }
    static std::string ConfigurationFile()
    {
        return NVTSConfigurationFileManager::sharedManager()->GetPersistentConfigurationFilePath();
    }

    // The window must not keep the controller alive: ContentRule drops this reference and expects
    // the content to become None.
    std::shared_ptr<ViewsTest::TestController> controller;
    // The test framework makes a new fixture object per test, so the list of started updates
    // begins empty each time.
    std::shared_ptr<FakeFirmwareUpdateManager> firmware = std::make_shared<FakeFirmwareUpdateManager>();
    std::unique_ptr<NVTSMainWindow> window;
};

// Walks down the order of precedence by changing one condition at a time: running update, then DFU
// device, then unsupported model, then missing main microphone, and the mixer when none of them
// holds.
TEST_F(MainWindowTest, ContentRule)
{
    EXPECT_EQ(content(), Type::Mixer);
    EXPECT_TRUE(qobject_cast<NVTSMixerView*>(window->contentView()));

    firmware->running = true;
    window->MixerConfigChanged();
    EXPECT_EQ(content(), Type::FirmwareUpdate) << "an update runs";
    // Plugged in while the update still runs, so two conditions hold at once and the check shows
    // which one wins. The reference is kept for unplugging the same device below.
    auto& dfu = plug(111, "DFU000000001");
    window->UpdateWindowContentTypeIfNecessary(false);
    EXPECT_EQ(content(), Type::FirmwareUpdate) << "the update wins over a DFU device";
    firmware->running = false;
    window->MixerConfigChanged();
    EXPECT_EQ(content(), Type::BrokenMicrophone) << "update over, DFU device attached";
    // Unplugging, dropping the USB handle and settling belong together. The window is asked again
    // only afterwards, when the device is really gone.
    IOKitSimulation::unplugMicrophoneWithAudioDevice(dfu);
    dfu.usb.reset();
    settle();
    window->UpdateWindowContentTypeIfNecessary(false);
    EXPECT_EQ(content(), Type::Mixer);

    // Product 114 stands for a model this program does not support, so the screen for the next
    // version is expected.
    auto& unsupported = plug(114, "NEW000000001");
    window->UpdateWindowContentTypeIfNecessary(false);
    EXPECT_EQ(content(), Type::UpgradeToNextVersion);
    IOKitSimulation::unplugMicrophoneWithAudioDevice(unsupported);
    unsupported.usb.reset();
    settle();
    window->UpdateWindowContentTypeIfNecessary(false);
    EXPECT_EQ(content(), Type::Mixer);

    // The configured microphone is gone and another one of ours is connected.
    AddChannel("Tessaro Mic In 1", UID(110, "A1"));
    // The channel was added to the configuration object directly, so it is activated again to let
    // the manager and the window see it.
    manager->SetActiveConfiguration(configuration);
    // Serial A1 of product 110 is configured but was not plugged in, while B1 of product 112 is
    // connected and has no channel. Both halves are needed for the selection screen.
    plug(112, "B1");
    window->MixerConfigChanged();
    EXPECT_EQ(content(), Type::SelectMainMicrophone);

    controller.reset();
    window->UpdateWindowContentTypeIfNecessary(false);
    EXPECT_EQ(content(), Type::None) << "no controller, no content";
    EXPECT_EQ(window->contentView(), nullptr);
}

TEST_F(MainWindowTest, ForcedRebuildAndTrayUpdate)
{
    // Tracked, not compared by address alone: the new view may be made where the old one was.
    QPointer<QWidget> before = window->contentView();
    ASSERT_FALSE(before.isNull());
    // Taken as a baseline because building the window may already have loaded defaults. The check
    // below counts only what the reload adds.
    const int loads = controller->defaultLoads;
    window->didLoadActiveConfiguration();
    // The pointer turns null when the old view is destroyed; if the old view is still waiting to
    // be deleted, the addresses must differ instead. Either one proves a rebuild.
    EXPECT_TRUE(before.isNull() || window->contentView() != before.data()) << "rebuilt although the type stays";
    EXPECT_EQ(content(), Type::Mixer);
    EXPECT_EQ(controller->defaultLoads, loads + 1) << "the configuration is not valid without three mixes";
    // No events have been processed since the reload, so neither view's timer can have fired yet.
    EXPECT_EQ(controller->trayUpdates, 0);
    // The one-shot timers of the two mixer views (a second apart from their start).
    for (int waited = 0; controller->trayUpdates < 2 && waited < 10000; waited += 50)
        QTest::qWait(50);
    // Two updates mean that the replaced view's timer is not lost with the view. The loop above
    // polls every 50 ms for at most 10 seconds and stops early once both have arrived.
    EXPECT_EQ(controller->trayUpdates, 2);
}

TEST_F(MainWindowTest, WritesTheConfigurationOnlyWhileTheMixerShows)
{
    std::error_code error;
    // The overload with an error code is used so that a file which is not there does not throw.
    fs::remove(ConfigurationFile(), error);
    firmware->running = true;
    window->MixerConfigChanged();
    ASSERT_EQ(content(), Type::FirmwareUpdate);
    EXPECT_TRUE(fs::exists(ConfigurationFile())) << "written when the mixer went";
    // Removed again, so that a file found after the next steps could only have been written by
    // them.
    fs::remove(ConfigurationFile(), error);

    window->MixerConfigChanged();
    window->saveMixerConfiguration();
    // Qt sends the close event to hidden widgets as well, so the handler runs although the window
    // was not shown in this test.
    window->close();
    EXPECT_FALSE(fs::exists(ConfigurationFile())) << "nothing written under an overlay, closing included";

    firmware->running = false;
    window->MixerConfigChanged();
    ASSERT_EQ(content(), Type::Mixer);
    // Going back to the mixer writes nothing by itself. The file found after the next close
    // therefore comes from the closing.
    EXPECT_FALSE(fs::exists(ConfigurationFile()));
    window->close();
    EXPECT_TRUE(fs::exists(ConfigurationFile())) << "the mixer shows again: closing writes";
}

// ---- imports ----

class ImportTest : public MainWindowTest {
protected:
    // Adds a fixed set of three installed plug-ins, so that which effects count as missing does
    // not depend on the machine. Effects with a "com.other" identifier are missing by design.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        auto plugins = std::make_shared<NVTSAudioPluginManager>();
        plugins->SetAvailablePlugins({
            std::make_shared<NVTSAudioPlugin>("com.vendor.eq", "EQ", "Fx", "Vendor", "AU", ""),
            std::make_shared<NVTSAudioPlugin>("com.vendor.comp", "Comp", "Fx", "Vendor", "AU", ""),
            std::make_shared<NVTSAudioPlugin>(kSampleRecorderPluginID, kSampleRecorderName, "Fx", "Norvane", "AU", ""),
        });
        manager->mPluginManager = plugins;
        // A fatal failure in SetUp keeps the test body from running, so no test writes to a folder
        // that could not be made.
        ASSERT_TRUE(folder.isValid());
    }
    // Writes the document with Python's json module (an outside writer of the format).
    QString WriteWithPython(const QString& name, const QString& pythonValue)
    {
        const QString path = folder.filePath(name);
        QProcess python;
        // The value is pasted into the program as Python source, while the path travels as an
        // argument and needs no quoting. The process is started with an argument list and no
        // shell, so quotes inside the program text reach Python unchanged.
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"), QStringLiteral("import json,sys; json.dump(%1, open(sys.argv[1], 'w'))").arg(pythonValue),
                      path});
        // A failed or slow start is reported here but does not stop the helper, which still
        // returns the path.
        EXPECT_TRUE(python.waitForFinished(30000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return path;
    }
    // The defaults describe a file that imports without complaint, so an error case changes just
    // the one field it is about. The overload further down takes a single argument and reads a
    // channel's effects.
    QString Chain(const QString& name, const QString& effects, const QString& platform = QStringLiteral("Mac"),
                  int format = 2, const QString& type = QStringLiteral("InputConfiguration"))
    {
        // The last two values are filled in by a single call, so a percent sign inside the effects
        // text is not taken for another place marker.
        return WriteWithPython(name, QStringLiteral("{'type': '%1', 'format': %2, 'platform': '%3', 'appVersion': '4.0', "
                                                    "'filterConfigurations': [%4]}")
                                         .arg(type)
                                         .arg(format)
                                         .arg(platform, effects));
    }
    static QString Effect(const char* id, const char* plugin, const char* name, const char* url = "")
    {
        // Returns one dictionary, and callers join several with a comma. The values sit between
        // single quotes in Python source, so they must not contain one. The name fills both the
        // display name and the original name.
        return QStringLiteral("{'filterConfigID': '%1', 'pluginID': '%2', 'pluginDisplayName': '%3', "
                              "'pluginOriginalName': '%3', 'pluginURL': '%4', 'activeMixerIDs': []}")
            .arg(QLatin1String(id), QLatin1String(plugin), QLatin1String(name), QLatin1String(url));
    }
    // Lists the display names in chain order. An identifier that is not in the configuration gives
    // an empty list, just like a channel without effects.
    std::vector<std::string> Chain(const std::string& inputID)
    {
        std::vector<std::string> names;
        if (auto input = manager->getInputWithID(inputID).lock())
            for (const auto& f : input->GetFilterConfigurations())
                names.push_back(f->mPluginDisplayName);
        return names;
    }
    // A set drops duplicates, so its size equals the number of effects only when all their
    // identifiers differ.
    std::set<std::string> FilterIDs(const std::string& inputID)
    {
        std::set<std::string> ids;
        if (auto input = manager->getInputWithID(inputID).lock())
            for (const auto& f : input->GetFilterConfigurations())
                ids.insert(f->mFilterConfigID);
        return ids;
    }
    // Changes the fixture's configuration object only; the test has to activate it afterwards for
    // the manager to use the channel.
    void AddAppChannel(const std::string& id)
    {
        auto group = std::make_shared<NVTSInputConfigurationGroup>(id, id);
        group->AddInput(std::make_shared<NVTSInputConfiguration>("com.example.player", "Player",
                                                                 NVTSEngineItemTypeApplicationAudio));
        configuration->insertInput(group, configuration->getInputCount());
    }

    // A folder of its own per test, deleted together with the fixture.
    QTemporaryDir folder;
};

TEST_F(ImportTest, ChainImportsTwiceWithFreshIdentifiers)
{
    AddAppChannel("Tessaro SFX");
    manager->SetActiveConfiguration(configuration);
    const QString path = Chain(QStringLiteral("chain.tessaro"),
                               Effect("F1", "com.vendor.eq", "EQ") + ", " + Effect("F2", "com.vendor.comp", "Comp"));
    // The channel is still empty, so there is nothing to replace, no question comes up and no
    // answer is prepared.
    window->importFilterConfigurationFromPathIntoInputWithID(path, "Tessaro SFX");
    EXPECT_EQ(Chain("Tessaro SFX"), (std::vector<std::string>{"EQ", "Comp"}));
    // The second import asks whether to replace: import without replacing.
    ViewsTest::AnswerNextModal([](QWidget* box) { ViewsTest::Click(box, "acceptButton"); });
    // The answer is prepared before this call because the dialog runs inside it. Without
    // replacing, the two new effects go behind the two that are there.
    window->importFilterConfigurationFromPathIntoInputWithID(path, "Tessaro SFX");
    EXPECT_EQ(Chain("Tessaro SFX"), (std::vector<std::string>{"EQ", "Comp", "EQ", "Comp"}));
    const auto ids = FilterIDs("Tessaro SFX");
    EXPECT_EQ(ids.size(), 4u) << "every imported effect has its own identifier";
    // The file's own identifier must not come through even from the first import, or the second
    // import of the same file would repeat it.
    EXPECT_FALSE(ids.count("F1"));

    // Cancelling with the box ticked changes nothing.
    ViewsTest::AnswerNextModal([](QWidget* box) { ViewsTest::Click(box, "cancelButton", true); });
    window->importFilterConfigurationFromPathIntoInputWithID(path, "Tessaro SFX");
    EXPECT_EQ(Chain("Tessaro SFX").size(), 4u);
}

TEST_F(ImportTest, ReplaceKeepsTheSampleRecorderAndMicrophoneChannelsTakeNone)
{
    AddAppChannel("Tessaro SFX");
    manager->SetActiveConfiguration(configuration);
    // Kept in a variable because the same recorder entry is used twice: for the application
    // channel, which takes it, and for the microphone channel, which does not.
    const QString recorder = Effect("R", kSampleRecorderPluginID, kSampleRecorderName);
    window->importFilterConfigurationFromPathIntoInputWithID(
        Chain(QStringLiteral("first.tessaro"), recorder + ", " + Effect("F1", "com.vendor.eq", "EQ")), "Tessaro SFX");
    EXPECT_EQ(Chain("Tessaro SFX"), (std::vector<std::string>{kSampleRecorderName, "EQ"}))
        << "a channel that is not a microphone channel takes the recorder";

    ViewsTest::AnswerNextModal([](QWidget* box) { ViewsTest::Click(box, "acceptButton", true); });
    window->importFilterConfigurationFromPathIntoInputWithID(
        Chain(QStringLiteral("second.tessaro"), Effect("F2", "com.vendor.comp", "Comp")), "Tessaro SFX");
    // Replacing removes EQ but leaves the recorder at the front, and Comp from the file comes
    // after it.
    EXPECT_EQ(Chain("Tessaro SFX"), (std::vector<std::string>{kSampleRecorderName, "Comp"}));

    // A microphone channel: the recorder in the file is skipped, the rest imported.
    plug(110, "A1");
    AddChannel("Tessaro Mic In 1", UID(110, "A1"));
    manager->SetActiveConfiguration(configuration);
    // The rest of the test is about microphone channels, so it stops here if the group is not
    // recognised as one.
    ASSERT_TRUE(manager->GetInputGroupWithID("Tessaro Mic In 1").lock()->GetIsTessaroMicrophoneGroup());
    // The channel may already have effects. The question about replacing appears only then, so an
    // answer is prepared only then; otherwise it would wait for a dialog that does not come.
    const size_t before = Chain("Tessaro Mic In 1").size();
    if (before > 0)
        ViewsTest::AnswerNextModal([](QWidget* box) { ViewsTest::Click(box, "acceptButton"); });
    window->importFilterConfigurationFromPathIntoInputWithID(
        Chain(QStringLiteral("third.tessaro"), recorder + ", " + Effect("F3", "com.vendor.eq", "EQ")),
        "Tessaro Mic In 1");
    const auto chain = Chain("Tessaro Mic In 1");
    // The import appends, so the first entries, as many as were counted before, are the old chain.
    // Equal recorder counts in the old part and the whole chain mean that the new part has none.
    // With an empty chain before, the right side is 0 and no recorder may appear at all.
    EXPECT_EQ(std::count(chain.begin(), chain.end(), std::string(kSampleRecorderName)),
              std::count(chain.begin(), chain.begin() + long(before), std::string(kSampleRecorderName)))
        << "no recorder added";
    EXPECT_EQ(chain.back(), "EQ");
}

TEST_F(ImportTest, MissingPluginsAreListedAsTextAndChecked)
{
    AddAppChannel("Tessaro SFX");
    manager->SetActiveConfiguration(configuration);
    // Three of the four effects are missing, and each tries one rule of the warning: markup in a
    // name, an address that is not a web link, and a web link with an ampersand. EQ is installed
    // and must not be listed.
    const QString path = Chain(QStringLiteral("missing.tessaro"),
                               Effect("F1", "com.other.a", "<b>Bold</b>") + ", " +
                                   Effect("F2", "com.other.b", "Script", "javascript:alert(1)") + ", " +
                                   Effect("F3", "com.other.c", "Shop", "https://example.com/a?b=1&c=2") + ", " +
                                   Effect("F4", "com.vendor.eq", "EQ"));
    // The test controller gives this value as the reply to the warning: 0 cancels the import, and
    // 1, used below, goes on without the missing effects.
    controller->answer = 0;
    window->importFilterConfigurationFromPathIntoInputWithID(path, "Tessaro SFX");
    ASSERT_EQ(controller->warnings.size(), 1u);
    EXPECT_EQ(controller->lastMode, 1);
    // The name is escaped and shown as text, the script address is dropped and leaves just the
    // name, and the web address becomes a link with its ampersand escaped. The entries form a set,
    // so their order is not checked.
    EXPECT_EQ(controller->warnings[0],
              (std::set<QString>{QStringLiteral("&lt;b&gt;Bold&lt;/b&gt;"), QStringLiteral("Script"),
                                 QStringLiteral("<a href=\"https://example.com/a?b=1&amp;c=2\" style=\"color: #0088ff\">Shop</a>")}));
    EXPECT_TRUE(Chain("Tessaro SFX").empty()) << "cancelled: nothing imported";

    controller->answer = 1;
    window->importFilterConfigurationFromPathIntoInputWithID(path, "Tessaro SFX");
    EXPECT_EQ(Chain("Tessaro SFX"), (std::vector<std::string>{"EQ"})) << "only the installed plug-ins";

    // Opened with the program, the silent probe passes and the question comes before anything else.
    NVTSFilterConfigurationList effects;
    // With false as the last argument the call only reports and shows nothing. It succeeds because
    // one usable effect is left, and it fills the list with that effect alone.
    EXPECT_TRUE(window->canImportFilterConfigurationsFromPath(path, effects, false));
    EXPECT_EQ(effects.size(), 1u);
    // The two warnings are those of the cancelled and the accepted import above.
    EXPECT_EQ(controller->warnings.size(), 2u) << "the silent probe asks nothing";
}

TEST_F(ImportTest, ReadErrorsShowTheirMessages)
{
    AddAppChannel("Tessaro SFX");
    manager->SetActiveConfiguration(configuration);
    // The written files all carry this valid effect, so what makes each of them fail is the
    // platform, the format or the type.
    const QString eq = Effect("F1", "com.vendor.eq", "EQ");
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // anything reads it.
    std::ofstream(folder.filePath(QStringLiteral("junk.tessaro")).toStdString()) << "not json {";
    // Unreadable text and an absent file share one general message. The other rows each have their
    // own, and the test looks for a characteristic part of it.
    const struct {
        QString path;
        QString expected;
    } cases[] = {
        {folder.filePath(QStringLiteral("junk.tessaro")), QStringLiteral("an error occured")},
        {folder.filePath(QStringLiteral("absent.tessaro")), QStringLiteral("an error occured")},
        {Chain(QStringLiteral("win.tessaro"), eq, QStringLiteral("Win")), QStringLiteral("created by a Windows version")},
        {Chain(QStringLiteral("new.tessaro"), eq, QStringLiteral("Mac"), 3), QStringLiteral("Please update Tessaro")},
        {Chain(QStringLiteral("profile.tessaro"), eq, QStringLiteral("Mac"), 2, QStringLiteral("TessaroSettings")),
         QStringLiteral("doesn't contain a Tessaro preset")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        // Declared inside the loop, so if no dialog appears the text stays empty and the check
        // fails instead of seeing the previous row's message.
        QString shown;
        ViewsTest::AnswerNextModal([&shown](QWidget* box) {
            shown = ViewsTest::Description(box);
            ViewsTest::Click(box, "acceptButton");
        });
        // The prepared answer runs during this call, while the captured text is still in scope.
        window->importFilterConfigurationFromPathIntoInputWithID(c.path, "Tessaro SFX");
        EXPECT_TRUE(shown.contains(c.expected)) << shown.toStdString();
        EXPECT_TRUE(Chain("Tessaro SFX").empty());
    }
}

TEST_F(ImportTest, OpeningAProfileAsksToRestoreItAndAppliesIt)
{
    AddAppChannel("Tessaro SFX");
    // The profile has a different channel from the active configuration, so afterwards the group
    // names tell which of the two is in use.
    auto profile = std::make_shared<NVTSEngineConfiguration>();
    auto group = std::make_shared<NVTSInputConfigurationGroup>("Tessaro Music", "Tessaro Music");
    group->AddInput(std::make_shared<NVTSInputConfiguration>("com.example.music", "Music",
                                                             NVTSEngineItemTypeApplicationAudio));
    profile->insertInput(group, 0);
    AddOutput(*profile, "BuiltInSpeakers", kMixIDMonitor);
    std::string error;
    const QString path = folder.filePath(QStringLiteral("profile.tessaro"));
    // Written by the program's own save function, so the test covers the way from saving to
    // opening. It stops here if no file was made.
    ASSERT_TRUE(NVTSFilterConfigurationManager::SaveTessaroSettingsToFile(profile, path.toStdString(), "4.0", error));
    manager->SetActiveConfiguration(configuration);

    QString headline;
    ViewsTest::AnswerNextModal([&headline](QWidget* box) {
        headline = box->findChild<QLabel*>(QStringLiteral("headlineLabel"))->text();
        ViewsTest::Click(box, "acceptButton");
    });
    // A file opened with the program may hold a chain or a profile. The chain is tried first
    // without a message, and only then does the question about the profile appear.
    window->HandleOpenFileEvent(path);
    EXPECT_EQ(headline, QStringLiteral("Restore Selected Profile")) << "the chain probe failed silently";
    EXPECT_TRUE(manager->GetInputGroupWithID("Tessaro Music").lock());
    // Restoring replaces the configuration as a whole: the channel that was active before is gone,
    // not merged with the profile's.
    EXPECT_FALSE(manager->GetInputGroupWithID("Tessaro SFX").lock());
}

TEST_F(ImportTest, FittingAProfileToTheConnectedMicrophones)
{
    plug(110, "A1");   // configured and connected
    plug(110, "S2");   // free, same model as the missing S9
    plug(125, "C1");   // free, another model
    // The system's hardware inputs include the built-in microphone (another maker's device).
    auto profile = std::make_shared<NVTSEngineConfiguration>();
    // Captures the profile variable by reference, so after the variable is given a new
    // configuration below, the same helper fills the new one.
    auto add = [&](const std::string& group, const std::string& device, const std::string& effect) {
        auto g = std::make_shared<NVTSInputConfigurationGroup>(group, group);
        g->AddInput(std::make_shared<NVTSInputConfiguration>(device, device, NVTSEngineItemTypeSystemDevice));
        profile->insertInput(g, profile->getInputCount());
        if (!effect.empty())
            g->SetFilterConfigurations({std::make_shared<NVTSFilterConfiguration>(effect, "com.vendor.eq", "EQ", effect,
                                                                                  "Fx", "Vendor", "")});
    };
    // The device of each channel, in order.
    auto devices = [&] {
        // The result follows channel order, so a removed channel shows up as a shorter list with
        // the later ones moved up.
        std::vector<std::string> ids;
        for (const auto& g : profile->GetInputGroups())
            ids.push_back(g->GetExclusiveCirroMicOrExternalDeviceInput()->GetIdentifier());
        return ids;
    };
    // Looks for a real hardware input of another make on this machine. If there is none the string
    // stays empty, and the channel for it is left out of both the profile and the expectation.
    const auto systemInputs = manager->GetSystemDeviceManager()->GetSystemAudioInputs();
    std::string other;
    for (const auto& d : systemInputs)
        if (!d->GetIsTessaroMicrophone() && d->mItemType == NVTSEngineItemTypeSystemDevice)
            other = d->mIdentifier;
    // A1 is connected and stays. S9 is absent and takes S2, the free microphone of the same
    // product 110. X9 finds no free 112 and takes the remaining C1 of product 125. For Y9 nothing
    // is left, so its channel is removed, as is the one whose foreign device is absent.
    add("kept", UID(110, "A1"), "");
    add("same model", UID(110, "S9"), "");
    add("any model", UID(112, "X9"), "E-any");
    add("none left", UID(112, "Y9"), "");
    add("absent other", "USBAudio:Other:absent:1", "");
    if (!other.empty())
        add("present other", other, "");

    // The result does not mean plain success: true is expected here, where channels were removed,
    // and also below, where nothing needed fitting. False is expected when channels were only
    // pointed to other microphones.
    EXPECT_TRUE(window->AutoMatchMicrophoneInputInEngineConfiguration(profile)) << "inputs were removed";
    const auto ids = devices();
    std::vector<std::string> expected = {UID(110, "A1"), UID(110, "S2"), UID(125, "C1")};
    if (!other.empty())
        expected.push_back(other);
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(profile->GetInputGroups()[1]->GetIdentifier(), "same model") << "re-pointed in place";
    // The third channel moved to another model. Its effects must survive that with their
    // identifiers unchanged.
    auto replaced = profile->GetInputGroups()[2];
    ASSERT_EQ(replaced->GetFilterConfigurations().size(), 1u) << "the new input keeps the effects";
    EXPECT_EQ(replaced->GetFilterConfigurations()[0]->mFilterConfigID, "E-any");

    // A new profile holds only the connected microphone. S2 and C1 are free again, since the
    // profile alone decides what is in use.
    profile = std::make_shared<NVTSEngineConfiguration>();
    add("kept", UID(110, "A1"), "");
    EXPECT_TRUE(window->AutoMatchMicrophoneInputInEngineConfiguration(profile)) << "nothing to fit";
    add("moved", UID(125, "Z9"), "");
    EXPECT_FALSE(window->AutoMatchMicrophoneInputInEngineConfiguration(profile)) << "only re-pointed";
    // Z9 is absent and takes C1, the free microphone of its own product 125, although S2 is free
    // too.
    EXPECT_EQ(devices(), (std::vector<std::string>{UID(110, "A1"), UID(125, "C1")}));
}

}  // namespace

namespace {

// Creates the overlay directly rather than through the window's content choice, and presses its
// button without selecting anything first.
TEST_F(MainWindowTest, SelectMainMicrophoneActivatesTheFirstRowAtOnce)
{
    plug(110, "A1");
    plug(112, "B1");
    NVTSSelectMainMicrophoneOverlayView overlay(manager, nullptr, window.get());
    NVTSDeviceListViewController* devices = overlay.deviceList();
    ASSERT_TRUE(devices);
    // At least two rows are required, not exactly two; the first row is then taken from the model,
    // so the test does not depend on which microphone is listed first.
    ASSERT_GE(devices->model()->itemCount(), 2);
    const std::string first = devices->model()->identifierAtIndex(0);
    EXPECT_EQ(devices->getFirstSelectedIdentifier(), first);
    const size_t before = manager->getInputCount();
    overlay.show();
    overlay.findChild<QAbstractButton*>(QStringLiteral("useAsMainMicrophoneButton"))->click();
    // One new channel, and the next line checks that it belongs to the row that was selected by
    // default.
    ASSERT_EQ(manager->getInputCount(), before + 1);
    EXPECT_TRUE(manager->GetCurrentConfigHasAnyInputsWithIDs({first}));

    // Nothing chosen: nothing happens.
    devices->removeCheckedIndex(0, true);
    EXPECT_TRUE(devices->getFirstSelectedIdentifier().empty());
    // With no row selected the button can still be pressed, and the number of channels has to stay
    // as it was.
    overlay.findChild<QAbstractButton*>(QStringLiteral("useAsMainMicrophoneButton"))->click();
    EXPECT_EQ(manager->getInputCount(), before + 1);
}

}  // namespace

namespace {

// Calls the slot by name through the meta-object system, once without its second argument and
// twice with it, and reads the requests recorded by the fake manager.
TEST_F(MainWindowTest, FirmwareUpdatesStartWithOrWithoutAChosenFile)
{
    // The slot's shortened entry: no file dialog, the shipped image.
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "updateFirmware", Q_ARG(NVAVUTF8String, "mic-1")));
    ASSERT_EQ(firmware->started.size(), 1u);
    // The empty path is what asks for the shipped image.
    EXPECT_EQ(firmware->started[0], std::make_pair(std::string("mic-1"), std::string()));

    // With the dialog: it opens in the home folder when the remembered one is gone, and the
    // chosen file's folder is remembered.
    QTemporaryDir folder;
    const QString image = folder.filePath(QStringLiteral("cirro.dfu"));
    // The file has to exist on disk, because the dialog below is made to select and accept it.
    std::ofstream(image.toStdString()) << "image";
    // Points the remembered folder to a place that does not exist, to force the fallback to the
    // home folder.
    NVQTPreferenceBase::GetInstance()->SetString(kPrefLastSelectedFirmwarePath, "/nonexistent/firmware");
    QString opened;
    ViewsTest::AnswerNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_TRUE(dialog);
        opened = dialog->directory().absolutePath();
        EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("*.dfu")});
        dialog->selectFile(image);
        // Called by name because accept() is protected in QFileDialog.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "updateFirmware", Q_ARG(NVAVUTF8String, "mic-1"),
                                          Q_ARG(bool, true)));
    EXPECT_EQ(opened, QDir::homePath());
    ASSERT_EQ(firmware->started.size(), 2u);
    EXPECT_EQ(firmware->started[1].second, image.toStdString());
    // The folder is remembered, not the path of the chosen file, so the next dialog can open
    // there.
    EXPECT_EQ(NVQTPreferenceBase::GetInstance()->GetString(kPrefLastSelectedFirmwarePath, ""),
              folder.path().toStdString());

    // Cancelled: nothing starts.
    ViewsTest::AnswerNextModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    QMetaObject::invokeMethod(window.get(), "updateFirmware", Q_ARG(NVAVUTF8String, "mic-1"), Q_ARG(bool, true));
    // The count is still that of the two earlier requests, so the rejected dialog did not reach
    // the firmware manager.
    EXPECT_EQ(firmware->started.size(), 2u);
}

}  // namespace

namespace {

// Every content type builds its own view, recognised again from its class, inside the central
// layout; the newer-version screen stops mixing once; only the wizard's end lays the
// setup-complete overlay over the mixer.
TEST_F(MainWindowTest, EachContentTypeBuildsItsView)
{
    // The class name is compared through the meta object, so the test needs no header for the
    // overlay classes. A null name stands for content without a view.
    struct Case {
        Type type;
        const char* className;
    };
    // Neighbouring rows differ because asking for the content already shown changes nothing. The
    // newer-version screen comes twice: the second time, after None, it is built anew and stays up
    // for the checks behind the loop.
    const Case cases[] = {
        {Type::IntroWizard, "NVTSIntroWizardView"},
        {Type::SelectMainMicrophone, "NVTSSelectMainMicrophoneOverlayView"},
        {Type::DisconnectSecondaryMicrophone, "NVTSDiconnectSecondaryMicrophoneOverlayView"},
        {Type::FirmwareUpdate, "NVTSFirmwareUpdateOverlayView"},
        {Type::BrokenMicrophone, "NVTSBrokenMicOverlayView"},
        {Type::UpgradeToNextVersion, "NVTSUpgradeToTS3Overlay"},
        {Type::NextVersionInstalled, "NVTSTessaro3AlreadyInstalledOverlay"},
        {Type::Mixer, "NVTSMixerView"},
        {Type::None, nullptr},
        {Type::NextVersionInstalled, "NVTSTessaro3AlreadyInstalledOverlay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // Cleared for each row, so the count of "stop" entries below covers this one switch.
        journal.clear();
        window->showWindowContent(c.type, false);
        EXPECT_EQ(content(), c.type);
        if (c.className) {
            ASSERT_TRUE(window->contentView());
            EXPECT_STREQ(window->contentView()->metaObject()->className(), c.className);
            EXPECT_EQ(window->contentView()->parentWidget(), window->centralWidget());
        } else {
            EXPECT_EQ(window->contentView(), nullptr);
        }
        EXPECT_EQ(std::count(journal.begin(), journal.end(), std::string("stop")),
                  c.type == Type::NextVersionInstalled ? 1 : 0);
        // Leaving the wizard for the microphone selection, as the second row does, must not bring
        // up the setup-complete overlay; only going from the wizard to the mixer does.
        EXPECT_TRUE(window->findChildren<NVTSIntroWizardFinishedOverlayView*>().isEmpty());
    }
    // Calls for the content it already has change nothing; the rule never asks for 9.
    QWidget* shown = window->contentView();
    window->showWindowContent(Type::NextVersionInstalled, false);
    // The same pointer shows that the view was kept and not rebuilt.
    EXPECT_EQ(window->contentView(), shown);
    window->MixerConfigChanged();
    EXPECT_EQ(content(), Type::Mixer) << "the rule never asks for it";
}

// Content 2: the wizard's signals reach the window; its end writes the configuration, brings the
// mixer back and lays the setup-complete overlay over the whole window until SETUP COMPLETE.
TEST_F(MainWindowTest, WizardEndsInTheMixerUnderTheSetupCompleteOverlay)
{
    // A known size to compare the overlay with later. The window is shown because a child widget
    // reports itself visible only inside a visible parent.
    window->resize(1000, 600);
    window->show();
    const int loads = controller->defaultLoads;
    std::error_code error;
    fs::remove(ConfigurationFile(), error);
    window->showWindowContent(Type::IntroWizard, false);
    auto* wizard = qobject_cast<NVTSIntroWizardView*>(window->contentView());
    ASSERT_TRUE(wizard);
    EXPECT_EQ(controller->defaultLoads, loads + 1) << "building the wizard resets the configuration";
    EXPECT_TRUE(fs::exists(ConfigurationFile())) << "written when the mixer went";
    fs::remove(ConfigurationFile(), error);

    // The spy listens on the window, not on the wizard, so the count proves that the click was
    // passed on.
    QSignalSpy soundSettings(window.get(), &NVTSMainWindow::showSystemSoundSettingsButtonClicked);
    wizard->routeAudioPage()->soundSettingsButton()->click();
    EXPECT_EQ(soundSettings.count(), 1);
    // False means that no file is to be chosen, so no dialog opens and the request arrives with an
    // empty path.
    emit wizard->updateFirmwareClicked("mic-9", false);
    ASSERT_EQ(firmware->started.size(), 1u);
    EXPECT_EQ(firmware->started[0], std::make_pair(std::string("mic-9"), std::string()));
    EXPECT_FALSE(fs::exists(ConfigurationFile())) << "nothing written while the wizard shows";
    // Any change from the wizard to the mixer lays the overlay over it.
    window->MixerConfigChanged();
    EXPECT_EQ(content(), Type::Mixer) << "the rule does not keep the wizard";
    const auto overlays = window->findChildren<NVTSIntroWizardFinishedOverlayView*>();
    ASSERT_EQ(overlays.size(), 1);
    overlays[0]->missionCompleteButton()->click();
    // No event loop runs here, so the posted deletion of the dismissed overlay is carried out by
    // hand. Otherwise the search for the second overlay further down could find the first one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fs::remove(ConfigurationFile(), error);

    // Finished with NEXT on the channel page: the wizard is deleted while its button reports.
    window->showWindowContent(Type::IntroWizard, false);
    // Fetched again because the first wizard went away with its content.
    wizard = qobject_cast<NVTSIntroWizardView*>(window->contentView());
    ASSERT_TRUE(wizard);
    fs::remove(ConfigurationFile(), error);  // written when the mixer went
    wizard->welcomePage()->getStartedButton()->click();
    ASSERT_EQ(wizard->state().page(), 1);
    // Calls the wizard's notification directly in place of picking an output by hand. NEXT must be
    // enabled after it.
    wizard->didChangeMixerToOutputWithID(kMixIDMonitor, "BuiltInSpeakers");  // the output was chosen
    ASSERT_TRUE(wizard->nextButton()->isEnabled());
    wizard->nextButton()->click();
    ASSERT_EQ(wizard->state().page(), 2);
    // On the channel page NEXT ends the wizard and replaces it, so the pointer to it must not be
    // used after this click.
    wizard->nextButton()->click();
    EXPECT_EQ(content(), Type::Mixer);
    EXPECT_TRUE(fs::exists(ConfigurationFile())) << "the wizard's end writes the configuration";
    // A tracked pointer, so that the test can see the overlay disappear at the end.
    QPointer<NVTSIntroWizardFinishedOverlayView> finished =
        window->findChild<NVTSIntroWizardFinishedOverlayView*>();
    ASSERT_TRUE(finished);
    // The parent is the window itself and not the central widget that holds the content views;
    // this lets the overlay cover the whole window.
    EXPECT_EQ(finished->parentWidget(), window.get());
    EXPECT_TRUE(finished->isVisible());
    EXPECT_EQ(finished->geometry(), QRect(QPoint(0, 0), window->size()));
    // The overlay must follow a later change of size, not just take the size it was created with.
    window->resize(1100, 650);
    QApplication::processEvents();
    EXPECT_EQ(finished->geometry(), QRect(QPoint(0, 0), QSize(1100, 650)));
    finished->missionCompleteButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(finished.isNull());
    EXPECT_EQ(content(), Type::Mixer);
}

// Closing the window closes every effect editor window: the registry lets go of its
// controllers, and a controller nobody else holds goes with its window.
TEST_F(MainWindowTest, ClosingTheWindowClosesTheEffectEditors)
{
    using Base = NVTSAudioUnitEditorWindowControllerBase;
    // Counts its own destruction, which shows that the controller was really released and not just
    // taken off the registry's list.
    struct Editor : Base {
        using Base::Base;
        ~Editor() override { ++*closed; }
        int* closed = nullptr;
    };
    int closed = 0;
    // The factory captures a local variable by reference, so it must not outlive this test; the
    // regular one is put back at the end.
    Base::SetFactory([&closed](std::shared_ptr<NVTSAudioPluginInstanceBase> instance,
                               std::shared_ptr<NVTSEngineConfigurationManager> configurationManager,
                               const std::string& inputID, const std::string& filterID, const QRect& rect) {
        auto editor = std::make_shared<Editor>(instance, configurationManager, inputID, filterID, rect);
        // Set after construction, because the inherited constructors do not take the counter.
        editor->closed = &closed;
        return editor;
    });
    // The returned controller is not kept, so the registry holds the only lasting reference and
    // letting go of it destroys the editor. The two filter identifiers differ, which gives two
    // separate entries.
    Base::GetOrCreateWindowController(nullptr, manager, "input", "effect-1", QRect());
    Base::GetOrCreateWindowController(nullptr, manager, "input", "effect-2", QRect());
    ASSERT_EQ(Base::RegisteredWindowCount(), 2u);
    window->show();
    window->close();
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(Base::RegisteredWindowCount(), 0u);
    // Restores the factory that makes the real editor windows before the captured counter goes out
    // of scope.
    Base::SetFactory(CreateAudioUnitEditorWindowController);
    QCoreApplication::sendPostedEvents();
}

}  // namespace
