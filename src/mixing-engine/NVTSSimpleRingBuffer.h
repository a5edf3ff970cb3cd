// Buffer lists shaped by a stream description, as the engine's ring buffers and the
// application-audio capture use them. Only the list helpers exist so far.
// Threads: any thread; both allocate or free (never call them on an audio thread's steady path).
#pragma once

#include "core-audio/CoreAudioTypes.h"

class NVTSSimpleRingBuffer {
public:
    // A new list of zero-filled buffers: one mono buffer per channel for a non-interleaved
    // description, else one buffer holding every channel. Each buffer has frames x bytes per
    // frame bytes (no block when that is not positive). Null when an allocation fails.
    // The caller frees it with FreeAudioBufferList.
    static AudioBufferList* CreateAudioBufferListWithFormat(AudioStreamBasicDescription format, int frames);
    // Frees each buffer's block, then the list. Null: nothing.
    static void FreeAudioBufferList(AudioBufferList* list);
};
