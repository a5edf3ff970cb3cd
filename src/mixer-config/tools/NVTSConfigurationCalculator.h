// Brings a configuration up to date with the devices the system offers now: availability of
// inputs, groups and outputs, secondary-output availability and output device paths. No
// list is changed; unavailable items keep all their settings.
// Threads: GUI thread only (the getter is installed there at start-up).
#pragma once

#include "mixer-config/model/NVTSEngineConfiguration.h"

#include <functional>
#include <memory>

class NVTSConfigurationCalculator {
public:
    using InputGroupAvailabilityGetter = std::function<bool(const NVTSInputConfigurationGroup*)>;

    static void SetInputGroupAvailabilityGetter(InputGroupAvailabilityGetter getter);
    static void updateConfiguration(std::shared_ptr<NVTSEngineConfiguration> configuration,
                                    const NVTSSystemInputDeviceList& inputDevices,
                                    const NVTSSystemOutputDeviceList& outputDevices);
    static void updateInputsInConfiguration(std::shared_ptr<NVTSEngineConfiguration> configuration,
                                            const NVTSSystemInputDeviceList& inputDevices);
    static void updateOutputsInConfiguration(std::shared_ptr<NVTSEngineConfiguration> configuration,
                                             const NVTSSystemOutputDeviceList& outputDevices);

    static InputGroupAvailabilityGetter sInputGroupAvailabilityGetter;
};
