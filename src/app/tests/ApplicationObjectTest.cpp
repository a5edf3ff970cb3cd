// The application object in its own process (it must be the one QApplication): the quit
// protocol with the quit question answered by a script, the restart flag, and file-open events
// reaching the controller's main window.
#include "app/NVTSApplication.h"
#include "app/controller/NVTSApplicationController.h"
#include "app/controller/NVTSPreferences.h"
#include "app/views/NVTSMainWindow.h"
#include "config-manager/tests/ManagerTestSupport.h"
#include "qt-core/Components/NVQTMessageBox.h"

#include <QFileOpenEvent>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class OpeningWindow : public NVTSMainWindow {
public:
    explicit OpeningWindow(Journal& journal) : mJournal(journal) {}
    void HandleOpenFileEvent(const QString& path) override { mJournal.push_back("open " + path.toStdString()); }

private:
    Journal& mJournal;
};

class WiredController : public NVTSApplicationController {
public:
    void Wire(std::shared_ptr<NVTSEngineConfigurationManager> manager, NVTSMainWindow* window)
    {
        mConfigurationManager = std::move(manager);
        mMainWindow = window;
    }
    ~WiredController() override { mMainWindow = nullptr; }  // the test owns its window
};

// The quit question answers from a script; each question is counted.
class ScriptedApplication : public NVTSApplication {
public:
    using NVTSApplication::NVTSApplication;
    int RunQuitMessageBox() const override
    {
        ++asked;
        return answer;
    }
    mutable int asked = 0;
    int answer = 0;
};

int argc = 1;
char name[] = "app-object-tests";
char* argv[] = {name, nullptr};

class ApplicationObjectTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        application = new ScriptedApplication(argc, argv);
        preferences = new NVTSPreferences(QSettings::UserScope, "Norvane Systems GmbH", "TessaroObjectTest");
    }
    void SetUp() override
    {
        controller->Wire(manager, &window);
        application->SetController(controller);
        application->asked = 0;
        journal.clear();
    }
    // Runs the event loop until it ends or the time passes (then ends it); true when it ended by
    // itself. The time only bounds the wait: a posted quit is handled in the loop's first pass.
    static bool loopEnds(int ms)
    {
        bool timedOut = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&timedOut] {
            timedOut = true;
            QCoreApplication::exit(7);
        });
        guard.start(ms);
        QCoreApplication::exec();
        return !timedOut;
    }

    static ScriptedApplication* application;
    static NVTSPreferences* preferences;
    Journal journal;
    std::shared_ptr<FakeAudioEngine> engine = std::make_shared<FakeAudioEngine>(journal);
    std::shared_ptr<NVTSEngineConfigurationManager> manager = std::make_shared<NVTSEngineConfigurationManager>(engine);
    OpeningWindow window{journal};
    std::shared_ptr<WiredController> controller = std::make_shared<WiredController>();
};
ScriptedApplication* ApplicationObjectTest::application = nullptr;
NVTSPreferences* ApplicationObjectTest::preferences = nullptr;

// Runs in this order: the cancelled quits keep the loop running, the last one ends it.
TEST_F(ApplicationObjectTest, QuitAskedAndCancelledKeepsRunningConfirmedStopsTheAudioFirst)
{
    preferences->SetDontShowAlertOnQuit(false);
    application->answer = 0;
    QTimer::singleShot(0, [] { QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit)); });
    EXPECT_FALSE(loopEnds(300)) << "a cancelled quit keeps the program running";
    EXPECT_EQ(application->asked, 1);
    EXPECT_FALSE(application->IsQuitting());
    EXPECT_TRUE(journal.empty());

    // A cancelled restart leaves no restart behind.
    EXPECT_FALSE(application->showQuitAlertAndRestart());
    EXPECT_EQ(application->asked, 2);

    // The file-open event reaches the controller's window.
    QFileOpenEvent open(QStringLiteral("/tmp/My Mix.tessaro"));
    QCoreApplication::sendEvent(application, &open);
    EXPECT_EQ(journal, Journal{"open /tmp/My Mix.tessaro"});
    journal.clear();

    // With the question switched off the quit goes through at once and stops the engine.
    preferences->SetDontShowAlertOnQuit(true);
    QTimer::singleShot(0, [] { QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit)); });
    EXPECT_TRUE(loopEnds(30000));
    EXPECT_EQ(application->asked, 2);
    EXPECT_TRUE(application->IsQuitting());
    EXPECT_EQ(journal, Journal{"stop"});
}

}  // namespace
