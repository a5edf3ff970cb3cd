// The microphone settings popover over simulated microphones of ours: which controls each model
// and firmware shows, edits reaching the record and the device, persisting, the sections and
// their preference, the hardware feedback and the remove action.
#include "app/popovers/NVTSMicSettingsViewController.h"
#include "app/popovers/Ui_MicSettingsView.h"
#include "app/popovers/tests/MicSettingsTestSupport.h"
#include "app/widgets/NVTSCollapseCheckbox.h"
#include "app/widgets/NVTSPopoverView.h"
#include "portable-core/tests/LogCapture.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <climits>
#include <functional>

namespace {

using namespace MicSettingsTest;
namespace names = NVTSSharedNames;

// The values every control shows, to find out which ones a change moved.
std::vector<int> Snapshot(const Ui_MicSettingsView* ui)
{
    // The order of the values is fixed and callers index into it: five sliders at 0 to 4, nine
    // buttons at 5 to 13, the two popups at 14 and 15. The gain slider has to stay first, because
    // the gain dial test reads slot 0 as the gain and expects slots 1 to 15 to stand still. A
    // failure reported as "control 6" therefore means the Peakveil box.
    std::vector<int> values;
    // The casts give the braced list one element type, without which the range-for cannot deduce
    // it.
    for (const QAbstractSlider* s :
         {(const QAbstractSlider*)ui->sliderGain, (const QAbstractSlider*)ui->sliderVolume,
          (const QAbstractSlider*)ui->sliderDirectMonitorVolume, (const QAbstractSlider*)ui->polarizationSlider,
          (const QAbstractSlider*)ui->sliderLedBrightness})
        values.push_back(s->value());
    for (const QAbstractButton* b :
         {(const QAbstractButton*)ui->lowcutCheckBox, (const QAbstractButton*)ui->peakveilCheckBox,
          (const QAbstractButton*)ui->gainLockCheckBox, (const QAbstractButton*)ui->phantomPowerCheckBox,
          (const QAbstractButton*)ui->lowImpedanceModeCheckBox, (const QAbstractButton*)ui->peakveilIndicatorCheckBox,
          (const QAbstractButton*)ui->xlrLowcutOff, (const QAbstractButton*)ui->xlrLowcut80,
          (const QAbstractButton*)ui->xlrLowcut120})
        values.push_back(b->isChecked() ? 1 : 0);
    values.push_back(ui->ledDirectionPopup->selectedIndex());
    values.push_back(ui->dialFunctionPopup->selectedIndex());
    return values;
}

// Adds to the shared fixture a way to get a filled controller whose popover is not shown. Tests
// that need the popover itself build the controller directly and call showInPopover().
class MicSettings : public Fixture {
protected:
    // The input must come from Channel(), and Activate() is called before this so that the
    // controller finds the channel in the active configuration. The caller owns the controller,
    // and destroying it counts as closing the popover, which can store settings on the device.
    std::unique_ptr<NVTSMicSettingsViewController> Controller(std::shared_ptr<NVTSInputConfiguration> input)
    {
        auto controller = std::make_unique<NVTSMicSettingsViewController>(manager, input);
        controller->updateUI();
        return controller;
    }
};

// ---- which controls show ----

TEST_F(MicSettings, GatingFollowsModelAndFirmware)
{
    // One row is one plugged microphone. The flags are filled by position, so a new column has to
    // be added at the same place here and in each row below.
    struct Case {
        const char* name;
        uint16_t product, firmware;
        bool dial, lowcutBox, radios, peakveil, phantom, general, mute, gainReduction, indicator, save, impedance,
            peakveilIndicator, brightness, directMonitor;
    };
    // Two models appear twice, with firmware values next to each other, to pin the version at
    // which controls appear. For product 110, 0x10F (271) hides the dial popup and 0x110 (272)
    // shows it. For product 125, 0x12F hides the gain reduction colour, the impedance box and the
    // Peakveil indicator, and 0x130 shows all three.
    const Case cases[] = {
        // name            id   fw     dial  box    radio  pkvl   48V    gen    mute   gr     ind    save   imp    pvind  brt    dm
        {"Solo 1.0.f", 110, 0x10F, false, true, false, true, false, false, false, false, false, false, false, false, false, true},
        {"Solo 1.1", 110, 0x110, true, true, false, true, false, false, false, false, false, false, false, false, false, true},
        {"Interface 1.2.f", 125, 0x12F, false, false, true, true, true, true, true, false, true, true, false, false, false, true},
        {"Interface 1.3", 125, 0x130, false, false, true, true, true, true, true, true, true, true, true, true, false, true},
        {"Mini", 152, 0x110, false, false, false, false, false, false, false, false, false, false, false, false, true, false},
        {"Hub", 166, 0x130, false, false, true, true, true, false, false, false, true, false, true, false, false, true},
    };
    // All channels are added before the single Activate(), which makes the finished configuration
    // active. The serial number is built from the size before the push, so the six microphones get
    // different endings, 0 to 5, and stay separate devices.
    std::vector<std::shared_ptr<NVTSInputConfiguration>> inputs;
    for (const Case& c : cases)
        inputs.push_back(Channel(c.product, c.firmware, "SERIAL000000" + std::to_string(inputs.size())));
    Activate();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto controller = Controller(inputs[n++]);
        const Ui_MicSettingsView* ui = controller->form();
        // The view is not shown in this test, so isVisible() would be false for each control.
        // isHidden() reports only whether the control itself was hidden, which is what the gating
        // sets.
        EXPECT_EQ(!ui->dialFunctionPopup->isHidden(), c.dial);
        EXPECT_EQ(!ui->dialFunctionLabel->isHidden(), c.dial);
        EXPECT_EQ(!ui->lowcutCheckBox->isHidden(), c.lowcutBox);
        EXPECT_EQ(!ui->xlrLowcutWidget->isHidden(), c.radios);
        EXPECT_EQ(!ui->xlrLowcutLabel->isHidden(), c.radios);
        EXPECT_EQ(!ui->peakveilCheckBox->isHidden(), c.peakveil);
        EXPECT_EQ(!ui->phantomPowerCheckBox->isHidden(), c.phantom);
        EXPECT_EQ(!ui->xlrGeneralColorButton->isHidden(), c.general);
        EXPECT_EQ(!ui->generalColorLabel->isHidden(), c.general);
        EXPECT_EQ(!ui->xlrMuteColorButton->isHidden(), c.mute);
        EXPECT_EQ(!ui->xlrGainReductionColorButton->isHidden(), c.gainReduction);
        // The colour section has no column of its own: its heading and body show as soon as one of
        // the three colour buttons does. The Hub row has none, so both must be hidden there.
        const bool anyColour = c.general || c.mute || c.gainReduction;
        EXPECT_EQ(!ui->colorsSectionCheckbox->isHidden(), anyColour);
        EXPECT_EQ(!ui->colorsSectionWidget->isHidden(), anyColour);
        EXPECT_EQ(!ui->gainIndicator->isHidden(), c.indicator);
        EXPECT_EQ(!ui->saveSettingsButton->isHidden(), c.save);
        EXPECT_EQ(!ui->lowImpedanceModeCheckBox->isHidden(), c.impedance);
        EXPECT_EQ(!ui->peakveilIndicatorCheckBox->isHidden(), c.peakveilIndicator);
        EXPECT_EQ(!ui->sliderLedBrightness->isHidden(), c.brightness);
        // The caption is checked even where the button is hidden. The Mini row expects the LED
        // brightness caption although its save column is false.
        EXPECT_EQ(ui->saveSettingsButton->text(),
                  c.brightness ? QStringLiteral("Save LED Brightness") : QStringLiteral("Save Settings to Hardware"));
        EXPECT_EQ(!ui->sliderDirectMonitorVolume->isHidden(), c.directMonitor);
        EXPECT_TRUE(ui->polarizationSlider->isHidden()) << "only the pro microphone";
        EXPECT_TRUE(ui->sampleRatePopup->isHidden()) << "never on this system";
        EXPECT_TRUE(ui->firmwareUpdateWidget->isHidden()) << "no shipped image";
        // A dash would mean that no version was read for the plugged microphone.
        EXPECT_NE(controller->firmware(), QStringLiteral("-"));
        EXPECT_TRUE(ui->removeButton->isEnabled());
        EXPECT_TRUE(ui->sliderGain->isEnabled());
        EXPECT_EQ(controller->sectionCheckboxes().size(), 5);
        // The capitals come from the set-up of the controls. A controller that skips the set-up
        // keeps "General", which another test relies on.
        EXPECT_EQ(ui->generalSectionCheckBox->text(), QStringLiteral("GENERAL"));
    }
}

// This model and firmware show all three colour buttons by default, as the gating table has it, so
// two of them must be hidden by the call. The second argument stands for the general colour;
// passing false there keeps that button, and with it the section heading.
TEST_F(MicSettings, OneColourAloneShowsItsSectionWithOneButton)
{
    auto input = Channel(125, 0x130);
    Activate();
    auto controller = Controller(input);
    controller->setColorUIHidden(true, false, true);
    const Ui_MicSettingsView* ui = controller->form();
    EXPECT_FALSE(ui->colorsSectionCheckbox->isHidden());
    EXPECT_FALSE(ui->xlrGeneralColorButton->isHidden());
    EXPECT_TRUE(ui->xlrMuteColorButton->isHidden());
    EXPECT_TRUE(ui->xlrGainReductionColorButton->isHidden());
    EXPECT_TRUE(ui->muteColorLabel->isHidden());
}

// Covers the unplugged state twice, first in the normal mode and then with the light mode
// preference set, where the same missing microphone must not disable the controls.
TEST_F(MicSettings, AnAbsentMicrophoneLeavesOnlyRemoveInputEnabled)
{
    auto input = Channel(125, 0x130);
    Activate();
    IOKitSimulation::unplugMicrophoneWithAudioDevice(microphones.back());
    // The test's own handle on the simulated device is dropped as well, and settle() then lets the
    // removal arrive. The availability check stops the test early if it did not, since the loop
    // below would prove nothing.
    microphones.back().usb.reset();
    settle();
    ASSERT_FALSE(input->GetIsAvailable());
    {
        auto controller = Controller(input);
        QWidget* view = controller->view();
        // isEnabled() also reflects the parents: a child of a disabled widget is disabled too. The
        // remove button can be the one enabled widget in this list only while it sits directly in
        // the view, because a container around it would have to be enabled as well and would fail
        // the comparison.
        for (QWidget* widget : view->findChildren<QWidget*>()) {
            const bool removeOrParent = widget == controller->form()->removeButton;
            EXPECT_EQ(widget->isEnabled(), removeOrParent) << widget->objectName().toStdString();
        }
    }
    // Light mode: nothing disabled, no remove button.
    NVTSPreferences::GetInstance()->SetBool("runningTessaroLight", true);
    // A second controller is built after the preference changed, so that both its construction and
    // its updateUI() run in light mode. TearDown() puts the preference back to false for the next
    // test.
    auto light = std::make_unique<NVTSMicSettingsViewController>(manager, input);
    light->updateUI();
    EXPECT_TRUE(light->form()->removeButton->isHidden());
    EXPECT_TRUE(light->form()->sliderGain->isEnabled());
}

TEST_F(MicSettings, WithoutMicrophoneInputNothingIsSetUp)
{
    // The input carries a settings record but is a plain system device. The record alone must not
    // trigger the set-up: the popup stays without entries and the heading keeps its mixed-case
    // text.
    auto other = std::make_shared<NVTSInputConfiguration>("usb-line-in", "Line In", NVTSEngineItemTypeSystemDevice);
    other->SetMicrophoneSettings(std::make_shared<NVTSMicrophoneSettings>());
    NVTSMicSettingsViewController controller(manager, other);
    EXPECT_TRUE(controller.form()->ledDirectionPopup->count() == 0) << "not set up";
    EXPECT_EQ(controller.form()->generalSectionCheckBox->text(), QStringLiteral("General"));
    // With no input at all the getters answer with fixed values and do not touch a record: INT_MAX
    // for the decibels and 1 for the low cut. Saving reports false.
    NVTSMicSettingsViewController empty(manager, nullptr);
    EXPECT_EQ(empty.gainInDecibels(), INT_MAX);
    EXPECT_EQ(empty.xlrLowcut(), 1);
    EXPECT_FALSE(empty.saveMicrophoneSettings(std::make_shared<NVTSMicrophoneSettings>(), true));
}

// ---- edits ----

TEST_F(MicSettings, EachControlChangesTheRecordOnceAndTheDevice)
{
    // Walks through the controls one after another on a single controller and record, so later
    // steps see what earlier ones left behind. The checks after the table use that end state too.
    auto input = Channel(125, 0x130);
    Activate();
    auto controller = Controller(input);
    Ui_MicSettingsView* ui = controller->form();
    const auto settings = input->GetMicrophoneSettings();
    const std::string id = input->GetIdentifier();
    // A reference into the vector of microphones. Plugging another one with Channel() could move
    // the elements, so none may be added while it is in use.
    PluggedMicrophone& mic = microphones.back();

    // act performs the edit as a user would, or through the colour setter. stored looks at the
    // record afterwards, together with side effects such as the dial function that follows a
    // slider.
    struct Edit {
        const char* what;
        std::function<void()> act;
        std::function<bool()> stored;
        bool device;  // the Interface carries this setting
    };
    // The order matters. The indicator step comes after the Peakveil step because its box is
    // enabled only while Peakveil is on, and click() does nothing on a disabled button. The dial
    // function goes to 1 with the gain and to 2 with the output volume, stays 2 through the polar
    // pattern, and so really changes when the popup step sets it back to 1.
    const std::vector<Edit> edits = {
        {"gain", [&] { Slide(ui->sliderGain, 50); },
         [&] { return settings->mGain == 0.5 && settings->mDialFunction == 1; }, true},
        {"output volume", [&] { Slide(ui->sliderVolume, 40); },
         [&] { return settings->mOutputVolume == 0.4 && settings->mDialFunction == 2; }, true},
        {"polar pattern", [&] { Slide(ui->polarizationSlider, 30); },
         [&] { return settings->mPolarization == 0.3 && settings->mDialFunction == 2; }, false},
        {"low cut 120", [&] { ui->xlrLowcut120->click(); }, [&] { return settings->mXLRLowCutType == 2; }, true},
        {"Peakveil", [&] { ui->peakveilCheckBox->click(); }, [&] { return settings->mPeakveil; }, true},
        {"indicator", [&] { ui->peakveilIndicatorCheckBox->click(); }, [&] { return settings->mGainReductionLED; },
         true},
        {"gain lock", [&] { ui->gainLockCheckBox->click(); }, [&] { return settings->mGainLock; }, true},
        {"phantom", [&] { ui->phantomPowerCheckBox->click(); }, [&] { return settings->mPhantomPower; }, true},
        {"impedance", [&] { ui->lowImpedanceModeCheckBox->click(); },
         [&] { return settings->mHeadphoneLowImpedance; }, true},
        {"dial function",
         [&] {
             Q_EMIT ui->dialFunctionPopup->activated(0);
             // The posted events are sent at once, so that a handler that was queued has run
             // before the record and the journal are checked.
             QCoreApplication::sendPostedEvents();
         },
         [&] { return settings->mDialFunction == 1; }, false},
        {"LED direction",
         [&] {
             // Entry 1 of the popup stands for the flipped direction, which the record holds as a
             // bool.
             Q_EMIT ui->ledDirectionPopup->activated(1);
             QCoreApplication::sendPostedEvents();
         },
         [&] { return settings->mLedFlipped; }, false},
        {"brightness", [&] { Slide(ui->sliderLedBrightness, 200); }, [&] { return settings->mLedBrightness == 200; },
         false},
        {"general colour", [&] { controller->setXLRGeneralColor(QColor(1, 2, 3)); },
         [&] { return settings->mGeneralColor == NVTSMicrophoneColor{1, 2, 3}; }, true},
        {"mute colour", [&] { controller->setXLRMuteColor(QColor(4, 5, 6)); },
         [&] { return settings->mMuteColor == NVTSMicrophoneColor{4, 5, 6}; }, true},
        {"gain reduction colour", [&] { controller->setXlrGainReductionColor(QColor(7, 8, 9)); },
         [&] { return settings->mGainReductionColor == NVTSMicrophoneColor{7, 8, 9}; }, true},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        journal.clear();
        // A copy of the device's settings before the edit. For rows with device false the record
        // changes and the writer is called, yet this copy must still match afterwards.
        const auto before = mic.usb->settings(false);
        edit.act();
        EXPECT_TRUE(edit.stored());
        // Comparing the whole journal catches both a missing write and a second one. A slider is
        // pressed, moved and released in its step, and those three calls together may cause one
        // write only.
        EXPECT_EQ(journal, Journal{"write " + id}) << "one hand-over";
        EXPECT_EQ(mic.usb->settings(false) != before, edit.device);
        // This compares pointers: the manager must still hold the very record that was edited. Had
        // the controller replaced it with a changed copy, the stored checks of later rows would
        // look at an outdated object.
        EXPECT_EQ(manager->getInputWithID(id).lock()->GetMicrophoneSettings(), settings) << "in place";
    }
    EXPECT_TRUE(controller->settingsChanged());

    // The mic/PC mix is reported, not stored.
    QSignalSpy mix(controller.get(), &NVTSMicSettingsViewController::directMonitorVolumeSliderChanged);
    // The slider moves and the signal carries its raw value, 70, but neither the record nor the
    // writer takes part, so the journal has to stay empty.
    journal.clear();
    Slide(ui->sliderDirectMonitorVolume, 70);
    ASSERT_EQ(mix.count(), 1);
    EXPECT_EQ(mix.at(0).at(0).toInt(), 70);
    EXPECT_TRUE(journal.empty());

    // Values put there by the program call no handler.
    journal.clear();
    // The record is changed behind the controller's back and then shown. If moving the slider or
    // unticking the box from updateUI() ran the edit handlers, a write would land in the journal.
    settings->mGain = 0.9;
    settings->mPeakveil = false;
    controller->updateUI();
    EXPECT_TRUE(journal.empty());
    // The indicator was switched on by its own step above. Turning Peakveil off only disables the
    // box, so its tick is there again when Peakveil comes back.
    EXPECT_FALSE(ui->peakveilIndicatorCheckBox->isEnabled()) << "follows Peakveil";
    EXPECT_TRUE(ui->peakveilIndicatorCheckBox->isChecked()) << "its state is kept";

    // A colour button changes no colour itself. It announces which colour is meant, and the new
    // value comes in later through the matching setter.
    QSignalSpy colours(controller.get(), &NVTSMicSettingsViewController::ledColorButtonClicked);
    ui->xlrMuteColorButton->click();
    ui->xlrGainReductionColorButton->click();
    ASSERT_EQ(colours.count(), 2);
    EXPECT_EQ(colours.at(0).at(0).value<NVTSMicLEDColorType>(), MuteColor);
    EXPECT_EQ(colours.at(1).at(0).value<NVTSMicLEDColorType>(), GainReductionColor);
}

TEST_F(MicSettings, ConversionsLowCutAndColourDefaults)
{
    auto input = Channel(125, 0x130);
    Activate();
    auto controller = Controller(input);
    const auto settings = input->GetMicrophoneSettings();
    // Stored gains are fractions, shown ones whole percent. 0.125 is 12.5 and rounds up to 13,
    // 0.0049 is 0.49 and rounds down to 0, and 1.7 would be 170 but is held at 100.
    const std::pair<double, int> read[] = {{0.125, 13}, {0.0049, 0}, {1.7, 100}, {0.5, 50}};
    for (const auto& [stored, shown] : read) {
        settings->mGain = stored;
        EXPECT_EQ(controller->gain(), shown) << stored;
        // The slider is refreshed from the same record, so that the getter and the control cannot
        // drift apart in rounding or limits.
        controller->updateGainSlider();
        EXPECT_EQ(controller->form()->sliderGain->value(), shown);
    }
    // The limit holds on the way in as well: 150 percent is stored as 1.0, not as 1.5.
    controller->setGain(150);
    EXPECT_EQ(settings->mGain, 1.0);

    settings->mXLRLowCutType = 1;
    // The valid types are 0, 1 and 2, so 3 and -1 are the nearest values outside. Both must leave
    // the earlier 1 in the record, write nothing to the device and name the refused value in the
    // log.
    for (int bad : {3, -1}) {
        // A new capture in each round, so the message found belongs to this value and not to the
        // one before.
        LogCapture log;
        journal.clear();
        controller->setXLRLowcut(bad);
        EXPECT_EQ(settings->mXLRLowCutType, 1);
        EXPECT_TRUE(journal.empty());
        EXPECT_TRUE(log.contains("Invalid XLR lowcut type " + std::to_string(bad)));
    }
    controller->setXLRLowcut(0);
    EXPECT_EQ(settings->mXLRLowCutType, 0);
    // A record can hold a type outside the range when it did not pass through the setter. The
    // radio buttons then show no choice at all instead of a wrong one.
    settings->mXLRLowCutType = 7;
    controller->updateXLRLowcutRadioButtons();
    EXPECT_FALSE(controller->form()->xlrLowcutOff->isChecked() || controller->form()->xlrLowcut80->isChecked() ||
                 controller->form()->xlrLowcut120->isChecked());

    // A component of 256 is just above the valid 0 to 255 and marks the whole colour as unusable.
    // The getters then give their defaults: red for mute, white for the other two.
    settings->mGeneralColor = {256, 0, 0};
    settings->mMuteColor = {256, 0, 0};
    settings->mGainReductionColor = {256, 0, 0};
    EXPECT_EQ(controller->xlrGeneralColor(), QColor(Qt::white));
    EXPECT_EQ(controller->xlrMuteColor(), QColor(Qt::red));
    EXPECT_EQ(controller->xlrGainReductionColor(), QColor(Qt::white));
    // 255 is the highest valid component, so this colour must come back unchanged and not as the
    // default.
    settings->mGeneralColor = {255, 0, 0};
    EXPECT_EQ(controller->xlrGeneralColor(), QColor(255, 0, 0));
    journal.clear();
    // A default-constructed QColor is invalid. It must be dropped before it reaches the record or
    // the writer.
    controller->setXLRGeneralColor(QColor());
    EXPECT_TRUE(journal.empty()) << "an invalid colour is ignored";

    // The popup's first entry is stored as 1, so record values are not list indexes. The 3 used
    // here selects the first entry, index 0.
    settings->mDialFunction = 3;
    controller->updateDialFunctionPopup();
    EXPECT_EQ(controller->form()->dialFunctionPopup->selectedIndex(), 0);
}

// ---- persisting ----

TEST_F(MicSettings, ClosingPersistsOnlyWhereStoringMakesNoArtefacts)
{
    // Both microphones are plugged before the references are taken, because adding the second
    // could move the first inside the vector.
    auto mini = Channel(152, 0x110, "MINI000000001");
    auto xlr = Channel(125, 0x130, "XLR0000000001");
    Activate();
    PluggedMicrophone& miniMic = microphones[0];
    PluggedMicrophone& xlrMic = microphones[1];
    // Stored() searches the recorded requests, so whatever plugging and activation sent has to be
    // cleared first.
    miniMic.usb->clearRequests();
    xlrMic.usb->clearRequests();

    // A rename alone persists nothing.
    {
        // The inner blocks matter: leaving one destroys the controller, and this is the closing
        // under test. Checks placed after a block see what closing did.
        auto controller = Controller(mini);
        QSignalSpy renamed(controller.get(), &NVTSMicSettingsViewController::displayNameChanged);
        controller->form()->nameTextField->clear();
        QTest::keyClicks(controller->form()->nameTextField, "Desk");
        // One signal for each typed letter makes four for "Desk". Emptying the field from the
        // program does not count, because only typing is reported.
        ASSERT_EQ(renamed.count(), 4);
        EXPECT_EQ(renamed.last().at(0).toString(), QStringLiteral("Desk"));
        EXPECT_FALSE(controller->settingsChanged());
    }
    EXPECT_EQ(mini->GetDisplayName(), "Desk");
    EXPECT_FALSE(Stored(miniMic));

    miniMic.usb->clearRequests();
    journal.clear();
    {
        auto controller = Controller(mini);
        Slide(controller->form()->sliderLedBrightness, 120);
    }
    // The first write comes from the slider. The second write and the store come from closing,
    // which hands the settings over once more before it asks the device to keep them.
    EXPECT_EQ(journal, (Journal{"write " + mini->GetIdentifier(), "write " + mini->GetIdentifier(),
                                "store " + mini->GetIdentifier()}));
    EXPECT_TRUE(Stored(miniMic));

    journal.clear();
    {
        auto controller = Controller(xlr);
        Slide(controller->form()->sliderGain, 30);
    }
    // The same sequence on the other model gives the slider's write alone: closing adds neither a
    // second write nor a store.
    EXPECT_EQ(journal, Journal{"write " + xlr->GetIdentifier()});
    EXPECT_FALSE(Stored(xlrMic)) << "storing makes the Interface click";

    // The button stores, also without an edit.
    journal.clear();
    xlrMic.usb->clearRequests();
    {
        auto controller = Controller(xlr);
        ASSERT_FALSE(controller->form()->saveSettingsButton->isHidden());
        // The click writes and stores although nothing was edited, so the button does not depend
        // on settingsChanged(). The journal is compared after the block ends, which also shows
        // that closing adds nothing.
        controller->form()->saveSettingsButton->click();
        EXPECT_FALSE(controller->settingsChanged());
    }
    EXPECT_EQ(journal, (Journal{"write " + xlr->GetIdentifier(), "store " + xlr->GetIdentifier()}));
    EXPECT_TRUE(Stored(xlrMic));
}

// ---- sections ----

class MicSections : public MicSettings {
protected:
    // Reads the settings file with a separate script, so that the check rests on what reached the
    // disk and not on values that QSettings keeps in memory. It tells whether all five section
    // names are stored, but not whether each one is open or closed.
    bool PreferenceHoldsAllSections()
    {
        const QString file = QSettings(QSettings::UserScope, "Norvane Systems GmbH", "Tessaro").fileName();
        // Objects for the same organisation and application share their unsaved values within the
        // process, so this sync() also writes out what the preferences class has set.
        QSettings(QSettings::UserScope, "Norvane Systems GmbH", "Tessaro").sync();
        // The script undoes the escapes of the settings format to get the raw bytes back: "\0"
        // becomes byte 0, "\x1f" becomes 31, other characters stay as they are. It then looks for
        // each name in big-endian UTF-16, where "g" is a zero byte followed by the letter. If the
        // key is missing, the script ends with an error and prints no "True".
        QProcess python;
        // The map is stored as a serialised variant: its names are UTF-16 strings inside it.
        python.start("python3",
                     {"-c",
                      "import configparser,sys\n"
                      "c=configparser.RawConfigParser(strict=False); c.optionxform=str; c.read(sys.argv[1])\n"
                      "v=[c[s][k] for s in c.sections() for k in c[s] if k=='microphoneSectionSettings'][0]\n"
                      "t=v[len('@Variant('):-1]; b=bytearray(); i=0\n"
                      "m={'0':0,'a':7,'b':8,'t':9,'n':10,'v':11,'f':12,'r':13}\n"
                      "while i<len(t):\n"
                      " if t[i]!='\\\\': b.append(ord(t[i])); i+=1; continue\n"
                      " if t[i+1]!='x': b.append(m.get(t[i+1],ord(t[i+1]))); i+=2; continue\n"
                      " j=i+2\n"
                      " while j<len(t) and t[j] in '0123456789abcdefABCDEF': j+=1\n"
                      " b.append(int(t[i+2:j],16)&255); i=j\n"
                      "b=bytes(b)\n"
                      "names=['general','input','audioJack','audioEnhancements','colorSettings']\n"
                      "print(all(n.encode('utf-16-be') in b for n in names))",
                      file});
        EXPECT_TRUE(python.waitForFinished(20000));
        const QByteArray out = python.readAllStandardOutput().trimmed();
        // The script's error output is attached to the failure, so a missing key can be told apart
        // from a missing name.
        EXPECT_EQ(out, "True") << python.readAllStandardError().toStdString();
        return out == "True";
    }
};

TEST_F(MicSections, DefaultsStoredStateAndGating)
{
    auto xlr = Channel(125, 0x130, "XLR0000000001");
    auto solo = Channel(110, 0x110, "SOLO000000001");
    Activate();
    // The popover needs a visible window to hang on; the last part of the test shows what happens
    // with a hidden one.
    QWidget window;
    window.resize(300, 100);
    window.show();
    {
        NVTSMicSettingsViewController controller(manager, xlr);
        controller.showInPopover(&window);
        ASSERT_TRUE(controller.popover());
        // SetUp() removed the stored preference, so these are the defaults: the first two sections
        // open, the other three closed. Each box and the view it controls have to agree.
        const std::vector<bool> open = {true, true, false, false, false};
        for (int i = 0; i < 5; ++i) {
            const auto* box = controller.sectionCheckboxes()[i];
            EXPECT_EQ(box->isChecked(), open[i]) << box->sectionName.toStdString();
            EXPECT_EQ(!box->sectionView->isHidden(), open[i]);
        }
        controller.form()->generalSectionCheckBox->click();  // closed by the user
        // Checked while the controller still exists, so a single click must already have stored
        // the full set of sections and not just the one that changed.
        EXPECT_TRUE(PreferenceHoldsAllSections());
    }
    {
        // A new controller for the same microphone starts from the stored state: the closed
        // section stays closed, and the untouched one is still open.
        NVTSMicSettingsViewController controller(manager, xlr);
        controller.showInPopover(&window);
        EXPECT_FALSE(controller.form()->generalSectionCheckBox->isChecked());
        EXPECT_TRUE(controller.form()->generalSectionWidget->isHidden());
        EXPECT_TRUE(controller.form()->inputSectionCheckBox->isChecked());
    }
    // A section the model does not have stays hidden even when stored open.
    NVTSPreferences::GetInstance()->SetMicSectionSettings({{"colorSettings", true}});
    // The map set above holds a single entry and replaces the earlier one. The general section,
    // stored as closed before, is now missing from it and falls back to open.
    NVTSMicSettingsViewController controller(manager, solo);
    controller.showInPopover(&window);
    EXPECT_TRUE(controller.form()->colorsSectionCheckbox->isHidden());
    EXPECT_TRUE(controller.form()->colorsSectionWidget->isHidden());
    EXPECT_TRUE(controller.form()->generalSectionCheckBox->isChecked()) << "not stored: its default";

    QSignalSpy closed(&controller, &NVTSMicSettingsViewController::popoverClosed);
    controller.popover()->close();
    EXPECT_EQ(closed.count(), 1);

    // A hidden anchor window: nothing shown, the owner may clean up.
    QWidget hidden;
    NVTSMicSettingsViewController refused(manager, solo);
    // The spy must be connected before the call, because the signal is sent from within
    // showInPopover(). An owner that waits for popoverClosed to delete the controller gets it even
    // though no popover was made.
    QSignalSpy refusedClosed(&refused, &NVTSMicSettingsViewController::popoverClosed);
    refused.showInPopover(&hidden);
    EXPECT_EQ(refusedClosed.count(), 1);
    EXPECT_EQ(refused.popover(), nullptr);
}

// ---- hardware feedback ----

class HardwareObserver : public NVTSConfigurationObserverInterface {
public:
    // Passes a change on only when it belongs to the microphone the controller shows. The pointer
    // is not owned, so it has to be null whenever no controller is alive.
    void hardwareDidChangeValueForUSBSetting(const std::string& id, const std::string& key) override
    {
        if (controller && id == controller->input()->GetIdentifier())
            controller->hardwareDidChangeForKey(key);
    }
    NVTSMicSettingsViewController* controller = nullptr;
};

TEST_F(MicSettings, TurningTheGainOnTheDeviceMovesExactlyTheGainSlider)
{
    // Runs the whole way back from the device: the polled change goes from the reader to the
    // forwarder, deliver() hands it to the manager, the manager tells the observer, and the
    // observer calls the controller.
    auto input = Channel(125, 0x130, "XLR0000000001");
    Activate();
    auto observer = std::make_shared<HardwareObserver>();
    manager->addConfigurationObserver(observer);
    auto controller = Controller(input);
    observer->controller = controller.get();
    reader->addObserver(forwarder);
    reader->StartPolling();
    clock.waitForCycles(1);
    // The first poll reports each key and can move many controls. It is delivered before the
    // snapshot, so that the comparison below sees the dial's change alone.
    forwarder->deliver(*manager);  // the first report: every key
    const auto before = Snapshot(controller->form());

    microphones.back().usb->setLiveByte(1, 0x25);  // the gain dial turned
    // One more poll on the driven clock picks up the new byte. Nothing reaches the controls until
    // deliver() is called.
    clock.runCycle();
    forwarder->deliver(*manager);
    const auto after = Snapshot(controller->form());
    ASSERT_EQ(before.size(), after.size());
    EXPECT_NE(after[0], before[0]) << "the gain slider moved";
    // Starts at 1 because slot 0 is the gain slider, the one control that has to differ.
    for (size_t i = 1; i < after.size(); ++i)
        EXPECT_EQ(after[i], before[i]) << "control " << i;
    EXPECT_EQ(after[0], controller->gain());

    // Unhandled keys change nothing and are logged; the flash flag gates the save button.
    LogCapture log;
    // The key is passed straight to the controller, without device or reader. The capture was set
    // up just before, so the message comes from this call.
    controller->hardwareDidChangeForKey(names::kMicrophoneMute);
    EXPECT_EQ(Snapshot(controller->form()), after);
    EXPECT_TRUE(log.contains("hardware did change for unhandled key: Microphone Mute"));
    // The key says only what changed; the new value is taken from the record. The flag must
    // therefore be set before the call, here and when it is cleared again.
    input->GetMicrophoneSettings()->mFirmwareIsWritingFlash = true;
    controller->hardwareDidChangeForKey(names::kFirmwareIsWritingFlash);
    EXPECT_FALSE(controller->form()->saveSettingsButton->isEnabled());
    input->GetMicrophoneSettings()->mFirmwareIsWritingFlash = false;
    controller->hardwareDidChangeForKey(names::kFirmwareIsWritingFlash);
    EXPECT_TRUE(controller->form()->saveSettingsButton->isEnabled());
    // The observer is registered with the manager, while the controller ends with this function.
    // Clearing the pointer keeps a late change from reaching a destroyed controller.
    observer->controller = nullptr;
}

// ---- firmware row and removal ----

TEST_F(MicSettings, ControlShowsTheUpdateButtonAndAsksForAFile)
{
    auto input = Channel(110, 0x110, "SOLO000000001");
    Activate();
    QWidget window;
    window.show();
    // The key goes through the window handle so that the application's own modifier state changes,
    // which a key event sent to a widget would not do. It has to be down before Controller() runs,
    // since updateUI() decides there whether the row shows.
    QTest::keyPress(window.windowHandle(), Qt::Key_Control, Qt::ControlModifier);
    auto controller = Controller(input);
    EXPECT_FALSE(controller->form()->firmwareUpdateWidget->isHidden());
    EXPECT_TRUE(controller->form()->labelLatestFirmware->text().isEmpty());
    QSignalSpy update(controller.get(), &NVTSMicSettingsViewController::updateFirmwareClicked);
    // Clicked while Control is still held and released only afterwards. The second argument of the
    // signal is then true, the request to ask for a file.
    controller->form()->buttonUpdateFirmware->click();
    QTest::keyRelease(window.windowHandle(), Qt::Key_Control, Qt::NoModifier);
    ASSERT_EQ(update.count(), 1);
    EXPECT_EQ(update.at(0).at(1).toBool(), true);
    // With the key released, the next refresh hides the row again, so the state of the key is read
    // on each update and not remembered.
    controller->updateUI();
    EXPECT_TRUE(controller->form()->firmwareUpdateWidget->isHidden());

    std::vector<unsigned int> rates;
    // The answer is false, yet the list is still filled, with 48000 as its one rate. Callers
    // cannot take an empty list as the sign that the rate is fixed.
    EXPECT_FALSE(controller->microphoneSupportsSampleRateChange(&rates));
    EXPECT_EQ(rates, std::vector<unsigned int>{48000});
}

TEST_F(MicSettings, RemoveInputRemovesTheChannelOnTheNextTurn)
{
    auto input = Channel(110, 0x110, "SOLO000000001");
    Activate();
    ASSERT_EQ(manager->getInputCount(), 1u);
    auto controller = Controller(input);
    controller->form()->removeButton->click();
    EXPECT_EQ(manager->getInputCount(), 1u) << "not yet";
    // The removal is already queued at this point. It must not need the controller any more,
    // because the popover can be gone before the event loop gets to it.
    controller.reset();  // the controller is gone before the turn
    // Stops as soon as the channel is gone and after five turns at the latest, so a removal that
    // does not come fails the check below and does not hang the test.
    for (int i = 0; i < 5 && manager->getInputCount() != 0; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(manager->getInputCount(), 0u);
}

}  // namespace
