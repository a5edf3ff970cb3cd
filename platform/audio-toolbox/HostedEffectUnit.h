#pragma once
// Internal: the unit over an effect that runs in an effect host (EffectHosts.h). One input, one
// output, planar float at up to 16 channels, the same count both sides. Its render hands the
// cycle to the host through shared memory and waits for it at most the deadline; it plays its
// input through while the host is not ready, misses the deadline, has failed, or the bypass is
// on. Parameters are the values the unit keeps in the shared mapping (atomics: any thread);
// their list and descriptions are what the host reported once the effect was made. The state is
// the last one the host reported; a state set is carried out by the host.

#include "audio-toolbox/AudioUnitBase.h"

#include <atomic>
#include <sys/types.h>
#include <memory>
#include <string>

namespace AudioToolboxInternal {

class Component;
struct EffectHost;

// AUGraph.cpp: the effect's last preparation failed (a host that cannot prepare it) or worked.
void noteEffectUnprepared(const AudioComponentDescription& description, bool unprepared);

// True when the registry makes this component's units in a host (hosting on, and its code not
// the program's own).
bool hostsComponent(const Component& component);

class HostedEffectUnit final : public AudioUnitBase {
public:
    // Starts the host and asks it to make the effect; null with status set when no host starts.
    static AudioUnitBase* create(Component* component, OSStatus* status);
    ~HostedEffectUnit() override;

    OSStatus getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue* value) override;
    OSStatus setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue value) override;
    OSStatus reset() override;
    void prepareForDisposal() override;

    // The host made the effect and took the unit's formats: its renders reach the effect.
    bool ready() const;
    // Cycles the host missed the deadline of (played through).
    uint64_t missedCycles() const;
    pid_t hostProcess() const;

protected:
    OSStatus onInitialize() override;
    void onUninitialize() override;
    OSStatus renderOutput(AudioUnitRenderActionFlags* flags, const AudioTimeStamp& time, UInt32 bus, UInt32 frames,
                          AudioBufferList* out) override;
    OSStatus getUnitProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data,
                             UInt32* size, Boolean* writable) override;
    OSStatus setUngatedProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                const void* data, UInt32 size) override;
    OSStatus validateFormat(AudioUnitScope scope, AudioUnitElement element,
                            const AudioStreamBasicDescription& format) override;
    bool hasState() const override;
    std::vector<UInt8> state() override;
    void setState(const UInt8* bytes, size_t size) override;
    void listParameters(AudioUnitScope scope, std::vector<AudioUnitParameterID>& ids) const override;
    bool describeParameter(AudioUnitParameterID id, AudioUnitParameterInfo& info) const override;
    std::vector<std::string> parameterValueStrings(AudioUnitParameterID id) const override;
    bool parameterText(AudioUnitParameterID id, AudioUnitParameterValue value, std::string& text) const override;
    bool parameterValueForText(AudioUnitParameterID id, const std::string& text,
                               AudioUnitParameterValue& value) const override;

private:
    HostedEffectUnit(Component* component, std::shared_ptr<EffectHost> host);
    // Audio thread: one hand-off of at most the mapping's frames; false when missed.
    bool handOff(const AudioBufferList& in, UInt32 offset, UInt32 frames, const AudioTimeStamp& time,
                 AudioBufferList& out) noexcept;

    std::shared_ptr<EffectHost> mHost;
    uint32_t mSent = 0;  // the data thread's own count of cycles handed over
    std::atomic<uint32_t> mBypass{0};
};

}  // namespace AudioToolboxInternal
