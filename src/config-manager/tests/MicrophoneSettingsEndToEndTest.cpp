// Microphone settings both ways with the real pieces: the configuration manager, the USB
// settings writer and reader over simulated microphones of ours (plugged with their audio
// devices), and a forwarder standing in for the application's settings delegate.
#include "config-manager/NVTSSystemDeviceManager.h"
#include "config-manager/tests/MicrophoneSettingsTestDoubles.h"
#include "config-manager/tests/SimulatedMicrophoneTest.h"
#include "devices/NVTSNorvaneMicHardwareSettingsObserver.h"
#include "devices/NVTSUSBMicrophone.h"
#include "devices/NVTSUSBSettingsReader.h"
#include "devices/NVTSUSBSettingsWriter.h"
#include "devices/tests/DrivenPollingClock.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using IOKitSimulation::PluggedMicrophone;

using MicrophoneSettingsTest::JournalingWriter;
using MicrophoneSettingsTest::SettingsForwarder;

class ChannelObserver : public NVTSConfigurationObserverInterface {
public:
    explicit ChannelObserver(Journal& journal) : mJournal(journal) {}
    void didEnableInputWithIdentifier(const std::string& id) override { mJournal.push_back("enabled " + id); }
    void didDisableInputWithIdentifier(const std::string& id) override { mJournal.push_back("disabled " + id); }
    void hardwareDidChangeValueForUSBSetting(const std::string& id, const std::string& key) override
    {
        mJournal.push_back("hardware " + id + " " + key);
    }

private:
    Journal& mJournal;
};

class MicrophoneSettingsEndToEnd : public SimulatedMicrophoneTest {
protected:
    void SetUp() override
    {
        resetSimulations();
        AppKitSimulation::setMainBundle("/opt/Tessaro.app");
        startManager();
        writer = std::make_shared<JournalingWriter>(usbObserver, journal);
    }
    void TearDown() override
    {
        clock.release();
        reader.reset();
        SimulatedMicrophoneTest::TearDown();
    }
    void unplug(PluggedMicrophone& m)
    {
        IOKitSimulation::unplugMicrophoneWithAudioDevice(m);
        settle();
    }
    void activate()
    {
        AddOutput(*configuration, "BuiltInSpeakers", kLocal);
        manager->SetActiveConfiguration(configuration);
        manager->addConfigurationObserver(observer);
        manager->SetUSBSettingsWriter(writer);
    }
    void startReader()
    {
        reader = std::make_unique<NVTSUSBSettingsReader>([this](uint32_t us) { clock.sleep(us); });
        reader->SetUSBDeviceObserver(usbObserver);
        reader->addObserver(forwarder);
        reader->SetConnectedNorvaneDevicesIDs(manager->GetActiveNorvaneMicrophoneIdentifiers());
        reader->StartPolling();
        clock.waitForCycles(1);
    }

    std::shared_ptr<JournalingWriter> writer;
    std::shared_ptr<ChannelObserver> observer = std::make_shared<ChannelObserver>(journal);
    std::shared_ptr<SettingsForwarder> forwarder = std::make_shared<SettingsForwarder>();
    DrivenPollingClock clock;
    std::unique_ptr<NVTSUSBSettingsReader> reader;
};

TEST_F(MicrophoneSettingsEndToEnd, NewSettingsReachTheInterfaceByteForByte)
{
    std::vector<uint8_t> image(34, 0);
    image[2] = 0xAA, image[14] = 1, image[27] = 0x77;
    PluggedMicrophone& xlr = plug(125, "XLR0000000001", image);
    AddChannel("xlr", xlr.uid, std::make_shared<NVTSMicrophoneSettings>());
    activate();  // the first write opens the device, which makes its stored settings live

    auto settings = std::make_shared<NVTSMicrophoneSettings>();
    settings->mGain = 1.0;
    settings->mOutputVolume = 1.0;
    settings->mMuteColor = {1, 2, 3};
    settings->mGeneralColor = {4, 5, 6};
    settings->mGainReductionColor = {7, 8, 9};
    ASSERT_TRUE(manager->SetMicrophoneSettingsForInputGroup("xlr", settings));
    const std::vector<uint8_t> expected = {
        0x00, 0x4B, 0xAA, 0x00,  // gain 1.0, kept bytes
        0, 0, 0, 1, 0,           // mute, Peakveil, phantom power off; low-cut type 1
        0x00, 0x00, 0,           // output volume 0 dB, not muted
        0x00, 0x64, 1,           // direct monitor 0, the device's dial function
        1, 2, 3, 4, 5, 6, 4, 5, 6, 4, 5, 6,
        0x77, 0,                 // kept, gain lock
        7, 8, 9, 0, 0};
    EXPECT_EQ(xlr.usb->settings(false), expected);
}

TEST_F(MicrophoneSettingsEndToEnd, PersistingAllWritesInChannelOrder)
{
    PluggedMicrophone& xlr = plug(125, "XLR0000000001");
    PluggedMicrophone& solo = plug(110, "SOLO000000001");
    AddChannel("xlr", xlr.uid, std::make_shared<NVTSMicrophoneSettings>());
    AddChannel("solo", solo.uid, std::make_shared<NVTSMicrophoneSettings>());
    AddChannel("app", "com.example.player", std::make_shared<NVTSMicrophoneSettings>());
    activate();
    xlr.usb->clearRequests();
    solo.usb->clearRequests();
    journal.clear();

    manager->PersistCurrentMicrophoneSettingsForAllDevice(nullptr);
    EXPECT_EQ(journal, (Journal{"write " + xlr.uid, "store " + xlr.uid, "write " + solo.uid}));
    EXPECT_EQ(WriteSelectors(xlr), (std::vector<uint16_t>{0, 2}));  // live, then kept
    EXPECT_EQ(WriteSelectors(solo), std::vector<uint16_t>{0});
}

TEST_F(MicrophoneSettingsEndToEnd, ChangesOnTheHardwareReachTheObservers)
{
    PluggedMicrophone& xlr = plug(125, "XLR0000000001");
    auto configured = std::make_shared<NVTSMicrophoneSettings>();
    configured->mOutputMute = true;  // the hardware record does not carry it
    AddChannel("xlr", xlr.uid, configured);
    activate();
    startReader();
    forwarder->deliver(*manager);
    Journal all;
    for (const auto& key : NVTSNorvaneMicHardwareSettings::allKeys())
        all.push_back("hardware " + xlr.uid + " " + key);
    EXPECT_EQ(Journal(journal.end() - 19, journal.end()), all);
    journal.clear();

    xlr.usb->setLiveByte(1, 0x25);  // the gain dial turned
    clock.runCycle();
    forwarder->deliver(*manager);
    EXPECT_EQ(journal, Journal{"hardware " + xlr.uid + " Microphone Gain"});
    const auto settings = manager->getInputWithID(xlr.uid).lock()->GetMicrophoneSettings();
    EXPECT_NEAR(settings->mGain, 0x2500 / 19200.0, 1e-6);
    EXPECT_TRUE(settings->mOutputMute);

    journal.clear();
    xlr.usb->setLiveByte(4, 1);  // mute touched, gain turned back
    xlr.usb->setLiveByte(1, 0x20);
    clock.runCycle();
    forwarder->deliver(*manager);
    EXPECT_EQ(journal, (Journal{"hardware " + xlr.uid + " Microphone Gain", "hardware " + xlr.uid + " Microphone Mute"}));
    // The next write keeps the device's output muted.
    ASSERT_TRUE(manager->SetMicrophoneSettingsForInput(xlr.uid, manager->getInputWithID(xlr.uid).lock()->GetMicrophoneSettings()));
    EXPECT_EQ(xlr.usb->settings(false)[11], 1);
}

TEST_F(MicrophoneSettingsEndToEnd, FollowingAMicrophoneAwayAndBack)
{
    PluggedMicrophone& solo = plug(110, "SOLO000000001");
    const std::string uid = solo.uid;
    auto group = AddChannel("desk", uid, std::make_shared<NVTSMicrophoneSettings>());
    activate();
    ASSERT_TRUE(group->GetIsAvailable());
    journal.clear();

    unplug(solo);  // the input notice (more coming), then the output notice
    EXPECT_FALSE(group->GetIsAvailable());
    EXPECT_EQ(journal, (Journal{"disabled desk", "update"}));

    journal.clear();
    PluggedMicrophone& back = plug(110, "SOLO000000001");
    EXPECT_TRUE(group->GetIsAvailable());
    // Its settings are written while more notices come; the channel is announced by that
    // notice, the engine is pushed once the burst is over.
    EXPECT_EQ(journal, (Journal{"write " + uid, "enabled desk", "update"}));
    EXPECT_EQ(WriteSelectors(back), std::vector<uint16_t>{0});
}

}  // namespace
