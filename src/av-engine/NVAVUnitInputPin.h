// A unit's input pin: frames sent in reach the unit's InputMediaBufferReceived through the queue.
//
// Threads: as NVAVUnitPin; MediaBufferReceived on the queue's worker (or, passthrough, the sender).
#pragma once

#include "av-engine/NVAVUnitPin.h"

class NVAVUnitInputPin : public NVAVUnitPin {
public:
    // Named "<unit>-In <index>".
    NVAVUnitInputPin(int32_t index, const std::shared_ptr<NVAVUnit>& owner, NVAVPinType pinType);

    // ErrNullPointer once the unit is gone.
    NVAVResult MediaBufferReceived(std::shared_ptr<NVAVObject> sender, std::shared_ptr<NVAVMediaBuffer> buffer) override;

protected:
    bool IsInputPin() const override { return true; }
};
