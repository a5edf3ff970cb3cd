// What the mixes need of the devices now, and the devices that rest meanwhile. A device's stream
// is active only while something a user hears or records takes its audio:
// - an output plays while any channel of its mix is audible there (not muted, not at volume 0);
// - a device input runs while a mix that is heard has its channel audible: a mix is heard on a
//   device of the system, and on its loop-back output only while another program records it
//   from the loop-back's In side (the output runs somewhere);
// - while levels are read (the window's meters, the control surface's level notifications while
//   a client hears them, the engine's level loop) every device runs.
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

#include <functional>
#include <map>
#include <mutex>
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

// Whether another program records what the loop-back output plays (it runs somewhere): a failed
// query counts as recorded.
bool runsSomewhere(AudioObjectID device)
{
    const auto address = globalAddress(kAudioDevicePropertyDeviceIsRunningSomewhere);
    UInt32 running = 1, size = sizeof running;
    if (AudioObjectGetPropertyData(device, &address, 0, nullptr, &size, &running) != noErr)
        return true;
    return running != 0;
}
}  // namespace

// The In devices whose running somewhere the engine follows (main queue), and what the last pass
// found each device needed for: the wakes that come from other threads (or from a setter ahead
// of the main queue's pass) read it.
struct NVTSAudioEngine::RestState {
    struct Listened {
        AudioObjectID device;
        AudioObjectPropertyListenerBlock block;
    };
    std::vector<Listened> listened;
    // What makes a stream heard once a mix's input is raised from 0: on an output, any input of
    // its mix (input empty); on a device input, that input of the mix, on a system device or on a
    // loop-back output while it is recorded.
    struct Source {
        std::string mixer, input;
        AudioObjectID loopBack = 0;
    };
    // A device's stream of a direction: needed while heard on a system device, or while one of
    // the loop-back outputs is recorded.
    struct Need {
        AudioObjectID device = 0;
        bool input = false;
        bool heard = false;
        std::set<AudioObjectID> loopBacks;
        std::vector<Source> sources;
    };
    using Key = std::pair<AudioObjectID, bool>;  // (device, input)
    // Held while streams are made active or inactive, by the wakes (any thread) and by the pass
    // once it has read the mixes: a pass never rests a stream woken after its reading began.
    // Taken after the engine's mixers mutex (a setter may hold it), before needsMutex and the
    // layer's own lock.
    std::mutex streamsMutex;
    std::mutex needsMutex;  // a leaf
    std::vector<Need> needs;  // under needsMutex
    uint64_t wakes = 0;       // under needsMutex: the streams woken apart from the pass so far
    // The streams woken apart from the pass, with the count of their last wake (under
    // needsMutex). A pass that began reading before such a wake leaves that stream to the pass
    // that follows (the waker schedules one); a later pass lets it rest when its graphs no longer
    // have it, as a wake may read needs that a rebuild has just made stale.
    std::map<Key, uint64_t> wokenApart;
    // Wakes, from the calling thread, every stream of the last pass's needs that needed() calls
    // for now (with whether a loop-back output is recorded); it never lets one rest (the main
    // queue's pass does that, and it follows each wake: the callers schedule it).
    using Recorded = std::function<bool(AudioObjectID)>;
    void wake(const std::function<bool(const Need&, const Recorded&)>& needed);
    ~RestState()
    {
        const auto address = globalAddress(kAudioDevicePropertyDeviceIsRunningSomewhere);
        for (const auto& l : listened)
            AudioObjectRemovePropertyListenerBlock(l.device, &address, nullptr, l.block);
    }
};

NVTSAudioEngine::RestState& NVTSAudioEngine::Rest()
{
    std::call_once(mRestMade, [this] { mRest = std::make_shared<RestState>(); });
    return *mRest;
}

void NVTSAudioEngine::ScheduleDeviceRest()
{
    if (mRestScheduled.exchange(true))
        return;
    std::weak_ptr<NVTSAudioEngine> weakSelf = weak_from_this();
    dispatch_async(dispatch_get_main_queue(), [weakSelf] {
        if (auto self = weakSelf.lock()) {
            self->mRestScheduled = false;
            self->UpdateDeviceRest();
        }
    });
}

void NVTSAudioEngine::RestState::wake(const std::function<bool(const Need&, const Recorded&)>& needed)
{
    std::lock_guard<std::mutex> streams(streamsMutex);
    std::vector<Need> needs;
    {
        std::lock_guard<std::mutex> lock(needsMutex);
        needs = this->needs;
    }
    std::map<AudioObjectID, bool> recorded;
    const auto isRecorded = [&recorded](AudioObjectID loopBack) {
        auto known = recorded.find(loopBack);
        return known != recorded.end() ? known->second : (recorded[loopBack] = runsSomewhere(loopBack));
    };
    std::vector<Key> woken;
    for (const auto& need : needs) {
        if (!needed(need, isRecorded))
            continue;
        setStreamsActive(need.device, need.input, true);
        woken.emplace_back(need.device, need.input);
    }
    if (woken.empty())
        return;
    std::lock_guard<std::mutex> lock(needsMutex);
    ++wakes;
    for (const Key& key : woken)
        wokenApart[key] = wakes;
}

// What the levels read and the recorders now call for.
void NVTSAudioEngine::WakeNeeded()
{
    const bool everything = mMetersShown || mLevelsListened || mLevelMeteringEnabled;
    Rest().wake([everything](const RestState::Need& need, const RestState::Recorded& isRecorded) {
        if (everything || need.heard)
            return true;
        for (AudioObjectID loopBack : need.loopBacks)
            if (isRecorded(loopBack))
                return true;
        return false;
    });
}

// An input of a mix raised from 0 (unmuted, its volume raised), on the thread that raised it,
// never behind the main queue's work: the streams the current graphs need for it. A rebuild in
// flight is redone by the pass its mixer schedules.
void NVTSAudioEngine::WakeForRaisedInput(const std::string& mixerID, const std::string& inputID)
{
    Rest().wake([&](const RestState::Need& need, const RestState::Recorded& isRecorded) {
        for (const auto& source : need.sources) {
            if (source.mixer != mixerID || (!source.input.empty() && source.input != inputID))
                continue;
            if (!source.loopBack || isRecorded(source.loopBack))
                return true;
        }
        return false;
    });
}

void NVTSAudioEngine::SetLevelMetersShown(bool shown)
{
    if (mMetersShown.exchange(shown) == shown)
        return;
    if (shown)
        WakeNeeded();
    ScheduleDeviceRest();
}

void NVTSAudioEngine::SetLevelNotificationsListened(bool listened)
{
    if (mLevelsListened.exchange(listened) == listened)
        return;
    if (listened)
        WakeNeeded();
    ScheduleDeviceRest();
}

// Whether another program records what the loop-back output plays. Its changes are followed from
// the first question on, told on the layer's notice thread: a recorder that links wakes what the
// mix needs from there, never behind the main queue's work.
bool NVTSAudioEngine::IsRecorded(AudioObjectID device)
{
    RestState& rest = Rest();
    const auto address = globalAddress(kAudioDevicePropertyDeviceIsRunningSomewhere);
    bool listening = false;
    for (const auto& l : rest.listened)
        listening = listening || l.device == device;
    if (!listening) {
        std::weak_ptr<NVTSAudioEngine> weakSelf = weak_from_this();
        auto block = std::make_shared<const std::function<void(UInt32, const AudioObjectPropertyAddress*)>>(
            [weakSelf](UInt32, const AudioObjectPropertyAddress*) {
                if (auto self = weakSelf.lock()) {
                    self->WakeNeeded();
                    self->ScheduleDeviceRest();
                }
            });
        if (AudioObjectAddPropertyListenerBlock(device, &address, nullptr, block) == noErr)
            rest.listened.push_back({device, block});
    }
    return runsSomewhere(device);
}

void NVTSAudioEngine::UpdateDeviceRest()
{
    RestState& rest = Rest();
    uint64_t wakesBefore;
    {
        std::lock_guard<std::mutex> lock(rest.needsMutex);
        wakesBefore = rest.wakes;
    }
    const bool everything = mMetersShown || mLevelsListened || mLevelMeteringEnabled;
    std::map<RestState::Key, RestState::Need> needs;
    std::map<AudioObjectID, bool> recorded;  // loop-back output: recorded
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
                const bool loopBack = isLoopBack(uid);
                if (loopBack && !recorded.count(output))
                    recorded[output] = IsRecorded(output);
                if (output && !isOwnOutput(uid)) {
                    auto& need = needs[{output, false}];
                    need.device = output;
                    need.heard = need.heard || anyAudible;
                    need.sources.push_back({mixerID, {}, 0});
                }
                for (const auto& slot : graph->mInputs) {
                    const AudioObjectID device = slot.mInputDevice.mDeviceID;
                    if (slot.mBus < 0 || slot.mIsAppInput || device == 0)
                        continue;
                    auto& need = needs[{device, true}];
                    need.device = device;
                    need.input = true;
                    need.sources.push_back({mixerID, slot.mInputID, loopBack ? output : 0});
                    if (audible[slot.mInputID]) {
                        if (loopBack)
                            need.loopBacks.insert(output);
                        else
                            need.heard = true;
                    }
                }
            }
        }
    }
    std::lock_guard<std::mutex> streams(rest.streamsMutex);
    std::set<RestState::Key> wokenSince, wokenBefore;  // since this pass began reading, before
    {
        std::lock_guard<std::mutex> lock(rest.needsMutex);
        for (auto it = rest.wokenApart.begin(); it != rest.wokenApart.end();) {
            if (it->second > wakesBefore) {
                wokenSince.insert(it->first);
                ++it;
            } else {
                wokenBefore.insert(it->first);
                it = rest.wokenApart.erase(it);
            }
        }
    }
    std::vector<RestState::Need> kept;
    for (const auto& [key, need] : needs) {
        bool needed = everything || need.heard;
        for (AudioObjectID loopBack : need.loopBacks)
            needed = needed || recorded[loopBack];
        if (needed || !wokenSince.count(key))
            setStreamsActive(need.device, need.input, needed);
        kept.push_back(need);
    }
    for (const auto& key : wokenBefore)
        if (!needs.count(key))
            setStreamsActive(key.first, key.second, false);
    std::lock_guard<std::mutex> lock(rest.needsMutex);
    rest.needs = std::move(kept);
}
