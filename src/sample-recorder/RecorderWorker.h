#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// Runs the recorder's file work (saving, truncating the temp file) on its own thread, so neither
// the audio thread nor the thread that changed a parameter waits for the disk.
//
// Each request carries a ticket, a number that grows with every request the recorder hands out.
// Requests of one kind that arrive before the worker gets to them are served by one run; pending
// requests of both kinds run in ticket order.
//
// Threads: post from any thread, the audio thread included (it takes no lock and allocates
// nothing); isDone from any thread; waitUntilIdle from any thread but the worker; the handler
// runs on the worker. The destructor finishes the requested work, then stops the thread.
class RecorderWorker
{
public:
    enum class Job
    {
        save,
        truncate
    };
    using Handler = std::function<void(Job, std::uint64_t ticket)>;

    explicit RecorderWorker(Handler handler);
    ~RecorderWorker();
    RecorderWorker(const RecorderWorker&) = delete;
    RecorderWorker& operator=(const RecorderWorker&) = delete;

    void post(Job job, std::uint64_t ticket);
    // True once a run of the job for this ticket, or a later one, has finished.
    bool isDone(Job job, std::uint64_t ticket) const;
    // True once every requested job has run, false when timeoutMs passed first.
    bool waitUntilIdle(int timeoutMs);

private:
    static constexpr int jobCount = 2;
    void run();
    bool idle() const;

    Handler handler;
    std::atomic<std::uint64_t> requested[jobCount]{};
    std::atomic<std::uint64_t> done[jobCount]{};
    std::atomic<std::uint32_t> wake{0};
    std::atomic<bool> stopping{false};
    std::mutex idleMutex;
    std::condition_variable idleChanged;
    std::thread thread;
};
