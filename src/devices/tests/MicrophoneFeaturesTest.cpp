// The feature queries: the model and firmware table, saving settings, sample rates, dB values,
// legacy serial numbers and firmware updates against a shipped image.
#include "devices/NVTSFirmwareVersion.h"
#include "devices/NVTSMicrophoneFeatures.h"
#include "devices/NVTSUSBSettingsReader.h"
#include "devices/tests/MicrophoneBusFixture.h"

#include "appkit/Simulation.h"
#include "core-foundation/Simulation.h"

#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

class MicrophoneFeatures : public MicrophoneBusFixture {
protected:
    void SetUp() override
    {
        MicrophoneBusFixture::SetUp();
        reader->SetUSBDeviceObserver(observer);
    }
    std::string connect(uint16_t productID, const std::string& serial, uint16_t bcd = 0x0130)
    {
        plug(productID, serial, bcd);
        return HardwareID(productID, serial);
    }
    std::shared_ptr<NVTSUSBSettingsReader> reader = std::make_shared<NVTSUSBSettingsReader>();
    NVTSMicrophoneFeatures features{reader};
};

// Which model answers true, and from which firmware: "" never, "yes" always, "1.1" / "1.3" from
// that version on. Columns: Solo, Studio, Interface, Hub, Mini, Cast (the USB observer lists no
// pro microphone: it is not among the models it supports).
TEST_F(MicrophoneFeatures, FeatureTableByModelAndFirmware)
{
    const uint16_t models[] = {110, 112, 125, 166, 152, 151};
    const std::map<std::string, std::vector<std::string>> table = {
        {"Microphone Dial Function", {"1.1", "", "", "", "", ""}},
        {"Microphone Led Flipped", {"", "1.1", "", "", "", "yes"}},
        {"Microphone GainLock", {"1.1", "1.1", "yes", "yes", "yes", "yes"}},
        {"Microphone Polarization", {"", "", "", "", "", ""}},
        {"Microphone LowCut", {"yes", "yes", "yes", "yes", "", "yes"}},
        {"Microphone Peakveil", {"yes", "yes", "yes", "yes", "", "yes"}},
        {"Microphone DirectMonitor Volume", {"yes", "yes", "yes", "yes", "", "yes"}},
        {"Microphone Phantom Power", {"", "", "yes", "yes", "", ""}},
        {"XLR Low Cut Type", {"", "", "yes", "yes", "", ""}},
        {"XLR Gain Reduction LED", {"", "", "1.3", "", "", ""}},
        {"XLR Headphone Impedance", {"", "", "1.3", "1.3", "", ""}},
        {"XLR General Color", {"", "", "yes", "", "", ""}},
        {"XLR Mute Color", {"", "", "yes", "", "", ""}},
        {"XLR Gain Reduction Color", {"", "", "1.3", "", "", ""}},
        {"Microphone LED Brightness", {"", "", "", "", "yes", ""}},
        {"Microphone Gain", {"", "", "", "", "", ""}},
        {"Microphone Output Mute", {"", "", "", "", "", ""}},
    };
    int serial = 0;
    for (const uint16_t firmware : {0x10F, 0x110, 0x12F, 0x130}) {
        for (size_t m = 0; m < std::size(models); ++m) {
            const std::string id = connect(models[m], "M" + std::to_string(serial++), firmware);
            for (const auto& [property, answers] : table) {
                const std::string& a = answers[m];
                const bool expected = a == "yes" || (a == "1.1" && firmware >= 0x110) || (a == "1.3" && firmware >= 0x130);
                EXPECT_EQ(features.HasFeatureForProperty(id, property), expected)
                    << property << ", product " << models[m] << ", firmware " << std::hex << firmware;
            }
        }
    }
    // Firmware-update mode and unknown devices: nothing.
    const std::string dfu = connect(111, "DFU1");
    for (const auto& [property, answers] : table)
        EXPECT_FALSE(features.HasFeatureForProperty(dfu, property)) << property;
    EXPECT_FALSE(features.HasFeatureForProperty("USBAudio:Other:x:NONE:1", "Microphone LowCut"));
}

TEST_F(MicrophoneFeatures, SavingSettingsSampleRatesAndGainIndicator)
{
    const struct {
        uint16_t productID;
        bool canSave, withoutArtifacts, gainIndicator;
        std::vector<int> rates;
    } cases[] = {
        {110, false, false, false, {48000}},
        {112, false, false, false, {48000, 96000}},
        {125, true, false, true, {48000, 96000}},
        {126, false, false, false, {48000, 96000}},  // the Interface in firmware-update mode
        {166, false, false, true, {48000, 96000}},
        {152, true, true, false, {48000, 96000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.productID);
        const std::string id = connect(c.productID, "S" + std::to_string(c.productID));
        EXPECT_EQ(features.DeviceCanSaveSettings(id), c.canSave);
        EXPECT_EQ(features.DeviceCanSaveSettingsWithoutArtifacts(id), c.withoutArtifacts);
        EXPECT_EQ(features.ShouldShowGainIndicatorForDevice(id), c.gainIndicator);
        EXPECT_EQ(features.GetSupportedSampleRates(id), c.rates);
        EXPECT_EQ(features.GetCurrentSampleRate(id), 0);
    }
    EXPECT_TRUE(features.GetSupportedSampleRates("none").empty());
    EXPECT_FALSE(features.DeviceCanSaveSettings("none"));
}

TEST_F(MicrophoneFeatures, DecibelsFromTheRawValues)
{
    const struct {
        uint8_t gain[2];
        uint8_t volume[2];
        int gainDB, volumeDB;
    } cases[] = {
        {{0xFF, 0x27}, {0x00, 0xC4}, 39, -60},  // 10239, -15360
        {{0x00, 0x28}, {0xFF, 0xFF}, 40, -1},   // 10240, -1 (rounded toward minus infinity)
        {{0x00, 0x00}, {0x00, 0x00}, 0, 0},
    };
    int serial = 0;
    for (const auto& c : cases) {
        const std::string s = "D" + std::to_string(serial++);
        const std::string id = connect(110, s);
        std::vector<uint8_t> image(16, 0);
        image[0] = c.gain[0], image[1] = c.gain[1], image[7] = c.volume[0], image[8] = c.volume[1];
        devices.back()->setSettings(false, image);
        int bytesRead = 0;
        ASSERT_TRUE(reader->microphoneForHardwareID(id)->ReadMicrophoneConfiguration(bytesRead).Succeeded());
        EXPECT_EQ(features.GetInputGainDB(id), c.gainDB);
        EXPECT_EQ(features.GetVolumeDB(id), c.volumeDB);
    }
    EXPECT_EQ(features.GetInputGainDB("none"), 0);
    EXPECT_EQ(features.GetVolumeDB("none"), 0);
}

class MicrophoneFirmware : public MicrophoneFeatures {
protected:
    void SetUp() override
    {
        MicrophoneFeatures::SetUp();
        root = fs::temp_directory_path() / ("tessaro-features-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "Tessaro.app" / "Contents" / "Resources");
        AppKitSimulation::setMainBundle((root / "Tessaro.app").string(), "com.norvane.Tessaro.features-test");
    }
    void TearDown() override
    {
        CFSimulation::unregisterBundle("com.norvane.Tessaro.features-test");
        fs::remove_all(root);
        MicrophoneFeatures::TearDown();
    }
    // A shipped image whose header carries major.minor.patch.
    void ship(const std::string& name, uint8_t major, uint8_t minor, uint8_t patch)
    {
        const std::vector<char> bytes = {0, 0, 0, 0, 0, 0, char(major), 0, char(minor), 0, char(patch), 0, 0x42};
        std::ofstream(root / "Tessaro.app" / "Contents" / "Resources" / name, std::ios::binary)
            .write(bytes.data(), std::streamsize(bytes.size()));
    }
    fs::path root;
};

TEST_F(MicrophoneFirmware, UpdateAvailability)
{
    ship("cirro_solo_firmware.dfu", 1, 3, 0);
    const struct {
        const char* serial;
        uint16_t bcd;
        bool available;
        const char* current;
    } cases[] = {
        {"SOLO000000001", 0x120, true, "1.2.0"},
        {"SOLO000000002", 0x130, false, "1.3.0"},   // equal: both texts still set
        {"SOLO00000003", 0x120, false, "1.2.0"},    // 12 characters: a legacy device
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        const std::string id = connect(110, c.serial, c.bcd);
        std::string current = "-", latest = "-";
        EXPECT_EQ(features.IsFirmwareUpdateAvailable(id, current, latest), c.available);
        EXPECT_EQ(current, c.current);
        EXPECT_EQ(latest, "1.3.0");
        EXPECT_EQ(features.GetFirmwareVersion(id)->raw, c.bcd);
    }
    EXPECT_TRUE(features.IsLegacyDevice(HardwareID(110, "SOLO00000003")));
    EXPECT_FALSE(features.IsLegacyDevice(HardwareID(110, "SOLO000000001")));

    // No image shipped for the model: nothing offered, the latest text left alone.
    const std::string studio = connect(112, "STUDIO0000001", 0x100);
    std::string current, latest = "-";
    EXPECT_FALSE(features.IsFirmwareUpdateAvailable(studio, current, latest));
    EXPECT_EQ(current, "1.0.0");
    EXPECT_EQ(latest, "-");
    EXPECT_FALSE(features.GetLatestFirmwareVersionForDevice(studio));
    EXPECT_FALSE(features.GetFirmwareVersion("none"));
}

}  // namespace

namespace {

// The USB observer lists no pro microphone; one it would list answers from its own table.
class ProMicrophoneObserver : public NVTSDeviceObserverUSB {
public:
    std::shared_ptr<NVTSUSBMicrophone> GetMicrophoneInterfaceWithHardwareID(const std::string& hardwareID) override
    {
        return hardwareID == "pro" ? pro : NVTSDeviceObserverUSB::GetMicrophoneInterfaceWithHardwareID(hardwareID);
    }
    std::shared_ptr<NVTSUSBMicrophone> pro;
};

TEST_F(MicrophoneFeatures, ProMicrophoneHasPolarizationAndReportsGainLockFromFirmware_1_1)
{
    auto proObserver = std::make_shared<ProMicrophoneObserver>();
    reader->SetUSBDeviceObserver(proObserver);
    for (const uint16_t firmware : {0x10F, 0x110}) {
        proObserver->pro = std::make_shared<NVTSUSBMicrophone>(
            NVAVDeviceID1{kNVAVBusKindUSB, 0x4E56, 114, 0x14900000}, "PRO", firmware, nullptr);
        EXPECT_TRUE(features.HasFeatureForProperty("pro", "Microphone Polarization"));
        EXPECT_EQ(features.HasFeatureForProperty("pro", "Microphone GainLock"), firmware >= 0x110);
        EXPECT_FALSE(features.HasFeatureForProperty("pro", "Microphone Led Flipped"));
    }
}

}  // namespace
