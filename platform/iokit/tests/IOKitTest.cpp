/*
 * Checks the simulated USB bus from both ends: devices are plugged through the simulation calls,
 * then found and used through the ordinary IOKit calls. The usual path is a matching dictionary,
 * an iterator, a service handle, a plug-in and finally a device or interface object, and each step
 * yields a reference that the test has to give back. The bus is shared by the whole process, so
 * the fixture empties it after each test and compares the count of live objects with the one taken
 * before. Notification tests also need the current thread's run loop, because callbacks are
 * delivered only while it runs.
 */
#include "iokit/IOKitLib.h"
#include "iokit/IOUSBLib.h"
#include "iokit/Simulation.h"

#include "core-foundation/CFNumber.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace IOKitSimulation;

class IOKitBus : public ::testing::Test {
protected:
    // The count is taken per test, so objects that were alive before it do not count as its leaks.
    void SetUp() override { baseline = liveObjects(); }
    void TearDown() override
    {
        // Runs even when an ASSERT has left the test body early, so the next test starts with an
        // empty bus.
        unplugAll();
        EXPECT_EQ(liveObjects(), baseline) << "objects leaked";
    }
    // The caller gets one reference. The IOKit matching calls consume it, so tests pass the result
    // straight in and never release it.
    static CFMutableDictionaryRef matching(int vendor, int product)
    {
        CFMutableDictionaryRef d = IOServiceMatching("IOUSBDevice");
        CFNumberRef v = CFNumberCreate(nullptr, kCFNumberSInt32Type, &vendor);
        CFNumberRef p = CFNumberCreate(nullptr, kCFNumberSInt32Type, &product);
        CFDictionarySetValue(d, CFSTR("idVendor"), v);
        CFDictionarySetValue(d, CFSTR("idProduct"), p);
        // The dictionary retains its values, so the local references can go.
        CFRelease(v);
        CFRelease(p);
        return d;
    }
    // Turns a service handle into a device object without opening the device for exclusive use;
    // that takes a separate USBDeviceOpen. The service reference stays with the caller, who must
    // also Release the returned object. Returns null when the plug-in cannot be created or the
    // query yields nothing.
    static IOUSBDeviceInterface500** open(io_service_t service)
    {
        IOCFPlugInInterface** plugin = nullptr;
        SInt32 score = 0;
        if (IOCreatePlugInInterfaceForService(service, kIOUSBDeviceUserClientTypeID, kIOCFPlugInInterfaceID, &plugin,
                                              &score) != kIOReturnSuccess)
            return nullptr;
        IOUSBDeviceInterface500** device = nullptr;
        (*plugin)->QueryInterface(plugin, CFUUIDGetUUIDBytes(kIOUSBDeviceInterfaceID500),
                                  reinterpret_cast<LPVOID*>(&device));
        // The queried device object holds its own reference and outlives the plug-in.
        IODestroyPlugInInterface(plugin);
        return device;
    }
    // Collects handles until the iterator answers 0. The caller owns each handle in the result as
    // well as the iterator itself.
    static std::vector<io_service_t> drain(io_iterator_t it)
    {
        std::vector<io_service_t> out;
        while (io_service_t s = IOIteratorNext(it))
            out.push_back(s);
        return out;
    }
    int baseline = 0;
};

TEST_F(IOKitBus, MatchingServicesByVendorAndProduct)
{
    Device a;
    a.vendorID = 0x4E56;
    a.productID = 110;
    a.locationID = 0x14100000;
    // The two devices differ only in product id and location, so finding 0x14200000 below proves
    // that the product id selected the entry.
    Device b = a;
    b.productID = 112;
    b.locationID = 0x14200000;
    plug(a);
    plug(b);

    io_iterator_t it = 0;
    ASSERT_EQ(IOServiceGetMatchingServices(kIOMainPortDefault, matching(0x4E56, 112), &it), kIOReturnSuccess);
    auto found = drain(it);
    // Handles already taken from the iterator stay valid after it is released.
    IOObjectRelease(it);
    ASSERT_EQ(found.size(), 1u);
    IOUSBDeviceInterface500** device = open(found[0]);
    ASSERT_NE(device, nullptr);
    UInt32 location = 0;
    EXPECT_EQ((*device)->GetLocationID(device, &location), kIOReturnSuccess);
    EXPECT_EQ(location, 0x14200000u);
    (*device)->Release(device);
    for (auto s : found)
        IOObjectRelease(s);

    // With the class name as the only criterion, both devices match.
    ASSERT_EQ(IOServiceGetMatchingServices(kIOMainPortDefault, IOServiceMatching("IOUSBDevice"), &it), kIOReturnSuccess);
    found = drain(it);
    EXPECT_EQ(found.size(), 2u);
    for (auto s : found)
        IOObjectRelease(s);
    IOObjectRelease(it);
}

TEST_F(IOKitBus, ControlTransferCarriesTheSetupPacketBothWays)
{
    Device d;
    d.vendorID = 0x4E56;
    d.productID = 110;
    // Bit 7 of bmRequestType gives the direction. 0xA1 has it set and gets five bytes back; 0x21
    // has it clear, and the device reports taking only two bytes.
    d.handler = [](const ControlRequest& r) {
        ControlResult result;
        if (r.bmRequestType & 0x80)
            result.data = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4};
        else
            result.lengthDone = 2;
        return result;
    };
    const uint64_t id = plug(d);
    io_iterator_t it = 0;
    IOServiceGetMatchingServices(kIOMainPortDefault, matching(0x4E56, 110), &it);
    io_service_t service = IOIteratorNext(it);
    IOObjectRelease(it);
    IOUSBDeviceInterface500** device = open(service);
    IOObjectRelease(service);
    ASSERT_NE(device, nullptr);

    uint8_t buffer[13] = {};
    // The length done starts at 99, so the 5 expected later can only come from the call. The last
    // two values are the no-data and completion time-outs in milliseconds.
    IOUSBDevRequestTO read{0xA1, 0x85, 2, 0x3300, 13, buffer, 99, 500, 500};
    // Standard requests that change the device's state need it open.
    IOUSBDevRequest setFeature{0x00, 3, 1, 0, 0, nullptr, 0};
    EXPECT_EQ((*device)->DeviceRequest(device, &setFeature), kIOReturnNotOpen);
    ASSERT_EQ((*device)->USBDeviceOpen(device), kIOReturnSuccess);
    ASSERT_EQ((*device)->DeviceRequest(device, &setFeature), kIOReturnSuccess);
    ASSERT_EQ((*device)->DeviceRequestTO(device, &read), kIOReturnSuccess);
    // A short answer is a success: 13 bytes were asked for and 5 arrived.
    EXPECT_EQ(read.wLenDone, 5u);
    EXPECT_EQ(buffer[0], 0xA0);
    EXPECT_EQ(buffer[4], 0xA4);

    uint8_t payload[4] = {1, 2, 3, 4};
    IOUSBDevRequest write{0x21, 0x05, 0, 0x3300, 4, payload, 0};
    ASSERT_EQ((*device)->DeviceRequest(device, &write), kIOReturnSuccess);
    // The count comes from the handler's lengthDone, not from the 4 bytes offered.
    EXPECT_EQ(write.wLenDone, 2u);

    // Three entries, not four: the setFeature refused with kIOReturnNotOpen never reached the
    // device. So entry 0 is the accepted setFeature, 1 the read and 2 the write, which is logged
    // with all 4 bytes although the device took 2.
    const auto log = requests(id);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].bmRequestType, 0xA1);
    EXPECT_EQ(log[1].bRequest, 0x85);
    EXPECT_EQ(log[1].wValue, 2);
    EXPECT_EQ(log[1].wIndex, 0x3300);
    EXPECT_EQ(log[1].wLength, 13);
    EXPECT_EQ(log[1].completionTimeout, 500u);
    EXPECT_EQ(log[2].data, (std::vector<uint8_t>{1, 2, 3, 4}));

    // A second user cannot open it; releasing the open object closes it.
    io_iterator_t it2 = 0;
    IOServiceGetMatchingServices(kIOMainPortDefault, matching(0x4E56, 110), &it2);
    io_service_t service2 = IOIteratorNext(it2);
    IOObjectRelease(it2);
    IOUSBDeviceInterface500** other = open(service2);
    IOObjectRelease(service2);
    EXPECT_EQ((*other)->USBDeviceOpen(other), kIOReturnExclusiveAccess);
    EXPECT_TRUE(isOpen(id));
    (*device)->Release(device);
    EXPECT_FALSE(isOpen(id));
    EXPECT_EQ((*other)->USBDeviceOpen(other), kIOReturnSuccess);

    unplug(id);
    // An object that outlives its device still answers calls, with an error, and still has to be
    // released.
    EXPECT_EQ((*other)->DeviceRequest(other, &write), kIOReturnNoDevice);
    (*other)->Release(other);
}

TEST_F(IOKitBus, StandardStringDescriptorsWithoutAHandler)
{
    Device d;
    d.strings[3] = "SN-\xC3\xA4";  // "SN-ä"
    plug(d);
    io_iterator_t it = 0;
    IOServiceGetMatchingServices(kIOMainPortDefault, IOServiceMatching("IOUSBDevice"), &it);
    io_service_t service = IOIteratorNext(it);
    IOObjectRelease(it);
    IOUSBDeviceInterface500** device = open(service);
    IOObjectRelease(service);
    uint8_t buffer[256] = {};
    // The high byte of wValue is the descriptor type (3, string) and the low byte the string index
    // (3); wIndex is the language. Reading a descriptor changes no device state, so it works
    // without USBDeviceOpen.
    IOUSBDevRequest get{0x80, 6, 0x0303, 0x0409, 256, buffer, 0};
    ASSERT_EQ((*device)->DeviceRequest(device, &get), kIOReturnSuccess);
    // Two header bytes plus four UTF-16 units of two bytes: 2 + 4 * 2 = 10. The two UTF-8 bytes C3
    // A4 become the single unit 0x00E4.
    EXPECT_EQ(get.wLenDone, 10u);
    const uint8_t expected[] = {10, 3, 'S', 0, 'N', 0, '-', 0, 0xE4, 0};
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 10), std::vector<uint8_t>(expected, expected + 10));
    // Index 5 has no string, so the request stalls.
    IOUSBDevRequest missing{0x80, 6, 0x0305, 0x0409, 256, buffer, 0};
    EXPECT_EQ((*device)->DeviceRequest(device, &missing), kIOUSBPipeStalled);
    (*device)->Release(device);
}

// Records the registry ids a notification delivers. Its address is the refcon, so it must stay in
// place as long as the notification can fire.
struct Seen {
    std::vector<uint64_t> ids;
    static void callback(void* refcon, io_iterator_t it)
    {
        auto* self = static_cast<Seen*>(refcon);
        // Emptying the iterator also rearms the notification; stopping early would hold back later
        // ones.
        while (io_service_t s = IOIteratorNext(it)) {
            uint64_t id = 0;
            IORegistryEntryGetRegistryEntryID(s, &id);
            self->ids.push_back(id);
            IOObjectRelease(s);
        }
    }
};

TEST_F(IOKitBus, PlugAndUnplugNoticesOnTheRunLoop)
{
    Device present;
    present.vendorID = 0x4E56;
    present.productID = 110;
    const uint64_t first = plug(present);

    IONotificationPortRef port = IONotificationPortCreate(kIOMainPortDefault);
    CFRunLoopAddSource(CFRunLoopGetCurrent(), IONotificationPortGetRunLoopSource(port), kCFRunLoopDefaultMode);
    Seen added, removed;
    io_iterator_t addedIt = 0, removedIt = 0;
    ASSERT_EQ(IOServiceAddMatchingNotification(port, kIOFirstMatchNotification, matching(0x4E56, 110),
                                               &Seen::callback, &added, &addedIt),
              kIOReturnSuccess);
    ASSERT_EQ(IOServiceAddMatchingNotification(port, kIOTerminatedNotification, matching(0x4E56, 110),
                                               &Seen::callback, &removed, &removedIt),
              kIOReturnSuccess);
    // Draining arms: the present device comes through the iterator, not the callback.
    Seen::callback(&added, addedIt);
    // Nothing has been terminated yet, but this iterator must be drained too, or its notification
    // stays unarmed.
    Seen::callback(&removed, removedIt);
    EXPECT_EQ(added.ids, std::vector<uint64_t>{first});
    added.ids.clear();

    Device other = present;
    other.productID = 111;  // not matched
    const uint64_t ignored = plug(other);
    // Plugging the same description again makes a separate entry with its own id.
    const uint64_t second = plug(present);
    EXPECT_TRUE(added.ids.empty()) << "callbacks run only on the run loop";
    // Zero seconds means a single pass: sources that are ready get handled, then the call reports
    // a time-out.
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false), kCFRunLoopRunTimedOut);
    EXPECT_EQ(added.ids, std::vector<uint64_t>{second});

    unplug(first);
    unplug(ignored);
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
    EXPECT_EQ(removed.ids, std::vector<uint64_t>{first});

    // The port owns its run loop source, so the source is detached before the port is destroyed.
    CFRunLoopRemoveSource(CFRunLoopGetCurrent(), IONotificationPortGetRunLoopSource(port), kCFRunLoopDefaultMode);
    IOObjectRelease(addedIt);
    IOObjectRelease(removedIt);
    IONotificationPortDestroy(port);
}

TEST_F(IOKitBus, InterfacesOfTheActiveConfiguration)
{
    Device d;
    d.configuredAtPlug = false;
    // Fields are number, alternate setting, class, subclass, protocol and endpoints. Interface 1
    // is listed twice: setting 0 has no endpoints, setting 1 has one isochronous input of 192
    // bytes.
    d.interfaces = {{0, 0, 1, 1, 0, {}},
                    {1, 0, 1, 2, 0, {}},
                    {1, 1, 1, 2, 0, {{1, kUSBIn, kUSBIsoc, 192, 1}}},
                    {2, 0, 0xFE, 1, 1, {}}};
    const uint64_t id = plug(d);
    io_iterator_t it = 0;
    IOServiceGetMatchingServices(kIOMainPortDefault, IOServiceMatching("IOUSBDevice"), &it);
    io_service_t service = IOIteratorNext(it);
    IOObjectRelease(it);
    IOUSBDeviceInterface500** device = open(service);
    IOObjectRelease(service);

    IOUSBFindInterfaceRequest any{kIOUSBFindInterfaceDontCare, kIOUSBFindInterfaceDontCare,
                                  kIOUSBFindInterfaceDontCare, kIOUSBFindInterfaceDontCare};
    ASSERT_EQ((*device)->CreateInterfaceIterator(device, &any, &it), kIOReturnSuccess);
    EXPECT_TRUE(drain(it).empty()) << "no interfaces before a configuration is set";
    IOObjectRelease(it);

    ASSERT_EQ((*device)->USBDeviceOpen(device), kIOReturnSuccess);
    IOUSBConfigurationDescriptorPtr config = nullptr;
    ASSERT_EQ((*device)->GetConfigurationDescriptorPtr(device, 0, &config), kIOReturnSuccess);
    // Takes the configuration's own value from its descriptor, not the index 0 used to look it up.
    ASSERT_EQ((*device)->SetConfiguration(device, config->bConfigurationValue), kIOReturnSuccess);
    EXPECT_EQ(setConfigurationCount(id), 1);

    IOUSBFindInterfaceRequest dfu{0xFE, 0x01, kIOUSBFindInterfaceDontCare, kIOUSBFindInterfaceDontCare};
    ASSERT_EQ((*device)->CreateInterfaceIterator(device, &dfu, &it), kIOReturnSuccess);
    auto found = drain(it);
    IOObjectRelease(it);
    ASSERT_EQ(found.size(), 1u);
    IOObjectRelease(found[0]);

    IOUSBFindInterfaceRequest audio{1, 2, kIOUSBFindInterfaceDontCare, kIOUSBFindInterfaceDontCare};
    (*device)->CreateInterfaceIterator(device, &audio, &it);
    found = drain(it);
    IOObjectRelease(it);
    // Both entries of interface 1 have class 1 and subclass 2, yet one service is found: alternate
    // settings are not interfaces of their own.
    ASSERT_EQ(found.size(), 1u);
    IOCFPlugInInterface** plugin = nullptr;
    SInt32 score = 0;
    ASSERT_EQ(IOCreatePlugInInterfaceForService(found[0], kIOUSBInterfaceUserClientTypeID, kIOCFPlugInInterfaceID,
                                                &plugin, &score),
              kIOReturnSuccess);
    IOObjectRelease(found[0]);
    IOUSBInterfaceInterface500** intf = nullptr;
    (*plugin)->QueryInterface(plugin, CFUUIDGetUUIDBytes(kIOUSBInterfaceInterfaceID500), reinterpret_cast<LPVOID*>(&intf));
    IODestroyPlugInInterface(plugin);
    ASSERT_NE(intf, nullptr);
    // Starts at 9 so that the expected 0 must have been written by the call.
    UInt8 count = 9;
    (*intf)->GetNumEndpoints(intf, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ((*intf)->SetAlternateInterface(intf, 1), kIOReturnNotOpen);
    ASSERT_EQ((*intf)->USBInterfaceOpen(intf), kIOReturnSuccess);
    ASSERT_EQ((*intf)->SetAlternateInterface(intf, 1), kIOReturnSuccess);
    (*intf)->GetNumEndpoints(intf, &count);
    EXPECT_EQ(count, 1);
    UInt8 direction = 0, number = 0, type = 0, interval = 0;
    UInt16 packet = 0;
    // Pipe numbers start at 1, since 0 is the default control pipe. With one endpoint in the
    // setting, pipe 2 is unknown.
    ASSERT_EQ((*intf)->GetPipeProperties(intf, 1, &direction, &number, &type, &packet, &interval), kIOReturnSuccess);
    EXPECT_EQ(direction, kUSBIn);
    EXPECT_EQ(type, kUSBIsoc);
    EXPECT_EQ(packet, 192);
    EXPECT_EQ((*intf)->GetPipeProperties(intf, 2, &direction, &number, &type, &packet, &interval), kIOUSBUnknownPipeErr);
    (*intf)->USBInterfaceClose(intf);
    (*intf)->Release(intf);
    (*device)->Release(device);
}

TEST_F(IOKitBus, InjectedFailures)
{
    Device d;
    // Only the named call fails; creating the device object still works.
    d.failures["GetLocationID"] = kIOReturnNotOpen;
    plug(d);
    io_iterator_t it = 0;
    IOServiceGetMatchingServices(kIOMainPortDefault, IOServiceMatching("IOUSBDevice"), &it);
    io_service_t service = IOIteratorNext(it);
    IOObjectRelease(it);
    IOUSBDeviceInterface500** device = open(service);
    IOObjectRelease(service);
    UInt32 location = 0;
    EXPECT_EQ((*device)->GetLocationID(device, &location), kIOReturnNotOpen);
    (*device)->Release(device);

    setMatchingServicesResult(kIOReturnNoMemory);
    EXPECT_EQ(IOServiceGetMatchingServices(kIOMainPortDefault, IOServiceMatching("IOUSBDevice"), &it), kIOReturnNoMemory);
    // A failed lookup also clears the iterator, which until then held the stale handle released
    // above.
    EXPECT_EQ(it, 0u);
    // These results are bus-wide and unplugging does not belong to them, so each is put back to
    // success before the test ends.
    setMatchingServicesResult(kIOReturnSuccess);

    mach_port_t port = 7;
    setMainPortResult(kIOReturnError);
    EXPECT_EQ(IOMasterPort(bootstrap_port, &port), kIOReturnError);
    EXPECT_EQ(port, MACH_PORT_NULL);
    setMainPortResult(kIOReturnSuccess);
    EXPECT_EQ(IOMasterPort(bootstrap_port, &port), kIOReturnSuccess);
    EXPECT_NE(port, MACH_PORT_NULL);
}

}  // namespace
