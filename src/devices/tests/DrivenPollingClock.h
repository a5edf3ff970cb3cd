// Stands in for the settings reader's wait between cycles: the polling thread blocks in it
// until the test lets the next cycle run, so tests drive cycles instead of sleeping.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

class DrivenPollingClock {
public:
    // The reader's wait: returns when the test allowed one more cycle, or at once once released.
    void sleep(uint32_t microseconds)
    {
        std::unique_lock<std::mutex> lock(mutex);
        waits.push_back(microseconds);
        const size_t mine = waits.size();
        changed.notify_all();
        changed.wait(lock, [&] { return released || allowed >= mine; });
    }
    // Blocks until the polling thread has finished count cycles (it waits after each).
    void waitForCycles(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return waits.size() >= count; });
    }
    // Lets one more cycle run and returns when it is over.
    void runCycle() { waitForCycles(allowCycle()); }
    // Lets the polling thread go on from its wait without waiting for it; answers the number of
    // waits at the end of the cycle allowed.
    size_t allowCycle()
    {
        std::lock_guard<std::mutex> lock(mutex);
        changed.notify_all();
        return ++allowed + 1;
    }
    // Every wait from now on returns at once (before stopping the reader).
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    std::vector<uint32_t> periods()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return waits;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint32_t> waits;
    size_t allowed = 0;
    bool released = false;
};
