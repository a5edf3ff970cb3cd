/*
 * Classifies a stream description by sample type and channel layout, working it out from the
 * stored description on each call.
 */
#include "audio-toolbox/AVAudioFormat.h"

#include "audio-toolbox/PcmBuffers.h"

using AudioToolboxInternal::canonicalFormat;
using AudioToolboxInternal::isNonInterleaved;

AVAudioFormat::AVAudioFormat(double sampleRate, AVAudioChannelCount channels)
    : mDescription(canonicalFormat(sampleRate, channels, false)) {}

AVAudioFormat::AVAudioFormat(const AudioStreamBasicDescription& description) : mDescription(description) {}

// Mono never counts as interleaved, whatever its flags say.
bool AVAudioFormat::isInterleaved() const { return mDescription.mChannelsPerFrame > 1 && !isNonInterleaved(mDescription); }

bool AVAudioFormat::isStandard() const { return commonFormat() == AVAudioPCMFormatFloat32 && !isInterleaved(); }

AVAudioCommonFormat AVAudioFormat::commonFormat() const {
    const auto& d = mDescription;
    // Rejecting zero channels here also keeps the division below from dividing by zero.
    if (d.mFormatID != kAudioFormatLinearPCM || d.mChannelsPerFrame == 0) return AVAudioOtherFormat;
    // A non-interleaved frame size already covers one channel only. Interleaved stereo float has 8
    // bytes per frame, and 8 / 2 gives 4. Padded samples, such as 16 bits in 4 bytes, fail the
    // size checks and count as other.
    const UInt32 sampleBytes = isNonInterleaved(d) ? d.mBytesPerFrame : d.mBytesPerFrame / d.mChannelsPerFrame;
    if (d.mFormatFlags & kAudioFormatFlagIsFloat) {
        if (d.mBitsPerChannel == 32 && sampleBytes == 4) return AVAudioPCMFormatFloat32;
        if (d.mBitsPerChannel == 64 && sampleBytes == 8) return AVAudioPCMFormatFloat64;
        return AVAudioOtherFormat;
    }
    if (!(d.mFormatFlags & kAudioFormatFlagIsSignedInteger)) return AVAudioOtherFormat;
    if (d.mBitsPerChannel == 16 && sampleBytes == 2) return AVAudioPCMFormatInt16;
    if (d.mBitsPerChannel == 32 && sampleBytes == 4) return AVAudioPCMFormatInt32;
    return AVAudioOtherFormat;
}

bool AVAudioFormat::operator==(const AVAudioFormat& other) const {
    return AudioToolboxInternal::sameFormat(mDescription, other.mDescription);
}
