#pragma once
// Buses of a version-3 unit: AUAudioUnitBus (a format, a channel limit) and AUAudioUnitBusArray.
// Threads: the unit's controlling thread (never an audio thread).

#include "audio-toolbox/AVAudioFormat.h"

#include <memory>
#include <vector>

class AUAudioUnit;

enum AUAudioUnitBusType : long {
    AUAudioUnitBusTypeInput = 1,
    AUAudioUnitBusTypeOutput = 2,
};

class AUAudioUnitBus {
public:
    // initWithFormat:error: fails (null, kAudioUnitErr_FormatNotSupported) for a format that is
    // not linear PCM.
    static std::unique_ptr<AUAudioUnitBus> create(const AVAudioFormat& format, OSStatus* outError = nullptr);

    const AVAudioFormat& format() const { return mFormat; }
    // Asks the owning unit (shouldChangeToFormat); refused while its render resources are
    // allocated (kAudioUnitErr_Initialized), above the channel limit or when the unit says no
    // (kAudioUnitErr_FormatNotSupported).
    bool setFormat(const AVAudioFormat& format, OSStatus* outError = nullptr);
    AVAudioChannelCount maximumChannelCount() const { return mMaximumChannelCount; }
    void setMaximumChannelCount(AVAudioChannelCount count) { mMaximumChannelCount = count; }
    AUAudioUnit* ownerAudioUnit() const { return mOwner; }
    AUAudioUnitBusType busType() const { return mType; }
    UInt32 index() const { return mIndex; }

private:
    friend class AUAudioUnitBusArray;
    explicit AUAudioUnitBus(const AVAudioFormat& format) : mFormat(format) {}

    AVAudioFormat mFormat;
    AVAudioChannelCount mMaximumChannelCount = 0xFFFFFFFFu;
    AUAudioUnit* mOwner = nullptr;
    AUAudioUnitBusType mType = AUAudioUnitBusTypeInput;
    UInt32 mIndex = 0;
};

class AUAudioUnitBusArray {
public:
    // The array does not own its buses (the unit does, as on the platform's subclasses).
    AUAudioUnitBusArray(AUAudioUnit* owner, AUAudioUnitBusType type, std::vector<AUAudioUnitBus*> buses);

    UInt32 count() const { return UInt32(mBuses.size()); }
    AUAudioUnitBus* operator[](UInt32 index) const { return index < mBuses.size() ? mBuses[index] : nullptr; }
    AUAudioUnit* ownerAudioUnit() const { return mOwner; }
    AUAudioUnitBusType busType() const { return mType; }

private:
    AUAudioUnit* mOwner;
    AUAudioUnitBusType mType;
    std::vector<AUAudioUnitBus*> mBuses;
};
