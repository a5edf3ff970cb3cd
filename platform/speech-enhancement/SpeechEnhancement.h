/* The speech-enhancement library: removes noise from speech, in place, over any number of
 * non-interleaved float channels. Each channel runs its own noise suppressor on fixed frames of
 * 10 ms; samples are buffered to whole frames, so the output lags the input by one frame.
 *
 * Threads: create, initialise, process and free on one thread at a time (process on the audio
 * thread: it allocates nothing and takes no lock). SpeechEnhancementSetStrength may be called
 * from any thread, also while a block is processed; it applies from the next frame.
 */
#ifndef SPEECH_ENHANCEMENT_H
#define SPEECH_ENHANCEMENT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SpeechEnhancementModel SpeechEnhancementModel;

/* A model that processes nothing until it is initialised. */
SpeechEnhancementModel* SpeechEnhancementCreate(void);
/* Prepares channelCount channels at sampleRate for blocks of up to maxFrames frames; a second
 * call starts afresh. Zero channels or a zero rate leave the model inactive. */
void SpeechEnhancementInitialize(SpeechEnhancementModel* model, uint32_t channelCount, uint64_t sampleRate,
                                 uint32_t maxFrames);
/* 0 (no suppression) to 1 (the deepest); values outside are clamped, NaN counts as 0. */
void SpeechEnhancementSetStrength(SpeechEnhancementModel* model, float strength);
/* Replaces the channels' samples by the enhanced signal. Channels beyond the initialised count
 * are left as they are. */
void SpeechEnhancementProcess(SpeechEnhancementModel* model, float* const* channels, uint32_t channelCount,
                              uint32_t frameCount);
void SpeechEnhancementFree(SpeechEnhancementModel* model);

#ifdef __cplusplus
}
#endif

#endif
