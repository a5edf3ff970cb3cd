/*
 * Starts detached threads that each run one runner object, and supplies the naming, priority and
 * key calls for threads. Resume passes the runner to ThreadEntry, which records the thread, opens
 * an autorelease pool, applies the default priority and calls the body. The default is one
 * process-wide flag, while the last priority request is kept per thread.
 */
#include "portable-core/mx/MxThreadRunner.h"

#include "portable-core/mx/MxCoreTypes.h"
#include "portable-core/system/NRVSystemFunctions.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sched.h>

namespace {

constexpr size_t kNameCharacters = 44;
constexpr size_t kSystemNameLimit = 15;

// No other data is published through this flag, so relaxed access is enough.
std::atomic<bool> sDefaultPriorityHigh{false};
thread_local int tPriorityRequest = -1;

}  // namespace

void MxThreadRunner::Resume()
{
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, &MxThreadRunnerHelper::ThreadEntry, this) != 0)
        MxError::Throw(-1);
    // Nobody joins a runner's thread; from here on the runner may already be gone.
    ::pthread_detach(thread);
}

void* MxThreadRunnerHelper::ThreadEntry(void* argument)
{
    auto* runner = static_cast<MxThreadRunner*>(argument);
    runner->m_thread = ::pthread_self();
    NRVAutoreleaseHandle* pool = NRVAutoreleaseBegin();
    if (pool == nullptr)
        return nullptr;
    // Done before the body, so that Run starts at the raised priority.
    if (MxGetDefaultPriorityLevel())
        runner->SetThreadHighPriority(true);
    try {
        runner->Run();
    } catch (...) {
        // A body's exception never leaves its thread.
    }
    // Deleted before the pool ends, so the runner's destructor still runs inside it.
    delete runner;
    NRVAutoreleaseEnd(pool);
    return nullptr;
}

void MxThreadRunner::SetThreadName(const char* name)
{
    if (name == nullptr)
        return;
    char text[96];
    MxFormatThreadName(name, static_cast<uint64_t>(::pthread_self()), text, sizeof text);
    // The system refuses names over 15 characters, so the text is cut first. "Mixer" with handle
    // 0x7f12a000 gives "Mixer [7f12a]" and fits; with 0x7f12a6c0 the closing brace is lost.
    text[kSystemNameLimit] = '\0';
    ::pthread_setname_np(::pthread_self(), text);
}

void MxThreadRunner::SetThreadHighPriority(bool high) { MxSetCurrentThreadHighPriority(high); }

void MxThreadRunner::AddToController(void*) { MxError::Throw(kMxErrNotSupported); }

int MxFormatThreadName(const char* name, uint64_t handle, char* out, size_t size)
{
    if (out == nullptr || size == 0)
        return 0;
    const size_t length = name != nullptr ? strnlen(name, kNameCharacters) : 0;
    int written;
    if ((handle & 0xFFF) == 0)
        written = std::snprintf(out, size, "%.*s [%" PRIx64 "]", static_cast<int>(length), name, handle >> 12);
    else
        written = std::snprintf(out, size, "%.*s {%" PRIx64 "}", static_cast<int>(length), name, handle);
    // snprintf returns the length the whole text would have had, so the result is limited to what
    // fits in the buffer.
    return written < 0 ? 0 : static_cast<int>(std::min<size_t>(static_cast<size_t>(written), size - 1));
}

int MxSetCurrentThreadHighPriority(bool high)
{
    // Recorded before the system is asked, so a refused request can still be read back.
    tPriorityRequest = high ? 1 : 0;
    sched_param parameters{};
    int policy = SCHED_OTHER;
    if (high) {
        // The time-constraint policy's nearest kin: round-robin real time, mid range.
        policy = SCHED_RR;
        // Linux gives 1 to 99 for SCHED_RR, hence 50. SCHED_OTHER accepts only 0, which the zeroed
        // parameters supply.
        parameters.sched_priority = (::sched_get_priority_min(SCHED_RR) + ::sched_get_priority_max(SCHED_RR)) / 2;
    }
    return ::pthread_setschedparam(::pthread_self(), policy, &parameters);
}

int MxGetCurrentThreadPriorityRequest() { return tPriorityRequest; }

void MxSetDefaultPriorityLevel(bool high) { sDefaultPriorityHigh.store(high, std::memory_order_relaxed); }
bool MxGetDefaultPriorityLevel() { return sDefaultPriorityHigh.load(std::memory_order_relaxed); }

void* MxThreadSpecificPointerLow::ConstructLow(void (*cleanup)(void*))
{
    pthread_key_t key;
    if (::pthread_key_create(&key, cleanup) != 0)
        return nullptr;
    // Keys start at 0: store key + 1 so that a valid key is never a null pointer.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(key) + 1);
}

namespace {
// Undoes the shift of ConstructLow: pointer value 1 is key 0. Callers rule out null first, since
// it stands for no key.
pthread_key_t KeyOf(void* key) { return static_cast<pthread_key_t>(reinterpret_cast<uintptr_t>(key) - 1); }
}  // namespace

void MxThreadSpecificPointerLow::DestructLow(void* key)
{
    // Deleting a key runs no cleanup; values that threads still hold under it stay with their
    // owners.
    if (key != nullptr)
        ::pthread_key_delete(KeyOf(key));
}

void MxThreadSpecificPointerLow::SetLow(void* key, void* value)
{
    if (key != nullptr)
        ::pthread_setspecific(KeyOf(key), value);
}

void* MxThreadSpecificPointerLow::GetLow(void* key) { return key != nullptr ? ::pthread_getspecific(KeyOf(key)) : nullptr; }
