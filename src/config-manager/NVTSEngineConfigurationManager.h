// The single owner and editor of the active mixer configuration. So far the least the
// configuration tools need: the active configuration, the input count, inserting an input
// (device refresh and observer callbacks) and the lookup of a member's group. The system
// device lists it refreshes against are those last given to SetSystemDevices (the system
// device manager's part); there is no engine push yet.
// Threads: GUI thread only; no locks.
#pragma once

#include "config-manager/NVTSConfigurationObserverInterface.h"
#include "mixer-config/model/NVTSEngineConfiguration.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class NVTSEngineConfigurationManager {
public:
    explicit NVTSEngineConfigurationManager(std::shared_ptr<NVTSEngineConfiguration> activeConfiguration);
    virtual ~NVTSEngineConfigurationManager() = default;

    std::shared_ptr<NVTSEngineConfiguration> GetActiveConfiguration() const { return mActiveConfiguration; }
    uint64_t getInputCount() const { return mActiveConfiguration->getInputCount(); }
    // Inserts, brings the configuration up to date with the present devices and tells the
    // observers (a group's members after the group, all with the group's index). An empty
    // input changes nothing.
    virtual void insertInput(std::shared_ptr<NVTSInputConfiguration> input, uint64_t index);
    std::weak_ptr<NVTSInputConfigurationGroup> GetInputGroupWithChildInputID(const std::string& identifier) const;

    void addConfigurationObserver(NVTSConfigurationObserverPtr observer);
    void removeConfigurationObserver(NVTSConfigurationObserverPtr observer);
    void SetSystemDevices(NVTSSystemInputDeviceList inputs, NVTSSystemOutputDeviceList outputs);

private:
    std::shared_ptr<NVTSEngineConfiguration> mActiveConfiguration;
    std::vector<NVTSConfigurationObserverPtr> mObservers;
    NVTSSystemInputDeviceList mSystemInputDevices;
    NVTSSystemOutputDeviceList mSystemOutputDevices;
};
