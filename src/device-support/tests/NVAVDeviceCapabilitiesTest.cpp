/*
 * Checks how device capability records are read from JSON, inherited, looked up by device id and
 * loaded from the places a file may lie in. Some tests call the list's parser directly and see its
 * exceptions; others go through the manager, which turns failures into result codes. The fixture
 * captures log lines and gives a scratch folder, into which capability files are written under the
 * name the manager looks for. Tests that change HOME, the executable path or the simulated bundle
 * alter state of the whole process and must put it back before they end.
 */
#include "device-support/capabilities/NVAVDeviceCapabilitiesManager.h"
#include "device-support/tests/LogCapture.h"

#include "core-foundation/Simulation.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The shared sample: an entry with two USB variants, the defaults entry, and a nameless entry with
// members of the wrong kind. Vendor 20054 is 0x4E56, the id that usb() builds. Several tests rely
// on product 104 being present and on products 1, 2 and 999 being absent.
const char* const kFile = R"({
  "allowAllDevices": false,
  "deviceCapabilities": [
    {
      "name": "Capture USB",
      "bus": 1, "vendorID": 20054, "productID": 104,
      "productID_USB2.0": 105, "productID_USB3.2": 106,
      "supportsVRR": true,
      "excludedApps": [3, 4.9],
      "firmwareMCU": {"fileName": "FW_Capture_USB_MCU.bin", "version": 180432, "versionFormat": 2,
                      "versionString": "18.04.32", "updateDurationSec": 60, "hiddenFirmwareUpdate": true,
                      "updateOrder": 2, "mustStopStreaming": true},
      "firmwareFPGA": {"fileName": "fpga.bin", "versionFormat": 3, "promoteUpdateForVersionsOlderThan": 261}
    },
    {
      "name": "DirectShow Defaults",
      "bus": 1, "vendorID": 20054,
      "audioLatency100ns": 200000, "intervalHDRHysteresisMsec": 500, "supportsHDRAsInput": true,
      "excludedApps": [1],
      "firmwareBase": {"fileName": "base.bin", "version": 1}
    },
    {
      "productID": 200,
      "vendorID": 1.5,
      "supportsHDRAsInput": 0,
      "firmwareISP": {"fileName": "../../escape.bin", "version": 5}
    }
  ]
})";

class Capabilities : public LogCapture {
protected:
    // The base class goes first, so that the log callback is in place before the levels are set
    // and any line is written.
    void SetUp() override
    {
        LogCapture::SetUp();
        // Switches on the three levels that the tests look for and keeps the Downloads file out of
        // Init until a test asks for it with USERFILE:1.
        dbgcommand("NVAVDeviceCapabilitiesManager ERR:1 WRN:1 INF:1 USERFILE:0");
        // The process id keeps test programs that run at the same time out of each other's files.
        // Tests within one process share the path, which is why TearDown removes the folder.
        folder = fs::path(testing::TempDir()) / ("nvav-caps-" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        fs::remove_all(folder);
        LogCapture::TearDown();
    }
    // The file name is fixed, so a second write to the same directory replaces the first file; a
    // test that needs two files at once uses two directories. The temporary stream closes at the
    // end of its statement, so the text is on disk before the path is returned.
    std::string write(const fs::path& dir, const std::string& text)
    {
        fs::create_directories(dir);
        const fs::path path = dir / NVAVDeviceCapabilitiesManager::kFileName;
        std::ofstream(path) << text;
        return path.string();
    }
    // Builds an id with the sample's vendor; the location defaults to 0 because lookups are
    // expected to ignore it.
    static NVAVDeviceID1 usb(uint16_t product, uint32_t location = 0)
    {
        return NVAVDeviceID1{kNVAVBusKindUSB, 0x4E56, product, location};
    }
    fs::path folder;
};

TEST_F(Capabilities, EntriesInheritFromTheDefaultsEntry)
{
    const auto list = NVAVDeviceCapabilitiesList::FromJSON(kFile);
    // The variants directly follow their entry, so the defaults entry has index 3 and the nameless
    // one index 4. The indexes used below depend on this order.
    ASSERT_EQ(list.devices.size(), 5u);  // entry, its USB 2.0 and 3.2 variants, defaults, last entry
    const auto& capture = list.devices[0];
    EXPECT_EQ(capture.name, "Capture USB");
    // This value and the next stand in the defaults entry alone, which comes later in the file, so
    // inheritance must not depend on the order of the entries.
    EXPECT_EQ(capture.audioLatency100ns, 200000);
    EXPECT_EQ(capture.intervalHDRHysteresisMsec, 500);
    EXPECT_TRUE(capture.supportsVRR);
    EXPECT_EQ(capture.excludedApps, (std::vector<int32_t>{3, 4}));  // not inherited; floats truncate
    EXPECT_EQ(capture.hidInterfaceNumber, 0);

    const NVAVFirmwareDesc& mcu = capture.firmware[kNVAVFirmwareTypeMCU];
    EXPECT_EQ(mcu.type, kNVAVFirmwareTypeMCU);
    EXPECT_EQ(mcu.fileName, "FW_Capture_USB_MCU.bin");
    // Format 2 splits the decimal number into pairs: 180432 gives 18, 04 and 32.
    EXPECT_EQ(mcu.version.toString(false), "18.04.32");
    EXPECT_EQ(mcu.updateDurationSec, 60);
    EXPECT_TRUE(mcu.hiddenFirmwareUpdate);
    EXPECT_EQ(mcu.updateOrder, 2);
    EXPECT_EQ(mcu.postAction, -1);
    EXPECT_TRUE(mcu.mustStopStreaming);
    EXPECT_EQ(mcu.promoteUpdateForVersionsOlderThan.value, 0);  // missing: 0, not unknown
    const NVAVFirmwareDesc& fpga = capture.firmware[kNVAVFirmwareTypeFPGA];
    EXPECT_FALSE(fpga.version.IsKnown());  // missing version: unknown
    // 261 is 0x0105, so format 3 prints high byte 1 and low byte 05. The threshold shares the
    // versionFormat of its firmware.
    EXPECT_EQ(fpga.promoteUpdateForVersionsOlderThan.toString(false), "1.05");
    // The defaults entry's firmware is not inherited.
    EXPECT_EQ(capture.firmware[kNVAVFirmwareTypeBase].fileName, "");
    // The slot still carries its own type although the entry names no base firmware; the type
    // comes from the slot, not from the file.
    EXPECT_EQ(capture.firmware[kNVAVFirmwareTypeBase].type, kNVAVFirmwareTypeBase);

    // The USB 2.0 variant takes the name of its entry but none of its firmware files, while the
    // USB 3.2 variant below keeps them.
    const auto& usb2 = list.devices[1];
    EXPECT_EQ(usb2.id.productID, 105);
    EXPECT_EQ(usb2.name, "Capture USB");
    EXPECT_EQ(usb2.firmware[kNVAVFirmwareTypeMCU].fileName, "");
    EXPECT_EQ(usb2.firmware[kNVAVFirmwareTypeMCU].type, kNVAVFirmwareTypeMCU);
    const auto& usb3 = list.devices[2];
    EXPECT_EQ(usb3.id.productID, 106);
    EXPECT_EQ(usb3.firmware[kNVAVFirmwareTypeMCU].fileName, "FW_Capture_USB_MCU.bin");

    const auto& last = list.devices[4];
    EXPECT_EQ(last.name, "DirectShow Defaults");  // inherited name
    EXPECT_EQ(last.id.vendorID, 0x4E56);          // a floating-point vendor id takes the default
    EXPECT_EQ(last.id.productID, 200);
    EXPECT_TRUE(last.supportsHDRAsInput);         // 0 is not a boolean
    // A name with path parts is dropped, so it cannot lead out of the firmware directory, but the
    // rest of the description, such as version 5, is kept and a warning is logged.
    EXPECT_EQ(last.firmware[kNVAVFirmwareTypeISP].fileName, "");  // not a plain file name
    EXPECT_EQ(last.firmware[kNVAVFirmwareTypeISP].version.value, 5);
    EXPECT_TRUE(has("is not a plain file name", eDbgPrintLevelWarning));
}

TEST_F(Capabilities, RecordDefaultsWithoutAFile)
{
    // A record that was never parsed differs from a parsed one: the hysteresis is -1 and its
    // firmware slots have type None instead of the type of their index.
    const NVAVDeviceCapabilitiesVideoCapture record;
    EXPECT_EQ(record.intervalHDRHysteresisMsec, -1);
    EXPECT_EQ(record.productID_USB2_0, -1);
    EXPECT_EQ(record.productID_USB3_2, -1);
    EXPECT_EQ(record.firmware[3].type, kNVAVFirmwareTypeNone);
    EXPECT_EQ(record.firmware[3].updateOrder, -1);
    EXPECT_EQ(record.id, NVAVDeviceID1{});

    const auto empty = NVAVDeviceCapabilitiesList::FromJSON(R"({"allowAllDevices": true})");
    EXPECT_FALSE(empty.allowAllDevices);  // read only beside the device list
    EXPECT_TRUE(empty.devices.empty());
    // Text and booleans in the app list throw instead of being skipped or turned into numbers,
    // unlike 4.9, which is cut to 4.
    EXPECT_THROW(NVAVDeviceCapabilitiesList::FromJSON(R"({"deviceCapabilities": [{"excludedApps": ["x"]}]})"),
                 std::invalid_argument);
    EXPECT_THROW(NVAVDeviceCapabilitiesList::FromJSON(R"({"deviceCapabilities": [{"excludedApps": [true]}]})"),
                 std::invalid_argument);
}

// A deeply nested non-number in "excludedApps" must be refused while reading, not crash the
// program while describing it; 256 levels in all still read.
TEST_F(Capabilities, NestingIsRefusedPastTheLimit)
{
    // The text around the brackets opens four levels itself: object, array, object, array. So 252
    // more levels make 256, which still parse, and 253 make 257, which do not.
    const auto nested = [](size_t levels) {
        return R"({"deviceCapabilities": [{"excludedApps": [)" + std::string(levels, '[') + std::string(levels, ']') +
               "]}]}";
    };
    EXPECT_THROW(NVAVDeviceCapabilitiesList::FromJSON(nested(1'000'000)), nlohmann::json::parse_error);
    EXPECT_THROW(NVAVDeviceCapabilitiesList::FromJSON(nested(253)), nlohmann::json::parse_error);
    // The exception type tells the two refusals apart: here the parser accepts the depth, and the
    // reader then rejects an array where a number belongs.
    EXPECT_THROW(NVAVDeviceCapabilitiesList::FromJSON(nested(252)), std::invalid_argument);  // 256 deep

    NVAVDeviceCapabilitiesManager manager;
    // The manager must catch the parser's exception and report a result code; a throw would end
    // the test here.
    EXPECT_EQ(manager.LoadDeviceCapabilities(write(folder, nested(1'000'000))), NVAVResult::ErrUnknown);
}

TEST_F(Capabilities, QueriesByBusVendorAndProduct)
{
    NVAVDeviceCapabilitiesManager manager;
    ASSERT_EQ(manager.LoadDeviceCapabilities(write(folder, kFile)), NVAVResult::Ok);
    EXPECT_TRUE(manager.IsInitialized());

    auto record = std::make_shared<NVAVDeviceCapabilitiesVideoCapture>();
    // Product 106 exists only as the USB 3.2 variant of the first entry, so this also shows that
    // variants can be looked up by themselves.
    EXPECT_EQ(manager.GetDeviceCapabilities(usb(106, 0x14100000), record), NVAVResult::Ok);
    EXPECT_EQ(record->id.productID, 106);
    // Two locations of the same product both match: the port a device is plugged into plays no
    // part in the lookup.
    EXPECT_TRUE(manager.IsDeviceSupported(usb(104, 0x1)));
    EXPECT_TRUE(manager.IsDeviceSupported(usb(104, 0x2)));

    // A fresh record, so that the empty name below proves that a failed lookup leaves it unfilled.
    record = std::make_shared<NVAVDeviceCapabilitiesVideoCapture>();
    EXPECT_EQ(manager.GetDeviceCapabilities(usb(999), record), NVAVResult::ErrNotFound);
    EXPECT_EQ(record->name, "");
    EXPECT_FALSE(manager.IsDeviceSupported(usb(999)));
    std::shared_ptr<NVAVDeviceCapabilitiesVideoCapture> none;
    // A null record is reported with its own code even though product 104 is known.
    EXPECT_EQ(manager.GetDeviceCapabilities(usb(104), none), NVAVResult::ErrNullPointer);

    // All devices allowed: an unknown one gets the defaults record.
    manager.SetAllowAllDevices(true);
    EXPECT_TRUE(manager.IsDeviceSupported(usb(999)));
    // OkButIncomplete tells the caller that the record holds defaults and not data of this very
    // device.
    EXPECT_EQ(manager.GetDeviceCapabilities(usb(999), record), NVAVResult::OkButIncomplete);
    EXPECT_EQ(record->name, "DirectShow Defaults");
    EXPECT_EQ(record->firmware[kNVAVFirmwareTypeBase].fileName, "base.bin");

    // A successful load replaces the flag.
    ASSERT_EQ(manager.LoadDeviceCapabilities(write(folder, kFile)), NVAVResult::Ok);
    // The sample says false, which overrides the true set by hand above; code that wants the flag
    // set must set it again after each load.
    EXPECT_FALSE(manager.GetAllowAllDevices());
}

TEST_F(Capabilities, AllDevicesAllowedGiveTheDefaultsEntryNotANamelessOne)
{
    // The nameless entry comes first and inherits the defaults entry's name; an unknown device
    // must still get the defaults entry's own record, not that device's firmware.
    const char* const file = R"({
      "allowAllDevices": true,
      "deviceCapabilities": [
        {"bus": 1, "vendorID": 20054, "productID": 300, "firmwareMCU": {"fileName": "other.bin", "version": 7}},
        {"name": "DirectShow Defaults", "bus": 1, "vendorID": 20054, "audioLatency100ns": 5,
         "firmwareBase": {"fileName": "base.bin", "version": 1}}
      ]})";
    const auto list = NVAVDeviceCapabilitiesList::FromJSON(file);
    ASSERT_EQ(list.devices.size(), 2u);
    EXPECT_EQ(list.devices[0].name, "DirectShow Defaults");
    // Searching the finished list for the defaults name would stop at index 0, which only
    // inherited it. The index has to point at the entry that carries the name itself, and it is -1
    // when there is none.
    EXPECT_EQ(list.defaultsIndex, 1);
    EXPECT_EQ(NVAVDeviceCapabilitiesList::FromJSON(R"({"deviceCapabilities": [{"name": "x"}]})").defaultsIndex, -1);

    NVAVDeviceCapabilitiesManager manager;
    ASSERT_EQ(manager.LoadDeviceCapabilities(write(folder, file)), NVAVResult::Ok);
    auto record = std::make_shared<NVAVDeviceCapabilitiesVideoCapture>();
    EXPECT_EQ(manager.GetDeviceCapabilities(usb(999), record), NVAVResult::OkButIncomplete);
    // The defaults entry has no product id, so 0 shows that its record was copied and not the one
    // of product 300.
    EXPECT_EQ(record->id.productID, 0);
    EXPECT_EQ(record->audioLatency100ns, 5);
    EXPECT_EQ(record->firmware[kNVAVFirmwareTypeMCU].fileName, "");
    EXPECT_EQ(record->firmware[kNVAVFirmwareTypeBase].fileName, "base.bin");
    // A listed device still gets its own record and a plain Ok while all devices are allowed.
    EXPECT_EQ(manager.GetDeviceCapabilities(usb(300), record), NVAVResult::Ok);
    EXPECT_EQ(record->firmware[kNVAVFirmwareTypeMCU].fileName, "other.bin");

    // Without a defaults entry an unknown device gets a default record.
    ASSERT_EQ(manager.LoadDeviceCapabilities(write(folder, R"({"allowAllDevices": true, "deviceCapabilities": [
        {"name": "Cam", "bus": 1, "vendorID": 20054, "productID": 300, "supportsVRR": true}]})")),
              NVAVResult::Ok);
    EXPECT_EQ(manager.GetDeviceCapabilities(usb(999), record), NVAVResult::OkButIncomplete);
    // The record still held product 300's data from the lookup above, so the empty name shows that
    // it is overwritten with a default record, not left as it was. The false below shows that
    // nothing comes from the one listed camera.
    EXPECT_EQ(record->name, "");
    EXPECT_FALSE(record->supportsVRR);
}

TEST_F(Capabilities, AMalformedFileFailsClearlyAndKeepsWhatWasThere)
{
    NVAVDeviceCapabilitiesManager manager;
    // The text breaks off in the middle of an entry. A first load that fails leaves the manager
    // uninitialized, and lookups then answer ErrNotFound.
    EXPECT_EQ(manager.LoadDeviceCapabilities(write(folder, "{\"deviceCapabilities\": [ {\"name\": ")),
              NVAVResult::ErrUnknown);
    EXPECT_TRUE(has("could not read", eDbgPrintLevelError));
    EXPECT_FALSE(manager.IsInitialized());
    auto record = std::make_shared<NVAVDeviceCapabilitiesVideoCapture>();
    EXPECT_EQ(manager.GetDeviceCapabilities(usb(104), record), NVAVResult::ErrNotFound);
    EXPECT_EQ(record->intervalHDRHysteresisMsec, -1);  // still the defaults

    // A good load comes first, so that the checks after the next failure can tell a kept list from
    // an empty one.
    ASSERT_EQ(manager.LoadDeviceCapabilities(write(folder, kFile)), NVAVResult::Ok);
    // The byte 0xFF occurs nowhere in valid UTF-8, so the parser refuses the text although its
    // brackets match.
    EXPECT_EQ(manager.LoadDeviceCapabilities(write(folder, "{\"deviceCapabilities\": [\"\xff\"]}")),
              NVAVResult::ErrUnknown);  // not UTF-8
    EXPECT_TRUE(manager.IsDeviceSupported(usb(104)));
    // A missing file has a code of its own, apart from the ErrUnknown of a file that does not
    // parse.
    EXPECT_EQ(manager.LoadDeviceCapabilities((folder / "none.json").string()), NVAVResult::ErrNotFound);
    // An empty object is valid JSON: the load succeeds and replaces the earlier list with an empty
    // one, so the manager no longer counts as initialized. Ok alone therefore does not mean that
    // there are devices.
    EXPECT_EQ(manager.LoadDeviceCapabilities(write(folder, "{}")), NVAVResult::Ok);
    EXPECT_FALSE(manager.IsInitialized());
}

TEST_F(Capabilities, InitReadsThePackagedFileAndTheDownloadsOnlyWhenAllowed)
{
    const fs::path home = folder / "home";
    const char* oldHome = std::getenv("HOME");
    // Copied before setenv, because the pointer from getenv may no longer hold the old text after
    // the variable changes.
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", home.c_str(), 1);
    // Product 1 appears in this file only, so a lookup of it tells whether the Downloads file was
    // the one read.
    write(home / "Downloads", R"({"deviceCapabilities": [{"name": "from downloads", "bus": 1, "vendorID": 20054, "productID": 1}]})");

    NVAVDeviceCapabilitiesManager manager;
    // No resource bundle beside the test program: nothing packaged is found.
    EXPECT_EQ(manager.Init(""), NVAVResult::ErrNotFound);
    EXPECT_FALSE(manager.IsInitialized());

    const fs::path packaged = folder / "packaged";
    write(packaged, kFile);
    EXPECT_EQ(manager.Init(packaged.string()), NVAVResult::Ok);
    EXPECT_EQ(manager.GetDirectory(), packaged.string());
    // The Downloads file exists already but is ignored, since SetUp switched USERFILE off.
    EXPECT_FALSE(manager.IsDeviceSupported(usb(1)));

    dbgcommand("NVAVDeviceCapabilitiesManager USERFILE:1");
    EXPECT_EQ(manager.Init(packaged.string()), NVAVResult::Ok);
    EXPECT_TRUE(manager.IsDeviceSupported(usb(1)));
    // The file that is found first replaces the others and is not merged with them: product 104 of
    // the packaged file is gone.
    EXPECT_FALSE(manager.IsDeviceSupported(usb(104)));
    dbgcommand("NVAVDeviceCapabilitiesManager USERFILE:0");

    // The bundle's resources when no directory is given.
    const fs::path bundle = folder / "A.app";
    // The resources lie in a bundle nested inside the main bundle, so both levels of
    // Contents/Resources are needed for Init to find the file.
    write(bundle / "Contents/Resources/NVAVResources.bundle/Contents/Resources", kFile);
    CFSimulation::registerBundle("com.norvane.test.caps", bundle.string());
    CFSimulation::setMainBundle("com.norvane.test.caps");
    EXPECT_EQ(manager.Init(""), NVAVResult::Ok);
    // Product 104 was unknown after the Init before, so finding it now shows that the file in the
    // bundle was really read.
    EXPECT_TRUE(manager.IsDeviceSupported(usb(104)));
    CFSimulation::unregisterBundle("com.norvane.test.caps");

    // The old pointer serves only as a null test here; the text comes from the copy. A HOME that
    // was unset is removed again, because an empty value would not be the same state.
    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
}

// Downloads (when allowed), then beside the executable, then the packaged file; a file there
// that does not load passes the turn on.
TEST_F(Capabilities, InitLooksBesideTheExecutableBeforeThePackagedFile)
{
    const fs::path home = folder / "home";
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", home.c_str(), 1);
    const fs::path program = folder / "program";
    // No program is created at this path; Init needs only its directory to look for a file beside
    // it.
    CFSimulation::setExecutablePath((program / "Tessaro").string());
    const fs::path packaged = folder / "packaged";
    // Each of the three places gets a file with a different product: 104 packaged, 2 beside the
    // executable, 1 in Downloads. The product that is supported after Init tells which file won.
    write(packaged, kFile);
    const std::string beside =
        write(program, R"({"deviceCapabilities": [{"name": "beside", "bus": 1, "vendorID": 20054, "productID": 2}]})");
    write(home / "Downloads", R"({"deviceCapabilities": [{"name": "from downloads", "bus": 1, "vendorID": 20054, "productID": 1}]})");

    NVAVDeviceCapabilitiesManager manager;
    EXPECT_EQ(manager.Init(packaged.string()), NVAVResult::Ok);
    EXPECT_TRUE(manager.IsDeviceSupported(usb(2)));
    EXPECT_FALSE(manager.IsDeviceSupported(usb(104)));
    // Downloads would come first in the order, but it takes part only once USERFILE is on.
    EXPECT_FALSE(manager.IsDeviceSupported(usb(1)));

    dbgcommand("NVAVDeviceCapabilitiesManager USERFILE:1");
    EXPECT_EQ(manager.Init(packaged.string()), NVAVResult::Ok);
    // With Downloads allowed, its file wins over the one beside the executable, and product 2 of
    // the previous Init is dropped.
    EXPECT_TRUE(manager.IsDeviceSupported(usb(1)));
    EXPECT_FALSE(manager.IsDeviceSupported(usb(2)));
    dbgcommand("NVAVDeviceCapabilitiesManager USERFILE:0");

    // Spoils the file beside the executable while Downloads is off again, which leaves the
    // packaged file as the last choice. Init still returns Ok, since the failure of one place is
    // not the result of the whole search.
    std::ofstream(beside, std::ios::trunc) << "{ not json";
    EXPECT_EQ(manager.Init(packaged.string()), NVAVResult::Ok);
    EXPECT_TRUE(manager.IsDeviceSupported(usb(104)));
    EXPECT_FALSE(manager.IsDeviceSupported(usb(2)));

    // The path is state of the process and points into a folder that TearDown removes, so it is
    // cleared for the tests that follow.
    CFSimulation::setExecutablePath("");
    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST_F(Capabilities, UnknownDevicesOfTheMakerAreLogged)
{
    EXPECT_EQ(NVAV_NorvaneDeviceTypeFromDeviceID({kNVAVBusKindUSB, 0x4E56, 0x0999, 0}), kNVAVNorvaneDeviceTypeNone);
    // The product id is logged as four hexadecimal digits with leading zeros and, as 0x00AB below
    // shows, in upper case.
    EXPECT_TRUE(has("Unknown Norvane USB device with PID 0x0999", eDbgPrintLevelWarning));
    EXPECT_EQ(NVAV_NorvaneDeviceTypeFromDeviceID({kNVAVBusKindPCI, 0x4E53, 0x00AB, 0}), kNVAVNorvaneDeviceTypeNone);
    EXPECT_TRUE(has("Unknown Norvane PCI device with PCI subdevice ID 0x00AB", eDbgPrintLevelWarning));
    // Earlier lines have to go, because the last check expects no line of any level from the next
    // two calls.
    lines.clear();
    EXPECT_EQ(NVAV_NorvaneDeviceTypeFromDeviceID({kNVAVBusKindUSB, 0x1234, 0x0999, 0}), kNVAVNorvaneDeviceTypeNone);
    // 0x4E56 counts as the maker's id on USB but not on PCI, where it is 0x4E53. The warning
    // depends on bus and vendor together.
    EXPECT_EQ(NVAV_NorvaneDeviceTypeFromDeviceID({kNVAVBusKindPCI, 0x4E56, 0x0999, 0}), kNVAVNorvaneDeviceTypeNone);
    EXPECT_TRUE(lines.empty());
}

TEST_F(Capabilities, USB2VariantWithoutADefaultsEntryHasNoFirmwareTypes)
{
    // 65641 is 65536 + 105, so its low 16 bits are 105.
    const auto list = NVAVDeviceCapabilitiesList::FromJSON(R"({"deviceCapabilities": [
        {"name": "Cam", "bus": 1, "vendorID": 20054, "productID": 104, "productID_USB2.0": 65641,
         "firmwareMCU": {"fileName": "m.bin", "version": 3}}]})");
    ASSERT_EQ(list.devices.size(), 2u);
    EXPECT_EQ(list.devices[1].id.productID, 105);  // cut to 16 bits
    for (int t = 0; t < kNVAVFirmwareTypeCount; ++t) {
        // The variant's firmware slots are reset from the defaults entry. Without one they stay
        // None, whereas the sample file, which has a defaults entry, gives them the type of their
        // index.
        EXPECT_EQ(list.devices[1].firmware[t].type, kNVAVFirmwareTypeNone);
        EXPECT_EQ(list.devices[1].firmware[t].fileName, "");
    }
    // The entry itself keeps its firmware; only the USB 2.0 copy is emptied.
    EXPECT_EQ(list.devices[0].firmware[kNVAVFirmwareTypeMCU].fileName, "m.bin");
}

// Needs no fixture, since it looks at return values and not at log lines.
TEST(NVAVNorvaneDeviceType, Table)
{
    // 0x0068 is 104, the product id of the first sample entry.
    EXPECT_EQ(NVAV_NorvaneDeviceTypeFromDeviceID({kNVAVBusKindUSB, 0x4E56, 0x0068, 0}), kNVAVNorvaneDeviceTypeCaptureUSB);
    EXPECT_EQ(NVAV_NorvaneDeviceTypeFromDeviceID({kNVAVBusKindPCI, 0x4E53, 0x0001, 0}), kNVAVNorvaneDeviceTypeCapturePCIe);
    EXPECT_EQ(NVAV_NorvaneDeviceTypeFromDeviceID({kNVAVBusKindUSB, 0x4E56, 0x0999, 0}), kNVAVNorvaneDeviceTypeNone);
    // The path is one hexadecimal number whose last eight digits hold vendor 4e56 and product
    // 0075. A text without such a number, like the next one, gives None.
    EXPECT_EQ(NVAV_GetNorvaneDeviceTypeFromDevicePath("0x141000004e560075"), kNVAVNorvaneDeviceTypeCaptureUSBPro);
    EXPECT_EQ(NVAV_GetNorvaneDeviceTypeFromDevicePath("Built-in"), kNVAVNorvaneDeviceTypeNone);
    // Comparing addresses shows that both calls return the same shared manager and not a copy.
    EXPECT_EQ(&NVAVDeviceCapabilitiesManager::GetNVAVDeviceCapabilitiesManager(),
              &NVAVDeviceCapabilitiesManager::GetNVAVDeviceCapabilitiesManager());
}

}  // namespace
