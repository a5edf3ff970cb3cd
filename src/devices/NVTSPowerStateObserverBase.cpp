/*
 * Keeps the power state apart from its delivery: NotifyChanges passes on whatever was stored last,
 * so callers store first and then notify.
 */
#include "devices/NVTSPowerStateObserverBase.h"

#include "portable-core/log/DebugPrint.h"
#include "portable-core/log/TraceScope.h"

NPL_DBG_MODULE("NVTSPowerStateObserverBase");

void NVTSPowerStateObserverBase::SetPowerStateCallback(Callback newCallback) { callback = std::move(newCallback); }

void NVTSPowerStateObserverBase::SetEnabled(bool isEnabled) { enabled = isEnabled; }

void NVTSPowerStateObserverBase::SetPowerState(NVTSPowerState state)
{
    NPL_INF("Powerstate: %d: ", int(state));
    powerState = state;
}

void NVTSPowerStateObserverBase::NotifyChanges()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    // Calling an empty std::function would throw, hence the second test.
    if (enabled && callback)
        callback(powerState);
}
