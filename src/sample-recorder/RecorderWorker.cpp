/*
 * Keeps two tickets for each kind of job, the highest requested and the highest finished, and a
 * job is pending while the first is ahead of the second. Posting raises the requested ticket and
 * bumps a wake counter; the worker's loop then picks the oldest pending ticket, runs the handler
 * and records that ticket as finished. Threads waiting for idleness are notified after each run.
 */
#include "sample-recorder/RecorderWorker.h"

#include <chrono>

RecorderWorker::RecorderWorker(Handler handlerToUse) : handler(std::move(handlerToUse))
{
    thread = std::thread([this] { run(); });
}

RecorderWorker::~RecorderWorker()
{
    stopping = true;
    wake.fetch_add(1);
    wake.notify_one();
    thread.join();
}

void RecorderWorker::post(Job job, std::uint64_t ticket)
{
    auto& slot = requested[(int) job];
    auto current = slot.load();
    // Keeps the largest ticket: with 7 stored, a late 5 changes nothing. A failed exchange reloads
    // current, so the comparison is made again.
    while (current < ticket && ! slot.compare_exchange_weak(current, ticket))
    {
    }
    wake.fetch_add(1);
    wake.notify_one();
}

bool RecorderWorker::isDone(Job job, std::uint64_t ticket) const
{
    return done[(int) job].load() >= ticket;
}

bool RecorderWorker::idle() const
{
    for (int job = 0; job < jobCount; ++job)
        if (done[job].load() < requested[job].load())
            return false;
    return true;
}

bool RecorderWorker::waitUntilIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> guard(idleMutex);
    return idleChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return idle(); });
}

void RecorderWorker::run()
{
    for (;;)
    {
        // Read before the scan: a post arriving later changes wake, so the wait below returns at
        // once instead of sleeping through it.
        const auto seen = wake.load();
        for (;;)
        {
            // The pending job with the lowest ticket goes first.
            int next = -1;
            std::uint64_t ticket = 0;
            for (int job = 0; job < jobCount; ++job)
            {
                const auto wanted = requested[job].load();
                if (wanted > done[job].load() && (next < 0 || wanted < ticket))
                {
                    next = job;
                    ticket = wanted;
                }
            }
            if (next < 0)
                break;
            handler((Job) next, ticket);
            done[next].store(ticket);
            {
                // Held for no work of its own: a waiter that has just found a job pending keeps
                // this mutex until it sleeps, so the notification cannot slip in between.
                const std::lock_guard<std::mutex> guard(idleMutex);
            }
            idleChanged.notify_all();
        }
        if (stopping)
            return;
        wake.wait(seen);
    }
}
