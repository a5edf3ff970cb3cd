#include "portable-core/mx/MxCodeSpot.h"
#include "portable-core/mx/MxRuntimeServices.h"
#include "portable-core/mx/MxSemaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

TEST(MxRuntimeServices, ModuleReferencesAndIdentity)
{
    EXPECT_NE(MxGenerateLocalModuleRef(), MxGenerateLocalModuleRef());
    const MxUID* local = MxComputeLocalModuleRef();
    EXPECT_EQ(MxComputeLocalModuleRef(), local);
    EXPECT_EQ(*MxComputeLocalModuleRef(), *local);
    EXPECT_EQ(MxGetProcessID(), getpid());
    EXPECT_TRUE(pthread_equal(MxGetCurrentThreadRef(), pthread_self()));
}

TEST(MxRuntimeServices, Atomics)
{
    volatile int32_t value = 10;
    EXPECT_FALSE(MxCompareAndSwap(9, 20, &value));
    EXPECT_EQ(value, 10);
    EXPECT_TRUE(MxCompareAndSwap(10, 20, &value));
    EXPECT_EQ(value, 20);
    value = 10;
    EXPECT_EQ(MxAtomicAdd(5, &value), 15);
    MxAtomicSet(3, &value);
    EXPECT_EQ(value, 3);

    int a = 0, b = 0;
    void* volatile pointer = &a;
    EXPECT_FALSE(MxCompareAndSwapPointer(&b, &b, &pointer));
    EXPECT_TRUE(MxCompareAndSwapPointer(&a, &b, &pointer));
    EXPECT_EQ(pointer, &b);

    // A release store publishes what was written before it.
    volatile int32_t flag = 0;
    int payload = 0;
    std::thread reader([&] {
        while (__atomic_load_n(&flag, __ATOMIC_ACQUIRE) == 0) {
        }
        EXPECT_EQ(payload, 42);
    });
    payload = 42;
    MxAtomicSet(1, &flag);
    reader.join();

    int local = 0;
    EXPECT_TRUE(MxIsAddressOnStack(&local));
    static int global = 0;
    EXPECT_FALSE(MxIsAddressOnStack(&global));
}

TEST(MxRuntimeServices, LogLevels)
{
    MxSetLogLevel(3);
    for (int ignored : {0, 6, -1})
        MxSetLogLevel(ignored);
    EXPECT_EQ(MxGetLogLevel(), 3);
    MxSetLogLevel(5);
    EXPECT_EQ(MxGetLogLevel(), 5);
}

TEST(MxRuntimeServices, CodeSpots)
{
    const MxCodeSpot first("here", 7);
    const MxCodeSpot second("there", 8);
    EXPECT_GE(first.Sequence(), 1);
    EXPECT_EQ(second.Sequence(), first.Sequence() + 1);
    EXPECT_STREQ(first.Place(), "here");
    EXPECT_EQ(first.Number(), 7);
    EXPECT_TRUE(pthread_equal(first.Thread(), pthread_self()));
}

TEST(MxRuntimeServices, FunctionTraces)
{
    char buffer[64];
    MxDoFillFunctionTrace(buffer, 20, "abcde", 12, "fghij");  // 5 + 5 + 24 exceeds 20
    EXPECT_STREQ(buffer, "fghij(BUFSMALL)");

    char room[2048];
    MxDoFillFunctionTrace(room, 2047, "File.cpp", 42, "Func");
    const std::string text(room);
    EXPECT_EQ(text.rfind("Func (File.cpp:42): ", 0), 0u) << text;
    EXPECT_GT(text.size(), std::strlen("Func (File.cpp:42): "));
    EXPECT_NE(text.find(" <-- "), std::string::npos);

    const char* buffers[9];
    for (int i = 0; i < 9; ++i)
        buffers[i] = MxDoGetFunctionTrace("File.cpp", i, "Func");
    EXPECT_EQ(buffers[8], buffers[0]);
    EXPECT_EQ(std::set<const char*>(buffers, buffers + 8).size(), 8u);
    EXPECT_EQ(std::string(buffers[8]).rfind("Func (File.cpp:8): ", 0), 0u);
    // Another thread has buffers of its own: the text above stays.
    std::thread([&] {
        for (int i = 0; i < 9; ++i)
            EXPECT_NE(MxDoGetFunctionTrace("Other.cpp", i, "Other"), buffers[1]);
    }).join();
    EXPECT_EQ(std::string(buffers[1]).rfind("Func (File.cpp:1): ", 0), 0u);
}

TEST(MxRuntimeServices, BusyThreadCPUTime)
{
    constexpr int64_t kWork = 30 * 1000000LL;  // 30 ms of CPU time, by the thread's own clock
    MxSemaphore busyDone, release;
    std::atomic<int64_t> ownTotal{0};
    std::thread busy([&] {
        int64_t user = 0, system = 0;
        volatile uint64_t sink = 0;
        while (user + system < kWork) {
            for (int i = 0; i < 100000; ++i)
                sink = sink + static_cast<uint64_t>(i);
            ASSERT_TRUE(MxGetThreadCPUNanoseconds(pthread_self(), &user, &system));
        }
        ownTotal = user + system;
        busyDone.Signal();
        release.Wait(NplRelativeTimeout{-1});
    });
    busyDone.Wait(NplRelativeTimeout{-1});
    int64_t user = -1, system = -1;
    EXPECT_TRUE(MxGetThreadCPUNanoseconds(busy.native_handle(), &user, &system));
    EXPECT_GE(user + system, kWork);
    EXPECT_GE(user + system + 20 * 1000000LL, ownTotal.load());  // the two clocks agree to a tick
    release.Signal();
    busy.join();
}

}  // namespace
