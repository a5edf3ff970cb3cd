// A unit's output pin: a passthrough pin hands each frame to its receivers on the calling
// thread; a pull pin keeps frames in its queue for consumers.
//
// Threads: as NVAVUnitPin; the receivers list is guarded by its own recursive mutex, released
// before any receiver is called.
#pragma once

#include "av-engine/NVAVUnitPin.h"
#include "portable-core/threads/CNplThreadMutex.h"

#include <vector>

class NVAVUnitOutputPin : public NVAVUnitPin {
public:
    // Named "<unit>-Out <index>" ("NVAVUnitOutputPin-Out <index>" without a unit).
    NVAVUnitOutputPin(int32_t index, const std::shared_ptr<NVAVUnit>& owner, NVAVPinType pinType);

    NVAVResult MediaBufferReceived(std::shared_ptr<NVAVObject> sender, std::shared_ptr<NVAVMediaBuffer> buffer) override;

    // Appends without a duplicate test.
    NVAVResult AddReceiver(const std::shared_ptr<NVAVMediaBufferDelegate>& receiver);
    // Removes every entry of the receiver and every expired entry.
    NVAVResult RemoveReceiver(const std::shared_ptr<NVAVMediaBufferDelegate>& receiver);
    void RemoveAllReceivers(const std::shared_ptr<NVAVMediaBufferDelegate>& receiver = nullptr);
    // Expired entries included.
    int32_t GetNumReceivers();
    // A copy, in the order added.
    std::vector<std::weak_ptr<NVAVMediaBufferDelegate>> GetReceivers();

protected:
    bool IsInputPin() const override { return false; }

private:
    std::vector<std::weak_ptr<NVAVMediaBufferDelegate>> m_receivers;
    CNplThreadMutex m_receiversMutex;
};
