// The CoreAudio devices as engine device descriptors, and the macOS device unit.
//
// A descriptor names the device (CoreAudio name), its device path (the audio object id in
// decimal), its UID and direction; its capabilities hold the USB identity (matched by name
// against the USB bus), the transport kind (1 virtual, 2 other) and the terminal type: 3 for a
// microphone, 2 for headphones, 1 for a speaker, from the stream's terminal type or else from
// words in the UID ("microphone", "headphone", "speaker") or an "airpods" name; our own
// microphones (vendor 0x4E56, products 110, 112, 114 and 125) are 3 as inputs and 4 as
// outputs. Failures are logged and give shorter lists or an empty descriptor (type 0).
//
// Threads: the enumeration keeps no state and runs on the caller's thread (not an audio
// thread: it queries the audio hardware and the USB bus). The unit is driven like any unit.
#pragma once

#include "av-engine/NVAVDevice.h"
#include "av-engine/NVAVDeviceDescriptor.h"
#include "device-support/NVAVSourceDescriptor.h"

#include <memory>
#include <vector>

class NVAVDeviceCoreAudio : public NVAVDevice {
public:
    NVAVDeviceCoreAudio(const NVAVDeviceDescriptor& descriptor, KVCMap* properties,
                        const std::shared_ptr<NVAVUnit>& owner);
    // Deinitialises a unit still initialised (logged at WRN).
    ~NVAVDeviceCoreAudio() override;

    // Stores Paused.
    NVAVResult Init() override;
    // Stores Uninitialized, then the filter's Deinit.
    void Deinit() override;

    // Every device with a stream in the direction (1 input, 2 output), once per UID (the first
    // listed wins), in the system's order. Another type: "unknown device type" and no devices.
    static NVAVDeviceDescriptorList EnumDeviceDescriptors(const NVAVDeviceType& type);
    // The system's default output with the default flag set; device type 0 when there is none.
    static NVAVDeviceDescriptor DefaultOutputDeviceDescriptor();
    // The input devices as the engine's audio-device sources.
    static std::vector<NVAVSourceDescriptor> EnumDeviceSources();
};
