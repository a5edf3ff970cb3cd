// The settings writer: which bytes of which model each setting reaches, colours out of range,
// all LEDs off, and the answers for unknown hardware ids.
#include "devices/NVTSUSBSettingsWriter.h"
#include "devices/tests/MicrophoneBusFixture.h"
#include "mixer-config/model/NVTSMicrophoneSettings.h"

namespace {

class USBSettingsWriter : public MicrophoneBusFixture {
protected:
    void SetUp() override
    {
        MicrophoneBusFixture::SetUp();
        writer = std::make_shared<NVTSUSBSettingsWriter>(observer);
    }
    // Every setting away from its default, every colour valid.
    static std::shared_ptr<NVTSMicrophoneSettings> FullSettings()
    {
        auto s = std::make_shared<NVTSMicrophoneSettings>();
        s->mGain = 1.0;
        s->mMute = true;
        s->mLowCut = true;
        s->mPeakveil = true;
        s->mOutputMute = true;
        s->mOutputVolume = 1.0;
        s->mDirectMonitorVolume = 0.0;
        s->mPolarization = 0.5;
        s->mGainLock = true;
        s->mLedFlipped = true;
        s->mDialFunction = 0x101;  // the low byte counts
        s->mPhantomPower = true;
        s->mGainReductionLED = true;
        s->mHeadphoneLowImpedance = true;
        s->mLedBrightness = 200;
        s->mXLRLowCutType = 2;
        s->mMuteColor = {10, 20, 30};
        s->mGeneralColor = {40, 50, 60};
        s->mGainReductionColor = {70, 80, 90};
        return s;
    }
    // What a Cirro Interface holds before the write: kept bytes and colours of its own.
    static std::vector<uint8_t> InterfaceImage()
    {
        std::vector<uint8_t> image(34, 0);
        image[2] = 0xAA, image[3] = 0xBB, image[14] = 2, image[27] = 0x77;
        for (int at = 15; at < 27; ++at)
            image[at] = uint8_t(0x10 + at);
        return image;
    }

    std::shared_ptr<NVTSUSBSettingsWriter> writer;
};

TEST_F(USBSettingsWriter, InterfaceImageFollowsTheLayout)
{
    SimulatedMicrophone& xlr = plug(125, "XLR0000000001", 0x130, [](SimulatedMicrophone& d) {
        d.setSettings(true, InterfaceImage());
        d.setSettings(false, InterfaceImage());
    });
    open(125, "XLR0000000001");
    ASSERT_TRUE(writer->WriteMicrophoneSettingsToUSBDevice(HardwareID(125, "XLR0000000001"), FullSettings(), false));
    const std::vector<uint8_t> expected = {
        0x00, 0x4B,               // gain 1.0: 19200
        0xAA, 0xBB,               // kept
        1, 1, 1,                  // mute, Peakveil, phantom power
        0, 1,                     // low-cut type 2 wins over the plain low cut
        0x00, 0x00,               // output volume 1.0: 0 dB
        1,                        // output mute
        0x00, 0x64,               // direct monitor 0: 25600
        2,                        // dial function: read only on this family
        10, 20, 30,               // mute colour
        40, 50, 60, 40, 50, 60, 40, 50, 60,  // general colour, three copies
        0x77,                     // kept
        1,                        // gain lock
        70, 80, 90,               // gain-reduction colour
        1, 1};                    // gain-reduction LED, headphone low impedance
    EXPECT_EQ(xlr.settings(false), expected);
    EXPECT_EQ(xlr.settings(true), InterfaceImage());  // a live write only

    // A second stored write of the same image is skipped, and still a success.
    ASSERT_TRUE(writer->WriteMicrophoneSettingsToUSBDevice(HardwareID(125, "XLR0000000001"), FullSettings(), true));
    const size_t writes = SettingsRequests(xlr, true).size();
    EXPECT_TRUE(writer->WriteMicrophoneSettingsToUSBDevice(HardwareID(125, "XLR0000000001"), FullSettings(), true));
    EXPECT_EQ(SettingsRequests(xlr, true).size(), writes);
    EXPECT_EQ(xlr.settings(true), expected);
}

TEST_F(USBSettingsWriter, ColourOutOfRangeKeepsTheDevicesColour)
{
    const std::vector<uint8_t> before = InterfaceImage();
    for (const NVTSMicrophoneColor& bad : {NVTSMicrophoneColor{255, 0, 256}, NVTSMicrophoneColor{-1, 0, 0},
                                           NVTSMicrophoneColor{}}) {
        SCOPED_TRACE(std::to_string(bad.red) + " " + std::to_string(bad.green) + " " + std::to_string(bad.blue));
        const std::string serial = "XLR" + std::to_string(devices.size());
        SimulatedMicrophone& xlr = plug(125, serial, 0x130, [&](SimulatedMicrophone& d) {
            d.setSettings(true, before);
            d.setSettings(false, before);
        });
        open(125, serial);
        auto settings = FullSettings();
        settings->mGeneralColor = bad;
        ASSERT_TRUE(writer->WriteMicrophoneSettingsToUSBDevice(HardwareID(125, serial), settings, false));
        const auto live = xlr.settings(false);
        EXPECT_EQ(std::vector<uint8_t>(live.begin() + 18, live.begin() + 27),
                  std::vector<uint8_t>(before.begin() + 18, before.begin() + 27));
        EXPECT_EQ(std::vector<uint8_t>(live.begin() + 15, live.begin() + 18), (std::vector<uint8_t>{10, 20, 30}));
        EXPECT_EQ(std::vector<uint8_t>(live.begin() + 29, live.begin() + 32), (std::vector<uint8_t>{70, 80, 90}));
    }
    uint8_t rgb[3] = {1, 2, 3};
    EXPECT_FALSE(NVTSUSBSettingsWriter::deviceRGBFromColorSetting({0, 0, -1}, rgb));
    EXPECT_EQ(rgb[2], 3);
    EXPECT_TRUE(NVTSUSBSettingsWriter::deviceRGBFromColorSetting({255, 0, 7}, rgb));
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[2], 7);
}

TEST_F(USBSettingsWriter, AllLEDsOffWritesZeroedColoursLiveEvenWhenPersisting)
{
    SimulatedMicrophone& xlr = plug(125, "XLR1", 0x130, [](SimulatedMicrophone& d) {
        d.setSettings(true, InterfaceImage());
        d.setSettings(false, InterfaceImage());
    });
    auto settings = FullSettings();
    settings->mAllLEDOff = true;
    open(125, "XLR1");
    xlr.clearRequests();
    ASSERT_TRUE(writer->WriteMicrophoneSettingsToUSBDevice(HardwareID(125, "XLR1"), settings, true));
    const auto writes = SettingsRequests(xlr, true);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].wValue, 0);  // live
    EXPECT_EQ(writes[0].data[15], 0);
    for (int at = 18; at < 27; ++at)
        EXPECT_EQ(writes[0].data[at], 0) << at;
    EXPECT_EQ(writes[0].data[16], 20);  // only the red byte of the mute colour is the off switch
    EXPECT_EQ(xlr.settings(true), InterfaceImage());  // what the device keeps is untouched

    // Back on: the colours the device keeps, the rest as set.
    settings->mAllLEDOff = false;
    settings->mGain = 0.0;
    ASSERT_TRUE(writer->WriteMicrophoneSettingsToUSBDevice(HardwareID(125, "XLR1"), settings, false));
    const auto live = xlr.settings(false);
    const auto kept = InterfaceImage();
    EXPECT_EQ(std::vector<uint8_t>(live.begin() + 15, live.begin() + 27),
              std::vector<uint8_t>(kept.begin() + 15, kept.begin() + 27));
    EXPECT_EQ(live[1], 0);
}

TEST_F(USBSettingsWriter, SoloTakesOnlyItsOwnBytes)
{
    SimulatedMicrophone& a = plug(110, "SOLOA");
    SimulatedMicrophone& b = plug(110, "SOLOB");
    // The same basic settings; b's also carry every setting of the other models.
    auto basic = std::make_shared<NVTSMicrophoneSettings>();
    basic->mGain = 1.0;
    basic->mMute = true;
    basic->mDialFunction = 1;
    basic->mGainLock = true;
    auto everything = FullSettings();
    everything->mLowCut = false;
    everything->mPeakveil = false;
    everything->mOutputMute = false;
    everything->mOutputVolume = 0;
    everything->mDirectMonitorVolume = 0;
    everything->mLedFlipped = false;
    basic->mDirectMonitorVolume = 0;
    ASSERT_TRUE(writer->WriteMicrophoneSettingsToUSBDevice(HardwareID(110, "SOLOA"), basic, false));
    ASSERT_TRUE(writer->WriteMicrophoneSettingsToUSBDevice(HardwareID(110, "SOLOB"), everything, false));
    ASSERT_EQ(a.settings(false).size(), 16u);
    EXPECT_EQ(a.settings(false), b.settings(false));
    EXPECT_EQ(b.settings(false)[6], 0);    // phantom power is not the low cut here
    EXPECT_EQ(b.settings(false)[12], 1);   // the dial function's low byte
    EXPECT_EQ(b.settings(false)[15], 1);   // gain lock
}

TEST_F(USBSettingsWriter, UnknownHardwareIDAndInitialSettings)
{
    plug(125, "XLR2");
    plug(110, "SOLO2");
    EXPECT_FALSE(writer->WriteMicrophoneSettingsToUSBDevice("USBAudio:Other:x:NONE:1", FullSettings(), false));
    EXPECT_FALSE(writer->HaveInitialSettingsBeenWritten("USBAudio:Other:x:NONE:1"));
    writer->SetSampleRate("USBAudio:Other:x:NONE:1", 48000);  // nothing to do
    EXPECT_TRUE(writer->HaveInitialSettingsBeenWritten(HardwareID(125, "XLR2")));
    EXPECT_FALSE(writer->HaveInitialSettingsBeenWritten(HardwareID(110, "SOLO2")));
    ASSERT_TRUE(writer->WriteMicrophoneSettingsToUSBDevice(HardwareID(110, "SOLO2"), FullSettings(), false));
    EXPECT_TRUE(writer->HaveInitialSettingsBeenWritten(HardwareID(110, "SOLO2")));

    SimulatedMicrophone& failing = plug(112, "STUDIO2");
    failing.injectFault(IOKitSimulation::MicrophoneFault::TimeOut);
    EXPECT_FALSE(writer->WriteMicrophoneSettingsToUSBDevice(HardwareID(112, "STUDIO2"), FullSettings(), false));
}

}  // namespace
