#include "av-engine/NVAVUnitInputPin.h"

#include "av-engine/NVAVUnit.h"

NVAVUnitInputPin::NVAVUnitInputPin(int32_t index, const std::shared_ptr<NVAVUnit>& owner, NVAVPinType pinType)
    : NVAVUnitPin((owner ? owner->GetFriendlyName() : std::string()) + "-In " + std::to_string(index), index, owner,
                  pinType)
{
}

NVAVResult NVAVUnitInputPin::MediaBufferReceived(std::shared_ptr<NVAVObject>, std::shared_ptr<NVAVMediaBuffer> buffer)
{
    auto unit = m_owner.lock();
    if (!unit)
        return NVAVResult::ErrNullPointer;
    auto self = std::static_pointer_cast<NVAVUnitInputPin>(shared_from_this());
    return unit->InputMediaBufferReceived(self, m_index, std::move(buffer));
}
