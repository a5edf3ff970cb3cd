#pragma once
// Internal: what every unit of the stand-in shares. Properties common to all units (formats,
// element counts, slice size, render callbacks, connections, class info, parameter lists) and
// the parameter store live here; subclasses render and add their own properties.
//
// The render gate: a render of the unit holds it; a change that affects rendering (format,
// slice size, callbacks, connections, initialisation) holds it as well and waits only for a
// render already under way. A render that finds the gate taken by a change renders silence
// instead of waiting. Parameters are atomics and need no gate.

#include "audio-toolbox/AudioUnit.h"
#include "audio-toolbox/PcmBuffers.h"

#include <atomic>
#include <memory>
#include <pthread.h>
#include <string>
#include <vector>

struct ComponentInstanceRecord {
    virtual ~ComponentInstanceRecord() = default;
};

namespace AudioToolboxInternal {

class Component;

struct ParameterSpec {
    AudioUnitParameterID id;
    AudioUnitScope scope;
    const char* name;
    AudioUnitParameterValue minValue;
    AudioUnitParameterValue maxValue;
    AudioUnitParameterValue defaultValue;
    AudioUnitParameterUnit unit;
};

class AudioUnitBase : public ComponentInstanceRecord {
public:
    AudioUnitBase(Component* component, UInt32 inputs, UInt32 outputs);
    ~AudioUnitBase() override;

    static AudioUnitBase* from(AudioUnit unit) { return static_cast<AudioUnitBase*>(unit); }
    AudioUnit handle() { return this; }
    Component* component() const { return mComponent; }
    const AudioComponentDescription& description() const;

    // The C calls, in the same order as AudioUnit.h.
    OSStatus initialize();
    OSStatus uninitialize();
    bool initialized() const { return mInitialized.load(std::memory_order_acquire); }
    OSStatus getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, UInt32* size,
                             Boolean* writable);
    OSStatus getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data,
                         UInt32* size);
    OSStatus setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* data,
                         UInt32 size);
    virtual OSStatus getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                  AudioUnitParameterValue* value);
    virtual OSStatus setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                  AudioUnitParameterValue value);
    OSStatus render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, UInt32 bus, UInt32 frames,
                    AudioBufferList* io);
    virtual OSStatus reset() { return noErr; }
    virtual OSStatus start() { return kAudioUnitErr_InvalidProperty; }
    virtual OSStatus stop() { return kAudioUnitErr_InvalidProperty; }
    virtual bool running() const { return false; }
    // Called before the unit is deleted, on the disposing thread: stop IO, release the gate's users.
    virtual void prepareForDisposal() {}
    // The render thread, before a consumer pulls this unit for the cycle (a mixer before its
    // inputs): work of the cycle it can start now. Nothing by default.
    virtual void prepareRender(const AudioTimeStamp& time, UInt32 frames) {
        (void)time;
        (void)frames;
    }

    // For the graph: connections of this unit's inputs, changed with the gate held.
    UInt32 inputCount() const { return UInt32(mInputFormats.size()); }
    UInt32 outputCount() const { return UInt32(mOutputFormats.size()); }
    bool tryAcquireGate();
    void acquireGate();
    void releaseGate();
    // Gate held. A source whose output format differs from this input's is taken over as this
    // input's format while the unit is not initialised.
    void setConnectionGated(UInt32 bus, AudioUnitBase* source, UInt32 sourceBus);
    // Gate held: inputs fed by the unit are disconnected.
    void dropSource(const AudioUnitBase* source);
    const AudioStreamBasicDescription& outputFormat(UInt32 bus) const { return mOutputFormats[bus]; }
    const AudioStreamBasicDescription& inputFormat(UInt32 bus) const { return mInputFormats[bus]; }

protected:
    struct InputSource {
        AudioUnitBase* connection = nullptr;
        UInt32 connectionBus = 0;
        AURenderCallbackStruct callback{};
    };

    // Gate held for all of these.
    // The render thread: the source connected to the input bus prepares its render.
    void prepareInput(UInt32 bus, const AudioTimeStamp& time, UInt32 frames);
    virtual OSStatus onInitialize() { return noErr; }
    virtual void onUninitialize() {}
    virtual OSStatus renderOutput(AudioUnitRenderActionFlags* flags, const AudioTimeStamp& time, UInt32 bus,
                                  UInt32 frames, AudioBufferList* out) = 0;
    // data null: a size (and writability) query. kAudioUnitErr_InvalidProperty when not handled.
    virtual OSStatus getUnitProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, void*, UInt32*, Boolean*) {
        return kAudioUnitErr_InvalidProperty;
    }
    virtual OSStatus setUnitProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, const void*, UInt32) {
        return kAudioUnitErr_InvalidProperty;
    }
    // Properties whose state renders read as atomics, set without waiting for the gate (a
    // level meter switched on from a reading thread). kAudioUnitErr_InvalidProperty when not one.
    virtual OSStatus setUngatedProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, const void*, UInt32) {
        return kAudioUnitErr_InvalidProperty;
    }
    virtual OSStatus validateFormat(AudioUnitScope, AudioUnitElement, const AudioStreamBasicDescription& format) {
        return isSupportedFormat(format) ? OSStatus(noErr) : OSStatus(kAudioUnitErr_FormatNotSupported);
    }
    virtual bool elementCountWritable(AudioUnitScope) const { return false; }
    virtual bool hasState() const { return false; }
    virtual std::vector<UInt8> state() { return {}; }
    virtual void setState(const UInt8*, size_t) {}

    // Parameters declared by subclasses (one slot per element of the parameter's scope).
    void declareParameters(std::vector<ParameterSpec> specs);
    std::atomic<float>* parameterSlot(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element) const;
    float parameterValue(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element) const;
    virtual void listParameters(AudioUnitScope scope, std::vector<AudioUnitParameterID>& ids) const;
    virtual bool describeParameter(AudioUnitParameterID id, AudioUnitParameterInfo& info) const;
    // The texts of an indexed parameter's values, minimum to maximum; empty when it has none.
    virtual std::vector<std::string> parameterValueStrings(AudioUnitParameterID) const { return {}; }
    // The unit's own text for a value and the value a text names; false where it has none.
    virtual bool parameterText(AudioUnitParameterID, AudioUnitParameterValue, std::string&) const { return false; }
    virtual bool parameterValueForText(AudioUnitParameterID, const std::string&, AudioUnitParameterValue&) const {
        return false;
    }

    // Render helpers (gate held).
    OSStatus pullInput(UInt32 bus, AudioUnitRenderActionFlags* flags, const AudioTimeStamp& time, UInt32 frames,
                       AudioBufferList* into);
    bool hasInputSource(UInt32 bus) const {
        return mSources[bus].connection != nullptr || mSources[bus].callback.inputProc != nullptr;
    }
    UInt32 maxFrames() const { return mMaxFrames; }
    void setMaxFrames(UInt32 frames) { mMaxFrames = frames; }
    bool gateHeldByThisThread() const;
    // Gate held: a running unit takes new formats or slice sizes by allocating anew.
    OSStatus reinitialiseGated();

    std::vector<AudioStreamBasicDescription> mInputFormats;
    std::vector<AudioStreamBasicDescription> mOutputFormats;
    std::vector<InputSource> mSources;
    std::vector<PcmBuffer> mInputBuffers;   // one per input, in its format, at the slice size
    std::vector<PcmBuffer> mOutputBuffers;  // lent to callers that pass null data

private:
    void rebuildParameterSlots();
    OSStatus allocateGated();
    OSStatus getClassInfo(void* data, UInt32* size);
    OSStatus getParameterText(AudioUnitPropertyID id, AudioUnitElement element, void* data, UInt32* size);
    OSStatus setClassInfo(const void* data, UInt32 size);
    OSStatus setElementCount(AudioUnitScope scope, UInt32 count);

    Component* mComponent;
    std::atomic<bool> mInitialized{false};
    UInt32 mMaxFrames = 1156;

    std::atomic<int> mGate{0};  // 0 free, 1 taken
    std::atomic<pthread_t> mGateOwner{0};
    int mGateDepth = 0;  // touched by the owner only

    struct ParameterSlot {
        AudioUnitParameterID id;
        AudioUnitScope scope;
        AudioUnitElement element;
        std::atomic<float> value;
    };
    std::vector<ParameterSpec> mParameterSpecs;
    std::unique_ptr<ParameterSlot[]> mSlots;
    size_t mSlotCount = 0;
};

}  // namespace AudioToolboxInternal
