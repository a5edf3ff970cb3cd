#include "sample-loops/CResamplingFilterSpec.h"
#include "sample-loops/TResamplingFilterCoefficients.h"

#include "portable-core/runtime/NPLResult.h"

#include <cmath>
#include <cstring>
#include <memory>

double CResamplingFilterSpec::Sinc(double x)
{
    return x == 0.0 ? 1.0 : std::sin(x) / x;
}

int32_t CResamplingFilterSpec::GCD(int32_t a, int32_t b)
{
    while (b != 0) {
        const int32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

double CResamplingFilterSpec::HannWindow(double x)
{
    return (x >= -kPi && x <= kPi) ? 0.5 + 0.5 * std::cos(x) : 0.0;
}

double CResamplingFilterSpec::HammingWindow(double x)
{
    return (x >= -kPi && x <= kPi) ? 0.54 + 0.46 * std::cos(x) : 0.0;
}

double CResamplingFilterSpec::BlackmanWindow(double x)
{
    return (x >= -kPi && x <= kPi) ? 0.42 + 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x) : 0.0;
}

double CResamplingFilterSpec::RectangularWindow(double)
{
    return 1.0;
}

double CResamplingFilterSpec::LanczosWindow(double x)
{
    return (x >= -kPi && x <= kPi) ? Sinc(x) : 0.0;
}

uint32_t CResamplingFilterSpec::CalcWindowFunctionHash(WindowFunction window)
{
    if (window == &HannWindow)
        return 1;
    if (window == &HammingWindow)
        return 2;
    if (window == &BlackmanWindow)
        return 3;
    if (window == &RectangularWindow)
        return 4;
    if (window == &LanczosWindow)
        return 5;
    const uint64_t address = reinterpret_cast<uintptr_t>(window);
    const uint32_t b = static_cast<uint32_t>(address >> 32) ^ static_cast<uint32_t>(address);
    return (b & ~0xFu) ^ (b << 19) ^ 0x780006u;
}

CResamplingFilterSpec CResamplingFilterSpec::FromRates(int32_t sourceRate, int32_t outputRate, int32_t taps,
                                                       WindowFunction window)
{
    CResamplingFilterSpec spec;
    const int32_t g = GCD(sourceRate, outputRate);
    spec.windowFunction = window;
    spec.interpolation = g != 0 ? outputRate / g : outputRate;
    spec.decimation = g != 0 ? sourceRate / g : sourceRate;
    spec.tapsPerPhase = taps;
    spec.cutoffScale = 1.0f;
    return spec;
}

template <class Coefficient, class Gain>
TResamplingFilterCoefficients<Coefficient, Gain>::TResamplingFilterCoefficients(const CResamplingFilterSpec& spec,
                                                                              Coefficient* coefficientArray,
                                                                              Gain* gainArray)
    : CResamplingFilterSpec(spec)
{
    const int64_t phases = interpolation > 0 ? interpolation : 0;
    const int64_t taps = tapsPerPhase;
    if (coefficientArray != nullptr) {
        coefficients = coefficientArray;
        phaseGains = gainArray;
    } else {
        const int64_t count = phases * (taps > 0 ? taps : 0);
        const int64_t bytes = count * int64_t(sizeof(Coefficient)) + phases * 8 + 128;
        storage = std::calloc(1, static_cast<size_t>(bytes));
        if (storage == nullptr)
            NPLThrow(kNPLResultOutOfMemory);
        const uintptr_t base = (reinterpret_cast<uintptr_t>(storage) + 15) & ~uintptr_t(15);
        coefficients = reinterpret_cast<Coefficient*>(base);
        // The gains follow the coefficients, on a boundary of their own size.
        const uintptr_t gains = (reinterpret_cast<uintptr_t>(coefficients + count) + 7) & ~uintptr_t(7);
        phaseGains = reinterpret_cast<Gain*>(gains);
    }
    const int64_t l = interpolation, m = decimation;
    std::unique_ptr<double[]> values(new double[taps > 0 ? taps : 1]);
    const double omega = double(cutoffScale) * kPi / double(l > m ? l : m);
    const int64_t h = l * (taps / 2);
    const int64_t d = l + h;
    for (int64_t r = 0; r < phases; ++r) {
        int64_t g = l - h - r;
        double sum = 0.0;
        for (int64_t j = 0; j < taps; ++j) {
            const double v = Sinc(omega * double(g)) * windowFunction(double(g) * kPi / double(d));
            values[j] = v;
            sum += v;
            g += l;
        }
        if (taps > 0) {
            const double scale = 1.0 / sum;
            Coefficient* row = coefficients + r * taps;
            for (int64_t j = 0; j < taps; ++j)
                row[j] = static_cast<Coefficient>(values[j] * scale);
        }
        if (phaseGains != nullptr)
            phaseGains[r] = sum;
    }
}

template struct TResamplingFilterCoefficients<float, double>;
template struct TResamplingFilterCoefficients<double, double>;
