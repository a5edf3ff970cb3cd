#pragma once
// One of our microphones plugged as the system sees it: the simulated USB device (Simulation.h)
// and its simulated audio device, whose UID carries the serial number
// ("USBAudio:Norvane:<registry name>:<serial>:1") and whose name is the USB registry name.
// For tests and the demo set-up; product code never includes this header.
//
// Threads: the controlling thread of the two simulations.

#include "core-audio/AudioHardwareBase.h"
#include "iokit/Simulation.h"

#include <memory>
#include <string>

namespace IOKitSimulation {

struct PluggedMicrophone {
    std::shared_ptr<SimulatedMicrophone> usb;
    AudioObjectID audioDevice = 0;  // 0 for a DFU-mode device, which has no audio device
    std::string uid;
};

std::string microphoneAudioUID(uint16_t productID, const std::string& serialNumber);
PluggedMicrophone plugMicrophoneWithAudioDevice(uint16_t productID, const std::string& serialNumber,
                                                uint32_t locationID, uint16_t bcdDevice = 0x0130);
// The audio device goes first, then the USB device.
void unplugMicrophoneWithAudioDevice(PluggedMicrophone& microphone);

}  // namespace IOKitSimulation
