#include "sample-recorder/RecorderWorker.h"

#include <chrono>

RecorderWorker::RecorderWorker(Handler handlerToUse) : handler(std::move(handlerToUse))
{
    thread = std::thread([this] { run(); });
}

RecorderWorker::~RecorderWorker()
{
    {
        const std::lock_guard<std::mutex> guard(mutex);
        stopping = true;
    }
    wake.notify_one();
    thread.join();
}

bool RecorderWorker::post(Job job)
{
    {
        const std::lock_guard<std::mutex> guard(mutex);
        if (count > 0 && queue[(head + count - 1) % capacity] == job)
            return true;
        if (count == capacity)
            return false;
        queue[(head + count) % capacity] = job;
        ++count;
    }
    wake.notify_one();
    return true;
}

bool RecorderWorker::waitUntilIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> guard(mutex);
    return idle.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return count == 0 && ! running; });
}

void RecorderWorker::run()
{
    std::unique_lock<std::mutex> guard(mutex);
    for (;;)
    {
        wake.wait(guard, [this] { return count > 0 || stopping; });
        if (count == 0) // stopping, with nothing left to do
            return;
        const Job job = queue[head];
        head = (head + 1) % capacity;
        --count;
        running = true;
        guard.unlock();
        handler(job);
        guard.lock();
        running = false;
        if (count == 0)
            idle.notify_all();
    }
}
