// A device poller's thread and wake-up. Only its stop exists in this program.
//
// Threads: StopPolling from the thread that owns the poller, never from the polling thread.
#pragma once

#include <condition_variable>
#include <memory>
#include <thread>

class NVAVDevicePolling {
public:
    virtual ~NVAVDevicePolling() = default;
    // Wakes every waiter, joins the polling thread if there is one and drops it.
    void StopPolling();

protected:
    std::shared_ptr<std::thread> m_thread;
    std::condition_variable m_wakeUp;
};
