#include "portable-core/system/ProcessorDetection.h"
#include "portable-core/system/PlatformInfo.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

// Constant-initialised, so it is valid before any dynamic initialiser runs.
std::atomic<bool> sDetected{false};

constexpr uint32_t bit(uint32_t n)
{
    return uint32_t{1} << n;
}

} // namespace

// No member initialisers: a detection made before this constructor runs must survive it.
__UP_StaticVarsStruct::__UP_StaticVarsStruct()
{
    _UP_ForceDetectCPU();
}

__UP_StaticVarsStruct __UP_StaticVars;

uint32_t UP_CPUID(uint32_t leaf, uint32_t subLeaf, uint32_t regs[4])
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(leaf, subLeaf, a, b, c, d);
    regs[0] = a;
    regs[1] = b;
    regs[2] = c;
    regs[3] = d;
#else
    (void)leaf;
    (void)subLeaf;
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
#endif
    return regs[0];
}

void _UP_DetectCPU(__UP_StaticVarsStruct* vars)
{
    using NplPlatformInfo::GetInt64;
    uint32_t features = 0;
    uint32_t r[4];

    const uint32_t maxLeaf = UP_CPUID(0, 0, r);
    if (maxLeaf > 0) {
        UP_CPUID(1, 0, r);
        const uint32_t ecx = r[2], edx = r[3];
        if (edx & bit(26)) features |= bit(kUPFeatureSSE2);
        if (ecx & bit(0)) features |= bit(kUPFeatureSSE3);
        if (ecx & bit(9)) features |= bit(kUPFeatureSSSE3);
        if (ecx & bit(19)) features |= bit(kUPFeatureSSE41);
        if (ecx & bit(20)) features |= bit(kUPFeatureSSE42);
        if (ecx & bit(28)) features |= bit(kUPFeatureAVX);
        if (edx & bit(8)) features |= bit(kUPFeatureCMPXCHG8B);
        if (ecx & bit(13)) features |= bit(kUPFeatureCMPXCHG16B);
        // Leaf 1 EDX bit 28 (HTT) is set on most processors without SMT; hyper-threading is
        // judged from the core counts below instead.
    }
    if (maxLeaf >= 7) {
        UP_CPUID(7, 0, r);
        if (r[1] & bit(5)) features |= bit(kUPFeatureAVX2);
    }
    const uint32_t maxExtended = UP_CPUID(0x80000000u, 0, r);
    bool longMode = true;  // an unread extended leaf does not deny 64-bit
    if (maxExtended >= 0x80000001u && maxExtended <= 0x8000ffffu) {
        UP_CPUID(0x80000001u, 0, r);
        if (r[2] & bit(6)) features |= bit(kUPFeatureSSE4a);
        longMode = (r[3] & bit(29)) != 0;
    }

    auto cpuType = GetInt64("hw.cputype");
    const auto cpuSubtype = GetInt64("hw.cpusubtype");
    if (cpuType && cpuSubtype && (*cpuType & NplPlatformInfo::kCPUArchABI64) == 0) {
        const auto capable = GetInt64("hw.cpu64bit_capable");
        if (capable && *capable != 0)
            *cpuType |= NplPlatformInfo::kCPUArchABI64;
    }
    if ((cpuType && (*cpuType & NplPlatformInfo::kCPUArchABI64)) || longMode)
        features |= bit(kUPFeature64Bit);

    if (GetInt64("sysctl.proc_translated").value_or(0) != 0)
        features |= bit(kUPFeatureTranslated);

    int64_t logical = 1;
    if (auto v = GetInt64("hw.logicalcpu_max"))
        logical = *v;
    else if ((v = GetInt64("hw.logicalcpu")))
        logical = *v;
    else if ((v = GetInt64("hw.ncpu")))
        logical = *v;
    int64_t physical = logical;
    if (auto v = GetInt64("hw.physicalcpu_max"))
        physical = *v;
    else if ((v = GetInt64("hw.physicalcpu")))
        physical = *v;

    if (logical >= 2) features |= bit(kUPFeatureMultiCore2);
    if (logical >= 4) features |= bit(kUPFeatureMultiCore4);
    if (physical < logical) features |= bit(kUPFeatureHyperThreading);

    int64_t speed = 0;
    if (const auto hz = GetInt64("hw.cpufrequency"))
        speed = *hz / 1000000;

    vars->features = features;
    vars->cpuCount = logical < 2 ? 1 : static_cast<int32_t>(logical);
    vars->cpuSpeed = static_cast<int32_t>(speed);
}

int _UP_ForceDetectCPU()
{
    if (sDetected.load(std::memory_order_acquire))
        return 1;
    _UP_DetectCPU(&__UP_StaticVars);
    sDetected.store(true, std::memory_order_release);
    return 1;
}

int UPHaveFeature_C(int bitNumber)
{
    _UP_ForceDetectCPU();
    return (__UP_StaticVars.features >> (static_cast<uint32_t>(bitNumber) % 32u)) & 1u;
}

int UPGetCPUCount_C()
{
    _UP_ForceDetectCPU();
    return __UP_StaticVars.cpuCount;
}

int UPGetCPUSpeed_C()
{
    _UP_ForceDetectCPU();
    return __UP_StaticVars.cpuSpeed;
}
