// The level meter filter (filter type 10): a measuring end point. Every audio buffer reaching its
// input updates a decaying peak level per channel (up to 8, in the buffer's own channel layout
// and sample type); nothing is sent on. Channels 1 and 2 are read in dBFS through properties, the
// fall rate (48 dB per second after Init) through a third.
//
// Threads: Init, Deinit and the property accessors on any thread; InputMediaBufferReceived on the
// thread that sends into the input (its pin passes buffers through). The processor is guarded by
// a mutex; measuring allocates only when the input's channel layout or sample type changes.
#pragma once

#include "av-engine/NVAVFilter.h"

#include <memory>
#include <mutex>

class CNplAudioProcessor;

class NVAVAudioLevelmeter : public NVAVFilter {
public:
    static constexpr double kInitialDecreaseDbPerSecond = 48.0;

    explicit NVAVAudioLevelmeter(const NVAVFilterConfig& config);
    ~NVAVAudioLevelmeter() override;

    // InitFilter with passthrough pins.
    NVAVResult Init() override;
    // Pins, then a fresh stereo float meter at 48 dB per second (also when the pins failed).
    NVAVResult InitFilter(NVAVPinType input, NVAVPinType output) override;
    void Deinit() override;
    NVAVFilterType GetFilterType() const override { return NVAVFilter::GetFilterType(); }
    NVAVResult InputMediaBufferReceived(std::shared_ptr<NVAVUnitInputPin> pin, int32_t inputIndex,
                                        std::shared_ptr<NVAVMediaBuffer> buffer) override;

    // dB per second; 0 or below is ignored.
    void SetVUDecreaseValue(double decibelsPerSecond);
    double GetVUDecreaseValue() const;
    // dBFS of channel 0 to 7 (-144 for silence); 0.0 outside or without a meter. A reading above
    // +1 dB is reported once, then every channel restarts from silence.
    double GetVULevelChannel(int channel) const;
    double GetVULevelChannel1() const { return GetVULevelChannel(0); }
    double GetVULevelChannel2() const { return GetVULevelChannel(1); }

    static KVCMap* GetMyObjectProperties();

private:
    mutable std::recursive_mutex m_mutex;
    std::unique_ptr<CNplAudioProcessor> m_processor;
    int32_t m_processorSampleType = 0;  // sample-format id the meter reads
    int32_t m_processorChannels = 0;
};
