/* The C interface through which the Audio Component registry of this platform reaches a
 * plug-in bundle's code.
 *
 * A bundle holds Contents/Info.plist, whose "AudioComponents" array gives each component's
 * "type", "subtype" and "manufacturer" codes, its "name" ("Manufacturer: Name"), "version" and
 * "factoryFunction", and the shared library Contents/<processor>-linux/<CFBundleExecutable>.so.
 * The registry loads the library, calls the factory with the description it matched, and turns
 * audio-unit calls into calls of the returned table; class info carries the state bytes.
 *
 * Threads: open and close from any thread but the audio thread; process on the host's audio
 * thread; the rest on the host's other threads. The plug-in calls the parameter listener for
 * changes it makes itself, on any of its threads, the audio thread included: the host queues
 * the change without allocating or locking and tells its parameter listeners later.
 */
#ifndef AUDIO_COMPONENT_PLUGIN_H
#define AUDIO_COMPONENT_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define AUDIO_COMPONENT_FOUR_CC(a, b, c, d) \
    (((uint32_t) (a) << 24) | ((uint32_t) (b) << 16) | ((uint32_t) (c) << 8) | (uint32_t) (d))
/* Version 2 adds the parameters' descriptions and texts at the table's end; a table of version 1
 * ends before them and is served as before. */
#define AUDIO_COMPONENT_PLUGIN_INTERFACE_VERSION 2u

typedef struct AudioComponentPlugInDescription
{
    uint32_t componentType;
    uint32_t componentSubType;
    uint32_t componentManufacturer;
} AudioComponentPlugInDescription;

typedef struct AudioComponentPlugInInstance AudioComponentPlugInInstance;

enum
{
    AUDIO_COMPONENT_PARAMETER_BOOLEAN = 1u,   /* off (0) or on (1) */
    AUDIO_COMPONENT_PARAMETER_READ_ONLY = 2u, /* the plug-in's to change (a meter): shown, never set */
    AUDIO_COMPONENT_PARAMETER_HIDDEN = 4u,    /* not shown, never set */
};

typedef struct AudioComponentPlugInParameterInfo
{
    uint32_t stepCount; /* 0: continuous; n: the n + 1 values 0, 1/n, ..., 1 */
    uint32_t flags;     /* AUDIO_COMPONENT_PARAMETER_* */
    float defaultValue; /* normalised */
    char unit[16];      /* the unit's label ("dB", "Hz"), UTF-8, NUL-terminated, may be empty */
} AudioComponentPlugInParameterInfo;

/* index: the parameter's position; value: normalised, 0 to 1. */
typedef void (*AudioComponentPlugInParameterListener)(void* context, uint32_t index, float value);

typedef struct AudioComponentPlugInInterface
{
    uint32_t interfaceVersion; /* AUDIO_COMPONENT_PLUGIN_INTERFACE_VERSION */

    AudioComponentPlugInInstance* (*open)(void);
    void (*close)(AudioComponentPlugInInstance* instance);

    /* The host's side has channelCount channels; the plug-in fits its own buses to them (or fails).
     * Zero on success. */
    int32_t (*prepare)(AudioComponentPlugInInstance* instance, double sampleRate, uint32_t maxFrames,
                       uint32_t channelCount);
    /* Processes in place: channels[channelCount][frameCount], frameCount up to maxFrames. */
    void (*process)(AudioComponentPlugInInstance* instance, float* const* channels, uint32_t channelCount,
                    uint32_t frameCount);

    uint32_t (*parameterCount)(AudioComponentPlugInInstance* instance);
    /* Writes the name, NUL-terminated and cut to the buffer; returns its full length in bytes. */
    size_t (*parameterName)(AudioComponentPlugInInstance* instance, uint32_t index, char* buffer, size_t bufferSize);
    float (*getParameter)(AudioComponentPlugInInstance* instance, uint32_t index);
    void (*setParameter)(AudioComponentPlugInInstance* instance, uint32_t index, float value);
    void (*setParameterListener)(AudioComponentPlugInInstance* instance, AudioComponentPlugInParameterListener listener,
                                 void* context);

    /* The bypass property. */
    void (*setBypass)(AudioComponentPlugInInstance* instance, int32_t bypassed);
    int32_t (*getBypass)(AudioComponentPlugInInstance* instance);

    /* The state bytes: copies up to capacity bytes and returns the full size. */
    size_t (*getState)(AudioComponentPlugInInstance* instance, void* buffer, size_t capacity);
    void (*setState)(AudioComponentPlugInInstance* instance, const void* data, size_t size);

    /* Version 2; any of these may be NULL. Zero on success. */
    int32_t (*parameterInfo)(AudioComponentPlugInInstance* instance, uint32_t index,
                             AudioComponentPlugInParameterInfo* info);
    /* The plug-in's text for a normalised value, without the unit; written as parameterName does. */
    size_t (*parameterText)(AudioComponentPlugInInstance* instance, uint32_t index, float value, char* buffer,
                            size_t bufferSize);
    /* The normalised value a text names. Zero on success. */
    int32_t (*parameterValueForText)(AudioComponentPlugInInstance* instance, uint32_t index, const char* text,
                                     float* value);
} AudioComponentPlugInInterface;

/* The factory a bundle names in "factoryFunction": the table for the description, NULL for a
 * description the bundle does not serve. */
typedef const AudioComponentPlugInInterface* (*AudioComponentPlugInFactory)(
    const AudioComponentPlugInDescription* description);

#ifdef __cplusplus
}
#endif

#endif
