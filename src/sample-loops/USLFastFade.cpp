// USoundLoops::FastFade: splits a block so that the vector groups see aligned memory, runs
// the groups from the widest down to the scalar group of the channel count, and counts the
// frames faded. The arithmetic is all in the kernels.
#include "sample-loops/USLFadeKernels.h"
#include "sample-loops/USoundLoops.h"

#include "portable-core/system/ProcessorDetection.h"

#include <cstdint>

#define USL_FADE_ENTRY(GRP, R, M, F, L) {{nullptr, nullptr, nullptr, &USL_FADE_NAME(GRP, R, M, F, L)}},

USLFadeEntry const sUSLFadeArrays[kUSLFadeGroups * kUSLFadeEntriesPerGroup] = {USL_FADE_GROUPS(USL_FADE_ENTRY)};

namespace {

constexpr uint32_t kAVX2Bit = 1u << kUPFeatureAVX2;
constexpr uint32_t k128BitMask = 0x1006;  // bits 1, 2 (SSE2) and 12

inline uintptr_t Address(void const* p) { return reinterpret_cast<uintptr_t>(p); }

// Fades the block from the record's positions; returns the frames faded. Restores
// frameCount, source and destination; leaves the advanced gains.
int32_t FadeBlock(USLFadePars* pars)
{
    int32_t const entryFrames = pars->frameCount;
    void const* const entrySource = pars->source;
    void* const entryDestination = pars->destination;
    int32_t const c = pars->channelCount;
    int64_t const frameBytes = int64_t(pars->sampleFormat == kUSLFormatFloat32 ? 4 : 2) * c;
    int64_t const blockBytes = frameBytes * entryFrames;
    int const scalarGroup = USLFadeScalarGroup(c);
    uint32_t const features = __UP_StaticVars.features;

    // A head of whole frames up to the next multiple of `align` of the destination, when the
    // source (if any) is as far from its own; faded by a nested call that cannot split again.
    auto headSplit = [&](uintptr_t align, int64_t minimumBytes) -> int32_t {
        if (blockBytes < minimumBytes)
            return 0;
        int64_t const h = int64_t((align - Address(entryDestination) % align) % align);
        if (entrySource && int64_t((align - Address(entrySource) % align) % align) != h)
            return 0;
        int64_t const k = h / frameBytes;
        if (k * frameBytes != h || k > entryFrames || k == 0)
            return 0;
        pars->frameCount = int32_t(k);
        pars->processed = 0;
        return FadeBlock(pars);
    };
    auto aligned = [&](uintptr_t align) {
        return Address(entryDestination) % align == 0 && (!entrySource || Address(entrySource) % align == 0);
    };

    int group = scalarGroup;
    int32_t head = 0;
    if ((c & (c - 1)) == 0) {
        bool chosen = false;
        if (features & kAVX2Bit) {
            if (aligned(32)) {
                group = 0;
                chosen = true;
            } else if ((head = headSplit(32, 96)) > 0) {
                group = 0;
                chosen = true;
            }
        }
        if (!chosen && (features & k128BitMask)) {
            if (aligned(16)) {
                group = 2;
            } else if ((head = headSplit(16, 48)) > 0) {
                group = 2;
            } else {
                group = scalarGroup;
                head = 0;
            }
        } else if (!chosen) {
            group = scalarGroup;
            head = 0;
        }
    }

    int const r = (pars->flags & kUSLFadeLinear) ? 1 : 0;
    int const l = (pars->flags & kUSLFadeLimiter) ? 1 : 0;
    int const m = entrySource ? 1 : 0;
    auto* destination = static_cast<uint8_t*>(entryDestination);
    auto const* source = static_cast<uint8_t const*>(entrySource);
    int32_t done = 0, rest = entryFrames, faded = head;
    bool scalarRun = false;
    for (;;) {
        if (faded > 0) {
            done += faded;
            rest -= faded;
            destination += faded * frameBytes;
            if (source)
                source += faded * frameBytes;
        }
        if (rest <= 0 || scalarRun || group < 0)
            break;
        int const current = group;
        group = current < 3 ? current + 1 : (current == 3 ? scalarGroup : -1);
        scalarRun = current == scalarGroup;
        faded = 0;
        USLKernel<USLFadePars> const kernel = USLSelectBuild(
            sUSLFadeArrays[USLFadeIndex(current, r, m, pars->sampleFormat, l)].builds,
            TMultiBuildSelector<USOUNDLOOPS>::sPreferredBuild);
        if (!kernel)
            continue;
        pars->frameCount = rest;
        pars->source = source;
        pars->destination = destination;
        pars->processed = 0;
        kernel(pars);
        faded = pars->processed > 0 ? pars->processed / c : 0;
    }
    pars->frameCount = entryFrames;
    pars->source = entrySource;
    pars->destination = entryDestination;
    return done;
}

}  // namespace

void USoundLoops::FastFade(USLFadePars* pars)
{
    // Refused: beyond eight channels the table index and the gain slots would run out, and
    // an unknown format has no kernels.
    if (pars->channelCount < 1 || pars->channelCount > 8 || pars->sampleFormat < kUSLFormatFloat32
        || pars->sampleFormat > kUSLFormatInt16Swapped) {
        pars->processed = 0;
        return;
    }
    pars->processed = FadeBlock(pars);
}
