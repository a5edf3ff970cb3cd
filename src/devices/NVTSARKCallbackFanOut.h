// The callbacks of one application-audio source and the IO side's delivery to them. The GUI
// thread edits a master list under a mutex and publishes an immutable copy; the IO side reads
// the published copy through a hazard pointer, so it never waits and never allocates. Remove
// returns only once the IO side can no longer call what it removed.
// Threads: Add, Remove, Count and destruction on the GUI thread; Deliver on one IO thread at a
// time. A callback must not add or remove callbacks.
#pragma once

#include "devices/NVTSARKAudioSource.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class NVTSARKCallbackFanOut {
public:
    enum class Delivery { Delivered, NoCallbacks, NoChannels };

    NVTSARKCallbackFanOut() = default;
    ~NVTSARKCallbackFanOut();  // the IO side must have stopped
    NVTSARKCallbackFanOut(const NVTSARKCallbackFanOut&) = delete;
    NVTSARKCallbackFanOut& operator=(const NVTSARKCallbackFanOut&) = delete;

    // False when the (context, mixer identifier) pair is registered already or the callback is null.
    bool Add(ARKAudioReceivedCallback callback, void* context, const std::string& mixerID);
    // Removes every entry of the context; answers how many.
    unsigned Remove(void* context);
    unsigned Count(const std::string& mixerID);

    // Splits frames of interleaved samples (channels per frame) into the two mono float
    // buffers of `out`, which hold `capacity` frames each, and calls every callback once per
    // piece of at most `capacity` frames. Each buffer's mDataByteSize is set to its piece.
    Delivery Deliver(AudioBufferList* out, uint32_t capacity, const float* samples, uint32_t frames,
                     uint32_t channels, double sampleRate, int64_t cycleValue);

private:
    struct Entry {
        ARKAudioReceivedCallback callback;
        void* context;
        std::string mixerID;
    };
    using List = std::vector<Entry>;
    void Publish();

    std::mutex mMutex;
    List mEntries;
    std::atomic<const List*> mPublished{nullptr};
    std::atomic<const List*> mReading{nullptr};
};
