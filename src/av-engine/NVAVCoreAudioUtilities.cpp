/*
 * Sizes, fills and frees CoreAudio buffer lists, and turns engine values into CoreAudio ones and
 * CoreAudio values into text or frame counts. ASBDFromAudioFormat sets mBytesPerFrame for one
 * channel or for all of them, and AllocateAudioBufferList relies on that same convention to size
 * each buffer. A list built here goes back through DestroyAudioBufferList, which frees the data
 * blocks before the list that points to them.
 */
#include "av-engine/NVAVCoreAudioUtilities.h"

#include "av-engine/NVAVAudioFormat.h"
#include "portable-core/log/DebugPrint.h"

#include <cstddef>
#include <cstdlib>

AudioBufferList* AllocateAudioBufferList(AudioStreamBasicDescription format, uint32_t frames, bool allocateData)
{
    const uint32_t channels = format.mChannelsPerFrame;
    // With zero channels an interleaved list still has one buffer, so room for one record is
    // needed at the least.
    const size_t records = channels > 0 ? channels : 1;
    auto* list = static_cast<AudioBufferList*>(
        std::calloc(1, offsetof(AudioBufferList, mBuffers) + records * sizeof(AudioBuffer)));
    if (list == nullptr)
        return nullptr;
    const bool nonInterleaved = (format.mFormatFlags & kAudioFormatFlagIsNonInterleaved) != 0;
    // 480 frames of stereo float take 1920 bytes in each of two non-interleaved buffers (4 bytes a
    // frame), or 3840 in one interleaved buffer (8 bytes a frame).
    const uint64_t bytes = uint64_t(frames) * format.mBytesPerFrame;
    // mDataByteSize has 32 bits. The product of two 32-bit values fits in 64, so this test sees
    // the true size.
    if (bytes > UINT32_MAX) {
        std::free(list);
        return nullptr;
    }
    list->mNumberBuffers = nonInterleaved ? channels : 1;
    AudioBuffer* buffers = list->mBuffers;
    for (uint32_t i = 0; i < list->mNumberBuffers; ++i) {
        buffers[i].mNumberChannels = nonInterleaved ? 1 : channels;
        buffers[i].mDataByteSize = uint32_t(bytes);
        if (!allocateData)
            continue;
        // malloc(0) may return null, which would look like a failed allocation, so an empty buffer
        // gets one byte.
        buffers[i].mData = std::malloc(bytes > 0 ? size_t(bytes) : 1);
        if (buffers[i].mData == nullptr) {
            // Works on a half-filled list: calloc left the later mData pointers null, and free
            // ignores null.
            DestroyAudioBufferList(&list);
            return nullptr;
        }
    }
    return list;
}

// Each mData must be null or come from malloc. Afterwards the list must not go to
// DestroyAudioBufferList with the old pointers, as that would free the blocks twice.
void DestroyAudioBufferListBuffers(AudioBufferList* list)
{
    if (list == nullptr)
        return;
    for (uint32_t i = 0; i < list->mNumberBuffers; ++i)
        std::free(list->mBuffers[i].mData);
}

void DestroyAudioBufferList(AudioBufferList** list)
{
    if (list == nullptr || *list == nullptr)
        return;
    DestroyAudioBufferListBuffers(*list);
    std::free(*list);
    *list = nullptr;
}

std::string CoreAudioError(OSStatus status)
{
    switch (status) {
    case OSStatus(FourCC("fmt?")): return "invalid format";
    case -2005: return "bad component";
    case -50:
    case -10878: return "invalid parameter";
    case -10879: return "invalid property";
    case -10877: return "invalid element";
    case -10876: return "no connection";
    case -10875: return "failed initialization";
    case -10874: return "to many frames to process";
    case -10871: return "invalid file";
    case -10868: return "format not supported";
    case -10867: return "uninitialized";
    case -10866: return "invalid scope";
    case -10865: return "property not writeable";
    case -10864: return "invalid audio unit";
    case -10863: return "can not do in current context";
    case -10862: return "output node error";
    case -10861: return "invalid connection";
    case -10860: return "node not found";
    case -10851: return "invalid property value";
    case -10850: return "property not in use";
    case -10849: return "initialized";
    case -10848: return "invalid offline render";
    case -10847: return "unauthorized";
    case -2147450879: return "bad component instance";
    case -2147450878: return "bad component selector";
    default: return "unknown";
    }
}

AudioStreamBasicDescription ASBDFromAudioFormat(NVAVAudioFormat format)
{
    AudioStreamBasicDescription asbd {};
    asbd.mSampleRate = format.sampleRate;
    asbd.mFormatID = kAudioFormatLinearPCM;
    asbd.mFramesPerPacket = 1;
    asbd.mChannelsPerFrame = format.channels;
    const bool isFloat = format.sampleType == NVAVAudioSampleTypeFloat;
    asbd.mFormatFlags = isFloat ? (kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked)
                                : (kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked);
    if (format.nonInterleaved)
        asbd.mFormatFlags |= kAudioFormatFlagIsNonInterleaved;
    // Stays 0 for any other sample type; if the assertion returns, the frame and packet sizes are
    // 0 too.
    uint32_t bits = 0;
    if (format.sampleType == NVAVAudioSampleTypeFloat)
        bits = 32;
    else if (format.sampleType == NVAVAudioSampleTypeInt16)
        bits = 16;
    else
        dbgCheckAssertion(0, __func__, __FILE__, __LINE__);
    asbd.mBitsPerChannel = bits;
    // A non-interleaved frame counts one channel only: stereo float gives 4 bytes, against 8 when
    // interleaved.
    asbd.mBytesPerFrame = format.nonInterleaved ? bits / 8 : format.channels * bits / 8;
    asbd.mBytesPerPacket = asbd.mBytesPerFrame;
    return asbd;
}

AudioStreamBasicDescription ASBDFromAudioFormatPtr(const std::shared_ptr<NVAVAudioFormat>& format)
{
    // A null pointer yields the description of a default-constructed format.
    return format ? ASBDFromAudioFormat(*format) : ASBDFromAudioFormat(NVAVAudioFormat());
}

std::string NVAVUTF8StringFromCFString(CFStringRef string)
{
    if (string == nullptr)
        return {};
    // Null here only means that the string has no UTF-8 storage to point at, so the copy below
    // follows.
    if (const char* direct = CFStringGetCStringPtr(string, kCFStringEncodingUTF8))
        return direct;
    // The maximum leaves out the terminator, hence the extra byte in the allocation and in the
    // size passed on.
    const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8);
    if (size < 0)
        return {};
    char* buffer = static_cast<char*>(std::malloc(size_t(size) + 1));
    if (buffer == nullptr)
        return {};
    std::string text;
    if (CFStringGetCString(string, buffer, size + 1, kCFStringEncodingUTF8))
        text = buffer;
    std::free(buffer);
    return text;
}

int64_t BufferFrameCountFromMSec(int64_t milliseconds, int64_t sampleRate)
{
    // Dividing as double keeps the fraction, where integer division would turn 20 ms into 0. 5 ms
    // at 44100 Hz is 220.5 and gives 220.
    return int64_t(double(sampleRate) * (double(milliseconds) / 1000.0));
}
