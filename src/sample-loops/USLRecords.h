// Parameter records of the sample loops. The caller owns a record (usually a local), fills
// its inputs, presets its result field and hands its address to one USoundLoops dispatcher;
// the kernel reads and writes only that record and the sample buffers it names.
#pragma once

#include <cstdint>

// Sample format codes of the mixdown and fade records.
enum : int32_t {
    kUSLFormatFloat32 = 1,       // 32-bit float
    kUSLFormatInt16 = 2,         // 16-bit signed, machine byte order
    kUSLFormatInt16Swapped = 3,  // 16-bit signed, the two bytes swapped
};

// Deinterleave and interleave. The interleaved side is the address of a pointer cell, the
// channel side an array of channelCount pointers; the kernel advances both.
struct USLInterleavePars {
    void* destination;     // deinterleave: void* [channelCount] (null entry = channel not wanted);
                           // interleave: void** cell of the interleaved write position
    void* source;          // deinterleave: void** cell of the interleaved read position;
                           // interleave: void* [channelCount], every entry valid
    int32_t frameCount;
    int32_t channelCount;  // samples per interleaved frame, 1 or more
    int32_t sampleBytes;   // bytes per sample, 1 or more, moved as raw bytes
    int32_t processed;     // out: frames moved; the caller presets 0
};

// Stereo-to-mono mixdown and mono-to-stereo replication. The kernels do whole groups of 8
// frames into a 16-byte-aligned destination and leave the rest to the caller.
struct USLMixdownPars {
    void* destination;
    void const* source;    // any alignment
    int32_t frameCount;
    int32_t channelCount;  // mixdown: samples per input frame; replicate: per output frame (2)
    int32_t mode;          // mixdown: format code; replicate: >= 0 forward, < 0 backward
    int32_t sampleBytes;   // replicate: 2 or 4
    int32_t processed;     // out: frames done (a multiple of 8); untouched when declined
};

// Amplitude accumulation for level meters. Must lie on a 16-byte boundary. The data is
// blockCount blocks of stepsPerBlock steps, consecutive steps stepBytes apart; a step covers
// up to 8 samples.
struct alignas(16) USLAmpMeterIteration {
    float peak[8];           // out: per channel, largest magnitude (full scale 1.0)
    float sumOfSquares[8];   // out: per channel, sum of squared samples (full scale 1.0)
    int16_t clipPeak[8];     // out: per channel, most clipped samples in one block
    int16_t clipCount[8];    // out: per channel, clipped samples in all blocks, modulo 65536
    void const* data;
    void const* end;         // out: address after the last block; the caller presets null
    int32_t channelCount;    // 1 to 8
    int32_t blockCount;
    int32_t stepsPerBlock;
    int32_t stepBytes;
};

// One filter output as four partial sums.
struct USLConvolutionPars {
    float* result;            // four floats on a 16-byte boundary
    void const* samples;      // float or 16-bit, mono or interleaved stereo; any alignment
    void const* coefficients; // float (the double forms decline); any alignment
    int32_t tapCount;
    int32_t processed;        // out: taps consumed, tapCount rounded up to the kernel's block
};

// Polyphase resampling over a TResamplingFilterCoefficients table.
struct USLResamplePars {
    float* destination;    // frameCount output frames, not advanced
    void const* source;    // input frame the first output's window starts at, not advanced
    void const* filter;    // TResamplingFilterCoefficients<float, double> const* (float forms)
    int32_t frameCount;
    int32_t channelCount;  // 1 or 2; each kernel serves one count and does not read it
    int32_t phase;         // phase of the first output, 0 <= phase < L; not written back
    int32_t processed;     // out: output frames produced; the caller presets 0
};

// Fade flags.
enum : uint32_t {
    kUSLFadeLimiter = 1u << 0,  // soft-limit every result
    kUSLFadeLinear = 1u << 1,   // ramp holds steps (linear law), else factors
};

// One fade of a block of interleaved samples (USoundLoops::FastFade and every fade kernel).
struct USLFadePars {
    double gain[8];         // in/out: per channel, the gain of its next sample
    double ramp[8];         // per channel: factor (exponential) or step (linear) per frame
    double limitThreshold;  // T
    double limitKnee;       // K, normally 1 / (1 - T)
    double limitUnity;      // the 1 of the limiter's denominator in the vector kernels
    void const* source;     // null: fade destination in place; else mix into destination
    void* destination;
    int32_t frameCount;
    int32_t channelCount;   // 1 to 8
    int32_t sampleFormat;   // format code, 1 to 3, for source and destination
    int32_t processed;      // out: kernels count samples, FastFade frames
    uint32_t flags;         // kUSLFadeLimiter, kUSLFadeLinear
};

// The one rule for 16-bit level metering, shared by the accumulation kernels and any scalar
// path that meters the frames they leave: both full-scale values count as clipped, and the
// sum of squares is the sum of (s / 32768)^2.
inline constexpr bool USLIsClippedShort(int16_t s) { return s == 32767 || s == -32768; }
inline constexpr float kUSLShortSquareScale = 1.0f / 1073741824.0f;  // 2^-30
