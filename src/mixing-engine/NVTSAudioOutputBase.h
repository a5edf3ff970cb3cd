// The output or monitoring device of one mix: identifier, hardware id, level, mute, buffer size
// and the two meter values. The platform output supplies the sink.
// Threads: GUI thread, except the meter values (written by the level thread, read anywhere)
// and the running flag.
#pragma once

#include "mixing-engine/NVTSAudioUnitInterface.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class NVAVSink;

class NVTSAudioOutputBase : public NVTSAudioUnitInterface {
public:
    // Identifier, name (the mixer base passes the identifier again) and mix id.
    NVTSAudioOutputBase(const std::string& identifier, const std::string& name, const std::string& mixerID);
    ~NVTSAudioOutputBase() override;

    virtual std::shared_ptr<NVAVSink> GetSink() const = 0;
    virtual void SetHardwareID(const std::string& hardwareID) { mHardwareID = hardwareID; }
    virtual bool GetOutputMute() { return mOutputMute; }
    virtual void SetOutputMute(bool mute) { mOutputMute = mute; }
    virtual double GetOutputLevel() { return mOutputLevel; }
    // Stored as given: limits belong to the callers.
    virtual void SetOutputLevel(double level) { mOutputLevel = level; }
    virtual void SetIdentifier(const std::string& identifier) { mIdentifier = identifier; }
    virtual std::string GetIdentifier() { return mIdentifier; }
    virtual void SetVULevel(double decibels, int32_t channel);
    virtual int64_t GetBufferSizeMSec() const { return mBufferSizeMSec; }
    virtual void SetBufferSizeMSec(int64_t milliseconds) { mBufferSizeMSec = milliseconds; }
    virtual double GetVULevelChannel1() { return mVULevelChannel1.load(std::memory_order_relaxed); }
    virtual double GetVULevelChannel2() { return mVULevelChannel2.load(std::memory_order_relaxed); }

    const std::string& GetHardwareID() const { return mHardwareID; }
    const std::string& GetMixerID() const { return mMixerID; }

protected:
    std::atomic<double> mVULevelChannel1{0.0};
    std::atomic<double> mVULevelChannel2{0.0};
    double mOutputLevel = 1.0;
    bool mOutputMute = false;
    int64_t mBufferSizeMSec = 30;
    std::string mIdentifier;
    std::string mName;
    std::string mHardwareID;
    std::string mMixerID;
};
