// Its own program: the local enabled module is made once per process and never destroyed, so
// only a fresh process can show its creation.
#include "portable-core/mx/MxEnabledModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(MxLocalEnabledModule, CreatedOnceWhenThreadsRegisterFirstTogether)
{
    ASSERT_EQ(GetLocalMxEnabledModule(), nullptr);
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&ready, i] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
            }
            if (i % 2 == 0)
                MxPerformAdditionalClassRegistrationTasks("Shared", true);
            else
                MxPerformAdditionalMethodRegistrationTasks(MxSignature(kMxSigMethod, "Shared::Run", false), false);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    MxEnabledModule* module = GetLocalMxEnabledModule();
    ASSERT_NE(module, nullptr);
    EXPECT_STREQ(module->GetName(), "");
    EXPECT_EQ(module->ClassCount(), 1);
    const MxEnabledClass* shared = module->FindClass(MxString("Shared"));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->MethodCount(), 1);
    EXPECT_NE(module->FindMethod(MxSignature(kMxSigMethod, "Shared::Run", false)), nullptr);
}

}  // namespace
