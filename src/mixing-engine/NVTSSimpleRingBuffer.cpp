/*
 * Allocates and frees audio buffer lists whose shape follows a stream description, the free also
 * serving to undo a half-built list.
 */
#include "mixing-engine/NVTSSimpleRingBuffer.h"

#include <cstddef>
#include <cstdlib>

AudioBufferList* NVTSSimpleRingBuffer::CreateAudioBufferListWithFormat(AudioStreamBasicDescription format, int frames)
{
    const bool nonInterleaved = (format.mFormatFlags & kAudioFormatFlagIsNonInterleaved) != 0;
    const UInt32 buffers = nonInterleaved ? format.mChannelsPerFrame : 1;
    // AudioBufferList already declares one AudioBuffer, so the size counts from mBuffers; two mono
    // channels need two entries.
    const size_t listBytes = offsetof(AudioBufferList, mBuffers) + sizeof(AudioBuffer) * (buffers ? buffers : 1);
    auto* list = static_cast<AudioBufferList*>(std::calloc(1, listBytes));
    if (!list)
        return nullptr;
    // Set before the blocks exist: if a later one fails, FreeAudioBufferList walks the whole list,
    // and the zeroed pointers from calloc are harmless to free.
    list->mNumberBuffers = buffers;
    const long long bytes = (long long)frames * (long long)format.mBytesPerFrame;
    for (UInt32 i = 0; i < buffers; ++i) {
        AudioBuffer& buffer = list->mBuffers[i];
        buffer.mNumberChannels = nonInterleaved ? 1 : format.mChannelsPerFrame;
        buffer.mDataByteSize = bytes > 0 ? UInt32(bytes) : 0;
        buffer.mData = nullptr;
        if (bytes > 0) {
            buffer.mData = std::calloc(1, size_t(bytes));
            if (!buffer.mData) {
                FreeAudioBufferList(list);
                return nullptr;
            }
        }
    }
    return list;
}

void NVTSSimpleRingBuffer::FreeAudioBufferList(AudioBufferList* list)
{
    if (!list)
        return;
    for (UInt32 i = 0; i < list->mNumberBuffers; ++i)
        std::free(list->mBuffers[i].mData);
    std::free(list);
}
