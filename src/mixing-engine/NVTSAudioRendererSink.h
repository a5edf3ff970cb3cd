// The seam between a mix's output object and the AV engine's audio renderer (sink type 5): the
// output creates one renderer when it starts and drops it when it stops. Until the engine
// manager stands behind it, the seam's renderer records what it was given (device path, level,
// mute, buffer size, state) and plays nothing; the mix is heard through its graphs.
// Threads: GUI thread.
#pragma once

#include "device-support/NVAVResult.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class NVTSAudioRendererSink {
public:
    enum class State { Uninitialized, Initialized, Paused, Running };

    virtual ~NVTSAudioRendererSink() = default;
    virtual NVAVResult Init();
    virtual void Deinit();
    // Running or Paused.
    virtual NVAVResult SetUnitState(State state);
    virtual void SetDevicePath(const std::string& path) { mDevicePath = path; }
    virtual void SetAudioVolume(double volume) { mVolume = volume; }
    virtual void SetAudioMute(bool muted) { mMuted = muted; }
    virtual void SetAudioBufferSizeMsec(int64_t milliseconds) { mBufferSizeMSec = milliseconds; }
    virtual int64_t GetAudioBufferSizeMsec() const { return mBufferSizeMSec; }

    State GetState() const { return mState; }
    const std::string& GetDevicePath() const { return mDevicePath; }
    double GetAudioVolume() const { return mVolume; }
    bool GetAudioMute() const { return mMuted; }

    // Makes the renderers. The default makes recording renderers; a failing factory gives its
    // failure and no renderer.
    using Factory = std::function<NVAVResult(std::shared_ptr<NVTSAudioRendererSink>& outSink)>;
    static NVAVResult CreateSink(std::shared_ptr<NVTSAudioRendererSink>& outSink);
    // An empty function restores the default.
    static void SetFactory(Factory factory);
    // Renderers made since the process started.
    static int64_t GetCreatedCount();

private:
    State mState = State::Uninitialized;
    std::string mDevicePath;
    double mVolume = 1.0;
    bool mMuted = false;
    int64_t mBufferSizeMSec = 30;
};
