#include "portable-core/mx/MxRuntimeServices.h"

#include "portable-core/mx/CStackTrace.h"
#include "portable-core/mx/MxCodeSpot.h"
#include "portable-core/runtime/CSizeableHash.h"
#include "portable-core/runtime/SafeVar.h"
#include "portable-core/runtime/USRRuntime.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace {

NPL_SAFE_VAR(MxUID, sLocalModuleRef, MxGenerateLocalModuleRef());
NPL_SAFE_VAR(std::atomic<int32_t>, sCodeSpotCounter, 0);

std::atomic<int32_t> sLogLevel{5};

constexpr int kTraceBuffers = 8;
constexpr int kTraceBufferSize = 2048;

// Each thread's own ring, made on its first trace.
struct TraceRing {
    char buffers[kTraceBuffers][kTraceBufferSize];
    uint32_t index = 0;
};
thread_local std::unique_ptr<TraceRing> tTraceRing;

}  // namespace

MxUID MxGenerateLocalModuleRef()
{
    CSizeableHash hash;
    hash.MakeRandom();
    MxUID uid{};
    hash.GetUUID(uid.first, uid.second);
    return uid;
}

const MxUID* MxComputeLocalModuleRef()
{
    // The safe variable's accessor evaluates its argument (a fresh random UID) on every call;
    // keep the made one so later calls cost nothing.
    static const MxUID* const ref = &sLocalModuleRef_svi();
    return ref;
}

int32_t MxGetProcessID() { return static_cast<int32_t>(::getpid()); }
pthread_t MxGetCurrentThreadRef() { return ::pthread_self(); }

bool MxCompareAndSwap(int32_t expected, int32_t replacement, volatile int32_t* value)
{
    return __atomic_compare_exchange_n(value, &expected, replacement, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

bool MxCompareAndSwapPointer(void* expected, void* replacement, void* volatile* value)
{
    return __atomic_compare_exchange_n(value, &expected, replacement, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

int32_t MxAtomicAdd(int32_t delta, volatile int32_t* value) { return __atomic_add_fetch(value, delta, __ATOMIC_SEQ_CST); }

void MxAtomicSet(int32_t newValue, volatile int32_t* value) { __atomic_store_n(value, newValue, __ATOMIC_RELEASE); }

void MxBusyWaitSleep(int64_t nanoseconds) { USRSleepNs(nanoseconds); }

bool MxIsAddressOnStack(const void* address) { return USRIsAddressOnStack(address) == 1; }

bool MxGetThreadCPUNanoseconds(pthread_t thread, int64_t* user, int64_t* system)
{
    int64_t userTime = 0, systemTime = 0;
    bool known = false;
    if (::pthread_equal(thread, ::pthread_self())) {
        rusage usage{};
        if (::getrusage(RUSAGE_THREAD, &usage) == 0) {
            userTime = usage.ru_utime.tv_sec * 1000000000LL + usage.ru_utime.tv_usec * 1000LL;
            systemTime = usage.ru_stime.tv_sec * 1000000000LL + usage.ru_stime.tv_usec * 1000LL;
            known = true;
        }
    } else {
        clockid_t clock;
        timespec time{};
        if (::pthread_getcpuclockid(thread, &clock) == 0 && ::clock_gettime(clock, &time) == 0) {
            userTime = time.tv_sec * 1000000000LL + time.tv_nsec;
            known = true;
        }
    }
    if (user != nullptr)
        *user = userTime;
    if (system != nullptr)
        *system = systemTime;
    return known;
}

MxCodeSpot::MxCodeSpot(const char* place, int32_t number)
    : m_place(place),
      m_number(number),
      m_sequence(sCodeSpotCounter_svi().fetch_add(1) + 1),
      m_thread(::pthread_self())
{
}

void MxDoFillFunctionTrace(char* buffer, int32_t room, const char* file, int32_t line, const char* function)
{
    if (buffer == nullptr || room <= 0)
        return;
    file = file != nullptr ? file : "";
    function = function != nullptr ? function : "";
    if (static_cast<size_t>(room) < std::strlen(file) + std::strlen(function) + 24) {
        std::snprintf(buffer, static_cast<size_t>(room), "%s(BUFSMALL)", function);
        return;
    }
    int n = std::snprintf(buffer, static_cast<size_t>(room), "%s (%s:%d)", function, file, static_cast<int>(line));
    if (n < 0)
        n = 0;
    if (n > room - 3) {  // no room for ": " and a trace
        buffer[room - 1] = '\0';
        return;
    }
    buffer[n] = ':';
    buffer[n + 1] = ' ';
    const CStackTrace trace(true);
    const int32_t written = trace.GetSymbols(buffer + n + 2, room - n - 2);
    buffer[written > 0 ? n + 2 + written : n] = '\0';
}

const char* MxDoGetFunctionTrace(const char* file, int32_t line, const char* function)
{
    if (!tTraceRing)
        tTraceRing = std::make_unique<TraceRing>();
    TraceRing& ring = *tTraceRing;
    char* buffer = ring.buffers[++ring.index & (kTraceBuffers - 1)];
    MxDoFillFunctionTrace(buffer, kTraceBufferSize - 1, file, line, function);
    return buffer;
}

void MxSetLogLevel(int32_t level)
{
    if (level >= 1 && level <= 5)
        sLogLevel.store(level, std::memory_order_relaxed);
}

int32_t MxGetLogLevel() { return sLogLevel.load(std::memory_order_relaxed); }

void MxSetThreadingLogger(const CCountedPtr<CRelayLogger>&) {}
