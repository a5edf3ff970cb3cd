#include "app-services/NVTSUsageTracking.h"

#include "portable-core/log/DebugPrint.h"

NPL_DBG_MODULE("NVTSUsageTracking");

NVTSUsageTracking* NVTSUsageTracking::GetInstance()
{
    static NVTSUsageTracking instance;
    return &instance;
}

void NVTSUsageTracking::SetConfigurationManager(std::shared_ptr<NVTSEngineConfigurationManager> manager)
{
    mConfigurationManager = manager;
}

void NVTSUsageTracking::SetDeviceObserverUSB(std::shared_ptr<NVTSDeviceObserverUSB> observer)
{
    mDeviceObserverUSB = observer;
}

void NVTSUsageTracking::startTracking(int minimumIntervalSeconds, int firstDelaySeconds)
{
    NPL_DBG("tracking every %d s, first after %d s", minimumIntervalSeconds, firstDelaySeconds);
    mTracking = true;
}

void NVTSUsageTracking::stopTracking()
{
    mTracking = false;
}
