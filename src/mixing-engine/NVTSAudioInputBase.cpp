#include "mixing-engine/NVTSAudioInputBase.h"

NVTSAudioInputBase::NVTSAudioInputBase(NVTSEngineItemType itemType, const std::string& name)
    : mItemType(itemType), mName(name)
{
}
