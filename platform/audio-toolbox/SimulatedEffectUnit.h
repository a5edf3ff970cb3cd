#pragma once
// Internal: the effects tests register with AudioToolboxSimulation::registerEffect. One input,
// one output; the output channels take the input channels by readPlanar's rule, delayed by the
// latency the unit reports (rounded to frames at the output rate). A reset clears the delay.
// Lists its supported channel configurations when it was given any.

#include "audio-toolbox/AudioUnitBase.h"
#include "audio-toolbox/Simulation.h"

namespace AudioToolboxInternal {

class SimulatedEffectUnit final : public AudioUnitBase {
public:
    SimulatedEffectUnit(Component* component, const AudioToolboxSimulation::EffectSpec& spec);
    OSStatus reset() override;

protected:
    OSStatus onInitialize() override;
    OSStatus renderOutput(AudioUnitRenderActionFlags* flags, const AudioTimeStamp& time, UInt32 bus, UInt32 frames,
                          AudioBufferList* out) override;
    OSStatus getUnitProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data,
                             UInt32* size, Boolean* writable) override;

private:
    AudioToolboxSimulation::EffectSpec mSpec;
    PlanarBuffer mPlanar;
    PlanarBuffer mDelay;  // the last mDelayFrames output frames of every channel
    UInt32 mDelayFrames = 0;
    UInt32 mDelayIndex = 0;
};

}  // namespace AudioToolboxInternal
