/* The C interface through which a process that opened a bridged plug-in instance
 * (AudioComponentBridge.h) shows that plug-in's own editor in an X11 window of its choice.
 *
 * The host module exports AudioComponentBridgeEditor beside AudioComponentBridge. The editor is
 * made as a child of the parent window at the plug-in's size; the module serves it (its events,
 * timers and file descriptors) on its own message thread. Sizes are in pixels.
 *
 * Threads: any but the audio thread. The resize callback comes on the module's message thread,
 * also while open or close runs; it must not block.
 */
#ifndef AUDIO_COMPONENT_EDITOR_H
#define AUDIO_COMPONENT_EDITOR_H

#include "audio-toolbox/AudioComponentPlugIn.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUDIO_COMPONENT_EDITOR_INTERFACE_VERSION 1u

typedef struct AudioComponentEditor AudioComponentEditor;

typedef void (*AudioComponentEditorResized)(void* context, uint32_t width, uint32_t height);

typedef struct AudioComponentEditorInterface
{
    uint32_t interfaceVersion; /* AUDIO_COMPONENT_EDITOR_INTERFACE_VERSION */
    /* Non-zero when the instance's plug-in has an editor. */
    int32_t (*hasEditor)(AudioComponentPlugInInstance* instance);
    /* The editor in parent (an X11 window id); NULL when none comes up. width, height and
     * resizable tell the editor's size and whether the user may resize it. */
    AudioComponentEditor* (*open)(AudioComponentPlugInInstance* instance, uint64_t parent,
                                  AudioComponentEditorResized resized, void* context, uint32_t* width,
                                  uint32_t* height, int32_t* resizable);
    /* The window around the editor was resized. */
    void (*setSize)(AudioComponentEditor* editor, uint32_t width, uint32_t height);
    /* Closes the editor; no callback comes after it returns. */
    void (*close)(AudioComponentEditor* editor);
} AudioComponentEditorInterface;

typedef const AudioComponentEditorInterface* (*AudioComponentEditorFactory)(void);

#ifdef __cplusplus
}
#endif

#endif
