// Kinds of configuration items and system devices, and terminal kinds of output devices.
// Plain values, usable from any thread.
#pragma once

#include <cstdint>

enum NVTSEngineItemType : int32_t {
    NVTSEngineItemTypeSystemDevice = 1,      // hardware device (not virtually attached)
    NVTSEngineItemTypeVirtualDevice = 2,     // virtually attached device
    NVTSEngineItemTypeApplicationAudio = 3,  // captured sound of one application
    NVTSEngineItemTypeInternalDevice = 4,
    NVTSEngineItemTypeInputGroup = 5,
};

enum NVTSAudioOutputTerminalType : int32_t {
    NVTSAudioOutputTerminalTypeSpeaker = 0,  // also "no terminal kind"
    NVTSAudioOutputTerminalTypeHeadphones = 1,
    NVTSAudioOutputTerminalTypeMicrophone = 2,
    NVTSAudioOutputTerminalTypeMicrophoneHeadphones = 3,  // headphone jack of one of our USB microphones
    NVTSAudioOutputTerminalTypeApplicationAudio = 4,
};
