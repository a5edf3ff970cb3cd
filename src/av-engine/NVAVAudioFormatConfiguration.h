// An audio format that reads and writes itself as JSON text:
//   {"sampleRateHz":48000,"numChannels":2,"sampleType":1,"channelMask":0,
//    "sampleTypeInfo":"1-short,2-float"}
// FromJSON keeps the fields whose members are missing or null; a sample type other than 1 and 2
// reads as 0.
//
// Threads: a value; one thread at a time.
#pragma once

#include "av-engine/NVAVAudioFormat.h"
#include "av-engine/NVAVJSONSerializationInterface.h"

class NVAVAudioFormatConfiguration : public NVAVAudioFormat, public NVAVJSONSerializationInterface {
public:
    NVAVAudioFormatConfiguration() = default;
    explicit NVAVAudioFormatConfiguration(const NVAVAudioFormat& format) : NVAVAudioFormat(format) {}

    std::string ToJSON() const override;
    // ErrInvalidParameter for text that is not a JSON object; members read before a failure stay.
    NVAVResult FromJSON(const std::string& text) override;
};
