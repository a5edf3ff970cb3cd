// This platform has no audio hardware of its own: before main starts, the program publishes a
// small simulated system to its platform stand-ins. The only product file that drives them.
#include "core-audio/Simulation.h"
#include "iokit/Simulation.h"

void TessaroPublishSimulatedSystem()
{
    namespace audio = CoreAudioSimulation;
    IOKitSimulation::plug(IOKitSimulation::norvaneMicrophone());
    audio::addDevice(audio::norvaneMicrophone());
    const auto headphones = audio::addDevice(audio::headphones());
    audio::addDevice(audio::builtInSpeakers());
    audio::addDevice(audio::virtualDevice("Tessaro Stream", "NorvaneTessaroStream"));
    audio::addDevice(audio::virtualDevice("Tessaro Stream Out", "NorvaneTessaroStreamOut"));
    audio::addDevice(audio::virtualDevice("Tessaro MicrophoneFX", "NorvaneTessaroMicrophoneFX"));
    audio::addDevice(audio::virtualDevice("Tessaro MicrophoneFX Out", "NorvaneTessaroMicrophoneFXOut"));
    audio::setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, headphones);
}
