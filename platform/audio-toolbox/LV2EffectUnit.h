#pragma once
// Internal: a unit over an LV2 effect (Lv2Host.h). One input, one output at the chain's format.
// A plug-in with one audio input and one output runs once per channel; any other runs once,
// its inputs fed from the channels in order (the last channel repeats) and the channels taken
// from its outputs the same way. Instances are made at the unit's rate and slice size, again
// when these change (the plug-in's own state carried over). Parameters are the control inputs
// (id = port index) with the plug-in's names, ranges, defaults and units (a range given in
// fractions of the rate scaled by the running rate, again when it changes), and the control outputs
// but the latency as read-only parameters (meters); the lv2:enabled port,
// when there is one, is the bypass property and no parameter. The class info's state is lilv's
// state text: port values and what the plug-in's state interface saves. Planar float buffers of
// the chain's channels go to the plug-in's ports as they are; other formats pass through planes.
// Atom ports get buffers of the plug-in's rsz:minimumSize when it asks for more than the host's. A plug-in with the
// worker interface gets a worker thread; its requests and answers pass through lock-free rings,
// and it is paused while the plug-in is deactivated and activated again (reset). A plug-in that
// lists the interface and gives none has its requests refused (LV2_WORKER_ERR_UNKNOWN). Every
// instance is made only from a library that trustedForCode accepts.
//
// Rendering allocates nothing, takes no lock and logs nothing.

#include "audio-toolbox/AudioUnitBase.h"
#include "audio-toolbox/Lv2Host.h"

#include <lilv/lilv.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace AudioToolboxInternal {

class Lv2Worker;

class LV2EffectUnit final : public AudioUnitBase {
public:
    static AudioUnitBase* create(Component* component, const Lv2PlugIn& plugIn, OSStatus* status);
    ~LV2EffectUnit() override;

    OSStatus getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue* value) override;
    OSStatus setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue value) override;
    OSStatus reset() override;

    // For an editor of the plug-in's own (off the audio thread).
    const Lv2PlugIn& plugIn() const { return mPlugIn; }
    // A control port's value: what the unit holds for an input, what the first instance wrote at
    // its last run for an output. False for any other port.
    bool controlValue(uint32_t port, float* value) const;
    // The first instance's handle and descriptor (null before one is made). They change when the
    // instances are made again (a new rate, slice size or channel count), which the generation counts.
    LV2_Handle firstInstanceHandle();
    const LV2_Descriptor* firstInstanceDescriptor();
    uint64_t instanceGeneration() const { return mGeneration.load(); }
    double instanceRate();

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
    bool hasState() const override { return true; }
    std::vector<UInt8> state() override;
    void setState(const UInt8* bytes, size_t size) override;
    void listParameters(AudioUnitScope scope, std::vector<AudioUnitParameterID>& ids) const override;
    bool describeParameter(AudioUnitParameterID id, AudioUnitParameterInfo& info) const override;
    // An enumeration of whole numbers has one text per value, its scale point's label or the
    // number; any control with scale points names those values.
    std::vector<std::string> parameterValueStrings(AudioUnitParameterID id) const override;
    bool parameterText(AudioUnitParameterID id, AudioUnitParameterValue value, std::string& text) const override;
    bool parameterValueForText(AudioUnitParameterID id, const std::string& text,
                               AudioUnitParameterValue& value) const override;

private:
    struct Instance;
    LV2EffectUnit(Component* component, const Lv2PlugIn& plugIn);
    // Gate held or no render possible: instances for the rate, slice size and channel count.
    bool makeInstances(double rate, UInt32 maxFrames, UInt32 channels);
    void connect();
    // Audio thread: the audio ports to these channels' buffers (outputs beyond the channels to
    // the unit's own planes).
    void connectAudio(float* const* ins, float* const* outs);
    const Lv2Port* controlInput(AudioUnitParameterID id) const;
    // A control output (no latency port): a read-only parameter.
    const Lv2Port* controlOutput(AudioUnitParameterID id) const;
    // A control's range and default at the running rate (lv2:sampleRate ports scale by it).
    struct Bounds {
        float minValue, maxValue, defaultValue, scale;
    };
    Bounds bounds(const Lv2Port& p) const;
    // Worlds are shared: lilv calls off the audio thread hold its mutex.
    LilvState* captureState();
    void restoreState(LilvState* state);
    static const void* portValue(const char* symbol, void* self, uint32_t* size, uint32_t* type);
    static void setPortValue(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type);

    Lv2PlugIn mPlugIn;  // a copy: the registry may forget its entry after a rescan
    std::vector<CFStringRef> mUnitNames;  // by port index: the symbols of units the platform does not name
    std::unique_ptr<std::atomic<float>[]> mControls;  // by port index
    int mEnabledPort = -1;
    std::atomic<UInt32> mBypass{0};
    std::atomic<float> mLatencyFrames{0};
    std::atomic<uint64_t> mGeneration{0};
    std::vector<std::unique_ptr<Instance>> mInstances;
    std::mutex mInstancesMutex;  // off the audio thread: instances replaced, or read for their state
    double mRate = 0;
    std::atomic<double> mBoundsRate{1};  // the rate sampleRate controls are scaled by
    UInt32 mInstanceFrames = 0, mChannels = 0;
    PlanarBuffer mIn, mOut;
    struct AudioPort {
        LilvInstance* instance;
        uint32_t port;
        UInt32 channel;
        bool input;
    };
    std::vector<AudioPort> mAudioPorts;  // made with the instances
    bool mDirectCapable = false;
    float mScratch = 0;  // a port value lent to lilv while it saves
    uint32_t mFloatType = 0, mSequenceType = 0, mChunkType = 0;  // mapped once: rendering maps nothing
};

constexpr UInt32 kMaxHostedChannels = 16;

}  // namespace AudioToolboxInternal
