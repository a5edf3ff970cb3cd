#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

// Runs the recorder's file work (saving, resetting, reloading) in order on its own thread, so
// neither the audio thread nor the thread that changed a parameter waits for the disk.
//
// Threads: post from any thread (the audio thread included: it allocates nothing and holds the
// lock only to queue); waitUntilIdle from any thread but the worker; the handler runs on the
// worker. The destructor finishes the queued work, then stops the thread.
class RecorderWorker
{
public:
    enum class Job
    {
        save,
        reset,
        reload
    };
    using Handler = std::function<void(Job)>;

    explicit RecorderWorker(Handler handler);
    ~RecorderWorker();
    RecorderWorker(const RecorderWorker&) = delete;
    RecorderWorker& operator=(const RecorderWorker&) = delete;

    // Queues a job; a job equal to the last one still waiting is not queued twice. False when
    // the queue is full and the job was dropped.
    bool post(Job job);
    // True once every queued job has finished, false when timeoutMs passed first.
    bool waitUntilIdle(int timeoutMs);

private:
    void run();

    static constexpr std::size_t capacity = 16;
    Handler handler;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::array<Job, capacity> queue{};
    std::size_t head = 0;
    std::size_t count = 0;
    bool running = false;
    bool stopping = false;
    std::thread thread;
};
