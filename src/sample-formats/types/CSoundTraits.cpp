/*
 * Compares and merges sound formats made of a sample type, a channel count and a sample rate, and
 * translates them to and from Core Audio stream descriptions. Type 0 and counts or rates of zero
 * or less mean unset throughout the comparing and merging. Writing a description reads the
 * CSampleType tables, and reading one hands the decoded properties to CSampleType::Parametrized,
 * so the two directions must agree on the flags. One-byte swapped types do not survive the round
 * trip: 13 returns as 1 and 20 as 8.
 */
#include "sample-formats/types/CSoundTraits.h"

#include <limits>

namespace {

// Stream format flags the stand-in header leaves out.
constexpr AudioFormatFlags kSampleFractionShift = 7;
// Six bits starting at bit 7, which is why the reader masks with 0x3F after shifting.
constexpr AudioFormatFlags kSampleFractionMask = 0x1F80;

int32_t SampleRateFromDouble(double rate)
{
    // Truncation toward zero; values a 32-bit integer cannot hold (and NaN) give 0, unset.
    if (!(rate > -2147483649.0 && rate < 2147483648.0))
        return 0;
    // The limits lie one outside the integer range and are excluded, because truncation brings a
    // rate like 2147483647.9 back to 2147483647.
    return static_cast<int32_t>(rate);
}

}  // namespace

// Symmetric but not transitive: an unset rate matches both 44100 and 48000, which do not match
// each other.
bool CSoundTraits::Matches(const CSoundTraits& other) const
{
    if (mSampleType.GetId() != 0 && other.mSampleType.GetId() != 0 && mSampleType.GetId() != other.mSampleType.GetId())
        return false;
    if (mChannels > 0 && other.mChannels > 0 && mChannels != other.mChannels)
        return false;
    return mSampleRate <= 0 || other.mSampleRate <= 0 || mSampleRate == other.mSampleRate;
}

void CSoundTraits::OverrideWith(const CSoundTraits& other)
{
    if (other.mSampleType.GetId() != 0)
        SetSampleType(other.mSampleType);
    if (other.mChannels > 0)
        SetChannels(other.mChannels);
    if (other.mSampleRate > 0)
        SetSampleRate(other.mSampleRate);
}

// Tests this object's fields alone, so an unset field receives the other's value even if that is
// unset too.
void CSoundTraits::UnderrideWith(const CSoundTraits& other)
{
    if (mSampleType.GetId() == 0)
        SetSampleType(other.mSampleType);
    if (mChannels <= 0)
        SetChannels(other.mChannels);
    if (mSampleRate <= 0)
        SetSampleRate(other.mSampleRate);
}

AudioStreamBasicDescription CSoundTraits::ToStreamDesc(bool interleaved) const
{
    const int32_t t = mSampleType.GetId();
    // These defaults stay in place for ids outside the tables: zero bits, signed and packed.
    UInt32 bits = 0;
    AudioFormatFlags flags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
    if (t >= 0 && t <= 27) {
        bits = 8 * static_cast<UInt32>(CSampleType::sSizes[t]);
        const UInt32 content = static_cast<UInt32>(CSampleType::sContentSizes[t]);
        // A full container is marked packed; otherwise the content size goes into the fraction
        // bits, so id 4 gives 24 << 7 = 0xC00. Ids 0 and 27 compare 0 with 0 and count as packed.
        flags = content == bits ? AudioFormatFlags(kAudioFormatFlagIsPacked) : (content << kSampleFractionShift);
        if (CSampleType::sEndianities[t] == 2)
            flags |= kAudioFormatFlagIsBigEndian;
        if (CSampleType::sFloatingFlags[t] != 0)
            flags |= kAudioFormatFlagIsFloat;
        else if (CSampleType::sUnsignedFlags[t] == 0)
            flags |= kAudioFormatFlagIsSignedInteger;
    }
    if (!interleaved)
        flags |= kAudioFormatFlagIsNonInterleaved;

    AudioStreamBasicDescription desc{};
    desc.mSampleRate = static_cast<Float64>(mSampleRate);
    desc.mFormatID = kAudioFormatLinearPCM;
    desc.mFormatFlags = flags;
    // Without interleaving each channel has its own buffer, so a frame there is a single sample.
    // Frame and packet sizes are equal because a packet holds one frame.
    desc.mBytesPerPacket = (bits / 8) * (interleaved ? static_cast<UInt32>(mChannels) : 1u);
    desc.mBytesPerFrame = desc.mBytesPerPacket;
    desc.mFramesPerPacket = 1;
    desc.mChannelsPerFrame = static_cast<UInt32>(mChannels);
    desc.mBitsPerChannel = bits;
    desc.mReserved = 0;
    return desc;
}

CSoundTraits CSoundTraits::FromStreamDesc(const AudioStreamBasicDescription& desc)
{
    CSampleType type;
    if (desc.mFormatID == kAudioFormatLinearPCM) {
        const AudioFormatFlags flags = desc.mFormatFlags;
        const int order = (flags & kAudioFormatFlagIsBigEndian) ? 2 : 1;
        UInt32 bits = desc.mBitsPerChannel;
        // Without a channel count the frame size says nothing: container size 0, no type.
        if (bits == 0 && desc.mChannelsPerFrame != 0)
            bits = (desc.mBytesPerFrame / desc.mChannelsPerFrame) * 8;
        UInt32 content = bits;
        // The fraction bits count just when the packed flag is clear; otherwise the content fills
        // the container.
        if (!(flags & kAudioFormatFlagIsPacked) && (flags & kSampleFractionMask) != 0)
            content = (flags >> kSampleFractionShift) & 0x3F;
        const bool floating = (flags & kAudioFormatFlagIsFloat) != 0;
        // The float flag wins over the signed flag, since the tables list floating formats as not
        // unsigned.
        const bool isUnsigned = !floating && !(flags & kAudioFormatFlagIsSignedInteger);
        // Keeps the cast in range and leaves room for the + 7 in Parametrized, which would
        // otherwise overflow. The content size is either the same number or at most 63.
        if (bits <= static_cast<UInt32>(std::numeric_limits<int>::max() - 7))
            type = CSampleType::Parametrized(static_cast<int>(bits), floating, CSampleType::Endianity(order), isUnsigned,
                                             static_cast<int>(content));
    }
    return CSoundTraits(type, static_cast<int32_t>(desc.mChannelsPerFrame), SampleRateFromDouble(desc.mSampleRate));
}
