/*
 * Sets up an output's identity, traces its construction and destruction, and converts decibel
 * readings into the two meter values, stored atomically for readers on other threads.
 */
#include "mixing-engine/NVTSAudioOutputBase.h"

#include "mixing-engine/NVTSVULevel.h"
#include "portable-core/log/TraceScope.h"

namespace {
NPL_DBG_MODULE("NVTSOutputBase");
}

NVTSAudioOutputBase::NVTSAudioOutputBase(const std::string& identifier, const std::string& name,
                                         const std::string& mixerID)
    : mIdentifier(identifier), mName(name), mMixerID(mixerID)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
}

NVTSAudioOutputBase::~NVTSAudioOutputBase()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
}

void NVTSAudioOutputBase::SetVULevel(double decibels, int32_t channel)
{
    // A channel other than 0 or 1 is ignored.
    if (channel == 0) mVULevelChannel1.store(NVTSVULevelFromDecibels(decibels), std::memory_order_relaxed);
    else if (channel == 1) mVULevelChannel2.store(NVTSVULevelFromDecibels(decibels), std::memory_order_relaxed);
}
