/*
 * Keeps callback entries in a master list and hands audio blocks to them from another thread that
 * takes no lock. Add and Remove edit the master under the mutex, then Publish swaps in a fresh
 * copy and frees the old one once Deliver is off it. Deliver pins the current copy through
 * mReading, splits the block into two mono buffers and runs the callbacks.
 */
#include "devices/NVTSARKCallbackFanOut.h"

#include <algorithm>
#include <thread>

NVTSARKCallbackFanOut::~NVTSARKCallbackFanOut()
{
    delete mPublished.exchange(nullptr);
}

// The caller holds mMutex, since this copies mEntries.
void NVTSARKCallbackFanOut::Publish()
{
    const List* fresh = new List(mEntries);
    // The swap comes before the wait: a later Deliver finds the fresh copy, so the wait lasts no
    // longer than the delivery in progress.
    const List* old = mPublished.exchange(fresh);
    // The IO side announces the copy it reads; once it has left the old one, nobody can reach it.
    while (old != nullptr && mReading.load() == old)
        std::this_thread::yield();
    delete old;
}

bool NVTSARKCallbackFanOut::Add(ARKAudioReceivedCallback callback, void* context, const std::string& mixerID)
{
    if (!callback)
        return false;
    std::lock_guard<std::mutex> lock(mMutex);
    for (const Entry& entry : mEntries)
        if (entry.context == context && entry.mixerID == mixerID)
            return false;
    mEntries.push_back({callback, context, mixerID});
    Publish();
    return true;
}

unsigned NVTSARKCallbackFanOut::Remove(void* context)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto end =
        std::remove_if(mEntries.begin(), mEntries.end(), [context](const Entry& entry) { return entry.context == context; });
    const unsigned removed = unsigned(mEntries.end() - end);
    if (removed == 0)
        return 0;
    mEntries.erase(end, mEntries.end());
    Publish();
    return removed;
}

unsigned NVTSARKCallbackFanOut::Count(const std::string& mixerID)
{
    std::lock_guard<std::mutex> lock(mMutex);
    return unsigned(std::count_if(mEntries.begin(), mEntries.end(),
                                  [&mixerID](const Entry& entry) { return entry.mixerID == mixerID; }));
}

NVTSARKCallbackFanOut::Delivery NVTSARKCallbackFanOut::Deliver(AudioBufferList* out, uint32_t capacity,
                                                               const float* samples, uint32_t frames, uint32_t channels,
                                                               double sampleRate, int64_t cycleValue)
{
    const List* list;
    // Checking again after the announcement closes the gap between load and store: had Publish
    // swapped in between, the list could already be freed, so the loop takes the new one before
    // touching an entry.
    do {
        list = mPublished.load();
        mReading.store(list);
    } while (mPublished.load() != list);
    // Clears the mark on every return path; a mark left behind would keep Publish spinning.
    struct Leave {
        std::atomic<const List*>& reading;
        ~Leave() { reading.store(nullptr); }
    } leave{mReading};

    if (!list || list->empty())
        return Delivery::NoCallbacks;
    if (channels == 0 || !samples || capacity == 0)
        return Delivery::NoChannels;
    float* left = static_cast<float*>(out->mBuffers[0].mData);
    float* right = static_cast<float*>(out->mBuffers[1].mData);
    const uint32_t second = channels > 1 ? 1 : 0;  // mono fills both sides
    // With 20000 frames and a capacity of 8192 the pieces are 8192, 8192 and 3616 frames, all with
    // the same cycleValue. Zero frames call nothing and still give Delivered.
    for (uint32_t offset = 0; offset < frames;) {
        const uint32_t n = std::min(capacity, frames - offset);
        const float* in = samples + size_t(offset) * channels;
        for (uint32_t i = 0; i < n; ++i, in += channels) {
            left[i] = in[0];
            right[i] = in[second];
        }
        out->mBuffers[0].mDataByteSize = n * sizeof(float);
        out->mBuffers[1].mDataByteSize = n * sizeof(float);
        for (const Entry& entry : *list)
            entry.callback(out, n, sampleRate, cycleValue, entry.context);
        offset += n;
    }
    return Delivery::Delivered;
}
