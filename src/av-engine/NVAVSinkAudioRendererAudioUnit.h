// The audio renderer sink (sink type 5): plays the audio buffers that reach its input pin on a
// CoreAudio output device ("Device Path": the device's object id in decimal; 0, empty or not a
// number: the system's default output). Buffers are copied into one ring per channel (one for
// interleaved audio); the HAL output unit pulls a format converter on the device's IO thread,
// which pulls the rings. The first buffer that arrives while Running fixes the input format and
// starts the units; Paused stops them, so the next buffer may bring another format.
//
// Threads: the properties, Init, Deinit and SetUnitState on the controlling thread;
// InputMediaBufferReceived (through SendAudioFrame) on the producer's thread; the render
// callbacks on the device's IO thread. The IO thread never waits: it try-locks the shared state
// and plays silence when the producer holds it; it allocates and logs nothing.
#pragma once

#include "av-engine/NVAVSink.h"

#include <cstdint>
#include <memory>
#include <string>

class NVAVSinkAudioRendererAudioUnit : public NVAVSink {
public:
    explicit NVAVSinkAudioRendererAudioUnit(const NVAVSinkConfig& config);
    ~NVAVSinkAudioRendererAudioUnit() override;

    // A passthrough input pin; Paused on success, de-initialised on failure.
    NVAVResult Init() override;
    void Deinit() override;
    // Running: the units start with the next buffer. Paused: stops the units.
    // Uninitialized: ErrInvalidState.
    NVAVResult SetUnitState(NVAVUnitState state) override;
    // ErrNotInitialized before Init, ErrInvalidOperation unless Running, ErrNullPointer for a
    // buffer that is not audio, ErrInvalidFormat for one without a format, without channels or
    // with more than 64 channels. A buffer arriving while four periods are queued is dropped (Ok).
    NVAVResult InputMediaBufferReceived(std::shared_ptr<NVAVUnitInputPin> pin, int32_t inputIndex,
                                        std::shared_ptr<NVAVMediaBuffer> buffer) override;
    // Sizes below 1 ms are refused (kept as before, with a warning).
    void SetAudioBufferSizeMsec(int64_t milliseconds) override;
    int64_t GetAudioBufferSizeMsec() const override;
    NVAVResult SendAudioFrame(std::shared_ptr<NVAVAudioBuffer> buffer) override
    {
        return NVAVSink::SendAudioFrame(std::move(buffer));
    }
    bool AcceptsVideo() const override { return false; }
    bool AcceptsAudio() const override { return true; }

    void SetAudioMute(bool mute);
    bool GetAudioMute() const;
    // Clamped to 0..1.
    void SetAudioVolume(double volume);
    double GetAudioVolume() const;
    void SetDevicePath(const std::string& path);
    std::string GetDevicePath() const;

    // Whether the output and converter units run.
    bool IsRendering() const;
    // Frames the rings hold (ring 0).
    int64_t GetNumberOfBufferedFrames() const;
    // IO cycles that found the state busy and played silence; cycles that found the rings short.
    int64_t GetTryLockMisses() const;
    int64_t GetUnderruns() const;

    // The sink's table plus "Audio Mute", "Audio Volume", "Device Path" and
    // "Audio Buffer Size (ms)".
    static KVCMap* GetMyObjectProperties();

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
