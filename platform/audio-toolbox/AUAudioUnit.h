#pragma once
// The version-3 audio unit base class of the audio-toolbox stand-in. A subclass registered
// with registerSubclass is listed by the Audio Component registry of this process and made
// through AudioComponentInstanceNew or AUGraphAddNode like any unit; the version-2 calls then
// reach its buses' formats, its maximum frames, its parameters (list, info, get, set), its
// bypass and its rendering.
//
// Threads: construction, buses, formats, render resources and the parameter tree belong to the
// controlling thread; the internal render block runs on the audio thread and must not allocate
// or block.

#include "audio-toolbox/AUAudioUnitBus.h"
#include "audio-toolbox/AUParameterTree.h"
#include "audio-toolbox/AVAudioPCMBuffer.h"

#include <functional>
#include <memory>
#include <string>

typedef UInt32 AUAudioFrameCount;
typedef OSStatus AUAudioUnitStatus;
typedef UInt32 AudioComponentInstantiationOptions;
struct AURenderEvent;  // scheduled parameter and MIDI events; none are sent by this host

// Pulls input: flags, time stamp, frame count, input bus, the list to fill (buffers with null
// data receive the source's own).
using AURenderPullInputBlock = std::function<AUAudioUnitStatus(
    AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount, long, AudioBufferList*)>;
// Renders: flags, time stamp, frame count, output bus, output list, events, pull-input block
// (empty when the input is not connected).
using AUInternalRenderBlock = std::function<AUAudioUnitStatus(
    AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount, long, AudioBufferList*,
    const AURenderEvent*, const AURenderPullInputBlock&)>;

class AUAudioUnit {
public:
    using Factory = AUAudioUnit* (*)(const AudioComponentDescription& description,
                                     AudioComponentInstantiationOptions options, OSStatus* outError);

    // registerSubclass:asComponentDescription:name:version: for a class T constructed as
    // T(description, options, outError); a failing construction sets *outError.
    template <class T>
    static void registerSubclass(const AudioComponentDescription& description, const std::string& name,
                                 UInt32 version) {
        registerFactory(
            [](const AudioComponentDescription& d, AudioComponentInstantiationOptions o, OSStatus* e) -> AUAudioUnit* {
                return new T(d, o, e);
            },
            description, name, version);
    }
    static void registerFactory(Factory factory, const AudioComponentDescription& description,
                                const std::string& name, UInt32 version);

    // initWithComponentDescription:options:error:. Sets *outError (when given) to 0.
    AUAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options,
                OSStatus* outError);
    virtual ~AUAudioUnit();
    AUAudioUnit(const AUAudioUnit&) = delete;
    AUAudioUnit& operator=(const AUAudioUnit&) = delete;

    const AudioComponentDescription& componentDescription() const { return mDescription; }

    virtual AUAudioUnitBusArray* inputBusses() { return nullptr; }
    virtual AUAudioUnitBusArray* outputBusses() { return nullptr; }

    AUAudioFrameCount maximumFramesToRender() const { return mMaximumFramesToRender; }
    // Refused while render resources are allocated.
    bool setMaximumFramesToRender(AUAudioFrameCount frames);

    // The base checks the buses (every bus's channel count within its limit); a subclass calls
    // it first. Failing sets *outError and leaves resources unallocated.
    virtual bool allocateRenderResources(OSStatus* outError);
    virtual void deallocateRenderResources();
    bool renderResourcesAllocated() const { return mRenderResourcesAllocated; }

    virtual AUInternalRenderBlock internalRenderBlock() { return {}; }
    // The base accepts every format.
    virtual bool shouldChangeToFormat(const AVAudioFormat& format, AUAudioUnitBus* bus);

    AUParameterTree* parameterTree() const { return mParameterTree.get(); }
    void setParameterTree(std::unique_ptr<AUParameterTree> tree);

    // The host's bypass: the input passes through unprocessed.
    bool shouldBypassEffect() const { return mShouldBypassEffect.load(std::memory_order_relaxed); }
    void setShouldBypassEffect(bool bypass) { mShouldBypassEffect.store(bypass, std::memory_order_relaxed); }

protected:
    // For subclasses whose allocation fails after the base succeeded.
    void setRenderResourcesAllocated(bool allocated) { mRenderResourcesAllocated = allocated; }

private:
    AudioComponentDescription mDescription;
    AUAudioFrameCount mMaximumFramesToRender = 512;
    bool mRenderResourcesAllocated = false;
    std::unique_ptr<AUParameterTree> mParameterTree;
    std::atomic<bool> mShouldBypassEffect{false};
};
