// Captured application audio on its way from the capture thread to a graph's render thread:
// the writer appends, the reader follows one render cycle behind, keeping the delay at most
// 200 ms (or two writer's blocks and two fetches, when that is more) by jumping forward and
// rendering silence when too little is buffered. Unread frames
// are overwritten; the buffer knows no time stamps. A reader whose frames the writer has come
// round to (overwritten already, or within reach of a store running now) jumps to the newest
// frames instead of reading where the writer writes.
//
// One writer and one reader, neither of which ever waits: each side owns a 64-bit count of the
// frames it has passed and publishes it (release, read with acquire). Positions and laps follow
// from the counts: a count c > 0 stands at position ((c - 1) mod capacity) + 1 on lap
// (c - 1) / capacity, so a store ending at the capacity leaves the position there.
//
// Threads: Store on the capture thread, Fetch and AlignReadOffset on the render thread (or
// under the caller's lock), the rest anywhere. Store and Fetch neither allocate, lock nor log
// (underruns and skips are counted instead).
// The buffer-list helpers allocate: never on an audio thread's steady path.
#pragma once

#include "core-audio/CoreAudioTypes.h"

#include <atomic>
#include <cstdint>
#include <string>

class NVTSSimpleRingBuffer {
public:
    NVTSSimpleRingBuffer(const AudioStreamBasicDescription& format, uint64_t capacityFrames, std::string mixerID,
                         std::string inputID);
    ~NVTSSimpleRingBuffer();
    NVTSSimpleRingBuffer(const NVTSSimpleRingBuffer&) = delete;
    NVTSSimpleRingBuffer& operator=(const NVTSSimpleRingBuffer&) = delete;

    void Store(const AudioBufferList* source, uint64_t frames);
    // The next frames, or silence (position kept) when fewer are buffered.
    void Fetch(AudioBufferList* destination, uint64_t frames);
    // Places the read position that many frames behind the write position.
    void AlignReadOffset(uint64_t frames);
    uint64_t RemainingFrames() const;
    uint64_t RemainingAudioInMS() const;

    uint64_t GetWriteOffset() const { return positionOf(mWritten.load(std::memory_order_acquire)); }
    uint64_t GetReadOffset() const { return positionOf(mRead.load(std::memory_order_acquire)); }
    uint64_t GetWriteWarpArounds() const { return lapOf(mWritten.load(std::memory_order_acquire)); }
    uint64_t GetReadWarpArounds() const { return lapOf(mRead.load(std::memory_order_acquire)); }
    uint64_t GetCapacityFrames() const { return mCapacityFrames; }
    const std::string& GetMixerID() const { return mMixerID; }
    const std::string& GetInputID() const { return mInputID; }
    // What the render thread did instead of logging: fetches answered with silence, and frames
    // skipped to keep the delay at most 200 ms. Any thread.
    uint64_t GetSilentFetches() const { return mSilentFetches.load(std::memory_order_relaxed); }
    uint64_t GetSkippedFrames() const { return mSkippedFrames.load(std::memory_order_relaxed); }

    // A new list of zero-filled buffers: one mono buffer per channel for a non-interleaved
    // description, else one buffer holding every channel. Each buffer has frames x bytes per
    // frame bytes (no block when that is not positive). Null when an allocation fails.
    // The caller frees it with FreeAudioBufferList.
    static AudioBufferList* CreateAudioBufferListWithFormat(AudioStreamBasicDescription format, int frames);
    // Frees each buffer's block, then the list. Null: nothing.
    static void FreeAudioBufferList(AudioBufferList* list);
    // Copies frames per channel buffer: destination buffers 0 to 2 take source buffer
    // min(k, last), later ones source buffer k while both have it (a mono source fills both
    // channels of a stereo list). Ranges past a buffer's byte size are cut.
    static void AudioBufferListCopyContentsWithFormat(AudioBufferList* destination, const AudioBufferList* source,
                                                      const AudioStreamBasicDescription& format,
                                                      uint64_t destinationStartFrame, uint64_t sourceStartFrame,
                                                      uint64_t frames);
    static void SilenceAudioBufferWithFormat(AudioBufferList* list, const AudioStreamBasicDescription& format,
                                             uint64_t startFrame, uint64_t frames);

private:
    uint64_t positionOf(int64_t count) const;
    uint64_t lapOf(int64_t count) const;
    uint64_t floorMod(int64_t count) const;

    AudioBufferList* mBufferList;
    AudioStreamBasicDescription mFormat;
    uint64_t mCapacityFrames;
    // Frames stored since construction (writer's) and the read count (reader's; may stand
    // below 0 when the first fetch aligns before enough was stored: those frames are silence).
    std::atomic<int64_t> mWritten{0};
    std::atomic<int64_t> mRead{0};
    // The largest store so far (writer's): how far a store running now may reach.
    std::atomic<int64_t> mLargestStore{0};
    // The last store's size (writer's): the block the writer delivers each cycle now.
    std::atomic<int64_t> mLastStore{0};
    // The largest fetch so far (reader's).
    int64_t mLargestFetch = 0;
    bool mFirstFetchDone = false;
    std::atomic<uint64_t> mSilentFetches{0};
    std::atomic<uint64_t> mSkippedFrames{0};
    std::string mMixerID;
    std::string mInputID;
};
