// What a sound stream carries: sample type, channel count and sample rate. Any field may be
// unset (type 0, channels or rate 0 or less); unset fields match anything. Converts to and from
// the stream format record of the audio stand-in.
//
// Threads: a plain value used by one thread at a time (or copied). Sound sockets derive from it
// and override SetSampleType and SetChannels.
#pragma once

#include "core-audio/CoreAudioTypes.h"
#include "sample-formats/types/CSampleType.h"

#include <cstdint>

class CSoundTraits {
public:
    CSoundTraits(const CSampleType& sampleType = CSampleType(), int32_t channels = 0, int32_t sampleRate = 0)
        : mSampleType(sampleType), mChannels(channels), mSampleRate(sampleRate)
    {
    }
    CSoundTraits(const CSoundTraits&) = default;
    CSoundTraits& operator=(const CSoundTraits&) = default;
    virtual ~CSoundTraits() = default;

    // False when both types are set and differ, or both channel counts are set and differ;
    // otherwise true when either rate is unset or the rates are equal.
    virtual bool Matches(const CSoundTraits& other) const;
    // Every set field of `other` replaces this record's field.
    virtual void OverrideWith(const CSoundTraits& other);
    // Every unset field of this record takes `other`'s field, set or not.
    virtual void UnderrideWith(const CSoundTraits& other);
    virtual void SetSampleType(const CSampleType& sampleType) { mSampleType = sampleType; }
    virtual void SetChannels(int channels) { mChannels = channels; }
    virtual void SetSampleRate(int sampleRate) { mSampleRate = sampleRate; }

    CSampleType GetSampleType() const { return mSampleType; }
    int32_t GetChannels() const { return mChannels; }
    int32_t GetSampleRate() const { return mSampleRate; }

    // The linear-PCM stream format of these traits; `interleaved` false adds the
    // non-interleaved flag and sizes one frame as one channel.
    AudioStreamBasicDescription ToStreamDesc(bool interleaved) const;
    // Traits of a stream format: type 0 for anything that is no known linear-PCM format;
    // channels and rate (truncated toward zero) are taken in every case.
    static CSoundTraits FromStreamDesc(const AudioStreamBasicDescription& desc);

private:
    CSampleType mSampleType;
    int32_t mChannels;
    int32_t mSampleRate;
};
