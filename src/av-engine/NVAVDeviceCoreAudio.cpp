/*
 * Turns CoreAudio's audio objects into the engine's device and source descriptors. The enumeration
 * and the default-output lookup get object ids from the system object and pass each to
 * OutputDeviceDescriptorForAudioObjectID, which reads the properties, looks up the USB identity
 * and classifies the terminal. The capabilities record is filled beside the descriptor and
 * attached by the caller afterwards. EnumDeviceSources builds on the input enumeration. The unit
 * class itself only keeps its state in step through Init and Deinit.
 */
#include "av-engine/NVAVDeviceCoreAudio.h"

#include "av-engine/NVAVCoreAudioUtilities.h"
#include "av-engine/NVAVDeviceCapabilitiesAudioCapture.h"
#include "core-audio/AudioHardware.h"
#include "device-support/NVAVDeviceUSB.h"
#include "portable-core/log/TraceScope.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <functional>
#include <string_view>

namespace {
NPL_DBG_MODULE("NVAVDeviceCoreAudio");

constexpr uint16_t kNorvaneVendorID = 0x4E56;
constexpr uint16_t kNorvaneMicrophoneProducts[] = {110, 112, 114, 125};

bool containsIgnoringCase(std::string_view text, std::string_view word)
{
    return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
               // tolower is undefined for negative values, which a plain char can hold in UTF-8
               // text, hence the casts.
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           }) != text.end();
}

NVAVAudioTerminalType classifyTerminal(UInt32 terminal, const std::string& uid, const std::string& name,
                                       NVAVDeviceType type)
{
    // The reported terminal code wins. Only an unlisted code, 0 included, leads on to the texts
    // below.
    switch (terminal) {
    case kAudioStreamTerminalTypeMicrophone: return NVAVAudioTerminalTypeMicrophone;
    case kAudioStreamTerminalTypeHeadphones: return NVAVAudioTerminalTypeHeadphones;
    case kAudioStreamTerminalTypeSpeaker:
    case kAudioStreamTerminalTypeReceiverSpeaker:
    case kAudioStreamTerminalTypeLFESpeaker: return NVAVAudioTerminalTypeSpeaker;
    default: break;
    }
    // The order of these tests matters: a uid with both "microphone" and "speaker" in it counts as
    // a microphone.
    if (containsIgnoringCase(uid, "microphone"))
        return NVAVAudioTerminalTypeMicrophone;
    if (containsIgnoringCase(uid, "headphone"))
        return NVAVAudioTerminalTypeHeadphones;
    if (containsIgnoringCase(uid, "speaker"))
        return NVAVAudioTerminalTypeSpeaker;
    // One product name covers both directions here, so the direction asked for decides.
    if (containsIgnoringCase(name, "airpods"))
        return type == NVAVDeviceTypeInput ? NVAVAudioTerminalTypeMicrophone : NVAVAudioTerminalTypeHeadphones;
    return NVAVAudioTerminalTypeNone;
}

// Reads a CoreFoundation string property of the device; null on failure.
CFStringRef copyString(AudioObjectID id, AudioObjectPropertySelector selector, AudioObjectPropertyScope scope,
                       OSStatus* status = nullptr)
{
    const AudioObjectPropertyAddress address{selector, scope, kAudioObjectPropertyElementMain};
    CFStringRef text = nullptr;
    UInt32 size = sizeof text;
    const OSStatus result = AudioObjectGetPropertyData(id, &address, 0, nullptr, &size, &text);
    if (status)
        *status = result;
    // The caller owns the returned string and must release it. The status, when asked for, is
    // stored on success as well as on failure.
    return result == kAudioHardwareNoError ? text : nullptr;
}

// The descriptor of one device in the scope, filling the capabilities record.
NVAVDeviceDescriptor OutputDeviceDescriptorForAudioObjectID(AudioObjectID id, const AudioObjectPropertyScope& scope,
                                                            NVAVDeviceType type,
                                                            NVAVDeviceCapabilitiesAudioCapture& capabilities)
{
    // The early returns below hand this back as constructed. deviceType is set only after the uid
    // and name have been read, and EnumDeviceDescriptors skips entries whose type is
    // NVAVDeviceTypeNone.
    NVAVDeviceDescriptor descriptor;
    const AudioObjectPropertyAddress streams{kAudioDevicePropertyStreams, scope, kAudioObjectPropertyElementMain};
    UInt32 size = 0;
    const OSStatus streamsStatus = AudioObjectGetPropertyDataSize(id, &streams, 0, nullptr, &size);
    if (streamsStatus != kAudioHardwareNoError) {
        NPL_ERR("AudioObjectGetPropertyDataSize (kAudioDevicePropertyStreamConfiguration) failed: %i\n",
                int(streamsStatus));
        return descriptor;
    }
    // Less than one stream id means that the device has no stream in this scope, as with a plain
    // microphone asked for outputs.
    if (size < sizeof(AudioStreamID))
        return descriptor;

    CFStringRef uid = copyString(id, kAudioDevicePropertyDeviceUID, scope);
    if (uid == nullptr)
        return descriptor;
    CFStringRef name = copyString(id, kAudioObjectPropertyName, scope);
    if (name == nullptr) {
        // From here on uid is owned, so this exit has to release it.
        CFRelease(uid);
        return descriptor;
    }
    CFStringRef manufacturer = copyString(id, kAudioObjectPropertyManufacturer, scope);

    UInt32 transport = 0;
    const AudioObjectPropertyAddress transportAddress{kAudioDevicePropertyTransportType, scope,
                                                      kAudioObjectPropertyElementMain};
    size = sizeof transport;
    // 0 matches neither USB nor virtual, so a device with an unreadable transport skips the USB
    // lookup and ends up as NVAVAudioTransportKindOther.
    if (AudioObjectGetPropertyData(id, &transportAddress, 0, nullptr, &size, &transport) != kAudioHardwareNoError)
        transport = 0;
    UInt32 terminal = 0;
    const AudioObjectPropertyAddress terminalAddress{kAudioStreamPropertyTerminalType, scope,
                                                     kAudioObjectPropertyElementMain};
    // Each property read overwrites size with the bytes returned, so it is set again before the
    // next one.
    size = sizeof terminal;
    const OSStatus terminalStatus = AudioObjectGetPropertyData(id, &terminalAddress, 0, nullptr, &size, &terminal);
    if (terminalStatus != kAudioHardwareNoError) {
        terminal = 0;
        // An object without this property is an ordinary case and is not logged. Any failure
        // leaves 0, which makes classifyTerminal go by uid and name.
        if (terminalStatus != kAudioHardwareUnknownPropertyError)
            NPL_ERR("AudioObjectGetPropertyData (kAudioStreamPropertyTerminalType) failed: %i", int(terminalStatus));
    }

    descriptor.name = NVAVUTF8StringFromCFString(name);
    // The object id in decimal, so id 73 becomes "73". Duplicates are recognised by uniqueID, not
    // by this path.
    descriptor.devicePath = std::to_string(id);
    descriptor.uniqueID = NVAVUTF8StringFromCFString(uid);
    descriptor.deviceType = type;

    if (transport == kAudioDeviceTransportTypeUSB) {
        IOKit::EnumerateDevices([&](const IOKit::Device& usb) {
            // The USB entry is found by its name, so descriptor.name must be set before. Without a
            // match the USB identity stays as constructed.
            if (descriptor.name != usb.name)
                return false;
            capabilities.id.busKind = kNVAVBusKindUSB;
            capabilities.id.vendorID = usb.vendorID;
            capabilities.id.productID = usb.productID;
            capabilities.id.locationID = usb.locationID;
            // A listed microphone can appear in both directions. Product 112 with this vendor id
            // becomes a microphone in the input list and
            // NVAVAudioTerminalTypeNorvaneMicrophoneOutput in the output list, so its output side
            // is not taken for ordinary speakers or headphones.
            const bool ours = usb.vendorID == kNorvaneVendorID &&
                              std::find(std::begin(kNorvaneMicrophoneProducts), std::end(kNorvaneMicrophoneProducts),
                                        usb.productID) != std::end(kNorvaneMicrophoneProducts);
            if (ours)
                capabilities.terminalType = type == NVAVDeviceTypeInput ? NVAVAudioTerminalTypeMicrophone
                                                                        : NVAVAudioTerminalTypeNorvaneMicrophoneOutput;
            return true;
        });
    }
    if (transport == kAudioDeviceTransportTypeVirtual) {
        // The terminal type is left alone: a virtual device keeps what the caller's record held.
        capabilities.transportKind = NVAVAudioTransportKindVirtual;
    } else {
        capabilities.transportKind = NVAVAudioTransportKindOther;
        // A type set by the USB match takes precedence over the terminal code and the texts.
        if (capabilities.terminalType == NVAVAudioTerminalTypeNone)
            capabilities.terminalType = classifyTerminal(terminal, descriptor.uniqueID, descriptor.name, type);
    }

    // The descriptor holds its own copies of the texts by now, so the CoreFoundation strings can
    // go.
    CFRelease(uid);
    CFRelease(name);
    if (manufacturer)
        CFRelease(manufacturer);
    return descriptor;
}

std::string decimalHash(const std::string& name, const std::string& devicePath)
{
    // The shift makes the order count and keeps two equal texts from cancelling to 0. Hashes 5 and
    // 3 give 5 ^ 6 = 3; swapped, they give 3 ^ 10 = 9. std::hash promises equal results only
    // within one run of the program.
    const uint64_t value = uint64_t(std::hash<std::string>{}(name)) ^ (uint64_t(std::hash<std::string>{}(devicePath)) << 1);
    return std::to_string(value);
}
}  // namespace

NVAVDeviceCoreAudio::NVAVDeviceCoreAudio(const NVAVDeviceDescriptor& descriptor, KVCMap* properties,
                                         const std::shared_ptr<NVAVUnit>& owner)
    : NVAVDevice(descriptor.name, properties, owner)
{
}

NVAVDeviceCoreAudio::~NVAVDeviceCoreAudio()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    // Deinit is expected before destruction; the rest is a fallback for a unit that is still
    // initialized.
    if (!IsInitialized())
        return;
    NPL_WRN("Deinit called in destructor");
    // An exception leaving a destructor would end the program, so it is logged and dropped here.
    try {
        Deinit();
    } catch (...) {
        NPL_ERR("Exception when calling Deinit() in destructor");
    }
}

// Opens no hardware: the result is Ok and the unit goes straight to the paused state.
NVAVResult NVAVDeviceCoreAudio::Init()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    const NVAVResult result = NVAVResult::Ok;
    if (result.Succeeded())
        StoreUnitState(NVAVUnitStatePaused);
    else
        Deinit();
    return result;
}

void NVAVDeviceCoreAudio::Deinit()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    StoreUnitState(NVAVUnitStateUninitialized);
    NVAVFilter::Deinit();
}

NVAVDeviceDescriptorList NVAVDeviceCoreAudio::EnumDeviceDescriptors(const NVAVDeviceType& type)
{
    NVAVDeviceDescriptorList list;
    AudioObjectPropertyScope scope;
    if (type == NVAVDeviceTypeInput) {
        scope = kAudioObjectPropertyScopeInput;
    } else if (type == NVAVDeviceTypeOutput) {
        scope = kAudioObjectPropertyScopeOutput;
    } else {
        NPL_ERR("unknown device type");
        return list;
    }
    const AudioObjectPropertyAddress devices{kAudioHardwarePropertyDevices, scope, kAudioObjectPropertyElementMain};
    UInt32 size = 0;
    OSStatus status = AudioObjectGetPropertyDataSize(kAudioObjectSystemObject, &devices, 0, nullptr, &size);
    if (status != kAudioHardwareNoError) {
        NPL_ERR("AudioObjectGetPropertyDataSize (kAudioHardwarePropertyDevices) failed: %i\n", int(status));
        return list;
    }
    // The spare element keeps the vector from being empty. Three devices report 12 bytes and get
    // four elements.
    std::vector<AudioObjectID> ids(size / sizeof(AudioObjectID) + 1);
    status = AudioObjectGetPropertyData(kAudioObjectSystemObject, &devices, 0, nullptr, &size, ids.data());
    if (status != kAudioHardwareNoError) {
        NPL_ERR("AudioObjectGetPropertyData (kAudioHardwarePropertyDevices) failed: %i\n", int(status));
        return list;
    }
    // The second call stored the bytes it really wrote, so this drops the spare element and the
    // places of devices that went away between the two calls.
    ids.resize(size / sizeof(AudioObjectID));
    for (const AudioObjectID id : ids) {
        // A fresh record for each device, so that no USB identity or terminal type carries over
        // from the one before.
        NVAVDeviceCapabilitiesAudioCapture capabilities;
        NVAVDeviceDescriptor descriptor = OutputDeviceDescriptorForAudioObjectID(id, scope, type, capabilities);
        descriptor.capabilities = std::make_shared<NVAVDeviceCapabilitiesAudioCapture>(capabilities);
        if (descriptor.deviceType == NVAVDeviceTypeNone)
            continue;
        // The first entry with a given uniqueID stays and later ones are skipped.
        const bool listed = std::any_of(list.begin(), list.end(), [&](const NVAVDeviceDescriptor& other) {
            return other.uniqueID == descriptor.uniqueID;
        });
        if (!listed)
            list.push_back(std::move(descriptor));
    }
    return list;
}

NVAVDeviceDescriptor NVAVDeviceCoreAudio::DefaultOutputDeviceDescriptor()
{
    const AudioObjectPropertyAddress address{kAudioHardwarePropertyDefaultOutputDevice, kAudioObjectPropertyScopeGlobal,
                                             kAudioObjectPropertyElementMain};
    UInt32 size = 0;
    OSStatus status = AudioObjectGetPropertyDataSize(kAudioObjectSystemObject, &address, 0, nullptr, &size);
    if (status != kAudioHardwareNoError) {
        NPL_ERR("AudioObjectGetPropertyDataSize (kAudioHardwarePropertyDefaultOutputDevice) failed: %i\n", int(status));
        return {};
    }
    // The read below writes into a single id, so any other size is refused first.
    if (size != sizeof(AudioObjectID)) {
        NPL_ERR("AudioObjectGetPropertyDataSize (kAudioHardwarePropertyDefaultOutputDevice) returned wrong size %ud: %i\n",
                unsigned(size), 0);
        return {};
    }
    AudioObjectID id = kAudioObjectUnknown;
    status = AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, 0, nullptr, &size, &id);
    if (status != kAudioHardwareNoError) {
        NPL_ERR("AudioObjectGetPropertyData (kAudioHardwarePropertyDevices) failed: %i\n", int(status));
        return {};
    }
    if (id == kAudioObjectUnknown)
        return {};  // no output device: there is none to ask for its streams
    NVAVDeviceCapabilitiesAudioCapture capabilities;
    const AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal;
    NVAVDeviceDescriptor descriptor = OutputDeviceDescriptorForAudioObjectID(id, scope, NVAVDeviceTypeOutput, capabilities);
    // Set before make_shared copies the record; a later change would not reach the descriptor. It
    // is also attached when the device's streams or names could not be read, in which case the
    // descriptor's other fields are as constructed.
    capabilities.isDefaultOutput = true;
    descriptor.capabilities = std::make_shared<NVAVDeviceCapabilitiesAudioCapture>(capabilities);
    return descriptor;
}

std::vector<NVAVSourceDescriptor> NVAVDeviceCoreAudio::EnumDeviceSources()
{
    std::vector<NVAVSourceDescriptor> sources;
    // One source for each input device; when the enumeration fails, the result is empty.
    for (const auto& device : EnumDeviceDescriptors(NVAVDeviceTypeInput)) {
        NVAVSourceDescriptor source;
        source.sourceType = kNVAVSourceTypeAudioDevice;
        source.usage = 2;
        source.number = 0;
        source.state = 1;
        source.flag = false;
        source.name = device.name;
        source.devicePath = device.devicePath;
        // The path carries the object id, so two devices of the same name still hash from
        // different input.
        source.identifier = decimalHash(device.name, device.devicePath);
        sources.push_back(std::move(source));
    }
    return sources;
}
