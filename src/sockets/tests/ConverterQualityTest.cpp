// Quality of the exact converter beside two outside resamplers (libsamplerate, libsoxr): the
// SNR of a 1 kHz sine converted from 44.1 to 48 kHz and the alias left of a 23 kHz sine
// converted from 48 to 44.1 kHz, measured alike for all (a sine of the known frequency fitted
// to the middle of the output). Ours must reach what the Python model of the design predicts.
#include "sockets/rate/CSampleRateConverter.h"
#include "sockets/tests/ResamplerOracle.h"
#include "sockets/tests/SoundTestSupport.h"

#include <gtest/gtest.h>
#include <samplerate.h>
#include <soxr.h>

#include <cmath>
#include <cstdio>

using namespace soundtest;

namespace {

using Spec = CResamplingFilterSpec;

// Frame i is sampled at time i / rate with peak amplitude 0.5, the level Alias later divides by to
// express what is left in dB.
std::vector<float> Sine(int frames, double frequency, double rate)
{
    std::vector<float> samples;
    for (int i = 0; i < frames; ++i)
        samples.push_back(float(0.5 * std::sin(2.0 * Spec::kPi * frequency * i / rate)));
    return samples;
}

// Least-squares fit of a cos + b sin at frequency over values[skip, size - skip): the fitted
// amplitude and the RMS of the rest.
std::pair<double, double> Fit(const std::vector<float>& values, double frequency, double rate, size_t skip = 300)
{
    // Sums of the normal equations for y = a cos + b sin. The cross term cs is kept because the
    // kept range need not cover whole periods, so cosine and sine are not exactly orthogonal over
    // it.
    double cc = 0, ss = 0, cs = 0, cy = 0, sy = 0;
    // Both ends are skipped because the resampler's filter has only part of its input there.
    // Writing i + skip < size avoids the unsigned wrap that size - skip would give on a short
    // vector. With 600 values or fewer nothing is summed and det is 0, so callers must pass longer
    // outputs.
    for (size_t i = skip; i + skip < values.size(); ++i) {
        const double t = double(i) * (2.0 * Spec::kPi * frequency / rate);
        const double c = std::cos(t), s = std::sin(t);
        cc += c * c;
        ss += s * s;
        cs += c * s;
        cy += c * values[i];
        sy += s * values[i];
    }
    // Cramer's rule on the 2x2 system. a and b together take up whatever phase shift the converter
    // added, so delay does not count as error.
    const double det = cc * ss - cs * cs;
    const double a = (cy * ss - sy * cs) / det, b = (sy * cc - cy * cs) / det;
    double rest = 0;
    size_t count = 0;
    for (size_t i = skip; i + skip < values.size(); ++i) {
        const double t = double(i) * (2.0 * Spec::kPi * frequency / rate);
        const double e = values[i] - (a * std::cos(t) + b * std::sin(t));
        rest += e * e;
        ++count;
    }
    return {std::hypot(a, b), std::sqrt(rest / double(count))};
}

std::vector<float> Ours(const std::vector<float>& input, int from, int to, int mode)
{
    CCountedPtr<ArraySource> source = ArraySource::Of<float>(6, 1, from, input);
    CCountedPtr<CSampleRateConverter> converter(new CSampleRateConverter(
        source, to, CSoundFilterQuality{0.2, 1 << 20, mode, false}, &Spec::BlackmanWindow, kInt64Unknown));
    // Integer arithmetic: 4410 frames from 44100 to 48000 give 4800, and 4800 frames the other way
    // give 4410.
    std::vector<float> out(input.size() * to / from);
    CSidebandList bands;
    const CSocketReadRequest read(CFramePointer(converter->GetDataTraits(), out.data()), Int64(out.size()), &bands, 0, 0);
    // Trimming to the frames really read lets a short read show up in the size checks of the test.
    out.resize(size_t(converter->Read(read)));
    return out;
}

std::vector<float> SampleRate(const std::vector<float>& input, int from, int to, int type)
{
    // The 64 spare frames leave room for an output slightly longer than the exact ratio.
    std::vector<float> out(input.size() * to / from + 64);
    SRC_DATA data{};
    data.data_in = input.data();
    data.input_frames = long(input.size());
    data.data_out = out.data();
    data.output_frames = long(out.size());
    // libsamplerate takes the ratio as output rate over input rate, so 44100 to 48000 is about
    // 1.088.
    data.src_ratio = double(to) / from;
    EXPECT_EQ(src_simple(&data, type, 1), 0);
    out.resize(size_t(data.output_frames_gen));
    return out;
}

std::vector<float> Soxr(const std::vector<float>& input, int from, int to, unsigned long recipe)
{
    std::vector<float> out(input.size() * to / from + 64);
    size_t done = 0;
    // The quality recipe is passed explicitly; the null I/O and runtime specs in the call below
    // select soxr's defaults, which are interleaved 32-bit float on both sides.
    const soxr_quality_spec_t quality = soxr_quality_spec(recipe, 0);
    const soxr_error_t error =
        soxr_oneshot(from, to, 1, input.data(), input.size(), nullptr, out.data(), out.size(), &done, nullptr, &quality, nullptr);
    EXPECT_EQ(error, nullptr);
    out.resize(done);
    return out;
}

double Snr(const std::vector<float>& out)
{
    // A sine's RMS is its amplitude over the square root of 2. An amplitude of 0.5 has RMS 0.3536,
    // so a rest of 0.000003536 gives 100 dB.
    const auto [amplitude, rest] = Fit(out, 1000.0, 48000.0);
    return 20.0 * std::log10((amplitude / std::sqrt(2.0)) / rest);
}

double Alias(const std::vector<float>& out)
{
    // 23 kHz lies above the 22050 Hz Nyquist limit of the output, so what the filter lets through
    // folds to 44100 - 23000 = 21100 Hz. A fitted amplitude of 0.00005 against 0.5 in gives -80
    // dB; lower is better.
    return 20.0 * std::log10(Fit(out, 44100.0 - 23000.0, 44100.0).first / 0.5);
}

double ModelFigure(const char* name)
{
    std::ifstream file(oracle::GoldenPath());
    std::string line;
    // The trailing space stops a name from matching a longer one that starts the same way. The
    // first matching line wins.
    const std::string key = std::string("quality ") + name + " ";
    while (std::getline(file, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(key.size()));
    // A missing file ends up here too, since getline fails at once. The failure is not fatal, but
    // it already fails the test, whatever the comparisons with the returned 0 say.
    ADD_FAILURE() << "no " << name << " in " << oracle::GoldenPath();
    return 0;
}

}  // namespace

TEST(ConverterQuality, SideBySideWithOutsideResamplers)
{
    // Both inputs last 100 ms, so the outputs come to about 4800 and 4410 frames, above the 4000
    // asserted below.
    const std::vector<float> tone = Sine(4410, 1000.0, 44100.0);
    const std::vector<float> high = Sine(4800, 23000.0, 48000.0);
    struct Row {
        const char* name;
        std::vector<float> up, down;
    };
    // The two rows of our converter must stay first, because the checks at the end pick them by
    // index. The other rows are only printed and held to the minimum length.
    const Row rows[] = {
        {"ours N48 double", Ours(tone, 44100, 48000, 1), Ours(high, 48000, 44100, 1)},
        {"ours N48 float", Ours(tone, 44100, 48000, 2), Ours(high, 48000, 44100, 2)},
        {"libsamplerate SINC_FASTEST", SampleRate(tone, 44100, 48000, SRC_SINC_FASTEST),
         SampleRate(high, 48000, 44100, SRC_SINC_FASTEST)},
        {"libsamplerate SINC_MEDIUM_QUALITY", SampleRate(tone, 44100, 48000, SRC_SINC_MEDIUM_QUALITY),
         SampleRate(high, 48000, 44100, SRC_SINC_MEDIUM_QUALITY)},
        {"libsoxr LQ", Soxr(tone, 44100, 48000, SOXR_LQ), Soxr(high, 48000, 44100, SOXR_LQ)},
        {"libsoxr MQ", Soxr(tone, 44100, 48000, SOXR_MQ), Soxr(high, 48000, 44100, SOXR_MQ)},
    };
    std::printf("%-36s %12s %14s\n", "converter", "SNR 1 kHz", "alias 23 kHz");
    for (const Row& row : rows) {
        ASSERT_GT(row.up.size(), 4000u) << row.name;
        ASSERT_GT(row.down.size(), 4000u) << row.name;
        std::printf("%-36s %9.1f dB %11.1f dB\n", row.name, Snr(row.up), Alias(row.down));
    }
    const double modelSnr = ModelFigure("snr"), modelAlias = ModelFigure("alias");
    std::printf("%-36s %9.1f dB %11.1f dB\n", "model (double design, double sums)", modelSnr, modelAlias);
    // SNR must not fall below the model and alias must not rise above it, hence the opposite
    // comparisons; 0.1 dB absorbs small numeric differences.
    EXPECT_GE(Snr(rows[0].up), modelSnr - 0.1);
    EXPECT_LE(Alias(rows[0].down), modelAlias + 0.1);
    EXPECT_GE(Snr(rows[1].up), modelSnr - 3.0);  // float sums
    EXPECT_LE(Alias(rows[1].down), modelAlias + 0.1);
}
