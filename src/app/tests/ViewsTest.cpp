// Overlays, the firmware-update dialogs, the tray icon's state, the Padlume export popover, the
// signal and slot tables, and screenshots of the main window's contents.
#include "app/controller/NVTSFirmwareUpdateDelegate.h"
#include "app/controller/NVTSMonitoringManager.h"
#include "app/controller/NVTSTrayIconManager.h"
#include "app/popovers/NVTSMicSettingsSectionView.h"
#include "app/popovers/NVTSMicSettingsViewController.h"
#include "app/popovers/NVTSMicSettingsWidgetAction.h"
#include "app/tests/ViewsTestSupport.h"
#include "app/views/IntroWizard/NVTSIntroWizardPageWelcome.h"
#include "app/views/IntroWizard/NVTSIntroWizardView.h"
#include "app/views/IntroWizard/NVTSWizardHighlightAnimation.h"
#include "app/views/IntroWizard/NVTSWizardHighlightView.h"
#include "app/views/NVTSBrokenMicOverlayView.h"
#include "app/views/NVTSDiconnectSecondaryMicrophoneOverlayView.h"
#include "app/views/NVTSExportToPadlumeViewController.h"
#include "app/views/NVTSFirmwareUpdateOverlayView.h"
#include "app/views/NVTSIntroWizardFinishedOverlayView.h"
#include "app/views/NVTSMainWindow.h"
#include "app/views/NVTSMixerView.h"
#include "app/views/NVTSOutputSectionView.h"
#include "app/views/NVTSOverlayButtons.h"
#include "app/views/NVTSSelectMainMicrophoneOverlayView.h"
#include "app/views/NVTSTessaro3AlreadyInstalledOverlay.h"
#include "app/views/NVTSUpgradeToTS3Overlay.h"
#include "app/views/NVTSWizardFinishedImageView.h"
#include "app/views/NVTSUpdateProgressDialog.h"
#include "app/widgets/NVTSChannelListWidget.h"
#include "app/widgets/NVTSImageButton.h"
#include "app/widgets/NVTSInputChannelCell.h"
#include "app/widgets/NVTSMenuButton.h"
#include "app/widgets/NVTSPopoverView.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"
#include "config-manager/tests/SimulatedMicrophoneTest.h"
#include "device-support/NVTSSharedNames.h"
#include "devices/NVTSMicrophoneFeatures.h"
#include "devices/NVTSUSBSettingsReader.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "notification-center/NVTSNotificationCenter.h"
#include "qt-core/Components/NVQTPreferenceBase.h"

#include "appkit/Simulation.h"
#include "core-foundation/Simulation.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace NVTSSharedNames;

// Receives the URLs the program hands to the browser.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public Q_SLOTS:
    // Has to stay a slot with this name: QDesktopServices gets "open" as text and calls it through
    // the meta-object, so a rename would still compile and then record nothing.
    void open(const QUrl& url) { opened.push_back(url); }
};

namespace {

// Diverts links to the recorder for the length of a scope. The constructor body runs after the
// recorder member exists and the destructor body before it goes, so no handler outlives its
// receiver.
class UrlCapture {
public:
    UrlCapture()
    {
        // Schemes that the overlays are expected to refuse are registered too. If a javascript or
        // file link got through, it would be counted here and fail the test instead of reaching
        // the desktop.
        for (const char* scheme : {"http", "https", "HTTPS", "javascript", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
    }
    ~UrlCapture()
    {
        for (const char* scheme : {"http", "https", "HTTPS", "javascript", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    UrlRecorder recorder;
};

class Views : public ::testing::Test {
protected:
    void SetUp() override { ViewsTest::start(); }
};

TEST_F(Views, OverlaysFollowTheirParentAndOpenOnlyWebLinks)
{
    UrlCapture capture;
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    // Owned by the parent, which deletes it at the end of the test. The capture is declared before
    // the parent and so outlives both widgets.
    auto* overlay = new NVTSBrokenMicOverlayView(&parent);
    overlay->show();
    // No layout manages the overlay, so it has to follow the parent's resize itself. The new size
    // differs in both directions from the 400 by 300 it started with.
    parent.resize(820, 540);
    EXPECT_EQ(overlay->size(), QSize(820, 540));
    // Qt stacks a new child above its older siblings, and without a geometry it covers 100 by 30
    // pixels at the top left. The point (10, 10) lies in both widgets, so the hit shows which one
    // is on top.
    auto* later = new QWidget(&parent);
    later->show();
    QWidget* top = parent.childAt(10, 10);
    EXPECT_TRUE(top == overlay || overlay->isAncestorOf(top)) << "a child added later stays below";

    // Every "{0}" becomes the help link.
    auto* body = overlay->findChild<QLabel*>(QStringLiteral("labelMessageBody"));
    EXPECT_FALSE(body->text().contains(QStringLiteral("{0}")));
    EXPECT_TRUE(body->text().contains(QStringLiteral("<a href=\"http")));

    // Shown twice, "SUPPORT" still opens the page once.
    overlay->hide();
    overlay->show();
    overlay->findChild<QAbstractButton*>(QStringLiteral("buttonSupport"))->click();
    // An assertion that ends the test, because the next line reads element 0. A connection made
    // anew at each show would give 2 here.
    ASSERT_EQ(capture.recorder.opened.size(), 1u);
    EXPECT_TRUE(capture.recorder.opened[0].toString().contains(QStringLiteral("tessaro_help_no_microphone_help")));
    int repairs = 0;
    QObject::connect(overlay, &NVTSBrokenMicOverlayView::repairActionTriggered, [&] { ++repairs; });
    overlay->findChild<QAbstractButton*>(QStringLiteral("repairButton"))->click();
    EXPECT_EQ(repairs, 1);

    const struct {
        const char* url;
        bool opened;
    } cases[] = {
        {"https://example.com/help", true},
        {"http://example.com/help", true},
        {"HTTPS://example.com/help", false},
        {"Http://example.com/help", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"", false},
        {"https://", false},
    };
    for (const auto& c : cases) {
        // Starts each case from zero, so that the count below belongs to this address alone.
        capture.recorder.opened.clear();
        NVTSOverlayView::openURL(c.url);
        EXPECT_EQ(capture.recorder.opened.size(), c.opened ? 1u : 0u) << c.url;
    }
}

TEST_F(Views, UpdateProgressDialog)
{
    // With no button titles given, the button falls back to "OK".
    NVTSUpdateProgressDialog empty(QStringLiteral("Firmware Update"), nullptr, {});
    EXPECT_EQ(empty.doneButton()->text(), QStringLiteral("OK"));
    EXPECT_EQ(empty.property("nqss-override").toString(), QStringLiteral("NVTSUpdateProgressDialog"));
    EXPECT_TRUE(empty.findChild<QLabel*>(QStringLiteral("messageLabel")));
    EXPECT_TRUE(empty.findChild<QProgressBar*>(QStringLiteral("progressBar")));

    // Of two titles of different length, the button shows the longer, which is also the second.
    // The dialog after it has two equal titles, where either choice gives the same text.
    NVTSUpdateProgressDialog titled(QStringLiteral("Firmware Update"), nullptr,
                                    {QStringLiteral("Go"), QStringLiteral("Cancel the update")});
    EXPECT_EQ(titled.doneButton()->text(), QStringLiteral("Cancel the update"));
    NVTSUpdateProgressDialog equal(QStringLiteral("Firmware Update"), nullptr, {QStringLiteral("ab"), QStringLiteral("ab")});
    EXPECT_EQ(equal.doneButton()->text(), QStringLiteral("ab"));

    // Created with new because this dialog deletes itself once dismissed; on the stack it would be
    // destroyed twice.
    auto* dialog = new NVTSUpdateProgressDialog(QStringLiteral("Firmware Update"), nullptr, {});
    int cancels = 0;
    dialog->setCancelDelegate([&] { ++cancels; });
    // Called twice on purpose. If each call connected the button again, one click would count 2
    // cancels. The first call sets the bar to 3 of 10, and the second passes -1, which has to keep
    // the 3 while the maximum stays 10.
    dialog->setMessageShowingCancelButton(QStringLiteral("Working"), QStringLiteral("Stop"), 3, 10);
    dialog->setMessageShowingCancelButton(QStringLiteral("Working"), QStringLiteral("Stop"), -1, 10);
    EXPECT_EQ(dialog->maximum(), 10);
    EXPECT_EQ(dialog->value(), 3) << "a negative value leaves the bar";
    // Becomes null when the dialog is destroyed, so the deletion can be checked without touching
    // freed memory.
    QPointer<NVTSUpdateProgressDialog> alive(dialog);
    dialog->doneButton()->click();
    EXPECT_EQ(cancels, 1) << "one connection";
    QApplication::processEvents();
    EXPECT_TRUE(alive.isNull()) << "dismissed, and so deleted";

    // A one-second wait sleeps.
    NVTSUpdateProgressDialog waiting(QStringLiteral("Firmware Update"), nullptr, {});
    waiting.setMessage(QStringLiteral("Done"), 0, 0, QStringLiteral("OK"));
    waiting.show();
    // Has to be queued before wait(), which does not return until the dialog is dismissed. The
    // click then arrives from the event loop that runs inside wait().
    QTimer::singleShot(1000, waiting.doneButton(), &QAbstractButton::click);
    timespec before{}, after{};
    // Measures processor time, not elapsed time. A loop that polls without sleeping would use up
    // to a second of it, while one that sleeps until an event arrives uses next to none, which is
    // what the limit of 0.3 tells apart.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
    waiting.wait();
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
    // The nanosecond difference can be negative, and the sum still comes out right: from 2 s
    // 900000000 ns to 3 s 100000000 ns it is 1 - 0.8 = 0.2 seconds.
    const double cpu = double(after.tv_sec - before.tv_sec) + double(after.tv_nsec - before.tv_nsec) / 1e9;
    EXPECT_LT(cpu, 0.3);
    EXPECT_TRUE(waiting.wasCanceled());
    waiting.wait();  // cancelled already: returns at once
}

TEST_F(Views, FirmwareUpdateDelegate)
{
    // Stands in for a timer. The delegate hands over a delay and a function, and the test checks
    // the delay and runs the function itself, so no real second passes.
    std::vector<std::pair<int, std::function<void()>>> scheduled;
    NVTSFirmwareUpdateDelegate delegate(nullptr, [&](int ms, std::function<void()> run) {
        scheduled.emplace_back(ms, std::move(run));
    });
    delegate.firmwareUpdateDidChangeProgress("mic", NVTSDfuState(3), 50);  // no dialog yet: nothing
    EXPECT_EQ(delegate.progressDialog(), nullptr);

    delegate.firmwareUpdateManagerDidStartUpdate("mic");
    ASSERT_TRUE(delegate.progressDialog());
    EXPECT_EQ(delegate.progressDialog()->windowTitle(), QStringLiteral("Firmware Update"));
    // Reported progress and the value the bar has to show. State 1 lifts a report of 2 to 5 and
    // state 3 lifts 7 to 10, while 60 in state 3 and 7 in state 4 pass unchanged. The rows share
    // one dialog, so the bar may also go back, as from 60 to 7.
    const struct {
        int state, progress, shown;
    } cases[] = {{1, 2, 5}, {2, 40, 40}, {3, 7, 10}, {3, 60, 60}, {4, 7, 7}};
    for (const auto& c : cases) {
        delegate.firmwareUpdateDidChangeProgress("mic", NVTSDfuState(c.state), c.progress);
        EXPECT_EQ(delegate.progressDialog()->value(), c.shown) << c.state << " " << c.progress;
        EXPECT_EQ(delegate.progressDialog()->maximum(), 100);
    }
    // A number without a message of its own gives an empty string, not the text of a neighbouring
    // state.
    EXPECT_TRUE(NVTSFirmwareUpdateDelegate::GetMessageString(NVTSDfuState(9)).isEmpty());
    AppWidgetsTest::saveScreenshots(delegate.progressDialog(), QStringLiteral("17d-firmware-progress"));

    // Success: the outcome one second after the report.
    delegate.firmwareUpdateManagerDidFinishUpdate("mic");
    // Reporting success has to queue exactly one function; the test ends here otherwise, since
    // element 0 is used below.
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].first, 1000);
    QString shown;
    // Has to be set up before the queued function runs, because that function shows the outcome
    // box and the test needs its text as soon as the call returns. The reader stores the label's
    // text in "shown" and then clicks the box away.
    ViewsTest::AnswerNextModal([&shown](QWidget* box) {
        shown = box->findChild<QLabel*>(QStringLiteral("messageLabel"))->text();
        AppWidgetsTest::saveScreenshots(box, QStringLiteral("17d-firmware-finished"));
        ViewsTest::Click(box, "doneButton");
    });
    scheduled[0].second();
    EXPECT_EQ(shown, NVTSFirmwareUpdateDelegate::GetMessageString(NVTSDfuState(5)));
    // The progress dialog has to be gone once the outcome was shown, so that a next update starts
    // with a new one.
    EXPECT_EQ(delegate.progressDialog(), nullptr);

    // Failure and a refused file: at once.
    for (const bool failure : {true, false}) {
        // Emptied in each pass, so that the text of the previous box cannot satisfy the check when
        // no box appears.
        shown.clear();
        // The answer serves one box, so each pass sets up its own before it reports the outcome.
        ViewsTest::AnswerNextModal([&shown](QWidget* box) {
            shown = box->findChild<QLabel*>(QStringLiteral("messageLabel"))->text();
            ViewsTest::Click(box, "doneButton");
        });
        if (failure)
            delegate.firmwareUpdateManagerDidFailUpdate("mic");
        else
            delegate.firmwareUpdateManagerWrongFileFormat("mic");
        // A failed update shows the message of state 6, while a refused file has a fixed text
        // outside the state messages.
        EXPECT_EQ(shown, failure ? NVTSFirmwareUpdateDelegate::GetMessageString(NVTSDfuState(6))
                                 : QStringLiteral("Invalid firmware file"));
    }
    // Still the one entry from the success case: neither of these outcomes went through the
    // scheduler, so their boxes were shown directly from the report.
    EXPECT_EQ(scheduled.size(), 1u);
}

// ---- tray icon over simulated microphones and a shipped image ----

class TrayIcon : public SimulatedMicrophoneTest {
protected:
    // The order matters: the base class prepares the simulated devices, the manager and the USB
    // observer, and the last two lines use them. The application bundle with its firmware image
    // has to be on disk before a test creates a tray manager that compares versions.
    void SetUp() override
    {
        ViewsTest::start();
        SimulatedMicrophoneTest::SetUp();
        // The process id keeps test programs that run at the same time out of each other's
        // folders.
        root = fs::temp_directory_path() / ("tessaro-tray-" + std::to_string(::getpid()));
        fs::create_directories(root / "Tessaro.app" / "Contents" / "Resources");
        AppKitSimulation::setMainBundle((root / "Tessaro.app").string(), "com.norvane.Tessaro.tray-test");
        const std::vector<char> image = {0, 0, 0, 0, 0, 0, 1, 0, 3, 0, 0, 0, 0x42};  // version 1.3.0
        std::ofstream(root / "Tessaro.app" / "Contents" / "Resources" / "cirro_solo_firmware.dfu", std::ios::binary)
            .write(image.data(), std::streamsize(image.size()));
        reader->SetUSBDeviceObserver(usbObserver);
        // Replaces the manager's feature lookup by one that asks this fixture's reader, so that
        // firmware versions come from the simulated microphones.
        manager->mMicrophoneFeatures = std::make_shared<NVTSMicrophoneFeatures>(reader);
    }
    // Undoes this class's own set-up first and leaves the base class for last. The light-mode
    // preference lives in a shared instance, so without the reset it would carry over into the
    // tests that follow.
    void TearDown() override
    {
        CFSimulation::unregisterBundle("com.norvane.Tessaro.tray-test");
        fs::remove_all(root);
        if (auto* p = NVQTPreferenceBase::GetInstance())
            p->SetBool(kPrefRunningTessaroLight, false);
        SimulatedMicrophoneTest::TearDown();
    }
    fs::path root;
    std::shared_ptr<NVTSUSBSettingsReader> reader = std::make_shared<NVTSUSBSettingsReader>();
};

TEST_F(TrayIcon, BadgeWhileAConfiguredMicrophoneHasOlderFirmware)
{
    // The first microphone reports 0x0130, level with the shipped 1.3.0, and the second reports
    // 0x0120, which is behind. One outdated device among several has to be enough for the badge.
    microphones.push_back(IOKitSimulation::plugMicrophoneWithAudioDevice(110, "SOLO000000001", 0x14100000, 0x0130));
    microphones.push_back(IOKitSimulation::plugMicrophoneWithAudioDevice(110, "SOLO000000002", 0x14110000, 0x0120));
    settle();
    // Both microphones become channels of the configuration, since the badge concerns configured
    // devices and not just plugged ones.
    AddChannel("Tessaro Mic In 1", microphones[0].uid);
    AddChannel("Tessaro Mic In 2", microphones[1].uid);
    AddOutput(*configuration, "BuiltInSpeakers", kMixIDMonitor);
    manager->SetActiveConfiguration(configuration);

    QWidget parent;
    NVTSTrayIconManager tray(manager, &parent);
    EXPECT_TRUE(tray.IsFirmwareUpdateAvailableForAnyCirroDevice());
    EXPECT_EQ(tray.currentIconName(), QStringLiteral("TrayIconUpdate")) << "the second one is older";
    EXPECT_FALSE(tray.trayIcon()->icon().isNull());

    // The channel stays in the configuration while its device goes. The plain icon afterwards
    // shows that an outdated microphone has to be connected to count.
    IOKitSimulation::unplugMicrophoneWithAudioDevice(microphones[1]);
    microphones[1].usb.reset();
    settle();
    tray.updateTrayIcon();
    EXPECT_EQ(tray.currentIconName(), QStringLiteral("TrayIcon")) << "unplugged";

    // A menu item emits its signal.
    int logWindows = 0;
    QObject::connect(&tray, &NVTSTrayIconManager::openLogWindow, [&] { ++logWindows; });
    // Looked up by object name, so the name is part of what the test fixes, along with the visible
    // text. The assertion protects the uses of the pointer below.
    auto* showLog = tray.findChild<QAction*>(QStringLiteral("ShowLogWindowAction"));
    ASSERT_TRUE(showLog);
    EXPECT_EQ(showLog->text(), QStringLiteral("Show Log Window"));
    showLog->trigger();
    EXPECT_EQ(logWindows, 1);

    // Light mode: nothing installed, the icon stays.
    NVQTPreferenceBase::GetInstance()->SetBool(kPrefRunningTessaroLight, true);
    // The outdated microphone comes back with the same serial and firmware, which would bring the
    // badge in normal mode.
    microphones.push_back(IOKitSimulation::plugMicrophoneWithAudioDevice(110, "SOLO000000002", 0x14110000, 0x0120));
    settle();
    NVTSTrayIconManager light(manager, &parent);
    // Confirms that an update is on offer. Without this check, the plain icon below could also
    // mean that the device was not seen at all.
    EXPECT_TRUE(light.IsFirmwareUpdateAvailableForAnyCirroDevice());
    light.updateTrayIcon();
    EXPECT_EQ(light.currentIconName(), QStringLiteral("TrayIcon"));
}

// ---- the Padlume export popover ----

TEST_F(Views, ExportPopoverOffersTheConnectedModels)
{
    // The simulated applications and opened items are shared by the whole process, so the test
    // clears them before it starts and again at its end.
    AppKitSimulation::reset();
    AppKitSimulation::recordOpenedItems(true);
    {
        // First of three stages, in which the companion application is not installed. The button
        // offers to get it and the list of models is disabled.
        NVTSExportToPadlumeViewController noApp(nullptr, nullptr, nullptr);
        EXPECT_EQ(noApp.exportButton()->text(), QStringLiteral("Get Padlume"));
        EXPECT_FALSE(noApp.deviceTypePopup()->isEnabled());
    }
    const AppKitSimulation::Application companion("com.norvane.Padlume", "Padlume");
    AppKitSimulation::installApplication(companion);
    // The probe is static and applies to all controllers. With none set and the companion
    // installed, no model counts as connected, and the button turns into a disabled hint.
    NVTSExportToPadlumeViewController::SetConnectedModelProbe(nullptr);
    {
        NVTSExportToPadlumeViewController none(nullptr, nullptr, nullptr);
        EXPECT_EQ(none.exportButton()->text(), QStringLiteral("Connect Padlume device"));
        EXPECT_FALSE(none.exportButton()->isEnabled());
    }
    // Reports one connected model, number 1, whatever it is asked. The list then has to hold that
    // single entry and nothing for models that are not connected.
    NVTSExportToPadlumeViewController::SetConnectedModelProbe([](const auto&) { return std::set<int>{1}; });
    auto* controller = new NVTSExportToPadlumeViewController(nullptr, nullptr, nullptr);
    ASSERT_EQ(controller->deviceTypePopup()->count(), 1);
    EXPECT_EQ(controller->deviceTypePopup()->item(0), QStringLiteral("Padlume XL"));
    QWidget anchor;
    anchor.resize(24, 24);
    anchor.show();
    controller->showInPopover(&anchor);
    AppWidgetsTest::saveScreenshots(controller->view(), QStringLiteral("17d-export-popover"));
    int closed = 0;
    QObject::connect(controller, &NVTSExportToPadlumeViewController::popoverClosed, [&] { ++closed; });
    // The click writes the profile, opens it with the companion and leaves the button disabled
    // while it waits. All of this is checked right after the click, without running the event
    // loop.
    controller->exportButton()->click();
    EXPECT_EQ(controller->exportButton()->text(), QStringLiteral("Please wait…")) << "companion not running";
    EXPECT_FALSE(controller->exportButton()->isEnabled());
    ASSERT_EQ(AppKitSimulation::openedItems().size(), 1u);
    const std::string opened = AppKitSimulation::openedItems()[0];
    EXPECT_NE(opened.find("Tessaro.padlumeProfile"), std::string::npos);
    // The recorded item is a file URL, so it is turned into a local path before the file is read.
    const std::string file = QUrl(QString::fromStdString(opened)).toLocalFile().toStdString();
    std::ifstream profile(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(profile)), {});
    // ZIP archives begin with the letters PK. If the file could not be read, the text is empty and
    // substr returns an empty string, so the check fails without an exception.
    EXPECT_EQ(text.substr(0, 2), "PK") << "the zipped profile bundle";

    QPointer<NVTSPopoverView> popover = controller->popover();
    ASSERT_TRUE(popover);
    // The controller has to emit popoverClosed during this call, as the count is checked before
    // any event is processed.
    popover->close();
    EXPECT_EQ(closed, 1);
    QApplication::processEvents();
    // Asks for the pending deletions by type, because processEvents alone may leave them until
    // control is back in an event loop.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popover.isNull()) << "deleted on the next turn";
    // The controller was created without a parent and outlives its popover, so the test deletes
    // it. The probe is taken back afterwards for the tests that follow.
    delete controller;
    NVTSExportToPadlumeViewController::SetConnectedModelProbe(nullptr);
    AppKitSimulation::recordOpenedItems(false);
    AppKitSimulation::reset();
}

TEST_F(Views, ExportPopoverTellsWhenTheProfileCannotBeWritten)
{
    AppKitSimulation::reset();
    AppKitSimulation::recordOpenedItems(true);
    AppKitSimulation::installApplication(AppKitSimulation::Application("com.norvane.Padlume", "Padlume"));
    NVTSExportToPadlumeViewController::SetConnectedModelProbe([](const auto&) { return std::set<int>{1}; });
    QTemporaryDir folder;
    // An ordinary file in place of a folder. With TMPDIR pointing at it, nothing can be created
    // below that path, which makes the write fail whatever rights the user running the test has.
    const QString blocker = folder.filePath(QStringLiteral("not-a-folder"));
    // The unnamed QFile creates the empty file and closes it at the end of the statement.
    QFile(blocker).open(QIODevice::WriteOnly);
    // Read before the change so that it can be put back. A null array means the variable was not
    // set, which differs from set but empty; that decides below between removing it and restoring
    // it.
    const QByteArray previous = qgetenv("TMPDIR");
    qputenv("TMPDIR", blocker.toUtf8());
    {
        // In a block of its own, so that the controller is gone before TMPDIR is restored.
        NVTSExportToPadlumeViewController controller(nullptr, nullptr, nullptr);
        controller.exportButton()->click();
        EXPECT_EQ(controller.exportButton()->text(), QStringLiteral("Could not create profile"));
        EXPECT_TRUE(controller.exportButton()->isEnabled()) << "another try is possible";
        EXPECT_FALSE(controller.exportButton()->toolTip().isEmpty()) << "says why";
        EXPECT_TRUE(AppKitSimulation::openedItems().empty()) << "nothing opened";
    }
    if (previous.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", previous);
    NVTSExportToPadlumeViewController::SetConnectedModelProbe(nullptr);
    AppKitSimulation::recordOpenedItems(false);
    AppKitSimulation::reset();
}

// ---- signal and slot tables ----

TEST_F(Views, SignalAndSlotTables)
{
    // What one class has to declare itself: its direct base and its own signals and slots. Adding,
    // removing or retyping one means changing its row here too.
    struct Row {
        const QMetaObject* meta;
        const char* superclass;
        std::vector<const char*> signalList;
        std::vector<const char*> slotList;
    };
    // Signatures are compared as text in Qt's normalized form, without spaces or parameter names.
    // A method with a default argument has one entry per way to call it, so updateFirmware is
    // listed with and without its bool, and both count.
    const Row rows[] = {
        {&NVTSMainWindow::staticMetaObject, "NVQTMainWindow",
         {"showPreferencesButtonClicked()", "showSystemSoundSettingsButtonClicked()", "showBazaarButtonClicked()",
          "createPadlumeProfileButtonClicked()", "showTessaro3AlreadyInstalledOverlay()", "quitApplication()"},
         {"wizardFinished()", "updateFirmware(NVAVUTF8String,bool)", "updateFirmware(NVAVUTF8String)"}},
        {&NVTSMixerView::staticMetaObject, "NVTSMainWindowContentView",
         {"showPreferencesButtonClicked()", "showSystemSoundSettingsButtonClicked()", "showBazaarButtonClicked()",
          "updateFirmwareClicked(NVAVUTF8String,bool)", "createPadlumeProfileButtonClicked()"},
         {"widgetDestroyed(QObject*)"}},
        {&NVTSOverlayView::staticMetaObject, "NVTSMainWindowContentView", {}, {"needHelpAction()", "visitWebsiteAction()"}},
        {&NVTSBrokenMicOverlayView::staticMetaObject, "NVTSOverlayView", {"repairActionTriggered()"}, {}},
        {&NVTSSelectMainMicrophoneOverlayView::staticMetaObject, "NVTSOverlayView", {}, {"addSelectedInput()"}},
        {&NVTSDiconnectSecondaryMicrophoneOverlayView::staticMetaObject, "NVTSOverlayView", {}, {}},
        {&NVTSFirmwareUpdateOverlayView::staticMetaObject, "NVTSOverlayView", {}, {}},
        {&NVTSUpgradeToTS3Overlay::staticMetaObject, "NVTSOverlayView", {}, {"openDownloadLink()"}},
        {&NVTSTessaro3AlreadyInstalledOverlay::staticMetaObject, "NVTSOverlayView", {}, {"uninstallTessaro2()"}},
        {&NVTSIntroWizardFinishedOverlayView::staticMetaObject, "NVTSOverlayView", {}, {"completeButtonClicked()"}},
        {&NVTSWizardFinishedImageView::staticMetaObject, "QWidget", {}, {}},
        {&NVTSIntroWizardView::staticMetaObject, "NVTSMainWindowContentView",
         {"wizardFinished()", "showSystemSoundSettingsButtonClicked()", "updateFirmwareClicked(NVAVUTF8String,bool)"},
         {"showNextPage()", "showPreviousPage()"}},
        {&NVTSOverlayActionButton::staticMetaObject, "QPushButton", {}, {}},
        {&NVTSOverlayLinkButton::staticMetaObject, "QPushButton", {}, {}},
        {&NVTSExportToPadlumeViewController::staticMetaObject, "QObject", {"popoverClosed()"}, {}},
        {&NVTSUpdateProgressDialog::staticMetaObject, "NVQTUpdateProgressDialog", {}, {}},
        {&NVTSTrayIconManager::staticMetaObject, "NVQTSystemTrayIconManager",
         {"showApplication()", "showPreferences()", "closeActiveWindow()", "minimizeActiveWindow()", "quitApplication()",
          "restartAudioGraph()", "showMixerConfigManager()", "openLogWindow()",
          "updateFirmwareClicked(std::string,bool)"},
         {"CreateMenu()"}},
        {&NVTSMicSettingsViewController::staticMetaObject, "QObject",
         {"popoverClosed()", "ledFlippedChanged(bool)", "displayNameChanged(QString)", "directMonitorVolumeSliderChanged(int)",
          "updateFirmwareClicked(NVAVUTF8String,bool)", "ledColorButtonClicked(NVTSMicLEDColorType)"},
         {"gainSliderChanged(int)", "volumeSliderChanged(int)", "polarizationSliderChanged(int)",
          "ledBrightnessSliderChanged(int)", "lowcutCheckBoxChanged(bool)", "peakveilCheckBoxChanged(bool)",
          "gainLockedCheckBoxChanged(bool)", "ledFlippedPopupChanged(int)", "dialFunctionPopupChanged(int)",
          "phantomPowerCheckBoxChanged(bool)", "xlrLowcutRadioButtonChanged(bool)", "xlrLowImpedanceModeChanged(bool)",
          "xlrShowPeakveilIndicatorChanged(bool)", "updateFirmwareButtonClicked()", "saveSettingsButtonClicked()",
          "sectionCheckboxStateChanged(int)", "emitLedColorButtonClicked()"}},
        {&NVTSMicSettingsWidgetAction::staticMetaObject, "QWidgetAction", {"updateFirmwareClicked(std::string,bool)"},
         {"directMonitorVolumeSliderChanged(int)"}},
        {&NVTSMicSettingsSectionView::staticMetaObject, "QWidget", {}, {}},
        {&NVTSChannelListWidget::staticMetaObject, "QScrollArea",
         {"widgetListChanged()", "updateFirmwareClicked(NVAVUTF8String,bool)"},
         {"setAutoScroll(bool)", "updateAutoScroll(QPoint)", "addInputWidgetDestroyed(QObject*)",
          "addInputWidgetDestroyed()", "widgetMoved(int,int)", "autoHideScrollbar()", "widgetDeleted(int)",
          "removeChannelButtonClicked()"}},
        {&NVTSInputChannelCell::staticMetaObject, "NVTSChannelListCell", {"updateFirmwareClicked(NVAVUTF8String,bool)"},
         {"updateEffectsButton()", "showSettingsPopover(bool)", "iconButtonClicked()", "showEffectsPopover()",
          "inputMuted(bool)", "volumeSliderMoved(int)", "updateNameButton(QString)", "updateNameButton()",
          "directMonitorVolumeSliderChanged(int)", "showMicLEDColorDialog(NVTSMicLEDColorType)",
          "micLEDColorDialogClosed(NVTSMicLEDColorType)"}},
    };
    for (const auto& row : rows) {
        // Adds the class name to each failure message, since all rows go through the same checks.
        SCOPED_TRACE(row.meta->className());
        // Also catches a class without its own meta-object: it would show its base's, whose
        // superclass is one level too high. For rows with empty lists this is the check that says
        // most.
        EXPECT_STREQ(row.meta->superClass()->className(), row.superclass);
        int own = 0;
        for (const char* signal : row.signalList) {
            // The search covers base classes as well, and methodOffset() is the index of the first
            // method the class adds. With an offset of 5, a result of 3 is an inherited signal and
            // fails, and so does -1 for one that was not found.
            const int index = row.meta->indexOfSignal(signal);
            EXPECT_GE(index, row.meta->methodOffset()) << signal;
            ++own;
        }
        for (const char* slot : row.slotList) {
            const int index = row.meta->indexOfSlot(slot);
            EXPECT_GE(index, row.meta->methodOffset()) << slot;
            ++own;
        }
        // methodCount() includes inherited methods, so the difference is what the class adds
        // itself. For NVTSMixerView that has to be 6, from five signals and one slot. A method
        // missing from the table makes the two sides differ.
        EXPECT_EQ(row.meta->methodCount() - row.meta->methodOffset(), own) << "no other signals or slots";
    }
}

// ---- screenshots of the main window ----

class Screens : public SimulatedMicrophoneTest {
protected:
    // Runs the general start first, then the simulated devices and the configuration that the
    // screens are built from.
    void SetUp() override
    {
        ViewsTest::start();
        SimulatedMicrophoneTest::SetUp();
    }
};

TEST_F(Screens, MainWindowAndOverlays)
{
    auto& mic = plug(110, "SOLO000000001");
    auto group = std::make_shared<NVTSInputConfigurationGroup>("Tessaro Mic In 1", "Cirro Solo");
    group->AddInput(std::make_shared<NVTSInputConfiguration>(mic.uid, "Norvane Cirro Solo", NVTSEngineItemTypeSystemDevice));
    configuration->insertInput(group, 0);
    auto music = std::make_shared<NVTSInputConfigurationGroup>("Tessaro Music", "Music");
    // An application's audio next to the microphone, so that the picture shows both kinds of input
    // channel.
    music->AddInput(std::make_shared<NVTSInputConfiguration>("com.example.music", "Music", NVTSEngineItemTypeApplicationAudio));
    configuration->insertInput(music, 1);
    AddOutput(*configuration, "BuiltInSpeakers", kMixIDMonitor);
    // Activated after the inputs and the output were added and before the window is created, so
    // the window starts from the complete configuration.
    manager->SetActiveConfiguration(configuration);
    auto controller = std::make_shared<ViewsTest::TestController>();
    NVTSMainWindow window(manager, nullptr, controller, usbObserver);
    window.show();
    window.resize(1050, 700);
    // Runs the event loop for a moment, so that layout and styling are done before the picture is
    // taken.
    QTest::qWait(50);
    AppWidgetsTest::saveScreenshots(&window, QStringLiteral("17d-main-window"));
    const std::pair<NVTSMainWindow::WindowContentType, const char*> screens[] = {
        {NVTSMainWindow::WindowContentType::SelectMainMicrophone, "17d-overlay-4"},
        {NVTSMainWindow::WindowContentType::DisconnectSecondaryMicrophone, "17d-overlay-5"},
        {NVTSMainWindow::WindowContentType::FirmwareUpdate, "17d-overlay-6"},
        {NVTSMainWindow::WindowContentType::BrokenMicrophone, "17d-overlay-7"},
    };
    for (const auto& [type, name] : screens) {
        window.showWindowContent(type, false);
        // Stops before a picture of the wrong content is saved under this screen's name.
        ASSERT_EQ(window.GetInstalledContentType(), type);
        QTest::qWait(50);  // style and layout requests
        AppWidgetsTest::saveScreenshots(&window, QString::fromLatin1(name));
    }
}

// The wizard (its first two pages, the marker running on the second), the two version screens
// and the setup-complete overlay over the mixer after the wizard.
TEST_F(Screens, WizardVersionScreensAndSetupComplete)
{
    auto& mic = plug(110, "SOLO000000002");
    auto group = std::make_shared<NVTSInputConfigurationGroup>("Tessaro Mic In 1", "Cirro Solo");
    group->AddInput(std::make_shared<NVTSInputConfiguration>(mic.uid, "Norvane Cirro Solo", NVTSEngineItemTypeSystemDevice));
    configuration->insertInput(group, 0);
    AddOutput(*configuration, "BuiltInSpeakers", kMixIDMonitor);
    manager->SetActiveConfiguration(configuration);
    auto controller = std::make_shared<ViewsTest::TestController>();
    // Given to the window in this test, whereas the overlay test above passes null in its place.
    auto monitoring = std::make_shared<NVTSMonitoringManager>(manager);
    NVTSMainWindow window(manager, monitoring, controller, usbObserver);
    window.show();
    window.resize(1050, 700);

    using Type = NVTSMainWindow::WindowContentType;
    // The wizard has to stay last: the steps after the loop work on the content that the final
    // pass leaves in the window.
    const std::pair<Type, const char*> screens[] = {
        {Type::UpgradeToNextVersion, "17de-content-8"},
        {Type::NextVersionInstalled, "17de-content-9"},
        {Type::IntroWizard, "17de-content-2"},
    };
    for (const auto& [type, name] : screens) {
        window.showWindowContent(type, false);
        ASSERT_EQ(window.GetInstalledContentType(), type);
        QTest::qWait(50);  // style and layout requests
        AppWidgetsTest::saveScreenshots(&window, QString::fromLatin1(name));
    }
    // Gives null if the content is of another class, and the assertion then ends the test before
    // the pointer is used.
    auto* wizard = qobject_cast<NVTSIntroWizardView*>(window.contentView());
    ASSERT_TRUE(wizard);
    wizard->welcomePage()->getStartedButton()->click();
    QTest::qWait(50);
    // The marker at the end of its fade-in, a few frames into its loop.
    NVTSWizardHighlightView* marker = wizard->highlightAnimation()->highlightView();
    ASSERT_TRUE(marker && marker->isVisible());
    // There may be no animation to read, hence the test for null. Setting the time to the full
    // duration applies the end value at once, so the marker does not appear half faded.
    if (QPropertyAnimation* fade = marker->fadeAnimation())
        fade->setCurrentTime(fade->duration());
    // With the timer stopped, the marker moves by the 12 explicit steps and not by elapsed time,
    // so the picture does not depend on the speed of the machine.
    marker->frameTimer()->stop();
    for (int i = 0; i < 12; ++i)
        marker->advanceOneFrame();
    // grab(): rendering into an image leaves out the marker's opacity effect.
    EXPECT_TRUE(AppWidgetsTest::saveScreenshot(window.grab().toImage(), "17de-content-2-select-output", 1.0));

    // Calls the slot by name. Window and test share a thread, so it runs before invokeMethod
    // returns and its effect can be checked on the next line.
    QMetaObject::invokeMethod(&window, "wizardFinished");
    ASSERT_EQ(window.GetInstalledContentType(), Type::Mixer);
    // The window now reports the mixer as its content, while the setup-complete overlay is a
    // further widget somewhere below the window.
    ASSERT_TRUE(window.findChild<NVTSIntroWizardFinishedOverlayView*>());
    QTest::qWait(50);
    AppWidgetsTest::saveScreenshots(&window, QStringLiteral("17de-setup-complete"));
}

TEST_F(Screens, MixerViewToolbarWarningsAndObserverCalls)
{
    AddOutput(*configuration, "BuiltInSpeakers", kMixIDMonitor);
    manager->SetActiveConfiguration(configuration);
    // The stored value may be left from an earlier run or test, so the starting state is set
    // explicitly before the view reads it.
    NVQTPreferenceBase::GetInstance()->SetBool(kPrefAddToPadlumeButtonWasClicked, false);
    NVTSMixerView view(manager, nullptr, usbObserver);
    view.resize(900, 500);
    view.show();
    EXPECT_TRUE(view.exportButton()->property("nqss-var-imageName").toString().isEmpty())
        << "the blue-dot image until the export was opened";

    // The first click has two effects to check: it creates the export controller and stores that
    // the button was used.
    view.exportButton()->click();
    NVTSExportToPadlumeViewController* first = view.exportController();
    ASSERT_TRUE(first);
    EXPECT_TRUE(NVQTPreferenceBase::GetInstance()->GetBool(kPrefAddToPadlumeButtonWasClicked, false));
    view.exportButton()->click();
    EXPECT_EQ(view.exportController(), first) << "reused while it exists";
    first->popover()->close();
    // The view has to drop its pointer as soon as the popover closes, before the deletion is
    // carried out below. From here on "first" must not be used.
    EXPECT_EQ(view.exportController(), nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Takes the place of a restart: a new view built on the stored preference has to start with
    // the image without the dot.
    NVTSMixerView again(manager, nullptr, usbObserver);
    EXPECT_EQ(again.exportButton()->property("nqss-var-imageName").toString(), QStringLiteral("exportPadlumeButton"))
        << "no dot after a restart either";

    // A second warning replaces the first.
    auto center = NVTSNotificationCenter::defaultNotificationCenter();
    for (const std::string message : {"first", "second"}) {
        // The notification carries a pointer to the text, so the string has to stay alive during
        // the post. It does, as it lasts until the end of the pass.
        const std::string* value = &message;
        center->postNotification("showWarningInMixerView", {{"message", value}});
    }
    ASSERT_TRUE(view.floatingWarningLabel());
    EXPECT_EQ(view.floatingWarningLabel()->text(), QStringLiteral("second"));
    // Searches direct children only, so the label has to belong to the view itself and not to one
    // of its inner widgets.
    EXPECT_EQ(view.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).count(
                  view.floatingWarningLabel()), 1);
    center->postNotification("showWarningInMixerView", {});
    EXPECT_EQ(view.floatingWarningLabel()->text(), QStringLiteral("second")) << "no message, no change";

    // An identifier that is no channel changes nothing in the channel list.
    const int cells = view.channelList()->widgetCount();
    // Position 0 would be acceptable for a channel, so it is the unknown identifier that has to be
    // noticed.
    view.didAddInputWithIdentifier(0, "no such channel");
    EXPECT_EQ(view.channelList()->widgetCount(), cells);
    // Takes the section away from under the view. The view has to notice and return null, not a
    // dangling pointer, because the two observer calls below still arrive. They have no
    // expectation of their own: the point is that they return without using the deleted section.
    delete view.outputSection();
    EXPECT_EQ(view.outputSection(), nullptr);
    view.didEnableOutputWithIdentifier("BuiltInSpeakers");
    view.didDisableOutputWithIdentifier("BuiltInSpeakers");
}

}  // namespace

#include "ViewsTest.moc"
