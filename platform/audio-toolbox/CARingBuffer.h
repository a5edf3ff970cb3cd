#pragma once
// A ring of audio frames addressed by sample time, for one writer thread and one reader thread
// without a lock: the writer publishes the buffered time range through a small queue of
// snapshots, which the reader checks before and after it copies.
//
// Threads: Allocate and Deallocate on a thread that neither stores nor fetches at the time;
// Store on the one writer; Fetch on the one reader; GetTimeBounds on either. Store and Fetch
// never allocate, block or log.

#include "core-audio/CoreAudioTypes.h"

#include <atomic>
#include <cstdint>

typedef SInt64 CARingBufferSampleTime;
typedef SInt32 CARingBufferError;

enum : CARingBufferError {
    kCARingBufferError_OK = 0,
    kCARingBufferError_TooMuch = 3,      // Store: more frames than the capacity
    kCARingBufferError_CPUOverload = 4,  // Fetch: no consistent view of the buffered range
};

// Fetch results besides OK (0) and CPUOverload (4), for the range [start, start + frames) against
// the buffered range [begin, end): frames the ring cannot serve are zeroed, except for -2 and 2,
// which leave the buffers untouched.
enum : CARingBufferError {
    kCARingBufferFetch_EndsBeforeStart = -2,  // the whole range lies before begin
    kCARingBufferFetch_StartsEarly = -1,      // starts before begin, ends inside
    kCARingBufferFetch_EndsLate = 1,          // starts inside, runs past end
    kCARingBufferFetch_StartsAfterEnd = 2,    // the whole range lies at or after end
    kCARingBufferFetch_Overlaps = 3,          // starts before begin and runs past end
};

class CARingBuffer {
public:
    CARingBuffer();
    virtual ~CARingBuffer();
    CARingBuffer(const CARingBuffer&) = delete;
    CARingBuffer& operator=(const CARingBuffer&) = delete;

    // One buffer per channel of bytesPerFrame bytes a frame; the capacity is rounded up to a
    // power of two. The buffered range starts empty at 0.
    void Allocate(int nChannels, UInt32 bytesPerFrame, UInt32 capacityFrames);
    void Deallocate();

    // Writes frames at sample time frameNumber (the list has one buffer per channel). Storing
    // before the buffered end starts the range anew there; a gap after the end is zeroed.
    CARingBufferError Store(const AudioBufferList* abl, UInt32 nFrames, CARingBufferSampleTime frameNumber);
    CARingBufferError Fetch(AudioBufferList* abl, UInt32 nFrames, CARingBufferSampleTime frameNumber);
    CARingBufferError GetTimeBounds(CARingBufferSampleTime& startTime, CARingBufferSampleTime& endTime);

    UInt32 CapacityFrames() const { return mCapacityFrames; }

protected:
    // Called by Fetch between reading the bounds and copying (a writer may store meanwhile).
    virtual void FetchWindowForTest() {}

private:
    struct TimeBounds {
        std::atomic<CARingBufferSampleTime> start{0};
        std::atomic<CARingBufferSampleTime> end{0};
        std::atomic<UInt32> updateCounter{0};
    };
    static constexpr UInt32 kBoundsQueueSize = 32;

    void SetTimeBounds(CARingBufferSampleTime start, CARingBufferSampleTime end);
    CARingBufferSampleTime StartTime() const;
    CARingBufferSampleTime EndTime() const;
    size_t FrameOffset(CARingBufferSampleTime frame) const { return size_t(frame & mCapacityFramesMask) * mBytesPerFrame; }
    void StoreRange(const AudioBufferList* abl, size_t srcOffset, CARingBufferSampleTime start, UInt32 frames);
    void ZeroRange(CARingBufferSampleTime start, UInt32 frames);
    void FetchRange(AudioBufferList* abl, size_t dstOffset, CARingBufferSampleTime start, UInt32 frames);

    UInt8** mBuffers = nullptr;
    int mNumberChannels = 0;
    UInt32 mBytesPerFrame = 0;
    UInt32 mCapacityFrames = 0;
    UInt32 mCapacityFramesMask = 0;
    size_t mCapacityBytes = 0;
    TimeBounds mTimeBoundsQueue[kBoundsQueueSize];
    std::atomic<UInt32> mTimeBoundsQueuePtr{0};
};
