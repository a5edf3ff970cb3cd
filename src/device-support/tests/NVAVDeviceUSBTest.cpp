#include "device-support/NVAVDeviceUSB.h"
#include "device-support/NVAVSourceDescriptor.h"
#include "device-support/tests/LogCapture.h"

#include "iokit/Simulation.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using IOKitSimulation::ControlRequest;
using IOKitSimulation::ControlResult;

TEST(ParseUSBDevicePath, Forms)
{
    struct Case {
        const char* path;
        bool ok;
        uint32_t location;
        int vendor, product;
    };
    const Case cases[] = {
        {"0x141000004e560066", true, 0x14100000, 0x4E56, 0x0066},
        {"0x14100004e560066", true, 0x1410000, 0x4E56, 0x0066},
        {"0x1410004e560066", true, 0x141000, 0x4E56, 0x0066},
        {"0x141004e560066", false, 0, 0, 0},      // 15 characters
        {"0x1410000004e560066", false, 0, 0, 0},  // 19 characters
        {"0x801234564e560066", true, 0x80123456, 0x4E56, 0x0066},  // unsigned location
        {"0xffffffff1a2b0003", true, 0xFFFFFFFF, 0x1A2B, 0x0003},
        {"00000000-1410-0000-4e56-000000660000", true, 0x14100000, 0x4E56, 0x0066},
        {"00000000-8000-0001-1a2b-000000030000", true, 0x80000001, 0x1A2B, 0x0003},
        {"00000001-1410-0000-4e56-000000000066", false, 0, 0, 0},  // not eight zeros first
        {"00000000-1410-0000-4e56-00000000006", false, 0, 0, 0},   // 35 characters
        {"0x14100000#e560066", false, 0, 0, 0},
        {"usb#vid_4e56&pid_0066", false, 0, 0, 0},
        {"0x14100000zz560066", false, 0, 0, 0},  // vendor without a digit
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        uint32_t location = 0;
        int vendor = 0, product = 0;
        EXPECT_EQ(ParseUSBDevicePath(c.path, location, vendor, product), c.ok);
        if (c.ok) {
            EXPECT_EQ(location, c.location);
            EXPECT_EQ(vendor, c.vendor);
            EXPECT_EQ(product, c.product);
        }
        const NVAVDeviceID1 id = NVAV_GetNorvaneDeviceIdFromDevicePath(c.path);
        const NVAVDeviceID1 expected =
            c.ok ? NVAVDeviceID1{kNVAVBusKindUSB, uint16_t(c.vendor), uint16_t(c.product), c.location} : NVAVDeviceID1{};
        EXPECT_EQ(id, expected);
    }
}

TEST(ParseUSBDevicePath, OutputsWrittenInOrderUntilAFieldFails)
{
    uint32_t location = 7;
    int vendor = 7, product = 7;
    // Vendor converts, product does not: the location keeps its old value.
    EXPECT_FALSE(ParseUSBDevicePath("0x141000004e56zz66", location, vendor, product));
    EXPECT_EQ(vendor, 0x4E56);
    EXPECT_EQ(product, 7);
    EXPECT_EQ(location, 7u);
    // Conversion stops at the first non-digit, as a base-16 stoi does.
    EXPECT_TRUE(ParseUSBDevicePath("0x141000004e5600zz", location, vendor, product));
    EXPECT_EQ(product, 0);
}

TEST(NVAVSourceDescriptor, IsUsbDeviceComparesVendorAndProductOnly)
{
    EXPECT_TRUE(NVAVSourceDescriptor::IsUsbDevice("0x001234561a2b0003", 0x1A2B, 0x0003));
    EXPECT_TRUE(NVAVSourceDescriptor::IsUsbDevice("0x009999991a2b0003", 0x1A2B, 0x0003));
    EXPECT_FALSE(NVAVSourceDescriptor::IsUsbDevice("0x001234561a2b0003", 0x1A2B, 0x0004));
    NVAVSourceDescriptor d;
    d.devicePath = "not a usb path";
    EXPECT_FALSE(d.IsUsbDevice(0x1A2B, 0x0003));
    d.devicePath = "00000000-1410-0000-1a2b-000000030000";
    EXPECT_TRUE(d.IsUsbDevice(0x1A2B, 0x0003));
    EXPECT_FALSE(d.IsUsbDevice(0x1A2C, 0x0003));
}

class USBHelpers : public LogCapture {
protected:
    void SetUp() override
    {
        LogCapture::SetUp();
        dbgcommand("NVAVDeviceUSB ERR:1 WRN:1 INF:1 DBG:0");
        baseline = IOKitSimulation::liveObjects();
    }
    void TearDown() override
    {
        IOKitSimulation::unplugAll();
        EXPECT_EQ(IOKitSimulation::liveObjects(), baseline) << "handles or interfaces leaked";
        LogCapture::TearDown();
    }
    static IOKitSimulation::Device mic(uint16_t product, uint32_t location, const std::string& serial)
    {
        IOKitSimulation::Device d;
        d.vendorID = 0x4E56;
        d.productID = product;
        d.locationID = location;
        d.bcdDevice = 0x0107;
        d.name = "Cirro " + std::to_string(product);
        if (!serial.empty()) {
            d.strings[3] = serial;
            d.serialNumberIndex = 3;
        }
        d.interfaces = {{0, 0, 1, 1, 0, {}}, {1, 0, 1, 2, 0, {}}, {1, 1, 1, 2, 0, {{1, kUSBIn, kUSBIsoc, 192, 1}}}};
        return d;
    }
    std::vector<IOKit::Device> enumerate(uint16_t vendor)
    {
        std::vector<IOKit::Device> seen;
        EXPECT_EQ(IOKit::EnumerateDevices(vendor, [&](const IOKit::Device& d) { seen.push_back(d); return false; }),
                  kIOReturnSuccess);
        return seen;
    }
    int baseline = 0;
};

TEST_F(USBHelpers, EnumerationReportsEveryDeviceAndStopsOnRequest)
{
    const uint64_t a = IOKitSimulation::plug(mic(110, 0x14100000, "S1"));
    IOKitSimulation::plug(mic(112, 0x14200000, ""));
    auto other = mic(0x0003, 0x80100000, "X9");
    other.vendorID = 0x1A2B;
    IOKitSimulation::plug(other);

    auto all = enumerate(0);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].locationID, 0x14100000u);
    EXPECT_EQ(all[0].vendorID, 0x4E56);
    EXPECT_EQ(all[0].productID, 110);
    EXPECT_EQ(all[0].bcdDevice, 0x0107);
    EXPECT_STREQ(all[0].name, "Cirro 110");
    EXPECT_EQ(all[0].registryEntryID, a);
    EXPECT_EQ(all[0].serialNumber, "S1");
    EXPECT_EQ(all[1].serialNumber, "");  // no serial number: reported, empty
    EXPECT_EQ(all[2].locationID, 0x80100000u);

    EXPECT_EQ(enumerate(0x4E56).size(), 2u);

    int calls = 0;
    EXPECT_EQ(IOKit::EnumerateDevices([&](const IOKit::Device&) { return ++calls == 1; }), kIOReturnSuccess);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(IOKit::EnumerateDevices(0, IOKit::EnumerateCallback()), kIOReturnBadArgument);
    EXPECT_EQ(count("returned", eDbgPrintLevelWarning), 0);
}

TEST_F(USBHelpers, EnumerationSkipsDevicesWhoseIdentityFails)
{
    auto broken = mic(110, 0x14100000, "S1");
    broken.failures["GetLocationID"] = kIOReturnNotOpen;
    IOKitSimulation::plug(broken);
    auto badSerial = mic(112, 0x14200000, "S2");
    badSerial.failures["USBGetSerialNumberStringIndex"] = kIOReturnError;
    IOKitSimulation::plug(badSerial);

    auto seen = enumerate(0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].productID, 112);
    EXPECT_EQ(seen[0].serialNumber, "");
    EXPECT_TRUE(has("GetLocationID returned (e00002cd)", eDbgPrintLevelWarning));
    EXPECT_TRUE(has("USBGetSerialNumberStringIndex returned (e00002bc)", eDbgPrintLevelWarning));

    IOKitSimulation::setMatchingServicesResult(kIOReturnNoMemory);
    EXPECT_EQ(IOKit::EnumerateDevices([](const IOKit::Device&) { return false; }), kIOReturnNoMemory);
    IOKitSimulation::setMatchingServicesResult(kIOReturnSuccess);
    EXPECT_TRUE(has("IOServiceGetMatchingServices returned (e00002bd)", eDbgPrintLevelError));
}

TEST_F(USBHelpers, LookupByLocation)
{
    const uint64_t first = IOKitSimulation::plug(mic(110, 0x14100000, "S1"));
    const uint64_t second = IOKitSimulation::plug(mic(110, 0x14200000, "S2"));
    const auto entryOf = [](io_service_t s) {
        uint64_t id = 0;
        IORegistryEntryGetRegistryEntryID(s, &id);
        IOObjectRelease(s);
        return id;
    };
    EXPECT_EQ(entryOf(IOKit::GetDeviceRefAtLocation(0x4E56, 110, 0, true)), first);
    EXPECT_EQ(entryOf(IOKit::GetDeviceRefAtLocation(0x4E56, 110, 0x14200000, true)), second);
    EXPECT_TRUE(lines.empty());

    EXPECT_EQ(IOKit::GetDeviceRefAtLocation(0x4E56, 110, 0x14300000, false), 0u);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(IOKit::GetDeviceRefAtLocation(0x4E56, 110, 0x14300000, true), 0u);
    EXPECT_TRUE(has("Unable to find USB device VID 0x4E56 / PID 0x006E / Location 0x14300000, kernel result = 0x0",
                    eDbgPrintLevelWarning));

    EXPECT_EQ(IOKit::GetDeviceSerialNumber(0x4E56, 110, 0x14200000), "S2");
    EXPECT_EQ(IOKit::GetDeviceSerialNumber(0x4E56, 112, 0), "");
    EXPECT_EQ(IOKit::GetUSBBCDDevice(0x4E56, 110, 0x14100000), 0x0107);
    EXPECT_EQ(IOKit::GetUSBBCDDevice(0x4E56, 111, 0), 0);
    EXPECT_EQ(NVAV_GetUSBSerialNumber("0x142000004e56006e"), "S2");
    EXPECT_EQ(NVAV_GetUSBSerialNumber("0x142000004e56006f"), "");
    EXPECT_EQ(NVAV_GetUSBSerialNumber("Built-in Microphone"), "");
}

TEST_F(USBHelpers, StringDescriptorsTravelAsRealRequests)
{
    std::vector<uint8_t> answer;
    auto device = mic(110, 0x14100000, "");
    device.handler = [&answer](const ControlRequest&) { return ControlResult{kIOReturnSuccess, answer, {}}; };
    const uint64_t id = IOKitSimulation::plug(device);
    io_service_t service = IOKit::GetDeviceRefAtLocation(0x4E56, 110, 0, true);
    IOUSBDeviceInterface500** dev = IOKit::GetDeviceInterfaceRefForDeviceRefAndOpenDevice(service, false);
    IOObjectRelease(service);
    ASSERT_NE(dev, nullptr);

    // 200 bytes: 99 UTF-16 characters.
    answer.assign(200, 0);
    answer[0] = 200;
    answer[1] = 3;
    for (size_t i = 2; i < 200; i += 2)
        answer[i] = 'a' + (i / 2) % 26;
    std::string text;
    ASSERT_EQ(IOKit::GetUSBStringDescriptor(dev, 5, text), kIOReturnSuccess);
    EXPECT_EQ(text.size(), 99u);
    EXPECT_EQ(text.substr(0, 3), "bcd");

    const auto log = IOKitSimulation::requests(id);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].bmRequestType, 0x80);
    EXPECT_EQ(log[0].bRequest, 6);
    EXPECT_EQ(log[0].wValue, 0x0305);
    EXPECT_EQ(log[0].wIndex, 0x0409);
    EXPECT_EQ(log[0].wLength, 256);

    answer = {1, 3};
    EXPECT_EQ(IOKit::GetUSBStringDescriptor(dev, 5, text), kIOReturnError);
    EXPECT_TRUE(has("USB device descriptor too short: -1", eDbgPrintLevelError));

    // Non-UTF-16 content (a lone surrogate) cannot be converted.
    answer = {4, 3, 0x00, 0xD8};
    EXPECT_EQ(IOKit::GetUSBStringDescriptor(dev, 5, text), kIOReturnError);

    (*dev)->Release(dev);
}

TEST_F(USBHelpers, FailedStringRequests)
{
    auto device = mic(110, 0x14100000, "S1");
    device.handler = [](const ControlRequest&) { return ControlResult{kIOReturnIOError, {}, {}}; };
    IOKitSimulation::plug(device);
    io_service_t service = IOKit::GetDeviceRefAtLocation(0x4E56, 110, 0, true);
    IOUSBDeviceInterface500** dev = IOKit::GetDeviceInterfaceRefForDeviceRefAndOpenDevice(service, false);
    IOObjectRelease(service);
    ASSERT_NE(dev, nullptr);

    std::string text = "kept";
    EXPECT_EQ(IOKit::GetUSBStringDescriptor(dev, 3, text), kIOReturnIOError);
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(has("Could not get USB device descriptor: " + std::to_string(int(kIOReturnIOError)),
                    eDbgPrintLevelError));
    EXPECT_EQ(IOKit::GetDeviceSerialNumber(dev, text), kIOReturnIOError);
    EXPECT_EQ(IOKit::GetDeviceSerialNumber(nullptr, text), kIOReturnBadArgument);
    (*dev)->Release(dev);

    // The enumeration still reports the device, with an empty serial number and a warning.
    const auto seen = enumerate(0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].serialNumber, "");
    EXPECT_TRUE(has("GetUSBStringDescriptor(SerialNumberStringIndex) returned (e00002ca) for VID/PID 4E56/006E",
                    eDbgPrintLevelWarning));
    EXPECT_EQ(IOKit::GetDeviceSerialNumber(0x4E56, 110, 0), "");
}

TEST_F(USBHelpers, OpeningLeavesAnActiveConfigurationAlone)
{
    const uint64_t configured = IOKitSimulation::plug(mic(110, 0x14100000, "S1"));
    auto fresh = mic(112, 0x14200000, "S2");
    fresh.configuredAtPlug = false;
    const uint64_t unconfigured = IOKitSimulation::plug(fresh);

    for (auto [product, id, sets] : {std::tuple{110, configured, 0}, std::tuple{112, unconfigured, 1}}) {
        io_service_t service = IOKit::GetDeviceRefAtLocation(0x4E56, uint16_t(product), 0, true);
        IOUSBDeviceInterface500** dev = IOKit::GetDeviceInterfaceRefForDeviceRefAndOpenDevice(service, true);
        IOObjectRelease(service);
        ASSERT_NE(dev, nullptr);
        EXPECT_TRUE(IOKitSimulation::isOpen(id));
        EXPECT_EQ(IOKitSimulation::setConfigurationCount(id), sets);
        EXPECT_EQ(IOKitSimulation::activeConfiguration(id), 1);
        uint8_t speed = 0;
        EXPECT_EQ(IOKit::GetDeviceSpeed(dev, speed), kIOReturnSuccess);
        EXPECT_EQ(speed, kUSBDeviceSpeedHigh);
        IOKit::CloseDevice(dev);
        EXPECT_FALSE(IOKitSimulation::isOpen(id));
    }
}

TEST_F(USBHelpers, OpenFailuresReleaseEverything)
{
    auto locked = mic(110, 0x14100000, "S1");
    locked.failures["USBDeviceOpen"] = kIOReturnExclusiveAccess;
    IOKitSimulation::plug(locked);
    io_service_t service = IOKit::GetDeviceRefAtLocation(0x4E56, 110, 0, true);
    EXPECT_EQ(IOKit::GetDeviceInterfaceRefForDeviceRefAndOpenDevice(service, true), nullptr);
    IOObjectRelease(service);
    EXPECT_TRUE(has("unable to open device. ret = e00002c5", eDbgPrintLevelError));

    EXPECT_EQ(IOKit::GetDeviceInterfaceRefForDeviceRefAndOpenDevice(0, true), nullptr);
    EXPECT_TRUE(has("device_ref can not be null", eDbgPrintLevelError));

    auto noConfig = mic(112, 0x14200000, "S2");
    noConfig.numConfigurations = 0;
    const uint64_t id = IOKitSimulation::plug(noConfig);
    service = IOKit::GetDeviceRefAtLocation(0x4E56, 112, 0, true);
    EXPECT_EQ(IOKit::GetDeviceInterfaceRefForDeviceRefAndOpenDevice(service, true), nullptr);
    IOObjectRelease(service);
    EXPECT_TRUE(has("unable to obtain the number of configurations. ret = 0", eDbgPrintLevelError));
    EXPECT_FALSE(IOKitSimulation::isOpen(id));
}

TEST_F(USBHelpers, InterfacesFoundAndOpened)
{
    IOKitSimulation::plug(mic(110, 0x14100000, "S1"));
    io_service_t service = IOKit::GetDeviceRefAtLocation(0x4E56, 110, 0, true);
    IOUSBDeviceInterface500** dev = IOKit::GetDeviceInterfaceRefForDeviceRefAndOpenDevice(service, true);
    IOObjectRelease(service);
    ASSERT_NE(dev, nullptr);

    EXPECT_EQ(IOKit::GetInterfaceRefForDeviceInterface(dev, 7), 0u);
    io_service_t intfRef = IOKit::GetInterfaceRefForDeviceInterface(dev, 1);
    ASSERT_NE(intfRef, 0u);
    EXPECT_TRUE(has("(num=1, class=1/2, endpoints=0)", eDbgPrintLevelInfo));

    // Without opening, the alternate setting cannot be chosen: a warning, and the interface still comes back.
    IOUSBInterfaceInterface500** intf = IOKit::GetInterfaceForInterfaceRefAndOpen(intfRef, 1, false);
    ASSERT_NE(intf, nullptr);
    EXPECT_TRUE(has("SetAlternateInterface failed. err = e00002cd", eDbgPrintLevelWarning));
    (*intf)->Release(intf);

    intf = IOKit::GetInterfaceForInterfaceRefAndOpen(intfRef, 0, true);
    ASSERT_NE(intf, nullptr);
    ASSERT_EQ((*intf)->SetAlternateInterface(intf, 1), kIOReturnSuccess);
    IOKit::CloseInterface(intf);
    intf = IOKit::GetInterfaceForInterfaceRefAndOpen(intfRef, 0, true);
    EXPECT_TRUE(has("pipe 1:  in:1  out:0  transferType:1  maxPacketSize:192  interval:1", eDbgPrintLevelInfo));
    IOKit::CloseInterface(intf);
    IOObjectRelease(intfRef);
    IOKit::CloseDevice(dev);
}

TEST_F(USBHelpers, CallersInterfaceSurvivesAFailedInterfaceSearch)
{
    auto device = mic(110, 0x14100000, "S1");
    device.failures["CreateInterfaceIterator"] = kIOReturnNoResources;
    IOKitSimulation::plug(device);
    io_service_t service = IOKit::GetDeviceRefAtLocation(0x4E56, 110, 0, true);
    IOUSBDeviceInterface500** dev = IOKit::GetDeviceInterfaceRefForDeviceRefAndOpenDevice(service, false);
    IOObjectRelease(service);
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(IOKit::GetInterfaceRefForDeviceInterface(dev, 0), 0u);
    EXPECT_TRUE(has("unable to create interface iterator", eDbgPrintLevelError));
    uint16_t vendor = 0;
    EXPECT_EQ((*dev)->GetDeviceVendor(dev, &vendor), kIOReturnSuccess);
    EXPECT_EQ(vendor, 0x4E56);
    (*dev)->Release(dev);
}

}  // namespace
