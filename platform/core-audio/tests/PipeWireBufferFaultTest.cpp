// Writes past the end of a shared memory file: within a scope they land in an anonymous page and
// mark the scope; outside one the fault is the handler's before, or the default end.
#include "core-audio/PipeWireBufferFault.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace {

namespace Fault = CoreAudioInternal::PipeWireBufferFault;

// One page of file behind a mapping of three, as a buffer mapped from a one-page memory file.
struct ShortMapping {
    long page = sysconf(_SC_PAGESIZE);
    int fd = memfd_create("short-buffer", MFD_CLOEXEC);
    volatile float* floats = nullptr;
    ShortMapping() {
        if (fd < 0 || ftruncate(fd, page) != 0) return;
        void* at = mmap(nullptr, size_t(page) * 3, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (at != MAP_FAILED) floats = static_cast<volatile float*>(at);
    }
    ~ShortMapping() {
        if (floats) munmap(const_cast<float*>(floats), size_t(page) * 3);
        if (fd >= 0) close(fd);
    }
    size_t perPage() const { return size_t(page) / sizeof(float); }
};

TEST(PipeWireBufferFault, AWritePastTheFileWithinAScopeLandsInAnAnonymousPage) {
    Fault::install();
    Fault::install();  // a second install keeps the handler before the first
    ShortMapping buffer;
    ASSERT_NE(buffer.floats, nullptr);
    {
        Fault::Scope clean;
        buffer.floats[0] = 0.5f;
        EXPECT_FALSE(clean.faulted());
    }
    Fault::Scope guard;
    for (size_t i = 0; i < buffer.perPage() * 3; ++i) buffer.floats[i] = float(i);
    EXPECT_TRUE(guard.faulted());
    EXPECT_EQ(buffer.floats[buffer.perPage() * 2 + 7], float(buffer.perPage() * 2 + 7));  // kept where it went
    float first = 0;
    ASSERT_EQ(pread(buffer.fd, &first, sizeof first, 0), ssize_t(sizeof first));
    EXPECT_EQ(first, 0.0f);  // the file's own page took the write
    ASSERT_EQ(pread(buffer.fd, &first, sizeof first, sizeof(float)), ssize_t(sizeof first));
    EXPECT_EQ(first, 1.0f);
}

void recordAndExit(int, siginfo_t*, void*) {
    static const char text[] = "the handler before\n";
    (void)!write(2, text, sizeof text - 1);
    _exit(3);
}

TEST(PipeWireBufferFaultDeathTest, AFaultOutsideAScopeGoesToTheHandlerBefore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            struct sigaction before {};
            before.sa_sigaction = &recordAndExit;
            before.sa_flags = SA_SIGINFO;
            sigaction(SIGBUS, &before, nullptr);
            Fault::install();
            ShortMapping buffer;
            buffer.floats[buffer.perPage()] = 1.0f;
        },
        ::testing::ExitedWithCode(3), "the handler before");
    EXPECT_EXIT(
        {
            signal(SIGBUS, SIG_DFL);
            Fault::install();
            ShortMapping buffer;
            buffer.floats[buffer.perPage()] = 1.0f;
        },
        ::testing::KilledBySignal(SIGBUS), "");
    // A scope that has ended covers nothing after it on its thread, nor does one of another thread.
    EXPECT_EXIT(
        {
            signal(SIGBUS, SIG_DFL);
            Fault::install();
            ShortMapping buffer;
            { Fault::Scope ended; }
            Fault::Scope elsewhere;
            std::thread([&buffer] { buffer.floats[buffer.perPage()] = 1.0f; }).join();
        },
        ::testing::KilledBySignal(SIGBUS), "");
    EXPECT_EXIT(
        {
            signal(SIGBUS, SIG_DFL);
            Fault::install();
            ShortMapping buffer;
            {
                Fault::Scope outer;
                { Fault::Scope inner; }
            }
            buffer.floats[buffer.perPage()] = 1.0f;
        },
        ::testing::KilledBySignal(SIGBUS), "");
}

}  // namespace
