#include "mixing-engine/NVTSAudioOutput.h"

#include "core-audio/AudioHardware.h"
#include "core-foundation/CFString.h"
#include "mixing-engine/NVTSAudioRendererSink.h"
#include "portable-core/log/DebugPrint.h"

namespace {
NPL_DBG_MODULE("NVTSOutput");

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
    NVTSAudioOutput::SetHardwareID(identifier);
}

// A renderer left open would keep its device busy after its output went.
NVTSAudioOutput::~NVTSAudioOutput()
{
    NVTSAudioOutput::AudioUnitStop();
}

std::string NVTSAudioOutput::DevicePathForUID(const std::string& uid)
{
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
    OSStatus status = AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, sizeof text, &text, &size, &id);
    CFRelease(text);
    if (status != kAudioHardwareNoError || id == kAudioObjectUnknown || !hasOutputStreams(id))
        return {};
    return std::to_string(id);
}

NVAVResult NVTSAudioOutput::AudioUnitStart(NVAVTimestamp)
{
    NVAVResult result = NVTSAudioRendererSink::CreateSink(mSink);
    if (!mSink)
        return result;
    SetBufferSizeMSec(mBufferSizeMSec);
    result = mSink->Init();
    if (mDevicePath.empty())
        mDevicePath = DevicePathForUID(mHardwareID);
    if (mDevicePath.empty())
        result = NVAVResult(NVAVResult::ErrUnknown);
    else
        mSink->SetDevicePath(mDevicePath);
    if (result.Succeeded()) {
        mSink->SetAudioVolume(GetOutputLevel());
        mSink->SetAudioMute(GetOutputMute());
        result = mSink->SetUnitState(NVTSAudioRendererSink::State::Running);
    }
    return result;
}

void NVTSAudioOutput::AudioUnitStop()
{
    if (!mSink)
        return;
    mSink->SetUnitState(NVTSAudioRendererSink::State::Paused);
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
        NPL_ERR("selector not changed, because devicePath for hardware id %s not found", hardwareID.c_str());
    else
        mSink->SetDevicePath(path);
}

void NVTSAudioOutput::SetOutputMute(bool mute)
{
    NVTSAudioOutputBase::SetOutputMute(mute);
    if (mSink)
        mSink->SetAudioMute(mute);
}

void NVTSAudioOutput::SetOutputLevel(double level)
{
    NVTSAudioOutputBase::SetOutputLevel(level);
    if (mSink)
        mSink->SetAudioVolume(level);
}

int64_t NVTSAudioOutput::GetBufferSizeMSec() const
{
    if (!mSink) {
        NPL_WRN("Trying to get buffer size for non-existing renderer");
        return mBufferSizeMSec;
    }
    return mSink->GetAudioBufferSizeMsec();
}

void NVTSAudioOutput::SetBufferSizeMSec(int64_t milliseconds)
{
    NVTSAudioOutputBase::SetBufferSizeMSec(milliseconds);
    if (!mSink) {
        NPL_WRN("Trying to set buffer size for non-existing renderer");
        return;
    }
    if (milliseconds != 30)
        NPL_INF("Setting output buffer size to %lld ms", static_cast<long long>(milliseconds));
    mSink->SetAudioBufferSizeMsec(milliseconds);
}
