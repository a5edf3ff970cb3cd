#pragma once
// Internal: the unit over an effect that runs in an effect host (EffectHosts.h). One input, one
// output, planar float at up to 16 channels, the same count both sides. Its chain's active
// effects run in one host (EffectChainHosts.h): the last of each run of them hands the run's
// input over once a cycle and takes its output back, the others pass their input on. The
// hand-off waits at most until the cycle's budget is spent (half the cycle from its start, for
// every hand-off of the data thread's cycle together); a run that misses it, or whose host is
// not ready, plays its input, faded from and back to the effect's sound. Parameters are the
// values the program keeps (atomics: any thread), handed to the host once when the program
// changes them and taken back when the plug-in changes them itself; their list and
// descriptions are what the host reported. The state is the last one the host reported; a state
// set is carried out by the host.

#include "audio-toolbox/AudioUnitBase.h"

#include <atomic>
#include <memory>
#include <sys/types.h>

namespace AudioToolboxInternal {

class Component;
struct HostedMember;
struct ChainHost;
struct Placement;

// AUGraph.cpp: the effect's last preparation failed (a host that cannot prepare it) or worked.
void noteEffectUnprepared(const AudioComponentDescription& description, bool unprepared);

// True when the registry makes this component's units in a host (hosting on, and its code not
// the program's own).
bool hostsComponent(const Component& component);

// A data thread's cycle began (HALOutputUnit): its hand-offs share one budget from now. cycle: the
// device's host time of it, the same for every device the graph runs in that cycle; the devices
// of one cycle share its budget, another time begins a new one. 0 when unknown: then a cycle that
// begins most of a period after the last is a new one.
void noteEffectCycleStart(int64_t periodNanos, uint64_t cycle) noexcept;

class HostedEffectUnit final : public AudioUnitBase {
public:
    // Its host is started once the unit is initialised (or its chain grouped); never null.
    static AudioUnitBase* create(Component* component, OSStatus* status);
    ~HostedEffectUnit() override;

    OSStatus getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue* value) override;
    OSStatus setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue value) override;
    OSStatus reset() override;
    void prepareForDisposal() override;
    // The data thread, before its consumer pulls it: a run's tail pulls its input and hands it
    // over now, so that runs of other chains render in their hosts meanwhile.
    void prepareRender(const AudioTimeStamp& time, UInt32 frames) override;

    // The host made the effect and took the unit's formats: its renders reach the effect.
    bool ready() const;
    // Cycles its host missed the budget of (played through).
    uint64_t missedCycles() const;
    pid_t hostProcess() const;
    const std::shared_ptr<HostedMember>& member() const { return mMember; }

protected:
    OSStatus onInitialize() override;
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
    HostedEffectUnit(Component* component, std::shared_ptr<HostedMember> member);
    // Audio thread: the run's input handed to the host; false when it cannot take it now.
    bool post(ChainHost& host, const Placement& placement, const AudioBufferList& in, UInt32 frames,
              const AudioTimeStamp& time) noexcept;
    // Audio thread: the run's output, once the host is done within the budget.
    bool take(ChainHost& host, UInt32 frames, AudioBufferList& out) noexcept;
    // Audio thread: the input played, faded from the last sound where the effect's played before.
    void playInput(const AudioBufferList& in, AudioBufferList& out, UInt32 frames) noexcept;
    void fadeIn(const AudioBufferList& in, AudioBufferList& out, UInt32 frames) noexcept;
    void keepLast(const AudioBufferList& out, UInt32 frames) noexcept;
    int slotOf(AudioUnitParameterID id) const;

    std::shared_ptr<HostedMember> mMember;
    // The data thread's own: a hand-off made before the render, and whether the last cycle was dry.
    struct Prefetch {
        const ChainHost* host = nullptr;
        Float64 sampleTime = 0;
        UInt32 frames = 0;
        bool posted = false;
    } mPrefetch;
    bool mDry = true;
    float mLast[16] = {};
};

}  // namespace AudioToolboxInternal
