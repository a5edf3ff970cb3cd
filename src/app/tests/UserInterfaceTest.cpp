// The controller's user interface in a process whose application object is the program's own:
// the windows it creates, every signal connection with its reaction, a connection that cannot
// be made, the log window, and the system's log-out.
#include "app-services/NVTSIpcServer.h"
#include "app/NVTSApplication.h"
#include "app/controller/NVTSApplicationController.h"
#include "app/controller/NVTSPreferences.h"
#include "app/controller/NVTSTrayIconManager.h"
#include "app/controller/NVTSUpdateManager.h"
#include "app/tests/UserInterfaceTestSupport.h"
#include "app/views/NVTSEffectListView.h"
#include "app/views/NVTSEffectsSettingViewController.h"
#include "app/views/NVTSMainWindow.h"
#include "app/views/NVTSPreferenceWindow.h"
#include "app/views/NVTSSettingsWindow.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"
#include "appkit/Simulation.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "device-support/NVTSSharedNames.h"
#include "devices/NVTSFirmwareUpdateManager.h"
#include "mixer-config/file/NVTSConfigurationFileManager.h"
#include "mixer-config/model/NVTSEngineConfiguration.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/tools/NVTSFilterConfigurationManager.h"
#include "mixing-engine/NVTSAudioEngine.h"
#include "mixing-engine/NVTSAudioPlugin.h"
#include "mixing-engine/NVTSAudioPluginManager.h"
#include "qt-core/Components/NVQTNetworkMonitor.h"
#include "style/widgets/Menu.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

using UiTest::LogLines;

// An engine that counts graph restarts and describes itself with a changing text that looks
// like markup.
class RecordingEngine : public NVTSAudioEngine {
public:
    // Does not call the base class, so the test sees the request without mixers being restarted.
    void RestartAllAudioGraphMixers() override { ++restarts; }
    void StopMixing() override
    {
        ++stops;
        // The base class still does its own stop, and the count only records that it was asked.
        NVTSAudioEngine::StopMixing();
    }
    std::string GetD2DescriptionString() const override
    {
        // The counter is raised before use, so the first description ends in 1. The number in the
        // log window therefore tells which fetch its text came from.
        return "mixer: <b>Monitor</b> " + std::to_string(++descriptions);
    }
    int restarts = 0;
    int stops = 0;
    // Mutable because the description is fetched through a const method.
    mutable int descriptions = 0;
};

// Builds the user interface as Init does, over the given manager, and answers the log window's
// save question from the test.
class UiController : public NVTSApplicationController {
public:
    // The members are set before the interface is created, because the connections are made from
    // them. With withIpcServer false the pointer is left as it was, and the two connections that
    // need the server cannot be made.
    void Build(std::shared_ptr<NVTSEngineConfigurationManager> manager, bool withIpcServer = true)
    {
        mConfigurationManager = std::move(manager);
        mFirmwareUpdateManager = std::make_shared<NVTSFirmwareUpdateManager>(nullptr);
        if (withIpcServer)
            mIpcServer = new NVTSIpcServer();
        CreateUserInterfaceAndConnectSignals();
    }
    using NVTSApplicationController::CreateMainWindow;
    NVTSIpcServer* Ipc() const { return mIpcServer; }
    // Stands in for the file dialog, which would block the test. An empty answer means the user
    // cancelled.
    QString AskForLogFilePath(QWidget*) const override
    {
        ++saveQuestions;
        return saveAnswer;
    }
    QString saveAnswer;
    mutable int saveQuestions = 0;
};

// Each test gets a new engine, configuration manager and controller, while the application object
// is shared by the suite. Whatever a test sets on the application has to be undone, in TearDown or
// at the end of the test.
class UserInterfaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UiTest::StartApplication();
        NVTSConfigurationFileManager::SetApplicationNames("Tessaro", "Tessaro", "Tessaro");
    }
    void SetUp() override
    {
        app = UiTest::Application();
        // The application outlives the tests, so entries from an earlier one are dropped.
        app->journal.clear();
        AppKitSimulation::setMainBundle("/nonexistent/Tessaro.app");  // the preference window reads it
        engine = std::make_shared<RecordingEngine>();
        manager = std::make_shared<NVTSEngineConfigurationManager>(engine);
        AppKitSimulation::recordOpenedItems(true);
    }
    void TearDown() override
    {
        // This may point to a widget that was local to the test body and is already gone.
        app->active = nullptr;
        // The log window has no parent that would close it, so it is closed while the controller
        // can still be asked for it.
        if (controller && controller->LogWindow())
            controller->LogWindow()->close();
        controller.reset();
        AppKitSimulation::recordOpenedItems(false);
    }

    UiTest::RecordingApplication* app = nullptr;
    std::shared_ptr<RecordingEngine> engine;
    std::shared_ptr<NVTSEngineConfigurationManager> manager;
    // Held by a shared pointer because creating the main window needs one. A controller outside a
    // shared pointer throws, as a test below shows.
    std::shared_ptr<UiController> controller = std::make_shared<UiController>();
};

TEST_F(UserInterfaceTest, EveryConnectionHasItsReaction)
{
    controller->Build(manager);
    NVTSMainWindow* window = controller->MainWindow();
    NVTSPreferenceWindow* preferences = controller->PreferenceWindow();
    NVTSSettingsWindow* settings = controller->SettingsWindow();
    NVTSTrayIconManager* tray = controller->TrayIconManager();
    NVTSIpcServer* ipc = controller->Ipc();
    NVTSUpdateManager* updates = NVTSUpdateManager::GetInstance();
    ASSERT_TRUE(window && preferences && settings && tray && ipc);
    // The preference window belongs to the main window, while the backup window is a top-level
    // window of its own.
    EXPECT_EQ(preferences->parentWidget(), window);
    EXPECT_EQ(settings->parentWidget(), nullptr);
    ASSERT_NE(app->NetworkMonitor(), nullptr);

    QWidget active;  // the window the tray's close and minimise act on
    app->active = &active;
    LogLines log;

    // What a signal did: windows that came up, what the application and the engine were asked.
    auto happened = [&] {
        // A set, so neither the order nor the repetition of reactions matters. What counts is
        // which kinds occurred.
        std::set<std::string> seen(app->journal.begin(), app->journal.end());
        if (window->isVisible())
            seen.insert("main window to front");
        if (preferences->isVisible())
            seen.insert("preferences to front");
        if (settings->isVisible())
            seen.insert("backup window to front");
        if (controller->LogWindow() && controller->LogWindow()->isVisible())
            seen.insert("log window shown");
        // Visibility is looked at first, so a closed window is reported as closed only. A
        // minimised window still counts as visible in Qt and reaches the second branch.
        if (!active.isVisible())
            seen.insert("active window closed");
        else if (active.isMinimized())
            seen.insert("active window minimised");
        if (engine->restarts)
            seen.insert("audio graphs restarted");
        for (const std::string& item : AppKitSimulation::openedItems())
            seen.insert("opened " + item);
        // The reset of the update downloads is recognised by its log line, as no window or
        // recorder shows it.
        if (log.Count("is resetting caches"))
            seen.insert("update downloads reset");
        return seen;
    };
    // Brings everything back to the state in which happened() returns an empty set.
    auto reset = [&] {
        // The casts give all the elements the one type that the braced list needs. The log
        // window's pointer is null until it is first shown, hence the check in the loop.
        for (QWidget* w : {static_cast<QWidget*>(window), static_cast<QWidget*>(preferences),
                           static_cast<QWidget*>(settings), controller->LogWindow()})
            if (w)
                w->hide();
        // Undoes both the closing and the minimising done by the tray rows.
        active.showNormal();
        app->journal.clear();
        engine->restarts = 0;
        log.Clear();
        AppKitSimulation::recordOpenedItems(true);  // forgets what was opened
    };

    // One connection: its number for failure messages, the code that emits the signal, and the
    // single reaction expected.
    struct Row {
        int number;
        std::function<void()> send;
        std::string reaction;
    };
    const std::string soundPane = "opened file:///System/Library/PreferencePanes/Sound.prefPane";
    // The two quit reactions differ. The updater and the IPC server lead to "quit now", while the
    // main window, the preferences and the tray lead to "quit asked".
    const std::vector<Row> rows{
        {1, [&] { emit app->reopenWindow(); }, "main window to front"},
        {2, [&] { emit app->NetworkMonitor()->networkConfigurationChanged(); }, "update downloads reset"},
        {3, [&] { emit updates->quit(); }, "quit now"},
        {4, [&] { emit window->showPreferencesButtonClicked(); }, "preferences to front"},
        {5, [&] { emit window->showSystemSoundSettingsButtonClicked(); }, soundPane},
        {8, [&] { emit window->quitApplication(); }, "quit asked"},
        {9, [&] { emit preferences->onQuit(); }, "quit asked"},
        {10, [&] { emit tray->showApplication(); }, "main window to front"},
        {11, [&] { emit tray->showPreferences(); }, "preferences to front"},
        {12, [&] { emit tray->closeActiveWindow(); }, "active window closed"},
        {13, [&] { emit tray->minimizeActiveWindow(); }, "active window minimised"},
        {14, [&] { emit tray->quitApplication(); }, "quit asked"},
        {15, [&] { emit ipc->openWindow(); }, "main window to front"},
        {16, [&] { emit ipc->close(); }, "quit now"},
        {17, [&] { emit tray->showMixerConfigManager(); }, "backup window to front"},
        {18, [&] { emit tray->restartAudioGraph(); }, "audio graphs restarted"},
        {19, [&] { emit tray->openLogWindow(); }, "log window shown"},
    };
    for (const Row& row : rows) {
        reset();
        // Confirms the clean start, so that a reaction left from the previous row cannot pass for
        // this one's.
        ASSERT_TRUE(happened().empty()) << row.number;
        row.send();
        // Comparing the whole set also fails when a signal causes something beyond its own
        // reaction, such as a second window coming up.
        EXPECT_EQ(happened(), std::set<std::string>{row.reaction}) << "row " << row.number;
    }

    // Row 7 writes the controller's line to standard output and does nothing else.
    reset();
    // Capturing starts just before the signal, so the comparison can demand exactly this one line.
    testing::internal::CaptureStdout();
    emit window->createPadlumeProfileButtonClicked();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ShowExportToPadlumeWindow\n");
    EXPECT_TRUE(happened().empty());
    EXPECT_EQ(log.Count("SafeConnection failed"), 0);
}

TEST_F(UserInterfaceTest, AConnectionThatCannotBeMadeIsLoggedAndTheRestAreMade)
{
    // Must exist before Build, because the failures are logged while the connections are being
    // made.
    LogLines log;
    controller->Build(manager, false);  // no IPC server: its two rows cannot be made
    // The two are the server's openWindow and close signals, rows 15 and 16 of the table above.
    EXPECT_EQ(log.Count("SafeConnection failed"), 2);
    // The tray still reaches the main window and the application, so a failed connection does not
    // stop the others from being made.
    emit controller->TrayIconManager()->showApplication();
    EXPECT_TRUE(controller->MainWindow()->isVisible());
    emit controller->TrayIconManager()->quitApplication();
    EXPECT_EQ(app->journal, (std::vector<std::string>{"quit asked"}));
}

TEST_F(UserInterfaceTest, AControllerNotHeldBySharedPointerCannotCreateTheMainWindow)
{
    // Lives on the stack, so no shared pointer owns it.
    UiController loose;
    // This is what shared_from_this throws for an object that no shared pointer holds. The main
    // window pointer is still null afterwards.
    EXPECT_THROW(loose.CreateMainWindow(), std::bad_weak_ptr);
    EXPECT_EQ(loose.MainWindow(), nullptr);
}

TEST_F(UserInterfaceTest, TheLogWindowIsMadeOnceShownAgainRefreshedAndSaved)
{
    controller->Build(manager);
    // The window does not exist before this first call, and later calls have to return the same
    // one.
    controller->ShowLogWindow();
    QWidget* log = controller->LogWindow();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->isVisible());
    EXPECT_EQ(log->windowTitle(), QStringLiteral("Tessaro Log"));
    EXPECT_EQ(log->parentWidget(), nullptr);
    auto* text = log->findChild<QTextEdit*>();
    ASSERT_NE(text, nullptr);
    // The description is text: its angle brackets stay visible.
    EXPECT_EQ(text->toPlainText(), QStringLiteral("mixer: <b>Monitor</b> 1"));
    // Buttons are looked up by object name, so their visible texts can be checked separately.
    auto button = [log](const char* name) { return log->findChild<QPushButton*>(QString::fromLatin1(name)); };
    ASSERT_TRUE(button("SaveButton") && button("PlaygroundButton") && button("UpdateButton"));
    EXPECT_TRUE(button("SaveButton")->isDefault());
    EXPECT_EQ(button("SaveButton")->text(), QStringLiteral("Save…"));
    EXPECT_EQ(button("PlaygroundButton")->text(), QStringLiteral("Open D2 Playground…"));
    AppWidgetsTest::saveScreenshots(log, QStringLiteral("16c-log-window"));

    // Minimised, then shown again: the same window, un-minimised, with its text kept.
    log->showMinimized();
    ASSERT_TRUE(log->isMinimized());
    controller->ShowLogWindow();
    EXPECT_EQ(controller->LogWindow(), log);
    EXPECT_FALSE(log->isMinimized());
    EXPECT_TRUE(log->isVisible());
    // Still ends in 1: showing the window again does not ask the engine for a new description.
    // Only the update button does, which gives 2.
    EXPECT_EQ(text->toPlainText(), QStringLiteral("mixer: <b>Monitor</b> 1"));
    button("UpdateButton")->click();
    EXPECT_EQ(text->toPlainText(), QStringLiteral("mixer: <b>Monitor</b> 2"));

    // Closing hides it; the next call shows the same window.
    log->close();
    EXPECT_FALSE(log->isVisible());
    controller->ShowLogWindow();
    EXPECT_EQ(controller->LogWindow(), log);
    EXPECT_TRUE(log->isVisible());

    // "Save…" writes the text; a cancelled question writes nothing.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    controller->saveAnswer = folder.filePath(QStringLiteral("graph.txt"));
    button("SaveButton")->click();
    // The path is taken from the answer before it is cleared for the cancelled attempt.
    QFile saved(controller->saveAnswer);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), text->toPlainText());
    controller->saveAnswer.clear();
    button("SaveButton")->click();
    // Both clicks asked for a path, yet the folder holds only the file from the first.
    EXPECT_EQ(controller->saveQuestions, 2);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("graph.txt")});

    // The playground opens in the browser.
    UiTest::UrlRecorder urls;
    button("PlaygroundButton")->click();
    EXPECT_EQ(urls.opened, QStringList{QString::fromLatin1(NVTSApplicationController::kD2PlaygroundURL)});
}

TEST_F(UserInterfaceTest, TheSystemsLogOutStopsTheAudioAndClosesTheMainWindow)
{
    controller->Build(manager);
    // The application handles the log-out by way of its controller, so it must be given one first.
    app->SetController(controller);
    controller->MainWindow()->show();
    app->HandleSystemShutdown();
    // Exactly one stop, although closing the main window is part of the same log-out.
    EXPECT_EQ(engine->stops, 1);
    EXPECT_FALSE(controller->MainWindow()->isVisible());
    // The application outlives the test and must not go on referring to this controller.
    app->SetController({});
}

// The installed plug-ins stay as the test sets them.
class UiFixedPlugins : public NVTSAudioPluginManager {
public:
    // Does nothing, since a real scan would replace the list given to SetAvailablePlugins with
    // what the machine has installed.
    void RescanPlugins(bool) override {}
};

// Gives the display names in chain order, so that a test can compare a whole chain at once.
std::vector<std::string> UiChainNames(const std::shared_ptr<NVTSInputConfigurationGroup>& group)
{
    std::vector<std::string> names;
    for (const auto& effect : group->GetFilterConfigurations())
        names.push_back(effect->mPluginDisplayName);
    return names;
}

// "Paste Effect" of the effect list and "Import Effect Chain…" of the effects popover reach the
// program's main window through the application object and its controller.
TEST_F(UserInterfaceTest, EffectPasteAndChainImportReachTheProgramsMainWindow)
{
    // The same identifier is used for the installed plug-in and for the effect put on the
    // clipboard, which ties the two together.
    const std::string delayID = "/audiounit/aufx/dl01/Acme/Acme: Delay";
    const std::string reverbID = "/audiounit/aufx/rv01/Acme/Acme: Reverb";
    auto plugins = std::make_shared<UiFixedPlugins>();
    plugins->SetAvailablePlugins({std::make_shared<NVTSAudioPlugin>(delayID, "Delay", "Time", "Acme", "", ""),
                                  std::make_shared<NVTSAudioPlugin>(reverbID, "Reverb", "Space", "Acme", "", "")});
    // Put in place before the user interface is built, so everything created later sees only these
    // two plug-ins.
    manager->mPluginManager = plugins;
    auto configuration = std::make_shared<NVTSEngineConfiguration>();
    for (const char* id : {"music", "voice"}) {
        auto group = std::make_shared<NVTSInputConfigurationGroup>(id, id);
        group->AddInput(std::make_shared<NVTSInputConfiguration>(std::string("com.example.") + id, id,
                                                                 NVTSEngineItemTypeApplicationAudio));
        configuration->insertInput(group, 0);
    }
    manager->SetActiveConfiguration(configuration);
    controller->Build(manager, false);
    // The popovers get no main window passed in. They find it through the application and this
    // controller.
    app->SetController(controller);
    // The lookup gives a weak pointer. Locking it keeps the group alive for the test and gives
    // null if the ID is unknown, which the ASSERT below catches.
    auto music = manager->GetInputGroupWithID("music").lock();
    auto voice = manager->GetInputGroupWithID("voice").lock();
    ASSERT_TRUE(music && voice && controller->MainWindow());

    // Paste, twice: two copies with ids of their own.
    auto delay = std::make_shared<NVTSFilterConfiguration>("copied", delayID, "Delay", "Delay", "Time", "Acme", "");
    // Set so that the test can tell whether the mixer assignment survives the way through the
    // clipboard.
    delay->mActiveMixerIDs = {NVTSSharedNames::kMixIDMonitor};
    auto* clip = new QMimeData;
    clip->setData("com.tessaro.filterconfig",
                  QByteArray::fromStdString(NVTSFilterConfigurationManager::JSONStringFromFilterConfigurations({delay}, "")));
    // The clipboard takes ownership of the data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(clip);
    NVTSEffectsSettingViewController musicPopover(manager, music, nullptr);
    auto* list = musicPopover.contentView()->findChild<NVTSEffectListView*>("listView");
    ASSERT_NE(list, nullptr);
    int changes = 0;
    QObject::connect(list, &NVTSEffectListView::effectsConfigChanged, [&] { ++changes; });
    for (int i = 0; i < 2; ++i) {
        QMenu menu;
        // The paste action is the third one. value() returns null when the list is shorter, so the
        // ASSERT can report it instead of the access failing.
        QAction* paste = list->makeContextMenuActions(&menu).value(2);
        ASSERT_TRUE(paste && paste->isEnabled());
        paste->trigger();
    }
    EXPECT_EQ(changes, 2);
    ASSERT_EQ(UiChainNames(music), (std::vector<std::string>{"Delay", "Delay"}));
    const auto pasted = music->GetFilterConfigurations();
    // The clipboard holds the ID "copied" both times. Each paste must give its effect a new one,
    // or the two in this chain could not be told apart.
    EXPECT_NE(pasted[0]->mFilterConfigID, "copied");
    EXPECT_NE(pasted[1]->mFilterConfigID, "copied");
    EXPECT_NE(pasted[0]->mFilterConfigID, pasted[1]->mFilterConfigID);
    EXPECT_EQ(pasted[1]->mActiveMixerIDs, delay->mActiveMixerIDs);

    // Import: the file chosen in the dialog (over the main window) lands in the popover's channel.
    QTemporaryDir folder;
    const QString path = folder.filePath("chain.tessaro");
    auto reverb = std::make_shared<NVTSFilterConfiguration>("rv", reverbID, "Reverb", "Reverb", "Space", "Acme", "");
    std::string error;
    // The file is written with the program's own function, so the import reads a real chain file
    // and not a hand-made one.
    ASSERT_TRUE(NVTSFilterConfigurationManager::SaveFilterConfigurationsToFile({reverb}, path.toStdString(), "1.0", error))
        << error;
    QWidget* dialogParent = nullptr;
    // The replacement is global and captures local variables by reference. It is therefore reset
    // below, before they go out of scope.
    NVTSEffectsMainWindowSeam::Get().getOpenFileName = [&](QWidget* parent, const QString&, const QString&,
                                                           const QString&) {
        dialogParent = parent;
        return path;
    };
    NVTSEffectsSettingViewController voicePopover(manager, voice, nullptr);
    voicePopover.showAddEffectMenu();
    ASSERT_NE(voicePopover.effectMenu(), nullptr);
    QAction* import = nullptr;
    // The entry is found by its text, so its position in the menu does not matter.
    for (QAction* action : voicePopover.effectMenu()->actions())
        if (action->text() == QStringLiteral("Import Effect Chain\u2026"))
            import = action;
    ASSERT_NE(import, nullptr);
    // Choosing an entry by hand closes the menu before the action runs. Triggering it in code does
    // not, so the menu is hidden first.
    voicePopover.effectMenu()->hide();
    import->trigger();
    // The import may finish only after events have been processed, so the test waits up to 5 s for
    // the first effect to appear.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !voice->GetFilterConfigurations().empty(); }, 5000));
    NVTSEffectsMainWindowSeam::Get() = {};
    // The dialog was opened over the program's main window although the popover was created
    // without a parent.
    EXPECT_EQ(dialogParent, controller->MainWindow());
    EXPECT_EQ(UiChainNames(voice), (std::vector<std::string>{"Reverb"}));
    // The other channel's chain is unchanged, so the import went only to the channel whose popover
    // started it.
    EXPECT_EQ(UiChainNames(music), (std::vector<std::string>{"Delay", "Delay"}));
    app->SetController({});
}

// A channel without effects shows the empty page instead of the list; its context menu offers
// "Paste Effect", which pastes into that channel.
TEST_F(UserInterfaceTest, TheEmptyPageOfAChannelWithoutEffectsPastesAnEffect)
{
    const std::string delayID = "/audiounit/aufx/dl01/Acme/Acme: Delay";
    auto plugins = std::make_shared<UiFixedPlugins>();
    plugins->SetAvailablePlugins({std::make_shared<NVTSAudioPlugin>(delayID, "Delay", "Time", "Acme", "", "")});
    manager->mPluginManager = plugins;
    auto configuration = std::make_shared<NVTSEngineConfiguration>();
    auto group = std::make_shared<NVTSInputConfigurationGroup>("music", "music");
    group->AddInput(std::make_shared<NVTSInputConfiguration>("com.example.music", "music", NVTSEngineItemTypeApplicationAudio));
    configuration->insertInput(group, 0);
    manager->SetActiveConfiguration(configuration);
    controller->Build(manager, false);
    app->SetController(controller);
    auto music = manager->GetInputGroupWithID("music").lock();
    ASSERT_TRUE(music && controller->MainWindow());

    NVTSEffectsSettingViewController popover(manager, music, nullptr);
    // Brings the popover in line with the channel, which has no effects yet, so page 0 of the
    // stack is expected.
    popover.updateUI();
    auto* stack = popover.contentView()->findChild<QStackedWidget*>("stackedWidget");
    auto* empty = popover.contentView()->findChild<QWidget*>("emptyListWidget");
    ASSERT_TRUE(stack && empty);
    EXPECT_EQ(stack->currentIndex(), 0);
    // With this policy a right click arrives as the customContextMenuRequested signal, which the
    // test can then emit itself.
    EXPECT_EQ(empty->contextMenuPolicy(), Qt::CustomContextMenu);
    {
        QMenu menu;
        const auto actions = popover.makeEmptyPageContextMenuActions(&menu);
        ASSERT_EQ(actions.size(), 1);
        EXPECT_EQ(actions[0]->text(), "Paste Effect");
        QApplication::clipboard()->setText("not an effect");
        // The actions are built again after the clipboard has changed. With plain text on it the
        // entry is still offered but disabled.
        EXPECT_FALSE(popover.makeEmptyPageContextMenuActions(&menu)[0]->isEnabled());
    }

    auto delay = std::make_shared<NVTSFilterConfiguration>("copied", delayID, "Delay", "Delay", "Time", "Acme", "");
    // Arbitrary bytes that have to come out of the paste unchanged.
    delay->mFilterSettings = {1, 2, 3};
    auto* clip = new QMimeData;
    clip->setData("com.tessaro.filterconfig",
                  QByteArray::fromStdString(NVTSFilterConfigurationManager::JSONStringFromFilterConfigurations({delay}, "")));
    QApplication::clipboard()->setMimeData(clip);
    // The menu as a right click opens it: its one action pasted.
    QStringList shown;
    // Set before the signal is emitted, because the menu holds up the emitting code until it
    // closes. The timer fires while the menu is open.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Without an open menu nothing is recorded, and the comparison of the shown texts below
        // fails.
        if (!menu)
            return;
        for (QAction* action : menu->actions())
            shown << action->text();
        if (!menu->actions().isEmpty() && menu->actions()[0]->isEnabled())
            menu->actions()[0]->trigger();
        // Triggering an action in code leaves the menu open, so it is closed here to let the
        // emitting code go on.
        menu->close();
    });
    Q_EMIT empty->customContextMenuRequested(QPoint(10, 10));
    EXPECT_EQ(shown, QStringList{"Paste Effect"});
    ASSERT_EQ(UiChainNames(music), (std::vector<std::string>{"Delay"}));
    // As with the list's own paste, the effect gets an ID of its own while its settings are
    // carried over.
    EXPECT_NE(music->GetFilterConfigurations()[0]->mFilterConfigID, "copied");
    EXPECT_EQ(music->GetFilterConfigurations()[0]->mFilterSettings, delay->mFilterSettings);
    app->SetController({});
}

}  // namespace
