/*
 * Keeps each channel's audio in a block of memory used as a ring, where a frame's place follows
 * from its sample time modulo the capacity. Store shrinks or restarts the published time range if
 * needed, zeroes a gap, copies the new frames and then publishes their end. Fetch takes a snapshot
 * of that range, copies the part that overlaps the request and takes a second snapshot to see
 * whether the writer has moved on. The two sides share the sample memory and a queue of 32 range
 * slots.
 */
#include "audio-toolbox/CARingBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
// The ring's memory is shared by the writer and the reader without a lock: it is read and written
// in relaxed atomic words (plain moves on this machine), so a reader that races the writer gets
// old or new words, never undefined behaviour; the time bounds tell it which to trust.
void toRing(UInt8* ring, const UInt8* src, size_t bytes) {
    // ORing the address with the length tests both for a multiple of 4 at once: 3 frames of 2
    // bytes are 6 bytes, so the byte loop runs. The source is not tested, so its words are read
    // with memcpy, which needs no alignment.
    if (((uintptr_t(ring) | bytes) & 3) == 0) {
        auto* words = reinterpret_cast<uint32_t*>(ring);
        for (size_t i = 0; i < bytes / 4; ++i) {
            uint32_t w;
            std::memcpy(&w, src + 4 * i, 4);
            __atomic_store_n(words + i, w, __ATOMIC_RELAXED);
        }
        return;
    }
    for (size_t i = 0; i < bytes; ++i) __atomic_store_n(ring + i, src[i], __ATOMIC_RELAXED);
}

void fromRing(UInt8* dst, const UInt8* ring, size_t bytes) {
    if (((uintptr_t(ring) | bytes) & 3) == 0) {
        const auto* words = reinterpret_cast<const uint32_t*>(ring);
        for (size_t i = 0; i < bytes / 4; ++i) {
            const uint32_t w = __atomic_load_n(words + i, __ATOMIC_RELAXED);
            std::memcpy(dst + 4 * i, &w, 4);
        }
        return;
    }
    for (size_t i = 0; i < bytes; ++i) dst[i] = __atomic_load_n(ring + i, __ATOMIC_RELAXED);
}

void zeroRing(UInt8* ring, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) __atomic_store_n(ring + i, UInt8(0), __ATOMIC_RELAXED);
}

UInt32 nextPowerOfTwo(UInt32 n) {
    // Rounds up: 1000 gives 1024, and 1024 stays. The bound at 2^31 ends the loop, since one more
    // shift would make p zero and keep it below n forever.
    UInt32 p = 1;
    while (p < n && p < (1u << 31)) p <<= 1;
    return p;
}
}  // namespace

CARingBuffer::CARingBuffer() = default;

CARingBuffer::~CARingBuffer() { Deallocate(); }

void CARingBuffer::Allocate(int nChannels, UInt32 bytesPerFrame, UInt32 capacityFrames) {
    Deallocate();
    if (nChannels <= 0 || bytesPerFrame == 0 || capacityFrames == 0) return;
    mNumberChannels = nChannels;
    mBytesPerFrame = bytesPerFrame;
    mCapacityFrames = nextPowerOfTwo(capacityFrames);
    // With a power of two a mask replaces the modulo: at capacity 1024, frame 1500 lands at 476
    // and frame -1 at 1023, so negative sample times work too.
    mCapacityFramesMask = mCapacityFrames - 1;
    mCapacityBytes = size_t(mCapacityFrames) * bytesPerFrame;
    mBuffers = new UInt8*[size_t(nChannels)];
    for (int c = 0; c < nChannels; ++c) mBuffers[c] = static_cast<UInt8*>(std::calloc(mCapacityBytes, 1));
    // Counter 0 in slot 0 agrees with pointer 0, so GetTimeBounds gives the empty range [0, 0)
    // before the first Store.
    for (auto& b : mTimeBoundsQueue) {
        b.start.store(0);
        b.end.store(0);
        b.updateCounter.store(0);
    }
    mTimeBoundsQueuePtr.store(0);
}

void CARingBuffer::Deallocate() {
    if (mBuffers) {
        for (int c = 0; c < mNumberChannels; ++c) std::free(mBuffers[c]);
        delete[] mBuffers;
        mBuffers = nullptr;
    }
    mNumberChannels = 0;
    mCapacityFrames = mCapacityFramesMask = mBytesPerFrame = 0;
    mCapacityBytes = 0;
}

void CARingBuffer::SetTimeBounds(CARingBufferSampleTime start, CARingBufferSampleTime end) {
    // Store is the only caller, so the writer reads back its own last value and relaxed order is
    // enough. The range goes into the next slot, which leaves the current one intact for a reader;
    // a slot is reused after 32 updates.
    const UInt32 next = mTimeBoundsQueuePtr.load(std::memory_order_relaxed) + 1;
    TimeBounds& b = mTimeBoundsQueue[next % kBoundsQueueSize];
    b.start.store(start, std::memory_order_relaxed);
    b.end.store(end, std::memory_order_relaxed);
    // Release order makes start and end visible no later than the counter; the pointer, stored
    // last, leads readers to a filled slot.
    b.updateCounter.store(next, std::memory_order_release);
    mTimeBoundsQueuePtr.store(next, std::memory_order_release);
}

// StartTime and EndTime serve Store, on the thread that wrote the values. They check no counter,
// so a reader needs GetTimeBounds.
CARingBufferSampleTime CARingBuffer::StartTime() const {
    return mTimeBoundsQueue[mTimeBoundsQueuePtr.load(std::memory_order_relaxed) % kBoundsQueueSize].start.load(
        std::memory_order_relaxed);
}

CARingBufferSampleTime CARingBuffer::EndTime() const {
    return mTimeBoundsQueue[mTimeBoundsQueuePtr.load(std::memory_order_relaxed) % kBoundsQueueSize].end.load(
        std::memory_order_relaxed);
}

CARingBufferError CARingBuffer::GetTimeBounds(CARingBufferSampleTime& startTime, CARingBufferSampleTime& endTime) {
    // A snapshot is consistent when its slot still carries the counter that named it.
    for (int tries = 0; tries < 8; ++tries) {
        // Each try loads the pointer afresh and so moves on to a newer slot. After eight failures
        // the reader gives up rather than wait for the writer, and the two outputs must not be
        // used.
        const UInt32 current = mTimeBoundsQueuePtr.load(std::memory_order_acquire);
        const TimeBounds& b = mTimeBoundsQueue[current % kBoundsQueueSize];
        startTime = b.start.load(std::memory_order_relaxed);
        endTime = b.end.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (b.updateCounter.load(std::memory_order_relaxed) == current) return kCARingBufferError_OK;
    }
    return kCARingBufferError_CPUOverload;
}

void CARingBuffer::StoreRange(const AudioBufferList* abl, size_t srcOffset, CARingBufferSampleTime start, UInt32 frames) {
    // A range that runs past the end of the block is split in two. With 1024 frames of 4 bytes,
    // 100 frames at time 1000 give offset 4000 and 400 bytes: 96 fill the end of the block and 304
    // go to its beginning.
    const size_t offset = FrameOffset(start), bytes = size_t(frames) * mBytesPerFrame;
    const size_t first = std::min(bytes, mCapacityBytes - offset);
    const int n = std::min<int>(mNumberChannels, int(abl->mNumberBuffers));
    for (int c = 0; c < n; ++c) {
        const UInt8* src = static_cast<const UInt8*>(abl->mBuffers[c].mData) + srcOffset;
        toRing(mBuffers[c] + offset, src, first);
        if (bytes > first) toRing(mBuffers[c], src + first, bytes - first);
    }
}

void CARingBuffer::ZeroRange(CARingBufferSampleTime start, UInt32 frames) {
    const size_t offset = FrameOffset(start), bytes = size_t(frames) * mBytesPerFrame;
    const size_t first = std::min(bytes, mCapacityBytes - offset);
    for (int c = 0; c < mNumberChannels; ++c) {
        zeroRing(mBuffers[c] + offset, first);
        if (bytes > first) zeroRing(mBuffers[c], bytes - first);
    }
}

CARingBufferError CARingBuffer::Store(const AudioBufferList* abl, UInt32 nFrames, CARingBufferSampleTime frameNumber) {
    if (nFrames == 0) return kCARingBufferError_OK;
    if (mBuffers == nullptr || abl == nullptr || nFrames > mCapacityFrames) return kCARingBufferError_TooMuch;
    const CARingBufferSampleTime startWrite = frameNumber, endWrite = frameNumber + nFrames;
    const CARingBufferSampleTime curStart = StartTime(), curEnd = EndTime();
    if (startWrite < curEnd || curStart == curEnd) {
        // Going back in time drops what was buffered; an empty ring starts where it is written.
        SetTimeBounds(startWrite, startWrite);
    } else if (endWrite - curStart > CARingBufferSampleTime(mCapacityFrames)) {
        // The frames about to be overwritten leave the range first, so a reader never takes them.
        const CARingBufferSampleTime newStart = endWrite - mCapacityFrames;
        // At capacity 1024 with [0, 1000) buffered, 100 frames at 1000 end at 1100, so the range
        // becomes [76, 1000) here and [76, 1100) after the copy. When nothing old remains, max
        // keeps the range empty rather than reversed.
        SetTimeBounds(newStart, std::max(newStart, curEnd));
    }
    // The new start must be visible before any frame behind it is overwritten.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const CARingBufferSampleTime end = EndTime();
    if (startWrite > end) {
        // Zero the gap (at most the capacity) between the old end and the new frames.
        const CARingBufferSampleTime gapStart = std::max(end, endWrite - CARingBufferSampleTime(mCapacityFrames));
        // With [0, 512) buffered at capacity 1024, 256 frames at 5000 first move the range to
        // [4232, 4232). The gap is then 768 frames, which fill the ring exactly together with the
        // new 256.
        if (startWrite > gapStart) ZeroRange(gapStart, UInt32(startWrite - gapStart));
    }
    StoreRange(abl, 0, startWrite, nFrames);
    // The end moves last, so the published range takes in the new frames only once they are
    // written.
    SetTimeBounds(StartTime(), endWrite);
    return kCARingBufferError_OK;
}

void CARingBuffer::FetchRange(AudioBufferList* abl, size_t dstOffset, CARingBufferSampleTime start, UInt32 frames) {
    const size_t offset = FrameOffset(start), bytes = size_t(frames) * mBytesPerFrame;
    const size_t first = std::min(bytes, mCapacityBytes - offset);
    const int n = std::min<int>(mNumberChannels, int(abl->mNumberBuffers));
    for (int c = 0; c < n; ++c) {
        UInt8* dst = static_cast<UInt8*>(abl->mBuffers[c].mData) + dstOffset;
        fromRing(dst, mBuffers[c] + offset, first);
        if (bytes > first) fromRing(dst + first, mBuffers[c], bytes - first);
    }
}

CARingBufferError CARingBuffer::Fetch(AudioBufferList* abl, UInt32 nFrames, CARingBufferSampleTime frameNumber) {
    if (nFrames == 0) return kCARingBufferError_OK;
    if (mBuffers == nullptr || abl == nullptr) return kCARingBufferError_CPUOverload;
    CARingBufferSampleTime begin = 0, end = 0;
    if (GetTimeBounds(begin, end) != kCARingBufferError_OK) return kCARingBufferError_CPUOverload;
    const CARingBufferSampleTime startRead = frameNumber, endRead = frameNumber + nFrames;
    if (endRead <= begin) return kCARingBufferFetch_EndsBeforeStart;
    if (startRead >= end) return kCARingBufferFetch_StartsAfterEnd;

    // With [100, 600) buffered, a fetch of 100 frames at 50 copies 100 to 150, puts 50 frames of
    // zeros at the head and none at the tail, and returns StartsEarly.
    const CARingBufferSampleTime from = std::max(startRead, begin), to = std::min(endRead, end);
    const size_t byteSize = size_t(nFrames) * mBytesPerFrame;
    const size_t headBytes = size_t(from - startRead) * mBytesPerFrame;
    const size_t tailBytes = size_t(endRead - to) * mBytesPerFrame;
    for (UInt32 i = 0; i < abl->mNumberBuffers; ++i) {
        auto* dst = static_cast<UInt8*>(abl->mBuffers[i].mData);
        if (dst == nullptr) continue;
        if (headBytes) std::memset(dst, 0, headBytes);
        if (tailBytes) std::memset(dst + byteSize - tailBytes, 0, tailBytes);
        abl->mBuffers[i].mDataByteSize = UInt32(byteSize);
    }
    FetchWindowForTest();
    FetchRange(abl, headBytes, from, UInt32(to - from));

    // The writer may have moved the range past what was copied meanwhile.
    std::atomic_thread_fence(std::memory_order_acquire);
    CARingBufferSampleTime begin2 = 0, end2 = 0;
    // A start that has passed from means that the first frames copied may already have been
    // overwritten by newer ones. The whole output is then zeroed, not just the doubtful part.
    if (GetTimeBounds(begin2, end2) != kCARingBufferError_OK || begin2 > from) {
        for (UInt32 i = 0; i < abl->mNumberBuffers; ++i)
            if (abl->mBuffers[i].mData) std::memset(abl->mBuffers[i].mData, 0, byteSize);
        return kCARingBufferError_CPUOverload;
    }
    const bool early = startRead < begin, late = endRead > end;
    if (early && late) return kCARingBufferFetch_Overlaps;
    if (early) return kCARingBufferFetch_StartsEarly;
    if (late) return kCARingBufferFetch_EndsLate;
    return kCARingBufferError_OK;
}
