// The configuration manager of the reduced mode: it keeps a configuration, follows devices,
// writes microphone settings and tells observers like the full manager, but has no engine:
// pushes and restarts do nothing and value edits skip the engine.
// Threads: GUI thread only.
#pragma once

#include "config-manager/NVTSEngineConfigurationManager.h"

class NVTSLightEngineConfigurationManager : public NVTSEngineConfigurationManager {
public:
    NVTSLightEngineConfigurationManager();
    ~NVTSLightEngineConfigurationManager() override;
    void updateAudioEngineWithActiveConfiguration() override;
    // Only later calls reach this: construction has already created the system device manager.
    void setupSystemDeviceManager() override;
};
