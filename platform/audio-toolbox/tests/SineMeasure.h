#pragma once
// Measures of a converted sine against an ideal one, for the resampler tests and benchmarks:
// THD+N of a least-squares fitted sine of the known frequency, and the gain at a frequency.

#include <cmath>
#include <cstddef>
#include <vector>

namespace sinemeasure {

constexpr double kPi = 3.14159265358979323846;

inline std::vector<float> sine(size_t frames, double frequency, double rate, double amplitude = 0.5)
{
    std::vector<float> samples(frames);
    for (size_t i = 0; i < frames; ++i) samples[i] = float(amplitude * std::sin(2.0 * kPi * frequency * double(i) / rate));
    return samples;
}

struct Fit {
    double amplitude = 0;  // of the fitted sine
    double rest = 0;       // RMS of what the sine leaves
    double phase = 0;      // radians, of a·cos + b·sin written as amplitude·sin(t + phase)
    // THD+N in dB: the rest against the sine's RMS.
    double thdnDb() const { return 20.0 * std::log10(rest / (amplitude / std::sqrt(2.0))); }
};

// Fits a·cos(ωi) + b·sin(ωi) (+ c, a constant) to values[begin, end).
inline Fit fitSine(const float* values, size_t begin, size_t end, double frequency, double rate)
{
    const double w = 2.0 * kPi * frequency / rate;
    // Normal equations of three unknowns.
    double m[3][3] = {}, v[3] = {};
    for (size_t i = begin; i < end; ++i) {
        const double basis[3] = {std::cos(w * double(i)), std::sin(w * double(i)), 1.0};
        for (int r = 0; r < 3; ++r) {
            v[r] += basis[r] * values[i];
            for (int c = 0; c < 3; ++c) m[r][c] += basis[r] * basis[c];
        }
    }
    // Gauss-Jordan on the 3x3 system.
    for (int p = 0; p < 3; ++p) {
        const double d = m[p][p];
        for (int c = 0; c < 3; ++c) m[p][c] /= d;
        v[p] /= d;
        for (int r = 0; r < 3; ++r) {
            if (r == p) continue;
            const double f = m[r][p];
            for (int c = 0; c < 3; ++c) m[r][c] -= f * m[p][c];
            v[r] -= f * v[p];
        }
    }
    Fit fit;
    fit.amplitude = std::hypot(v[0], v[1]);
    fit.phase = std::atan2(v[0], v[1]);
    double rest = 0;
    for (size_t i = begin; i < end; ++i) {
        const double e = values[i] - (v[0] * std::cos(w * double(i)) + v[1] * std::sin(w * double(i)) + v[2]);
        rest += e * e;
    }
    fit.rest = std::sqrt(rest / double(end - begin));
    return fit;
}

inline Fit fitSine(const std::vector<float>& values, double frequency, double rate, size_t skip)
{
    return fitSine(values.data(), skip, values.size() - skip, frequency, rate);
}

}  // namespace sinemeasure
