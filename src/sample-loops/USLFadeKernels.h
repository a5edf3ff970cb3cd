// The fade table sUSLFadeArrays and its 288 build-3 kernels. Product code calls
// USoundLoops::FastFade instead; this header serves the dispatcher and the tests.
//
// A kernel fades a prefix of whole frames of the block its record describes, advances the
// gains of the channels it touched and reports the samples it handled in processed (0 when
// it declines). Kernels are reentrant and run on the caller's thread.
#pragma once

#include "sample-loops/TMultiBuildSelector.h"
#include "sample-loops/USLRecords.h"

// One entry of the fade table: a kernel per build, null where the build is not provided.
struct USLFadeEntry {
    USLKernel<USLFadePars> builds[4];
};

inline constexpr int kUSLFadeGroups = 12;
inline constexpr int kUSLFadeEntriesPerGroup = 24;

// Groups: 0 and 1 the 256-bit groups (they take nothing), 2 the eight-lane and 3 the
// four-lane 128-bit groups, 4 to 11 the scalar groups for 1 to 8 channels.
inline constexpr int USLFadeScalarGroup(int channels) { return channels + 3; }

// Entry index of a group and a variant: R linear law, M mixing, format 1-3, L limiter.
inline constexpr int USLFadeIndex(int group, int r, int m, int format, int l)
{
    return group * 24 + r * 12 + m * 6 + (format - 1) * 2 + l;
}

extern USLFadeEntry const sUSLFadeArrays[kUSLFadeGroups * kUSLFadeEntriesPerGroup];

// X(group infix, R, M, format, L) for the 24 variants of a group, in entry order.
#define USL_FADE_VARIANTS(X, GRP)                                                                  \
    X(GRP, 0, 0, 1, 0) X(GRP, 0, 0, 1, 1) X(GRP, 0, 0, 2, 0) X(GRP, 0, 0, 2, 1) X(GRP, 0, 0, 3, 0)   \
    X(GRP, 0, 0, 3, 1) X(GRP, 0, 1, 1, 0) X(GRP, 0, 1, 1, 1) X(GRP, 0, 1, 2, 0) X(GRP, 0, 1, 2, 1)   \
    X(GRP, 0, 1, 3, 0) X(GRP, 0, 1, 3, 1) X(GRP, 1, 0, 1, 0) X(GRP, 1, 0, 1, 1) X(GRP, 1, 0, 2, 0)   \
    X(GRP, 1, 0, 2, 1) X(GRP, 1, 0, 3, 0) X(GRP, 1, 0, 3, 1) X(GRP, 1, 1, 1, 0) X(GRP, 1, 1, 1, 1)   \
    X(GRP, 1, 1, 2, 0) X(GRP, 1, 1, 2, 1) X(GRP, 1, 1, 3, 0) X(GRP, 1, 1, 3, 1)

// The twelve groups in table order.
#define USL_FADE_GROUPS(X)                                                                         \
    USL_FADE_VARIANTS(X, V2_S3) USL_FADE_VARIANTS(X, V1_S3) USL_FADE_VARIANTS(X, V2_S2)             \
    USL_FADE_VARIANTS(X, V1_S2) USL_FADE_VARIANTS(X, V1_S0) USL_FADE_VARIANTS(X, V2_S0)             \
    USL_FADE_VARIANTS(X, V3_S0) USL_FADE_VARIANTS(X, V4_S0) USL_FADE_VARIANTS(X, V5_S0)             \
    USL_FADE_VARIANTS(X, V6_S0) USL_FADE_VARIANTS(X, V7_S0) USL_FADE_VARIANTS(X, V8_S0)

#define USL_FADE_NAME(GRP, R, M, F, L) VUFade_##GRP##_R##R##_M##M##_O##F##_I##F##_L##L##_3
#define USL_FADE_DECLARE(GRP, R, M, F, L) void USL_FADE_NAME(GRP, R, M, F, L)(USLFadePars * pars);

USL_FADE_GROUPS(USL_FADE_DECLARE)
