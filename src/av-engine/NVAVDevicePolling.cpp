/*
 * Ends polling by waking the thread before the join, which waits until it has finished.
 */
#include "av-engine/NVAVDevicePolling.h"

#include "portable-core/log/TraceScope.h"

namespace {
NPL_DBG_MODULE("NVAVDevice");
}

void NVAVDevicePolling::StopPolling()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    m_wakeUp.notify_all();
    if (m_thread && m_thread->joinable())
        m_thread->join();
    m_thread.reset();
}
