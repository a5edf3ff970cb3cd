#pragma once
// The Audio Component registry of the audio-toolbox stand-in: the built-in units, in-process
// components that tests register (Simulation.h), and plug-in bundles found in the component
// folders (see ComponentRegistry). Status values are those of the platform.
//
// Threads: find, describe, name, create and dispose on any thread but an audio thread.

#include "core-foundation/CFString.h"

extern "C" {

typedef UInt32 OSType;

struct AudioComponentDescription {
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    UInt32 componentFlags;
    UInt32 componentFlagsMask;
};

typedef struct OpaqueAudioComponent* AudioComponent;
typedef struct ComponentInstanceRecord* AudioComponentInstance;

enum : UInt32 {
    kAudioComponentFlag_Unsearchable = 1,
    kAudioComponentFlag_SandboxSafe = 2,
    kAudioComponentFlag_IsV3AudioUnit = 4,
    kAudioComponentFlag_RequiresAsyncInstantiation = 8,
};

enum : OSStatus {
    badComponentType = -2005,
    badComponentInstance = OSStatus(0x80008001),
    badComponentSelector = OSStatus(0x80008002),
    kAudio_ParamError = -50,
    kAudio_MemFullError = -108,
};

// The next component after inComponent (null: from the start) whose type, subtype and
// manufacturer match the non-zero fields of the description, in registry order.
AudioComponent AudioComponentFindNext(AudioComponent inComponent, const AudioComponentDescription* inDesc);
UInt32 AudioComponentCount(const AudioComponentDescription* inDesc);
OSStatus AudioComponentGetDescription(AudioComponent inComponent, AudioComponentDescription* outDesc);
// "Manufacturer: Name" (Create rule).
OSStatus AudioComponentCopyName(AudioComponent inComponent, CFStringRef* outName);
OSStatus AudioComponentGetVersion(AudioComponent inComponent, UInt32* outVersion);
OSStatus AudioComponentInstanceNew(AudioComponent inComponent, AudioComponentInstance* outInstance);
OSStatus AudioComponentInstanceDispose(AudioComponentInstance inInstance);
AudioComponent AudioComponentInstanceGetComponent(AudioComponentInstance inInstance);

}  // extern "C"
