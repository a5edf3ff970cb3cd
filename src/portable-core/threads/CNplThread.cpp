#include "portable-core/threads/CNplThread.h"

#include "portable-core/log/DebugPrint.h"
#include "portable-core/runtime/USRRuntime.h"
#include "portable-core/threads/ThreadIds.h"
#include "portable-core/time/NplTime.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

namespace {
NPL_DBG_MODULE("CNplThread");

// Set by a destructor that must not let its object be freed; read by the class's operator delete,
// which runs right after on the same thread.
thread_local const void* tKeepAlive = nullptr;

constexpr size_t kPlatformNameLimit = 15;
}  // namespace

std::atomic<int32_t> CNplThread::sDestructorStopWaitMs{10000};

struct CNplThread::Launch {
    std::shared_ptr<State> state;
    CNplThread* object;
    NplThreadFunction function;
    void* user;
    bool deleteWhenDone;
    // A self-deleting object is freed by its own thread, so that thread waits until CreateThread
    // has stopped writing to the object. Shared: the creator still signals it after the thread
    // may have released the launch record.
    std::shared_ptr<std::atomic<bool>> creatorDone;
};

CNplThread::CNplThread(bool deleteWhenDone, bool secondFlag)
    : m_state(std::make_shared<State>()), m_deleteWhenDone(deleteWhenDone), m_secondFlag(secondFlag)
{
}

CNplThread::~CNplThread()
{
    if (IsRunning() && !StopThread(sDestructorStopWaitMs.load(), true, false)) {
        NPL_ERR("thread %d (%s) still runs: its object is kept, not freed", GetThreadId(), m_name.c_str());
        tKeepAlive = this;
    }
}

void* CNplThread::operator new(std::size_t size) { return ::operator new(size); }

void CNplThread::operator delete(void* memory, std::size_t size)
{
    const auto* start = static_cast<const char*>(memory);
    const auto* kept = static_cast<const char*>(tKeepAlive);
    if (kept != nullptr && kept >= start && kept < start + size) {
        tKeepAlive = nullptr;
        return;
    }
    ::operator delete(memory);
}

void* CNplThread::RunFunction(State& state, NplThreadFunction function, void* user)
{
    state.running.store(true);
    state.threadId.store(NplThreading_GetThreadId());
    void* result = function != nullptr ? function(user) : nullptr;
    state.threadId.store(-1);
    state.running.store(false);
    return result;
}

void* CNplThread::PlatformThreadMain(void* argument)
{
    dbgCheckAssertion(argument != nullptr, __PRETTY_FUNCTION__, __FILE__, __LINE__);
    if (argument == nullptr)
        return nullptr;
    std::unique_ptr<Launch> launch(static_cast<Launch*>(argument));
    if (launch->creatorDone)
        launch->creatorDone->wait(false);
    void* result = RunFunction(*launch->state, launch->function, launch->user);
    if (launch->deleteWhenDone)
        delete launch->object;
    return result;
}

bool CNplThread::CreateThread(NplThreadFunction function, void* user, const char* name)
{
    if (function == nullptr)
        return false;
    m_function = function;
    m_user = user;
    m_name = name != nullptr ? name : "";
    m_state->terminationRequested.store(false);
    // Marked running before the thread starts, so a stop issued at once still waits for it.
    m_state->running.store(true);
    std::shared_ptr<std::atomic<bool>> creatorDone;
    if (m_deleteWhenDone)
        creatorDone = std::make_shared<std::atomic<bool>>(false);
    auto* launch = new Launch{m_state, this, function, user, m_deleteWhenDone, creatorDone};
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t handle;
    const int result = ::pthread_create(&handle, &attr, &PlatformThreadMain, launch);
    ::pthread_attr_destroy(&attr);
    m_created = result == 0;
    if (!m_created) {
        m_state->running.store(false);
        delete launch;
        return false;
    }
    m_handle = handle;
    m_hasHandle = true;
    if (creatorDone) {
        // From here on the thread may delete this object: touch nothing of it.
        creatorDone->store(true);
        creatorDone->notify_one();
    }
    return true;
}

void CNplThread::RequestTermination() { m_state->terminationRequested.store(true); }

bool CNplThread::IsTerminationRequested() const { return m_state->terminationRequested.load(); }

bool CNplThread::IsRunning() const { return m_state->running.load(); }

int32_t CNplThread::GetThreadId() const { return m_state->threadId.load(); }

bool CNplThread::StopThread(int32_t waitMilliseconds, bool assertStopped, bool force)
{
    RequestTermination();
    const int64_t limit = waitMilliseconds < 0 ? INT_MAX : waitMilliseconds;
    if (limit != 0 && IsRunning()) {
        const int64_t start = NplTime_GetMonotonicNanoseconds() / 1000000;
        do {
            if (NplTime_GetMonotonicNanoseconds() / 1000000 - start >= limit)
                break;
            USRSleep(10);
        } while (IsRunning());
    }
    const bool stillRunning = IsRunning();
    const int32_t id = GetThreadId();
    if (stillRunning)
        dbgprintf_(eDbgPrintLevelWarning, NPL_DBG_PRODUCT, "", __PRETTY_FUNCTION__,
                   "NPL thread %d (0x%04X) (%s) could not be stopped.", id, static_cast<unsigned>(id), m_name.c_str());
    if (assertStopped)
        dbgCheckAssertion(!stillRunning, __PRETTY_FUNCTION__, __FILE__, __LINE__);
    bool stopped = !stillRunning;
    if (stillRunning && force) {
        dbgprintf_(eDbgPrintLevelWarning, NPL_DBG_PRODUCT, "", __PRETTY_FUNCTION__,
                   "NPL thread %d (0x%04X) (%s) could not be stopped. Force kill it", id, static_cast<unsigned>(id),
                   m_name.c_str());
        if (m_hasHandle) {
            // Killing a thread would leave its locks and heap in an unknown state: refused.
            const int result = ENOTSUP;
            NPL_DBG("Force kill returned with %d", result);
            stopped = false;
        }
    }
    ResetHandle();
    return stopped;
}

void CNplThread::ResetHandle()
{
    m_hasHandle = false;
    m_handle = pthread_t{};
    m_created = false;
}

void* CNplThread::ThreadProc() { return RunFunction(*m_state, m_function, m_user); }

int32_t CNplThread::GetCurrentThreadId() { return NplThreading_GetThreadId(); }

void CNplThread::SetCurrentThreadName(const char* name)
{
    if (name == nullptr)
        return;
    char cut[kPlatformNameLimit + 1];
    std::strncpy(cut, name, kPlatformNameLimit);
    cut[kPlatformNameLimit] = '\0';
    ::pthread_setname_np(::pthread_self(), cut);
}

int CNplThread::GetCurrentThreadName(char* buffer, size_t length)
{
    if (buffer == nullptr || length == 0)
        return EINVAL;
    buffer[0] = '\0';
    char name[kPlatformNameLimit + 1] = {};
    const int result = ::pthread_getname_np(::pthread_self(), name, sizeof name);
    if (result == 0) {
        std::strncpy(buffer, name, length - 1);
        buffer[length - 1] = '\0';
    }
    return result;
}
