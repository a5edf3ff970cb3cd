// The effects popover: pages and panels, the mix switches, the speech-enhancement mapping, export,
// the add-effect menu; the sample-recorder panel's states and curve; screenshots.
#include "app/tests/EffectsTestSupport.h"
#include "app/controller/NVTSApplicationController.h"
#include "app/controller/NVTSConfigurationObserver.h"
#include "app/controller/NVTSMonitoringManager.h"
#include "app/views/NVTSAudioUnitEditorWindowControllerBase.h"
#include "app/views/NVTSDenoiseView.h"
#include "app/widgets/NVTSImageButton.h"
#include "app/views/NVTSDidodaZerazozaView.h"
#include "app/views/NVTSEffectListView.h"
#include "app/views/NVTSEmptyEffectListWidget.h"
#include "app/widgets/NVTSMultiColoredImageButton.h"
#include "app/widgets/NVTSPopoverView.h"
#include "app/widgets/NVTSSwitch.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"
#include "mixer-config/model/NVTSMicrophoneSettings.h"
#include "qt-core/Components/NVQTRetinaSupport.h"
#include "style/widgets/Menu.h"
#include "style/widgets/Slider.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPixmapCache>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>

namespace {

using namespace EffectsTest;

// Adds two helpers to the shared fixture: one reaches a widget inside a popover by its object
// name, the other flattens a menu into comparable text.
class EffectsPopoverTest : public EffectsFixture {
protected:
    // Searches the whole tree below the content view and gives null when either the object name or
    // the type T does not match. The tests use the result directly, so a widget renamed in the
    // form crashes them instead of failing an expectation.
    template <class T>
    T* Child(NVTSEffectsSettingViewController& popover, const char* name)
    {
        return popover.contentView()->findChild<T*>(name);
    }
    // A separator becomes "-" instead of being dropped, so a position in this list is also the
    // index into menu->actions(). The tests below rely on that when they pick entries by number.
    QStringList MenuTexts(QMenu* menu)
    {
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    }
};

TEST_F(EffectsPopoverTest, PagesPanelsAndSwitchesFollowTheChain)
{
    // Microphone channel with the recorder first: both panels, the list without the recorder.
    auto mic = Popover();
    mic->updateUI();
    // isHidden() reads the widget's own hide flag, so it gives an answer while the popover is not
    // on screen; isVisible() would also need every ancestor to be shown.
    EXPECT_FALSE(Child<QWidget>(*mic, "didodaZerazozaWidget")->isHidden());
    EXPECT_FALSE(Child<QWidget>(*mic, "denoiseView")->isHidden());
    // Page 1 holds the effect list, page 0 is the empty page.
    EXPECT_EQ(Child<QStackedWidget>(*mic, "stackedWidget")->currentIndex(), 1);
    EXPECT_TRUE(mic->GetCurrentInputUsesDidodaZerazoza());
    EXPECT_EQ(Child<QLabel>(*mic, "audioEffectsLabel")->text(), "AUDIO EFFECTS");

    // A channel without effects: the empty page and no switches.
    auto line = Popover(StripTest::kLineGroup);
    line->updateUI();
    EXPECT_EQ(Child<QStackedWidget>(*line, "stackedWidget")->currentIndex(), 0);
    EXPECT_TRUE(Child<QWidget>(*line, "enableAllForLocalSwitch")->isHidden());
    EXPECT_TRUE(Child<QWidget>(*line, "streamOutputImageLabel")->isHidden());
    EXPECT_TRUE(Child<QWidget>(*line, "didodaZerazozaWidget")->isHidden());
    EXPECT_TRUE(Child<QWidget>(*line, "denoiseView")->isHidden());

    // The recorder alone: the empty page, but the switches stay.
    Group(kMicGroup)->RemoveFilterConfigurationAtIndex(2);
    // The higher index has to go first. The chain is rec, eq, comp: taking out 2 and then 1 leaves
    // rec, while taking out 1 first would move comp to 1 and leave nothing at 2.
    Group(kMicGroup)->RemoveFilterConfigurationAtIndex(1);
    auto recorderOnly = Popover();
    recorderOnly->updateUI();
    // The page follows the rows that would be listed, and the recorder is not one of them; the
    // switches look at the chain as a whole, which still has an entry.
    EXPECT_EQ(Child<QStackedWidget>(*recorderOnly, "stackedWidget")->currentIndex(), 0);
    EXPECT_FALSE(Child<QWidget>(*recorderOnly, "enableAllForLocalSwitch")->isHidden());
}

TEST_F(EffectsPopoverTest, TheStreamSwitchBypassesThatMixOnly)
{
    auto popover = Popover();
    popover->updateUI();
    auto* local = Child<NVTSSwitch>(*popover, "enableAllForLocalSwitch");
    auto* stream = Child<NVTSSwitch>(*popover, "enableAllForStreamSwitch");
    EXPECT_TRUE(local->isChecked());
    EXPECT_TRUE(stream->isChecked());
    int changes = 0;
    // The signal carries a flag that asks for the popover to be opened again. A switch changes
    // nothing that needs it, so the flag has to be false.
    QObject::connect(popover.get(), &NVTSEffectsSettingViewController::effectsConfigChanged, [&](bool reopen) {
        EXPECT_FALSE(reopen);
        ++changes;
    });
    stream->click();
    // Switch and stored flag have opposite senses: a checked switch means the effects play, so
    // unchecking it sets the bypass to true. The monitor mix keeps its own flag.
    EXPECT_TRUE(manager->GetAllFiltersBypassedForInputWithIDAndMixer(kMicGroup, kMixIDStream));
    EXPECT_FALSE(manager->GetAllFiltersBypassedForInputWithIDAndMixer(kMicGroup, kMixIDMonitor));
    EXPECT_FALSE(stream->isChecked());
    EXPECT_TRUE(local->isChecked());
    // One click, one notice. A second one would mean that redrawing the switches is itself taken
    // for a change by the user.
    EXPECT_EQ(changes, 1);
}

TEST_F(EffectsPopoverTest, SpeechSliderMappingRoundsToNearest)
{
    struct Case {
        float strength;
        int slider;
    };
    // The pairs lie on a straight line from 0.70 to 1.0: (strength - 0.70) / 0.30 * 100, so 0.985
    // gives 0.285 / 0.30 = 95 and 0.85 gives 50. A float can land a hair beside the whole number,
    // which is why the result is rounded and not cut off.
    for (const Case& c : {Case{0.985f, 95}, Case{0.70f, 0}, Case{1.0f, 100}, Case{0.85f, 50}})
        EXPECT_EQ(NVTSEffectsSettingViewController::EnhancementToSliderValue(c.strength), c.slider) << c.strength;
    // The way back is 0.70 + slider / 100 * 0.30, so 50 gives 0.85. The comparison allows for
    // float error because 0.70 and 0.30 have no exact binary form.
    EXPECT_FLOAT_EQ(NVTSEffectsSettingViewController::SliderValueToEnhancement(50), 0.85f);
    EXPECT_FLOAT_EQ(NVTSEffectsSettingViewController::SliderValueToEnhancement(100), 1.0f);

    // Through the "Vocara" node: the panel shows the node, and the user's changes reach it.
    parameters->setPluginParameterWithName(kMicMember, kDenoiseEffectName, kDenoiseEnhancement, 0.985f);
    // The node stores a bypass, the panel shows "enabled", so 1.0 here must read as off below.
    // Both values are set before the popover is made, and no updateUI() follows: the panel has to
    // pick them up while it is being built.
    parameters->setPluginParameterWithName(kMicMember, kDenoiseEffectName, kDenoiseBypass, 1.0f);
    auto popover = Popover();
    auto* denoise = Child<NVTSDenoiseView>(*popover, "denoiseView");
    EXPECT_EQ(denoise->enhancementValue(), 95);
    EXPECT_FALSE(denoise->isPluginEnabled());
    auto* onOff = denoise->findChild<NVTSSwitch*>("switch_");
    onOff->click();
    EXPECT_EQ(parameters->getPluginParameterValueWithName(kMicMember, kDenoiseEffectName, kDenoiseBypass), 0.0f);
    // Emitting sliderMoved stands for the user dragging the handle to 50. The popover turns that
    // into 0.70 + 0.15 = 0.85 and writes it to the node.
    Q_EMIT denoise->findChild<NQUSlider*>("slider")->sliderMoved(50);
    EXPECT_FLOAT_EQ(parameters->getPluginParameterValueWithName(kMicMember, kDenoiseEffectName, kDenoiseEnhancement),
                    0.85f);

    // Programmatic values emit nothing and stay within 0..100.
    int emitted = 0;
    QObject::connect(denoise, &NVTSDenoiseView::enhancementValueChanged, [&] { ++emitted; });
    QObject::connect(denoise, &NVTSDenoiseView::isPluginEnabledChanged, [&] { ++emitted; });
    // Both calls really change the panel, from below 100 to the limit of 100 and from on to off,
    // so the silence counted below is not just that of a value set twice. A signal here would be
    // taken for the user's change and written back to the node.
    denoise->setEnhancementValue(150);
    denoise->setIsPluginEnabled(false);
    EXPECT_EQ(denoise->enhancementValue(), 100);
    // The labels beside the slider are greyed out together with the effect.
    EXPECT_FALSE(denoise->findChild<QWidget*>("labelWeak")->isEnabled());
    EXPECT_EQ(emitted, 0);
}

TEST_F(EffectsPopoverTest, ExportLeavesOutTheRecorderOfAMicrophoneChannel)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("chain.tessaro");
    QString preset;
    // Takes the place of the file dialog, which would block the test: it notes the path proposed
    // to the user and answers with a file in the temporary folder.
    NVTSEffectsMainWindowSeam::Get().getSaveFileName = [&](QWidget*, const QString&, const QString& dir,
                                                          const QString&) {
        preset = dir;
        return path;
    };
    Group(kMicGroup)->SetUserProvidedName("Mic: A/B");
    int reopened = 0;
    NVTSPopoverReopener::RegisterReopenerWithID(NVTSEffectsSettingViewController::kPopoverReopenerID,
                                                [&] { ++reopened; });
    auto popover = Popover();
    popover->exportFilterConfigurationMenuAction();
    // Lets the work queued by the export action run before the counter and the file are looked at.
    RunPosted();
    EXPECT_EQ(reopened, 1);
    EXPECT_TRUE(preset.endsWith(".tessaro"));
    EXPECT_FALSE(QFileInfo(preset).fileName().contains('/'));
    NVTSFilterConfigurationList chain;
    // The file is read back with the manager's own reader, so the check covers what an import
    // would get and does not depend on the layout of the text.
    ASSERT_EQ(NVTSFilterConfigurationManager::ReadFilterConfigurationsFromFile(chain, path.toStdString()),
              NVTSFilterConfigurationManager::FilterConfigReadErrorNone);
    // The channel's chain has three entries, rec, eq and comp; the file holds two. This is an
    // ASSERT because the next lines index into the list.
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0]->mPluginDisplayName, "EQ");
    EXPECT_EQ(chain[1]->mPluginDisplayName, "Comp");
    // The registered callback refers to the local counter, so it has to be taken out before the
    // counter goes out of scope.
    NVTSPopoverReopener::UnregisterReopenerWithID(NVTSEffectsSettingViewController::kPopoverReopenerID);
}

TEST_F(EffectsPopoverTest, AddEffectMenuListsTheTreeAndAddingWithoutDevicesOpensNoEditor)
{
    auto popover = Popover();
    popover->updateUI();
    // The call returns with the menu still open, so the test can inspect it and has to hide it
    // itself.
    popover->showAddEffectMenu();
    QMenu* menu = popover->effectMenu();
    ASSERT_NE(menu, nullptr);
    // The numbers used below come from this order: 3 is the export entry, 5 and 6 are the vendors,
    // and 1 and 4 are separators that count as actions too.
    EXPECT_EQ(MenuTexts(menu), (QStringList{"Get More Audio Effects\u2026", "-", "Import Effect Chain\u2026",
                                            "Export Effect Chain\u2026", "-", "Acme", "Misc. Vendors"}));
    EXPECT_TRUE(menu->actions()[3]->isEnabled());
    QMenu* acme = menu->actions()[5]->menu();
    ASSERT_NE(acme, nullptr);
    EXPECT_EQ(MenuTexts(acme), (QStringList{"EQ", "Time"}));
    QMenu* misc = menu->actions()[6]->menu();
    ASSERT_NE(misc, nullptr);
    EXPECT_EQ(MenuTexts(misc), (QStringList{"Gate", "Gate"})) << "one category: the plug-ins stand in the vendor";
    menu->hide();

    // Export is disabled for a channel without effects.
    auto line = Popover(StripTest::kLineGroup);
    line->showAddEffectMenu();
    EXPECT_FALSE(line->effectMenu()->actions()[3]->isEnabled());
    line->effectMenu()->hide();

    // Adding with every device of the channel absent: the effect is there, no editor is asked for.
    for (const auto& member : Group(StripTest::kLineGroup)->GetInputs())
        member->SetIsAvailable(false);
    // Walks down by position: the vendor "Acme" at 5, its category "Time" at 1, then the first
    // plug-in there. Hiding the menu does not delete its actions, so they can still be triggered.
    QAction* delay = line->effectMenu()->actions()[5]->menu()->actions()[1]->menu()->actions()[0];
    EXPECT_EQ(delay->text(), "delay");
    int changes = 0;
    QObject::connect(line.get(), &NVTSEffectsSettingViewController::effectsConfigChanged, [&] { ++changes; });
    delay->trigger();
    EXPECT_EQ(ChainNames(StripTest::kLineGroup), (std::vector<std::string>{"delay"}));
    EXPECT_EQ(NVTSAudioUnitEditorWindowControllerBase::RegisteredWindowCount(), 0u);
    EXPECT_EQ(changes, 1);
    // The test never calls updateUI() on this popover: adding the effect has to turn the empty
    // page into the list by itself.
    EXPECT_EQ(Child<QStackedWidget>(*line, "stackedWidget")->currentIndex(), 1);
}

// The desktop's installed LV2 effects, as the plug-in manager finds them in the registry, stand in
// the menu under their makers; one chosen lands in the chain and the chain exports with it.
TEST_F(EffectsPopoverTest, InstalledLv2EffectsAreOfferedByMakerAndExportedWithTheChain)
{
    // The test needs real plug-ins on the machine. Where the package is absent it is skipped, as a
    // missing package says nothing about the menu.
    if (!QFile::exists("/usr/lib/lv2/amp-swh.lv2/manifest.ttl"))
        GTEST_SKIP() << "swh-lv2 is not installed";
    // Set before the plug-in manager is made, so that its search for LV2 effects starts with this
    // folder and not with whatever the user's environment names.
    qputenv("LV2_PATH", "/usr/lib/lv2");
    manager->mPluginManager = std::make_shared<NVTSAudioPluginManager>();
    auto line = Popover(StripTest::kLineGroup);
    line->showAddEffectMenu();
    QMenu* menu = line->effectMenu();
    ASSERT_NE(menu, nullptr);
    const QStringList texts = MenuTexts(menu);
    ASSERT_TRUE(texts.contains("Steve Harris")) << texts.join("|").toStdString();
    EXPECT_FALSE(texts.contains("Misc. Vendors")) << "one vendor level: the makers stand at the top";
    QMenu* maker = menu->actions()[texts.indexOf("Steve Harris")]->menu();
    ASSERT_NE(maker, nullptr);
    // Found by its text and not by a position, because how many effects the package offers, and in
    // what order, is not for this test to fix. The pointer stays null if there is none of that
    // name.
    QAction* amp = nullptr;
    for (QAction* action : maker->actions())
        if (action->text() == "Simple amplifier")
            amp = action;
    ASSERT_NE(amp, nullptr);
    EXPECT_FALSE(menu->actions()[3]->isEnabled()) << "nothing to export yet";
    menu->hide();
    // With every device of the channel absent, adding the effect asks for no editor window.
    for (const auto& member : Group(StripTest::kLineGroup)->GetInputs())
        member->SetIsAvailable(false);
    amp->trigger();
    ASSERT_EQ(ChainNames(StripTest::kLineGroup), (std::vector<std::string>{"Simple amplifier"}));
    const std::string identifier = Group(StripTest::kLineGroup)->GetFilterConfigurations()[0]->mPluginID;
    // rfind with a start of 0 can match only at the very beginning, so this is a "starts with"
    // test. Only the two ends of the identifier are pinned; the codes between them are left open.
    EXPECT_EQ(identifier.rfind("/audiounit/aufx/", 0), 0u) << identifier;
    EXPECT_TRUE(QString::fromStdString(identifier).endsWith("/Steve Harris: Simple amplifier")) << identifier;

    // The menu is shown anew and fetched again through effectMenu(), so the check sees the state
    // after the effect was added and does not lean on the earlier pointer.
    line->showAddEffectMenu();
    EXPECT_TRUE(line->effectMenu()->actions()[3]->isEnabled());
    line->effectMenu()->hide();
    QTemporaryDir folder;
    const QString path = folder.filePath("chain.tessaro");
    NVTSEffectsMainWindowSeam::Get().getSaveFileName = [&](QWidget*, const QString&, const QString&, const QString&) {
        return path;
    };
    line->exportFilterConfigurationMenuAction();
    RunPosted();
    NVTSFilterConfigurationList chain;
    ASSERT_EQ(NVTSFilterConfigurationManager::ReadFilterConfigurationsFromFile(chain, path.toStdString()),
              NVTSFilterConfigurationManager::FilterConfigReadErrorNone);
    ASSERT_EQ(chain.size(), 1u);
    // The identifier has to survive the file unchanged, since it is what names the plug-in when
    // the chain is read again.
    EXPECT_EQ(chain[0]->mPluginID, identifier);
    // The environment belongs to the whole process, so the folder set above must not stay in force
    // for the tests that follow.
    qputenv("LV2_PATH", "");
}

// The sample-recorder panel.
class SampleRecorderPanelTest : public EffectsFixture {
protected:
    // Makes the panel on its own, without a popover, and ties it to the microphone channel. The
    // caller owns it, and letting it go matters: a panel destroyed while recording stores its
    // curve.
    std::unique_ptr<NVTSDidodaZerazozaView> Panel()
    {
        auto panel = std::make_unique<NVTSDidodaZerazozaView>();
        panel->initialise(manager, kMicGroup);
        return panel;
    }
    // The order is start, stop, play, pause, reset. Comparing all five at once also catches a
    // button that should have gone away but stayed.
    std::vector<bool> Visible(NVTSDidodaZerazozaView& panel)
    {
        const auto* f = panel.form();
        return {!f->startRecordButton->isHidden(), !f->stopRecordButton->isHidden(), !f->playButton->isHidden(),
                !f->pauseButton->isHidden(), !f->resetButton->isHidden()};
    }
    float Param(const char* name) { return parameters->getPluginParameterValueWithName(kMicMember, "rec", name); }
};

TEST_F(SampleRecorderPanelTest, StatesButtonsAndTheFullTake)
{
    auto panel = Panel();
    EXPECT_EQ(Visible(*panel), (std::vector<bool>{true, false, false, false, false}));
    for (QFrame* bar : panel->form()->frames)
        EXPECT_EQ(bar->geometry().size(), QSize(4, 4));
    // There are 28 bars, while the curve holds 29 values; the two numbers are not interchangeable.
    ASSERT_EQ(panel->form()->frames.size(), 28u);

    panel->startRecButtonClicked();
    // 28 bars at 357 ms make 9,996 ms, a take of about ten seconds.
    EXPECT_EQ(panel->timer()->interval(), 357);
    EXPECT_EQ(Param(kSampleRecorderRecording), 1.0f);
    EXPECT_EQ(Visible(*panel), (std::vector<bool>{false, true, false, false, false}));
    // The ticks are called by hand instead of being waited for. After the 28th every bar has its
    // sample and the recording still runs; the next tick only stops it and must not count a 29th
    // bar.
    for (int tick = 1; tick <= 28; ++tick)
        panel->timerCallback();
    EXPECT_EQ(panel->sampledBarCount(), 28);
    EXPECT_EQ(panel->state(), NVTSDidodaZerazozaView::kStateRecording);
    panel->timerCallback();  // the 29th tick stops
    EXPECT_EQ(panel->state(), NVTSDidodaZerazozaView::kStateStopped);
    EXPECT_FALSE(panel->timer()->isActive());
    EXPECT_EQ(panel->sampledBarCount(), 28);
    EXPECT_EQ(Param(kSampleRecorderRecording), 0.0f);
    // Once there is a take, recording is not offered again until a reset: only play and reset are
    // shown.
    EXPECT_EQ(Visible(*panel), (std::vector<bool>{false, false, true, false, true}));
    EXPECT_EQ(panel->form()->frames[27]->styleSheet(), NVTSDidodaZerazozaView::kRecordedBarStyle);

    // Playing: the play head at "Position" 1.0 is the last bar.
    panel->playButtonClicked();
    EXPECT_EQ(panel->timer()->interval(), 100);
    EXPECT_EQ(Param(kSampleRecorderPlaying), 1.0f);
    EXPECT_EQ(Visible(*panel), (std::vector<bool>{false, false, false, true, true}));
    parameters->setPluginParameterWithName(kMicMember, "rec", kSampleRecorderPosition, 1.0f);
    // The bar is checked only if the recorder reads back the position just written. Position 1.0
    // is the very end: a plain 1.0 * 28 would give 28, one past the last bar, so it has to come
    // out as 27.
    if (Param(kSampleRecorderPosition) == 1.0f) {
        panel->timerCallback();
        EXPECT_EQ(panel->playHeadBar(), 27);
        EXPECT_EQ(panel->form()->frames[27]->styleSheet(), NVTSDidodaZerazozaView::kHighlightedBarStyle);
    }
    panel->pauseButtonClicked();
    EXPECT_EQ(Param(kSampleRecorderPlaying), 0.0f);
    // The same buttons as after the recording: a pause leaves the take in place.
    EXPECT_EQ(Visible(*panel), (std::vector<bool>{false, false, true, false, true}));

    panel->resetButtonClicked();
    EXPECT_EQ(Visible(*panel), (std::vector<bool>{true, false, false, false, false}));
    EXPECT_EQ(panel->sampledBarCount(), 0);
    EXPECT_EQ(panel->volumeCurve(), std::vector<double>(29, 0.0));
    // Bar i stands at x = 6 + 8 * i, so bar 3 is at 30. Reset brings it back to the 4 by 4 square
    // of an empty panel.
    EXPECT_EQ(panel->form()->frames[3]->geometry(), QRect(6 + 8 * 3, 23, 4, 4));
    EXPECT_EQ(panel->form()->frames[3]->styleSheet(), NVTSDidodaZerazozaView::kIdleBarStyle);
}

TEST_F(SampleRecorderPanelTest, TheCurveIsStoredAsTwentyNineValuesAndBadTextCountsAsZero)
{
    {
        auto panel = Panel();
        panel->startRecButtonClicked();
        // Ten ticks out of 28, so the recording is still going when the panel is destroyed.
        for (int tick = 0; tick < 10; ++tick)
            panel->timerCallback();
        panel->timer()->stop();  // the ticks are driven here
        // The bar animations run out and are deleted.
        EXPECT_TRUE(QTest::qWaitFor([&] { return panel->lastBarAnimation() == nullptr; }, 5000));
    }  // closing during a recording saves the partial curve
    // Read only after the block above has ended, because it is the panel's destruction that writes
    // the preference.
    const std::string data = NVTSPreferences::GetInstance()->getDidodaZerazozaAudioVolumeData();
    double left = 0, right = 0;
    // The level is asked for after the fact, so the comparison relies on it not having changed
    // since the ticks. The curve holds the left channel's value.
    manager->GetCurrentSoundLevel(kMicMember, left, right);
    char level[32];
    // Six decimals and a trailing space, the same form as the "0.000000 " of an empty slot.
    std::snprintf(level, sizeof level, "%f ", left);
    std::string expected;
    // Ten sampled values and then nineteen zeros: the text has 29 entries however early the
    // recording ended, and the count stored beside it tells how many are real.
    for (int i = 0; i < 29; ++i)
        expected += i < 10 ? level : "0.000000 ";
    EXPECT_EQ(data, expected);
    EXPECT_EQ(NVTSPreferences::GetInstance()->getDidodaZerazozaAudioVolumeSize(), "10");

    // A stored curve of 0.5 with count 10 draws raised bars, 10 of them recorded.
    std::string half;
    for (int i = 0; i < 29; ++i)
        half += "0.500000 ";
    NVTSPreferences::GetInstance()->setDidodaZerazozaAudioVolumeData(half);
    NVTSPreferences::GetInstance()->setDidodaZerazozaAudioVolumeSize("10");
    // This panel is never given a manager: drawing the stored curve needs the preferences alone.
    NVTSDidodaZerazozaView drawn;
    drawn.prepareAudioVolumeCurve();
    // Compared with the idle bar, whose top is 23 and height 4, this one has top 15 and height 12.
    // Both end at 27, so bars grow upwards from a fixed base line.
    EXPECT_EQ(drawn.form()->frames[0]->geometry(), QRect(6, 15, 4, 12));
    EXPECT_EQ(drawn.form()->frames[27]->geometry().top(), 15);
    // With a count of 10, bars 0 to 9 are recorded and bar 10 is the first that is not, even
    // though its stored value is the same 0.5.
    EXPECT_EQ(drawn.form()->frames[9]->styleSheet(), NVTSDidodaZerazozaView::kRecordedBarStyle);
    EXPECT_NE(drawn.form()->frames[10]->styleSheet(), NVTSDidodaZerazozaView::kRecordedBarStyle);

    // Five values: the rest stays 0 and the count untouched; text that does not parse is 0.
    NVTSPreferences::GetInstance()->setDidodaZerazozaAudioVolumeData("0.1 0.2 x 0.4 0.5 ");
    // A count that is not a number leaves the panel at 0 bars.
    NVTSPreferences::GetInstance()->setDidodaZerazozaAudioVolumeSize("many");
    NVTSDidodaZerazozaView partial;
    partial.loadAudioVolumeCurveData();
    EXPECT_EQ(partial.volumeCurve()[1], 0.2);
    // The unreadable entry keeps its place as 0. If it were skipped, the 0.4 behind it would move
    // up into index 2.
    EXPECT_EQ(partial.volumeCurve()[2], 0.0);
    EXPECT_EQ(partial.volumeCurve()[5], 0.0);
    EXPECT_EQ(partial.sampledBarCount(), 0);
}

TEST_F(SampleRecorderPanelTest, AHardwareMuteDisablesRecording)
{
    auto panel = Panel();
    EXPECT_TRUE(panel->form()->startRecordButton->isEnabled());
    auto settings = std::make_shared<NVTSMicrophoneSettings>();
    settings->mMute = true;
    // The last argument names the setting that changed. The panel is not touched by the test: it
    // has to follow the manager's notice.
    manager->UpdateMicrophoneSettingsAfterUSBChange(kMicMember, settings, {"Microphone Mute"});
    EXPECT_FALSE(panel->form()->startRecordButton->isEnabled());
    // The mute is lifted with a second settings object that never had mMute set, and the button
    // has to come back without a new panel.
    auto unmuted = std::make_shared<NVTSMicrophoneSettings>();
    manager->UpdateMicrophoneSettingsAfterUSBChange(kMicMember, unmuted, {"Microphone Mute"});
    EXPECT_TRUE(panel->form()->startRecordButton->isEnabled());
}

TEST_F(EffectsPopoverTest, Screenshots)
{
    auto shoot = [](QWidget* widget, const QString& name) {
        widget->adjustSize();
        widget->show();
        // Showing a widget queues its layout and paint events; they have to be handled before the
        // grab.
        QApplication::processEvents();
        // A grab is in device pixels, so the ratio goes along with the image to be saved.
        const double ratio = widget->devicePixelRatioF();
        EXPECT_TRUE(AppWidgetsTest::saveScreenshot(widget->grab().toImage(), name, ratio));
    };
    auto mic = Popover();
    mic->contentView()->resize(336, 420);
    shoot(mic->contentView(), "18b-popover");
    auto line = Popover(StripTest::kLineGroup);
    shoot(line->contentView(), "18b-empty");
    mic->showAddEffectMenu();
    QApplication::processEvents();
    shoot(mic->effectMenu(), "18b-add-effect-menu");
    mic->effectMenu()->hide();
}

// The empty page's background: our picture at both densities, scaled to cover the page, its
// top-right corner at the page's, and served from the pixmap cache for the page's size.
TEST_F(EffectsPopoverTest, EmptyPageDrawsTheStoreBackgroundFromTheCache)
{
    const QImage picture(QStringLiteral(":/images/effects-popover-bazaar-background.png"));
    const QImage doubled(QStringLiteral(":/images/effects-popover-bazaar-background@2x.png"));
    ASSERT_FALSE(picture.isNull());
    ASSERT_FALSE(doubled.isNull());
    // The dense picture must be exactly twice the plain one, or the page would look different from
    // one screen to another.
    EXPECT_EQ(doubled.size(), picture.size() * 2);

    NVTSEmptyEffectListWidget page;
    // The object name is part of the cache key looked up below, so it has to be set before the
    // page paints.
    page.setObjectName(QStringLiteral("emptyListWidget"));
    page.resize(336, 200);
    page.show();
    QApplication::processEvents();
    const QImage shot = page.grab().toImage();
    // The key is rebuilt here from the object name, the image chosen for the screen's density and
    // the page's size. It has to match the widget's own key letter for letter, so a change there
    // has to be made here too.
    const QString key = QStringLiteral("emptyListWidget-%1-336x200")
                            .arg(QString::fromStdString(NVQTRetinaSupport::GetImageStr(
                                &page, "effects-popover-bazaar-background", ":/images", "png")));
    QPixmap cached;
    ASSERT_TRUE(QPixmapCache::find(key, &cached)) << "painted once: cached under the page's size";
    EXPECT_GE(cached.width(), 336);
    EXPECT_GE(cached.height(), 200);
    // To cover the page the larger of the two scale factors is used. A picture twice as wide and
    // three times as high as the page would be halved to 336 by 300: the width fits exactly and
    // the height runs over.
    EXPECT_TRUE(cached.width() == 336 || cached.height() == 200) << "covers the page, no larger than needed";
    // The page's top-right corner shows the picture's (children do not reach it).
    const QColor corner = shot.pixelColor(shot.width() - 2, 1);
    // The same distance from the right edge is used in both images. If the picture were anchored
    // at the left or centred, its overhang would put another pixel here.
    const QColor expected = cached.toImage().pixelColor(cached.width() - 2, 1);
    // A small tolerance, since drawing may round a colour slightly.
    EXPECT_NEAR(corner.red(), expected.red(), 3);
    EXPECT_NEAR(corner.green(), expected.green(), 3);
    EXPECT_NEAR(corner.blue(), expected.blue(), 3);
    AppWidgetsTest::saveScreenshots(&page, QStringLiteral("18b-empty-effect-list"));
}

}  // namespace

namespace {
using namespace EffectsTest;

// The speech node follows "all effects off" of a mix through the observer hub, with no popover.
TEST_F(EffectsPopoverTest, TheSpeechNodeFollowsTheAllEffectsSwitchWithoutAPopover)
{
    // Without a popover nobody else passes the switch on, so the hub is made and registered by
    // hand.
    auto hub = std::make_shared<NVTSConfigurationObserver>(manager, nullptr,
                                                           std::make_shared<NVTSMonitoringManager>(manager));
    manager->addConfigurationObserver(hub);
    // Reads the unit itself, in the graph of the given mix, and not the stored configuration. The
    // start value of -1 is neither on nor off, so a read that fails cannot pass for either.
    auto bypass = [&](const char* mix) {
        auto node = parameters->getGraphNodeWithMixerIDAndInputID(mix, kMicMember, kDenoiseEffectName);
        AudioUnitParameterValue value = -1;
        AudioUnitGetParameter(node->mAudioUnit,
                              NVTSPluginParameterCommunication::getParameterIDFromName(node->mAudioUnit, kDenoiseBypass),
                              kAudioUnitScope_Global, 0, &value);
        return value;
    };
    manager->SetAllFiltersBypassedForInputWithIDAndMixer(kMicGroup, kMixIDStream, true, true);
    EXPECT_EQ(bypass(kMixIDStream), 1.0f);
    // Each mix has its own speech node; the monitor's has to stay as it was.
    EXPECT_EQ(bypass(kMixIDMonitor), 0.0f);
    manager->SetAllFiltersBypassedForInputWithIDAndMixer(kMicGroup, kMixIDStream, false, true);
    EXPECT_EQ(bypass(kMixIDStream), 0.0f);
    // The fixture's manager outlives this test body, so the hub is taken off it before the test
    // ends.
    manager->removeConfigurationObserver(hub);
}

// The box that names missing plug-ins shows its icon for either reason: the warning of a start
// that removed them, the error of an import that cannot go on.
TEST(MissingPluginsBox, ShowsItsIconForEitherReason)
{
    NVTSApplicationController controller;
    struct Case {
        int reason;
        const char* screenshot;
    };
    for (const Case& c : {Case{NVTSApplicationController::PluginWarningReasonRemoved, "18b-missing-plugins"},
                          Case{NVTSApplicationController::PluginWarningReasonImport, "18b-missing-plugins-import"}}) {
        SCOPED_TRACE(c.screenshot);
        // Stays at -1 if the box never comes up or has no icon, which then fails the count at the
        // end.
        int iconPixels = -1;
        // Queued before the box is opened, because the call that opens it does not return until it
        // is closed. The function runs inside the box's own event loop.
        QTimer::singleShot(0, [&iconPixels, c] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            auto* icon = box->findChild<QLabel*>(QStringLiteral("logoLabel"));
            ASSERT_NE(icon, nullptr);
            // The icon's amber, drawn from the resource the box names.
            const QImage drawn = icon->grab().toImage();
            iconPixels = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) {
                    const QColor pixel = drawn.pixelColor(x, y);
                    // The comparison adds 1 for a pixel that is strong in red and green and weak
                    // in blue, and 0 for any other.
                    iconPixels += pixel.red() > 200 && pixel.green() > 140 && pixel.blue() < 80;
                }
            EXPECT_TRUE(AppWidgetsTest::saveScreenshot(box->grab().toImage(), c.screenshot, box->devicePixelRatioF()));
            // Some button has to be clicked, or the box would stay open and the test would hang.
            // It stops after the first visible one, since that click already closes the box.
            for (auto* button : box->findChildren<QPushButton*>())
                if (button->isVisible()) {
                    button->click();
                    return;
                }
        });
        controller.ShowMissingAudioPluginWarning({QStringLiteral("Graphic Equaliser"), QStringLiteral("Room Reverb")},
                                                 c.reason);
        // Reached only after the box has closed, so the count is final by now.
        EXPECT_GT(iconPixels, 200) << "the icon is drawn";
    }
}
}  // namespace
