// The three popovers over the device-list fixture, their openers in the channel list and the
// output section, and screenshots (build/screenshots/18a-*.png).
#include "app/controller/NVTSMonitoringManager.h"
#include "app/popovers/NVTSAddInputViewController.h"
#include "app/popovers/NVTSInputSettingsViewController.h"
#include "app/popovers/NVTSOutputDeviceSelectionViewController.h"
#include "app/popovers/tests/DeviceListFixture.h"
#include "app/views/NVTSOutputSectionView.h"
#include "app/widgets/NVTSAddChannelCell.h"
#include "app/widgets/NVTSChannelListWidget.h"
#include "app/widgets/NVTSIconAndTextButton.h"
#include "app/widgets/NVTSImageButton.h"
#include "app/widgets/NVTSLineEdit.h"
#include "app/widgets/NVTSPopoverView.h"
#include "mixer-config/file/NVTSConfigurationFileManager.h"
#include "style/widgets/CheckBox.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using Lines = std::vector<std::string>;

namespace {

// Picks a device as a user does, by a click into the middle of its row. An unknown identifier
// gives row -1 and fails the assertion, which leaves only this helper: the calling test goes on
// without the click.
void ClickRow(NVTSDeviceListViewController* list, const std::string& identifier)
{
    NVTSDeviceListView* view = list->listView();
    const int row = list->model()->indexOfIdentifier(identifier);
    ASSERT_GE(row, 0) << identifier;
    // The click goes to the viewport, since that is the widget of an item view that receives the
    // mouse and the one visualRect() refers to.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 0)).center());
}

// Stands in for one pass of the event loop. processEvents() does not carry out deleteLater() when
// called from outside a loop, so those deletions are sent by hand: first the ones already waiting,
// then the ones that the queued calls have just asked for.
void NextTurn()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void Screenshot(QWidget* popover, const char* name)
{
    // Has to come before grab(), which would be called on a null pointer if the popover did not
    // open.
    ASSERT_TRUE(popover);
    const QImage shot = popover->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    AppWidgetsTest::saveScreenshot(shot, QString::fromLatin1(name), popover->devicePixelRatioF());
}

}  // namespace

class PopoversTest : public DeviceListFixture {
protected:
    // The base class goes first, because the engine used below comes from it. The application
    // names are set before any test adds a channel, as that saves the configuration to a file.
    void SetUp() override
    {
        DeviceListFixture::SetUp();
        NVTSConfigurationFileManager::SetApplicationNames("Tessaro", "Tessaro", "Tessaro");
        // The three mixers must exist in the engine before a test asks for the mute state of a
        // channel in one of them.
        for (const auto& mix : {kLocal, kStream, kMicFX})
            engine->AddMixer(mix);
        anchorButton = std::make_unique<QPushButton>(QStringLiteral("anchor"));
        anchorButton->move(150, 20);
        anchorButton->show();
        anchor = anchorButton.get();
    }
    // Tells which channel holds a member. The empty string means none does, which the opener test
    // uses to see whether a channel was added.
    std::string GroupOf(const std::string& member)
    {
        auto group = configuration->GetInputGroupWithChildInputID(member).lock();
        return group ? group->GetIdentifier() : std::string();
    }

    // Owns the button; the raw pointer next to it is only a shorter way to pass it to
    // showInPopover().
    std::unique_ptr<QPushButton> anchorButton;
    QPushButton* anchor = nullptr;
};

TEST_F(PopoversTest, AddInputAddsThePickedChannelLastAndSaves)
{
    // A channel that is already configured is not offered, so this one is removed first to have
    // something to add.
    manager->removeInputWithID("Tessaro Music");
    NVTSAddInputViewController controller(manager);
    controller.showInPopover(anchor);
    ASSERT_TRUE(controller.popover());
    EXPECT_TRUE(controller.popover()->isVisible());
    const QFontMetrics metrics(controller.deviceList()->listView()->font());
    // The widest device name plus 80 pixels has to fit, measured in the list's own font so that
    // the check holds for whichever font is in use.
    EXPECT_GE(controller.contentWidget()->minimumWidth(), metrics.horizontalAdvance("Line Interface (Line Interface)") + 80);
    EXPECT_EQ(Rows(*controller.deviceList()->model()).at(1), "Music");
    Screenshot(controller.popover(), "18a-add-input");

    QSignalSpy added(&controller, &NVTSAddInputViewController::didAddInputWithIdentifier);
    // The spy is read right after the click without a further turn, so adding a channel from this
    // list has to happen at once.
    ClickRow(controller.deviceList(), "Tessaro Music");
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0][0].toString(), "Tessaro Music");
    const auto groups = configuration->GetInputGroups();
    EXPECT_EQ(groups.back()->GetIdentifier(), "Tessaro Music");
    // Nothing here asks for saving. The file must exist as a result of the pick alone.
    EXPECT_TRUE(QFileInfo::exists(
        QString::fromStdString(NVTSConfigurationFileManager::sharedManager()->GetPersistentConfigurationFilePath())));

    NVTSAddInputViewController next(manager);
    // Fills the list without showing a popover, which is enough to look at its rows. The channel
    // added above is no longer among them, hence the -1.
    next.updateUI();
    EXPECT_EQ(next.deviceList()->model()->indexOfIdentifier("Tessaro Music"), -1);
    // A configured external-device channel is listed but cannot be picked.
    EXPECT_FALSE(next.deviceList()->model()->flags(next.deviceList()->model()->index(
                     next.deviceList()->model()->indexOfIdentifier("Tessaro Aux 2"), 0)) &
                 Qt::ItemIsSelectable);
    // Calls the method directly, past the list. The refusal must not rest only on the row being
    // unselectable.
    EXPECT_FALSE(next.addInputForIdentifier("Tessaro Aux 2"));
}

TEST_F(PopoversTest, AddInputRefusesApplicationsWithoutTheCaptureComponent)
{
    NVTSAddInputViewController controller(manager);
    // The count before the attempts is the reference for both refusals and for the one success at
    // the end.
    const size_t before = configuration->GetInputGroups().size();
    AppKitSimulation::setOperatingSystemVersion(NSOperatingSystemVersion{13, 0, 0});
    // Both rounds require an authorization that has not been given, so the application is refused
    // whichever version text is set.
    for (const char* installed : {"", "1.0"}) {
        CaptureKitSimulation::ACEState state;
        state.installedVersion = installed;
        state.authorizationRequired = true;
        state.installedVersionAuthorized = false;
        CaptureKitSimulation::setACEState(state);
        EXPECT_FALSE(controller.addInputForIdentifier("com.example.Meet")) << installed;
        EXPECT_EQ(configuration->GetInputGroups().size(), before);
    }
    // The install alerts were queued; with the component in place they show nothing.
    CaptureKitSimulation::setACEState({});
    // Each of the two refusals queued one block. The state is reset before they run, since they
    // look at it only then and show an alert if the component is still missing.
    EXPECT_EQ(DispatchSimulation::drainMainQueue(), 2);
    EXPECT_TRUE(controller.addInputForIdentifier("com.example.Meet"));
    EXPECT_EQ(configuration->GetInputGroups().size(), before + 1);
    // The simulated system version is shared by the whole process and would otherwise carry over
    // to the tests that follow.
    AppKitSimulation::setOperatingSystemVersion(std::nullopt);
}

TEST_F(PopoversTest, InputSettingsRoutingBoxOnlyForMicrophoneAndEffectsChannels)
{
    // The effects channel is created here and inserted at the index equal to the count, which is
    // the end of the list.
    auto sfx = NVTSEngineConfigurationTools::CreatePredefinedInputGroupForIdentifier("Tessaro SFX");
    configuration->insertInputGroup(sfx, configuration->getInputCount());
    const std::string mic = GroupOf(kSolo);
    // Only the first entry spells out the pair type; the other two are converted to it. The music
    // channel is the counterexample for which the box must stay hidden.
    for (const auto& [group, offered] : {std::pair{mic, true}, {std::string("Tessaro SFX"), true},
                                         {std::string("Tessaro Music"), false}}) {
        NVTSInputSettingsViewController controller(manager, manager->GetInputGroupWithID(group).lock());
        controller.updateUI();
        EXPECT_EQ(!controller.customCheckbox()->isHidden(), offered) << group;
    }
    NVTSInputSettingsViewController controller(manager, sfx);
    controller.updateUI();
    EXPECT_TRUE(controller.customCheckbox()->isChecked());
    // Remembers the local mix, because the box may change the effects mix only.
    const bool localBefore = manager->GetInputNodeMutedForMixer("Tessaro SFX", kLocal);
    // The box is ticked while the channel is heard in the effects mix, so unticking it must mute
    // the channel there. The updateUI() that follows reads the state back from the manager and
    // shows that the box did not merely change its own tick.
    QTest::mouseClick(controller.customCheckbox(), Qt::LeftButton);
    EXPECT_TRUE(manager->GetInputNodeMutedForMixer("Tessaro SFX", kMicFX));
    EXPECT_EQ(manager->GetInputNodeMutedForMixer("Tessaro SFX", kLocal), localBefore);
    controller.updateUI();
    EXPECT_FALSE(controller.customCheckbox()->isChecked());
}

TEST_F(PopoversTest, InputSettingsRenamesPerKeystroke)
{
    auto music = manager->GetInputGroupWithID("Tessaro Music").lock();
    NVTSInputSettingsViewController controller(manager, music);
    controller.showInPopover(anchor);
    Screenshot(controller.popover(), "18a-input-settings");
    // The collected diagnostics must not name either view after the popover was shown; the text is
    // printed if they do.
    EXPECT_FALSE(AppWidgetsTest::diagnostics().contains("NVTSInputSettingsView")) << AppWidgetsTest::diagnostics().toStdString();
    EXPECT_FALSE(AppWidgetsTest::diagnostics().contains("NVTSDeviceListView")) << AppWidgetsTest::diagnostics().toStdString();
    QSignalSpy renamed(&controller, &NVTSInputSettingsViewController::displayNameChanged);
    NVTSLineEdit* field = controller.nameTextField();
    // With all text selected the first letter replaces the old name. The field then reads "M",
    // "Mi" and "Mix", which gives the three signals expected below.
    field->selectAll();
    QTest::keyClicks(field, "Mix");
    ASSERT_EQ(renamed.size(), 3);
    EXPECT_EQ(renamed.back()[0].toString(), "Mix");
    EXPECT_EQ(music->GetUserProvidedName(), "Mix");
    field->selectAll();
    // Deleting the selection leaves an empty name, and this is reported and stored like any other.
    // Only updateNameTextField() puts the name that the channel falls back to into the field, so
    // the text is not refilled while the user is still typing.
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(renamed.back()[0].toString(), "");
    EXPECT_EQ(music->GetUserProvidedName(), "");
    controller.updateNameTextField();
    EXPECT_EQ(field->text().toStdString(), music->GetDisplayName());
    EXPECT_EQ(field->placeholderText().toStdString(), music->GetNameByRemovingDuplicateTessaroString());
    // Shown once only.
    NVTSPopoverView* shown = controller.popover();
    // A second call while the popover is open must keep the existing one and not build another on
    // top of it.
    controller.showInPopover(anchor);
    EXPECT_EQ(controller.popover(), shown);
}

TEST_F(PopoversTest, InputSettingsSelectingAnApplicationOfAnotherChannelMovesIt)
{
    auto music = manager->GetInputGroupWithID("Tessaro Music").lock();
    NVTSInputSettingsViewController controller(manager, music);
    controller.showInPopover(anchor);
    // Makes sure that the application starts out in another channel, otherwise the click would
    // prove no move.
    ASSERT_EQ(GroupOf("com.example.Chat"), "Tessaro Game");
    ClickRow(controller.deviceList(), "com.example.Chat");
    EXPECT_EQ(GroupOf("com.example.Chat"), "Tessaro Music");
    // The moved application joins the ticked members above the separator, and the one that is
    // still free stays below it.
    EXPECT_EQ(Rows(*controller.deviceList()->model()), (Lines{"Chat [x]", "Player [x]", "---", "Meet"}));
}

TEST_F(PopoversTest, RemoveInputRunsOnTheNextTurnAlsoWhenThePopoverIsGone)
{
    // Two rounds on two different channels, since the first one is gone after its round. In the
    // second the controller is destroyed between the click and the turn.
    for (bool keepController : {true, false}) {
        const std::string id = keepController ? "Tessaro Music" : "Tessaro Game";
        auto controller = std::make_unique<NVTSInputSettingsViewController>(manager, manager->GetInputGroupWithID(id).lock());
        controller->showInPopover(anchor);
        QTest::mouseClick(controller->removeButton(), Qt::LeftButton);
        // Right after the click the channel must still be there: the click only queues the
        // removal, and NextTurn() carries it out.
        EXPECT_TRUE(manager->GetInputGroupWithID(id).lock()) << id;
        if (!keepController)
            controller.reset();
        NextTurn();
        EXPECT_FALSE(manager->GetInputGroupWithID(id).lock()) << id;
    }
}

TEST_F(PopoversTest, OutputPopoverTitlesHelpAndQueuedChoice)
{
    // The monitor mix has neither help text nor help buttons, while the stream mix has both. The
    // same widgets are looked up by name in each popover, so these names are part of what the test
    // fixes.
    NVTSOutputDeviceSelectionViewController monitor(manager, kLocal, false, nullptr);
    monitor.showInPopover(anchor);
    EXPECT_EQ(monitor.contentWidget()->findChild<QLabel*>("titleLabel")->text(), "MONITOR MIX:");
    EXPECT_TRUE(monitor.contentWidget()->findChild<QLabel*>("textLabel")->isHidden());
    for (auto* button : monitor.contentWidget()->findChildren<NVTSImageButton*>())
        EXPECT_TRUE(button->isHidden());
    Screenshot(monitor.popover(), "18a-output-monitor");

    NVTSOutputDeviceSelectionViewController streamPopover(manager, kStream, false, nullptr);
    streamPopover.showInPopover(anchor);
    EXPECT_EQ(streamPopover.contentWidget()->findChild<QLabel*>("titleLabel")->text(), "ADDITIONAL STREAM OUTPUT:");
    EXPECT_FALSE(streamPopover.contentWidget()->findChild<QLabel*>("textLabel")->isHidden());
    EXPECT_EQ(streamPopover.contentWidget()->findChild<QLabel*>("textLabel")->text(),
              "Select \"Tessaro Stream\" as the audio source in your favorite streaming software.");
    EXPECT_EQ(streamPopover.contentWidget()->findChildren<NVTSImageButton*>().size(), 4);
    for (auto* button : streamPopover.contentWidget()->findChildren<NVTSImageButton*>())
        EXPECT_FALSE(button->isHidden());
    Screenshot(streamPopover.popover(), "18a-output-stream");

    QSignalSpy chosen(&streamPopover, &NVTSOutputDeviceSelectionViewController::deviceSelectionChanged);
    ClickRow(streamPopover.deviceList(), kMini);
    EXPECT_TRUE(chosen.isEmpty());  // queued: the list finishes its click first
    // Delivers the queued choice. Before this turn the spy has to be empty.
    NextTurn();
    int picks = 0;
    // One click can report more than one row, for example the old one being cleared. The fourth
    // argument tells whether a row was switched on, and exactly one report may say so, with the
    // clicked device as its identifier.
    for (const auto& call : chosen)
        if (call[3].toBool()) {
            ++picks;
            EXPECT_EQ(call[1].toString().toStdString(), kMini);
        }
    EXPECT_EQ(picks, 1);
    // A help button closes the popover and leaves the output alone.
    QTest::mouseClick(streamPopover.contentWidget()->findChild<NVTSImageButton*>("buttonOBS"), Qt::LeftButton);
    NextTurn();
    EXPECT_FALSE(streamPopover.popover());
    // Still the earlier output, although another device was picked above. The controller only
    // reports a choice, and applying it is left to whoever opened it.
    EXPECT_EQ(manager->GetSecondaryOutputIDForMixerID(kStream), "speakers");
}

TEST_F(PopoversTest, OpenersShowTheirPopoversAndApplyTheChoice)
{
    auto monitoring = std::make_shared<NVTSMonitoringManager>(manager);
    NVTSOutputSectionView section(manager, monitoring);
    section.resize(900, 112);
    section.show();
    QTest::mouseClick(section.localOutputButton(), Qt::LeftButton);
    ASSERT_TRUE(section.outputPopoverController());
    ClickRow(section.outputPopoverController()->deviceList(), kMini);
    // The turn delivers the queued choice to the section, which applies it to the local mix and
    // lets go of the controller.
    NextTurn();
    EXPECT_FALSE(section.outputPopoverController());
    EXPECT_EQ(manager->GetOutputIDForMixerID(kLocal), kMini);

    NVTSChannelListWidget list(manager);
    list.resize(720, 340);
    list.populate();
    list.show();
    ASSERT_TRUE(list.getAddInputWidget());
    QTest::mouseClick(list.getAddInputWidget()->getAddButton(), Qt::LeftButton);
    ASSERT_TRUE(list.addInputController());
    ASSERT_TRUE(list.addInputController()->popover());
    ClickRow(list.addInputController()->deviceList(), "usb-audio");
    // The channel list drops its controller on this turn too. Only then may addInputController()
    // be null, after it was set while the popover was open.
    NextTurn();
    EXPECT_FALSE(list.addInputController());
    EXPECT_FALSE(GroupOf("usb-audio").empty());
}

// Reads only the static meta-objects, so it needs neither the fixture nor any widget.
TEST(PopoverMetaObjects, SignalsAndSlotsInDeclarationOrder)
{
    struct Entry {
        const QMetaObject* meta;
        std::vector<const char*> signalList;
        std::vector<const char*> slotList;
    };
    // The signatures are in normalised form, without spaces, const or references, because
    // indexOfSignal() and indexOfSlot() look for exactly this text.
    const Entry table[] = {
        {&NVTSAddInputViewController::staticMetaObject, {"didAddInputWithIdentifier(QString)", "popoverClosed()"}, {}},
        {&NVTSDeviceListView::staticMetaObject,
         {"selectionAtIndexChanged(int,QString,QString,bool)"},
         {"processSelectionChanged(QItemSelection,QItemSelection)", "devicePixelRatioUpdated()"}},
        {&NVTSDeviceListViewController::staticMetaObject,
         {"deviceSelectionChanged(int,QString,QString,bool)"},
         {"processSelectionAtIndexChanged(int,QString,QString,bool)"}},
        {&NVTSInputSettingsViewController::staticMetaObject,
         {"popoverClosed()", "displayNameChanged(QString)"},
         {"customCheckboxChecked(bool)"}},
        {&NVTSOutputDeviceSelectionViewController::staticMetaObject,
         {"popoverClosed()", "deviceSelectionChanged(int,QString,QString,bool)"},
         {"thirdPartyAppButtonClicked()"}},
    };
    for (const auto& entry : table) {
        // A name that is not found gives -1. As the comparison is strict and starts at -1, it
        // fails for a missing entry as well as for one that is out of order.
        int previous = -1;
        for (const char* signal : entry.signalList) {
            const int index = entry.meta->indexOfSignal(signal);
            EXPECT_GT(index, previous) << entry.meta->className() << " " << signal;
            previous = index;
        }
        // Slots are compared among themselves, so the count starts again and their position
        // relative to the signals is left open.
        previous = -1;
        for (const char* slot : entry.slotList) {
            const int index = entry.meta->indexOfSlot(slot);
            EXPECT_GT(index, previous) << entry.meta->className() << " " << slot;
            previous = index;
        }
    }
}
