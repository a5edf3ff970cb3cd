/*
 * Converts linear PCM between the sample layouts of an AudioBufferList and plain float, and
 * provides the buffers for both sides. The read and write functions find each channel's first
 * sample and step through channelAt, then convert sample by sample with load and store. They rely
 * on a format that isSupportedFormat accepts. On both ways a mono source feeds each target
 * channel, and a target channel with no source becomes silent.
 */
#include "audio-toolbox/PcmBuffers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace AudioToolboxInternal {

namespace {

enum class Sample { Float32, Int16, Int32 };

// Anything that is neither float nor 16 bits wide is taken as Int32, so the format must have
// passed isSupportedFormat first.
Sample sampleKind(const AudioStreamBasicDescription& f) {
    if (f.mFormatFlags & kAudioFormatFlagIsFloat) return Sample::Float32;
    return f.mBitsPerChannel == 16 ? Sample::Int16 : Sample::Int32;
}

// Copies the bytes with memcpy because the address need not be aligned for the type. Integers are
// scaled by their negative full scale: Int16 -32768 becomes -1.0 and 16384 becomes 0.5.
inline float load(const UInt8* p, Sample k) {
    switch (k) {
        case Sample::Float32: {
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
        case Sample::Int16: {
            int16_t v;
            std::memcpy(&v, p, 2);
            return float(v) * (1.0f / 32768.0f);
        }
        case Sample::Int32: {
            int32_t v;
            std::memcpy(&v, p, 4);
            return float(double(v) * (1.0 / 2147483648.0));
        }
    }
    return 0.0f;
}

// The reverse of load. Integers are clamped before the cast, as a value out of range has no
// defined result; float samples pass unclamped, even beyond 1.0.
inline void store(UInt8* p, Sample k, float x) {
    switch (k) {
        case Sample::Float32:
            std::memcpy(p, &x, 4);
            return;
        case Sample::Int16: {
            // Positive full scale has no exact Int16: 1.0 gives 32768 and is clamped to 32767,
            // while -1.0 gives -32768 exactly.
            const float s = std::nearbyint(std::clamp(x * 32768.0f, -32768.0f, 32767.0f));
            const int16_t v = int16_t(s);
            std::memcpy(p, &v, 2);
            return;
        }
        case Sample::Int32: {
            // Worked out in double because float cannot hold 2147483647; it would round up to
            // 2147483648, and the clamp would let through a value too large for the cast.
            const double s = std::nearbyint(std::clamp(double(x) * 2147483648.0, -2147483648.0, 2147483647.0));
            const int32_t v = int32_t(s);
            std::memcpy(p, &v, 4);
            return;
        }
    }
}

UInt32 wordSize(const AudioStreamBasicDescription& f) { return f.mBitsPerChannel / 8; }

// Where channel c of frame 0 lies and the step between frames.
inline bool channelAt(const AudioStreamBasicDescription& f, const AudioBufferList* list, UInt32 c, const UInt8*& base,
                      size_t& step) {
    // Non-interleaved lists have one buffer per channel, so the step is one sample. A missing
    // buffer or null data returns false, which readers turn into silence and writers skip.
    if (isNonInterleaved(f)) {
        if (c >= list->mNumberBuffers || list->mBuffers[c].mData == nullptr) return false;
        base = static_cast<const UInt8*>(list->mBuffers[c].mData);
        step = wordSize(f);
        return true;
    }
    if (list->mNumberBuffers == 0 || list->mBuffers[0].mData == nullptr || c >= f.mChannelsPerFrame) return false;
    // Interleaved channels share buffer 0: in 16-bit stereo, channel 1 starts at byte 2 and the
    // step is 4 bytes.
    base = static_cast<const UInt8*>(list->mBuffers[0].mData) + size_t(c) * wordSize(f);
    step = f.mBytesPerFrame;
    return true;
}

}  // namespace

// Accepts packed little-endian PCM of 32-bit float or signed 16 or 32-bit integers, with 1 to
// kMaxChannels channels. The rate test is negated so that NaN is refused too.
bool isSupportedFormat(const AudioStreamBasicDescription& f) {
    if (f.mFormatID != kAudioFormatLinearPCM || f.mFramesPerPacket != 1 || f.mChannelsPerFrame == 0 ||
        f.mChannelsPerFrame > kMaxChannels || !(f.mSampleRate > 0) || (f.mFormatFlags & kAudioFormatFlagIsBigEndian))
        return false;
    const bool isFloat = (f.mFormatFlags & kAudioFormatFlagIsFloat) != 0;
    const bool isInt = (f.mFormatFlags & kAudioFormatFlagIsSignedInteger) != 0;
    // Exactly one of the float and signed-integer flags must be set; both or neither is refused.
    if (isFloat == isInt) return false;
    if (isFloat ? f.mBitsPerChannel != 32 : (f.mBitsPerChannel != 16 && f.mBitsPerChannel != 32)) return false;
    // In a non-interleaved format the byte counts describe one channel's buffer: 16-bit stereo has
    // 2 bytes per frame there and 4 when interleaved. Padded samples fail this test.
    const UInt32 perFrame = isNonInterleaved(f) ? f.mBitsPerChannel / 8 : f.mBitsPerChannel / 8 * f.mChannelsPerFrame;
    return f.mBytesPerFrame == perFrame && f.mBytesPerPacket == perFrame;
}

AudioStreamBasicDescription canonicalFormat(Float64 sampleRate, UInt32 channels, bool interleaved) {
    AudioStreamBasicDescription f{};
    f.mSampleRate = sampleRate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kAudioFormatFlagsNativeFloatPacked | (interleaved ? AudioFormatFlags(0) : AudioFormatFlags(kAudioFormatFlagIsNonInterleaved));
    f.mFramesPerPacket = 1;
    f.mChannelsPerFrame = channels;
    f.mBitsPerChannel = 32;
    // Follows the same rule as isSupportedFormat: stereo has 8 bytes per frame interleaved and 4
    // otherwise.
    f.mBytesPerFrame = f.mBytesPerPacket = interleaved ? 4 * channels : 4;
    return f;
}

// The packet fields are not compared; for supported formats they follow from the others. Flags
// must match bit for bit.
bool sameFormat(const AudioStreamBasicDescription& a, const AudioStreamBasicDescription& b) {
    return a.mSampleRate == b.mSampleRate && a.mFormatID == b.mFormatID && a.mFormatFlags == b.mFormatFlags &&
           a.mBytesPerFrame == b.mBytesPerFrame && a.mChannelsPerFrame == b.mChannelsPerFrame &&
           a.mBitsPerChannel == b.mBitsPerChannel;
}

// All channels lie in one block, one after another: with 512 frames, channel 1 starts at sample
// 512. The plane pointers lead into mStorage, so they are set again after it is resized, and
// pointers handed out earlier no longer hold.
void PlanarBuffer::allocate(UInt32 channels, UInt32 frames) {
    mStorage.assign(size_t(channels) * frames, 0.0f);
    mPlanes.resize(channels);
    for (UInt32 c = 0; c < channels; ++c) mPlanes[c] = mStorage.data() + size_t(c) * frames;
    mFrames = frames;
}

void PlanarBuffer::clear(UInt32 frames) {
    // Limited to the allocated frames, as a larger count would run into the next plane or past the
    // block.
    for (float* p : mPlanes) std::fill(p, p + std::min(frames, mFrames), 0.0f);
}

// Allocates the samples and a matching AudioBufferList, whose buffers point into mStorage. A
// non-interleaved format gets one single-channel buffer per channel, any other format one buffer
// for all channels.
void PcmBuffer::allocate(const AudioStreamBasicDescription& format, UInt32 maxFrames) {
    mFormat = format;
    mFrames = maxFrames;
    const UInt32 buffers = isNonInterleaved(format) ? format.mChannelsPerFrame : 1;
    const size_t bytesPerBuffer = size_t(format.mBytesPerFrame) * maxFrames;
    mStorage.assign(bytesPerBuffer * buffers, 0);
    // AudioBufferList is declared with one buffer but used with as many as needed, so its size is
    // worked out from the offset of mBuffers.
    mListStorage.assign(offsetof(AudioBufferList, mBuffers) + sizeof(AudioBuffer) * std::max<UInt32>(buffers, 1), 0);
    auto* l = reinterpret_cast<AudioBufferList*>(mListStorage.data());
    l->mNumberBuffers = buffers;
    for (UInt32 b = 0; b < buffers; ++b)
        l->mBuffers[b] = {isNonInterleaved(format) ? 1 : format.mChannelsPerFrame, UInt32(bytesPerBuffer),
                          mStorage.data() + bytesPerBuffer * b};
}

// Readies the list for a cycle without allocating. The byte size covers the frames asked for, at
// most those allocated: 512 frames of interleaved float stereo give 4096 bytes. The buffers still
// lie a full allocation apart.
AudioBufferList* PcmBuffer::list(UInt32 frames) {
    auto* l = reinterpret_cast<AudioBufferList*>(mListStorage.data());
    if (l == nullptr) return nullptr;
    const UInt32 bytes = mFormat.mBytesPerFrame * std::min(frames, mFrames);
    const size_t bytesPerBuffer = size_t(mFormat.mBytesPerFrame) * mFrames;
    for (UInt32 b = 0; b < l->mNumberBuffers; ++b) {
        l->mBuffers[b].mDataByteSize = bytes;
        l->mBuffers[b].mData = mStorage.data() + bytesPerBuffer * b;  // a callee may have redirected it
    }
    return l;
}

// Fills planeCount planes, each with room for the given frames. The list's byte sizes are not
// consulted, so its buffers must hold that many frames.
void readPlanar(const AudioStreamBasicDescription& format, const AudioBufferList* list, UInt32 frames,
                float* const* planes, UInt32 planeCount) {
    const Sample k = sampleKind(format);
    const UInt32 sourceChannels = format.mChannelsPerFrame;
    for (UInt32 c = 0; c < planeCount; ++c) {
        float* out = planes[c];
        // Mono goes to each plane; otherwise planes and channels match by number, and planes
        // beyond the last channel are filled with zeros.
        const UInt32 sc = sourceChannels == 1 ? 0 : c;
        const UInt8* base = nullptr;
        size_t step = 0;
        if (sc >= sourceChannels || !channelAt(format, list, sc, base, step)) {
            std::fill(out, out + frames, 0.0f);
            continue;
        }
        // Float samples four bytes apart lie side by side, as in non-interleaved or mono data, so
        // the channel can be copied whole.
        if (k == Sample::Float32 && step == 4) {
            std::memcpy(out, base, size_t(frames) * 4);
            continue;
        }
        for (UInt32 f = 0; f < frames; ++f) out[f] = load(base + f * step, k);
    }
}

void writePlanar(const float* const* planes, UInt32 planeCount, const AudioStreamBasicDescription& format,
                 AudioBufferList* list, UInt32 frames) {
    const Sample k = sampleKind(format);
    for (UInt32 c = 0; c < format.mChannelsPerFrame; ++c) {
        const UInt8* cbase = nullptr;
        size_t step = 0;
        if (!channelAt(format, list, c, cbase, step)) continue;
        // channelAt serves readers too and returns a const pointer; the list passed here is
        // writable, so the const can be removed.
        auto* base = const_cast<UInt8*>(cbase);
        const UInt32 pc = planeCount == 1 ? 0 : c;
        // Channels without a plane are written as zeros, so nothing old in the caller's buffer is
        // heard.
        if (pc >= planeCount || planeCount == 0) {
            for (UInt32 f = 0; f < frames; ++f) store(base + f * step, k, 0.0f);
            continue;
        }
        if (k == Sample::Float32 && step == 4) {
            std::memcpy(base, planes[pc], size_t(frames) * 4);
            continue;
        }
        for (UInt32 f = 0; f < frames; ++f) store(base + f * step, k, planes[pc][f]);
    }
    // Bytes per frame already count per buffer, so one formula suits both layouts. Buffers skipped
    // for want of data get the size too.
    const UInt32 bytes = format.mBytesPerFrame * frames;
    for (UInt32 b = 0; b < list->mNumberBuffers; ++b) list->mBuffers[b].mDataByteSize = bytes;
}

// Like readPlanar, but into one block with the channels side by side: channel 1 of frame 3 in
// stereo goes to index 7.
void readInterleaved(const AudioStreamBasicDescription& format, const AudioBufferList* list, UInt32 frames,
                     float* interleaved, UInt32 channels) {
    const Sample k = sampleKind(format);
    const UInt32 sourceChannels = format.mChannelsPerFrame;
    for (UInt32 c = 0; c < channels; ++c) {
        const UInt32 sc = sourceChannels == 1 ? 0 : c;
        const UInt8* base = nullptr;
        size_t step = 0;
        if (sc >= sourceChannels || !channelAt(format, list, sc, base, step)) {
            for (UInt32 f = 0; f < frames; ++f) interleaved[size_t(f) * channels + c] = 0.0f;
            continue;
        }
        for (UInt32 f = 0; f < frames; ++f) interleaved[size_t(f) * channels + c] = load(base + f * step, k);
    }
}

// Like writePlanar, but from interleaved float: one source channel goes to each channel of the
// format, and channels beyond the source become zeros.
void writeInterleaved(const float* interleaved, UInt32 channels, const AudioStreamBasicDescription& format,
                      AudioBufferList* list, UInt32 frames) {
    const Sample k = sampleKind(format);
    for (UInt32 c = 0; c < format.mChannelsPerFrame; ++c) {
        const UInt8* cbase = nullptr;
        size_t step = 0;
        if (!channelAt(format, list, c, cbase, step)) continue;
        auto* base = const_cast<UInt8*>(cbase);
        const UInt32 sc = channels == 1 ? 0 : c;
        for (UInt32 f = 0; f < frames; ++f)
            store(base + f * step, k, sc < channels ? interleaved[size_t(f) * channels + sc] : 0.0f);
    }
    const UInt32 bytes = format.mBytesPerFrame * frames;
    for (UInt32 b = 0; b < list->mNumberBuffers; ++b) list->mBuffers[b].mDataByteSize = bytes;
}

// Zero bytes mean 0 in each supported sample type, so the buffers are cleared without looking at
// the type. A buffer with null data is not written, but its size is still set.
void silence(const AudioStreamBasicDescription& format, AudioBufferList* list, UInt32 frames) {
    const size_t bytes = size_t(format.mBytesPerFrame) * frames;
    for (UInt32 b = 0; b < list->mNumberBuffers; ++b) {
        if (list->mBuffers[b].mData) std::memset(list->mBuffers[b].mData, 0, bytes);
        list->mBuffers[b].mDataByteSize = UInt32(bytes);
    }
}

}  // namespace AudioToolboxInternal
