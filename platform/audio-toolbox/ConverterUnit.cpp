#include "audio-toolbox/ConverterUnit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace AudioToolboxInternal {

namespace {
// Input kept before the position of the next output frame, to prime the converter when
// resampling starts; more than half the converter's filter at a ratio of 1.
constexpr UInt32 kHistoryFrames = 256;
// Room beyond the history and two pulls for what the converter looks ahead.
constexpr UInt32 kLookaheadFrames = 2048;
// Input pulled beyond the frames a ratio asks for, so that one pull a cycle is enough.
constexpr UInt32 kPullMargin = 8;
constexpr int kMaxConvertRounds = 32;
}  // namespace

AudioUnitBase* ConverterUnit::create(Component* component) { return new ConverterUnit(component); }

ConverterUnit::ConverterUnit(Component* component) : AudioUnitBase(component, 1, 1) {}

AudioUnitBase* VarispeedUnit::create(Component* component) { return new VarispeedUnit(component); }

VarispeedUnit::VarispeedUnit(Component* component) : ConverterUnit(component) {
    declareParameters({{kVarispeedParam_PlaybackRate, kAudioUnitScope_Global, "Playback Rate", 0.25f, 4.0f, 1.0f,
                        kAudioUnitParameterUnit_Rate}});
}

AudioUnitBase* TimePitchUnit::create(Component* component) { return new TimePitchUnit(component); }

TimePitchUnit::TimePitchUnit(Component* component) : ConverterUnit(component) {
    declareParameters({{kTimePitchParam_Rate, kAudioUnitScope_Global, "Rate", 1.0f / 32.0f, 32.0f, 1.0f,
                        kAudioUnitParameterUnit_Rate}});
}

OSStatus ConverterUnit::onInitialize() {
    mChannels = mOutputFormats[0].mChannelsPerFrame;
    mFeedCapacity = kHistoryFrames + 3 * maxFrames() + kLookaheadFrames;
    mFeed.assign(size_t(mChannels) * mFeedCapacity, 0.0f);
    mOutput.assign(size_t(mChannels) * std::max(maxFrames(), kHistoryFrames), 0.0f);
    mTailList.assign(offsetof(AudioBufferList, mBuffers) + sizeof(AudioBuffer) * kMaxChannels, 0);
    const Float64 inRate = mInputFormats[0].mSampleRate, outRate = mOutputFormats[0].mSampleRate;
    // Whole rates that differ and no playback rate: the cheaper converter of one fixed ratio.
    const bool fixed = !variableSpeed() && inRate != outRate && mConverter.prepareFixed(mChannels, inRate, outRate);
    if (!fixed && !mConverter.prepare(mChannels)) return kAudioUnitErr_FailedInitialization;
    mStarted = false;
    mResampling = false;
    return noErr;
}

void ConverterUnit::onUninitialize() { mConverter.release(); }

OSStatus ConverterUnit::reset() {
    acquireGate();
    mConverter.reset();
    mStarted = false;
    mResampling = false;
    releaseGate();
    return noErr;
}

void ConverterUnit::startOver(Float64 sampleTime) {
    mPosition = SInt64(std::llround(sampleTime));
    mFraction = 0;
    mFeedStart = mFeedEnd = mGiven = mPosition;
    mResampling = false;
    mStarted = true;
}

bool ConverterUnit::makeRoom(UInt32 frames, SInt64 keepFrom) {
    if (mFeedEnd - mFeedStart + frames <= mFeedCapacity) return true;
    // While resampling, what the converter has not taken yet stays.
    keepFrom = std::clamp(keepFrom, mFeedStart, mResampling ? std::min(mGiven, mFeedEnd) : mFeedEnd);
    const size_t kept = size_t(mFeedEnd - keepFrom);
    if (kept + frames > mFeedCapacity) return false;
    std::memmove(mFeed.data(), feedAt(keepFrom), kept * mChannels * sizeof(float));
    mFeedStart = keepFrom;
    return true;
}

bool ConverterUnit::pullIntoFeed(UInt32 frames, SInt64 keepFrom) {
    while (frames > 0) {
        const UInt32 n = std::min(frames, maxFrames());
        if (!makeRoom(n, keepFrom)) return false;
        AudioTimeStamp time = mPullTime;
        time.mSampleTime = Float64(mFeedEnd);
        AudioBufferList* list = mInputBuffers[0].list(n);
        float* into = feedAt(mFeedEnd);
        if (pullInput(0, mPullFlags, time, n, list) == noErr)
            readInterleaved(mInputFormats[0], list, n, into, mChannels);
        else
            std::fill(into, into + size_t(n) * mChannels, 0.0f);
        mFeedEnd += n;
        frames -= n;
    }
    return true;
}

void ConverterUnit::keepTail(const AudioBufferList* list, UInt32 frames) {
    // The feed is empty past mPosition here: the block starts where the feed ends.
    const UInt32 skip = frames > kHistoryFrames ? frames - kHistoryFrames : 0;
    if (skip > 0) {
        mFeedStart = mFeedEnd = mPosition + skip;
    } else if (!makeRoom(frames, mPosition + frames - SInt64(kHistoryFrames))) {
        mFeedStart = mFeedEnd = mPosition + frames;  // no history: resampling would start from silence
        return;
    }
    // A list that views the block's last frames.
    const AudioStreamBasicDescription& format = mOutputFormats[0];
    auto* view = reinterpret_cast<AudioBufferList*>(mTailList.data());
    view->mNumberBuffers = std::min<UInt32>(list->mNumberBuffers, kMaxChannels);
    const size_t offset = size_t(skip) * format.mBytesPerFrame;
    for (UInt32 b = 0; b < view->mNumberBuffers; ++b) {
        view->mBuffers[b] = list->mBuffers[b];
        view->mBuffers[b].mData = static_cast<UInt8*>(list->mBuffers[b].mData) + offset;
        view->mBuffers[b].mDataByteSize = (frames - skip) * format.mBytesPerFrame;
    }
    readInterleaved(format, view, frames - skip, feedAt(mFeedEnd), mChannels);
    mFeedEnd += frames - skip;
}

bool ConverterUnit::resample(double ratio, UInt32 frames, float* out, SInt64 base, double fraction) {
    UInt32 made = 0;
    for (int round = 0; made < frames && round < kMaxConvertRounds; ++round) {
        long used = 0;
        const long got = mConverter.process(ratio, feedAt(mGiven), long(mFeedEnd - mGiven), used,
                                            out + size_t(made) * mChannels, long(frames - made));
        if (got < 0) break;
        mGiven += used;
        made += UInt32(got);
        if (made >= frames) break;
        if (mGiven < mFeedEnd) continue;  // the converter had no room for all of it
        // The converter wants input beyond the feed: what the rest of the block consumes.
        const double needed = std::ceil(double(frames - made) / ratio) + kPullMargin;
        const UInt32 pull = UInt32(std::clamp(needed, double(kPullMargin), double(maxFrames())));
        const SInt64 reached = base + SInt64(std::floor(fraction + double(made) / ratio));
        if (!pullIntoFeed(pull, reached - SInt64(kHistoryFrames))) break;
    }
    if (made >= frames) return true;
    std::fill(out + size_t(made) * mChannels, out + size_t(frames) * mChannels, 0.0f);
    return false;
}

OSStatus ConverterUnit::renderOutput(AudioUnitRenderActionFlags* flags, const AudioTimeStamp& time, UInt32,
                                     UInt32 frames, AudioBufferList* out) {
    const AudioStreamBasicDescription& in = mInputFormats[0];
    const AudioStreamBasicDescription& outFormat = mOutputFormats[0];
    const float rate = speed();
    const double pace = double(rate > 0 ? rate : 1.0f);
    if (!mStarted) {
        startOver(time.mSampleTime);
    } else if (time.mSampleTime != mNextSampleTime) {
        // Time jumped (a device that stalled): the input moves as far as the output did, in input
        // frames, so a later read still meets the input where the time says.
        const double inPerOut = in.mSampleRate / outFormat.mSampleRate * pace;
        startOver(Float64(mPosition) + mFraction + (time.mSampleTime - mNextSampleTime) * inPerOut);
    }
    mNextSampleTime = time.mSampleTime + frames;
    mPullTime = time;
    mPullFlags = flags;
    if (frames == 0) return noErr;

    const bool unity = in.mSampleRate == outFormat.mSampleRate && rate == 1.0f;
    if (unity && !mResampling) {
        const SInt64 held = mFeedEnd - mPosition;  // pulled ahead while resampling
        if (held <= 0 && sameFormat(in, outFormat)) {
            AudioTimeStamp pullTime = time;
            pullTime.mSampleTime = Float64(mPosition);
            const OSStatus status = pullInput(0, flags, pullTime, frames, out);
            if (status != noErr) return status;
            keepTail(out, frames);
            mPosition += frames;
            return noErr;
        }
        if (held < SInt64(frames) && !pullIntoFeed(UInt32(SInt64(frames) - std::max<SInt64>(held, 0)), mPosition - SInt64(kHistoryFrames))) {
            silence(outFormat, out, frames);
            return noErr;
        }
        writeInterleaved(feedAt(mPosition), mChannels, outFormat, out, frames);
        mPosition += frames;
        return noErr;
    }

    if (!mResampling) {
        // Prime the converter with the input already played, so that its first output frame is
        // the next input frame with the filter full of real audio.
        mConverter.reset();
        // A fixed ratio has no ratio 1 to prime at: its filter starts from silence.
        const SInt64 history = mConverter.fixedRatio() ? 0 : std::min<SInt64>(kHistoryFrames, mPosition - mFeedStart);
        mGiven = mPosition - history;
        mResampling = true;
        if (history > 0) resample(1.0, UInt32(history), mOutput.data(), mGiven, 0.0);
    }

    double ratio = outFormat.mSampleRate / (in.mSampleRate * pace);
    double landing = -1;
    if (unity) {
        // Back to a rate of 1: land this block's last frame on a whole input frame.
        landing = std::round(mFraction + double(frames));
        ratio = double(frames) / (landing - mFraction);
    }
    resample(ratio, frames, mOutput.data(), mPosition, mFraction);
    if (landing >= 0) {
        mPosition += SInt64(landing);
        mFraction = 0;
        mResampling = false;
    } else {
        const double next = mFraction + double(frames) / ratio;
        const double whole = std::floor(next);
        mPosition += SInt64(whole);
        mFraction = next - whole;
    }
    writeInterleaved(mOutput.data(), mChannels, outFormat, out, frames);
    return noErr;
}

}  // namespace AudioToolboxInternal
