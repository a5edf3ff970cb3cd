// The output section over the real configuration manager and monitoring manager: listen
// buttons, mutes and the manual-mute record, device titles and icons, volume events, and
// screenshots (build/screenshots/17c-output-section*.png).
#include "app/controller/NVTSMonitoringManager.h"
#include "app/views/NVTSOutputSectionView.h"
#include "app/widgets/NVTSIconAndTextButton.h"
#include "app/widgets/NVTSImageButton.h"
#include "app/widgets/NVTSInputIconButton.h"
#include "app/widgets/NVTSMuteVolumeButton.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "config-manager/tests/ManagerTestSupport.h"
#include "mixer-config/file/NVTSConfigurationFileManager.h"
#include "style/StyleCore.h"
#include "style/widgets/Slider.h"

#include <QFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Unlike the ID, the name is what the section shows in its titles, so the two are given
// separately.
std::shared_ptr<NVTSSystemOutputDevice> Device(const std::string& id, const std::string& name, bool isDefault = false)
{
    return std::make_shared<NVTSSystemOutputDevice>(id, name, NVTSEngineItemTypeSystemDevice, isDefault,
                                                    NVTSAudioOutputTerminalTypeHeadphones, "");
}

// Passes the output events on as the mixer view does: the hub's order, monitoring first.
class Owner : public NVTSConfigurationObserverInterface {
public:
    // Both pointers are set by the fixture and not owned. The monitoring manager is used without a
    // null check, so it must be set before this observer is registered. The section may be null,
    // because it is built only on first use.
    NVTSMonitoringManager* monitoring = nullptr;
    NVTSOutputSectionView* section = nullptr;
    void didChangeMixerToOutputWithID(const std::string& mixerID, const std::string& outputID) override
    {
        // With the monitoring manager served first, it has already reacted to the new device by
        // the time the section handles the same event.
        monitoring->didChangeMixerToOutputWithID(mixerID, outputID);
        if (section)
            section->didChangeMixerToOutputWithID(mixerID, outputID);
    }
    void didSetOutputNodeMutedForMixer(const std::string& mixerID, bool muted) override
    {
        monitoring->didSetOutputNodeMutedForMixer(mixerID, muted);
        if (section)
            section->didSetOutputNodeMutedForMixer(mixerID, muted);
    }
    void didChangeVolumeForOutputWithID(const std::string& mixerID, const std::string& outputID, double volume) override
    {
        if (section)
            section->didChangeVolumeForOutputWithID(mixerID, outputID, volume);
    }
    void didSetMonitorIdentifierForMixer(const std::string& mixerID, const std::string& monitorID) override
    {
        if (section)
            section->didSetMonitorIdentifierForMixer(mixerID, monitorID);
    }
};

class OutputSectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before anything that could build a widget; the section itself is made later, by
        // the first call of Section().
        AppWidgetsTest::start();
        manager->GetSystemDeviceManager()->SetAvailableDevices(
            {}, {Device("speakers", "Desk Speakers"), Device("phones", "Studio Phones"), Device("loop", "Loop"),
                 Device("fx", "Effects"), Device("default@@SystemDefaultDevice@@", "Desk Speakers", true)});
        local = AddOutput(*configuration, "speakers", kLocal);
        local->SetName("Desk Speakers");
        stream = AddOutput(*configuration, "loop", kStream);
        stream->SetName("Loop");
        microphoneFX = AddOutput(*configuration, "fx", kMicFX);
        for (const auto& mix : {kLocal, kStream, kMicFX})
            engine->AddMixer(mix);
        // Has to precede the registration below, since the observer dereferences this pointer on
        // its first output or mute event.
        owner->monitoring = monitoring.get();
        manager->addConfigurationObserver(owner);
    }
    // The section is the last member and so the first to be destroyed, while the manager and the
    // observer still exist. Clearing the pointer keeps a late event from reaching a deleted
    // widget.
    void TearDown() override { owner->section = nullptr; }

    // Builds the section on first use, so a test can change the outputs before the section reads
    // them. It also connects the section to the observer; until then events go to the monitoring
    // manager alone.
    NVTSOutputSectionView& Section()
    {
        if (!section) {
            section = std::make_unique<NVTSOutputSectionView>(manager, monitoring);
            section->resize(900, 112);
            owner->section = section.get();
        }
        return *section;
    }
    template <class T>
    T* Child(const char* name)
    {
        // Null results when no child has this object name or when its type is not T. The name is
        // printed because many lookups share this helper.
        T* child = Section().findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(child) << name;
        return child;
    }
    QColor Background(const char* button)
    {
        // A button without this property gives an invalid colour, which the listen tests read as
        // "not selected".
        return Child<NVTSImageButton>(button)->property("nqss-var-background_color").value<QColor>();
    }
    QString Title(const char* button) { return Child<NVTSIconAndTextButton>(button)->text(); }

    Journal journal;
    std::shared_ptr<FakeAudioEngine> engine = std::make_shared<FakeAudioEngine>(journal);
    std::shared_ptr<NVTSEngineConfigurationManager> manager = std::make_shared<NVTSEngineConfigurationManager>(engine);
    std::shared_ptr<NVTSEngineConfiguration> configuration = manager->GetActiveConfiguration();
    std::shared_ptr<NVTSMonitoringManager> monitoring = std::make_shared<NVTSMonitoringManager>(manager);
    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    std::shared_ptr<NVTSOutputConfiguration> local, stream, microphoneFX;
    std::unique_ptr<NVTSOutputSectionView> section;
};

// Follows monitoring from the monitor mix to the stream mix and back, checking at each step the
// manager's answer, the mutes and the button colours together.
TEST_F(OutputSectionTest, ListenButtonsMoveMonitoring)
{
    const QColor selected =
        NQUStyleCore::instance()->variableColor(QStringLiteral("SELECTED_BUTTON_BACKGROUND_COLOR"));
    // An unselected button also reports an invalid colour. If the style variable were missing,
    // both states would compare equal and the checks below would prove nothing, so the test stops
    // here.
    ASSERT_TRUE(selected.isValid());
    EXPECT_EQ(Background("localMonitorButton"), selected);
    EXPECT_FALSE(Background("streamMonitorButton").isValid());

    // The heard mix's button changes nothing.
    journal.clear();
    QTest::mouseClick(Child<NVTSImageButton>("localMonitorButton"), Qt::LeftButton);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(monitoring->getMonitoredMixerID(), kLocal);

    // The other moves monitoring to the stream mix and recolours both.
    QTest::mouseClick(Child<NVTSImageButton>("streamMonitorButton"), Qt::LeftButton);
    EXPECT_EQ(monitoring->getMonitoredMixerID(), kStream);
    EXPECT_EQ(manager->GetMonitorDeviceIDForMixerID(kStream), "speakers");
    EXPECT_TRUE(local->mMuted);
    EXPECT_EQ(Background("streamMonitorButton"), selected);
    EXPECT_FALSE(Background("localMonitorButton").isValid());
    // The automatic mute of the monitor mix shows on its button.
    EXPECT_TRUE(Child<NVTSMuteVolumeButton>("localMuteButton")->isChecked());

    QTest::mouseClick(Child<NVTSImageButton>("localMonitorButton"), Qt::LeftButton);
    EXPECT_EQ(monitoring->getMonitoredMixerID(), kLocal);
    // No manual mute was recorded, so returning to the monitor mix lifts the mute that the switch
    // had set.
    EXPECT_FALSE(local->mMuted);
    EXPECT_EQ(Background("localMonitorButton"), selected);
}

TEST_F(OutputSectionTest, MuteButtonsAndTheManualMuteRecord)
{
    // The two rows behave differently on unmute: the stream row writes its slider value to the
    // output, the local row leaves the output volume as it is. The test gives slider and output
    // different values each time, so that the difference can be seen.
    auto* streamMute = Child<NVTSMuteVolumeButton>("streamMuteButton");
    auto* streamSlider = Child<NQUSlider>("streamVolumeSlider");
    auto* localMute = Child<NVTSMuteVolumeButton>("localMuteButton");

    // Unmuting the stream mix re-applies the slider's value as the output volume.
    streamMute->click();
    EXPECT_TRUE(stream->mMuted);
    EXPECT_TRUE(monitoring->GetMixerIsManuallyMuted(kStream));
    streamSlider->setValue(40);  // moved by code: nothing written
    EXPECT_DOUBLE_EQ(stream->mVolume, 1.0);
    journal.clear();
    // The slider stands at 40 while the output is still at 1.0. Unmuting writes 40 / 100 = 0.4,
    // and the volume has to be the last thing noted in the journal.
    streamMute->click();
    EXPECT_FALSE(stream->mMuted);
    EXPECT_DOUBLE_EQ(stream->mVolume, 0.4);
    EXPECT_EQ(journal.back(), "output volume " + kStream + " 0.400000");
    EXPECT_FALSE(monitoring->GetMixerIsManuallyMuted(kStream));

    // While the stream mix is heard, the monitor mix is muted automatically. Muting it by hand
    // is recorded all the same, so switching back leaves it muted.
    monitoring->enableMonitoringForMixerID(kStream);
    ASSERT_TRUE(localMute->isChecked());
    localMute->click();  // unmute: only unmutes, the slider's volume is not re-applied
    EXPECT_FALSE(local->mMuted);
    // Written straight to the output, so no event moves the slider. With the output at 0.7 and the
    // slider at 20, a volume re-applied on unmute would show up as 0.2.
    local->mVolume = 0.7;
    Child<NQUSlider>("localVolumeSlider")->setValue(20);
    localMute->click();  // mute by hand
    EXPECT_TRUE(local->mMuted);
    EXPECT_TRUE(monitoring->GetMixerIsManuallyMuted(kLocal));
    localMute->click();
    EXPECT_FALSE(local->mMuted);
    EXPECT_DOUBLE_EQ(local->mVolume, 0.7);
    EXPECT_FALSE(monitoring->GetMixerIsManuallyMuted(kLocal));
    // Muted by hand once more, so that the record exists when the listen button switches back.
    // Without it the switch would unmute the monitor mix.
    localMute->click();
    QTest::mouseClick(Child<NVTSImageButton>("localMonitorButton"), Qt::LeftButton);
    EXPECT_EQ(monitoring->getMonitoredMixerID(), kLocal);
    EXPECT_TRUE(local->mMuted);
    EXPECT_TRUE(localMute->isChecked());
}

TEST_F(OutputSectionTest, DeviceTitlesAndIcons)
{
    EXPECT_EQ(Title("localOutputButton"), "Desk Speakers");
    // The stream mix already plays to "loop", but this button stands for its secondary output, and
    // none has been chosen yet.
    EXPECT_EQ(Title("streamOutputButton"), "Add Additional Output");
    EXPECT_FALSE(Child<NVTSInputIconButton>("localDeviceIconButton")->drawIconOnly());
    EXPECT_EQ(Child<QWidget>("monitorDeviceLayout")->toolTip(), "Open settings");

    // An additional stream output: its name, kept on the output; the choice is saved.
    NVTSConfigurationFileManager::SetApplicationNames("Tessaro", "Tessaro", "Tessaro");
    // The path is asked for only after the application names are set. An old file is then removed,
    // so finding one later shows that this test's choice was saved.
    const QString file =
        QString::fromStdString(NVTSConfigurationFileManager::sharedManager()->GetPersistentConfigurationFilePath());
    QFile::remove(file);
    // The last argument tells whether the entry was chosen. With false the title stays as it was;
    // with true the same device becomes the secondary output.
    Section().changeStreamOutputDevice(1, "phones", "Studio Phones", false);
    EXPECT_EQ(Title("streamOutputButton"), "Add Additional Output");
    Section().changeStreamOutputDevice(1, "phones", "Studio Phones", true);
    EXPECT_EQ(stream->mSecondaryOutputID, "phones");
    EXPECT_EQ(Title("streamOutputButton"), "Studio Phones");
    EXPECT_TRUE(QFile::exists(file));

    // The system default device as the monitor output.
    Section().changeLocalOutputDevice(0, "", "", true);  // ignored
    EXPECT_EQ(local->GetIdentifier(), "speakers");
    Section().changeLocalOutputDevice(0, "default@@SystemDefaultDevice@@", "Desk Speakers", true);
    EXPECT_EQ(Title("localOutputButton"), "Default device (Desk Speakers)");

    // The default device gone: the unsupported-setup title and the warning icon.
    local->SetIsAvailable(false);
    Section().updateAfterOutputAvailabilityChange(local->GetIdentifier());
    EXPECT_EQ(Title("localOutputButton"), "Default device (Unsupported setup. Update your sound settings)");
    auto* icon = Child<NVTSInputIconButton>("localDeviceIconButton");
    EXPECT_TRUE(icon->drawIconOnly());
    EXPECT_FALSE(icon->icon().isNull());
    // The tooltip names the device itself, while the button title shows the setup advice in the
    // place where the name stood.
    EXPECT_EQ(Child<QWidget>("monitorDeviceLayout")->toolTip(), "Output \"Desk Speakers\" is not available.");
    EXPECT_FALSE(Child<NQUSlider>("localVolumeSlider")->isEnabled());

    // A plain device gone keeps its name.
    local->SetIsSystemDefaultDevice(false);
    local->SetName("Desk Speakers");
    Section().updateLocalMixOutputButton("");
    EXPECT_EQ(Title("localOutputButton"), "Desk Speakers");
    EXPECT_TRUE(icon->drawIconOnly());
}

TEST_F(OutputSectionTest, VolumeEventsReachTheirRowOnly)
{
    // Volumes run from 0 to 1 on the output and from 0 to 100 on the slider, so 0.25 becomes 25.
    // The mute button is given the same value, and the other row stays at 100.
    manager->SetVolumeForOutputWithID("loop", 0.25, false);
    EXPECT_EQ(Child<NQUSlider>("streamVolumeSlider")->value(), 25);
    EXPECT_EQ(Child<NVTSMuteVolumeButton>("streamMuteButton")->volume(), 25);
    EXPECT_EQ(Child<NQUSlider>("localVolumeSlider")->value(), 100);

    // The microphone effects mix has no row here. Its event is handed over directly and must leave
    // both sliders alone.
    Section().didChangeVolumeForOutputWithID(kMicFX, "fx", 0.1);
    EXPECT_EQ(Child<NQUSlider>("streamVolumeSlider")->value(), 25);
    EXPECT_EQ(Child<NQUSlider>("localVolumeSlider")->value(), 100);

    // A drag of the handle writes the volume.
    auto* slider = Child<NQUSlider>("localVolumeSlider");
    // Pressing, moving and releasing the handle makes the slider report a user's drag, which a
    // plain setValue() does not. Position 60 is written as 0.6.
    slider->setSliderDown(true);
    slider->setSliderPosition(60);
    slider->setSliderDown(false);
    EXPECT_DOUBLE_EQ(local->mVolume, 0.6);

    EXPECT_EQ(Section().getVolumeForMixer(kStream), 25);
    // An unknown mix gives 0 and an unknown device an empty name. "phones" is found although no
    // output uses it, so being an available device is enough.
    EXPECT_EQ(Section().getVolumeForMixer("com.norvane.mix.none"), 0);
    EXPECT_EQ(Section().GetNameForOutputDeviceWithID("phones"), "Studio Phones");
    EXPECT_TRUE(Section().GetNameForOutputDeviceWithID("nothing").isEmpty());
}

// The meters poll every 50 ms while the section is shown, never while nobody sees it (a program
// started in the background).
TEST_F(OutputSectionTest, MetersPollOnlyWhileShown)
{
    // The meter timer is recognised by its interval among all timers below the section. If the
    // polling interval changes, the 50 here has to change too, or this finds nothing.
    auto polling = [this] {
        for (const QTimer* timer : Section().findChildren<QTimer*>())
            if (timer->interval() == 50 && timer->isActive())
                return true;
        return false;
    };
    // Section() builds the widget without showing it, so this covers the time between construction
    // and the first show.
    EXPECT_FALSE(polling());
    Section().show();
    EXPECT_TRUE(polling());
    Section().hide();
    EXPECT_FALSE(polling());
}

TEST_F(OutputSectionTest, WizardOperations)
{
    Section().setLocalButtonTitle("Choose your headphones");
    EXPECT_EQ(Title("localOutputButton"), "Choose your headphones");
    // Turns off the mute and listen buttons of the local row, but the device button has to stay
    // usable so that a device can still be picked.
    Section().setLocalUIEnabledExceptDeviceSelection(false);
    EXPECT_FALSE(Child<QWidget>("localMuteButton")->isEnabled());
    EXPECT_FALSE(Child<QWidget>("localMonitorButton")->isEnabled());
    EXPECT_TRUE(Child<QWidget>("localOutputButton")->isEnabled());
    Section().show();
    // Taken while the stream row is still visible. Hiding that row must leave the height
    // unchanged, so the layout around the section does not jump.
    const int height = Section().sizeHint().height();
    Section().hideStreamSection();
    EXPECT_TRUE(Child<QWidget>("streamLabel")->isHidden());
    EXPECT_EQ(Section().sizeHint().height(), height);
    Section().setDeviceIconHidden(true);
    EXPECT_TRUE(Child<QWidget>("localDeviceIconButton")->isHidden());
    Section().setDeviceIconHidden(false);
    EXPECT_FALSE(Child<QWidget>("localDeviceIconButton")->isHidden());
}

TEST_F(OutputSectionTest, Screenshots)
{
    const double ratio = qApp->devicePixelRatio();
    // Set before the first call of Section(), so the section is already built with a default
    // device.
    local->SetIsSystemDefaultDevice(true);
    Section().updateView();
    Section().show();
    // Lets pending layout and paint events run before the picture is taken; otherwise the grab
    // could show an unfinished arrangement.
    QCoreApplication::processEvents();
    EXPECT_TRUE(AppWidgetsTest::saveScreenshot(Section().grab().toImage(), "17c-output-section", ratio));

    // The second picture shows the same section with its monitor device gone, again announced by
    // hand because the flag is set on the output alone.
    local->SetIsAvailable(false);
    Section().updateAfterOutputAvailabilityChange(local->GetIdentifier());
    QCoreApplication::processEvents();
    EXPECT_TRUE(AppWidgetsTest::saveScreenshot(Section().grab().toImage(), "17c-output-section-warning", ratio));
}

}  // namespace
