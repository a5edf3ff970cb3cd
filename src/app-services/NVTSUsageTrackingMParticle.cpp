#include "app-services/NVTSUsageTrackingMParticle.h"

#include "portable-core/log/DebugPrint.h"

#include <atomic>

NPL_DBG_MODULE("NVTSUsageTrackingMParticle");

namespace {
std::atomic<NVTSUsageTrackingMParticle*> sInstalled{nullptr};
}

NVTSUsageTrackingMParticle* NVTSUsageTrackingMParticle::GetInstance()
{
    static NVTSUsageTrackingMParticle own;
    NVTSUsageTrackingMParticle* installed = sInstalled.load();
    return installed ? installed : &own;
}

void NVTSUsageTrackingMParticle::SetInstance(NVTSUsageTrackingMParticle* tracker)
{
    sInstalled.store(tracker);
}

void NVTSUsageTrackingMParticle::startTracking() {}

void NVTSUsageTrackingMParticle::stopTracking() {}

void NVTSUsageTrackingMParticle::event_device_initialized(const std::string& microphoneID)
{
    NPL_DBG("device_initialized %s", microphoneID.c_str());
}

void NVTSUsageTrackingMParticle::event_usage_report()
{
    NPL_DBG("usage_report");
}
