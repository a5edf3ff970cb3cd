// The scalar fade kernels of widths 1 to 8 (groups V1_S0 to V8_S0): a block is V
// consecutive samples, lane j carries its own 64-bit gain and ramp for a whole pass.
#include "sample-loops/USLFadeArithmetic.h"
#include "sample-loops/USLFadeKernels.h"

#include <cstdint>

namespace {

// When c equals V, one pass covers all blocks with the gains held in g. When c is larger, a pass
// is a single block and the gains travel through the record between passes, since the lanes then
// belong to other channels.
template <int V, bool Linear, bool Mix, int Format, bool Limited>
void ScalarFade(USLFadePars* pars)
{
    pars->processed = 0;
    if (!pars->destination)
        return;
    int32_t const c = pars->channelCount;
    // A width serves its own channel count, and (one block per pass) larger ones up to 8.
    if (c < V || c > 8)
        return;
    // Widened before the multiplication so the product cannot overflow ahead of the range check. A
    // zero or negative frame count ends up below V and is declined.
    int64_t const n = int64_t(pars->frameCount) * c;
    if (n < V || n > INT32_MAX)
        return;
    void* const dst = pars->destination;
    void const* const src = pars->source ? pars->source : dst;
    double const t = pars->limitThreshold, k = pars->limitKnee;

    double g[V], r[V];
    int64_t rest = n;
    int64_t i = 0;  // next sample
    int cursor = 0;
    while (rest >= V) {
        int64_t const blocks = (c == V) ? rest / V : 1;
        int ch[V];
        for (int j = 0; j < V; ++j) {
            // Because c is at least V, the V lanes of a block map to distinct channels, so the
            // write-back below stores one value per channel.
            ch[j] = (cursor + j) % c;
            g[j] = pars->gain[ch[j]];
            r[j] = pars->ramp[ch[j]];
        }
        for (int64_t b = 0; b < blocks; ++b)
            for (int j = 0; j < V; ++j, ++i) {
                uslfade::FadeSample<Mix, Format, Limited>(src, dst, i, g[j], t, k);
                // The gain steps after use, so the first sample takes the record's gain unchanged:
                // linear, gain 1.0 and ramp -0.25 give 1.0, 0.75, 0.5.
                g[j] = Linear ? g[j] + r[j] : g[j] * r[j];
            }
        rest -= blocks * V;
        for (int j = 0; j < V; ++j)
            pars->gain[ch[j]] = g[j];
        // With V = 4 and c = 6 the blocks start at channels 0, 4, 2 and then 0 again.
        cursor = (cursor + V) % c;
    }
    pars->processed = int32_t(n - rest);
}

}  // namespace

#define USL_FADE_SCALAR_DEFINE(GRP, V, R, M, F, L)                                                  \
    void USL_FADE_NAME(GRP, R, M, F, L)(USLFadePars * pars) { ScalarFade<V, R == 1, M == 1, F, L == 1>(pars); }
// USL_FADE_VARIANTS passes on five arguments and no width, so each width needs its own wrapper to
// supply V.
#define USL_FADE_SCALAR_V1(GRP, R, M, F, L) USL_FADE_SCALAR_DEFINE(GRP, 1, R, M, F, L)
#define USL_FADE_SCALAR_V2(GRP, R, M, F, L) USL_FADE_SCALAR_DEFINE(GRP, 2, R, M, F, L)
#define USL_FADE_SCALAR_V3(GRP, R, M, F, L) USL_FADE_SCALAR_DEFINE(GRP, 3, R, M, F, L)
#define USL_FADE_SCALAR_V4(GRP, R, M, F, L) USL_FADE_SCALAR_DEFINE(GRP, 4, R, M, F, L)
#define USL_FADE_SCALAR_V5(GRP, R, M, F, L) USL_FADE_SCALAR_DEFINE(GRP, 5, R, M, F, L)
#define USL_FADE_SCALAR_V6(GRP, R, M, F, L) USL_FADE_SCALAR_DEFINE(GRP, 6, R, M, F, L)
#define USL_FADE_SCALAR_V7(GRP, R, M, F, L) USL_FADE_SCALAR_DEFINE(GRP, 7, R, M, F, L)
#define USL_FADE_SCALAR_V8(GRP, R, M, F, L) USL_FADE_SCALAR_DEFINE(GRP, 8, R, M, F, L)

USL_FADE_VARIANTS(USL_FADE_SCALAR_V1, V1_S0)
USL_FADE_VARIANTS(USL_FADE_SCALAR_V2, V2_S0)
USL_FADE_VARIANTS(USL_FADE_SCALAR_V3, V3_S0)
USL_FADE_VARIANTS(USL_FADE_SCALAR_V4, V4_S0)
USL_FADE_VARIANTS(USL_FADE_SCALAR_V5, V5_S0)
USL_FADE_VARIANTS(USL_FADE_SCALAR_V6, V6_S0)
USL_FADE_VARIANTS(USL_FADE_SCALAR_V7, V7_S0)
USL_FADE_VARIANTS(USL_FADE_SCALAR_V8, V8_S0)
