// The configuration-observer hub as the delegate of the real mixing engine, over simulated
// devices on the driven clock: the engine asks it once per mix for each configuration it applies,
// the microphone-effects mix plays what the hub derives (microphone channels, no applications),
// while a stream-volume or mute change of our own microphone leaves it at full level there.
#include "app/controller/NVTSApplicationController.h"
#include "app/controller/NVTSConfigurationObserver.h"
#include "app/controller/NVTSDidodaZerazozaController.h"
#include "app/tests/ShellTestSupport.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "device-support/NVTSSharedNames.h"
#include "devices/NVTSDeviceObserverAppAudio.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/tools/NVTSConfigurationCalculator.h"
#include "mixer-config/tools/NVTSEngineConfigurationTools.h"
#include "mixing-engine/NVTSAudioEngine.h"
#include "mixing-engine/NVTSAudioPluginManager.h"
#include "mixing-engine/NVTSPluginParameterCommunication.h"

#include "appkit/Simulation.h"
#include "audio-toolbox/Simulation.h"
#include "capture-kit/Simulation.h"
#include "core-audio/Simulation.h"
#include "core-foundation/CFRunLoop.h"
#include "dispatch/Simulation.h"
#include "iokit/Simulation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>

namespace {

using namespace NVTSSharedNames;
namespace audio = CoreAudioSimulation;
namespace kit = CaptureKitSimulation;

constexpr uint64_t kMs = 1'000'000ull;
constexpr char kTone[] = "com.example.ToneGenerator";

class CountingHub : public NVTSConfigurationObserver {
public:
    using NVTSConfigurationObserver::NVTSConfigurationObserver;
    std::shared_ptr<NVTSEngineConfiguration> audioEngineWillApplyConfigurationToMixer(
        const std::shared_ptr<NVTSEngineConfiguration>& configuration, const std::string& mixerID) override
    {
        ++asked[mixerID];
        return NVTSConfigurationObserver::audioEngineWillApplyConfigurationToMixer(configuration, mixerID);
    }
    std::map<std::string, int> asked;
};

// The availability rule the program installs.
class AvailabilityController : public NVTSApplicationController {
public:
    void Install() { SetupInputGroupAvailabilityGetter(); }
};

double toneDB(const std::vector<float>& interleaved, int channels, double frequency, double rate)
{
    const size_t n = interleaved.size() / size_t(channels);
    const double k = 2 * std::cos(2 * M_PI * frequency / rate);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < n; ++i) {
        const double s0 = interleaved[i * size_t(channels)] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = std::max(s1 * s1 + s2 * s2 - k * s1 * s2, 0.0);
    const double amplitude = n ? 2 * std::sqrt(power) / double(n) : 0;
    return 20 * std::log10(std::max(amplitude / std::sqrt(2.0), 1e-12));
}

class HubWithEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
    void SetUp() override
    {
        AppKitSimulation::reset();
        kit::reset();
        audio::reset();
        IOKitSimulation::unplugAll();
        AudioToolboxSimulation::reset();
        DispatchSimulation::drainMainQueue();
        audio::useDrivenClock();
        IOKitSimulation::plug(IOKitSimulation::norvaneMicrophone());
        auto micSpec = audio::norvaneMicrophone();
        microphoneUID = micSpec.uid;
        microphone = audio::addDevice(micSpec);
        feed(microphone, 1000.0, micSpec.sampleRate);
        auto usbSpec = audio::usbMicrophone("USB Microphone", "usb-microphone");
        usbSpec.inputChannels = 1;
        usbMicrophone = audio::addDevice(usbSpec);
        feed(usbMicrophone, 2000.0, usbSpec.sampleRate);
        headphones = audio::addDevice(audio::headphones());
        audio::addDevice(audio::virtualDevice("Tessaro Stream", "NorvaneTessaroStream"));
        streamOut = audio::addDevice(audio::virtualDevice("Tessaro Stream Out", "NorvaneTessaroStreamOut"));
        audio::addDevice(audio::virtualDevice("Tessaro MicrophoneFX", "NorvaneTessaroMicrophoneFX"));
        fxOut = audio::addDevice(audio::virtualDevice("Tessaro MicrophoneFX Out", "NorvaneTessaroMicrophoneFXOut"));
        audio::setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, headphones);
        kit::Audio tone;
        tone.signal = kit::Signal::Tone;
        tone.toneFrequency = 440;
        kit::launchApplication({kTone, "Tone Generator"}, tone);
        pump();

        AvailabilityController().Install();
        engine = std::make_shared<NVTSAudioEngine>();
        manager = std::make_shared<NVTSEngineConfigurationManager>(engine);
        hub = std::make_shared<CountingHub>(manager, &service, monitoring);
        manager->addConfigurationObserver(hub);
        manager->addSystemAudioObserver(hub);
        engine->SetDelegate(hub);
        pump();
    }
    void TearDown() override
    {
        engine->StopMixing();
        manager->removeConfigurationObserver(hub);
        manager->removeSystemAudioObserver(hub);
        hub.reset();
        manager.reset();
        engine.reset();
        NVTSDeviceObserverAppAudio::DeactiveAllAppAudioDevices();
        pump();
        NVTSConfigurationCalculator::SetInputGroupAvailabilityGetter(nullptr);
        audio::reset();
        kit::reset();
        IOKitSimulation::unplugAll();
        audio::useRealTime();
        AppKitSimulation::reset();
    }
    static void feed(AudioObjectID device, double frequency, double rate)
    {
        audio::feedInput(device, [frequency, rate](float* frames, UInt32 count, UInt32 channels, Float64 time) {
            for (UInt32 f = 0; f < count; ++f)
                for (UInt32 c = 0; c < channels; ++c)
                    frames[size_t(f) * channels + c] = float(0.25119 * std::sin(2 * M_PI * frequency * (time + f) / rate));
        });
    }
    // Speech-like 1 kHz: quarter-second syllables under a sine-squared envelope, each followed by
    // a quarter second of silence, so that the noise reduction the recorder brings along keeps
    // them. Silent while `quiet` is set.
    static void speak(AudioObjectID device, double rate, const std::atomic<bool>& quiet)
    {
        audio::feedInput(device, [rate, &quiet](float* frames, UInt32 count, UInt32 channels, Float64 time) {
            const bool silent = quiet.load(std::memory_order_relaxed);
            for (UInt32 f = 0; f < count; ++f) {
                const double t = (time + f) / rate;
                const double phase = std::fmod(t, 0.5) / 0.25;
                const double envelope = silent || phase >= 1.0 ? 0.0 : std::pow(std::sin(M_PI * phase), 2);
                for (UInt32 c = 0; c < channels; ++c)
                    frames[size_t(f) * channels + c] = float(0.25119 * envelope * std::sin(2 * M_PI * 1000.0 * t));
            }
        });
    }
    void pump()
    {
        audio::waitForNotifications();
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
        DispatchSimulation::drainMainQueue();
    }
    // The last half second of what each output plays after ms of driven time.
    std::map<AudioObjectID, std::vector<float>> play(uint64_t ms)
    {
        EXPECT_TRUE(audio::advanceClock(20 * kMs));
        pump();  // the first application blocks set the converters' rate on the main run loop
        EXPECT_TRUE(audio::advanceClock(80 * kMs));
        pump();
        for (AudioObjectID device : {headphones, streamOut, fxOut})
            audio::captureOutput(device, 48000 * 4);
        EXPECT_TRUE(audio::advanceClock(ms * kMs));
        pump();
        std::map<AudioObjectID, std::vector<float>> heard;
        for (AudioObjectID device : {headphones, streamOut, fxOut}) {
            auto all = audio::capturedOutput(device);
            const size_t tail = std::min<size_t>(all.size(), 48000);  // 0.5 s of stereo
            heard[device].assign(all.end() - long(tail), all.end());
        }
        return heard;
    }
    std::string addGroup(const std::string& id, const std::string& name)
    {
        auto group = NVTSEngineConfigurationTools::AddInputConfigGroupForInitialDevice(
                         id, name, NVTSEngineItemTypeSystemDevice, manager)
                         .lock();
        EXPECT_TRUE(group) << id;
        return group ? group->GetIdentifier() : std::string();
    }
    // The headphones for the monitor mix and the stream and microphone-effects outputs.
    void addOutputs()
    {
        manager->addOutput("headphones", "Headphones", NVTSEngineItemTypeSystemDevice, kMixIDMonitor,
                           NVTSAudioOutputTerminalTypeHeadphones);
        manager->addOutput("NorvaneTessaroStreamOut", "Tessaro Stream Out", NVTSEngineItemTypeVirtualDevice,
                           kMixIDStream, NVTSAudioOutputTerminalTypeSpeaker);
        manager->addOutput("NorvaneTessaroMicrophoneFXOut", "Tessaro MicrophoneFX Out",
                           NVTSEngineItemTypeVirtualDevice, kMixIDMicrophoneFX, NVTSAudioOutputTerminalTypeSpeaker);
    }

    AudioObjectID microphone = 0, usbMicrophone = 0, headphones = 0, streamOut = 0, fxOut = 0;
    std::string microphoneUID;
    Journal journal;
    RecordingService service{journal};
    std::shared_ptr<RecordingMonitoringManager> monitoring = std::make_shared<RecordingMonitoringManager>(journal);
    std::shared_ptr<NVTSAudioEngine> engine;
    std::shared_ptr<NVTSEngineConfigurationManager> manager;
    std::shared_ptr<CountingHub> hub;
};

TEST_F(HubWithEngineTest, EngineAsksOncePerMixAndTheEffectsMixPlaysWhatTheHubDerives)
{
    const std::string micGroup = addGroup(microphoneUID, "Norvane Cirro Solo");
    const std::string usbGroup = addGroup("usb-microphone", "USB Microphone");
    manager->addInput(kTone, "Tone Generator", NVTSEngineItemTypeApplicationAudio);
    addOutputs();
    for (const std::string& id : {micGroup, usbGroup, std::string(kTone)})
        for (const char* mix : {kMixIDMonitor, kMixIDStream}) {
            manager->SetInputNodeMutedForMixer(id, mix, false);
            manager->SetInputNodeVolumeForMixer(id, mix, 1.0, false);
        }
    pump();

    hub->asked.clear();
    engine->updateWithConfiguration(manager->GetActiveConfiguration());
    EXPECT_EQ(hub->asked, (std::map<std::string, int>{{kMixIDMonitor, 1}, {kMixIDStream, 1}, {kMixIDMicrophoneFX, 1}}));

    ASSERT_EQ(engine->StartMixing().GetCode(), NVAVResult::Ok);
    auto heard = play(1000);
    const double full = 20 * std::log10(0.25119 / std::sqrt(2.0));
    EXPECT_NEAR(toneDB(heard[streamOut], 2, 440, 48000), full, 0.5);
    EXPECT_NEAR(toneDB(heard[streamOut], 2, 2000, 48000), full, 0.5);
    EXPECT_NEAR(toneDB(heard[streamOut], 2, 1000, 48000), full, 0.5);
    EXPECT_NEAR(toneDB(heard[fxOut], 2, 1000, 48000), full, 0.5) << "our microphone in the effects mix";
    EXPECT_LT(toneDB(heard[fxOut], 2, 2000, 48000), -60) << "only our microphones go to the effects mix";
    EXPECT_LT(toneDB(heard[fxOut], 2, 440, 48000), -60) << "no application in the effects mix";
    const double ownBefore = toneDB(heard[fxOut], 2, 1000, 48000);

    // Mirroring: our microphone keeps its full level in the running effects mixer whatever its
    // stream volume and mute, while the stream mix follows the change.
    const double streamBefore = toneDB(heard[streamOut], 2, 1000, 48000);
    manager->SetInputNodeVolumeForMixer(micGroup, kMixIDStream, 0.5, false);
    pump();
    heard = play(500);
    EXPECT_NEAR(toneDB(heard[streamOut], 2, 1000, 48000), streamBefore - 9.63, 0.5);  // the volume curve at 0.5
    EXPECT_NEAR(toneDB(heard[fxOut], 2, 1000, 48000), ownBefore, 0.5);
    manager->SetInputNodeMutedForMixer(micGroup, kMixIDStream, true);
    pump();
    heard = play(500);
    EXPECT_LT(toneDB(heard[streamOut], 2, 1000, 48000), -60);
    EXPECT_NEAR(toneDB(heard[fxOut], 2, 1000, 48000), ownBefore, 0.5);
}

TEST_F(HubWithEngineTest, TheSampleRecorderRunsInTheMicrophoneChainOfTheRunningGraphs)
{
    std::atomic<bool> quiet{false};
    speak(microphone, 48000, quiet);
    auto plugins = std::make_shared<NVTSAudioPluginManager>();
    plugins->SetAvailablePlugins({std::make_shared<NVTSAudioPlugin>(kSampleRecorderPluginID, kSampleRecorderName,
                                                                    kSampleRecorderVendor, "", "", "")});
    manager->mPluginManager = plugins;

    const std::string micGroup = addGroup(microphoneUID, "Norvane Cirro Solo");
    addOutputs();
    pump();
    // The hub put the recorder first in the microphone's chain, in the monitor and stream mixes,
    // and keeps our microphone muted in the monitor mix.
    auto recorder = manager->GetActiveConfiguration()->GetFilterConfigurationAtIndexForInputWithID(microphoneUID, 0);
    ASSERT_TRUE(recorder);
    EXPECT_EQ(recorder->mPluginID, kSampleRecorderPluginID);
    const std::string recorderID = recorder->mFilterConfigID;

    ASSERT_EQ(engine->StartMixing().GetCode(), NVAVResult::Ok);
    auto heard = play(1500);
    const double voice = 20 * std::log10(0.25119 / 4 / std::sqrt(2.0));  // the envelope averages a quarter
    EXPECT_NEAR(toneDB(heard[streamOut], 2, 1000, 48000), voice, 1.0) << "the voice through recorder and noise reduction";
    EXPECT_LT(toneDB(heard[headphones], 2, 1000, 48000), -60) << "muted in the monitor mix";

    // The graphs registered the recorder's units with the parameter service: its parameters answer.
    auto* parameters = NVTSPluginParameterCommunication::getPluginParameterCommunicationInstance();
    EXPECT_FALSE(parameters->setPluginParameterWithName(microphoneUID, recorderID, kSampleRecorderPlaying, 0.0f).empty());

    // The recorder runs once the channel's effects are switched on in a mix (it is built bypassed):
    // a recording of the voice, then silence at the microphone, then the recording played back is
    // what the stream mix hears.
    NVTSDidodaZerazozaController controller(manager);
    for (const char* mix : {kMixIDMonitor, kMixIDStream})
        controller.didChangeFilterBypassStateForInputAndMixer(micGroup, mix, false);
    pump();
    parameters->setPluginParameterWithName(microphoneUID, recorderID, kSampleRecorderRecording, 1.0f);
    play(1000);
    parameters->setPluginParameterWithName(microphoneUID, recorderID, kSampleRecorderRecording, 0.0f);
    quiet = true;
    heard = play(500);
    EXPECT_LT(toneDB(heard[streamOut], 2, 1000, 48000), -60) << "the microphone is silent, nothing plays yet";
    EXPECT_GT(parameters->getPluginParameterValueWithName(microphoneUID, recorderID, kSampleRecorderHasRecording), 0.5f);
    parameters->setPluginParameterWithName(microphoneUID, recorderID, kSampleRecorderPlaying, 1.0f);
    heard = play(500);
    EXPECT_GT(toneDB(heard[streamOut], 2, 1000, 48000), voice - 6) << "the recording in the stream mix";

    // All monitor effects switched off while it plays: the recorder keeps running and the
    // microphone is unmuted in the running monitor mixer.
    controller.didChangeFilterBypassStateForInputAndMixer(micGroup, kMixIDMonitor, true);
    pump();
    heard = play(500);
    EXPECT_GT(toneDB(heard[headphones], 2, 1000, 48000), voice - 20) << "the playing recording in the monitor mix";
}

}  // namespace
