// Threads of the Mx runtime: an abstract runner that runs its body on a thread of its own and
// deletes itself when the body ends, the thread-priority switch that new runner threads read, and
// thread-specific keys.
//
// Linux: the time-constraint policy becomes SCHED_RR where the process may use it; where it may
// not, the request is only recorded. Thread names are cut to the system's 15 characters.
//
// Threads: Resume from any thread; SetThreadName and SetThreadHighPriority name and raise the
// calling thread (call them from the body).
#pragma once

#include <cstddef>
#include <cstdint>
#include <pthread.h>

class MxThreadRunner {
public:
    MxThreadRunner() = default;
    MxThreadRunner(const MxThreadRunner&) = delete;
    MxThreadRunner& operator=(const MxThreadRunner&) = delete;

    // Starts the thread. A runner that started belongs to its thread, which deletes it after the
    // body; one whose thread could not be made still belongs to the caller (MxError::Throw(-1)).
    virtual void Resume();
    // The body; exceptions that escape it are dropped.
    virtual void Run() = 0;
    virtual void SetThreadName(const char* name);
    virtual void SetThreadHighPriority(bool high);
    virtual ~MxThreadRunner() = default;

    // Not supported: throws kMxErrNotSupported.
    void AddToController(void* controller);

    // The thread's handle, set by the thread itself as it starts (0 before).
    pthread_t Thread() const { return m_thread; }

private:
    friend struct MxThreadRunnerHelper;
    pthread_t m_thread{};
};

struct MxThreadRunnerHelper {
    static void* ThreadEntry(void* runner);
};

// The name text SetThreadName builds: at most 44 characters of the name, a space, then the
// handle shifted right by 12 bits in "[...]" when its low 12 bits are 0, else the whole handle
// in "{...}" (lower-case hexadecimal). Returns the length written (always terminated).
int MxFormatThreadName(const char* name, uint64_t handle, char* out, size_t size);

// Sets the calling thread's policy: real-time when high, the normal time-share policy otherwise.
// 0 when applied; when the system refuses it, the request is recorded and its error returned.
int MxSetCurrentThreadHighPriority(bool high);
// The calling thread's last request: -1 none, 0 normal, 1 high.
int MxGetCurrentThreadPriorityRequest();

// Whether new runner threads raise themselves before their body runs (false at start).
void MxSetDefaultPriorityLevel(bool high);
bool MxGetDefaultPriorityLevel();

struct MxThreadSpecificPointerLow {
    // A key whose values go to cleanup when a thread ends; null when no key could be made.
    static void* ConstructLow(void (*cleanup)(void*));
    static void DestructLow(void* key);
    static void SetLow(void* key, void* value);
    static void* GetLow(void* key);
};
