/*
 * Plays one mix into one audio device through a renderer sink that AudioUnitStart creates and
 * AudioUnitStop drops. The setters store their value in the base class first and pass it on if a
 * sink exists, so values set earlier are kept for the next start. Callers name devices by hardware
 * id, the sink by audio object id, and DevicePathForUID translates between the two.
 */
#include "mixing-engine/NVTSAudioOutput.h"

#include "core-audio/AudioHardware.h"
#include "core-foundation/CFString.h"
#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVManager.h"
#include "av-engine/NVAVSinkAudioRendererAudioUnit.h"
#include "device-support/NVTSSharedNames.h"
#include "portable-core/log/DebugPrint.h"

#include <string_view>

namespace {
NPL_DBG_MODULE("NVTSOutput");

// The size of the stream list is enough to tell: a device with inputs alone has an empty list in
// the output scope. A failed query counts as no output.
bool hasOutputStreams(AudioObjectID device)
{
    const AudioObjectPropertyAddress address{kAudioDevicePropertyStreams, kAudioObjectPropertyScopeOutput,
                                             kAudioObjectPropertyElementMain};
    UInt32 size = 0;
    return AudioObjectGetPropertyDataSize(device, &address, 0, nullptr, &size) == kAudioHardwareNoError && size > 0;
}
}

NVTSAudioOutput::NVTSAudioOutput(const std::string& identifier, const std::string& name, const std::string& mixerID)
    : NVTSAudioOutputBase(identifier, name, mixerID)
{
    // The identifier serves as the hardware id until another is set. No sink exists yet, so this
    // only stores it.
    NVTSAudioOutput::SetHardwareID(identifier);
}

// A sink left registered and open would keep its device busy after its output went.
NVTSAudioOutput::~NVTSAudioOutput()
{
    NVTSAudioOutput::AudioUnitStop();
}

std::string NVTSAudioOutput::DevicePathForUID(const std::string& hardwareID)
{
    // An output that follows the system's default names the default device with a suffix.
    const std::string_view suffix = NVTSSharedNames::kSystemDefaultDeviceSuffix;
    std::string_view uid = hardwareID;
    // The size test keeps the subtraction from wrapping and leaves an id that is nothing but the
    // suffix unchanged.
    if (uid.size() > suffix.size() && uid.substr(uid.size() - suffix.size()) == suffix)
        uid.remove_suffix(suffix.size());
    if (uid.empty())
        return {};
    CFStringRef text = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(uid.data()),
                                               CFIndex(uid.size()), kCFStringEncodingUTF8, false);
    if (text == nullptr)
        return {};
    const AudioObjectPropertyAddress address{kAudioHardwarePropertyTranslateUIDToDevice,
                                             kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    AudioObjectID id = kAudioObjectUnknown;
    UInt32 size = sizeof id;
    // The UID text goes in as the qualifier and the object id comes out. An unknown UID can
    // succeed with kAudioObjectUnknown, so the status alone does not tell that a device was found.
    OSStatus status = AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, sizeof text, &text, &size, &id);
    CFRelease(text);
    if (status != kAudioHardwareNoError || id == kAudioObjectUnknown || !hasOutputStreams(id))
        return {};
    // Object id 73 becomes the path "73".
    return std::to_string(id);
}

NVAVResult NVTSAudioOutput::AudioUnitStart(NVAVTimestamp)
{
    NVAVSinkConfig config;
    config.sinkType = NVAVSinkTypeAudioRenderer;
    config.mediaKind = 2;
    NVAVResult result = NVAVManager::GetNVAVManager()->CreateSink(config, mSink, nullptr, false);
    if (!mSink)
        return result;
    // A size set before the sink existed reached only the base class, so the stored one is passed
    // on here.
    SetBufferSizeMSec(mBufferSizeMSec);
    result = mSink->Init();
    if (mDevicePath.empty())
        mDevicePath = DevicePathForUID(mHardwareID);
    // Without a device the start fails, yet the sink stays in place until AudioUnitStop.
    if (mDevicePath.empty())
        result = NVAVResult(NVAVResult::ErrUnknown);
    else
        mSink->SetStringProperty(kNVAVPropDevicePath, mDevicePath, false);
    if (result.Succeeded()) {
        // Level and mute go in before the sink runs, so they already apply when playback begins.
        mSink->SetDoubleProperty(kNVAVPropAudioVolume, GetOutputLevel(), false);
        mSink->SetBoolProperty(kNVAVPropAudioMute, GetOutputMute(), false);
        result = mSink->SetUnitState(NVAVUnitStateRunning);
    }
    return result;
}

// The sink also leaves the manager's registry: otherwise every output change would leave a
// registered sink behind, open on its device.
void NVTSAudioOutput::AudioUnitStop()
{
    if (!mSink)
        return;
    // The pointer is reset last because the steps before it still use the sink. Once it is empty,
    // a further stop, such as the destructor's, returns at once.
    mSink->SetUnitState(NVAVUnitStatePaused);
    NVAVManager::GetNVAVManager()->RemoveUnit(mSink);
    mSink->Deinit();
    mSink.reset();
}

void NVTSAudioOutput::SetHardwareID(const std::string& hardwareID)
{
    NVTSAudioOutputBase::SetHardwareID(hardwareID);
    if (!mSink)
        return;
    std::string path = DevicePathForUID(hardwareID);
    if (path.empty())
        NPL_INF("the output device %s is not present: the renderer stays where it is until it is back",
                hardwareID.c_str());
    else
        mSink->SetStringProperty(kNVAVPropDevicePath, path, false);
}

void NVTSAudioOutput::SetOutputMute(bool mute)
{
    NVTSAudioOutputBase::SetOutputMute(mute);
    if (mSink)
        mSink->SetBoolProperty(kNVAVPropAudioMute, mute, false);
}

void NVTSAudioOutput::SetOutputLevel(double level)
{
    NVTSAudioOutputBase::SetOutputLevel(level);
    if (mSink)
        mSink->SetDoubleProperty(kNVAVPropAudioVolume, level, false);
}

int64_t NVTSAudioOutput::GetBufferSizeMSec() const
{
    if (!mSink) {
        NPL_WRN("Trying to get buffer size for non-existing renderer");
        return mBufferSizeMSec;
    }
    // The renderer's own figure is preferred; the stored one answers when there is no sink or it
    // is of another class.
    if (auto renderer = std::dynamic_pointer_cast<NVAVSinkAudioRendererAudioUnit>(mSink))
        return renderer->GetAudioBufferSizeMsec();
    NPL_ERR("Could not get audio unit renderer from renderer");
    return mBufferSizeMSec;
}

void NVTSAudioOutput::SetBufferSizeMSec(int64_t milliseconds)
{
    NVTSAudioOutputBase::SetBufferSizeMSec(milliseconds);
    if (!mSink) {
        NPL_WRN("Trying to set buffer size for non-existing renderer");
        return;
    }
    auto renderer = std::dynamic_pointer_cast<NVAVSinkAudioRendererAudioUnit>(mSink);
    if (!renderer) {
        NPL_ERR("Could not get audio unit renderer from renderer");
        return;
    }
    if (milliseconds != 30)
        NPL_INF("Setting output buffer size to %lld ms", static_cast<long long>(milliseconds));
    renderer->SetAudioBufferSizeMsec(milliseconds);
}
