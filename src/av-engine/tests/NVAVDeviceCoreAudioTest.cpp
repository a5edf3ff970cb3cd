/*
 * Checks how NVAVDeviceCoreAudio turns audio devices into descriptors, run against simulated Core
 * Audio and IOKit instead of real hardware. A test fills the simulated system with devices, calls
 * the enumeration or the default-output query, and compares the descriptors and the captured log
 * lines with what it expects. The simulated devices are process-wide state, so the fixture clears
 * them before and after each test. Two further tests cover the engine's list of input sources and
 * a device unit with its JSON description.
 */
#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVDeviceCapabilitiesAudioCapture.h"
#include "av-engine/NVAVDeviceCoreAudio.h"
#include "av-engine/NVAVFactory.h"
#include "core-audio/Simulation.h"
#include "device-support/tests/LogCapture.h"
#include "iokit/Simulation.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace CA = CoreAudioSimulation;

namespace {

// Throws std::bad_cast when the capabilities are of another type, so a wrong type fails the test.
// The pointer itself is dereferenced unchecked: pass only descriptors whose capabilities are set.
// The result refers to the descriptor's capabilities object and must not outlive it.
const NVAVDeviceCapabilitiesAudioCapture& caps(const NVAVDeviceDescriptor& d)
{
    return dynamic_cast<const NVAVDeviceCapabilitiesAudioCapture&>(*d.capabilities);
}

// Drops the list order and, for a repeated name, keeps only the last descriptor. Two entries of
// one name would look like one, so the devices of a test need distinct names.
std::map<std::string, NVAVDeviceDescriptor> byName(const NVAVDeviceDescriptorList& list)
{
    std::map<std::string, NVAVDeviceDescriptor> map;
    for (const auto& d : list)
        map[d.name] = d;
    return map;
}

class DeviceDescriptors : public LogCapture {
protected:
    void SetUp() override
    {
        // The base comes up first and goes down last, so log capture also spans the clearing of
        // the simulators.
        LogCapture::SetUp();
        CA::reset();
        IOKitSimulation::unplugAll();
    }
    void TearDown() override
    {
        CA::reset();
        IOKitSimulation::unplugAll();
        LogCapture::TearDown();
    }
    // One terminal type serves both directions, so a device with inputs and outputs reports the
    // same raw type on either side. Where its two sides are expected to differ, the difference has
    // to come from other data.
    static CA::DeviceSpec device(const std::string& name, const std::string& uid, UInt32 transport, UInt32 in,
                                 UInt32 out, UInt32 terminal)
    {
        CA::DeviceSpec s;
        s.name = name;
        s.uid = uid;
        s.transportType = transport;
        s.inputChannels = in;
        s.outputChannels = out;
        s.inputTerminal = terminal;
        s.outputTerminal = terminal;
        return s;
    }
};

TEST_F(DeviceDescriptors, ListsByDirectionWithTheTerminalTypeTable)
{
    // The two bus entries differ in vendor, product and location, so a descriptor that picked up
    // the wrong entry shows in the identity checks at the end.
    IOKitSimulation::plug(IOKitSimulation::norvaneMicrophone(0x14100000));
    IOKitSimulation::Device other;
    other.vendorID = 0x1234;
    other.productID = 7;
    other.locationID = 0x14200000;
    other.name = "USB Microphone";
    IOKitSimulation::plug(other);

    // The simulator assigns the object ID, so it is kept for the devicePath check.
    const AudioObjectID ours = CA::addDevice(CA::norvaneMicrophone());
    CA::addDevice(CA::usbMicrophone());
    CA::addDevice(CA::headphones());
    CA::addDevice(CA::builtInSpeakers());
    CA::addDevice(CA::virtualDevice("Tessaro Stream", "NorvaneTessaroStreamOut"));
    // A line terminal does not tell headphones, speakers and microphones apart, so for the devices
    // using it the expected type has to come from elsewhere. "Desk Phones" counts as headphones
    // through "HeadPhone" in its UID, and "Monitor" as a speaker through its UID too. "Line Box"
    // offers no such word and ends as None.
    const UInt32 line = kAudioStreamTerminalTypeLine;
    CA::addDevice(device("Desk Phones", "desk-HeadPhone-7", kAudioDeviceTransportTypeBuiltIn, 0, 2, line));
    CA::addDevice(device("Monitor", "monitor-speaker", kAudioDeviceTransportTypeBuiltIn, 0, 2, line));
    CA::addDevice(device("Line Box", "line-box", kAudioDeviceTransportTypeBuiltIn, 2, 2, line));
    CA::addDevice(device("Studio Microphone", "studio-Microphone", kAudioDeviceTransportTypeBuiltIn, 2, 0, line));
    CA::addDevice(device("My AirPods Pro", "bt-1", kAudioDeviceTransportTypeBluetooth, 1, 2, line));
    CA::addDevice(device("Receiver", "rx", kAudioDeviceTransportTypeBuiltIn, 0, 1, kAudioStreamTerminalTypeReceiverSpeaker));
    CA::addDevice(device("Twin A", "twin", kAudioDeviceTransportTypeBuiltIn, 0, 2, line));
    CA::addDevice(device("Twin B", "twin", kAudioDeviceTransportTypeBuiltIn, 0, 2, line));

    const auto inputs = byName(NVAVDeviceCoreAudio::EnumDeviceDescriptors(NVAVDeviceTypeInput));
    const auto outputs = byName(NVAVDeviceCoreAudio::EnumDeviceDescriptors(NVAVDeviceTypeOutput));

    // One row stands for one device in one direction. "My AirPods Pro" has one input and two
    // output channels, so it has two rows, as a microphone and as headphones.
    struct Expected {
        const char* name;
        bool input;
        NVAVAudioTerminalType terminal;
        NVAVAudioTransportKind transport;
    };
    const Expected table[] = {
        {"Norvane Cirro Solo", true, NVAVAudioTerminalTypeMicrophone, NVAVAudioTransportKindOther},
        {"Norvane Cirro Solo", false, NVAVAudioTerminalTypeNorvaneMicrophoneOutput, NVAVAudioTransportKindOther},
        {"USB Microphone", true, NVAVAudioTerminalTypeMicrophone, NVAVAudioTransportKindOther},
        {"Headphones", false, NVAVAudioTerminalTypeHeadphones, NVAVAudioTransportKindOther},
        {"Built-in Speakers", false, NVAVAudioTerminalTypeSpeaker, NVAVAudioTransportKindOther},
        {"Receiver", false, NVAVAudioTerminalTypeSpeaker, NVAVAudioTransportKindOther},
        {"Tessaro Stream", true, NVAVAudioTerminalTypeNone, NVAVAudioTransportKindVirtual},
        {"Tessaro Stream", false, NVAVAudioTerminalTypeNone, NVAVAudioTransportKindVirtual},
        {"Desk Phones", false, NVAVAudioTerminalTypeHeadphones, NVAVAudioTransportKindOther},
        {"Monitor", false, NVAVAudioTerminalTypeSpeaker, NVAVAudioTransportKindOther},
        {"Line Box", true, NVAVAudioTerminalTypeNone, NVAVAudioTransportKindOther},
        {"Studio Microphone", true, NVAVAudioTerminalTypeMicrophone, NVAVAudioTransportKindOther},
        {"My AirPods Pro", true, NVAVAudioTerminalTypeMicrophone, NVAVAudioTransportKindOther},
        {"My AirPods Pro", false, NVAVAudioTerminalTypeHeadphones, NVAVAudioTransportKindOther},
    };
    for (const Expected& e : table) {
        const auto& list = e.input ? inputs : outputs;
        const auto it = list.find(e.name);
        // Ends the test before the end iterator of a missing device is dereferenced below.
        ASSERT_NE(it, list.end()) << e.name << (e.input ? " in" : " out");
        EXPECT_EQ(it->second.deviceType, e.input ? NVAVDeviceTypeInput : NVAVDeviceTypeOutput);
        EXPECT_EQ(caps(it->second).terminalType, e.terminal) << e.name << (e.input ? " in" : " out");
        EXPECT_EQ(caps(it->second).transportKind, e.transport) << e.name;
        // The flag belongs to the default-output query; a listing leaves it false.
        EXPECT_FALSE(caps(it->second).isDefaultOutput);
    }
    // Direction filter.
    EXPECT_EQ(outputs.count("USB Microphone"), 0u);
    EXPECT_EQ(inputs.count("Headphones"), 0u);
    // The first device of a UID wins.
    EXPECT_EQ(outputs.count("Twin A"), 1u);
    EXPECT_EQ(outputs.count("Twin B"), 0u);
    // USB identities come from the bus, matched by name.
    const auto& solo = inputs.at("Norvane Cirro Solo");
    // devicePath is the Core Audio object ID as decimal text, not the longer uniqueID string
    // checked next.
    EXPECT_EQ(solo.devicePath, std::to_string(ours));
    EXPECT_EQ(solo.uniqueID, "USBAudio:Norvane:Norvane Cirro Solo:NCS0001:1");
    // The fields are bus kind, vendor, product and location. For the USB Microphone below, the
    // last three are the values plugged in at the top: 0x1234, 7 and 0x14200000.
    EXPECT_EQ(caps(solo).id, (NVAVDeviceID1{kNVAVBusKindUSB, 0x4E56, 110, 0x14100000}));
    EXPECT_EQ(caps(inputs.at("USB Microphone")).id, (NVAVDeviceID1{kNVAVBusKindUSB, 0x1234, 7, 0x14200000}));
    EXPECT_EQ(caps(outputs.at("Headphones")).id.busKind, uint32_t(kNVAVBusKindNone));  // USB, not on the bus

    // The cast makes a value that is neither input nor output. It yields an empty list and an
    // error line, not an exception.
    EXPECT_TRUE(NVAVDeviceCoreAudio::EnumDeviceDescriptors(NVAVDeviceType(3)).empty());
    EXPECT_TRUE(has("unknown device type", eDbgPrintLevelError));
}

TEST_F(DeviceDescriptors, DefaultOutputCarriesTheFlag)
{
    CA::addDevice(CA::usbMicrophone());
    // The one device so far has no outputs, so the query has nothing to describe and returns a
    // descriptor of type None.
    EXPECT_EQ(NVAVDeviceCoreAudio::DefaultOutputDeviceDescriptor().deviceType, NVAVDeviceTypeNone);
    // No output device is no failure: no device is asked for its streams, nothing is logged.
    EXPECT_FALSE(has("kAudioDevicePropertyStreamConfiguration", eDbgPrintLevelError));

    const AudioObjectID phones = CA::addDevice(CA::headphones());
    CA::addDevice(CA::builtInSpeakers());
    // The built-in speakers are present as a second output, so the checks below show that the
    // query follows the assigned role.
    ASSERT_TRUE(CA::setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, phones));
    const NVAVDeviceDescriptor d = NVAVDeviceCoreAudio::DefaultOutputDeviceDescriptor();
    EXPECT_EQ(d.deviceType, NVAVDeviceTypeOutput);
    EXPECT_EQ(d.name, "Headphones");
    EXPECT_EQ(d.devicePath, std::to_string(phones));
    EXPECT_TRUE(caps(d).isDefaultOutput);
    EXPECT_EQ(caps(d).terminalType, NVAVAudioTerminalTypeHeadphones);
    // The default output is not added to the output list by the enumeration.
    for (const auto& out : NVAVDeviceCoreAudio::EnumDeviceDescriptors(NVAVDeviceTypeOutput))
        EXPECT_FALSE(caps(out).isDefaultOutput);
    // A default device that cannot be asked is a failure, and logged.
    CA::failProperty(phones, kAudioDevicePropertyStreams, kAudioHardwareUnspecifiedError);
    // A failed query gives the same None type as a missing default device; the error line is what
    // tells the two apart.
    EXPECT_EQ(NVAVDeviceCoreAudio::DefaultOutputDeviceDescriptor().deviceType, NVAVDeviceTypeNone);
    EXPECT_TRUE(has("AudioObjectGetPropertyDataSize (kAudioDevicePropertyStreamConfiguration) failed", eDbgPrintLevelError));
}

TEST_F(DeviceDescriptors, ListingFailuresGiveEmptyLists)
{
    CA::addDevice(CA::headphones());
    CA::failProperty(kAudioObjectSystemObject, kAudioHardwarePropertyDevices, kAudioHardwareUnspecifiedError);
    EXPECT_TRUE(NVAVDeviceCoreAudio::EnumDeviceDescriptors(NVAVDeviceTypeOutput).empty());
    EXPECT_TRUE(has("AudioObjectGetPropertyDataSize (kAudioHardwarePropertyDevices) failed", eDbgPrintLevelError));
    // Status 0 lifts the injected failure. The next listing finds the headphones, so an earlier
    // failure is not remembered.
    CA::failProperty(kAudioObjectSystemObject, kAudioHardwarePropertyDevices, 0);
    EXPECT_EQ(NVAVDeviceCoreAudio::EnumDeviceDescriptors(NVAVDeviceTypeOutput).size(), 1u);
}

TEST_F(DeviceDescriptors, InputDevicesAsEngineSources)
{
    const AudioObjectID mic = CA::addDevice(CA::usbMicrophone());
    CA::addDevice(CA::headphones());
    const auto sources = GetAvailableSourcesPlatformSpecific();
    // The headphones have no input and so are no source. The ASSERT also guards the access to
    // sources[0].
    ASSERT_EQ(sources.size(), 1u);
    const NVAVSourceDescriptor& s = sources[0];
    EXPECT_EQ(s.sourceType, kNVAVSourceTypeAudioDevice);
    EXPECT_EQ(s.usage, 2);
    EXPECT_EQ(s.name, "USB Microphone");
    EXPECT_EQ(s.devicePath, std::to_string(mic));
    // The expected value is computed rather than written out, because std::hash differs between
    // standard libraries and the path depends on the assigned object ID. Shifting the path's hash
    // by one bit before the XOR makes the order of name and path count, and keeps equal strings
    // from cancelling to zero.
    const uint64_t id = uint64_t(std::hash<std::string>{}(s.name)) ^ (uint64_t(std::hash<std::string>{}(s.devicePath)) << 1);
    EXPECT_EQ(s.identifier, std::to_string(id));
}

TEST_F(DeviceDescriptors, DeviceUnitCarriesItsDescription)
{
    NVAVDeviceDescriptor descriptor;
    descriptor.name = "Headphones";
    auto owner = std::make_shared<NVAVUnit>("owner", nullptr, 0, 0);
    {
        // Leaving this block drops the test's reference to the unit; the destructor warning
        // counted after the block depends on that.
        auto unit = std::make_shared<NVAVDeviceCoreAudio>(descriptor, nullptr, owner);
        EXPECT_EQ(unit->GetFriendlyName(), "Device <Headphones>");
        EXPECT_EQ(unit->GetOwnerName(), "owner");
        // The description is separate from the descriptor: the unit was built with the name
        // "Headphones", yet its JSON holds empty strings and reports the device as not present.
        EXPECT_EQ(unit->GetJsonProperty(kNVAVPropDeviceDescription),
                  "{\"Device Name\":\"\",\"Device Path\":\"\",\"Device Present\":false}");
        EXPECT_TRUE(unit->IsReadOnlyProperty(kNVAVPropDeviceDescription));
        unit->SetJsonProperty(kNVAVPropDeviceDescription, "{}");  // read-only: ignored
        EXPECT_FALSE(unit->Description().present);
        EXPECT_TRUE(unit->GetBoolProperty(kNVAVPropFilterProcessingActive));
        EXPECT_EQ(unit->Init(), NVAVResult::Ok);
        EXPECT_EQ(unit->GetUnitState(), NVAVUnitStatePaused);
    }
    EXPECT_EQ(count("Deinit called in destructor", eDbgPrintLevelWarning), 1);

    NVAVDeviceDescription description;
    // The input has no "Device Present" key, so the successful parse alone sets present. An empty
    // object is such a parse too and leaves the name empty, while text that breaks off is refused
    // and present stays false.
    EXPECT_EQ(description.FromJSON("{\"Device Name\":\"Mic\",\"Device Path\":\"73\"}"), NVAVResult::Ok);
    EXPECT_EQ(description.name, "Mic");
    EXPECT_EQ(description.devicePath, "73");
    EXPECT_TRUE(description.present);
    NVAVDeviceDescription empty;
    EXPECT_EQ(empty.FromJSON("{}"), NVAVResult::Ok);
    EXPECT_TRUE(empty.present);
    EXPECT_EQ(empty.name, "");
    NVAVDeviceDescription broken;
    EXPECT_EQ(broken.FromJSON("{\"Device Name\":"), NVAVResult::ErrInvalidParameter);
    EXPECT_FALSE(broken.present);
}

}  // namespace
