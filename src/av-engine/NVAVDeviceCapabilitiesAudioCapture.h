// What the engine knows of one audio device beside its name: the USB identity (bus kind 1,
// vendor, product and location id), the transport kind, the terminal type and whether it is
// the system's default output.
//
// Threads: a value; any thread.
#pragma once

#include "device-support/capabilities/NVAVDeviceCapabilities.h"

#include <cstdint>

enum NVAVAudioTerminalType : int32_t {
    NVAVAudioTerminalTypeNone = 0,
    NVAVAudioTerminalTypeSpeaker = 1,
    NVAVAudioTerminalTypeHeadphones = 2,
    NVAVAudioTerminalTypeMicrophone = 3,
    NVAVAudioTerminalTypeNorvaneMicrophoneOutput = 4,  // the output side of one of our microphones
};

enum NVAVAudioTransportKind : int32_t {
    NVAVAudioTransportKindUnknown = 0,
    NVAVAudioTransportKindVirtual = 1,
    NVAVAudioTransportKindOther = 2,
};

class NVAVDeviceCapabilitiesAudioCapture : public NVAVDeviceCapabilities {
public:
    NVAVDeviceCapabilitiesAudioCapture() = default;
    NVAVDeviceCapabilitiesAudioCapture(const NVAVDeviceCapabilitiesAudioCapture&) = default;
    ~NVAVDeviceCapabilitiesAudioCapture() override = default;

    NVAVAudioTransportKind transportKind = NVAVAudioTransportKindUnknown;
    NVAVAudioTerminalType terminalType = NVAVAudioTerminalTypeNone;
    bool isDefaultOutput = false;
};
