#include "devices/NVTSFirmwareUpdateManager.h"
#include "devices/NVTSFirmwareVersion.h"

#include "appkit/NSBundle.h"
#include "appkit/Simulation.h"
#include "core-foundation/Simulation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

class FirmwareFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("tessaro-firmware-" + std::to_string(::getpid()));
        fs::remove_all(root);
        resources = root / "Tessaro.app" / "Contents" / "Resources";
        fs::create_directories(resources);
        // The program's bundle as the AppKit stand-in publishes it.
        AppKitSimulation::setMainBundle((root / "Tessaro.app").string(), "com.norvane.Tessaro.firmware-test");
    }
    void TearDown() override
    {
        CFSimulation::unregisterBundle("com.norvane.Tessaro.firmware-test");
        fs::remove_all(root);
    }
    std::string write(const std::string& name, std::vector<unsigned char> bytes)
    {
        const fs::path p = resources / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p.string();
    }
    static std::vector<unsigned char> header(std::vector<unsigned char> words)
    {
        std::vector<unsigned char> h = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        for (unsigned char w : words)
            h.push_back(w);
        h.push_back(0x42);  // the image goes on
        return h;
    }
    fs::path root, resources;
};

TEST_F(FirmwareFiles, VersionFromImageHeader)
{
    const struct {
        std::vector<unsigned char> bytes;
        const char* text;
    } cases[] = {
        {header({0x01, 0x00, 0x02, 0x00, 0x03, 0x00}), "1.2.3"},
        {header({0x10, 0x00, 0x00, 0x00, 0x00, 0x00}), "a.0.0"},   // BCD 10: decimal 10, the digit a
        {header({0x12, 0x00, 0x00, 0x00, 0x00, 0x00}), "c.0.0"},   // BCD 12: decimal 12
        {{1, 2, 3, 4, 5}, "f.f.f"},                                // too short: Unknown
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = write("cirro_solo_firmware.dfu", c.bytes);
        EXPECT_EQ(NVTSFirmwareVersion(path, 110).ToString(), c.text);
    }
    EXPECT_EQ(NVTSFirmwareVersion(write("x.dfu", header({1, 0, 2, 0, 3, 0})), 110).raw, 0x123);
    EXPECT_FALSE(NVTSFirmwareVersion(write("y.dfu", {1, 2, 3, 4, 5}), 110).IsKnown());
    NVTSFirmwareVersion missing;
    EXPECT_FALSE(missing.parseVersionFromFile((resources / "none.dfu").string()));
    EXPECT_EQ(missing.raw, NVTSFirmwareVersion::Unknown);
}

TEST(FirmwareVersion, MiniFileNamesAndCast)
{
    const struct {
        const char* name;
        int64_t raw;
    } cases[] = {
        {"/x/name_V1023_7.rfw", 0x123},
        {"name_V12_7.rfw", NVTSFirmwareVersion::Unknown},   // fewer than four digits
        {"name_V1_7.rfw", NVTSFirmwareVersion::Unknown},
        {"name.rfw", NVTSFirmwareVersion::Unknown},
        {"a_V9999_b_V2045_1.rfw", 0x245},                   // the last "_V" that fits
        {"name_V1023_7.dfu", NVTSFirmwareVersion::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NVTSFirmwareVersion(c.name, 152).raw, c.raw);
    }
    EXPECT_FALSE(NVTSFirmwareVersion("name_V1023_7.rfw", 151).IsKnown());
    EXPECT_EQ(NVTSFirmwareVersion(int64_t(0x123)).ToString(), "1.2.3");
    EXPECT_EQ(NVTSFirmwareVersion().ToString(), "f.f.f");
    EXPECT_TRUE(NVTSFirmwareVersion(int64_t(0x110)) < NVTSFirmwareVersion(int64_t(0x130)));
}

TEST_F(FirmwareFiles, ImagePaths)
{
    write("cirro_interface_firmware.dfu", header({1, 0, 3, 0, 0, 0}));
    write("zeta_V1023_1.rfw", {});
    write("alpha_V2000_1.rfw", {});
    fs::create_directories(resources / "folder.rfw");
    const std::string folder = NSBundle::mainBundle()->resourcePath() + "/";
    ASSERT_EQ(folder, resources.string() + "/");

    std::string path;
    EXPECT_EQ(NVTSFirmwareUpdateManager::GetFirmwarePathForDevice(126, path), NVAVResult::Ok);
    EXPECT_EQ(path, folder + "cirro_interface_firmware.dfu");
    EXPECT_EQ(NVTSFirmwareVersion(path, 126).ToString(), "1.3.0");

    EXPECT_EQ(NVTSFirmwareUpdateManager::GetFirmwarePathForDevice(152, path), NVAVResult::Ok);
    EXPECT_EQ(path, folder + "alpha_V2000_1.rfw");  // first in name order

    EXPECT_EQ(NVTSFirmwareUpdateManager::GetFirmwarePathForDevice(110, path), NVAVResult::ErrNotFound);
    EXPECT_EQ(path, folder + "cirro_solo_firmware.dfu");

    path = "/kept/as/passed";
    EXPECT_EQ(NVTSFirmwareUpdateManager::GetFirmwarePathForDevice(151, path), NVAVResult::ErrNotFound);
    EXPECT_EQ(path, "/kept/as/passed");
    path.clear();
    EXPECT_EQ(NVTSFirmwareUpdateManager::GetFirmwarePathForDevice(999, path), NVAVResult::ErrNotFound);
    EXPECT_EQ(path, "");
}

}  // namespace
