/* Loopkeep's entry for the Audio Component registry of this platform, over the registry's
 * plug-in interface (audio-toolbox/AudioComponentPlugIn.h).
 *
 * The bundle's Contents/Info.plist names the component (type "aufx", subtype "Dado",
 * manufacturer "Manu", name "Norvane: Norvane Sample Recorder", factoryFunction "JuceAUFactory");
 * the registry loads Contents/<arch>-linux/Loopkeep.so and calls the factory with the description
 * it matched. The state bytes are those the plug-in keeps as "jucePluginState".
 *
 * Threads: open and close from any thread but the audio thread (instances are made and destroyed
 * on the plug-in's own message thread, which runs while an instance is open); process on the
 * host's audio thread; the rest on the host's other threads. The parameter listener is called on
 * the plug-in's message thread, which announces every value the plug-in changes itself, never on
 * the audio thread, and never for a value the host set itself.
 */
#ifndef LOOPKEEP_COMPONENT_H
#define LOOPKEEP_COMPONENT_H

#include "audio-toolbox/AudioComponentPlugIn.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LOOPKEEP_FOUR_CC AUDIO_COMPONENT_FOUR_CC
#define LOOPKEEP_TYPE LOOPKEEP_FOUR_CC('a', 'u', 'f', 'x')
#define LOOPKEEP_SUBTYPE LOOPKEEP_FOUR_CC('D', 'a', 'd', 'o')
#define LOOPKEEP_MANUFACTURER LOOPKEEP_FOUR_CC('M', 'a', 'n', 'u')
#define LOOPKEEP_INTERFACE_VERSION AUDIO_COMPONENT_PLUGIN_INTERFACE_VERSION

/* Loopkeep's names for the interface's types. */
typedef AudioComponentPlugInDescription LoopkeepComponentDescription;
typedef AudioComponentPlugInInstance LoopkeepInstance;
typedef AudioComponentPlugInParameterListener LoopkeepParameterListener;
typedef AudioComponentPlugInInterface LoopkeepPlugInInterface;

/* Returns the function table for Loopkeep's description, NULL for any other. */
__attribute__((visibility("default"))) const LoopkeepPlugInInterface*
JuceAUFactory(const LoopkeepComponentDescription* description);

#ifdef __cplusplus
}
#endif

#endif
