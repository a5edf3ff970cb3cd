// With every library of the program linked, each logging source file has registered its log
// module before main: the table must have room for all of them.
#include "portable-core/log/DebugPrint.h"

#include <gtest/gtest.h>

#include <cstdio>

TEST(ProgramLogModules, EveryModuleOfTheProgramHasASlot)
{
    int registered = 0;
    for (const auto& info : sDbgInfos)
        registered += info.name != nullptr;
    std::printf("%d of %d log modules registered\n", registered, kDbgModuleCount);

    EXPECT_FALSE(dbgModuleTableFullReported());
    EXPECT_LT(registered, kDbgModuleCount);
    // Modules from the first and the last libraries linked show that the libraries were linked whole.
    for (const char* name : {"NorvaneLog", "NVTSEngineConfigurationManager", "NVTSConfigurationObserver",
                             "NVTSCUUpdateContentManager", "AudioGraph"})
        EXPECT_GE(_dbgGetModuleIndex(name), 0) << name;
}
