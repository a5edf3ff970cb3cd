// The channel strip's popovers, direct monitor, LED colour dialog and drops, the light tray
// menu's microphone settings, and the screenshots, over simulated microphones of ours.
#include "app/controller/NVTSPopoverReopener.h"
#include "app/controller/NVTSTrayIconManager.h"
#include "app/popovers/NVTSInputSettingsViewController.h"
#include "app/popovers/NVTSMicSettingsViewController.h"
#include "app/popovers/NVTSMicSettingsWidgetAction.h"
#include "app/popovers/Ui_MicSettingsView.h"
#include "app/popovers/tests/MicSettingsTestSupport.h"
#include "app/views/NVTSAudioUnitEditorWindowControllerBase.h"
#include "app/views/NVTSEffectsSettingViewController.h"
#include "app/views/NVTSMainWindow.h"
#include "app/widgets/NVTSInputChannelCell.h"
#include "app/widgets/NVTSPopoverView.h"
#include "app/widgets/NVTSChannelCellAppIconView.h"
#include "app/widgets/NVTSIconAndTextButton.h"
#include "app/widgets/NVTSImageButton.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"
#include "mixer-config/file/NVTSConfigurationFileManager.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixer-config/tools/NVTSFilterConfigurationManager.h"

#include <QColorDialog>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <fstream>

namespace {

using namespace MicSettingsTest;
namespace names = NVTSSharedNames;

// Runs one round of the event loop by hand. The last call names DeferredDelete because Qt holds
// back deleteLater() deletions when events are processed outside a running loop. Without it, the
// QPointer checks after a closed popover or dialog would still see live objects.
void Turn()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Delegate with a switchable answer to the direct monitor question and a count of how often it was
// asked, so a test can tell a refused change from one that was never put to the policy.
class Policy : public TestPolicyDelegate {
public:
    bool shouldChangeDirectMonitorVolume(const std::string&, double, double) override
    {
        ++directMonitorQuestions;
        return allowDirectMonitor;
    }
    bool allowDirectMonitor = true;
    int directMonitorQuestions = 0;
};

class StripPopovers : public Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        // From here on the manager asks this policy, and a test changes its answers simply by
        // setting the fields of the shared object.
        manager->setVolumePolicyDelegate(policy);
    }
    // The order matters. The cell is a child of the window but is also owned by its own pointer,
    // so it must go first; the window would otherwise delete it and the pointer would delete it
    // again. Turn() then runs the pending deletions before the base fixture is torn down.
    void TearDown() override
    {
        cell.reset();
        window.reset();
        Turn();
        Fixture::TearDown();
    }
    // A strip for the channel, shown in a window of its own.
    NVTSInputChannelCell* Strip(const std::string& groupID)
    {
        // Call this once per test: replacing the window destroys the previous one together with
        // its child cell, which the cell pointer still owns.
        window = std::make_unique<QWidget>();
        window->resize(400, 600);
        cell = std::make_unique<NVTSInputChannelCell>(manager, manager->GetInputGroupWithID(groupID).lock(),
                                                      window.get());
        // Shown only after the cell exists, since Qt shows existing children along with their
        // window but not children added later.
        window->show();
        return cell.get();
    }
    // Adds a channel fed by an application instead of a microphone, so that its strip opens the
    // input settings and not the microphone settings.
    std::shared_ptr<NVTSInputConfigurationGroup> AppChannel()
    {
        auto group = std::make_shared<NVTSInputConfigurationGroup>(names::kGroupGame, names::kGroupGame);
        group->AddInput(std::make_shared<NVTSInputConfiguration>("com.example.arena", "arena",
                                                                 NVTSEngineItemTypeApplicationAudio));
        // The current count as index puts the group behind the channels already there.
        configuration->insertInput(group, configuration->getInputCount());
        return group;
    }
    // The text that a dragged effect carries: a list holding the one effect "fx-1", written by the
    // filter configuration manager.
    static std::string EffectJSON()
    {
        auto effect = std::make_shared<NVTSFilterConfiguration>("fx-1", "/audiounit/aufx/EQ/Acme/Acme: EQ", "EQ", "EQ",
                                                                "Acme", "Acme", "");
        return NVTSFilterConfigurationManager::JSONStringFromFilterConfigurations({effect}, "");
    }
    // Sends a drag enter with the data; whether it was taken.
    bool Enter(QMimeData* data)
    {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        // Starts the event as refused, so a true result means that it was accepted during
        // delivery.
        enter.ignore();
        QCoreApplication::sendEvent(cell.get(), &enter);
        return enter.isAccepted();
    }

    // The test framework builds a new fixture for each test, so the question count starts at zero
    // and the answer at allowed.
    std::shared_ptr<Policy> policy = std::make_shared<Policy>();
    std::unique_ptr<QWidget> window;
    // Declared after the window, so it is also destroyed before it when the fixture goes away.
    std::unique_ptr<NVTSInputChannelCell> cell;
};

// Takes each popover through opening, a second click, closing and reopening. QPointers watch the
// controllers: they turn null once the object is deleted, which shows that closing released it and
// did not merely hide it.
TEST_F(StripPopovers, OpensReusesAndReopensItsPopovers)
{
    Channel(110, 0x110, "SOLO000000001");
    AppChannel();
    Activate();
    auto* strip = Strip("Tessaro Mic In 1");

    // Microphone settings: a second name click does nothing while it is open.
    strip->nameButton()->click();
    QPointer<NVTSMicSettingsViewController> mic = strip->micSettingsController();
    ASSERT_TRUE(mic);
    ASSERT_TRUE(mic->popover());
    EXPECT_TRUE(mic->popover()->isVisible());
    // Kept separately to prove that the second click leaves the very same popover in place.
    QPointer<NVTSPopoverView> first = mic->popover();
    strip->nameButton()->click();
    EXPECT_EQ(strip->micSettingsController(), mic.data());
    EXPECT_EQ(mic->popover(), first.data());

    // A rename in the popover renames the strip.
    mic->form()->nameTextField->setText(QString());
    // Typed key by key because setText() on a line edit does not emit textEdited, while key
    // presses do, as with a real user.
    QTest::keyClicks(mic->form()->nameTextField, "Desk");
    EXPECT_EQ(strip->nameButton()->text(), QStringLiteral("Desk"));

    // Closing saves the configuration and releases the controller.
    const std::string file = NVTSConfigurationFileManager::sharedManager()->GetPersistentConfigurationFilePath();
    // Removed beforehand, so that finding the file after closing proves that closing wrote it.
    std::remove(file.c_str());
    first->close();
    // The deletion is checked only after a turn, which lets deferred deletions run.
    Turn();
    EXPECT_FALSE(mic);
    EXPECT_EQ(strip->micSettingsController(), nullptr);
    EXPECT_TRUE(std::ifstream(file).good()) << "saved at closing";

    // The reopener opens it again.
    NVTSPopoverReopener::PerformDelayedAndReopen(NVTSMicSettingsViewController::kPopoverReopenerID, [] { return true; });
    // The result is looked at only after a turn of the event loop, as the reopening is requested
    // as a delayed action.
    Turn();
    ASSERT_TRUE(strip->micSettingsController());
    strip->micSettingsController()->popover()->close();
    Turn();

    // Effects: reused while open, reopened by the reopener.
    strip->effectsButton()->click();
    QPointer<NVTSEffectsSettingViewController> effects = strip->effectsController();
    ASSERT_TRUE(effects);
    strip->effectsButton()->click();
    EXPECT_EQ(strip->effectsController(), effects.data());
    // The old controller has to be gone before the reopener is tried, or the next check could find
    // the old one.
    effects->closePopover();
    Turn();
    EXPECT_FALSE(effects);
    NVTSPopoverReopener::PerformDelayedAndReopen(NVTSEffectsSettingViewController::kPopoverReopenerID,
                                                 [] { return true; });
    Turn();
    ASSERT_TRUE(strip->effectsController());
    strip->effectsController()->closePopover();
    Turn();

    // Input settings of the application channel, from the app icons.
    NVTSInputChannelCell apps(manager, manager->GetInputGroupWithID(names::kGroupGame).lock(), window.get());
    // Needs its own show() because the parent window is already visible. This second strip lives
    // on the stack and leaves the window when the test ends, before TearDown() deletes that
    // window.
    apps.show();
    apps.showSettingsPopover(true);
    QPointer<NVTSInputSettingsViewController> settings = apps.inputSettingsController();
    ASSERT_TRUE(settings);
    ASSERT_TRUE(settings->popover());
    EXPECT_TRUE(settings->popover()->isVisible());
    // The name button and showSettingsPopover() lead to the same controller, so the click must not
    // create a second one.
    apps.nameButton()->click();
    EXPECT_EQ(apps.inputSettingsController(), settings.data()) << "reused";
    settings->popover()->close();
    Turn();
    EXPECT_FALSE(settings);
}

// Follows a name typed in the popover to a window outside the strip: the editor of an effect on
// the same channel.
TEST_F(StripPopovers, RenamingRetitlesTheChannelsEditorWindows)
{
    Channel(110, 0x110, "SOLO000000001");
    Activate();
    auto* strip = Strip("Tessaro Mic In 1");
    auto effect = std::make_shared<NVTSFilterConfiguration>("fx-eq", "/audiounit/aufx/EQ/Acme/Acme: EQ", "EQ", "EQ",
                                                            "Acme", "Acme", "");
    manager->AddFilterConfigurationForInputWithID("Tessaro Mic In 1", effect, false);
    // The channel and "fx-eq" together select the editor, so the effect has to be on the channel
    // under that id first.
    auto editor = NVTSAudioUnitEditorWindowControllerBase::GetOrCreateWindowController(
        nullptr, manager, "Tessaro Mic In 1", "fx-eq", QRect());
    ASSERT_TRUE(editor && editor->Window());
    strip->nameButton()->click();
    ASSERT_TRUE(strip->micSettingsController());
    strip->micSettingsController()->form()->nameTextField->clear();
    QTest::keyClicks(strip->micSettingsController()->form()->nameTextField, "Desk");
    EXPECT_EQ(strip->nameButton()->text(), QStringLiteral("Desk"));
    // The title joins the channel name and the effect name: "Desk" and "EQ" give "Desk - EQ".
    EXPECT_EQ(editor->Window()->windowTitle(), QStringLiteral("Desk - EQ"));
    // Closes the editors while the manager they were given still exists.
    NVTSAudioUnitEditorWindowControllerBase::CloseAllWindows();
    Turn();
}

// Moves the slider once with the policy refusing and once with it allowing. The journal of device
// requests shows whether the microphone was touched, and the strip's last accepted value is what a
// refusal falls back to.
TEST_F(StripPopovers, DirectMonitorRefusedRestoresAcceptedReachesTheDevice)
{
    auto input = Channel(125, 0x130, "XLR0000000001");
    Activate();
    auto* strip = Strip("Tessaro Mic In 1");
    const auto settings = input->GetMicrophoneSettings();
    // Set before the popover opens, because opening takes the stored volume as the last accepted
    // value: 0.2 becomes 20 on the slider's scale of 100.
    settings->mDirectMonitorVolume = 0.2;
    strip->nameButton()->click();
    ASSERT_TRUE(strip->micSettingsController());
    EXPECT_EQ(strip->lastAcceptedDirectMonitorValue(), 20);
    auto* slider = strip->micSettingsController()->form()->sliderDirectMonitorVolume;

    policy->allowDirectMonitor = false;
    journal.clear();
    Slide(slider, 70);
    // Moving the slider does not ask the policy at once; the question waits for the event loop, so
    // the outcome is valid only after Turn().
    EXPECT_EQ(policy->directMonitorQuestions, 0) << "queued";
    Turn();
    EXPECT_EQ(policy->directMonitorQuestions, 1);
    // The slider went to 70, yet the settings hold 0.2 again and not 0.7, and nothing was written
    // to the device.
    EXPECT_DOUBLE_EQ(settings->mDirectMonitorVolume, 0.2) << "restored";
    EXPECT_EQ(strip->lastAcceptedDirectMonitorValue(), 20);
    EXPECT_TRUE(journal.empty());

    policy->allowDirectMonitor = true;
    // A snapshot of what the simulated device holds, to show later that the write changed its
    // contents and not only the model.
    const auto before = microphones.back().usb->settings(false);
    Slide(slider, 75);
    Turn();
    EXPECT_DOUBLE_EQ(settings->mDirectMonitorVolume, 0.75);
    // Accepting a direct monitor value also sets the dial function to 3.
    EXPECT_EQ(settings->mDialFunction, 3);
    EXPECT_EQ(strip->lastAcceptedDirectMonitorValue(), 75);
    // One write and no "store" entry: the accepted value is sent to the device but not stored on
    // it at this point.
    EXPECT_EQ(journal, Journal{"write " + input->GetIdentifier()});
    EXPECT_NE(microphones.back().usb->settings(false), before);
}

// Runs the colour dialog twice, accepting the general colour and then rejecting the mute colour,
// and compares settings, journal and device after each.
TEST_F(StripPopovers, LedColourAcceptedReachesTheDeviceCancelledChangesNothing)
{
    auto input = Channel(125, 0x130, "XLR0000000001");
    Activate();
    auto* strip = Strip("Tessaro Mic In 1");
    const auto settings = input->GetMicrophoneSettings();
    strip->nameButton()->click();
    ASSERT_TRUE(strip->micSettingsController());

    strip->micSettingsController()->form()->xlrGeneralColorButton->click();
    QPointer<QColorDialog> dialog = strip->ledColorDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->currentColor(), QColor(Qt::white)) << "nothing stored yet";
    journal.clear();
    const auto before = microphones.back().usb->settings(false);
    dialog->setCurrentColor(QColor(10, 20, 30));
    dialog->accept();
    // Checked before any turn of the event loop, so accept() itself must apply the colour and
    // write it to the device.
    EXPECT_EQ(settings->mGeneralColor, (NVTSMicrophoneColor{10, 20, 30}));
    EXPECT_EQ(journal, Journal{"write " + input->GetIdentifier()});
    EXPECT_NE(microphones.back().usb->settings(false), before);
    EXPECT_TRUE(strip->micSettingsController()) << "the popover is back";
    Turn();
    EXPECT_FALSE(dialog);
    EXPECT_EQ(strip->ledColorDialog(), nullptr);

    // The popover may have closed during the turn, so the name is clicked only if no controller is
    // left; the colour buttons exist only inside it.
    if (!strip->micSettingsController())
        strip->nameButton()->click();
    ASSERT_TRUE(strip->micSettingsController());
    strip->micSettingsController()->form()->xlrMuteColorButton->click();
    dialog = strip->ledColorDialog();
    ASSERT_TRUE(dialog);
    // Still white although the general colour is now 10, 20, 30: the two colours are kept apart,
    // and an unset one starts as white.
    EXPECT_EQ(dialog->currentColor(), QColor(Qt::white));
    journal.clear();
    dialog->setCurrentColor(QColor(1, 1, 1));
    dialog->reject();
    // The colour tried in the dialog was 1, 1, 1. After the rejection the mute colour is still
    // unset, not merely back to white.
    EXPECT_FALSE(settings->mMuteColor.IsValid());
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(strip->micSettingsController()) << "the popover is back";
    Turn();
    EXPECT_FALSE(dialog);
}

// Tries drag enters with different contents and then in states where the strip takes nothing. Only
// the enter event is sent, so no file is opened and no effect is added.
TEST_F(StripPopovers, DropsOfFilesAndEffects)
{
    Channel(110, 0x110, "SOLO000000001");
    Activate();
    auto* strip = Strip("Tessaro Mic In 1");
    // The test creates no file at this path; the two files differ only in their names, so the
    // extension decides.
    const auto file = [](const char* name) {
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/") + name)});
        return data;
    };
    const auto text = [](const std::string& t) {
        auto* data = new QMimeData;
        data->setText(QString::fromStdString(t));
        return data;
    };
    // Kept in smart pointers because a drag event does not own its data. The upper-case extension
    // checks that case is ignored, and the last text is valid JSON with an empty effect list.
    std::unique_ptr<QMimeData> upper(file("x.TESSARO")), plain(file("x.txt")), effect(text(EffectJSON())),
        prose(text("not { json")), empty(text("{\"filterConfigurations\": []}"));
    EXPECT_TRUE(Enter(upper.get()));
    EXPECT_TRUE(strip->dropHighlighted());
    QDragLeaveEvent leave;
    // Leaving without a drop must also remove the highlight set by the accepted enter.
    QCoreApplication::sendEvent(strip, &leave);
    EXPECT_FALSE(strip->dropHighlighted());
    EXPECT_FALSE(Enter(plain.get()));
    EXPECT_TRUE(Enter(effect.get()));
    EXPECT_FALSE(Enter(prose.get()));
    EXPECT_FALSE(Enter(empty.get()));

    // Nothing while the effects popover exists.
    strip->effectsButton()->click();
    ASSERT_TRUE(strip->effectsController());
    // Both contents were accepted a moment ago, so the open popover alone explains the refusal.
    EXPECT_FALSE(Enter(upper.get()));
    EXPECT_FALSE(Enter(effect.get()));
    strip->effectsController()->closePopover();
    // Releases the effects controller, so that the refusal below comes from the policy and not
    // from a popover still around.
    Turn();

    // Nothing while the channel's controls are disabled.
    policy->enableUserInterface = false;
    EXPECT_FALSE(Enter(effect.get()));
    policy->enableUserInterface = true;
}

// Carries a drag through to the drop, with the strip inside a real main window.
TEST_F(StripPopovers, DroppedEffectsReachTheMainWindow)
{
    Channel(110, 0x110, "SOLO000000001");
    Activate();
    auto controller = std::make_shared<ViewsTest::TestController>();
    NVTSMainWindow mainWindow(manager, nullptr, controller, usbObserver);
    // Declared after the main window, its parent, so it is destroyed first and the window never
    // deletes a stack object.
    NVTSInputChannelCell strip(manager, manager->GetInputGroupWithID("Tessaro Mic In 1").lock(), &mainWindow);
    const auto group = manager->GetInputGroupWithID("Tessaro Mic In 1").lock();
    const uint64_t effects = group->GetFilterCount();
    QMimeData data;
    data.setText(QString::fromStdString(EffectJSON()));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The enter comes first, as in a real drag, and sets the highlight that the drop must clear.
    QCoreApplication::sendEvent(&strip, &enter);
    ASSERT_TRUE(enter.isAccepted());
    EXPECT_TRUE(strip.dropHighlighted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    QCoreApplication::sendEvent(&strip, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The old count is also the index of the appended effect, so this must hold before that index
    // is read below.
    ASSERT_EQ(group->GetFilterCount(), effects + 1);
    EXPECT_NE(group->GetFilterConfigurationAtIndex(effects)->mFilterConfigID, "fx-1") << "a new id";
    EXPECT_FALSE(strip.dropHighlighted());
}

// Measures the highlight by rendering the strip before and after an accepted drag and taking the
// bounds of the pixels that differ.
TEST_F(StripPopovers, DropHighlightGeometry)
{
    Channel(110, 0x110, "SOLO000000001");
    Activate();
    auto* strip = Strip("Tessaro Mic In 1");
    // Fixes the size so that the expected coordinates do not depend on the layout.
    strip->setFixedSize(185, 472);
    const auto render = [strip] {
        QImage image(strip->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        // Leaving out the DrawChildren flag keeps child widgets out of the image, so only the
        // strip's own painting is compared.
        strip->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        return image;
    };
    const QImage plain = render();
    std::unique_ptr<QMimeData> data(new QMimeData);
    data->setText(QString::fromStdString(EffectJSON()));
    ASSERT_TRUE(Enter(data.get()));
    const QImage lit = render();
    // Starts as a null rectangle, which uniting ignores, so the first differing pixel sets the
    // bounds by itself.
    QRect changed;
    for (int y = 0; y < lit.height(); ++y)
        for (int x = 0; x < lit.width(); ++x)
            if (lit.pixel(x, y) != plain.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    // The rounded rectangle (0, 5) 180 x 465, drawn with the default one-pixel pen.
    EXPECT_EQ(changed.left(), 0);
    EXPECT_EQ(changed.top(), 5);
    // A one-pixel outline reaches one pixel past the rectangle's width: 0 + 180 gives column 180,
    // and likewise 5 + 465 gives row 470.
    EXPECT_EQ(changed.right(), 180);
    EXPECT_EQ(changed.bottom(), 470);
}

// ---- the light tray menu ----

class LightTray : public StripPopovers {
protected:
    // The preference is set before a test creates its tray manager, which then works in light
    // mode.
    void SetUp() override
    {
        StripPopovers::SetUp();
        NVTSPreferences::GetInstance()->SetBool(names::kPrefRunningTessaroLight, true);
    }
    // Emits the signal the menu would send when opened, so its contents are prepared without
    // showing it on a screen.
    static void Open(QMenu* menu) { Q_EMIT menu->aboutToShow(); }
};

// Checks that repeated openings keep a single action, then uses its controller: which channel it
// picks, how its content moves between widgets, and what the slider and the final save send to the
// device.
TEST_F(LightTray, OneActionOverThreeOpeningsAndItsSlider)
{
    auto absent = Channel(125, 0x130, "XLR0000000001");
    auto mini = Channel(152, 0x110, "MINI000000001");
    Activate();
    // Unplugs the first microphone but leaves its channel in the configuration, so the menu has to
    // pass over it and choose the Mini.
    IOKitSimulation::unplugMicrophoneWithAudioDevice(microphones[0]);
    microphones[0].usb.reset();
    settle();
    ASSERT_FALSE(absent->GetIsAvailable());

    QWidget parent;
    auto tray = std::make_unique<NVTSTrayIconManager>(manager, &parent);
    QMenu* menu = tray->trayIcon()->contextMenu();
    ASSERT_TRUE(menu);
    // Each opening is followed by a turn, so an action replaced or added by a later opening would
    // show up in the count.
    for (int i = 0; i < 3; ++i) {
        Open(menu);
        Turn();
    }
    const auto actions = tray->findChildren<NVTSMicSettingsWidgetAction*>();
    ASSERT_EQ(actions.size(), 1);
    NVTSMicSettingsWidgetAction* action = actions.front();
    EXPECT_EQ(menu->actions(), QList<QAction*>{action});

    // Two widgets, one controller and one content, for the first present channel.
    QWidget a, b;
    QWidget* first = action->requestWidget(&a);
    NVTSMicSettingsViewController* controller = action->controller();
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->input(), mini);
    QWidget* content = controller->view();
    QWidget* second = action->requestWidget(&b);
    EXPECT_NE(first, second);
    EXPECT_EQ(action->controller(), controller);
    EXPECT_EQ(controller->view(), content);
    // The one content widget moves to the widget requested last, leaving the first without it.
    EXPECT_EQ(content->parentWidget(), second);
    EXPECT_TRUE(controller->form()->removeButton->isHidden()) << "light mode";

    // The firmware request reaches the tray's signal.
    QSignalSpy firmware(tray.get(), &NVTSTrayIconManager::updateFirmwareClicked);
    Q_EMIT controller->updateFirmwareClicked(mini->GetIdentifier(), false);
    EXPECT_EQ(firmware.count(), 1);

    // The mic/PC slider: applied by the action, dial function 3.
    const auto settings = mini->GetMicrophoneSettings();
    journal.clear();
    Slide(controller->form()->sliderDirectMonitorVolume, 30);
    // As in the strip, the slider's value is applied through the event loop.
    Turn();
    EXPECT_DOUBLE_EQ(settings->mDirectMonitorVolume, 0.3);
    EXPECT_EQ(settings->mDialFunction, 3);
    EXPECT_EQ(journal, Journal{"write " + mini->GetIdentifier()});
    Slide(controller->form()->sliderDirectMonitorVolume, 100);
    Turn();
    EXPECT_DOUBLE_EQ(settings->mDirectMonitorVolume, 1.0);
    // The slider's values have already been written, so they leave no unsaved change for the
    // controller to store.
    EXPECT_FALSE(controller->settingsChanged()) << "the slider does not mark the settings";

    // An edit, then the tray goes: the controller's closing save stores it on the Mini.
    Slide(controller->form()->sliderLedBrightness, 90);
    // Cleared after the edit, so that the requests and journal entries checked below come from the
    // closing alone.
    microphones[1].usb->clearRequests();
    journal.clear();
    tray.reset();
    // The order counts: the settings are written to the device first and then stored on it.
    EXPECT_EQ(journal, (Journal{"write " + mini->GetIdentifier(), "store " + mini->GetIdentifier()}));
    EXPECT_TRUE(Stored(microphones[1]));
}

TEST_F(LightTray, Screenshot)
{
    Channel(125, 0x130, "XLR0000000001");
    Activate();
    QWidget parent;
    NVTSTrayIconManager tray(manager, &parent);
    QMenu* menu = tray.trayIcon()->contextMenu();
    // The action is looked up only after an opening, since that is when the menu gets its entry.
    Open(menu);
    auto* action = tray.findChild<NVTSMicSettingsWidgetAction*>();
    ASSERT_TRUE(action);
    // The menu's one entry as the menu holds it (offscreen the menu itself, taller than the
    // virtual screen, would be split into columns).
    QWidget frame;
    frame.setPalette(menu->palette());
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(action->requestWidget(&frame));
    frame.show();
    Turn();
    // Sized after the turn, once the shown widget has processed its pending layout events.
    frame.adjustSize();
    AppWidgetsTest::saveScreenshots(&frame, QStringLiteral("18c-tray-menu"));
}

// ---- screenshots of the popover ----

TEST_F(StripPopovers, Screenshots)
{
    Channel(110, 0x110, "SOLO000000001");
    Channel(125, 0x130, "XLR0000000001");
    Activate();
    // Opens all five sections, so that the pictures show their contents and not just the headings.
    NVTSPreferences::GetInstance()->SetMicSectionSettings({{"general", true},
                                                           {"input", true},
                                                           {"audioJack", true},
                                                           {"audioEnhancements", true},
                                                           {"colorSettings", true}});
    // The popovers need a visible widget to point at; no strip is involved here.
    QWidget anchor;
    anchor.resize(200, 40);
    anchor.show();
    struct Shot {
        const char* groupID;
        const char* deviceName;
        const char* file;
    };
    const Shot shots[] = {{"Tessaro Mic In 1", "Norvane Cirro Solo", "18c-popover-solo"},
                          {"Tessaro Mic In 2", "Norvane Cirro Interface", "18c-popover-interface"}};
    for (const auto& [groupID, deviceName, name] : shots) {
        auto group = manager->GetInputGroupWithID(groupID).lock();
        // The controller is made directly on the channel's microphone input and lives for one
        // round of the loop.
        NVTSMicSettingsViewController controller(manager, group->GetExclusiveCirroMicInput());
        controller.showInPopover(&anchor);
        ASSERT_TRUE(controller.popover());
        // The name field shows the channel's name, never the device's identifier.
        EXPECT_EQ(controller.form()->nameTextField->text().toStdString(), deviceName);
        // The content is sized before the popover, because the popover's size follows from it.
        controller.view()->adjustSize();
        controller.popover()->adjustSize();
        Turn();
        AppWidgetsTest::saveScreenshots(controller.popover(), QString::fromLatin1(name));
        controller.popover()->close();
        // Runs what closing has posted while the controller still exists, before the round ends
        // and destroys it.
        Turn();
    }
}

}  // namespace
