// The base of the engine's sink units: a unit with input pins only that consumes the buffers
// pushed into it. It carries the sink configuration and "Audio Buffer Size (ms)" (-1 until set);
// with one input pin audio arrives on pin 0, with two pin 0 carries video and pin 1 audio.
// A sink destroyed while initialised de-initialises itself with a warning.
//
// Threads: as NVAVUnit; SendAudioFrame on the producer's thread (it reads the atomic state only).
#pragma once

#include "av-engine/NVAVSinkInterface.h"
#include "av-engine/NVAVUnit.h"
#include "av-engine/NVAVUnitConfigs.h"

class NVAVSink : public NVAVUnit, public NVAVSinkInterface, public NVAVUnitPushInterface {
public:
    // A null table means the sink class's own.
    NVAVSink(const std::string& friendlyName, KVCMap* properties, const NVAVSinkConfig& config, int32_t inputs);
    ~NVAVSink() override;

    virtual void SetAudioBufferSizeMsec(int64_t milliseconds) { m_audioBufferSizeMsec = milliseconds; }
    virtual int64_t GetAudioBufferSizeMsec() const { return m_audioBufferSizeMsec; }
    // The unit's pins: inputs of that type, no outputs.
    virtual NVAVResult InitSink(NVAVPinType inputType);
    NVAVSinkType GetSinkType() const override { return m_config.sinkType; }
    bool GetSinkOption() const override { return m_config.sinkOption; }
    // ErrInvalidState unless Running; otherwise SendFrame into the audio pin (1 with two or more
    // input pins, else 0).
    NVAVResult SendAudioFrame(std::shared_ptr<NVAVAudioBuffer> buffer) override;

    // InitSink with threaded (blocking when configured) inputs; the state is left as it is.
    NVAVResult Init() override;
    void Deinit() override;

    const NVAVSinkConfig& GetSinkConfig() const { return m_config; }

    // The unit's table plus "Audio Buffer Size (ms)" (Integer, ReadWrite).
    static KVCMap* GetMyObjectProperties();

protected:
    // Subclasses call this first in their destructor so that their own Deinit runs.
    void DeinitInDestructor();

    int64_t m_audioBufferSizeMsec = -1;
    NVAVSinkConfig m_config;
};
