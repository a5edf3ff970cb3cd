#include "portable-core/system/ProcessorDetection.h"
#include "portable-core/system/PlatformInfoSimulation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::set<std::string> cpuinfoFlags()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    std::set<std::string> flags;
    while (std::getline(in, line)) {
        if (line.rfind("flags", 0) == 0) {
            std::istringstream words(line.substr(line.find(':') + 1));
            std::string word;
            while (words >> word)
                flags.insert(word);
            break;
        }
    }
    return flags;
}

class SimulatedSystem : public ::testing::Test {
protected:
    ~SimulatedSystem() override { NplPlatformInfoSimulation::Reset(); }
    static __UP_StaticVarsStruct detect()
    {
        __UP_StaticVarsStruct vars = __UP_StaticVars;
        _UP_DetectCPU(&vars);
        return vars;
    }
    static bool has(const __UP_StaticVarsStruct& vars, uint32_t bit) { return (vars.features >> bit) & 1u; }
};

} // namespace

#if defined(__x86_64__)
TEST(ProcessorDetection, FeatureBitsAgreeWithTheKernelsCpuFlags)
{
    const auto flags = cpuinfoFlags();
    ASSERT_FALSE(flags.empty());
    const struct {
        uint32_t bit;
        const char* flag;
    } cases[] = {
        {kUPFeatureSSE2, "sse2"},     {kUPFeatureSSE3, "pni"},     {kUPFeatureSSSE3, "ssse3"},
        {kUPFeatureSSE41, "sse4_1"},  {kUPFeatureSSE42, "sse4_2"}, {kUPFeatureSSE4a, "sse4a"},
        {kUPFeatureAVX, "avx"},       {kUPFeatureAVX2, "avx2"},    {kUPFeatureCMPXCHG8B, "cx8"},
        {kUPFeatureCMPXCHG16B, "cx16"}, {kUPFeature64Bit, "lm"},
    };
    for (const auto& c : cases) {
        const bool kernelHas = flags.count(c.flag) == 1;
        // Some hypervisors pass SSE4a through CPUID while their /proc/cpuinfo omits it.
        if (c.bit == kUPFeatureSSE4a && !kernelHas)
            continue;
        EXPECT_EQ(UPHaveFeature_C(static_cast<int>(c.bit)) == 1, kernelHas) << c.flag;
    }
}
#endif

TEST(ProcessorDetection, RunsAtStartAndAnswersWithBitNumbersModulo32)
{
    EXPECT_EQ(_UP_ForceDetectCPU(), 1);
    EXPECT_EQ(UPHaveFeature_C(34), UPHaveFeature_C(2));
    EXPECT_EQ(UPGetCPUCount_C(), static_cast<int>(sysconf(_SC_NPROCESSORS_CONF)));
    EXPECT_EQ(UPHaveFeature_C(kUPFeatureMultiCore2), UPGetCPUCount_C() >= 2);
    for (int never : {0, 1, 8, 12, 13, 20, 31})
        EXPECT_EQ(UPHaveFeature_C(never), 0) << never;
    EXPECT_GE(UPGetCPUSpeed_C(), 0);
}

TEST_F(SimulatedSystem, HyperThreadingComesFromTheCoreCountsOnly)
{
    using NplPlatformInfoSimulation::SetInt64;
    SetInt64("hw.logicalcpu_max", 8);
    SetInt64("hw.physicalcpu_max", 8);
    auto vars = detect();
    EXPECT_FALSE(has(vars, kUPFeatureHyperThreading));
    EXPECT_TRUE(has(vars, kUPFeatureMultiCore4));
    EXPECT_EQ(vars.cpuCount, 8);

    SetInt64("hw.physicalcpu_max", 4);
    EXPECT_TRUE(has(detect(), kUPFeatureHyperThreading));

    // An unreadable physical count falls back to the logical one.
    SetInt64("hw.physicalcpu_max", std::nullopt);
    SetInt64("hw.physicalcpu", std::nullopt);
    EXPECT_FALSE(has(detect(), kUPFeatureHyperThreading));
}

TEST_F(SimulatedSystem, MissingCountsAndSpeedGiveOneCpuAndZeroMHz)
{
    using NplPlatformInfoSimulation::SetInt64;
    for (const char* name : {"hw.logicalcpu_max", "hw.logicalcpu", "hw.ncpu", "hw.physicalcpu_max",
                             "hw.physicalcpu", "hw.cpufrequency"})
        SetInt64(name, std::nullopt);
    auto vars = detect();
    EXPECT_EQ(vars.cpuCount, 1);
    EXPECT_EQ(vars.cpuSpeed, 0);
    EXPECT_FALSE(has(vars, kUPFeatureMultiCore2));

    SetInt64("hw.logicalcpu", 0);  // a nonsense count still gives one CPU
    EXPECT_EQ(detect().cpuCount, 1);

    SetInt64("hw.cpufrequency", 2'400'000'000LL);
    EXPECT_EQ(detect().cpuSpeed, 2400);
}

TEST_F(SimulatedSystem, TranslatedProcessSetsItsBit)
{
    EXPECT_FALSE(has(detect(), kUPFeatureTranslated));
    NplPlatformInfoSimulation::SetInt64("sysctl.proc_translated", 1);
    EXPECT_TRUE(has(detect(), kUPFeatureTranslated));
}
