#pragma once
// Internal: the format converter ('aufc'/'conv'/'appl'): sample rate (the plain converter at the
// fixed ratio of its two formats, its filter starting from silence), channel
// count (a mono input feeds every output channel), interleaving and sample type. The varispeed
// unit adds a playback rate; the time-pitch unit ('aufc'/'tmpt'/'appl') a rate that changes the
// duration (parameter 0: 2 plays twice as fast, giving half the frames). It keeps no pitch: it
// resamples, as varispeed does.
//
// With equal rates and a playback rate of exactly 1 the unit passes the audio through: pulled
// straight into the caller's buffer when the two formats are equal (float audio stays
// bit-exact), else converted once. The unit counts the input it pulls by position, and the
// output frame by frame stands for one input position, so it can move between passing through
// and resampling without a jump: resampling starts from the input already played (the
// converter is primed with it), and when the rate comes back to exactly 1 the unit first lands
// the resampled position on a whole input frame and then passes through the input it already
// holds before it pulls more. A render whose time does not follow the last one starts over.

#include "audio-toolbox/AudioUnitBase.h"
#include "audio-toolbox/Resampler.h"

namespace AudioToolboxInternal {

class ConverterUnit : public AudioUnitBase {
public:
    static AudioUnitBase* create(Component* component);
    explicit ConverterUnit(Component* component);
    OSStatus reset() override;

protected:
    // The playback rate: 1 for the plain converter, which keeps it so.
    virtual float speed() const { return 1.0f; }
    virtual bool variableSpeed() const { return false; }

    OSStatus onInitialize() override;
    void onUninitialize() override;
    OSStatus renderOutput(AudioUnitRenderActionFlags* flags, const AudioTimeStamp& time, UInt32 bus, UInt32 frames,
                          AudioBufferList* out) override;

private:
    void startOver(Float64 sampleTime);
    // Pulls frames at the feed's end into the feed (converted to interleaved float); silence
    // when the input fails. Input before keepFrom may go to make room; false when there is none.
    bool pullIntoFeed(UInt32 frames, SInt64 keepFrom);
    // Makes room for frames more at the feed's end, dropping input before keepFrom.
    bool makeRoom(UInt32 frames, SInt64 keepFrom);
    // Keeps the last frames of a block the caller's buffer holds (passed straight through) as
    // the feed's history.
    void keepTail(const AudioBufferList* list, UInt32 frames);
    // Converts frames of output at ratio into out, pulling input as the converter needs; the
    // first output frame stands for input position base + fraction. Silence for what fails.
    bool resample(double ratio, UInt32 frames, float* out, SInt64 base, double fraction);
    float* feedAt(SInt64 position) { return mFeed.data() + size_t(position - mFeedStart) * mChannels; }

    SincConverter mConverter;
    UInt32 mChannels = 0;
    // Input pulled, as interleaved float at the output's channel count: positions
    // [mFeedStart, mFeedEnd); the converter has taken it up to mGiven.
    std::vector<float> mFeed;
    UInt32 mFeedCapacity = 0;
    SInt64 mFeedStart = 0;
    SInt64 mFeedEnd = 0;
    SInt64 mGiven = 0;
    // The input position of the next output frame: whole part and fraction.
    SInt64 mPosition = 0;
    double mFraction = 0;
    bool mResampling = false;
    bool mStarted = false;
    Float64 mNextSampleTime = 0;
    std::vector<float> mOutput;  // one block of output, interleaved
    std::vector<UInt8> mTailList;  // an AudioBufferList that views the end of a block
    AudioTimeStamp mPullTime{};
    AudioUnitRenderActionFlags* mPullFlags = nullptr;
};

class VarispeedUnit final : public ConverterUnit {
public:
    static AudioUnitBase* create(Component* component);
    explicit VarispeedUnit(Component* component);

protected:
    float speed() const override { return parameterValue(kVarispeedParam_PlaybackRate, kAudioUnitScope_Global, 0); }
    bool variableSpeed() const override { return true; }
};

class TimePitchUnit final : public ConverterUnit {
public:
    static AudioUnitBase* create(Component* component);
    explicit TimePitchUnit(Component* component);

protected:
    float speed() const override { return parameterValue(kTimePitchParam_Rate, kAudioUnitScope_Global, 0); }
    bool variableSpeed() const override { return true; }
};

}  // namespace AudioToolboxInternal
