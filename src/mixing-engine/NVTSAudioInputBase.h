// One input of one mix, as the mixer base keeps it: its identifier (the input configuration's),
// name, item type, buffer size and mixer-node slot. The platform mixer's input class derives
// from it.
// Threads: created and changed on the GUI thread; read under the mixer's inputs mutex. The
// running flag on any thread.
#pragma once

#include "mixer-config/model/NVTSEngineItemType.h"
#include "mixing-engine/NVTSAudioUnitInterface.h"

#include <cstdint>
#include <memory>
#include <string>

class NVTSAudioInputBase : public NVTSAudioUnitInterface {
public:
    NVTSAudioInputBase(NVTSEngineItemType itemType, const std::string& name);
    ~NVTSAudioInputBase() override = default;

    // Kept for the order of the operations; nothing overrides or calls it.
    virtual std::shared_ptr<void> GetUnused() { return nullptr; }
    virtual void SetIdentifier(const std::string& identifier) { mIdentifier = identifier; }
    virtual std::string GetIdentifier() const { return mIdentifier; }
    virtual int64_t GetBufferSizeMSec() const { return mBufferSizeMSec; }
    virtual void SetBufferSizeMSec(int64_t milliseconds) { mBufferSizeMSec = milliseconds; }
    virtual NVTSEngineItemType GetItemType() const { return mItemType; }
    const std::string& GetName() const { return mName; }

    std::string mIdentifier;
    int64_t mBufferSizeMSec = 30;
    int32_t mMixerNodeSlot = -1;

protected:
    NVTSEngineItemType mItemType;
    std::string mName;
};
