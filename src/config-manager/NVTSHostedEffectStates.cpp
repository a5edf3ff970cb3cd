// The states of effects that run in effect hosts, taken into the configuration as they change:
// a value set from the control surface, the sample-recorder panel or the plug-in's own editor
// changes the plug-in's state in its host, which reports it a moment later
// (AudioEffectHosts::stateSerial tells a newer one). Each newer state goes into the
// configuration as an editor's change would, once for each effect (the mix whose instance
// changed; the other mixes' instances take it from there).

#include "config-manager/NVTSEngineConfigurationManager.h"

#include "audio-toolbox/AudioUnit.h"
#include "audio-toolbox/EffectHosts.h"
#include "core-foundation/CFPropertyList.h"
#include "core-foundation/CFStream.h"
#include "device-support/NVTSSharedNames.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixing-engine/NVTSAudioEngineInterface.h"
#include "mixing-engine/NVTSAudioMixerBase.h"
#include "mixing-engine/NVTSAudioPluginInstance.h"

namespace {

std::vector<uint8_t> stateBytes(AudioUnit unit)
{
    std::vector<uint8_t> bytes;
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof(state);
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size) != noErr ||
        !state)
        return bytes;
    CFWriteStreamRef stream = CFWriteStreamCreateWithAllocatedBuffers(nullptr, nullptr);
    if (stream) {
        CFWriteStreamOpen(stream);
        CFPropertyListWrite(state, stream, kCFPropertyListBinaryFormat_v1_0, 0, nullptr);
        CFWriteStreamClose(stream);
        if (auto data = static_cast<CFDataRef>(CFWriteStreamCopyProperty(stream, kCFStreamPropertyDataWritten))) {
            bytes.assign(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + CFDataGetLength(data));
            CFRelease(data);
        }
        CFRelease(stream);
    }
    CFRelease(state);
    return bytes;
}

} // namespace

size_t NVTSEngineConfigurationManager::TakeHostedEffectStates()
{
    const auto configuration = GetActiveConfiguration();
    if (!configuration || !mAudioEngine)
        return 0;
    size_t taken = 0;
    // owner: the input or group whose configuration holds the effect; member: an input whose
    // chain runs it.
    auto take = [&](const std::shared_ptr<NVTSInputConfiguration>& owner, const std::string& member) {
        for (const auto& filter : owner->GetFilterConfigurations()) {
            if (!filter)
                continue;
            for (const char* mix : {NVTSSharedNames::kMixIDMonitor, NVTSSharedNames::kMixIDStream}) {
                const auto mixer = mAudioEngine->GetMixerWithIdentifier(mix);
                const auto found = mixer ? mixer->GetAudioPluginInstance(member, filter->mFilterConfigID) : nullptr;
                const auto* instance = dynamic_cast<const NVTSAudioPluginInstance*>(found.get());
                if (!instance || !instance->mAudioUnit)
                    continue;
                const uint32_t serial = AudioEffectHosts::stateSerial(instance->mAudioUnit);
                uint32_t& seen = mHostedStateSerials[member + "\n" + filter->mFilterConfigID + "\n" + mix];
                if (serial == 0 || serial == seen)
                    continue;
                seen = serial;
                std::vector<uint8_t> bytes = stateBytes(instance->mAudioUnit);
                if (bytes.empty() || bytes == filter->mFilterSettings)
                    break;
                SetSettingsForInputFilterWithID(owner->GetIdentifier(), filter->mFilterConfigID, std::move(bytes));
                ++taken;
                break;
            }
        }
    };
    for (const auto& input : configuration->GetInputs())
        if (input && !input->GetIsMemberInGroup())
            take(input, input->GetIdentifier());
    for (const auto& group : configuration->GetInputGroups())
        if (group)
            for (const auto& member : group->GetInputs())
                if (member)
                    take(group, member->GetIdentifier());
    return taken;
}
