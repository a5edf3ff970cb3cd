// The multichannel mixer unit at the centre of a mix's graph: bus count, metering, bus and
// output volumes (input gains through a 1.6 power curve unless Option is held), average-power
// meters and the parameter listeners on the volume parameters. The graph owns the unit and
// fills mMixerNode and mMixerUnit when it adds the node; the wrapper owns its two listeners.
//
// A read the unit refuses gives no reading: a volume read gives the last value set (callers use
// it as a gain), a meter read gives NaN.
//
// Threads: set-up, volumes and release on the thread that controls the graph (its run loop
// delivers the listener notices); the meter reads on the engine's metering queue.
#pragma once

#include "audio-toolbox/AUGraph.h"
#include "audio-toolbox/AudioUnitUtilities.h"

#include <vector>

class NVTSCoreAudioMixer {
public:
    typedef void (*OutputVolumeCallback)(void* context, void* object, const AudioUnitParameter* parameter,
                                         AudioUnitParameterValue value);
    typedef void (*InputVolumeCallback)(UInt32 bus, void* context, AudioUnitParameterValue value);

    NVTSCoreAudioMixer(UInt32 numInputBuses, UInt32 numOutputBuses);
    ~NVTSCoreAudioMixer();

    OSStatus setupAudioUnit();
    OSStatus addListeners();
    void releaseListeners();
    void removeListeners();

    OSStatus setVolume(float value, AudioUnitScope scope, AudioUnitElement element);
    float volume(AudioUnitScope scope, AudioUnitElement element) const;
    OSStatus setOutputVolume(float value, AudioUnitElement element);
    float outputVolume() const;
    OSStatus setInputVolume(float value, UInt32 bus);
    float inputVolume(UInt32 bus) const;

    // Average power in decibels; NaN when the unit gives no reading.
    float outputPower(SInt32 channel) const;
    float inputPower(UInt32 bus, SInt32 channel) const;

    static void parameterListenerProc(void* context, void* object, const AudioUnitParameter* parameter,
                                      AudioUnitParameterValue value);
    static void eventListenerProc(void* context, void* object, const AudioUnitEvent* event, UInt64 hostTime,
                                  AudioUnitParameterValue value);
    OSStatus addParamListener(AUEventListenerRef listener, void* object, AudioUnitEvent* event);

    UInt32 mNumInputBuses;
    UInt32 mNumOutputBuses;
    AUNode mMixerNode = 0;
    AudioUnit mMixerUnit = nullptr;
    AUEventListenerRef mEventListener = nullptr;
    AUParameterListenerRef mParameterListener = nullptr;
    OutputVolumeCallback mOutputVolumeCallback = nullptr;
    void* mOutputVolumeContext = nullptr;
    InputVolumeCallback mInputVolumeCallback = nullptr;
    void* mInputVolumeContext = nullptr;

private:
    float* lastSetVolume(AudioUnitScope scope, AudioUnitElement element);
    const float* lastSetVolume(AudioUnitScope scope, AudioUnitElement element) const;

    // The last volume set per input bus, then per output element: what a refused read gives.
    std::vector<float> mLastVolumes;
};
