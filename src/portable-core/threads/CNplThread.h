// A thread object with a cooperative stop: the owner requests termination, the thread function
// polls IsTerminationRequested and returns. Threads are never killed; a thread that does not stop
// in time is reported, and a heap object whose thread still runs is kept alive (leaked) rather
// than freed under it.
//
// Threads: the owner calls CreateThread, StopThread, RequestTermination and ResetHandle; the
// thread function polls IsTerminationRequested; the query members may be called from any thread.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using NplThreadFunction = void* (*)(void* user);

class INplThread {
public:
    virtual ~INplThread() = default;
    virtual bool CreateThread(NplThreadFunction function, void* user, const char* name) = 0;
    virtual void RequestTermination() = 0;
    virtual bool StopThread(int32_t waitMilliseconds, bool assertStopped, bool force) = 0;
    virtual bool IsRunning() const = 0;
    // The interface's own answer is "end now": a thread function still polling an object whose
    // destructor gave up waiting for it (the memory is kept, see CNplThread) is told to return.
    virtual bool IsTerminationRequested() const { return true; }
};

class CNplThread : public INplThread {
public:
    // deleteWhenDone: the object deletes itself when its thread function returns (it must then be
    // on the heap, and nobody may touch it afterwards). The second flag is kept, not consulted.
    explicit CNplThread(bool deleteWhenDone = false, bool secondFlag = false);
    // A running thread is stopped first (destructor stop wait, asserting); if it does not stop,
    // the object's memory is not released.
    ~CNplThread() override;
    CNplThread(const CNplThread&) = delete;
    CNplThread& operator=(const CNplThread&) = delete;

    // Starts a detached thread running function(user). The name is stored, not applied to the
    // thread. false (nothing changes) for a null function or when the platform refuses.
    bool CreateThread(NplThreadFunction function, void* user, const char* name) override;
    void RequestTermination() override;
    // Requests termination and waits up to waitMilliseconds (negative: without limit) for the
    // thread function to return; true when it no longer runs. force is refused: it only logs.
    bool StopThread(int32_t waitMilliseconds, bool assertStopped, bool force) override;
    // Whether the thread function is executing.
    bool IsRunning() const override;
    bool IsTerminationRequested() const override;

    int32_t GetThreadId() const;
    // Forgets the handle and clears created; a live thread keeps counting as running.
    void ResetHandle();
    // Runs the thread function on the calling thread with the same bookkeeping, never deleting.
    void* ThreadProc();

    bool IsCreated() const { return m_created; }
    bool SecondFlag() const { return m_secondFlag; }
    const std::string& Name() const { return m_name; }

    static int32_t GetCurrentThreadId();
    // Linux keeps 15 characters of a thread's name: longer names are cut. Null changes nothing.
    static void SetCurrentThreadName(const char* name);
    // The platform result, 0 for success; the buffer is emptied first.
    static int GetCurrentThreadName(char* buffer, size_t length);

    // How long the destructor waits for a running thread (10 s).
    static std::atomic<int32_t> sDestructorStopWaitMs;

    static void* operator new(std::size_t size);
    // Skips the release of an object whose destructor found its thread still running.
    static void operator delete(void* memory, std::size_t size);

private:
    // Shared with the running thread, so the thread's own bookkeeping never touches a gone object.
    struct State {
        std::atomic<bool> running{false};
        std::atomic<bool> terminationRequested{false};
        std::atomic<int32_t> threadId{-1};
    };
    struct Launch;
    static void* PlatformThreadMain(void* launch);
    static void* RunFunction(State& state, NplThreadFunction function, void* user);

    std::shared_ptr<State> m_state;
    pthread_t m_handle{};
    bool m_hasHandle = false;
    NplThreadFunction m_function = nullptr;
    void* m_user = nullptr;
    bool m_deleteWhenDone;
    bool m_secondFlag;
    bool m_created = false;
    std::string m_name;
};
