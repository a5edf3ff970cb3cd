/*
 * Keeps a simulated USB microphone and its audio device paired: plugging adds the USB device and
 * then, outside DFU mode, an audio device whose UID is built from the registry name and serial
 * number.
 */
#include "iokit/MicrophoneAudioSimulation.h"

#include "core-audio/Simulation.h"

namespace IOKitSimulation {

std::string microphoneAudioUID(uint16_t productID, const std::string& serialNumber) {
    return "USBAudio:Norvane:" + SimulatedMicrophone::registryName(productID) + ":" + serialNumber + ":1";
}

PluggedMicrophone plugMicrophoneWithAudioDevice(uint16_t productID, const std::string& serialNumber,
                                                uint32_t locationID, uint16_t bcdDevice) {
    PluggedMicrophone m;
    m.usb = std::make_shared<SimulatedMicrophone>(productID, serialNumber, locationID, bcdDevice);
    m.usb->plug();
    // A DFU-mode product leaves audioDevice at 0, which makes the unplug below skip the audio
    // step.
    if (!SimulatedMicrophone::isDFUMode(productID)) {
        m.uid = microphoneAudioUID(productID, serialNumber);
        m.audioDevice = CoreAudioSimulation::addDevice(
            CoreAudioSimulation::norvaneMicrophone(SimulatedMicrophone::registryName(productID), m.uid));
    }
    return m;
}

void unplugMicrophoneWithAudioDevice(PluggedMicrophone& m) {
    if (m.audioDevice != 0) CoreAudioSimulation::removeDevice(m.audioDevice);
    // Cleared so that a second call does not remove the device twice.
    m.audioDevice = 0;
    if (m.usb) m.usb->unplug();
}

}  // namespace IOKitSimulation
