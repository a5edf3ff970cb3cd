// One input of one mix, as the mixer base keeps it: its identifier (the input
// configuration's), name and item type. The platform mixer's input class derives from it.
// Threads: created and changed on the GUI thread; read under the mixer's inputs mutex.
#pragma once

#include "mixer-config/model/NVTSEngineItemType.h"

#include <string>

class NVTSAudioInputBase {
public:
    NVTSAudioInputBase(NVTSEngineItemType itemType, const std::string& name);
    virtual ~NVTSAudioInputBase() = default;

    virtual void SetIdentifier(const std::string& identifier) { mIdentifier = identifier; }
    virtual std::string GetIdentifier() const { return mIdentifier; }
    virtual NVTSEngineItemType GetItemType() const { return mItemType; }
    const std::string& GetName() const { return mName; }

protected:
    std::string mIdentifier;
    NVTSEngineItemType mItemType;
    std::string mName;
};
