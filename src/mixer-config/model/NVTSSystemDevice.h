// A device the system offers, as the configuration model sees it, with the classification
// questions of NVTSDeviceType asked on its identifier and name.
// Threads: made and read on the GUI thread; immutable once made.
#pragma once

#include "mixer-config/model/NVTSDeviceType.h"
#include "mixer-config/model/NVTSEngineItemType.h"

#include <memory>
#include <string>
#include <vector>

// Abstract through DefaultImageName, so a device is made as one of the two classes below. The
// questions hold no state of their own: each one classifies the stored identifier and name again.
class NVTSSystemDevice {
public:
    NVTSSystemDevice(const std::string& identifier, const std::string& name, NVTSEngineItemType itemType,
                     bool isSystemDefaultDevice, NVTSAudioOutputTerminalType terminalType,
                     const std::string& devicePath);
    // Virtual so that a device deleted through a pointer to this base runs the destructor of its
    // real class.
    virtual ~NVTSSystemDevice() = default;
    virtual std::string DefaultImageName(bool withExtension) const = 0;

    bool GetIsTessaroMicrophone() const { return deviceType().GetIsTessaroMicrophone(); }
    int GetCirroMicType() const { return deviceType().GetCirroMicType(); }
    bool GetIsCirroSolo() const { return deviceType().GetIsCirroSolo(); }
    bool GetIsCirroStudio() const { return deviceType().GetIsCirroStudio(); }
    bool GetIsCirroInterface() const { return deviceType().GetIsCirroInterface(); }
    bool GetIsCirroMini() const { return deviceType().GetIsCirroMini(); }
    bool GetIsCirroCast() const { return deviceType().GetIsCirroCast(); }
    bool GetIsAggregateOutput() const { return deviceType().GetIsAggregateOutput(); }
    // Gives back a new string and leaves mName as the system reported it; the item type is passed
    // along with the name.
    std::string GetNameByRemovingDuplicateTessaroString() const
    {
        return deviceType().GetNameByRemovingDuplicateTessaroStringFromString(mItemType, mName);
    }

    std::string mIdentifier;
    std::string mName;
    // Decides the picture of an input, while that of an output is decided by mTerminalType.
    NVTSEngineItemType mItemType;
    bool mIsSystemDefaultDevice;
    NVTSAudioOutputTerminalType mTerminalType;
    std::string mDevicePath;

protected:
    // Built from both strings on each call and returned by value, so several questions in a row
    // pay for several constructions.
    NVTSDeviceType deviceType() const { return NVTSDeviceType(mIdentifier, mName); }
};

class NVTSSystemInputDevice : public NVTSSystemDevice {
public:
    using NVTSSystemDevice::NVTSSystemDevice;
    std::string DefaultImageName(bool withExtension) const override;
};

// NVTSOutputConfiguration asks the same two questions on its own identifier and name, so a
// configuration updated from this device gets the same classification.
class NVTSSystemOutputDevice : public NVTSSystemDevice {
public:
    using NVTSSystemDevice::NVTSSystemDevice;
    std::string DefaultImageName(bool withExtension) const override;
    bool GetIsStreamTessaroOutput() const { return deviceType().GetIsStreamTessaroOutput(); }
    bool GetIsMicrophoneFXTessaroOutput() const { return deviceType().GetIsMicrophoneFXTessaroOutput(); }
};

using NVTSSystemInputDeviceList = std::vector<std::shared_ptr<NVTSSystemInputDevice>>;
using NVTSSystemOutputDeviceList = std::vector<std::shared_ptr<NVTSSystemOutputDevice>>;
