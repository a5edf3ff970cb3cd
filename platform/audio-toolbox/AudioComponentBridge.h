/* The C interface through which the Audio Component registry of this platform hosts plug-ins of
 * another format (VST3) through a host module built beside the program.
 *
 * The module (<program folder>/plugins/vst3-host.so, or <build>/plugins in a build tree)
 * exports AudioComponentBridge. Its scanner program (vst3-scan beside it) lists the plug-ins of
 * one bundle on standard output, one line each, fields separated by tabs:
 *     key, name, maker, version (decimal)
 * where key names the plug-in in its format, stable while the plug-in is installed (the VST3
 * class id). The registry runs the scanner once per bundle, so a bundle that crashes or hangs
 * the scan costs only its own entries.
 *
 * Threads: open from any thread but the audio thread; the instance is then driven through
 * plugInInterface as AudioComponentPlugIn.h describes.
 */
#ifndef AUDIO_COMPONENT_BRIDGE_H
#define AUDIO_COMPONENT_BRIDGE_H

#include "audio-toolbox/AudioComponentPlugIn.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUDIO_COMPONENT_BRIDGE_INTERFACE_VERSION 1u

typedef struct AudioComponentBridgeInterface
{
    uint32_t interfaceVersion; /* AUDIO_COMPONENT_BRIDGE_INTERFACE_VERSION */
    /* An instance of the plug-in with that key in the bundle; NULL when it cannot be made. */
    AudioComponentPlugInInstance* (*open)(const char* bundle, const char* key);
    /* Drives the instances; its own open entry is not used. */
    const AudioComponentPlugInInterface* plugInInterface;
} AudioComponentBridgeInterface;

typedef const AudioComponentBridgeInterface* (*AudioComponentBridgeFactory)(void);

#ifdef __cplusplus
}
#endif

#endif
