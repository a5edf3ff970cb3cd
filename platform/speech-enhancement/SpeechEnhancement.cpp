/*
 * Runs one speexdsp noise suppressor per channel behind a C interface that accepts blocks of any
 * length. Initialize sizes the frame and builds the channels; Process swaps each incoming sample
 * for one of the previous enhanced frame and runs the suppressors whenever a frame is full. The
 * strength is an atomic that the processing thread picks up at a frame's end. Two process-wide
 * counters feed the simulation functions.
 */
#include "speech-enhancement/SpeechEnhancement.h"

#include "speech-enhancement/Simulation.h"

#include <speex/speex_preprocess.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Suppression at full strength; the suppressor's own default is 15 dB.
constexpr float kMaxSuppressionDb = 40.0f;

std::atomic<int> gLiveModels{0};
std::atomic<uint64_t> gProcessCalls{0};

// One channel: the suppressor and a frame that fills with input while it drains the last
// processed frame, so every sample leaves exactly one frame after it came in.
struct Channel {
    // Created by SpeechEnhancementInitialize and destroyed with the channel, so clearing the
    // vector releases the suppressors.
    SpeexPreprocessState* state = nullptr;
    std::unique_ptr<spx_int16_t[]> pending;    // input of the frame being filled
    std::unique_ptr<float[]> processed;        // the previous frame, enhanced

    ~Channel() {
        if (state) speex_preprocess_state_destroy(state);
    }
};

// Rounds, then clamps, because +1.0 scales to 32768, one more than 16 bits hold: it becomes 32767,
// while 0.5 becomes 16384 and returns as exactly 0.5.
spx_int16_t toInt16(float sample) {
    const float scaled = std::nearbyint(sample * 32768.0f);
    return spx_int16_t(std::clamp(scaled, -32768.0f, 32767.0f));
}

}  // namespace

struct SpeechEnhancementModel {
    std::vector<Channel> channels;
    uint32_t frameSize = 0;
    // Shared by the channels, which therefore fill and complete their frames together.
    uint32_t position = 0;  // samples of the current frame filled
    // Initialize leaves it alone, so a strength set beforehand still counts.
    std::atomic<float> strength{1.0f};
    float appliedStrength = -1.0f;  // strength the suppressors run at; only the processing thread
};

namespace SpeechEnhancementSimulation {
int liveModels() { return gLiveModels.load(); }
uint64_t processCalls() { return gProcessCalls.load(); }
void resetCounters() { gProcessCalls.store(0); }
int suppressionForStrength(float strength) {
    if (!(strength > 0.0f)) return 0;  // NaN too
    // Whole decibels: 0.1 gives -4, and 0.985 gives 39.4, rounded to -39.
    return -int(std::lround(std::min(strength, 1.0f) * kMaxSuppressionDb));
}
}  // namespace SpeechEnhancementSimulation

extern "C" {

SpeechEnhancementModel* SpeechEnhancementCreate(void) {
    gLiveModels.fetch_add(1);
    return new SpeechEnhancementModel;
}

void SpeechEnhancementInitialize(SpeechEnhancementModel* model, uint32_t channelCount, uint64_t sampleRate,
                                 uint32_t /*maxFrames: blocks of any size are buffered to frames*/) {
    if (model == nullptr) return;
    model->channels.clear();
    model->position = 0;
    // Lies outside the range 0 to 1, so the first full frame sets the depth on the new suppressors
    // whatever the strength is.
    model->appliedStrength = -1.0f;
    model->frameSize = 0;
    // A rate below 100 would make a frame of no samples. Returning here leaves frameSize at 0,
    // which Process takes as inactive.
    if (channelCount == 0 || sampleRate < 100 || sampleRate > 768000) return;
    // Integer division: 48000 gives 480 samples, 22050 gives 220.
    model->frameSize = uint32_t(sampleRate / 100);
    // Channel can be neither copied nor moved, so the vector is built at full size and its storage
    // taken over; growing it with resize would not compile.
    model->channels = std::vector<Channel>(channelCount);
    for (Channel& channel : model->channels) {
        channel.state = speex_preprocess_state_init(int(model->frameSize), int(sampleRate));
        int off = 0;
        int on = 1;
        speex_preprocess_ctl(channel.state, SPEEX_PREPROCESS_SET_DENOISE, &on);
        speex_preprocess_ctl(channel.state, SPEEX_PREPROCESS_SET_AGC, &off);
        speex_preprocess_ctl(channel.state, SPEEX_PREPROCESS_SET_DEREVERB, &off);
        channel.pending.reset(new spx_int16_t[model->frameSize]());
        // Zeroed, because these samples are the output during the first frame.
        channel.processed.reset(new float[model->frameSize]());
    }
}

void SpeechEnhancementSetStrength(SpeechEnhancementModel* model, float strength) {
    if (model == nullptr) return;
    if (!(strength > 0.0f)) strength = 0.0f;
    model->strength.store(std::min(strength, 1.0f), std::memory_order_relaxed);
}

void SpeechEnhancementProcess(SpeechEnhancementModel* model, float* const* channels, uint32_t channelCount,
                              uint32_t frameCount) {
    // Counted before the checks, so calls that process nothing count as well.
    gProcessCalls.fetch_add(1, std::memory_order_relaxed);
    if (model == nullptr || channels == nullptr || model->frameSize == 0) return;
    const uint32_t used = std::min<uint32_t>(channelCount, uint32_t(model->channels.size()));
    uint32_t done = 0;
    while (done < frameCount) {
        // Stops at the end of the block or of the frame, whichever is nearer. With frames of 480
        // and a block of 512 from position 0, the runs are 480 and 32; the next block starts at
        // position 32.
        const uint32_t run = std::min(frameCount - done, model->frameSize - model->position);
        for (uint32_t c = 0; c < used; ++c) {
            Channel& channel = model->channels[c];
            float* samples = channels[c] + done;
            for (uint32_t i = 0; i < run; ++i) {
                const uint32_t at = model->position + i;
                // Read before the next line overwrites it, since input and output share the
                // buffer.
                const float in = samples[i];
                samples[i] = channel.processed[at];
                channel.pending[at] = toInt16(in);
            }
        }
        model->position += run;
        done += run;
        if (model->position < model->frameSize) break;
        model->position = 0;
        const float strength = model->strength.load(std::memory_order_relaxed);
        if (strength != model->appliedStrength) {
            int depth = SpeechEnhancementSimulation::suppressionForStrength(strength);
            // Covers channels this call did not pass too, because appliedStrength is one value for
            // the whole model.
            for (uint32_t c = 0; c < model->channels.size(); ++c)
                speex_preprocess_ctl(model->channels[c].state, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &depth);
            model->appliedStrength = strength;
        }
        for (uint32_t c = 0; c < used; ++c) {
            Channel& channel = model->channels[c];
            // The suppressor works in place: pending holds the enhanced frame until the next input
            // overwrites it.
            speex_preprocess_run(channel.state, channel.pending.get());
            for (uint32_t i = 0; i < model->frameSize; ++i) channel.processed[i] = float(channel.pending[i]) / 32768.0f;
        }
    }
}

void SpeechEnhancementFree(SpeechEnhancementModel* model) {
    if (model == nullptr) return;
    delete model;
    gLiveModels.fetch_sub(1);
}

}  // extern "C"
