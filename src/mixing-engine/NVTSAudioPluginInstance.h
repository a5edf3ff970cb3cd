// A running effect handed to editor windows and parameter access: an identifier, the effect's
// state bytes and, for an Audio Unit, the unit of its graph node. The instance never owns or
// disposes the unit: it is valid while the node stays in its graph.
// Threads: the GUI thread.
#pragma once

#include "audio-toolbox/AudioUnit.h"

#include <cstdint>
#include <string>
#include <vector>

class NVTSAudioPluginInstanceBase {
public:
    explicit NVTSAudioPluginInstanceBase(const std::string& identifier) : mIdentifier(identifier) {}
    virtual ~NVTSAudioPluginInstanceBase() = default;

    std::string mIdentifier;
    std::vector<uint8_t> mSettings;
};

class NVTSAudioPluginInstance : public NVTSAudioPluginInstanceBase {
public:
    explicit NVTSAudioPluginInstance(const std::string& identifier) : NVTSAudioPluginInstanceBase(identifier) {}

    AudioUnit mAudioUnit = nullptr;
};
