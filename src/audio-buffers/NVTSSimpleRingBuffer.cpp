/*
 * Moves audio between two threads through a fixed block of frames, addressed by two ever-growing
 * frame counts taken modulo the capacity. Store copies a block in and then publishes the written
 * count; Fetch reads that count, decides whether to continue, jump forward or give silence, copies
 * out and publishes its own count. Both split a copy that crosses the end of the ring and share
 * one bounds-checked copy helper. The writer never looks at the read count, so it is the reader
 * that must notice when it has been overtaken.
 */
#include "audio-buffers/NVTSSimpleRingBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
constexpr int64_t kMaxDelayMS = 200;

AudioBufferList* allocateList(UInt32 buffers)
{
    // The list ends in a variable-length array. Room for at least one element is allocated even
    // for zero buffers. The zero fill leaves unfilled data pointers null, so a half-built list can
    // be freed.
    const size_t bytes = offsetof(AudioBufferList, mBuffers) + sizeof(AudioBuffer) * std::max<UInt32>(buffers, 1);
    auto* list = static_cast<AudioBufferList*>(std::calloc(1, bytes));
    if (list) list->mNumberBuffers = buffers;
    return list;
}

uint64_t bufferFrames(const AudioBuffer& buffer, UInt32 bytesPerFrame)
{
    // Rounds down to whole frames. A frame size of 0 gives 0 frames, which makes the copy and
    // silence helpers skip the buffer instead of dividing by zero.
    return bytesPerFrame ? buffer.mDataByteSize / bytesPerFrame : 0;
}
}  // namespace

AudioBufferList* NVTSSimpleRingBuffer::CreateAudioBufferListWithFormat(AudioStreamBasicDescription format, int frames)
{
    const bool nonInterleaved = (format.mFormatFlags & kAudioFormatFlagIsNonInterleaved) != 0;
    const UInt32 buffers = nonInterleaved ? format.mChannelsPerFrame : 1;
    AudioBufferList* list = allocateList(buffers);
    if (!list) return nullptr;
    // Multiplied in 64 bits so that a large product is seen by the check below instead of
    // wrapping; a negative frame count ends up in the no-block case.
    const int64_t bytes = static_cast<int64_t>(frames) * static_cast<int64_t>(format.mBytesPerFrame);
    for (UInt32 i = 0; i < buffers; ++i) {
        AudioBuffer& buffer = list->mBuffers[i];
        buffer.mNumberChannels = nonInterleaved ? 1 : format.mChannelsPerFrame;
        if (bytes <= 0) continue;
        // The block is assigned inside the condition. On failure, the free call releases the
        // earlier blocks and meets null in the rest.
        if (bytes > UINT32_MAX || !(buffer.mData = std::calloc(1, static_cast<size_t>(bytes)))) {
            FreeAudioBufferList(list);
            return nullptr;
        }
        buffer.mDataByteSize = static_cast<UInt32>(bytes);
    }
    return list;
}

void NVTSSimpleRingBuffer::FreeAudioBufferList(AudioBufferList* list)
{
    if (!list) return;
    for (UInt32 i = 0; i < list->mNumberBuffers; ++i) std::free(list->mBuffers[i].mData);
    std::free(list);
}

void NVTSSimpleRingBuffer::AudioBufferListCopyContentsWithFormat(AudioBufferList* destination,
                                                                 const AudioBufferList* source,
                                                                 const AudioStreamBasicDescription& format,
                                                                 uint64_t destinationStartFrame,
                                                                 uint64_t sourceStartFrame, uint64_t frames)
{
    if (!destination || !source || source->mNumberBuffers == 0 || frames == 0) return;
    const UInt32 bytesPerFrame = format.mBytesPerFrame;
    for (UInt32 k = 0; k < destination->mNumberBuffers; ++k) {
        UInt32 from = k;
        // With 2 source and 5 destination buffers, destinations 0, 1 and 2 take sources 0, 1 and
        // 1; the loop then ends at 3, leaving 3 and 4 as they were.
        if (k < 3) from = std::min(k, source->mNumberBuffers - 1);
        else if (k >= source->mNumberBuffers) break;
        AudioBuffer& to = destination->mBuffers[k];
        const AudioBuffer& in = source->mBuffers[from];
        if (!to.mData || !in.mData) continue;
        const uint64_t toFrames = bufferFrames(to, bytesPerFrame);
        const uint64_t inFrames = bufferFrames(in, bytesPerFrame);
        // Must come before the subtractions below, which are unsigned and would wrap to huge
        // lengths.
        if (destinationStartFrame >= toFrames || sourceStartFrame >= inFrames) continue;
        const uint64_t n = std::min({frames, toFrames - destinationStartFrame, inFrames - sourceStartFrame});
        std::memcpy(static_cast<char*>(to.mData) + destinationStartFrame * bytesPerFrame,
                    static_cast<const char*>(in.mData) + sourceStartFrame * bytesPerFrame, n * bytesPerFrame);
    }
}

void NVTSSimpleRingBuffer::SilenceAudioBufferWithFormat(AudioBufferList* list,
                                                        const AudioStreamBasicDescription& format,
                                                        uint64_t startFrame, uint64_t frames)
{
    if (!list) return;
    for (UInt32 k = 0; k < list->mNumberBuffers; ++k) {
        AudioBuffer& buffer = list->mBuffers[k];
        const uint64_t available = bufferFrames(buffer, format.mBytesPerFrame);
        if (!buffer.mData || startFrame >= available) continue;
        const uint64_t n = std::min(frames, available - startFrame);
        std::memset(static_cast<char*>(buffer.mData) + startFrame * format.mBytesPerFrame, 0,
                    n * format.mBytesPerFrame);
    }
}

NVTSSimpleRingBuffer::NVTSSimpleRingBuffer(const AudioStreamBasicDescription& format, uint64_t capacityFrames,
                                           std::string mixerID, std::string inputID)
    : mBufferList(nullptr), mFormat(format), mCapacityFrames(capacityFrames), mMixerID(std::move(mixerID)),
      mInputID(std::move(inputID))
{
    // The allocation helper takes an int, hence the upper limit. With no list, Store does nothing
    // and Fetch gives silence, so neither reaches a modulo by a zero capacity.
    if (capacityFrames > 0 && capacityFrames <= static_cast<uint64_t>(INT32_MAX))
        mBufferList = CreateAudioBufferListWithFormat(format, static_cast<int>(capacityFrames));
}

NVTSSimpleRingBuffer::~NVTSSimpleRingBuffer()
{
    FreeAudioBufferList(mBufferList);
}

uint64_t NVTSSimpleRingBuffer::floorMod(int64_t count) const
{
    const int64_t capacity = static_cast<int64_t>(mCapacityFrames);
    // The remainder takes the sign of the count, and the read count can be negative: with capacity
    // 10, -3 gives -3 and is moved to 7. Callers must rule out capacity 0.
    const int64_t r = count % capacity;
    return static_cast<uint64_t>(r < 0 ? r + capacity : r);
}

uint64_t NVTSSimpleRingBuffer::positionOf(int64_t count) const
{
    if (count == 0 || mCapacityFrames == 0) return 0;
    // With capacity 10, count 10 stands at position 10 and count 11 at position 1. Count 0 is
    // handled above, or it would come out as 10.
    return floorMod(count - 1) + 1;
}

uint64_t NVTSSimpleRingBuffer::lapOf(int64_t count) const
{
    if (count <= 0 || mCapacityFrames == 0) return 0;
    // With capacity 10, counts 1 to 10 are on lap 0 and 11 starts lap 1.
    return static_cast<uint64_t>(count - 1) / mCapacityFrames;
}

void NVTSSimpleRingBuffer::Store(const AudioBufferList* source, uint64_t frames)
{
    if (!mBufferList || !source || source->mNumberBuffers == 0) return;
    if (static_cast<int64_t>(frames) > mLargestStore.load(std::memory_order_relaxed))
        mLargestStore.store(static_cast<int64_t>(std::min(frames, mCapacityFrames)), std::memory_order_relaxed);
    mLastStore.store(static_cast<int64_t>(std::min(frames, mCapacityFrames)), std::memory_order_relaxed);
    // Relaxed is enough, since only the writer changes this count.
    int64_t written = mWritten.load(std::memory_order_relaxed);
    uint64_t done = 0;
    while (done < frames) {
        const uint64_t offset = floorMod(written);
        // With capacity 10, written 8 and 5 frames to store, the first chunk is 2 frames at offset
        // 8 and the second 3 frames at offset 0.
        const uint64_t chunk = std::min(frames - done, mCapacityFrames - offset);
        AudioBufferListCopyContentsWithFormat(mBufferList, source, mFormat, offset, done, chunk);
        done += chunk;
        written += static_cast<int64_t>(chunk);
    }
    // Published once, after all the copying: a reader that acquires this count also sees the
    // samples behind it.
    mWritten.store(written, std::memory_order_release);
}

void NVTSSimpleRingBuffer::AlignReadOffset(uint64_t frames)
{
    // May go below zero: 100 frames written and 512 asked for puts the read count at -412, and
    // those slots still hold the initial zeros.
    mRead.store(mWritten.load(std::memory_order_acquire) - static_cast<int64_t>(frames), std::memory_order_release);
}

uint64_t NVTSSimpleRingBuffer::RemainingFrames() const
{
    const int64_t available = mWritten.load(std::memory_order_acquire) - mRead.load(std::memory_order_acquire);
    // 0 therefore means either empty or overtaken by more than the capacity.
    return available < 0 || static_cast<uint64_t>(available) > mCapacityFrames ? 0 : static_cast<uint64_t>(available);
}

uint64_t NVTSSimpleRingBuffer::RemainingAudioInMS() const
{
    // Written as a negation so that a NaN rate is refused as well.
    if (!(mFormat.mSampleRate > 0)) return 0;
    return static_cast<uint64_t>(static_cast<double>(RemainingFrames()) * (1.0 / mFormat.mSampleRate) * 1000.0);
}

void NVTSSimpleRingBuffer::Fetch(AudioBufferList* destination, uint64_t frames)
{
    if (!destination) return;
    if (!mBufferList) {
        SilenceAudioBufferWithFormat(destination, mFormat, 0, frames);
        return;
    }
    // The first fetch always sets its own start, the newest requested frames, so an
    // AlignReadOffset made before it has no lasting effect.
    if (!mFirstFetchDone) {
        AlignReadOffset(frames);
        mFirstFetchDone = true;
    }
    const int64_t written = mWritten.load(std::memory_order_acquire);
    int64_t read = mRead.load(std::memory_order_relaxed);
    const int64_t available = written - read;
    const int64_t requested = static_cast<int64_t>(frames);
    const int64_t capacity = static_cast<int64_t>(mCapacityFrames);
    mLargestFetch = std::max(mLargestFetch, std::min(requested, capacity));
    // A running store may already be overwriting the oldest frames, up to the largest block seen.
    // With capacity 1000, a largest store of 100, 950 available and 100 requested, 950 exceeds
    // 900: the reader skips 850 and takes the newest 100.
    if (available > capacity - mLargestStore.load(std::memory_order_relaxed) && available >= requested &&
        requested <= capacity) {
        // The writer has come round to the read position: those frames are gone or going.
        mSkippedFrames.fetch_add(static_cast<uint64_t>(available - requested), std::memory_order_relaxed);
        read = written - requested;
    } else if (available >= 0 && available <= capacity) {
        if (available < requested) {
            // The whole request becomes silence and the read count stays. With 300 of 512 frames
            // buffered, those 300 are played by a later fetch.
            SilenceAudioBufferWithFormat(destination, mFormat, 0, frames);
            mSilentFetches.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        // Also a lap behind: a reader that stopped while the writer went on (a mix nobody
        // recorded for seconds) would otherwise play seconds-old audio until it caught up with the
        // writer's lap. Two of the writer's current blocks and two fetches are never too much:
        // with cycles longer than 100 ms (quantum 8192) that is what the reader's place between
        // the stores can hold, and skipping it would chop the sound.
        const double ms = static_cast<double>(available) * (1.0 / mFormat.mSampleRate) * 1000.0;
        const int64_t cycleFrames = 2 * (mLastStore.load(std::memory_order_relaxed) + mLargestFetch);
        // At 48 kHz with 512-frame stores and fetches, 10000 waiting frames are 208 ms and more
        // than 2048, so the reader jumps. With 8192-frame blocks, 16384 frames are 341 ms but
        // below 32768, so it stays. The rate is tested first so that an infinite or NaN time is
        // never cast.
        if (mFormat.mSampleRate > 0 && static_cast<int64_t>(ms) > kMaxDelayMS && available > cycleFrames) {
            mSkippedFrames.fetch_add(static_cast<uint64_t>(written - requested - read), std::memory_order_relaxed);
            read = written - requested;
        }
    }
    uint64_t done = 0;
    while (done < frames) {
        // Splits at the end of the ring as Store does, but here the ring is the source and the
        // destination fills from frame 0.
        const uint64_t offset = floorMod(read);
        const uint64_t chunk = std::min(frames - done, mCapacityFrames - offset);
        AudioBufferListCopyContentsWithFormat(destination, mBufferList, mFormat, done, offset, chunk);
        done += chunk;
        read += static_cast<int64_t>(chunk);
    }
    mRead.store(read, std::memory_order_release);
}
