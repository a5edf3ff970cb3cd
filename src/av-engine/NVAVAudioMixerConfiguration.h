// The PCM mixer's per-input channel configuration: eight entries (one per source slot) with
// gains, level readings, level decay, the input's source identifier, the sinks it feeds and its
// base-track flag, as JSON text {"inputChannels":[...]}.
//
// Threads: a value; the mixer guards it.
#pragma once

#include "av-engine/NVAVJSONSerializationInterface.h"

#include <array>
#include <string>

struct NVAVAudioMixerChannel {
    double inputGain[2] = {0.0, 0.0};
    double vuLevel[2] = {0.0, 0.0};
    double vuDecreaseValue = 0.0;
    std::string inputSourceID;
    std::array<std::string, 8> outputSinkID;
    bool isBaseTrack = false;
};

class NVAVAudioMixerConfiguration : public NVAVJSONSerializationInterface {
public:
    static constexpr int kEntries = 8;

    // All eight entries in slot order, keys of empty sink ids left out; "null" while no entry
    // has a source.
    std::string ToJSON() const override;
    // Element i of "inputChannels" fills entry i (up to eight; missing entries become fresh).
    // Text that does not parse or has the wrong shape: ErrInvalidParameter, nothing changed.
    NVAVResult FromJSON(const std::string& text) override;
    // Throws the JSON library's errors.
    static NVAVAudioMixerConfiguration FromJSONInternal(const std::string& text);

    std::array<NVAVAudioMixerChannel, kEntries> entries;
};
