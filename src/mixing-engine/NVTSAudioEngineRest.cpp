// What the mixes need of the devices now, and the devices that rest meanwhile. A device's stream
// is active only while something a user hears or records takes its audio:
// - an output plays while any channel of its mix is audible there (not muted, not at volume 0);
// - a device input runs while a mix that is heard has its channel audible: a mix is heard on a
//   device of the system, and on its loop-back output only while another program records it
//   from the loop-back's In side (the output runs somewhere);
// - while the level meters are shown (the window, the engine's level loop) every device runs.
// Any other device's stream is made inactive (kAudioStreamPropertyIsActive), so the desktop may
// suspend it; its IO procs stay started and its graph slots start over when it runs again.
// The loop-back outputs and the aggregate output are left alone: the driver's IO runs only while
// the graph pulls it.
#include "mixing-engine/NVTSAudioEngine.h"

#include "core-audio/AudioHardware.h"
#include "core-audio/CFStringUtf8.h"
#include "device-support/NVTSSharedNames.h"
#include "dispatch/Dispatch.h"
#include "mixing-engine/NVTSAudioEngineGraph.h"
#include "mixing-engine/NVTSAudioEngineGraphRelay.h"
#include "mixing-engine/NVTSAudioGraphMixer.h"
#include "mixing-engine/NVTSAudioGraphMixerInput.h"
#include "portable-core/log/DebugPrint.h"

#include <map>
#include <set>

namespace {
NPL_DBG_MODULE("NVTSAudioEngine");

AudioObjectPropertyAddress globalAddress(AudioObjectPropertySelector selector)
{
    return {selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
}

std::string deviceUID(AudioObjectID device)
{
    CFStringRef uid = nullptr;
    UInt32 size = sizeof uid;
    const auto address = globalAddress(kAudioDevicePropertyDeviceUID);
    if (AudioObjectGetPropertyData(device, &address, 0, nullptr, &size, &uid) != noErr || !uid)
        return {};
    std::string text = CoreAudioInternal::toUtf8(uid);
    CFRelease(uid);
    return text;
}

// Whether the output is one the engine leaves running: a mix's loop-back output or the aggregate.
bool isOwnOutput(const std::string& uid)
{
    return uid == NVTSSharedNames::kStreamOutputUID || uid == NVTSSharedNames::kMicrophoneFXOutputUID ||
           uid == NVTSSharedNames::kAggregateOutputUID;
}

// A mix's loop-back output, which other programs record from its In side.
bool isLoopBack(const std::string& uid)
{
    return uid == NVTSSharedNames::kStreamOutputUID || uid == NVTSSharedNames::kMicrophoneFXOutputUID;
}

// Sets the device's streams of the direction active or inactive, where they are not already.
void setStreamsActive(AudioObjectID device, bool input, bool active)
{
    const AudioObjectPropertyAddress streamsAddress{
        kAudioDevicePropertyStreams, input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput,
        kAudioObjectPropertyElementMain};
    UInt32 size = 0;
    if (AudioObjectGetPropertyDataSize(device, &streamsAddress, 0, nullptr, &size) != noErr || size == 0)
        return;
    std::vector<AudioStreamID> streams(size / sizeof(AudioStreamID));
    if (AudioObjectGetPropertyData(device, &streamsAddress, 0, nullptr, &size, streams.data()) != noErr)
        return;
    streams.resize(size / sizeof(AudioStreamID));
    const auto activeAddress = globalAddress(kAudioStreamPropertyIsActive);
    for (AudioStreamID stream : streams) {
        UInt32 now = 1, valueSize = sizeof now;
        if (AudioObjectGetPropertyData(stream, &activeAddress, 0, nullptr, &valueSize, &now) != noErr ||
            (now != 0) == active)
            continue;
        const UInt32 value = active ? 1 : 0;
        const OSStatus status = AudioObjectSetPropertyData(stream, &activeAddress, 0, nullptr, sizeof value, &value);
        if (status == noErr)
            NPL_INF("device %u %s", unsigned(device), active ? "runs again" : "rests: nothing heard or recorded needs it");
    }
}
}  // namespace

// The In devices whose running somewhere the engine follows (main queue).
struct NVTSAudioEngine::RestState {
    struct Listened {
        AudioObjectID device;
        AudioObjectPropertyListenerBlock block;
    };
    std::vector<Listened> listened;
    ~RestState()
    {
        const auto address = globalAddress(kAudioDevicePropertyDeviceIsRunningSomewhere);
        for (const auto& l : listened)
            AudioObjectRemovePropertyListenerBlock(l.device, &address, dispatch_get_main_queue(), l.block);
    }
};

void NVTSAudioEngine::ScheduleDeviceRest()
{
    if (mRestScheduled)
        return;
    mRestScheduled = true;
    std::weak_ptr<NVTSAudioEngine> weakSelf = weak_from_this();
    dispatch_async(dispatch_get_main_queue(), [weakSelf] {
        if (auto self = weakSelf.lock()) {
            self->mRestScheduled = false;
            self->UpdateDeviceRest();
        }
    });
}

void NVTSAudioEngine::SetLevelMetersShown(bool shown)
{
    if (mMetersShown == shown)
        return;
    mMetersShown = shown;
    UpdateDeviceRest();
}

// Whether another program records what the loop-back output plays (it runs somewhere): a failed
// query counts as recorded. Its changes are followed from the first question on.
bool NVTSAudioEngine::IsRecorded(AudioObjectID device)
{
    if (!mRest)
        mRest = std::make_shared<RestState>();
    const auto address = globalAddress(kAudioDevicePropertyDeviceIsRunningSomewhere);
    bool listening = false;
    for (const auto& l : mRest->listened)
        listening = listening || l.device == device;
    if (!listening) {
        std::weak_ptr<NVTSAudioEngine> weakSelf = weak_from_this();
        auto block = std::make_shared<const std::function<void(UInt32, const AudioObjectPropertyAddress*)>>(
            [weakSelf](UInt32, const AudioObjectPropertyAddress*) {
                if (auto self = weakSelf.lock())
                    self->UpdateDeviceRest();
            });
        if (AudioObjectAddPropertyListenerBlock(device, &address, dispatch_get_main_queue(), block) == noErr)
            mRest->listened.push_back({device, block});
    }
    UInt32 running = 1, size = sizeof running;
    if (AudioObjectGetPropertyData(device, &address, 0, nullptr, &size, &running) != noErr)
        return true;
    return running != 0;
}

void NVTSAudioEngine::UpdateDeviceRest()
{
    const bool everything = mMetersShown || mLevelMeteringEnabled;
    std::map<AudioObjectID, bool> outputs, inputs;  // device: needed
    std::map<AudioObjectID, bool> recorded;         // loop-back output: recorded
    {
        std::lock_guard<std::recursive_mutex> lock(mMixersMutex);
        for (const auto& [mixerID, base] : mMixers) {
            auto mixer = std::dynamic_pointer_cast<NVTSAudioGraphMixer>(base);
            auto relay = mixer ? std::dynamic_pointer_cast<NVTSAudioEngineGraphRelay>(mixer->GetAudioGraph()) : nullptr;
            if (!relay)
                continue;
            std::map<std::string, bool> audible;
            bool anyAudible = false;
            for (const auto& input : mixer->GetGraphMixerInputs()) {
                audible[input->GetIdentifier()] = input->mGain > 0;
                anyAudible = anyAudible || input->mGain > 0;
            }
            for (const auto& graph : {relay->GetPrimaryGraph(), relay->GetMonitorGraph()}) {
                if (!graph)
                    continue;
                const AudioObjectID output = graph->mOutputDevice.mDeviceID;
                const std::string uid = output ? deviceUID(output) : std::string();
                bool heard = true;
                if (isLoopBack(uid)) {
                    auto known = recorded.find(output);
                    heard = known != recorded.end() ? known->second : (recorded[output] = IsRecorded(output));
                }
                if (output && !isOwnOutput(uid))
                    outputs[output] = outputs[output] || everything || anyAudible;
                for (const auto& slot : graph->mInputs) {
                    const AudioObjectID device = slot.mInputDevice.mDeviceID;
                    if (slot.mBus < 0 || slot.mIsAppInput || device == 0)
                        continue;
                    inputs[device] = inputs[device] || everything || (heard && audible[slot.mInputID]);
                }
            }
        }
    }
    for (const auto& [device, needed] : outputs)
        setStreamsActive(device, false, needed);
    for (const auto& [device, needed] : inputs)
        setStreamsActive(device, true, needed);
}
