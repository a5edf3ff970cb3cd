// The resamplers the converter and varispeed units could use, measured alike in one run: the
// cost of 512 stereo output frames per cycle from 44.1 to 48 kHz and at a drift ratio of 1.001,
// and beside it, as counters, the THD+N of a 1 kHz sine (dB) and the largest gain deviation
// between 20 Hz and 18 kHz (dB) of the same set-up. The plain stereo copy of 512 frames is the
// reference of a unit that passes audio through.

#include "audio-toolbox/tests/SineMeasure.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <soxr.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kOut = 512;
constexpr unsigned kChannels = 2;

// One resampler of interleaved float: push input, get what it produced.
class Candidate {
public:
    virtual ~Candidate() = default;
    // Consumes all of in (frames), writes at most outCapacity frames; returns frames written.
    virtual size_t process(const float* in, size_t frames, float* out, size_t outCapacity) = 0;
};

class Libsamplerate final : public Candidate {
public:
    Libsamplerate(int type, unsigned channels, double ratio) : mRatio(ratio)
    {
        int error = 0;
        mState = src_new(type, int(channels), &error);
    }
    ~Libsamplerate() override { src_delete(mState); }
    size_t process(const float* in, size_t frames, float* out, size_t capacity) override
    {
        SRC_DATA data{};
        data.data_in = in;
        data.input_frames = long(frames);
        data.data_out = out;
        data.output_frames = long(capacity);
        data.src_ratio = mRatio;
        size_t made = 0;
        while (data.input_frames > 0) {
            if (src_process(mState, &data) != 0) break;
            made += size_t(data.output_frames_gen);
            data.data_in += data.input_frames_used * long(kChannels);
            data.input_frames -= data.input_frames_used;
            data.data_out += data.output_frames_gen * long(kChannels);
            data.output_frames -= data.output_frames_gen;
            if (data.input_frames_used == 0 && data.output_frames_gen == 0) break;
        }
        return made;
    }

private:
    SRC_STATE* mState = nullptr;
    double mRatio;
};

class Speex final : public Candidate {
public:
    Speex(int quality, unsigned channels, unsigned num, unsigned den, unsigned inRate, unsigned outRate)
    {
        int error = 0;
        mState = speex_resampler_init_frac(channels, num, den, inRate, outRate, quality, &error);
        speex_resampler_skip_zeros(mState);
    }
    ~Speex() override { speex_resampler_destroy(mState); }
    size_t process(const float* in, size_t frames, float* out, size_t capacity) override
    {
        spx_uint32_t inLen = spx_uint32_t(frames), outLen = spx_uint32_t(capacity);
        speex_resampler_process_interleaved_float(mState, in, &inLen, out, &outLen);
        return outLen;
    }

private:
    SpeexResamplerState* mState = nullptr;
};

class Soxr final : public Candidate {
public:
    Soxr(unsigned long recipe, unsigned long flags, unsigned channels, double inRate, double outRate, double drift)
    {
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(recipe, flags);
        const bool variable = (flags & SOXR_VR) != 0;
        // A variable-rate converter is made for the largest ratio and then set to the one used.
        mState = variable ? soxr_create(2.0, 1.0, channels, &error, &io, &quality, nullptr)
                          : soxr_create(inRate * drift, outRate, channels, &error, &io, &quality, nullptr);
        if (variable) soxr_set_io_ratio(mState, inRate * drift / outRate, 0);
    }
    ~Soxr() override { soxr_delete(mState); }
    size_t process(const float* in, size_t frames, float* out, size_t capacity) override
    {
        size_t done = 0, made = 0;
        soxr_process(mState, in, frames, &done, out, capacity, &made);
        return made;
    }

private:
    soxr_t mState = nullptr;
};

struct Setup {
    double inRate;
    double outRate;
    double drift;  // input consumed per nominal input frame
};
constexpr Setup k44To48{44100, 48000, 1.0};
constexpr Setup kDrift{48000, 48000, 1.001};

std::unique_ptr<Candidate> make(const std::string& name, const Setup& s, unsigned channels)
{
    const double ratio = s.outRate / (s.inRate * s.drift);
    // Speex takes the ratio as a fraction: in·drift / out.
    const unsigned den = unsigned(s.outRate), num = unsigned(std::lround(s.inRate * s.drift));
    if (name == "libsamplerate fastest") return std::make_unique<Libsamplerate>(SRC_SINC_FASTEST, channels, ratio);
    if (name == "libsamplerate medium") return std::make_unique<Libsamplerate>(SRC_SINC_MEDIUM_QUALITY, channels, ratio);
    if (name == "libsamplerate best") return std::make_unique<Libsamplerate>(SRC_SINC_BEST_QUALITY, channels, ratio);
    if (name == "speexdsp 6") return std::make_unique<Speex>(6, channels, num, den, unsigned(s.inRate), unsigned(s.outRate));
    if (name == "speexdsp 8") return std::make_unique<Speex>(8, channels, num, den, unsigned(s.inRate), unsigned(s.outRate));
    if (name == "speexdsp 10") return std::make_unique<Speex>(10, channels, num, den, unsigned(s.inRate), unsigned(s.outRate));
    if (name == "soxr HQ") return std::make_unique<Soxr>(SOXR_HQ, 0, channels, s.inRate, s.outRate, s.drift);
    if (name == "soxr VHQ") return std::make_unique<Soxr>(SOXR_VHQ, 0, channels, s.inRate, s.outRate, s.drift);
    if (name == "soxr HQ variable") return std::make_unique<Soxr>(SOXR_HQ, SOXR_VR, channels, s.inRate, s.outRate, s.drift);
    return nullptr;
}

// Mono conversion of a whole signal in 470-frame pushes, as a stream.
std::vector<float> convert(const std::string& name, const Setup& s, const std::vector<float>& input)
{
    auto candidate = make(name, s, 1);
    std::vector<float> out(size_t(double(input.size()) * s.outRate / s.inRate) + 4096);
    size_t made = 0;
    for (size_t at = 0; at < input.size(); at += 470) {
        const size_t n = std::min<size_t>(470, input.size() - at);
        made += candidate->process(input.data() + at, n, out.data() + made, out.size() - made);
    }
    out.resize(made);
    return out;
}

// Gain in dB of a sine at frequency through the set-up.
double gainDb(const std::string& name, const Setup& s, double frequency)
{
    const auto in = sinemeasure::sine(size_t(s.inRate), frequency / s.drift, s.inRate);
    const auto out = convert(name, s, in);
    const double rate = s.outRate;  // the output's rate, the sine's frequency in it unchanged
    const size_t skip = 2048;
    if (out.size() < 3 * skip) return -999;
    return 20.0 * std::log10(sinemeasure::fitSine(out, frequency, rate, skip).amplitude / 0.5);
}

void candidate(benchmark::State& state, const std::string& name, const Setup& s)
{
    auto resampler = make(name, s, kChannels);
    if (!resampler) {
        state.SkipWithError("no such candidate");
        return;
    }
    // Input of about one cycle, pushed as the cycle needs it.
    const double inPerCycle = double(kOut) * s.inRate * s.drift / s.outRate;
    std::vector<float> in(size_t(kChannels) * 2048), out(size_t(kChannels) * 4096);
    for (size_t i = 0; i < in.size(); ++i) in[i] = float(0.25 * std::sin(0.05 * double(i / kChannels)));
    double owed = 0;
    for (auto _ : state) {
        owed += inPerCycle;
        const auto frames = size_t(owed);
        owed -= double(frames);
        benchmark::DoNotOptimize(resampler->process(in.data(), frames, out.data(), 4096));
        benchmark::ClobberMemory();
    }
    // Quality, measured once beside the cost.
    const auto tone = sinemeasure::sine(size_t(s.inRate), 1000.0 / s.drift, s.inRate);
    const auto converted = convert(name, s, tone);
    state.counters["THD+N dB"] = converted.size() > 8192 ? sinemeasure::fitSine(converted, 1000.0, s.outRate, 4096).thdnDb() : 0;
    double worst = 0;
    for (double f : {20.0, 100.0, 1000.0, 5000.0, 10000.0, 15000.0, 17000.0, 18000.0})
        worst = std::max(worst, std::abs(gainDb(name, s, f)));
    state.counters["flatness dB"] = worst;
}

const char* const kNames[] = {"libsamplerate fastest", "libsamplerate medium", "libsamplerate best", "speexdsp 6",
                              "speexdsp 8",            "speexdsp 10",          "soxr HQ",            "soxr VHQ",
                              "soxr HQ variable"};

const bool kRegistered = [] {
    for (const char* name : kNames) {
        benchmark::RegisterBenchmark((std::string("Resample44To48/") + name).c_str(),
                                     [name](benchmark::State& st) { candidate(st, name, k44To48); })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("ResampleDrift1001/") + name).c_str(),
                                     [name](benchmark::State& st) { candidate(st, name, kDrift); })
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

void PlainCopyStereoCycle(benchmark::State& state)
{
    std::vector<float> in(kOut * kChannels, 0.25f), out(kOut * kChannels);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size() * sizeof(float));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PlainCopyStereoCycle)->Unit(benchmark::kMicrosecond);

}  // namespace
