// Processor features, logical CPU count and nominal speed, detected once at program start.
//
// Vector kernels read __UP_StaticVars.features directly to pick their code path; the
// back-off loops read the CPU count. The detection runs during static initialisation (the
// constructor of __UP_StaticVars), before other threads exist; every accessor may then be
// called from any thread.
#pragma once

#include <cstdint>

// Feature bits of __UP_StaticVarsStruct::features.
enum : uint32_t {
    kUPFeatureSSE2 = 2,
    kUPFeatureSSE3 = 3,
    kUPFeatureSSSE3 = 4,
    kUPFeatureSSE41 = 5,
    kUPFeatureSSE42 = 6,
    kUPFeatureSSE4a = 7,
    kUPFeature64Bit = 9,
    kUPFeatureMultiCore2 = 10,
    kUPFeatureMultiCore4 = 11,
    kUPFeatureHyperThreading = 14,
    kUPFeatureAVX = 15,
    kUPFeatureAVX2 = 16,
    kUPFeatureCMPXCHG8B = 17,
    kUPFeatureCMPXCHG16B = 18,
    kUPFeatureTranslated = 19,
};

struct __UP_StaticVarsStruct {
    // Fills __UP_StaticVars unless that was done. Leaves the fields alone otherwise, so a
    // detection that ran earlier from another file's static initialiser is kept.
    __UP_StaticVarsStruct();

    uint32_t features;
    int32_t cpuCount;  // logical processors, at least 1
    int32_t cpuSpeed;  // nominal MHz, 0 when the system does not report it
};

extern __UP_StaticVarsStruct __UP_StaticVars;

// Runs the processor identification instruction; stores EAX, EBX, ECX, EDX in regs and
// returns EAX. All four are 0 where the instruction does not exist.
uint32_t UP_CPUID(uint32_t leaf, uint32_t subLeaf, uint32_t regs[4]);

// Fills __UP_StaticVars once; returns 1.
int _UP_ForceDetectCPU();

// Detects into vars unconditionally, from the processor and the current system answers.
void _UP_DetectCPU(__UP_StaticVarsStruct* vars);

extern "C" {
// 1 when feature bit (bit modulo 32) is set.
int UPHaveFeature_C(int bit);
int UPGetCPUCount_C();
int UPGetCPUSpeed_C();
}
