/*
 * Turns the audio engine's device descriptors into flat records for inputs and outputs, and asks
 * the audio hardware directly about the default devices. Both enumerations pass through
 * RecordFrom, which fills as much as a descriptor's capabilities allow; the output list gets the
 * default output, when there is one, as an extra record at its end.
 */
#include "devices/NVTSAudioDevice.h"

#include "av-engine/NVAVDeviceCapabilitiesAudioCapture.h"
#include "av-engine/NVAVDeviceCoreAudio.h"
#include "core-audio/AudioHardware.h"
#include "portable-core/log/DebugPrint.h"

NPL_DBG_MODULE("NVTSAudioDevice");

namespace {

constexpr uint16_t kNorvaneVendorID = 0x4E56;
const char kSystemDefaultSuffix[] = "@@SystemDefaultDevice@@";

// Vendor and product must both match: product 112 of another vendor does not count.
bool IsNorvaneMicrophone(uint16_t vendorID, uint16_t productID)
{
    return vendorID == kNorvaneVendorID &&
           (productID == 110 || productID == 112 || productID == 114 || productID == 125);
}

// Fills the record in stages and returns early with what is known: name, path and hardware id when
// there are no capabilities, and for an output also vendor and product when the capabilities are
// not of the audio capture type.
NVTSAudioDeviceBase RecordFrom(const NVAVDeviceDescriptor& descriptor, bool output)
{
    NVTSAudioDeviceBase device;
    device.mName = descriptor.name;
    device.mDevicePath = descriptor.devicePath;
    device.mHardwareId = descriptor.uniqueID;
    if (!descriptor.capabilities)
        return device;
    if (output) {
        device.mVendorId = descriptor.capabilities->id.vendorID;
        device.mProductId = descriptor.capabilities->id.productID;
    }
    const auto* audio = dynamic_cast<const NVAVDeviceCapabilitiesAudioCapture*>(descriptor.capabilities.get());
    if (!audio)
        return device;
    device.mTransportType = NVAVAudioTransportType(audio->transportKind);
    device.mIsSystemDefaultDevice = audio->isDefaultOutput;
    if (output) {
        device.mTerminalType = audio->terminalType;
        // A record flagged as default gets a changed id: mic-1 becomes
        // mic-1@@SystemDefaultDevice@@, so it no longer equals the descriptor's bare uniqueID.
        if (device.mIsSystemDefaultDevice)
            device.mHardwareId += kSystemDefaultSuffix;
    } else {
        device.mVendorId = audio->id.vendorID;
        device.mProductId = audio->id.productID;
        // Our microphones count as hardware whatever the transport says.
        if (IsNorvaneMicrophone(audio->id.vendorID, audio->id.productID))
            device.mTransportType = NVAVAudioTransportType(NVAVAudioTransportKindOther);
    }
    return device;
}

}  // namespace

NVTSAudioDeviceBaseList NVTSAudioDevice::EnumInputs()
{
    NVTSAudioDeviceBaseList inputs;
    for (const NVAVDeviceDescriptor& descriptor : NVAVDeviceCoreAudio::EnumDeviceDescriptors(NVAVDeviceTypeInput))
        inputs.push_back(RecordFrom(descriptor, false));
    return inputs;
}

NVTSAudioDeviceBaseList NVTSAudioDevice::EnumOutputs()
{
    NVAVDeviceDescriptorList descriptors = NVAVDeviceCoreAudio::EnumDeviceDescriptors(NVAVDeviceTypeOutput);
    // Appended to the enumerated devices rather than replacing one, so the same hardware can
    // appear twice in the result.
    NVAVDeviceDescriptor defaultOutput = NVAVDeviceCoreAudio::DefaultOutputDeviceDescriptor();
    if (defaultOutput.deviceType != NVAVDeviceTypeNone)
        descriptors.push_back(std::move(defaultOutput));
    else if (HasDefaultOutputDevice())  // a system without one (no output plugged) is no failure
        NPL_ERR("DefaultOutputDeviceDescriptor returned no device");
    NVTSAudioDeviceBaseList outputs;
    for (const NVAVDeviceDescriptor& descriptor : descriptors)
        outputs.push_back(RecordFrom(descriptor, true));
    return outputs;
}

bool NVTSAudioDevice::HasDefaultOutputDevice()
{
    const AudioObjectPropertyAddress address{kAudioHardwarePropertyDefaultOutputDevice, kAudioObjectPropertyScopeGlobal,
                                             kAudioObjectPropertyElementMain};
    AudioObjectID id = kAudioObjectUnknown;
    UInt32 size = sizeof id;
    const OSStatus status = AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, 0, nullptr, &size, &id);
    // A successful read of the unknown id is the one case that gives false. A failed read gives
    // true, so EnumOutputs then logs its error instead of staying silent.
    return status != kAudioHardwareNoError || id != kAudioObjectUnknown;  // unreadable: assume one
}

// The path is the object id in decimal, so id 73 gives the string 73. A failed read or the unknown
// id gives an empty string.
std::string NVTSAudioDevice::DefaultInputDevicePath()
{
    const AudioObjectPropertyAddress address{kAudioHardwarePropertyDefaultInputDevice, kAudioObjectPropertyScopeGlobal,
                                             kAudioObjectPropertyElementMain};
    AudioObjectID id = kAudioObjectUnknown;
    UInt32 size = sizeof id;
    const OSStatus status = AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, 0, nullptr, &size, &id);
    if (status != kAudioHardwareNoError || id == kAudioObjectUnknown)
        return {};
    return std::to_string(id);
}

// The two ids correspond when the strings are exactly equal, case included.
bool NVTSAudioDevice::IsMicOutIDCorrespondingToMicInID(const std::string& micOutID, const std::string& micInID)
{
    return micOutID == micInID;
}
