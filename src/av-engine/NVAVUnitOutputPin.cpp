#include "av-engine/NVAVUnitOutputPin.h"

#include "av-engine/NVAVUnit.h"
#include "av-engine/NVAVUnitInputPin.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/threads/CNplThreadMutexLock.h"

NPL_DBG_MODULE("NVAVUnit");

namespace {
// More receivers than this on one pin is a wiring mistake; they are still served.
constexpr size_t kMaxReceiversPerPin = 4;
}  // namespace

NVAVUnitOutputPin::NVAVUnitOutputPin(int32_t index, const std::shared_ptr<NVAVUnit>& owner, NVAVPinType pinType)
    : NVAVUnitPin((owner ? owner->GetFriendlyName() : std::string("NVAVUnitOutputPin")) + "-Out " +
                      std::to_string(index),
                  index, owner, pinType)
{
}

NVAVResult NVAVUnitOutputPin::MediaBufferReceived(std::shared_ptr<NVAVObject>, std::shared_ptr<NVAVMediaBuffer> buffer)
{
    if (m_pinType != PinTypePassthrough)
        return SendFrame(std::move(buffer));
    const auto receivers = GetReceivers();
    NVAVResult result = NVAVResult::Ok;
    const std::shared_ptr<NVAVObject> sender = m_owner.lock();
    for (const auto& weak : receivers) {
        auto receiver = weak.lock();
        if (!receiver)
            continue;
        NVAVResult r = NVAVResult::Ok;
        if (auto input = std::dynamic_pointer_cast<NVAVUnitInputPin>(receiver))
            r = input->SendFrame(buffer);
        else
            r = receiver->MediaBufferReceived(sender, buffer);
        if (!r.Succeeded())
            result = r;
    }
    return result;
}

NVAVResult NVAVUnitOutputPin::AddReceiver(const std::shared_ptr<NVAVMediaBufferDelegate>& receiver)
{
    CNplThreadMutexLock lock(m_receiversMutex);
    if (m_receivers.size() >= kMaxReceiversPerPin)
        NPL_ERR("<%s> has more than %d receivers", GetFriendlyName().c_str(), static_cast<int>(kMaxReceiversPerPin));
    m_receivers.push_back(receiver);
    return NVAVResult::Ok;
}

NVAVResult NVAVUnitOutputPin::RemoveReceiver(const std::shared_ptr<NVAVMediaBufferDelegate>& receiver)
{
    CNplThreadMutexLock lock(m_receiversMutex);
    std::erase_if(m_receivers, [&](const std::weak_ptr<NVAVMediaBufferDelegate>& entry) {
        auto alive = entry.lock();
        return !alive || alive == receiver;
    });
    return NVAVResult::Ok;
}

void NVAVUnitOutputPin::RemoveAllReceivers(const std::shared_ptr<NVAVMediaBufferDelegate>&)
{
    CNplThreadMutexLock lock(m_receiversMutex);
    m_receivers.clear();
}

int32_t NVAVUnitOutputPin::GetNumReceivers()
{
    CNplThreadMutexLock lock(m_receiversMutex);
    return static_cast<int32_t>(m_receivers.size());
}

std::vector<std::weak_ptr<NVAVMediaBufferDelegate>> NVAVUnitOutputPin::GetReceivers()
{
    CNplThreadMutexLock lock(m_receiversMutex);
    return m_receivers;
}
