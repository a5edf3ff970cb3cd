/*
 * Checks how call stacks are captured, turned into text and demangled, for the calling thread and
 * for others. The exported MxTest functions serve as landmarks: a thread is held inside one, its
 * stack is recorded, and the test looks for the function's name in the text. That text comes from
 * a cache shared by all traces, so equal traces yield the same pointer, and the cache growth test
 * needs a cache that earlier tests have hardly filled. Where possible, results are compared with
 * gdb and c++filt.
 */
#include "portable-core/mx/CStackTrace.h"
#include "portable-core/runtime/USRRuntime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <pthread.h>
#include <semaphore.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Exported (the test program links with -rdynamic) so that dladdr names them.
extern "C" __attribute__((noinline, visibility("default"))) void MxTestSpinningThread(std::atomic<int>* state)
{
    // Storing 1 reports that the thread is now inside this function; it stays until another value
    // is stored. The loop calls nothing, so a trace taken meanwhile finds this function running.
    state->store(1);
    while (state->load() == 1)
        __builtin_ia32_pause();
}

// Both Fill calls come from one call site, so the two traces hold the same return addresses. The
// array must have room for two traces.
extern "C" __attribute__((noinline, visibility("default"))) const CStackTrace* MxTestCaptureTwice(CStackTrace* traces)
{
    volatile int count = 2;  // keeps the loop a loop: one call site
    for (int i = 0; i < count; ++i)
        traces[i].Fill();
    return traces;
}

extern "C" __attribute__((noinline, visibility("default"))) void MxTestBlockedInner(sem_t* semaphore)
{
    // sem_wait returns early when a signal handler interrupts it, and tracing a thread involves a
    // signal. The loop then goes back to waiting until the semaphore is posted.
    while (sem_wait(semaphore) != 0) {
    }
    asm volatile("");
}

extern "C" __attribute__((noinline, visibility("default"))) void MxTestBlockedOuter(sem_t* semaphore, std::atomic<pid_t>* tid)
{
    // Published before the blocking call, since the test needs the kernel's thread id while this
    // thread is stuck below.
    tid->store(static_cast<pid_t>(syscall(SYS_gettid)));
    MxTestBlockedInner(semaphore);
    // Keeps the call above from being the last action. Otherwise it could be turned into a jump,
    // and this function would be gone from the stack when the test looks for it.
    asm volatile("");
}

namespace {

// ThreadSanitizer holds asynchronous signals back until the thread calls into the C library, so
// a thread that only computes is never seen where it runs.
// g++ names the sanitizer with a macro, clang with __has_feature.
#if defined(__SANITIZE_THREAD__)
constexpr bool kSignalsDeferred = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kSignalsDeferred = true;
#else
constexpr bool kSignalsDeferred = false;
#endif
#else
constexpr bool kSignalsDeferred = false;
#endif

// A thread parked in MxTestSpinningThread until the fixture ends.
class ParkedThread {
public:
    // Returns only once the thread has reached the spinning function. The id and the name are set
    // before that, so callers can use both at once.
    ParkedThread()
        : m_thread([this] {
              m_tid = static_cast<pid_t>(syscall(SYS_gettid));
              // Linux allows 15 characters plus the terminator; this name has 13.
              pthread_setname_np(pthread_self(), "parked worker");
              MxTestSpinningThread(&m_state);
          })
    {
        while (m_state.load() != 1)
            std::this_thread::yield();
    }
    ~ParkedThread()
    {
        // Must come before the join, which would otherwise wait for a thread that never stops
        // spinning.
        m_state.store(2);
        m_thread.join();
    }
    pid_t Tid() const { return m_tid; }
    // The pthread handle is a different number from the kernel id in Tid, and traces can be
    // requested by either.
    pthread_t Handle() { return m_thread.native_handle(); }

private:
    std::atomic<int> m_state{0};
    std::atomic<pid_t> m_tid{0};
    // Declared last so that both atomics are initialized before the thread starts to use them.
    std::thread m_thread;
};

// Returns what the command wrote to standard output, or an empty string when it could not be
// started. The exit status is ignored, so callers judge by the text alone.
std::string RunCommand(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr)
        out += buffer;
    pclose(pipe);
    return out;
}

TEST(StackTrace, HashFold)
{
    EXPECT_EQ(CStackTrace::ComputeHash(nullptr, 0), 45887u);
    const uint64_t two[] = {1, 2};
    EXPECT_EQ(CStackTrace::ComputeHash(two, 2), 34u);  // (1 rotl 5) ^ 2
    // The upper 32 bits are folded onto the lower ones, so addresses that differ only in their
    // upper half still hash differently.
    const uint64_t wide[] = {0x1234567800000000ull};
    EXPECT_EQ(CStackTrace::ComputeHash(wide, 1), 0x12345678u);
    EXPECT_EQ(CStackTrace(wide, 1).Hash(), 0x12345678u);
}

TEST(StackTrace, OneCallSiteOneCachedText)
{
    CStackTrace traces[2];
    MxTestCaptureTwice(traces);
    ASSERT_GT(traces[0].Count(), 2);
    EXPECT_EQ(UPCompare(traces[0], traces[1]), 0);
    EXPECT_EQ(traces[0].Hash(), traces[1].Hash());
    const char* first = traces[0].GetSymbols();
    ASSERT_NE(first, nullptr);
    // Compares pointers, not characters: an equal trace must get the text already cached.
    EXPECT_EQ(traces[1].GetSymbols(), first);
    EXPECT_NE(std::strstr(first, "MxTestCaptureTwice"), nullptr) << first;
    EXPECT_NE(std::strstr(first, " <-- "), nullptr);

    // Captured at once by the constructor, from a different place than the traces above, so it
    // must differ from them.
    CStackTrace other(true);
    EXPECT_NE(UPCompare(other, traces[0]), 0);
    EXPECT_EQ(UPCompare(traces[0], traces[0]), 0);
}

TEST(StackTrace, InhibitorsHideTraces)
{
    struct Everything : CStackTraceInhibitor {
        bool ShouldInhibit(const CStackTrace&) override { return true; }
    };
    {
        // Applies until the end of the block; the call after it must give real text again.
        StStackTraceInhibitor inhibit(new Everything);
        EXPECT_STREQ(CStackTrace::GetStackTrace(), "<Inhibited>");
        EXPECT_STREQ(GetStackTraceC(), "<Inhibited>");
    }
    const char* text = CStackTrace::GetStackTrace();
    ASSERT_NE(text, nullptr);
    EXPECT_STRNE(text, "<Inhibited>");
}

TEST(StackTrace, SkipFramesAndSmallOutputs)
{
    const char* text = "[a] one+0x1 <-- two+0x2 <-- three+0x3";
    // Moves past two arrows. Asking for more frames than there are stops at the last one, and zero
    // returns the very pointer passed in.
    EXPECT_STREQ(CStackTrace::SkipFrames(text, 2), "three+0x3");
    EXPECT_STREQ(CStackTrace::SkipFrames(text, 5), "three+0x3");
    EXPECT_EQ(CStackTrace::SkipFrames(text, 0), text);

    CStackTrace trace(true);
    char output[8] = "XXXXXXX";
    // One byte has room only for a terminator: the result is 0 and the buffer stays as it was.
    EXPECT_EQ(trace.GetSymbols(output, 1), 0);
    EXPECT_STREQ(output, "XXXXXXX");
    // Eight bytes hold seven characters and the terminator, which the returned length leaves out.
    EXPECT_EQ(trace.GetSymbols(output, 8), 7);
    EXPECT_EQ(std::strlen(output), 7u);
    EXPECT_EQ(std::strncmp(output, trace.GetSymbols(), 7), 0);
}

TEST(StackTrace, UnresolvedAddressesAndTheCacheGrowth)
{
    const uint64_t addresses[] = {0x10, 0x20, 0x30};
    char text[256];
    // The final 1 skips the first frame, so 0x10 is missing from the text. The other addresses
    // belong to no loaded module and are printed as numbers.
    CStackTrace(addresses, 3).GetSymbolsUncached(text, sizeof text, 1);
    EXPECT_STREQ(text, "[<missing>:0x20] <-- [<missing>:0x30]");

    int32_t slots = 0, entries = 0;
    CStackTrace::GetSymbolCacheFigures(slots, entries);
    // The steps below only work from the initial size and with at most 76 entries, so a cache
    // filled further by earlier tests stops the test here.
    ASSERT_EQ(slots, 769) << "the cache grew before this test";
    ASSERT_LE(entries, 76);
    uint64_t distinct = 0x1000;
    // A fresh address on each pass makes a trace the cache has not seen. Counting goes by the
    // cache's own figures, as earlier tests may have left entries behind.
    while (entries < 76) {
        const uint64_t frames[] = {0, distinct++};
        ASSERT_NE(CStackTrace(frames, 2).GetSymbols(), nullptr);
        CStackTrace::GetSymbolCacheFigures(slots, entries);
    }
    // 76 entries, just under a tenth of 769 slots, still fit; one more makes the table grow to
    // 1543.
    EXPECT_EQ(slots, 769);
    // The increment in the loop came after the use, so this address has not been looked up yet.
    const uint64_t frames[] = {0, distinct};
    CStackTrace(frames, 2).GetSymbols();  // the 77th
    CStackTrace::GetSymbolCacheFigures(slots, entries);
    EXPECT_EQ(slots, 1543);
    EXPECT_EQ(entries, 77);
}

TEST(StackTrace, AnotherThreadHoldsTheFunctionItRuns)
{
    if (kSignalsDeferred)
        GTEST_SKIP() << "the sanitizer defers the signal that stops a computing thread";
    ParkedThread parked;
    CStackTrace::ThreadIDList* list = new CStackTrace::ThreadIDList;
    ASSERT_TRUE(CStackTrace::GetRunningThreads(*list));
    EXPECT_EQ(list->type, CStackTrace::kKernelThread2);
    // At least the thread running the test and the parked one.
    EXPECT_GE(list->count, 2);
    bool listed = false;
    for (int i = 0; i < list->count; ++i)
        listed |= list->ids[i] == static_cast<uint64_t>(parked.Tid());
    EXPECT_TRUE(listed);
    delete list;

    char name[64];
    CStackTrace byId;
    ASSERT_TRUE(CStackTrace::Record(byId, CStackTrace::kKernelThread2, static_cast<uint64_t>(parked.Tid()), name, sizeof name));
    EXPECT_STREQ(name, "parked worker");
    // A trace filled by Record has hash 0 here, and its text must still be right.
    EXPECT_EQ(byId.Hash(), 0u);
    const char* text = byId.GetSymbols();
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::strstr(text, "MxTestSpinningThread"), nullptr) << text;

    const CStackTrace byHandle(CStackTrace::kThreadHandle, static_cast<uint64_t>(parked.Handle()));
    ASSERT_GT(byHandle.Count(), 0);
    EXPECT_NE(std::strstr(byHandle.GetSymbols(), "MxTestSpinningThread"), nullptr);

    CStackTrace none;
    // Type 0 names no kind of thread and is refused. After both failures the trace must still be
    // empty.
    EXPECT_FALSE(CStackTrace::Record(none, 0, 1, nullptr, 0));
    EXPECT_FALSE(CStackTrace::Record(none, CStackTrace::kKernelThread, 0x7FFFFFF0, nullptr, 0));  // no such thread
    EXPECT_EQ(none.Count(), 0);
}

// Blocked in the kernel inside the C library, which keeps no frame pointers: the walk finds the
// first saved frame above the stack pointer and goes on from there.
TEST(StackTrace, ThreadBlockedInTheKernel)
{
    sem_t semaphore;
    // Starts at zero, so the thread blocks until the test posts.
    sem_init(&semaphore, 0, 0);
    std::atomic<pid_t> tid{0};
    std::thread blocked([&] { MxTestBlockedOuter(&semaphore, &tid); });
    while (tid.load() == 0)
        std::this_thread::yield();
    // Traced once it sleeps in the kernel ("S" in its stat), not while still on its way there.
    const std::string stat = "/proc/self/task/" + std::to_string(tid.load()) + "/stat";
    // Gives the thread up to about five seconds to fall asleep, one millisecond at a time, and
    // then goes on either way.
    for (int i = 0; i < 5000; ++i) {
        std::ifstream file(stat);
        std::string line;
        std::getline(file, line);
        // The thread name stands in parentheses and may itself contain spaces or a closing
        // parenthesis. Only the last one surely ends it, and the state letter follows one space
        // later: in "7 (a) b) S" that is the S.
        const auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S')
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const CStackTrace trace(CStackTrace::kKernelThread, static_cast<uint64_t>(tid.load()));
    ASSERT_GT(trace.Count(), 1);
    const std::string text = trace.GetSymbols();
    EXPECT_NE(text.find("MxTestBlockedOuter"), std::string::npos) << text;

    // gdb's view of the same thread, where this process may be traced.
    const std::string gdb = RunCommand("gdb -nx -batch -p " + std::to_string(getpid()) + " -ex 'thread apply all bt' 2>/dev/null");
    // Posted only after gdb has finished, so that gdb too finds the thread blocked. The semaphore
    // may be destroyed only after the join, because the thread uses it until then.
    sem_post(&semaphore);
    blocked.join();
    sem_destroy(&semaphore);
    // Without the inner function in its output gdb gave no usable stack, which says nothing about
    // this code, so the comparison is skipped.
    if (gdb.find("MxTestBlockedInner") == std::string::npos)
        GTEST_SKIP() << "gdb could not trace this process";
    EXPECT_NE(gdb.find("MxTestBlockedOuter"), std::string::npos);
}

TEST(StackTrace, AllThreads)
{
    if (kSignalsDeferred)
        GTEST_SKIP() << "the sanitizer defers the signal that stops a computing thread";
    ParkedThread parked;
    std::vector<char> output(1 << 20);
    const int32_t length = CStackTrace::GetAllStackTraces(output.data(), static_cast<int32_t>(output.size()), true, nullptr);
    ASSERT_GT(length, 0);
    // Built from the returned length, so the unused rest of the large buffer is left out.
    const std::string all(output.data(), static_cast<size_t>(length));
    char header[64];
    // The header gives the kernel thread id in hexadecimal, followed by the thread's name.
    std::snprintf(header, sizeof header, "Thread %llx (parked worker): ", static_cast<unsigned long long>(parked.Tid()));
    EXPECT_NE(all.find(header), std::string::npos) << all;
    EXPECT_NE(all.find("MxTestSpinningThread"), std::string::npos);

    // Ten bytes cannot hold even one header, and the result is 0, not a cut-off header.
    EXPECT_EQ(GetAllStackTracesC(output.data(), 10, 1, "|"), 0);  // too small for the first header
    const int32_t bare = GetAllStackTracesC(output.data(), static_cast<int32_t>(output.size()), 0, "|");
    ASSERT_GT(bare, 0);
    EXPECT_EQ(std::string(output.data(), static_cast<size_t>(bare)).find("Thread "), std::string::npos);
}

TEST(StackTrace, NamesAsCxxFiltGivesThem)
{
    const char* symbols[] = {"_ZN2ns3Cls3RunEi", "_ZNSt6vectorIiSaIiEE9push_backERKi", "_ZNK3Foo3barEPKcz",
                             "_ZN9__gnu_cxx13new_allocatorIcED2Ev"};
    for (const char* symbol : symbols) {
        // The quotes keep the shell from interpreting the symbol.
        std::string expected = RunCommand(std::string("c++filt '") + symbol + "'");
        ASSERT_FALSE(expected.empty()) << "c++filt did not run";
        // Drops the newline c++filt prints. The check above has to come first, since pop_back
        // needs a non-empty string.
        expected.pop_back();
        char* mine = CStackTrace::DemangleCXX(symbol, false);
        ASSERT_NE(mine, nullptr) << symbol;
        EXPECT_EQ(expected, mine);
        // DemangleCXX hands over a buffer the caller must release with USRFree. The cached
        // variants below return text that stays with the cache and must not be freed.
        USRFree(mine);
        EXPECT_EQ(expected, CStackTrace::DemangleCXXCached(symbol));
        EXPECT_EQ(CStackTrace::DemangleCXXCached(symbol), DemangleCXXSymbolC(symbol)) << "cached once";
    }
    // Type encodings lack the _Z prefix of symbols: "i" is int. They are accepted only when the
    // second argument is true, and with false the result is null.
    const char* types[] = {"i", "St6vectorIiSaIiEE", "PFvPvE"};
    for (const char* type : types) {
        std::string expected = RunCommand(std::string("c++filt -t '") + type + "'");
        expected.pop_back();
        char* mine = CStackTrace::DemangleCXX(type, true);
        ASSERT_NE(mine, nullptr) << type;
        EXPECT_EQ(expected, mine);
        USRFree(mine);
        EXPECT_EQ(CStackTrace::DemangleCXX(type, false), nullptr);
    }
    // The bare prefix comes back unchanged, but still as a buffer to be freed.
    char* bare = CStackTrace::DemangleCXX("_Z", false);
    EXPECT_STREQ(bare, "_Z");
    USRFree(bare);
    EXPECT_EQ(CStackTrace::DemangleCXX("_Znot a symbol", false), nullptr);
    EXPECT_EQ(CStackTrace::DemangleCXXCached("not a type ("), nullptr);
    // Asked twice on purpose: a name that failed once must give null again when the cache has
    // already met it.
    EXPECT_EQ(CStackTrace::DemangleCXXCached("not a type ("), nullptr);
}

}  // namespace
