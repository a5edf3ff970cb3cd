/*
 * Fills a mixer node from an input's identifier, item type and its volume and mute for one mix,
 * and converts decibel readings into the two meter values.
 */
#include "mixing-engine/NVTSAudioMixerNodeBase.h"

#include "mixer-config/model/NVTSInputConfiguration.h"
#include "mixing-engine/NVTSVULevel.h"
#include "portable-core/log/DebugPrint.h"

namespace {
NPL_DBG_MODULE("NVTSAudioMixerNodeBase");
}

NVTSAudioMixerNodeBase::NVTSAudioMixerNodeBase(std::shared_ptr<NVTSInputConfiguration> input,
                                               std::shared_ptr<NVTSOutputConfiguration>, const std::string& mixerID)
{
    // The node stays usable with the header's defaults: empty identifier, item type 0, gain 1.0,
    // not muted.
    if (!input) {
        NPL_WRN("mixer node without an input configuration for mixer %s", mixerID.c_str());
        return;
    }
    mIdentifier = input->GetIdentifier();
    mItemType = static_cast<int32_t>(input->GetItemType());
    mGain = input->GetVolumeForMixer(mixerID);
    mMute = input->GetMutedForMixer(mixerID);
}

void NVTSAudioMixerNodeBase::SetVULevel(double decibels, int32_t channel)
{
    // Relaxed order is enough because nothing else is published along with a meter value.
    if (channel == 0) mVULevelChannel1.store(NVTSVULevelFromDecibels(decibels), std::memory_order_relaxed);
    else if (channel == 1) mVULevelChannel2.store(NVTSVULevelFromDecibels(decibels), std::memory_order_relaxed);
}
