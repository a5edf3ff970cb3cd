// The delay filter (filter type 9): passes audio buffers from its input to its output a settable
// number of milliseconds late and moves each buffer's time stamp forward by as much.
//
// Threads: Init, Deinit and the property accessors on the owner's thread; InputMediaBufferReceived
// on the input queue's delivery thread. The delay is atomic and the format is guarded by a small
// mutex, since both threads use them.
#pragma once

#include "av-engine/NVAVFilter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class NVAVMediaFormat;

class NVAVFilterDelay : public NVAVFilter {
public:
    explicit NVAVFilterDelay(const NVAVFilterConfig& config);
    ~NVAVFilterDelay() override;

    // Resets the delay to 0 and creates threaded input and passthrough output pins.
    NVAVResult Init() override;
    // Pins, then the input queue sized for 2000 ms; Paused on success, deinitialised otherwise.
    NVAVResult InitFilter(NVAVPinType input, NVAVPinType output) override;
    void Deinit() override;
    NVAVFilterType GetFilterType() const override { return NVAVFilter::GetFilterType(); }
    NVAVResult InputMediaBufferReceived(std::shared_ptr<NVAVUnitInputPin> pin, int32_t inputIndex,
                                        std::shared_ptr<NVAVMediaBuffer> buffer) override;

    // Stored whole; the queue sizing and the pin delay use its low 32 bits.
    virtual void SetAudioDelayMsec(int64_t milliseconds);
    virtual int64_t GetAudioDelayMsec() const { return m_delayMsec.load(); }

    static KVCMap* GetMyObjectProperties();

private:
    // The input queue holds as many 40 ms blocks of the current format as fit into the delay.
    NVAVResult AdjustQueueByDelayMsec(int32_t milliseconds);

    std::atomic<int64_t> m_delayMsec{0};
    mutable std::mutex m_formatMutex;
    std::shared_ptr<NVAVMediaFormat> m_format;
};
