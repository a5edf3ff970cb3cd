#pragma once
// Internal: the version-2 face of a registered version-3 class (AUAudioUnit). Stream formats
// are the buses' (a change asks the class through its bus), initialising allocates the class's
// render resources at the slice size, rendering calls its internal render block with a pull
// block over this unit's inputs, parameters are its tree's (global scope, id = address), the
// bypass property is its shouldBypassEffect and the class info's state holds the parameter
// values.

#include "audio-toolbox/AUAudioUnit.h"
#include "audio-toolbox/AudioUnitBase.h"
#include "audio-toolbox/ComponentRegistry.h"

#include <memory>

namespace AudioToolboxInternal {

class Version3Unit final : public AudioUnitBase {
public:
    // Null with status set when the class's construction fails.
    static AudioUnitBase* create(Component* component, Version3Factory factory, OSStatus* status);
    ~Version3Unit() override;

    OSStatus getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue* value) override;
    OSStatus setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue value) override;

protected:
    OSStatus onInitialize() override;
    void onUninitialize() override;
    OSStatus renderOutput(AudioUnitRenderActionFlags* flags, const AudioTimeStamp& time, UInt32 bus, UInt32 frames,
                          AudioBufferList* out) override;
    OSStatus getUnitProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data,
                             UInt32* size, Boolean* writable) override;
    OSStatus setUnitProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* data,
                             UInt32 size) override;
    OSStatus validateFormat(AudioUnitScope scope, AudioUnitElement element,
                            const AudioStreamBasicDescription& format) override;
    bool hasState() const override { return mUnit->parameterTree() != nullptr; }
    std::vector<UInt8> state() override;
    void setState(const UInt8* bytes, size_t size) override;
    void listParameters(AudioUnitScope scope, std::vector<AudioUnitParameterID>& ids) const override;
    bool describeParameter(AudioUnitParameterID id, AudioUnitParameterInfo& info) const override;

private:
    Version3Unit(Component* component, std::unique_ptr<AUAudioUnit> unit, UInt32 inputs, UInt32 outputs);
    AUAudioUnitBus* bus(AudioUnitScope scope, AudioUnitElement element) const;
    AUParameter* parameter(AudioUnitParameterID id) const;

    std::unique_ptr<AUAudioUnit> mUnit;
    AUInternalRenderBlock mRenderBlock;
    AURenderPullInputBlock mPullInput;  // made once: rendering copies nothing
    AURenderPullInputBlock mNoInput;    // empty
};

}  // namespace AudioToolboxInternal
