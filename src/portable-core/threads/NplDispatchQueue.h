// A named job queue: a fixed number of worker threads, started with the queue, take jobs from one
// first-in-first-out list. With one worker jobs run strictly in order; with several they start in
// order and may overlap. Destroying the queue stops and joins the workers; jobs not yet started
// are discarded.
//
// Threads: dispatch and GetNumQueuedItems from any thread, workers included. Destroy the queue
// from a thread that is not one of its workers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class NplDispatching {
public:
    virtual void dispatch(const std::function<void()>& job) = 0;
    virtual void dispatch(std::function<void()>&& job) = 0;
    virtual ~NplDispatching() = default;
};

class NplDispatchQueue : public NplDispatching {
public:
    // threadCount 0 starts no worker: jobs are accepted and never run.
    NplDispatchQueue(std::string name, uint64_t threadCount);
    ~NplDispatchQueue() override;
    NplDispatchQueue(const NplDispatchQueue&) = delete;
    NplDispatchQueue& operator=(const NplDispatchQueue&) = delete;

    // Appends a copy of the job (the caller's stays callable). An empty job is refused.
    void dispatch(const std::function<void()>& job) override;
    // Appends the job, leaving the caller's moved-from. An empty job is refused.
    void dispatch(std::function<void()>&& job) override;
    // Jobs waiting (not those running); a snapshot taken without the mutex.
    int32_t GetNumQueuedItems() const;

    struct Impl;

private:
    Impl* m_impl;
};
