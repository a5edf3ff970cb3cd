// Effect editor windows over a Loopkeep unit: one controller and window per effect, the stored
// rectangle, the generic view's parameter reaching the configuration at the next poll, titles.
#include "app/tests/EngineDeviceTable.h"
#include "audio-toolbox/EffectGuard.h"
#include "audio-toolbox/EffectHosts.h"
#include "audio-toolbox/tests/ComponentName.h"
#include "app/tests/EffectsTestSupport.h"
#include "app/views/NVTSAudioUnitEditorWindow.h"
#include "app/views/NVTSAudioUnitEditorWindowController.h"
#include "app/views/NVTSDenoiseView.h"
#include "app/views/NVTSDidodaZerazozaView.h"
#include "app/views/NVTSEffectListItemDelegate.h"
#include "app/views/NVTSEffectListView.h"
#include "app/views/NVTSEffectRowView.h"
#include "app/views/NVTSEmptyEffectListWidget.h"
#include "app/widgets/NVTSInputChannelCell.h"
#include "app/widgets/NVTSSwitch.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"
#include "core-audio-kit/CoreAudioKit.h"
#include "core-audio-kit/Simulation.h"
#include "app/controller/NVTSDeviceGroupingHelper.h"
#include "core-audio/Simulation.h"
#include "mixer-config/file/NVTSJSONConfigurationConverter.h"
#include "mixing-engine/NVTSAudioEngine.h"
#include "mixing-engine/NVTSAudioEngineDelegate.h"
#include "mixing-engine/NVTSAudioPluginInstance.h"
#include "notification-center/NVTSNotificationCenter.h"
#include "portable-core/tests/SourceTree.h"

#include "audio-toolbox/AudioUnitUtilities.h"
#include "core-foundation/CFRunLoop.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using namespace EffectsTest;
namespace fs = std::filesystem;

// The registry's effect of that name (other than the in-process sample recorder, "Dado").
AudioComponent EffectNamed(const std::string& wanted)
{
    const AudioComponentDescription effects{kAudioUnitType_Effect, 0, 0, 0, 0};
    for (AudioComponent c = AudioComponentFindNext(nullptr, &effects); c; c = AudioComponentFindNext(c, &effects)) {
        AudioComponentDescription d{};
        AudioComponentGetDescription(c, &d);
        if (componentName(c) == wanted && d.componentSubType != FourCC("Dado"))
            return c;
    }
    return nullptr;
}

const AUGenericView::Row* RowNamed(const AUGenericView& view, const QString& name)
{
    for (const auto& row : view.rows())
        if (row.name->text() == name)
            return &row;
    return nullptr;
}

// Runs the run loop that delivers parameter notices (and Qt's events) until done says so, for up
// to two seconds.
bool RunUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.02, false);
        QCoreApplication::processEvents();
    }
    return true;
}

class EditorWindowTest : public EffectsFixture {
protected:
    void TearDown() override
    {
        NVTSAudioUnitEditorWindowControllerBase::CloseAllWindows();
        RunPosted();
        EffectsFixture::TearDown();
    }
    std::shared_ptr<NVTSAudioPluginInstance> Instance()
    {
        auto instance = std::make_shared<NVTSAudioPluginInstance>("eq");
        instance->mAudioUnit = registered[0][1]->mAudioUnit;  // "EQ" in the monitor mix
        return instance;
    }
    std::shared_ptr<NVTSAudioUnitEditorWindowController> Open()
    {
        auto controller = NVTSAudioUnitEditorWindowControllerBase::GetOrCreateWindowController(
            Instance(), manager, kMicMember, "eq", QRect());
        return std::dynamic_pointer_cast<NVTSAudioUnitEditorWindowController>(controller);
    }
    QString SettingsFile() const
    {
        return QSettings(QSettings::UserScope, "Norvane Systems GmbH", "Tessaro").fileName();
    }
    // Whether Python's configparser finds the effect's rectangle key in the preference file.
    bool RectStored(const std::string& effect)
    {
        QSettings(QSettings::UserScope, "Norvane Systems GmbH", "Tessaro").sync();
        QProcess python;
        python.start("python3", {"-c", "import configparser,sys; c=configparser.RawConfigParser(strict=False);"
                                       "c.optionxform=str; c.read(sys.argv[1]);"
                                       "print(any(k.startswith(sys.argv[2]) for s in c.sections() for k in c[s]))",
                                 SettingsFile(), QString::fromStdString("filterWindowRect_" + effect)});
        EXPECT_TRUE(python.waitForFinished(20000));
        return python.readAllStandardOutput().trimmed() == "True";
    }
    // A running engine whose stream mix alone has a graph (the monitor mix's speakers are absent),
    // over the fixture's configuration, with the effect "streamfx" ("EQ") in the microphone's
    // chain for the stream mix; runningManager is its configuration manager.
    std::shared_ptr<NVTSAudioEngine> StartStreamMixOnly()
    {
        namespace audio = CoreAudioSimulation;
        audio::useDrivenClock();
        devices = std::make_shared<EngineDeviceTable>();  // the engine holds its delegate weakly
        auto running = std::make_shared<NVTSAudioEngine>();
        running->SetDelegate(devices);
        runningManager = std::make_shared<NVTSEngineConfigurationManager>(running);
        runningManager->setDeviceGroupingDelegate(std::make_shared<NVTSDeviceGroupingHelper>());
        NVTSSystemInputDeviceList inputs;
        NVTSSystemOutputDeviceList outputs;
        for (auto spec : {audio::usbMicrophone("Cirro Solo", kMicMember), audio::headphones("Stream", "stream-out")}) {
            spec.sampleRate = 48000;
            const std::string device = std::to_string(audio::addDevice(spec));
            if (spec.uid == kMicMember) {
                auto system = std::make_shared<NVTSSystemInputDevice>(
                    spec.uid, spec.name, NVTSEngineItemTypeSystemDevice, false, NVTSAudioOutputTerminalTypeMicrophone,
                    device);
                devices->devices[spec.uid] = system;
                inputs.push_back(system);
            } else {
                auto system = std::make_shared<NVTSSystemOutputDevice>(
                    spec.uid, spec.name, NVTSEngineItemTypeSystemDevice, false, NVTSAudioOutputTerminalTypeHeadphones,
                    device);
                devices->devices[spec.uid] = system;
                outputs.push_back(system);
            }
        }
        runningManager->GetSystemDeviceManager()->SetAvailableDevices(inputs, outputs);
        runningManager->SetActiveConfiguration(
            NVTSJSONConfigurationConverter::sharedConverter().readConfigurationFromPath(
                SourceTreePath(TESSARO_STRIP_TEST_DATA "/ChannelStripConfiguration.json")));
        EXPECT_TRUE(running->GetIsMixing());
        auto effect = std::make_shared<NVTSFilterConfiguration>("streamfx", "/audiounit/aufx/Dado/Manu/Norvane: EQ",
                                                                "EQ", "EQ", "Fx", "Norvane", "");
        effect->mActiveMixerIDs = {kMixIDStream};
        runningManager->AddFilterConfigurationForInputWithID(kMicGroup, effect, true);
        return running;
    }
    void StopRunningEngine(std::shared_ptr<NVTSAudioEngine>& running)
    {
        NVTSAudioUnitEditorWindowControllerBase::CloseAllWindows();
        RunPosted();
        running->StopMixing();
        runningManager.reset();
        running.reset();
        devices.reset();
        CoreAudioSimulation::useRealTime();
    }

    std::shared_ptr<EngineDeviceTable> devices;
    std::shared_ptr<NVTSEngineConfigurationManager> runningManager;
};

TEST_F(EditorWindowTest, OneControllerAndWindowPerEffectWithItsTitle)
{
    auto first = Open();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Open(), first);
    EXPECT_EQ(NVTSAudioUnitEditorWindowControllerBase::RegisteredWindowCount(), 1u);
    ASSERT_NE(first->Window(), nullptr);
    auto* view = qobject_cast<AUGenericView*>(first->PluginView());
    ASSERT_NE(view, nullptr) << "no custom view offered: the generic view";
    EXPECT_FALSE(view->sliders().empty());
    first->ShowPluginWindow();
    EXPECT_EQ(first->Window()->windowTitle(), "Cirro Solo - EQ");
    EXPECT_EQ(first->Window()->size(), view->size()) << "no stored rectangle: the view's size";

    // A rename retitles.
    manager->getInputWithID(kMicMember).lock()->SetUserProvidedName("Voice");
    first->SetWindowName("Voice");
    EXPECT_EQ(first->Window()->windowTitle(), "Voice - EQ");

    // An effect the configuration does not know: the generic title.
    auto other = NVTSAudioUnitEditorWindowControllerBase::GetOrCreateWindowController(Instance(), manager, kMicMember,
                                                                                       "unknown", QRect());
    EXPECT_EQ(other->Window()->windowTitle(), "Plugin Settings");
    EXPECT_EQ(NVTSAudioUnitEditorWindowControllerBase::RegisteredWindowCount(), 2u);

    // Closing the window drops its controller, which goes after the close has been handled.
    QPointer<QWidget> window = first->Window();
    first.reset();
    window->close();
    EXPECT_EQ(NVTSAudioUnitEditorWindowControllerBase::GetWindowController("eq"), nullptr);
    RunPosted();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(EditorWindowTest, TheStoredRectangleIsUsedUnlessItIsZeroByZero)
{
    NVTSPreferences::GetInstance()->SetFilterWindowRect({40, 50, 0, 0}, "eq");
    auto absent = Open();
    EXPECT_EQ(absent->Window()->size(), absent->PluginView()->size());
    absent->ClosePluginWindow(true);
    EXPECT_FALSE(RectStored("eq")) << "closing for good forgets the rectangle";
    RunPosted();

    NVTSPreferences::GetInstance()->SetFilterWindowRect({40, 50, 10, 0}, "eq");
    auto applied = Open();
    EXPECT_EQ(applied->Window()->width(), 10);
    EXPECT_EQ(applied->PluginView()->width(), 10);

    // Moving the installed window stores its rectangle, read back by configparser.
    NVTSPreferences::GetInstance()->RemoveFilterWindowRect("eq");
    EXPECT_FALSE(RectStored("eq"));
    applied->Window()->move(70, 80);
    QApplication::processEvents();
    EXPECT_TRUE(RectStored("eq"));
}

TEST_F(EditorWindowTest, AParameterMovedInTheGenericViewReachesTheConfigurationAtTheNextPoll)
{
    auto controller = Open();
    auto* view = qobject_cast<AUGenericView*>(controller->PluginView());
    ASSERT_NE(view, nullptr);
    auto effect = Group(kMicGroup)->GetFilterConfigurationWithID("eq");
    effect->mFilterSettings.clear();
    controller->UpdateMixerConfigIfSettingsChanged();  // the first poll only remembers
    controller->UpdateMixerConfigIfSettingsChanged();  // unchanged: nothing written
    EXPECT_TRUE(effect->mFilterSettings.empty());

    QSlider* slider = view->sliders().front();
    slider->setValue(slider->value() == slider->maximum() ? 0 : slider->maximum());
    controller->UpdateMixerConfigIfSettingsChanged();
    ASSERT_FALSE(effect->mFilterSettings.empty());
    EXPECT_EQ(std::string(effect->mFilterSettings.begin(), effect->mFilterSettings.begin() + 8), "bplist00");

    QTemporaryDir folder;
    QFile file(folder.filePath("state.plist"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(effect->mFilterSettings.data()), qint64(effect->mFilterSettings.size()));
    file.close();
    QProcess plistutil;
    plistutil.start("plistutil", {"-i", file.fileName(), "-f", "xml"});
    ASSERT_TRUE(plistutil.waitForFinished(20000));
    EXPECT_EQ(plistutil.exitCode(), 0);
    EXPECT_TRUE(plistutil.readAllStandardOutput().contains("<dict>"));

    // Moved again and the window closed by the user before the next poll: the change is kept.
    const auto before = effect->mFilterSettings;
    slider->setValue(slider->value() == slider->maximum() ? 0 : slider->maximum());
    controller->Window()->close();
    EXPECT_NE(effect->mFilterSettings, before) << "the close takes the last change";
}

TEST_F(EditorWindowTest, AReleasedControllerNoLongerFollowsItsViewsSize)
{
    QPointer<QWidget> view;
    QPointer<QWidget> window;
    {
        auto controller = Open();
        view = controller->PluginView();
        window = controller->Window();
    }
    ASSERT_TRUE(view && window);
    NVTSAudioUnitEditorWindowControllerBase::CloseAllWindows();  // the registry held the last reference
    ASSERT_TRUE(window) << "the window goes on a later turn";
    const QSize before = window->size();
    view->resize(before + QSize(40, 30));
    EXPECT_EQ(window->size(), before);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

// An editor over the running engine, for an effect that runs in the stream mix only (the monitor
// mix has no output device, so no graph): a rebuilt graph hands it the stream mix's new unit.
TEST_F(EditorWindowTest, ARebuildFollowsTheStreamMixsNewUnit)
{
    auto running = StartStreamMixOnly();
    auto& engineManager = runningManager;
    auto unitIn = [&](const char* mix) {
        auto instance = std::dynamic_pointer_cast<NVTSAudioPluginInstance>(
            running->GetAudioPluginInstance(mix, kMicMember, "streamfx"));
        return instance ? instance->mAudioUnit : nullptr;
    };
    EXPECT_EQ(unitIn(kMixIDMonitor), nullptr);
    AudioUnit first = unitIn(kMixIDStream);
    ASSERT_NE(first, nullptr);
    {
        auto controller = std::dynamic_pointer_cast<NVTSAudioUnitEditorWindowController>(
            NVTSAudioUnitEditorWindowControllerBase::GetOrCreateWindowController(
                running->GetAudioPluginInstance(kMixIDStream, kMicMember, "streamfx"), engineManager, kMicMember,
                "streamfx", QRect()));
        ASSERT_NE(controller, nullptr);
        auto* view = qobject_cast<AUGenericView*>(controller->PluginView());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->audioUnit(), first);

        // The graphs restart: a new unit in the stream mix, and the editor drives it. The new unit
        // may reuse the disposed one's address, so an editor left on the old unit would look
        // right by address: the editor is judged by its view, which a rebuild replaces (a guarded
        // pointer, not an address, tells that the old view is gone).
        const QPointer<AUGenericView> oldView = view;
        running->RestartAllAudioGraphMixers();
        AudioUnit second = unitIn(kMixIDStream);
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(oldView.isNull()) << "the editor still shows the disposed unit's view";
        view = qobject_cast<AUGenericView*>(controller->PluginView());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->audioUnit(), second);
        QSlider* slider = view->sliders().front();
        const AudioUnitParameterID parameter = view->parameterIDs().front();
        AudioUnitParameterValue before = -1;
        AudioUnitParameterValue after = -1;
        ASSERT_EQ(AudioUnitGetParameter(second, parameter, kAudioUnitScope_Global, 0, &before), noErr);
        slider->setValue(slider->value() == slider->maximum() ? slider->minimum() : slider->maximum());
        ASSERT_EQ(AudioUnitGetParameter(second, parameter, kAudioUnitScope_Global, 0, &after), noErr);
        EXPECT_NE(after, before) << "the slider moves the running unit (the replaced one is gone)";

    }
    StopRunningEngine(running);
}

// The editor of an effect whose plug-in is bypassed (it crashed an earlier run), opened from the
// effect list of a channel strip's popover: the box that asks first closes the popover, which the
// strip then deletes, and its "Enable Again" restarts the mixes; the editor opens all the same,
// on the restarted mix's unit.
TEST_F(EditorWindowTest, EnableAgainFromTheEffectListOpensTheEditorOverTheRestartedMixes)
{
    const fs::path marks = fs::temp_directory_path() / ("editor-effect-guard-" + std::to_string(getpid()));
    fs::remove_all(marks);
    fs::create_directories(marks);
    std::ofstream(marks / "crashed-999999999-0") << "aufx/Dado/Manu\tNorvane: EQ\n";
    AudioEffectGuard::setFolder(marks.string());
    const std::string plugin = "/audiounit/aufx/Dado/Manu/Norvane: EQ";
    ASSERT_TRUE(NVTSAudioPluginManager::IsPluginBypassed(plugin));

    auto running = StartStreamMixOnly();
    // The channel strip opens the popover and deletes it once it closes, as the program's does.
    NVTSInputChannelCell strip(runningManager, runningManager->GetInputGroupWithID(kMicGroup).lock());
    strip.show();
    strip.effectsButton()->click();
    RunPosted();
    ASSERT_NE(strip.effectsController(), nullptr);
    QAbstractButton* open = nullptr;
    for (auto* row : strip.effectsController()->contentView()->findChildren<NVTSEffectRowView*>())
        if (row->filterConfig && row->filterConfig->mFilterConfigID == "streamfx")
            open = row->findChild<QAbstractButton*>("openEffectButton");
    ASSERT_NE(open, nullptr);
    AnswerNextBox("acceptButton");  // "Enable Again"
    open->click();
    RunPosted();

    EXPECT_FALSE(NVTSAudioPluginManager::IsPluginBypassed(plugin));
    auto controller = std::dynamic_pointer_cast<NVTSAudioUnitEditorWindowController>(
        NVTSAudioUnitEditorWindowControllerBase::GetWindowController("streamfx"));
    ASSERT_NE(controller, nullptr) << "the editor did not open";
    auto* view = qobject_cast<AUGenericView*>(controller->PluginView());
    ASSERT_NE(view, nullptr);
    auto instance = std::dynamic_pointer_cast<NVTSAudioPluginInstance>(
        running->GetAudioPluginInstance(kMixIDStream, kMicMember, "streamfx"));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(view->audioUnit(), instance->mAudioUnit) << "the editor is not on the restarted mix's unit";
    StopRunningEngine(running);
    AudioEffectGuard::setFolder("");
    fs::remove_all(marks);
}

// A unit's own view sizes its window, which follows it when it changes size and cannot be sized
// by the user; a view factory that throws leaves the generic view.
TEST_F(EditorWindowTest, ACustomViewSizesItsWindowAndAThrowingOneFallsBackToTheGenericView)
{
    auto instance = Instance();
    QPointer<QWidget> custom;
    CoreAudioKitSimulation::offerCustomView(instance->mAudioUnit, [&custom](const QSize& preferred) {
        auto* view = new QWidget;
        view->resize(preferred);
        custom = view;
        return view;
    });
    {
        auto controller = std::dynamic_pointer_cast<NVTSAudioUnitEditorWindowController>(
            NVTSAudioUnitEditorWindowControllerBase::GetOrCreateWindowController(instance, manager, kMicMember, "eq",
                                                                                 QRect()));
        ASSERT_TRUE(custom);
        EXPECT_EQ(controller->PluginView(), custom.data());
        QWidget* window = controller->Window();
        EXPECT_EQ(window->size(), QSize(800, 600));
        EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "the unit's view decides the size";
        custom->resize(640, 480);
        EXPECT_EQ(window->size(), QSize(640, 480));
        EXPECT_EQ(window->maximumSize(), QSize(640, 480));
        NVTSAudioUnitEditorWindowControllerBase::CloseAllWindows();
        RunPosted();
    }
    CoreAudioKitSimulation::offerCustomView(instance->mAudioUnit,
                                            [](const QSize&) -> QWidget* { throw std::runtime_error("no view"); });
    auto controller = Open();
    EXPECT_NE(qobject_cast<AUGenericView*>(controller->PluginView()), nullptr);
    CoreAudioKitSimulation::reset();
}

TEST_F(EditorWindowTest, Screenshot)
{
    auto controller = Open();
    controller->ShowPluginWindow();
    QApplication::processEvents();
    EXPECT_TRUE(AppWidgetsTest::saveScreenshot(controller->Window()->grab().toImage(), "18b-generic-editor",
                                               controller->Window()->devicePixelRatioF()));
}

// An installed LV2 effect (a packaged amplifier) opens in the generic view with its parameter's
// name and range; moving its slider is heard by the unit and reaches the configuration.
TEST_F(EditorWindowTest, AnInstalledLv2EffectOpensInTheGenericViewAndItsParameterReachesTheConfiguration)
{
    if (!QFile::exists("/usr/lib/lv2/amp-swh.lv2/manifest.ttl"))
        GTEST_SKIP() << "swh-lv2 is not installed";
    qputenv("LV2_PATH", "/usr/lib/lv2");
    AudioComponent amp = nullptr;
    const AudioComponentDescription effects{kAudioUnitType_Effect, 0, 0, 0, 0};
    for (AudioComponent c = AudioComponentFindNext(nullptr, &effects); c && !amp; c = AudioComponentFindNext(c, &effects)) {
        CFStringRef name = nullptr;
        char text[256] = {};
        if (AudioComponentCopyName(c, &name) == noErr) {
            CFStringGetCString(name, text, sizeof text, kCFStringEncodingUTF8);
            CFRelease(name);
        }
        if (std::string(text) == "Steve Harris: Simple amplifier")
            amp = c;
    }
    ASSERT_NE(amp, nullptr);
    auto instance = std::make_shared<NVTSAudioPluginInstance>("?");
    ASSERT_EQ(AudioComponentInstanceNew(amp, &instance->mAudioUnit), noErr);
    {
        auto controller = std::dynamic_pointer_cast<NVTSAudioUnitEditorWindowController>(
            NVTSAudioUnitEditorWindowControllerBase::GetOrCreateWindowController(instance, manager, kMicMember, "eq",
                                                                                 QRect()));
        ASSERT_TRUE(controller);
        auto* view = qobject_cast<AUGenericView*>(controller->PluginView());
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->sliders().size(), 1u);
        QStringList labels;
        for (auto* label : view->findChildren<QLabel*>())
            labels << label->text();
        EXPECT_TRUE(labels.join("|").contains("Amps gain (dB)")) << labels.join("|").toStdString();

        auto effect = Group(kMicGroup)->GetFilterConfigurationWithID("eq");
        effect->mFilterSettings.clear();
        controller->UpdateMixerConfigIfSettingsChanged();
        QSlider* slider = view->sliders().front();
        slider->setValue(slider->maximum());
        float gain = 0;
        AudioUnitGetParameter(instance->mAudioUnit, view->parameterIDs().front(), kAudioUnitScope_Global, 0, &gain);
        EXPECT_FLOAT_EQ(gain, 70.0f);
        controller->UpdateMixerConfigIfSettingsChanged();
        EXPECT_FALSE(effect->mFilterSettings.empty());
        controller->ShowPluginWindow();
        QApplication::processEvents();
        EXPECT_TRUE(AppWidgetsTest::saveScreenshot(controller->Window()->grab().toImage(), "18b-lv2-generic-editor",
                                                   controller->Window()->devicePixelRatioF()));
        NVTSAudioUnitEditorWindowControllerBase::CloseAllWindows();
        RunPosted();
    }
    AudioComponentInstanceDispose(instance->mAudioUnit);
    qputenv("LV2_PATH", "");
}

// The generic editor of a 32-band LV2 equaliser (the tests' own): a name, a control made for the
// parameter and its value with its unit on every row, in a scroll area; a window of its own kept
// above the main window. Values typed or set reach the unit and every parameter listener; values
// set elsewhere move the controls.
TEST_F(EditorWindowTest, TheGenericEditorOfAnEqualiserShowsEachParameterAsAPersonUsesIt)
{
    qputenv("LV2_PATH", QByteArray::fromStdString(PathFromProgram(TEST_EQUALISER_LV2_FOLDER)));
    AudioComponent equaliser = EffectNamed("Tessaro Tests: Graphic Equaliser");
    ASSERT_NE(equaliser, nullptr);
    auto instance = std::make_shared<NVTSAudioPluginInstance>("?");
    ASSERT_EQ(AudioComponentInstanceNew(equaliser, &instance->mAudioUnit), noErr);
    AudioUnit unit = instance->mAudioUnit;
    QWidget owner;
    owner.setWindowTitle("Tessaro");
    owner.resize(900, 600);
    owner.show();
    NVTSEffectsMainWindowSeam::Get().mainWindow = [&owner] { return &owner; };
    {
        auto controller = std::dynamic_pointer_cast<NVTSAudioUnitEditorWindowController>(
            NVTSAudioUnitEditorWindowControllerBase::GetOrCreateWindowController(instance, manager, kMicMember, "eq",
                                                                                 QRect()));
        ASSERT_TRUE(controller);
        controller->ShowPluginWindow();
        QApplication::processEvents();
        QWidget* window = controller->Window();
        EXPECT_EQ(window->parentWidget(), &owner);
        EXPECT_TRUE(window->isWindow());
        ASSERT_NE(window->windowHandle(), nullptr);
        EXPECT_EQ(window->windowHandle()->transientParent(), owner.windowHandle()) << "kept above the main window";
        // X11 window managers keep a window above its owner by WM_TRANSIENT_FOR, which Qt sets for
        // dialogs, not for plain windows of an owner.
        EXPECT_EQ(window->windowType(), Qt::Dialog);

        auto* view = qobject_cast<AUGenericView*>(controller->PluginView());
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->rows().size(), 38u);
        EXPECT_LE(view->height(), 600) << "taller content scrolls";
        EXPECT_GT(view->scrollArea()->verticalScrollBar()->maximum(), 0);
        // The user can make the window taller; the view follows.
        window->resize(window->width(), window->height() + 100);
        EXPECT_EQ(view->size(), window->size());

        // Each kind of parameter with its control and its value's text.
        struct Case {
            const char* name;
            AUGenericView::Control control;
            const char* shown;  // the value field's text, or the list's entry
        };
        for (const Case& c : {Case{"Active", AUGenericView::Control::CheckBox, ""},
                              Case{"Band shape", AUGenericView::Control::List, "Bell"},
                              Case{"Low cut", AUGenericView::Control::Slider, "20.0 Hz"},
                              Case{"Bandwidth", AUGenericView::Control::Slider, "1.00 oct"},
                              Case{"Meter rate", AUGenericView::Control::Slider, "25.0 fps"},
                              Case{"Output gain", AUGenericView::Control::Slider, "0.0 dB"},
                              Case{"1.25 kHz", AUGenericView::Control::Slider, "0.0 dB"}}) {
            SCOPED_TRACE(c.name);
            const auto* row = RowNamed(*view, c.name);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->control, c.control);
            if (row->valueField) {
                EXPECT_EQ(row->valueField->text(), c.shown);
            }
            if (row->list) {
                EXPECT_EQ(row->list->currentText(), c.shown);
            }
            if (row->checkBox) {
                EXPECT_TRUE(row->checkBox->isChecked());
            }
        }
        // The wheel over an unfocused slider or list scrolls the editor; focused, the control takes it.
        {
            const auto wheel = [](QWidget* target) {
                const QPointF at(target->width() / 2.0, target->height() / 2.0);
                QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                                  Qt::NoScrollPhase, false);
                QApplication::sendEvent(target, &event);
            };
            QScrollBar* bar = view->scrollArea()->verticalScrollBar();
            for (const char* name : {"Low cut", "Band shape"}) {
                SCOPED_TRACE(name);
                const auto* row = RowNamed(*view, name);
                QWidget* control = row->slider ? static_cast<QWidget*>(row->slider) : row->list;
                ASSERT_NE(control, nullptr);
                bar->setValue(0);
                const int position = row->slider ? row->slider->value() : row->list->currentIndex();
                wheel(control);
                EXPECT_GT(bar->value(), 0) << "scrolled";
                EXPECT_EQ(row->slider ? row->slider->value() : row->list->currentIndex(), position) << "unchanged";
                control->setFocus();
                QApplication::processEvents();
                if (control->hasFocus()) {
                    wheel(control);
                    EXPECT_NE(row->slider ? row->slider->value() : row->list->currentIndex(), position)
                        << "a focused control takes the wheel";
                }
                control->clearFocus();
            }
        }
        const auto* shape = RowNamed(*view, "Band shape");
        ASSERT_EQ(shape->list->count(), 3);
        EXPECT_EQ(shape->list->itemText(2), "Notch");
        // Its list opens painted: entries drawn on the sheet's background, not a black rectangle.
        shape->list->showPopup();
        QTest::qWait(50);
        QWidget* popup = shape->list->view()->window();
        ASSERT_TRUE(popup->isVisible());
        const QImage listImage = popup->grab().toImage();
        EXPECT_TRUE(AppWidgetsTest::saveScreenshot(listImage, "18b-lv2-equaliser-list", popup->devicePixelRatioF()));
        int dark = 0;
        for (int y = 0; y < listImage.height(); ++y)
            for (int x = 0; x < listImage.width(); ++x)
                dark += qGray(listImage.pixel(x, y)) < 16;
        EXPECT_LT(dark, listImage.width() * listImage.height() / 2) << "the open list is painted";
        shape->list->hidePopup();
        shape->list->setCurrentIndex(2);
        AudioUnitParameterValue value = -1;
        AudioUnitGetParameter(unit, shape->id, kAudioUnitScope_Global, 0, &value);
        EXPECT_EQ(value, 2.0f);
        const auto* active = RowNamed(*view, "Active");
        active->checkBox->setChecked(false);
        AudioUnitGetParameter(unit, active->id, kAudioUnitScope_Global, 0, &value);
        EXPECT_EQ(value, 0.0f);

        // The frequency's slider is logarithmic: its middle is 100 Hz between 10 Hz and 1 kHz.
        const auto* lowCut = RowNamed(*view, "Low cut");
        lowCut->slider->setValue(lowCut->slider->maximum() / 2);
        AudioUnitGetParameter(unit, lowCut->id, kAudioUnitScope_Global, 0, &value);
        EXPECT_NEAR(value, 100.0f, 0.5f);
        EXPECT_EQ(lowCut->valueField->text(), "100 Hz");

        // Typed values, with or without their unit; out of range is held at the limit; a text that
        // is no value leaves the value and shows it again.
        const auto* gain = RowNamed(*view, "Output gain");
        AUParameterListenerRef probe = nullptr;
        AudioUnitParameterValue heard = 99;
        ASSERT_EQ(AUListenerCreate([](void* heardValue, void*, const AudioUnitParameter*,
                                      AudioUnitParameterValue v) { *static_cast<AudioUnitParameterValue*>(heardValue) = v; },
                                   &heard, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode, 0, &probe),
                  noErr);
        const AudioUnitParameter gainAddress{unit, gain->id, kAudioUnitScope_Global, 0};
        ASSERT_EQ(AUListenerAddParameter(probe, nullptr, &gainAddress), noErr);
        struct Typed {
            const QWidget* row;
            const char* text;
            float value;
            const char* shown;
        };
        const auto* width = RowNamed(*view, "Bandwidth");
        for (const Typed& t : {Typed{gain->valueField, "-3 dB", -3.0f, "-3.0 dB"}, Typed{gain->valueField, "4,5", 4.5f, "4.5 dB"},
                               Typed{gain->valueField, "60", 24.0f, "24.0 dB"}, Typed{gain->valueField, "loud", 24.0f, "24.0 dB"},
                               Typed{lowCut->valueField, "0.5 kHz", 500.0f, "500 Hz"},
                               Typed{width->valueField, "2", 2.0f, "2.00 oct"}}) {
            SCOPED_TRACE(t.text);
            auto* field = const_cast<QLineEdit*>(static_cast<const QLineEdit*>(t.row));
            field->setText(t.text);
            Q_EMIT field->editingFinished();
            AudioUnitParameterID id = field == gain->valueField ? gain->id : field == lowCut->valueField ? lowCut->id : width->id;
            AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &value);
            EXPECT_NEAR(value, t.value, 1e-3);
            EXPECT_EQ(field->text(), t.shown);
        }
        EXPECT_TRUE(RunUntil([&] { return heard == 24.0f; })) << "the listener path heard the typed value: " << heard;

        // A change from elsewhere (automation, a control surface) moves the slider and the text.
        ASSERT_EQ(AUParameterSet(probe, nullptr, &gainAddress, -12.0f, 0), noErr);
        EXPECT_TRUE(RunUntil([&] { return gain->valueField->text() == "-12.0 dB"; })) << gain->valueField->text().toStdString();
        EXPECT_EQ(gain->slider->value(), gain->slider->maximum() / 4);
        AUListenerDispose(probe);
        QTest::mouseDClick(gain->slider, Qt::LeftButton);
        AudioUnitGetParameter(unit, gain->id, kAudioUnitScope_Global, 0, &value);
        EXPECT_EQ(value, 0.0f) << "a double click returns to the default";
        EXPECT_EQ(gain->valueField->text(), "0.0 dB");

        // As the user sees it: a few bands moved, the list on "Shelf".
        shape->list->setCurrentIndex(1);
        active->checkBox->setChecked(true);
        for (const char* band : {"63 Hz", "125 Hz", "250 Hz", "4 kHz", "8 kHz"}) {
            const auto* row = RowNamed(*view, band);
            row->slider->setValue(row->slider->maximum() * (band[0] == '8' || band[0] == '4' ? 3 : 6) / 8);
        }
        window->resize(window->width(), 520);
        QApplication::processEvents();
        EXPECT_TRUE(AppWidgetsTest::saveScreenshot(window->grab().toImage(), "18b-lv2-equaliser-editor",
                                                   window->devicePixelRatioF()));
        NVTSAudioUnitEditorWindowControllerBase::CloseAllWindows();
        RunPosted();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    NVTSEffectsMainWindowSeam::Get() = {};
    AudioComponentInstanceDispose(unit);
    qputenv("LV2_PATH", "");
}

// A logarithmic level from 0 (the tests' buffer probe) is on a log scale all the same: its first
// position is 0, its middle a few hundredths, its end the maximum.
TEST_F(EditorWindowTest, ALogarithmicControlFromZeroIsShownOnALogScale)
{
    qputenv("LV2_PATH", QByteArray::fromStdString(PathFromProgram(TEST_PROBE_LV2_FOLDER)));
    AudioComponent probe = EffectNamed("Tessaro Tests: Buffer Probe");
    ASSERT_NE(probe, nullptr);
    AudioUnit unit = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(probe, &unit), noErr);
    {
        AUGenericView view(unit);
        const auto* level = RowNamed(view, "Input level");
        ASSERT_NE(level, nullptr);
        ASSERT_NE(level->slider, nullptr);
        AudioUnitParameterValue value = -1;
        for (const auto& [position, expected, tolerance] :
             {std::tuple{0, 0.0f, 0.0f}, std::tuple{level->slider->maximum() / 2, 0.0316f, 0.002f},
              std::tuple{level->slider->maximum(), 10.0f, 1e-4f}}) {
            level->slider->setValue(position);
            AudioUnitGetParameter(unit, level->id, kAudioUnitScope_Global, 0, &value);
            EXPECT_NEAR(value, expected, tolerance) << "position " << position;
        }
        const auto* pressure = RowNamed(view, "Pressure");
        ASSERT_NE(pressure, nullptr);
        EXPECT_TRUE(pressure->valueField->text().endsWith(" bars")) << pressure->valueField->text().toStdString();
    }
    AudioComponentInstanceDispose(unit);
    qputenv("LV2_PATH", "");
}

// An editor opened on an effect whose host has not reported it yet shows no settings; once the
// host has made the effect, the same view lists its parameters (no reopening).
TEST_F(EditorWindowTest, AnOpenGenericEditorGetsItsParametersWhenTheEffectHostReportsThem)
{
    qputenv("LV2_PATH", QByteArray::fromStdString(PathFromProgram(TEST_PROBE_LV2_FOLDER)));
    AudioEffectHosts::setEnabled(true);
    AudioComponent probe = EffectNamed("Tessaro Tests: Buffer Probe");
    ASSERT_NE(probe, nullptr);
    AudioUnit unit = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(probe, &unit), noErr);
    {
        AUGenericView view(unit);
        EXPECT_TRUE(view.rows().empty()) << "its host cannot have made it yet";
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (RowNamed(view, "Input level") == nullptr && std::chrono::steady_clock::now() < until) {
            CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.01, false);
            QCoreApplication::processEvents();
        }
        const auto* level = RowNamed(view, "Input level");
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(view.findChild<QLabel*>("noParameters"), nullptr);
        ASSERT_NE(level->slider, nullptr);
        level->slider->setValue(level->slider->maximum());
        AudioUnitParameterValue value = -1;
        EXPECT_EQ(AudioUnitGetParameter(unit, level->id, kAudioUnitScope_Global, 0, &value), noErr);
        EXPECT_NEAR(value, 10.0f, 1e-4f) << "the rebuilt row sets its parameter";
    }
    AudioComponentInstanceDispose(unit);
    AudioEffectHosts::setEnabled(false);
    qputenv("LV2_PATH", "");
}

// A VST3 effect (the built Loopkeep.vst3 through the VST3 host): its switches as check boxes and
// its stepped "Position" as a slider over the plug-in's own texts for the steps.
TEST_F(EditorWindowTest, TheGenericEditorOfAVst3EffectShowsItsSwitchesAndSteps)
{
    QTemporaryDir folder;
    fs::create_directory_symlink(PathFromProgram(LOOPKEEP_VST3_BUNDLE), fs::path(folder.path().toStdString()) / "Loopkeep.vst3");
    qputenv("VST3_PATH", folder.path().toUtf8());
    AudioComponent loopkeep = EffectNamed("Norvane: Norvane Sample Recorder");
    ASSERT_NE(loopkeep, nullptr) << "the VST3 host module and scanner are built beside the test program";
    auto instance = std::make_shared<NVTSAudioPluginInstance>("?");
    ASSERT_EQ(AudioComponentInstanceNew(loopkeep, &instance->mAudioUnit), noErr);
    {
        auto controller = std::dynamic_pointer_cast<NVTSAudioUnitEditorWindowController>(
            NVTSAudioUnitEditorWindowControllerBase::GetOrCreateWindowController(instance, manager, kMicMember, "eq",
                                                                                 QRect()));
        ASSERT_TRUE(controller);
        auto* view = qobject_cast<AUGenericView*>(controller->PluginView());
        ASSERT_NE(view, nullptr);
        const auto* recording = RowNamed(*view, "Recording");
        ASSERT_NE(recording, nullptr);
        EXPECT_EQ(recording->control, AUGenericView::Control::CheckBox);
        const auto* position = RowNamed(*view, "Position");
        ASSERT_NE(position, nullptr);
        ASSERT_EQ(position->control, AUGenericView::Control::Slider);
        EXPECT_EQ(position->slider->maximum(), 28) << "a position per step";
        // The play position is the recorder's output: shown, never moved by the user.
        EXPECT_FALSE(position->slider->isEnabled());
        EXPECT_FALSE(position->valueField->isEnabled());
        EXPECT_EQ(position->valueField->text(), "0");
        controller->ShowPluginWindow();
        QApplication::processEvents();
        EXPECT_TRUE(AppWidgetsTest::saveScreenshot(controller->Window()->grab().toImage(), "18b-vst3-generic-editor",
                                                   controller->Window()->devicePixelRatioF()));
        NVTSAudioUnitEditorWindowControllerBase::CloseAllWindows();
        RunPosted();
    }
    AudioComponentInstanceDispose(instance->mAudioUnit);
    qputenv("VST3_PATH", "");
}

}  // namespace

// The signal and slot tables of the effects classes, by normalised signature, and nothing else.
TEST(EffectsMetaObjects, SignalsAndSlotsInDeclarationOrder)
{
    struct Row {
        const QMetaObject* meta;
        const char* superClass;
        std::vector<const char*> methods;
    };
    const std::vector<Row> rows = {
        {&NVTSDenoiseView::staticMetaObject, "QWidget",
         {"isPluginEnabledChanged(bool)", "enhancementValueChanged(int)"}},
        {&NVTSEffectListView::staticMetaObject, "QListWidget",
         {"effectsConfigChanged()", "effectsReordered(int,int)", "renameEffectButtonClicked(QString)",
          "renameEffectTriggered(bool)", "renameEffectTriggered()", "copyEffectTriggered(bool)",
          "copyEffectTriggered()", "pasteEffectTriggered(bool)", "pasteEffectTriggered()"}},
        {&NVTSEffectRowView::staticMetaObject, "QWidget", {"openEffectButtonClicked()", "enableEffectButtonClicked(bool)"}},
        {&NVTSEffectsSettingViewController::staticMetaObject, "QObject",
         {"effectsConfigChanged(bool)", "effectsConfigChanged()", "reopenEffectsPopover()", "popoverClosed()",
          "exportFilterConfiguration()", "importFilterConfiguration()", "effectMenuItemTriggered()",
          "showAddEffectMenu()", "openEffectButtonClicked()", "getEffectMenuItemTriggered()",
          "effectsReordered(int,int)", "enableEffectButtonClicked(bool)", "exportFilterConfigurationMenuAction()",
          "importFilterConfigurationMenuAction()", "effectsConfigChangedReceived()"}},
        {&NVTSEffectListItemDelegate::staticMetaObject, "QStyledItemDelegate", {}},
        {&NVTSEmptyEffectListWidget::staticMetaObject, "QWidget", {}},
        {&NVTSDidodaZerazozaView::staticMetaObject, "QWidget", {}},
        {&NVTSSwitch::staticMetaObject, "NQUSwitch", {}},
        {&NVTSAudioUnitEditorWindow::staticMetaObject, "QWidget", {"CheckPluginSettingsTimed()"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.meta->className());
        EXPECT_STREQ(row.meta->superClass()->className(), row.superClass);
        std::vector<std::string> own;
        for (int i = row.meta->methodOffset(); i < row.meta->methodCount(); ++i)
            own.push_back(row.meta->method(i).methodSignature().toStdString());
        EXPECT_EQ(own, std::vector<std::string>(row.methods.begin(), row.methods.end()));
    }
}
