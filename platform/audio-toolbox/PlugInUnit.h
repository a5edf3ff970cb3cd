#pragma once
// Internal: a unit over a plug-in's C table (AudioComponentPlugIn.h), for bundles and for the
// in-process effects tests register; without a table it passes its input through. One input,
// one output; the plug-in processes planar float in place at the output format's channels.
// Parameters are global, numbered by position, 0 to 1, named by the plug-in (a table of version 2
// also tells on/off switches, steps, defaults, units, read-only parameters (readable, never set)
// and hidden ones (not listed, never set), and the texts of values); the bypass
// property and the class info's state bytes go to the table.

#include "audio-toolbox/AudioComponentPlugIn.h"
#include "audio-toolbox/AudioUnitBase.h"

#include <atomic>
#include <vector>

namespace AudioToolboxInternal {

class PlugInUnit final : public AudioUnitBase {
public:
    // Null with status set when the plug-in cannot open an instance.
    static AudioUnitBase* create(Component* component, const AudioComponentPlugInInterface* table, OSStatus* status);
    // A unit over an instance already opened (a bridged plug-in); it closes the instance.
    static AudioUnitBase* adopt(Component* component, const AudioComponentPlugInInterface* table,
                                AudioComponentPlugInInstance* instance);
    ~PlugInUnit() override;

    OSStatus getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue* value) override;
    OSStatus setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue value) override;

    // The plug-in's table and instance (what an editor of the plug-in's own is opened on).
    const AudioComponentPlugInInterface* table() const { return mTable; }
    AudioComponentPlugInInstance* plugInInstance() const { return mInstance; }

protected:
    OSStatus onInitialize() override;
    OSStatus renderOutput(AudioUnitRenderActionFlags* flags, const AudioTimeStamp& time, UInt32 bus, UInt32 frames,
                          AudioBufferList* out) override;
    OSStatus getUnitProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data,
                             UInt32* size, Boolean* writable) override;
    OSStatus setUnitProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* data,
                             UInt32 size) override;
    OSStatus validateFormat(AudioUnitScope scope, AudioUnitElement element,
                            const AudioStreamBasicDescription& format) override;
    bool hasState() const override { return mTable != nullptr && mTable->getState != nullptr; }
    std::vector<UInt8> state() override;
    void setState(const UInt8* bytes, size_t size) override;
    void listParameters(AudioUnitScope scope, std::vector<AudioUnitParameterID>& ids) const override;
    bool describeParameter(AudioUnitParameterID id, AudioUnitParameterInfo& info) const override;
    // From a table of version 2: a parameter of up to 1024 steps has a text for each step.
    std::vector<std::string> parameterValueStrings(AudioUnitParameterID id) const override;
    bool parameterText(AudioUnitParameterID id, AudioUnitParameterValue value, std::string& text) const override;
    bool parameterValueForText(AudioUnitParameterID id, const std::string& text,
                               AudioUnitParameterValue& value) const override;

private:
    PlugInUnit(Component* component, const AudioComponentPlugInInterface* table, AudioComponentPlugInInstance* instance);
    UInt32 parameterCount() const;
    // The plug-in's description of the parameter (a table of version 2); false without one.
    bool plugInInfo(AudioUnitParameterID id, AudioComponentPlugInParameterInfo& info) const;
    // Read-only or hidden: the plug-in's own to change, never set (asks the plug-in).
    bool plugInsOwn(AudioUnitParameterID id) const;
    // The plug-in changed a parameter itself (any thread, also its render thread).
    static void plugInChanged(void* context, uint32_t index, float value);

    const AudioComponentPlugInInterface* mTable;
    AudioComponentPlugInInstance* mInstance;
    std::atomic<UInt32> mBypass{0};  // used when the plug-in keeps no bypass of its own
    PlanarBuffer mPlanar;
    // By parameter, known when the instance opens: the plug-in's own to change (read-only or
    // hidden). A set checks it here, as it may come on a render thread, where asking the plug-in
    // for the parameter's description could allocate or call into its controller.
    std::vector<bool> mNotSettable;
};

}  // namespace AudioToolboxInternal
