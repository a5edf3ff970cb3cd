/*
 * Captures call stacks and turns them into readable text. A thread's own stack comes from
 * backtrace; another thread's is walked by a signal handler running on that thread, in two
 * handshakes through the single record sWalk, with the memory map read between them. GetSymbols
 * then asks the registered inhibitors, looks in a cache keyed by the whole trace, and only on a
 * miss resolves and demangles the frames. Cached texts are not freed here, so callers may keep the
 * pointers. sWalkMutex guards the walk, sStackTraceMutex the inhibitor list.
 */
#include "portable-core/mx/CStackTrace.h"

#include "portable-core/mx/TBarebonesHashTable.h"
#include "portable-core/runtime/SafeVar.h"
#include "portable-core/runtime/USRRuntime.h"
#include "portable-core/sync/CBarebonesSpinLocker.h"

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <mutex>
#include <pthread.h>
#include <semaphore.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32_t kCacheCount = 512;
// Longest text of one frame without its terminator; snprintf cuts what is longer.
constexpr int32_t kFrameLimit = 4190;
constexpr int32_t kSymbolBuffer = 32767;
// A constant, not a cache entry. Its 11 characters pass the test for at least 3 in
// GetAllStackTraces, so an inhibited trace is listed as present.
constexpr const char* kInhibited = "<Inhibited>";

// The table lock of both caches: one spin word.
struct SpinTableLock {
    BarebonesSpinWord word = 0;
    void Lock() { CBarebonesSpinLocker::LockWithBackoff(&word); }
    void Unlock() { CBarebonesSpinLocker::RawUnlock(&word); }
};

struct TraceKey {
    using Key = const CStackTrace*;
    static uint32_t Hash(Key key) { return key->Hash(); }
    static bool Equal(Key stored, Key probe)
    {
        // FirstFrame has to agree as well, since UPCompare ignores it while GetSymbols starts its
        // text there: the same addresses with first frame 0 and 1 give different texts.
        return stored == probe || (stored->Count() == probe->Count() && stored->FirstFrame() == probe->FirstFrame() &&
                                   UPCompare(*stored, *probe) == 0);
    }
    static uint64_t ToSlot(Key key) { return reinterpret_cast<uint64_t>(key); }
    static Key FromSlot(uint64_t slot) { return reinterpret_cast<Key>(slot); }
};

struct DemangleKey {
    using Key = const char*;
    static uint32_t Hash(Key key) { return BarebonesTextHash(key, 0x19D2423Fu); }
    // Compares by content, so the key copy made in DemangleCXXCached matches a caller's own
    // buffer.
    static bool Equal(Key stored, Key probe) { return stored == probe || USRStrcmp(stored, probe) == 0; }
    static uint64_t ToSlot(Key key) { return reinterpret_cast<uint64_t>(key); }
    static Key FromSlot(uint64_t slot) { return reinterpret_cast<Key>(slot); }
};

using SymbolCache = TBarebonesHashTable<TraceKey, BarebonesPointerValue<const char>, SpinTableLock>;
using DemangleCache = TBarebonesHashTable<DemangleKey, BarebonesPointerValue<const char>, SpinTableLock>;

// Holds plain pointers; the StStackTraceInhibitor objects own the inhibitors. Read and changed
// under sStackTraceMutex.
struct InhibitorList {
    std::vector<CStackTraceInhibitor*> entries;
};

// Never torn down: texts handed out stay valid until the process ends.
SymbolCache& Symbols()
{
    static SafeVarStorage<SymbolCache> storage;
    return StSafeVarManager<SymbolCache, 0, 0>::Access(storage, kCacheCount);
}

DemangleCache& Demangled()
{
    static SafeVarStorage<DemangleCache> storage;
    return StSafeVarManager<DemangleCache, 0, 0>::Access(storage, kCacheCount);
}

InhibitorList& Inhibitors()
{
    static SafeVarStorage<InhibitorList> storage;
    return StSafeVarManager<InhibitorList, 0, 0>::Access(storage);
}

NPL_SAFE_VAR_UNIT_RECORD(sCStackTraceUnit, "CStackTrace", 5399)

BarebonesSpinWord sStackTraceMutex = 0;

pid_t CurrentThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// ---- another thread's stack, walked by a signal handler on that thread ----

enum : int32_t { kIdle = 0, kArmed = 1, kRunning = 2, kDone = 3 };
// kPhaseLocate only reports the stack pointer, from which the requesting thread finds the stack's
// mapping; kPhaseWalk reads the frames within those bounds. The split is needed because a signal
// handler may not read /proc/self/maps through stdio.
enum : int32_t { kPhaseLocate = 0, kPhaseWalk = 1 };

// One request at a time (sWalkMutex); the handler touches only this record, plain memory and
// async-signal-safe calls.
struct WalkRequest {
    // Goes from kIdle to kArmed, kRunning, kDone and back. The handler takes a request by
    // exchanging kArmed for kRunning, RunPhase withdraws it by exchanging kArmed for kIdle, so
    // only one of them can win.
    std::atomic<int32_t> state{kIdle};
    std::atomic<int32_t> phase{kPhaseLocate};
    std::atomic<pid_t> tid{0};           // target by kernel id, or
    std::atomic<pthread_t> handle{};     // by handle when tid is 0
    uintptr_t stackPointer = 0;
    uintptr_t low = 0, high = 0;
    // Executable mappings, to tell a saved return address from other words.
    uintptr_t code[64][2];
    int32_t codeCount = 0;
    uint64_t addresses[CStackTrace::kMaxFrames];
    int32_t count = 0;
    sem_t done;
};

WalkRequest sWalk;
std::mutex sWalkMutex;
std::once_flag sWalkSetup;
int sWalkSignal = 0;

bool IsCode(uintptr_t address)
{
    // The ranges are half open, as in the maps file: 0x1000 to 0x2000 holds 0x1fff but not 0x2000.
    for (int32_t i = 0; i < sWalk.codeCount; ++i)
        if (address >= sWalk.code[i][0] && address < sWalk.code[i][1])
            return true;
    return false;
}

bool IsPlausibleFrame(uintptr_t frame, uintptr_t low, uintptr_t high)
{
    // On x86-64 a frame lies on a 16-byte boundary and holds two words, the caller's saved frame
    // pointer and the return address. Both must fit below high before either is read.
    if (frame % 16 != 0 || frame < low || frame + 16 > high)
        return false;
    const uintptr_t next = reinterpret_cast<const uintptr_t*>(frame)[0];
    // The stack grows down, so a caller's frame lies higher. A saved pointer of 0, as in an
    // outermost frame, is refused as a starting point.
    return next % 16 == 0 && next > frame && next + 16 <= high && IsCode(reinterpret_cast<const uintptr_t*>(frame)[1]);
}

// A thread stopped inside code built without frame pointers (the C library, say) may hold
// anything in its frame register: then the first saved frame above the stack pointer is taken.
uintptr_t FindFirstFrame(uintptr_t frame, uintptr_t stackPointer, uintptr_t low, uintptr_t high)
{
    if (frame >= stackPointer && IsPlausibleFrame(frame, low, high))
        return frame;
    // The search covers at most 64 KiB above the stack pointer and starts at the next multiple of
    // 16: from 0x7008 it begins at 0x7010.
    const uintptr_t end = stackPointer + 65536 < high ? stackPointer + 65536 : high;
    for (uintptr_t at = (stackPointer + 15) & ~uintptr_t{15}; at + 16 <= end; at += 16)
        if (IsPlausibleFrame(at, low, high))
            return at;
    return 0;
}

void WalkFrames(uintptr_t instruction, uintptr_t frame, uintptr_t stackPointer)
{
    int32_t count = 0;
    // The interrupted instruction becomes entry 0 and remains as a one-entry trace when no frame
    // is found below.
    if (instruction != 0)
        sWalk.addresses[count++] = instruction;
    const uintptr_t low = sWalk.low, high = sWalk.high;
    // The thread has run on since kPhaseLocate and may be on another stack by now, which these
    // bounds do not cover.
    if (stackPointer < low || stackPointer >= high) {
        sWalk.count = count;
        return;
    }
    frame = FindFirstFrame(frame, stackPointer, low, high);
    if (frame == 0) {
        sWalk.count = count;
        return;
    }
    // Strictly upward, and every read below the stack top.
    while (count < CStackTrace::kMaxFrames && frame >= low && frame + 16 <= high) {
        const uintptr_t next = reinterpret_cast<const uintptr_t*>(frame)[0];
        const uintptr_t returnAddress = reinterpret_cast<const uintptr_t*>(frame)[1];
        if (next % 16 != 0)
            break;
        if (returnAddress != 0)
            sWalk.addresses[count++] = returnAddress;
        // Each frame must lie above the one before, so the loop ends even on a damaged chain. The
        // return address was stored before this test, so a last frame with a saved pointer of 0
        // still counts.
        if (next <= frame || next < low)
            break;
        frame = next;
    }
    sWalk.count = count;
}

void WalkSignalHandler(int, siginfo_t*, void* context)
{
    // The handler can interrupt code that is about to read errno, so the value is put back at the
    // end.
    const int savedErrno = errno;
    const pid_t tid = sWalk.tid.load(std::memory_order_relaxed);
    const bool addressed = tid != 0 ? CurrentThreadId() == tid
                                    : ::pthread_equal(::pthread_self(), sWalk.handle.load(std::memory_order_relaxed));
    int32_t expected = kArmed;
    // A signal that arrives after RunPhase withdrew the request finds kIdle and leaves the record
    // alone.
    if (addressed && sWalk.state.compare_exchange_strong(expected, kRunning)) {
        const auto* registers = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs;
        if (sWalk.phase == kPhaseLocate)
            sWalk.stackPointer = static_cast<uintptr_t>(registers[REG_RSP]);
        else
            WalkFrames(static_cast<uintptr_t>(registers[REG_RIP]), static_cast<uintptr_t>(registers[REG_RBP]),
                       static_cast<uintptr_t>(registers[REG_RSP]));
        // Stored before the post, so a requester woken by the semaphore finds the results
        // complete.
        sWalk.state.store(kDone);
        ::sem_post(&sWalk.done);
    }
    errno = savedErrno;
}

void SetUpWalkSignal()
{
    ::sem_init(&sWalk.done, 0, 0);
    sWalkSignal = SIGRTMIN + 7;
    struct sigaction action {};
    action.sa_sigaction = &WalkSignalHandler;
    // SA_SIGINFO brings the register context the handler reads; SA_RESTART lets many system calls
    // resume after the signal instead of failing with EINTR.
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(sWalkSignal, &action, nullptr);
}

// Runs one phase on the target; false when it could not be signalled or did not answer.
bool RunPhase(int32_t phase)
{
    sWalk.phase = phase;
    sWalk.count = 0;
    // Removes a post left by an earlier phase that timed out while its handler was running.
    // Otherwise the wait below would return before the new answer.
    while (::sem_trywait(&sWalk.done) == 0) {
    }
    // Armed last: phase and count must be in place before the handler can take the request.
    sWalk.state.store(kArmed);
    const pid_t tid = sWalk.tid.load();
    const int sent = tid != 0 ? static_cast<int>(::syscall(SYS_tgkill, ::getpid(), tid, sWalkSignal))
                              : ::pthread_kill(sWalk.handle.load(), sWalkSignal);
    // No signal is on its way, for instance because the thread has ended, so the request is
    // withdrawn without waiting for the deadline.
    if (sent != 0) {
        sWalk.state.store(kIdle);
        return false;
    }
    // Only a thread that blocks the signal leaves this wait by its time limit.
    timespec deadline{};
    ::clock_gettime(CLOCK_REALTIME, &deadline);
    // sem_timedwait takes an absolute time on this clock, so retries after EINTR share one limit
    // of two seconds.
    deadline.tv_sec += 2;
    while (::sem_timedwait(&sWalk.done, &deadline) != 0) {
        if (errno == EINTR)
            continue;
        // Time is up. A request that is still armed is taken back; otherwise the handler has
        // begun, and sWalk must not be reused until it stores kDone.
        int32_t armed = kArmed;
        if (sWalk.state.compare_exchange_strong(armed, kIdle))
            return false;
        while (sWalk.state.load() != kDone) {  // the handler is running: it finishes quickly
        }
        break;
    }
    sWalk.state.store(kIdle);
    return true;
}

// The bounds of the mapping that holds address, and the executable mappings, from
// /proc/self/maps.
bool FindStackBounds(uintptr_t address, uintptr_t& low, uintptr_t& high)
{
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (maps == nullptr)
        return false;
    char line[512];
    bool found = false;
    // Collected afresh for each walk, as libraries may have been loaded or unloaded since.
    sWalk.codeCount = 0;
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long start = 0, end = 0;
        char permissions[8] = {};
        // A line starting "7f10a000-7f10c000 r-xp" gives the two bounds and the permissions, whose
        // third character is x for executable memory.
        if (std::sscanf(line, "%lx-%lx %7s", &start, &end, permissions) != 3)
            continue;
        if (address >= start && address < end) {
            low = start;
            high = end;
            found = true;
        }
        // Mappings beyond the 64th are unknown to IsCode. That affects only the choice of the
        // first frame, as WalkFrames does not check return addresses itself.
        if (permissions[2] == 'x' && sWalk.codeCount < 64) {
            sWalk.code[sWalk.codeCount][0] = start;
            sWalk.code[sWalk.codeCount][1] = end;
            ++sWalk.codeCount;
        }
    }
    std::fclose(maps);
    return found;
}

bool WalkOtherThread(CStackTrace& trace, pid_t tid, pthread_t handle, uint64_t* addresses, int32_t& count)
{
    std::call_once(sWalkSetup, &SetUpWalkSignal);
    // Held over both phases and the final copy, because another request would overwrite sWalk.
    std::lock_guard<std::mutex> lock(sWalkMutex);
    sWalk.tid = tid;
    sWalk.handle = handle;
    sWalk.low = sWalk.high = 0;
    if (!RunPhase(kPhaseLocate))
        return false;
    // Without the thread's stack bounds there is no walk.
    if (!FindStackBounds(sWalk.stackPointer, sWalk.low, sWalk.high))
        return false;
    if (!RunPhase(kPhaseWalk))
        return false;
    count = sWalk.count;
    std::memcpy(addresses, sWalk.addresses, sizeof(uint64_t) * static_cast<size_t>(count));
    (void)trace;
    return count > 0;
}

void ReadThreadName(pid_t tid, char* name, int32_t length)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/comm", static_cast<int>(tid));
    FILE* file = std::fopen(path, "re");
    if (file == nullptr)
        return;
    if (std::fgets(name, length, file) != nullptr) {
        // The kernel ends the comm text with a newline that is not part of the name.
        char* newline = std::strchr(name, '\n');
        if (newline != nullptr)
            *newline = '\0';
    } else {
        name[0] = '\0';
    }
    std::fclose(file);
}

void ReadCallingThreadName(char* name, int32_t length)
{
    // pthread_getname_np refuses buffers under 16 bytes on Linux, so the name is read here first
    // and then cut to the caller's length.
    char buffer[64] = {};
    if (::pthread_getname_np(::pthread_self(), buffer, sizeof buffer) == 0)
        std::snprintf(name, static_cast<size_t>(length), "%s", buffer);
}

// Appends text at output[used], cut at size - 1; returns the new length.
int32_t Append(char* output, int32_t size, int32_t used, const char* text)
{
    if (used >= size - 1)
        return used;
    // With size 10 and 7 used, room is 2: "abcd" adds "ab" and the result is 9. Further calls then
    // return 9 unchanged.
    const int32_t room = size - 1 - used;
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    const int32_t taken = length < room ? length : room;
    std::memcpy(output + used, text, static_cast<size_t>(taken));
    output[used + taken] = '\0';
    return used + taken;
}

}  // namespace

struct CStackTraceAccess {
    // The count comes from WalkFrames, which stops at kMaxFrames, so the copy fits. The text
    // starts at entry 0, because that is the interrupted instruction and not a frame of the
    // capture code.
    static void SetWalk(CStackTrace& trace, const uint64_t* addresses, int32_t count)
    {
        std::memcpy(trace.m_addresses, addresses, sizeof(uint64_t) * static_cast<size_t>(count));
        trace.m_count = count;
        trace.m_hash = 0;
        trace.m_firstFrame = 0;  // the walk records no frame of its own
    }
};

uint32_t CStackTrace::ComputeHash(const uint64_t* addresses, int32_t count)
{
    // Rotates left by 5 and mixes in each address, so order matters: addresses 1, 2 give 34, while
    // 2, 1 give 65. An empty trace gets the fixed value 45887.
    uint64_t h = 0;
    for (int32_t i = 0; i < count; ++i)
        h = ((h << 5) | (h >> 59)) ^ addresses[i];
    return h == 0 ? 45887u : static_cast<uint32_t>(h ^ (h >> 32));
}

CStackTrace::CStackTrace(bool capture)
{
    if (capture)
        CaptureCallingThread();
}

CStackTrace::CStackTrace(int32_t type, uint64_t thread) { Record(*this, type, thread, nullptr, 0); }

CStackTrace::CStackTrace(const uint64_t* addresses, int32_t count)
{
    // A negative count gives an empty trace, and addresses beyond kMaxFrames are dropped.
    m_count = count < 0 ? 0 : (count > kMaxFrames ? kMaxFrames : count);
    std::memcpy(m_addresses, addresses, sizeof(uint64_t) * static_cast<size_t>(m_count));
    m_hash = ComputeHash(m_addresses, m_count);
}

void CStackTrace::Fill() { CaptureCallingThread(); }

// Entry 0 of backtrace lies in this very function, and m_firstFrame = 1 makes the text start after
// it. It must stay out of line: once inlined, entry 0 would belong to the caller, whose frame
// would then be missing from the text.
__attribute__((noinline)) void CStackTrace::CaptureCallingThread()
{
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    m_count = count > 0 ? count : 0;
    for (int32_t i = 0; i < m_count; ++i)
        m_addresses[i] = reinterpret_cast<uint64_t>(frames[i]);
    m_firstFrame = 1;
    m_hash = ComputeHash(m_addresses, m_count);
}

bool CStackTrace::Record(CStackTrace& trace, int32_t type, uint64_t thread, char* name, int32_t nameLength)
{
    // Cleared first, so the failure paths below leave an empty name and an empty trace.
    if (name != nullptr && nameLength > 0)
        name[0] = '\0';
    trace.m_count = 0;
    trace.m_hash = 0;
    if (type < kCallingThread || type > kKernelThread2)
        return false;
    // The calling thread is recognised by type, in which case thread is ignored, by pthread handle
    // or by kernel id. It is captured directly, without a signal.
    const bool self = type == kCallingThread ||
                      ((type == kThreadHandle || type == kThreadHandle2) &&
                       ::pthread_equal(static_cast<pthread_t>(thread), ::pthread_self())) ||
                      ((type == kKernelThread || type == kKernelThread2) && static_cast<pid_t>(thread) == CurrentThreadId());
    if (self) {
        trace.CaptureCallingThread();
        if (name != nullptr && nameLength > 0)
            ReadCallingThreadName(name, nameLength);
        return trace.m_count > 0;
    }
    uint64_t addresses[kMaxFrames];
    int32_t count = 0;
    const bool byHandle = type == kThreadHandle || type == kThreadHandle2;
    const pid_t tid = byHandle ? 0 : static_cast<pid_t>(thread);
    // In sWalk a tid of 0 means "go by handle", so a kernel id of 0 or below must be refused here.
    if (!byHandle && tid <= 0)
        return false;
    const bool walked = WalkOtherThread(trace, tid, byHandle ? static_cast<pthread_t>(thread) : pthread_t{}, addresses, count);
    if (walked)
        CStackTraceAccess::SetWalk(trace, addresses, count);
    // Looked up even when the walk failed, so GetAllStackTraces can still name a thread whose
    // stack it lists as n/a.
    if (name != nullptr && nameLength > 0) {
        if (byHandle) {
            char buffer[64] = {};
            if (::pthread_getname_np(static_cast<pthread_t>(thread), buffer, sizeof buffer) == 0)
                std::snprintf(name, static_cast<size_t>(nameLength), "%s", buffer);
        } else {
            ReadThreadName(tid, name, nameLength);
        }
    }
    return walked;
}

bool CStackTrace::GetRunningThreads(ThreadIDList& list)
{
    list.type = kKernelThread2;
    list.count = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks != nullptr) {
        while (const dirent* entry = ::readdir(tasks)) {
            // The folder has one entry per thread, named by kernel id; this test drops "." and
            // "..". Threads may start or end during the loop, so the list is a snapshot.
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
                continue;
            if (list.count == kMaxThreads)
                break;
            list.ids[list.count++] = std::strtoull(entry->d_name, nullptr, 10);
        }
        ::closedir(tasks);
    }
    // Without a list the result still holds one valid entry, the calling thread. False marks it as
    // a fallback, on which GetAllStackTraces returns 0.
    if (list.count == 0) {
        list.type = kCallingThread;
        list.count = 1;
        list.ids[0] = 0;
        return false;
    }
    return true;
}

int32_t CStackTrace::GetAllStackTraces(char* output, int32_t size, bool withNames, const char* separator)
{
    if (separator == nullptr)
        separator = "\n";
    auto* list = new (std::nothrow) ThreadIDList;
    if (list == nullptr || output == nullptr || !GetRunningThreads(*list)) {
        delete list;
        return 0;
    }
    // A piece is taken whole or refused, and one byte stays free: with size 10 and 7 used, 2
    // characters fit but 3 do not.
    const auto put = [&](int32_t& at, const char* text) {
        const int32_t length = static_cast<int32_t>(std::strlen(text));
        if (length >= size - at)
            return false;
        std::memcpy(output + at, text, static_cast<size_t>(length));
        at += length;
        return true;
    };
    int32_t k = 0;
    const int32_t separatorLength = static_cast<int32_t>(std::strlen(separator));
    for (int32_t i = 0; i < list->count; ++i) {
        CStackTrace trace;
        char name[1024] = {};
        Record(trace, kKernelThread2, list->ids[i], withNames ? name : nullptr, withNames ? 1023 : 0);
        if (withNames) {
            char header[1100];
            if (name[0] != '\0')
                std::snprintf(header, sizeof header, "Thread %llx (%s): ", static_cast<unsigned long long>(list->ids[i]), name);
            else
                std::snprintf(header, sizeof header, "Thread %llx: ", static_cast<unsigned long long>(list->ids[i]));
            if (!put(k, header))
                break;
        }
        const char* symbols = trace.m_count > 0 ? trace.GetSymbols() : nullptr;
        // A text under 3 characters counts as none. With names wanted the thread is then listed as
        // n/a, otherwise it is left out.
        const bool present = symbols != nullptr && std::strlen(symbols) >= 3;
        if (!present && !withNames)
            continue;
        if (!put(k, present ? symbols : "n/a"))
            break;
        if (separatorLength >= size - k)
            break;
        put(k, separator);
    }
    delete list;
    return k;
}

const char* CStackTrace::GetSymbols() const
{
    {
        // Asked before the cache, so an inhibitor registered after a trace was cached still takes
        // effect. ShouldInhibit runs with sStackTraceMutex held, the lock that registering and
        // removing also take.
        CBarebonesSpinLocker lock(&sStackTraceMutex);
        for (CStackTraceInhibitor* inhibitor : Inhibitors().entries)
            if (inhibitor->ShouldInhibit(*this))
                return kInhibited;
    }
    // sStackTraceMutex is released by now, so two threads may resolve the same trace at once; each
    // returns a text of its own.
    SymbolCache& cache = Symbols();
    if (const char* text = cache.Find(this))
        return text;
    auto* buffer = static_cast<char*>(USRMalloc(kSymbolBuffer + 1));
    if (buffer == nullptr)
        return nullptr;
    const int32_t length = GetSymbolsUncached(buffer, kSymbolBuffer + 1, m_firstFrame);
    // The cache gets a block of the exact length, and the 32768-byte work buffer is freed.
    auto* text = static_cast<char*>(USRMalloc(static_cast<unsigned>(length + 1)));
    // The key must outlive the caller's trace, which may be a local as in GetStackTrace, so the
    // cache gets a byte copy.
    auto* key = static_cast<CStackTrace*>(USRMalloc(sizeof(CStackTrace)));
    if (text == nullptr || key == nullptr) {
        USRFree(buffer);
        USRFree(text);
        USRFree(key);
        return nullptr;
    }
    std::memcpy(text, buffer, static_cast<size_t>(length) + 1);
    USRFree(buffer);
    std::memcpy(static_cast<void*>(key), this, sizeof(CStackTrace));
    // A trace that another thread cached meanwhile is replaced; the texts handed out stay valid.
    if (cache.Insert(key, text))
        USRFree(key);
    return text;
}

int32_t CStackTrace::GetSymbols(char* output, int32_t size) const
{
    // There must be room for one character and the terminator; below that, output is left as it
    // is.
    if (output == nullptr || size < 2)
        return 0;
    const char* text = GetSymbols();
    if (text == nullptr)
        return 0;
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    const int32_t taken = length < size - 1 ? length : size - 1;
    std::memcpy(output, text, static_cast<size_t>(taken));
    output[taken] = '\0';
    return taken;
}

int32_t CStackTrace::GetSymbolsUncached(char* output, int32_t size, int32_t firstFrame) const
{
    if (output == nullptr || size < 1)
        return 0;
    output[0] = '\0';
    int32_t used = 0;
    bool first = true;
    const char* lastImage = nullptr;
    char frame[kFrameLimit + 1];
    for (int32_t i = firstFrame < 0 ? 0 : firstFrame; i < m_count && used < size - 1; ++i) {
        const uint64_t address = m_addresses[i];
        Dl_info info{};
        int32_t length = 0;
        if (::dladdr(reinterpret_cast<void*>(address), &info) != 0 && info.dli_sname != nullptr) {
            const char* image = info.dli_fname != nullptr ? info.dli_fname : "";
            const char* slash = std::strrchr(image, '/');
            const char* file = slash != nullptr ? slash + 1 : image;
            // The image name is written only when it changes, so two frames of one library read
            // "[libx.so] A+0x10 <-- B+0x24". The name pointers are compared, not their texts.
            if (*file != '\0' && info.dli_fname != lastImage) {
                length = std::snprintf(frame, sizeof frame, "[%s] ", file);
                lastImage = info.dli_fname;
            }
            // snprintf returns the length the full text would have had. Past kFrameLimit the image
            // name was cut, and frame + length would point outside the buffer.
            if (length >= 0 && length <= kFrameLimit) {
                char* demangled = DemangleCXX(info.dli_sname, false);
                std::snprintf(frame + length, sizeof frame - static_cast<size_t>(length), "%s+0x%llx",
                              demangled != nullptr ? demangled : info.dli_sname,
                              static_cast<unsigned long long>(address - reinterpret_cast<uint64_t>(info.dli_saddr)));
                USRFree(demangled);
            }
        } else {
            // dladdr knows only dynamic symbols, so a function that is not exported can end up
            // here with its raw address.
            std::snprintf(frame, sizeof frame, "[<missing>:0x%llx]", static_cast<unsigned long long>(address));
        }
        if (!first)
            used = Append(output, size, used, " <-- ");
        used = Append(output, size, used, frame);
        first = false;
    }
    return used;
}

const char* CStackTrace::SkipFrames(const char* symbols, int32_t n)
{
    const char* at = symbols;
    for (int32_t i = 0; at != nullptr && i < n; ++i) {
        // With n = 1, "a <-- b <-- c" gives "b <-- c". When n exceeds the number of separators,
        // the last frame remains.
        const char* separator = std::strstr(at, "<-- ");
        if (separator == nullptr)
            break;
        at = separator + 4;
    }
    return at;
}

char* CStackTrace::DemangleCXX(const char* name, bool type)
{
    if (name == nullptr)
        return nullptr;
    // Mangled C++ symbols begin with _Z. Other names are tried only when type is set, because
    // __cxa_demangle reads them as types: a C function called i would come out as int.
    const bool symbol = name[0] == '_' && name[1] == 'Z';
    if (symbol && name[2] == '\0')
        return USRStrdup(name);
    if (!symbol && !type)
        return nullptr;
    int status = 0;
    char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (demangled == nullptr || status != 0) {
        std::free(demangled);
        return nullptr;
    }
    // __cxa_demangle allocates with malloc; the copy lets callers release the result with USRFree,
    // as GetSymbolsUncached does.
    char* copy = USRStrdup(demangled);
    std::free(demangled);
    return copy;
}

const char* CStackTrace::DemangleCXXCached(const char* name)
{
    if (name == nullptr)
        return nullptr;
    DemangleCache& cache = Demangled();
    if (const char* found = cache.Find(name))
        return found;
    // The cache keeps this text, so callers must not free it, unlike a result of DemangleCXX.
    char* demangled = DemangleCXX(name, true);
    char* key = USRStrdup(name);
    if (key == nullptr)
        return demangled;  // not cached; the caller's text is leaked rather than lost
    if (cache.Insert(key, demangled))
        USRFree(key);
    return demangled;
}

const char* CStackTrace::GetStackTrace()
{
    // The trace is gone on return, but the text lives on in the cache. The result is null when
    // memory for it ran out.
    CStackTrace trace(true);
    return trace.GetSymbols();
}

void CStackTrace::GetSymbolCacheFigures(int32_t& slots, int32_t& entries)
{
    const auto figures = Symbols().GetFigures();
    slots = figures.size;
    // Deleted slots still count as occupied: 10 occupied with 3 deleted are 7 entries.
    entries = figures.occupied - figures.deleted;
}

int UPCompare(const CStackTrace& a, const CStackTrace& b)
{
    if (&a == &b)
        return 0;
    // The shorter trace sorts first; with equal counts the first differing address decides.
    if (a.Count() != b.Count())
        return a.Count() < b.Count() ? -1 : 1;
    for (int32_t i = 0; i < a.Count(); ++i) {
        const uint64_t x = a.Address(i), y = b.Address(i);
        const int c = USRMemcmp(&x, &y, sizeof x);
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

StStackTraceInhibitor::StStackTraceInhibitor(CStackTraceInhibitor* inhibitor) : m_inhibitor(inhibitor)
{
    // Takes ownership of inhibitor, which acts on GetSymbols calls of all threads until the
    // destructor removes and deletes it.
    InhibitorList& list = Inhibitors();
    CBarebonesSpinLocker lock(&sStackTraceMutex);
    list.entries.push_back(inhibitor);
}

StStackTraceInhibitor::~StStackTraceInhibitor()
{
    {
        InhibitorList& list = Inhibitors();
        CBarebonesSpinLocker lock(&sStackTraceMutex);
        for (auto it = list.entries.begin(); it != list.entries.end(); ++it) {
            if (*it == m_inhibitor) {
                list.entries.erase(it);
                break;
            }
        }
    }
    // Deleted after it has left the list. GetSymbols calls inhibitors under the same lock, so none
    // of its calls is still using this one.
    delete m_inhibitor;
}

const char* GetStackTraceC() { return CStackTrace::GetStackTrace(); }
const char* DemangleCXXSymbolC(const char* name) { return CStackTrace::DemangleCXXSymbol(name); }

int32_t GetAllStackTracesC(char* output, int32_t size, int withNames, const char* separator)
{
    return CStackTrace::GetAllStackTraces(output, size, withNames != 0, separator);
}

void CStackTrace_StaticInits()
{
    // Runs during static initialisation through sStackTraceStaticInits. Demangled() is called only
    // to have its cache ready early; the symbol cache and the inhibitor list wait for their first
    // use.
    sCStackTraceUnit_svi();
    Demangled();
}

namespace {
[[maybe_unused]] const bool sStackTraceStaticInits = (CStackTrace_StaticInits(), true);
}  // namespace
