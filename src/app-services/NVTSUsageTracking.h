// The client-identifier ping of the program. So far the least form: the singleton keeps what the
// controller hands it and whether tracking runs; nothing is sent yet.
// Threads: GUI thread.
#pragma once

#include <memory>

class NVTSDeviceObserverUSB;
class NVTSEngineConfigurationManager;

class NVTSUsageTracking {
public:
    static NVTSUsageTracking* GetInstance();

    void SetConfigurationManager(std::shared_ptr<NVTSEngineConfigurationManager> manager);
    void SetDeviceObserverUSB(std::shared_ptr<NVTSDeviceObserverUSB> observer);
    void startTracking(int minimumIntervalSeconds, int firstDelaySeconds);
    void stopTracking();
    bool IsTracking() const { return mTracking; }

private:
    NVTSUsageTracking() = default;

    std::weak_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
    std::weak_ptr<NVTSDeviceObserverUSB> mDeviceObserverUSB;
    bool mTracking = false;
};
