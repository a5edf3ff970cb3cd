// Helpers between the engine and CoreAudio: audio buffer lists, status texts, the stream
// description of an engine audio format, UTF-8 text of CoreFoundation strings and buffer sizes
// in frames.
//
// Threads: stateless; any thread. AllocateAudioBufferList and the two destroy functions
// allocate and free: keep them off audio threads.
#pragma once

#include "core-audio/CoreAudioTypes.h"
#include "core-foundation/CFString.h"

#include <cstdint>
#include <memory>
#include <string>

class NVAVAudioFormat;

// One heap block with the list and one buffer record per channel of the format; one buffer per
// channel for a non-interleaved format, else one buffer of all channels. Each buffer holds
// frames x mBytesPerFrame bytes, in a block of its own when allocateData is set (null data
// pointers otherwise). Null when an allocation fails; nothing is leaked then.
AudioBufferList* AllocateAudioBufferList(AudioStreamBasicDescription format, uint32_t frames, bool allocateData);
// Frees every buffer's data and the list and clears the pointer; null is accepted.
void DestroyAudioBufferList(AudioBufferList** list);
// Frees every buffer's data, keeping the list and its (now dangling) data pointers.
void DestroyAudioBufferListBuffers(AudioBufferList* list);

// The text of a CoreAudio or Audio Unit status, "unknown" for any other value (0 included).
std::string CoreAudioError(OSStatus status);

// Linear PCM of the format's rate and channels: float or signed 16-bit, packed, with the
// non-interleaved flag when the format has it.
AudioStreamBasicDescription ASBDFromAudioFormat(NVAVAudioFormat format);
AudioStreamBasicDescription ASBDFromAudioFormatPtr(const std::shared_ptr<NVAVAudioFormat>& format);

// UTF-8 text of a string (not null); empty when it cannot be converted.
std::string NVAVUTF8StringFromCFString(CFStringRef string);

// rate x milliseconds / 1000, truncated toward zero: 20 ms at 48 kHz is 960 frames.
int64_t BufferFrameCountFromMSec(int64_t milliseconds, int64_t sampleRate);
