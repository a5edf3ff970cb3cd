#include "device-support/firmware/NVAVFirmwareUpdate.h"
#include "device-support/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// A device that keeps what is written to it.
class FakeDevice : public NVAVFirmwareUpdateInterface {
public:
    bool HasFirmware(NVAVFirmwareType type) override { return installed.count(type) != 0; }
    bool CanUpdateFirmware(NVAVFirmwareType type) override { return updatable.count(type) != 0; }
    NVAVFirmwareVersion GetInstalledFirmwareVersion(NVAVFirmwareType type) override
    {
        auto it = installed.find(type);
        return it == installed.end() ? NVAVFirmwareVersion() : it->second;
    }
    NVAVResult WriteFirmwareData(NVAVFirmwareType type, const uint8_t* data, uint32_t size) override
    {
        writes.push_back({type, std::vector<uint8_t>(data, data + size)});
        return NVAVResult::Ok;
    }

    std::map<NVAVFirmwareType, NVAVFirmwareVersion> installed;
    std::map<NVAVFirmwareType, bool> updatable;
    std::vector<std::pair<NVAVFirmwareType, std::vector<uint8_t>>> writes;
};

NVAVFirmwareVersion majorMinor(int value) { return NVAVFirmwareVersion(value, NVAVFirmwareVersion::kFormatMajorMinor); }

class FirmwareUpdate : public LogCapture {
protected:
    void SetUp() override
    {
        LogCapture::SetUp();
        dbgcommand("NVAVDeviceFirmware ERR:1 WRN:1 INF:1");
        folder = std::filesystem::path(testing::TempDir()) / ("nvav-fw-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        image = (folder / "image.bin").string();
        std::ofstream(image, std::ios::binary).write(kImage, sizeof kImage - 1);
        device = std::make_shared<FakeDevice>();
        device->installed[kNVAVFirmwareTypeMCU] = majorMinor(0x0105);
        device->updatable[kNVAVFirmwareTypeMCU] = true;
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        LogCapture::TearDown();
    }
    static constexpr char kImage[] = "\x01\x02\x00\x03firmware";
    std::filesystem::path folder;
    std::string image;
    std::shared_ptr<FakeDevice> device;
};

TEST_F(FirmwareUpdate, FileUpdateWritesTheWholeImage)
{
    ASSERT_EQ(device->DoFirmwareUpdate(kNVAVFirmwareTypeMCU, image), NVAVResult::Ok);
    ASSERT_EQ(device->writes.size(), 1u);
    EXPECT_EQ(device->writes[0].second, std::vector<uint8_t>(kImage, kImage + sizeof kImage - 1));
    EXPECT_EQ(device->DoFirmwareUpdate(kNVAVFirmwareTypeMCU, (folder / "missing.bin").string()),
              NVAVResult::ErrInvalidPath);
}

TEST_F(FirmwareUpdate, AnIncompleteReadIsNeverWritten)
{
    // Its size says 0 bytes, but it has content: what was read is not the whole file.
    const std::string unstable = "/proc/self/status";
    EXPECT_EQ(device->DoFirmwareUpdate(kNVAVFirmwareTypeMCU, unstable), NVAVResult::ErrUnknown);
    NVAVFirmwareUpdate updater(kNVAVFirmwareTypeMCU, device);
    EXPECT_EQ(updater.WriteFirmware(unstable), NVAVResult::ErrUnknown);
    EXPECT_TRUE(device->writes.empty());
    EXPECT_TRUE(has("read incompletely", eDbgPrintLevelError));
}

TEST_F(FirmwareUpdate, UpdaterWritesOnlyNewerImages)
{
    NVAVFirmwareUpdate updater(kNVAVFirmwareTypeMCU, device);
    EXPECT_EQ(updater.UpdateFirmware(image, majorMinor(0x0105), false), NVAVResult::OkNoDataChanged);
    EXPECT_EQ(updater.UpdateFirmware(image, majorMinor(0x0104), false), NVAVResult::OkNoDataChanged);
    EXPECT_EQ(updater.UpdateFirmware(image, NVAVFirmwareVersion(), true), NVAVResult::OkNoDataChanged);
    EXPECT_TRUE(device->writes.empty());

    EXPECT_EQ(updater.UpdateFirmware(image, majorMinor(0x0105), true), NVAVResult::Ok);
    EXPECT_TRUE(has("#### FW Update (MCU): Updating firmware: 1.05 -> 1.05", eDbgPrintLevelWarning));
    EXPECT_EQ(updater.UpdateFirmware(image, majorMinor(0x0106), false), NVAVResult::Ok);
    EXPECT_EQ(device->writes.size(), 2u);

    // Another format is not comparable: no update without force.
    EXPECT_EQ(updater.UpdateFirmware(image, NVAVFirmwareVersion(999999, NVAVFirmwareVersion::kFormatNumber), false),
              NVAVResult::OkNoDataChanged);
    EXPECT_EQ(device->writes.size(), 2u);
}

TEST_F(FirmwareUpdate, WriteLogsPathAndSizeOnlyOnceTheImageIsOpen)
{
    NVAVFirmwareUpdate updater(kNVAVFirmwareTypeMCU, device);
    ASSERT_EQ(updater.WriteFirmware(image), NVAVResult::Ok);
    EXPECT_TRUE(has(image + ", " + std::to_string(sizeof kImage - 1), eDbgPrintLevelInfo));

    // A folder exists but is no file: refused before anything is opened or logged.
    lines.clear();
    EXPECT_EQ(updater.WriteFirmware(folder.string()), NVAVResult::ErrInvalidPath);
    // Present but not openable (a bound socket, which no user can fopen): ErrCouldNotOpenFile,
    // without the path-and-size line.
    const std::string locked = (folder / "locked.bin").string();
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(locked.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, locked.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(updater.WriteFirmware(locked), NVAVResult::ErrCouldNotOpenFile);
    EXPECT_EQ(device->DoFirmwareUpdate(kNVAVFirmwareTypeMCU, locked), NVAVResult::ErrUnknown);
    EXPECT_FALSE(has(locked + ", ", eDbgPrintLevelInfo));
    close(sock);
    EXPECT_EQ(device->writes.size(), 1u);
}

TEST_F(FirmwareUpdate, FormatOneComparesByItsComparableValue)
{
    device->installed[kNVAVFirmwareTypeMCU] = NVAVFirmwareVersion(0x030201, NVAVFirmwareVersion::kFormatBytesLowFirst);
    NVAVFirmwareUpdate updater(kNVAVFirmwareTypeMCU, device);
    // 02.00.00 is newer than 01.02.03 though its raw value is smaller.
    EXPECT_EQ(updater.UpdateFirmware(image, NVAVFirmwareVersion(0x000002, NVAVFirmwareVersion::kFormatBytesLowFirst), false),
              NVAVResult::Ok);
    EXPECT_EQ(device->writes.size(), 1u);
}

TEST_F(FirmwareUpdate, Refusals)
{
    NVAVFirmwareUpdate fpga(kNVAVFirmwareTypeFPGA, device);
    EXPECT_EQ(fpga.UpdateFirmware((folder / "missing.bin").string(), majorMinor(9), false), NVAVResult::ErrNotSupported);
    NVAVFirmwareUpdate mcu(kNVAVFirmwareTypeMCU, device);
    EXPECT_EQ(mcu.UpdateFirmware((folder / "missing.bin").string(), majorMinor(9), false), NVAVResult::ErrInvalidPath);
    EXPECT_EQ(mcu.WriteFirmware((folder / "missing.bin").string()), NVAVResult::ErrInvalidPath);
    device.reset();
    EXPECT_EQ(mcu.UpdateFirmware(image, majorMinor(9), false), NVAVResult::ErrNullPointer);
    EXPECT_EQ(mcu.WriteFirmware(image), NVAVResult::ErrNullPointer);
}

TEST_F(FirmwareUpdate, VersionTexts)
{
    device->installed[kNVAVFirmwareTypeBase] = majorMinor(0x0200);
    EXPECT_EQ(device->GetFirmwareString(false), "2.00 (MCU: 1.05)");
    EXPECT_EQ(NVAVFirmwareUpdateInterface::GetFirmwareString(device, false), "2.00 (MCU: 1.05)");
    EXPECT_EQ(NVAVFirmwareUpdateInterface::GetFirmwareString(nullptr, false), "");

    NVAVFirmwareDesc descriptors[kNVAVFirmwareTypeCount];
    descriptors[kNVAVFirmwareTypeMCU].version = majorMinor(0x0106);
    descriptors[kNVAVFirmwareTypeMCU].hiddenFirmwareUpdate = true;
    EXPECT_EQ(device->GetFirmwareStringVisibleUpdate(descriptors), "2.00 (MCU: 1.05)");
    EXPECT_EQ(device->GetFirmwareStringHiddenUpdate(descriptors), "2.00 (MCU: 1.06)");
    descriptors[kNVAVFirmwareTypeMCU].hiddenFirmwareUpdate = false;
    descriptors[kNVAVFirmwareTypeBase].version = majorMinor(0x0300);
    EXPECT_EQ(device->GetFirmwareStringVisibleUpdate(descriptors), "3.00 (MCU: 1.06)");
    EXPECT_EQ(device->GetFirmwareStringVisibleUpdate(nullptr), "2.00 (MCU: 1.05)");

    device->installed.erase(kNVAVFirmwareTypeBase);
    EXPECT_EQ(device->GetFirmwareString(false), "MCU: 1.05");
    device->installed[kNVAVFirmwareTypeFPGA] = NVAVFirmwareVersion();
    EXPECT_EQ(device->GetFirmwareString(false), "MCU: 1.05 / FPGA: (invalid)");
    EXPECT_EQ(device->GetFirmwareString(true), "MCU: 1.05");
    device->installed[kNVAVFirmwareTypeBase] = NVAVFirmwareVersion();
    EXPECT_EQ(device->GetFirmwareString(true), "(invalid) (MCU: 1.05)");
}

// Each check answers only for its own device type, and only for a known version of its
// component in the packing of its minimum.
TEST(FirmwareMinimum, OlderThanTheMinimumOfTheModel)
{
    const NVAVFirmwareVersion pairs(180432, NVAVFirmwareVersion::kFormatDecimalPairs);
    struct Case {
        const char* what;
        NVAVFirmwareType component;
        NVAVFirmwareVersion installed;
        NVAVNorvaneDeviceType type;
        bool captureOlder;
        bool cameraOlder;
    };
    const Case cases[] = {
        {"capture card below", kNVAVFirmwareTypeMCU, NVAVFirmwareVersion(180431, NVAVFirmwareVersion::kFormatDecimalPairs),
         kNVAVNorvaneDeviceTypeCaptureUSBPro, true, false},
        {"capture card at the minimum", kNVAVFirmwareTypeMCU, pairs, kNVAVNorvaneDeviceTypeCaptureUSBPro, false, false},
        {"capture card above", kNVAVFirmwareTypeMCU, NVAVFirmwareVersion(190000, NVAVFirmwareVersion::kFormatDecimalPairs),
         kNVAVNorvaneDeviceTypeCaptureUSBPro, false, false},
        {"other capture card", kNVAVFirmwareTypeMCU, NVAVFirmwareVersion(100, NVAVFirmwareVersion::kFormatDecimalPairs),
         kNVAVNorvaneDeviceTypeCaptureUSB, false, false},
        {"capture card, unknown version", kNVAVFirmwareTypeMCU, NVAVFirmwareVersion(), kNVAVNorvaneDeviceTypeCaptureUSBPro,
         false, false},
        {"capture card, other packing", kNVAVFirmwareTypeMCU, majorMinor(0x0001), kNVAVNorvaneDeviceTypeCaptureUSBPro,
         false, false},
        {"capture card, only another component", kNVAVFirmwareTypeFPGA,
         NVAVFirmwareVersion(100, NVAVFirmwareVersion::kFormatDecimalPairs), kNVAVNorvaneDeviceTypeCaptureUSBPro, false,
         false},
        {"camera below", kNVAVFirmwareTypeISP, majorMinor(0x0104), kNVAVNorvaneDeviceTypeCamera, false, true},
        {"camera at the minimum", kNVAVFirmwareTypeISP, majorMinor(0x0105), kNVAVNorvaneDeviceTypeCamera, false, false},
        {"camera, unknown device type", kNVAVFirmwareTypeISP, majorMinor(0x0001), kNVAVNorvaneDeviceTypeNone, false,
         false},
    };
    for (const Case& c : cases) {
        FakeDevice device;
        device.installed[c.component] = c.installed;
        EXPECT_EQ(device.IsCaptureUSBProFirmwareOlderThanMinimum(c.type), c.captureOlder) << c.what;
        EXPECT_EQ(device.IsCameraFirmwareOlderThanMinimum(c.type), c.cameraOlder) << c.what;
    }
}

}  // namespace
