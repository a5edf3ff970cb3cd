/*
 * Stores an input's item type and name; its identifier stays empty until set.
 */
#include "mixing-engine/NVTSAudioInputBase.h"

#include "portable-core/log/DebugPrint.h"

namespace {
NPL_DBG_MODULE("NVTSAudioInputBase");
}

NVTSAudioInputBase::NVTSAudioInputBase(NVTSEngineItemType itemType, const std::string& name)
    : mItemType(itemType), mName(name)
{
}
