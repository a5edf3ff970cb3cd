// What a sink reports of its configuration, and the push entry of units that take audio from
// a producer (the processor hands its mixes to sinks through it).
//
// Threads: the queries on any thread; SendAudioFrame on the producer's thread.
#pragma once

#include "av-engine/NVAVUnitConfigs.h"
#include "device-support/NVAVResult.h"

#include <memory>

class NVAVAudioBuffer;

class NVAVSinkInterface {
public:
    virtual ~NVAVSinkInterface() = default;
    virtual NVAVSinkType GetSinkType() const = 0;
    virtual bool GetSinkOption() const = 0;
};

class NVAVUnitPushInterface {
public:
    virtual ~NVAVUnitPushInterface() = default;
    virtual bool AcceptsVideo() const = 0;
    virtual bool AcceptsAudio() const = 0;
    virtual NVAVResult SendAudioFrame(std::shared_ptr<NVAVAudioBuffer> buffer) = 0;
};
