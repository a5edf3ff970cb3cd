// The installed plug-ins as the model sees them: the engine's plug-in manager fills and answers
// it, so the model's preset and settings checks never reach into the engine.
// Threads: as the implementation (the plug-in manager: GUI thread).
#pragma once

#include <string>

class NVTSAudioPluginListInterface {
public:
    virtual ~NVTSAudioPluginListInterface() = default;
    // True when a plug-in with exactly this identifier is listed. Never scans.
    virtual bool HasPluginForIdentifier(const std::string& identifier) const = 0;
};
