// Whether a system device and a configured item belong to the same device group. The manager
// only stores it for the views and services.
// Threads: GUI thread.
#pragma once

#include <memory>

class NVTSSystemDevice;
class NVTSEngineItemConfiguration;

class NVTSDeviceGroupingDelegate {
public:
    virtual ~NVTSDeviceGroupingDelegate() = default;
    virtual bool AreOfSameGroup(std::shared_ptr<NVTSSystemDevice> device,
                                std::shared_ptr<NVTSEngineItemConfiguration> item) const = 0;
};

using NVTSDeviceGroupingDelegatePtr = std::weak_ptr<NVTSDeviceGroupingDelegate>;
