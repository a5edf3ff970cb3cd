/*
 * Turns input frames into float output frames by running each output position through one row of a
 * polyphase table. ResampleBlock checks the request, tries a vector kernel where processor, tap
 * count and channel count fit, and otherwise calls Scalar. Scalar settles the sample type and
 * scale, then ScalarLoop does the sums. No state is kept between calls, so the caller tracks phase
 * and input position from block to block.
 */
#include "sockets/rate/ResampleBlock.h"

#include "sample-loops/USoundLoops.h"

#include "portable-core/system/ProcessorDetection.h"

namespace {

template <class Coefficient, class Sum, class Sample>
void ScalarLoop(float* out, const Sample* in, int32_t channels, int32_t phase, int32_t n,
                const TResamplingFilterCoefficients<Coefficient, double>& table, Sum scale)
{
    const int32_t l = table.interpolation, m = table.decimation, taps = table.tapsPerPhase;
    int32_t p = phase;
    for (int32_t i = 0; i < n; ++i) {
        const Coefficient* row = table.coefficients + int64_t(p) * taps;
        for (int32_t k = 0; k < channels; ++k) {
            Sum sum = 0;
            for (int32_t j = 0; j < taps; ++j)
                sum += Sum(in[int64_t(j) * channels + k]) * Sum(row[j]);
            out[int64_t(i) * channels + k] = static_cast<float>(sum * scale);
        }
        // Each output frame moves M/L input frames on, with p as the remainder in units of 1/L.
        // With L = 3 and M = 2, p runs 0, 2, 1, 0 and the input advances before the third and
        // fourth frames.
        p += m;
        // A loop, since M > L can skip several input frames at once; a zero l would never reduce
        // p, hence the second test.
        while (p >= l && l > 0) {
            p -= l;
            in += channels;
        }
    }
}

template <class Coefficient, class Sum>
void Scalar(float* out, const void* in, int32_t inputType, int32_t channels, int32_t phase, int32_t n,
            const TResamplingFilterCoefficients<Coefficient, double>& table)
{
    // A table without taps or coefficients gives silence, and the block still counts as done.
    if (table.tapsPerPhase <= 0 || table.coefficients == nullptr) {
        for (int64_t i = 0; i < int64_t(n) * channels; ++i)
            out[i] = 0.0f;
        return;
    }
    if (inputType == 2)
        ScalarLoop<Coefficient, Sum>(out, static_cast<const int16_t*>(in), channels, phase, n, table,
                                     Sum(1.0 / 32768.0));
    else
        ScalarLoop<Coefficient, Sum>(out, static_cast<const float*>(in), channels, phase, n, table, Sum(1));
}

}  // namespace

bool ResampleHasAVX2()
{
    return (__UP_StaticVars.features & (1u << kUPFeatureAVX2)) != 0;
}

bool ResampleBlock(float* out, const void* in, int32_t inputType, int32_t channels, int32_t phase, int32_t n,
                   const CFloatFilterTable* floatTable, const CDoubleFilterTable* doubleTable)
{
    if (n <= 0)
        return true;
    if (inputType != 2 && inputType != 6)
        return false;
    // The phase picks the coefficient row: outside the table it would read before or after it.
    const int32_t phases = floatTable != nullptr ? floatTable->interpolation
                           : doubleTable != nullptr ? doubleTable->interpolation : 0;
    // With neither table set phases is 0, so every phase is refused before doubleTable is
    // dereferenced below.
    if (phase < 0 || phase >= phases)
        return false;
    const bool sse2 = (__UP_StaticVars.features & (1u << kUPFeatureSSE2)) != 0;
    const bool isShort = inputType == 2;
    if (floatTable != nullptr) {
        if (sse2 && floatTable->tapsPerPhase % 8 == 0 && (channels == 1 || channels == 2)) {
            USLResamplePars pars{out, in, floatTable, n, channels, phase, 0};
            if (channels == 1)
                isShort ? USoundLoops::FastResampleMonoShortFloat(&pars) : USoundLoops::FastResampleMonoFloatFloat(&pars);
            else
                isShort ? USoundLoops::FastResampleStereoShortFloat(&pars)
                        : USoundLoops::FastResampleStereoFloatFloat(&pars);
            // A kernel that stopped short is not resumed: pars held copies, so the scalar loop
            // redoes the whole block from the original phase and input.
            if (pars.processed == n)
                return true;
        }
        Scalar<float, float>(out, in, inputType, channels, phase, n, *floatTable);
        return true;
    }
    if (sse2 && ResampleHasAVX2() && doubleTable->tapsPerPhase % 4 == 0 && (channels == 1 || channels == 2)) {
        USLResamplePars pars{out, in, doubleTable, n, channels, phase, 0};
        if (channels == 1)
            isShort ? USoundLoops::FastResampleMonoShortDouble(&pars) : USoundLoops::FastResampleMonoFloatDouble(&pars);
        else
            isShort ? USoundLoops::FastResampleStereoShortDouble(&pars)
                    : USoundLoops::FastResampleStereoFloatDouble(&pars);
        if (pars.processed == n)
            return true;
    }
    Scalar<double, double>(out, in, inputType, channels, phase, n, *doubleTable);
    return true;
}
