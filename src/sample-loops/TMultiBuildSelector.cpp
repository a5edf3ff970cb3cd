#include "sample-loops/TMultiBuildSelector.h"

char const __USOUNDLOOPS_ABD_0[] =
    "Tag_0: Unit = USOUNDLOOPS, Mode = Release, Platform = { MacOS, x86, 64-bit, llvm-clang }, "
    "CompilerVersion = (4 * 100 + 2), Flags = (_UP_LITTLE_ENDIAN _UP_GCC _UP_CLANG _UP_LLVM _UP_X86 "
    "_UP_MAC _UP_64BIT _UP_VU _UP_SSE2 _UP_UNIX _UP_SSE3 _UP_SSSE3 _UP_SSE4_1 _UP_SSE2_MMINTRIN "
    "_UP_PANDN64_OPTIMIZER_BUG _UP_APPLE_CLANG)";

char const __USOUNDLOOPS_ABD_3[] =
    "Tag_3: Unit = USOUNDLOOPS, Mode = Release, Platform = { MacOS, x86, 64-bit, llvm-clang }, "
    "CompilerVersion = (4 * 100 + 2), Flags = (_UP_LITTLE_ENDIAN _UP_GCC _UP_CLANG _UP_LLVM _UP_X86 "
    "_UP_MAC _UP_64BIT _UP_VU _UP_SSE2 _UP_UNIX _UP_SSE3 _UP_SSSE3 _UP_SSE4_1 _UP_SSE4_2 "
    "_UP_SSE2_MMINTRIN _UP_PANDN64_OPTIMIZER_BUG _UP_APPLE_CLANG)";

template <>
int32_t TMultiBuildSelector<USOUNDLOOPS>::sPreferredBuild = 3;

template <>
char const* const TMultiBuildSelector<USOUNDLOOPS>::sDescriptions[4] = {
    nullptr, nullptr, nullptr, __USOUNDLOOPS_ABD_3};
