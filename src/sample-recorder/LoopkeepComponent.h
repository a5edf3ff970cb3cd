/* The plain C entry of the Loopkeep plug-in, for the Audio Component registry on this platform.
 *
 * The registry finds the plug-in through the "AudioComponents" entry of the bundle's
 * Contents/Info.plist (type "aufx", subtype "Dado", manufacturer "Manu", name "Norvane: Norvane
 * Sample Recorder", factoryFunction "JuceAUFactory"), loads Contents/<arch>-linux/Loopkeep.so and
 * calls the factory with the description it matched. The factory returns the function table
 * below; the registry turns audio-unit calls into calls of that table.
 *
 * Threads: open and close from any thread but the audio thread (instances are made and destroyed
 * on the plug-in's own message thread, which runs while an instance is open); process on the
 * host's audio thread; the rest on the host's other threads. The parameter listener is called on
 * the plug-in's message thread, which announces every value the plug-in changes itself, never on
 * the audio thread, and never for a value the host set itself.
 */
#ifndef LOOPKEEP_COMPONENT_H
#define LOOPKEEP_COMPONENT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LOOPKEEP_FOUR_CC(a, b, c, d) \
    (((uint32_t) (a) << 24) | ((uint32_t) (b) << 16) | ((uint32_t) (c) << 8) | (uint32_t) (d))
#define LOOPKEEP_TYPE LOOPKEEP_FOUR_CC('a', 'u', 'f', 'x')
#define LOOPKEEP_SUBTYPE LOOPKEEP_FOUR_CC('D', 'a', 'd', 'o')
#define LOOPKEEP_MANUFACTURER LOOPKEEP_FOUR_CC('M', 'a', 'n', 'u')
#define LOOPKEEP_INTERFACE_VERSION 1u

typedef struct LoopkeepComponentDescription
{
    uint32_t componentType;
    uint32_t componentSubType;
    uint32_t componentManufacturer;
} LoopkeepComponentDescription;

typedef struct LoopkeepInstance LoopkeepInstance;

/* index: the parameter's position (0 to 7); value: normalised, 0 to 1. */
typedef void (*LoopkeepParameterListener)(void* context, uint32_t index, float value);

typedef struct LoopkeepPlugInInterface
{
    uint32_t interfaceVersion; /* LOOPKEEP_INTERFACE_VERSION */

    LoopkeepInstance* (*open)(void);
    void (*close)(LoopkeepInstance* instance);

    /* Both buses have channelCount channels. Zero on success. */
    int32_t (*prepare)(LoopkeepInstance* instance, double sampleRate, uint32_t maxFrames, uint32_t channelCount);
    /* Processes in place: channels[channelCount][frameCount], frameCount up to maxFrames. */
    void (*process)(LoopkeepInstance* instance, float* const* channels, uint32_t channelCount, uint32_t frameCount);

    uint32_t (*parameterCount)(LoopkeepInstance* instance);
    /* Writes the name, NUL-terminated and cut to the buffer; returns its full length in bytes. */
    size_t (*parameterName)(LoopkeepInstance* instance, uint32_t index, char* buffer, size_t bufferSize);
    float (*getParameter)(LoopkeepInstance* instance, uint32_t index);
    void (*setParameter)(LoopkeepInstance* instance, uint32_t index, float value);
    void (*setParameterListener)(LoopkeepInstance* instance, LoopkeepParameterListener listener, void* context);

    /* The bypass property: sets and reads the "Bypass" parameter. */
    void (*setBypass)(LoopkeepInstance* instance, int32_t bypassed);
    int32_t (*getBypass)(LoopkeepInstance* instance);

    /* The state bytes ("jucePluginState"): copies up to capacity bytes and returns the size. */
    size_t (*getState)(LoopkeepInstance* instance, void* buffer, size_t capacity);
    void (*setState)(LoopkeepInstance* instance, const void* data, size_t size);
} LoopkeepPlugInInterface;

/* Returns the function table for Loopkeep's description, NULL for any other. */
__attribute__((visibility("default"))) const LoopkeepPlugInInterface*
JuceAUFactory(const LoopkeepComponentDescription* description);

#ifdef __cplusplus
}
#endif

#endif
