// What kind of device an identifier and name describe: one of our Cirro microphones and its
// model, one of the product's loop-back outputs, the aggregate output; display names
// without the product name and default icon names.
// Threads: a value type used on the GUI thread; it keeps no shared state.
#pragma once

#include "mixer-config/model/NVTSEngineItemType.h"

#include <string>

class NVTSDeviceType {
public:
    NVTSDeviceType(const std::string& identifier, const std::string& name);

    bool GetIdentifierContainsTypeString(std::string typeString) const;

    bool GetIsTessaroMicrophone() const;
    bool GetIsCirroSolo() const;
    bool GetIsCirroStudio() const;
    bool GetIsCirroInterface() const;  // the interface and the hub
    bool GetIsCirroMini() const;
    bool GetIsCirroCast() const;
    // 1 Solo, 2 Studio, 3 Interface/Hub, 4 Mini, 0 anything else.
    int GetCirroMicType() const;

    bool GetIsStreamTessaroOutput() const;
    bool GetIsMicrophoneFXTessaroOutput() const;
    bool GetIsAggregateOutput() const;

    // The name of a virtual device or group without the leading product name and without a
    // trailing parenthesised part; other item types keep the name as it is.
    std::string GetNameByRemovingDuplicateTessaroStringFromString(NVTSEngineItemType itemType,
                                                                  const std::string& name) const;

    static std::string GetDefaultOutputImageNameForTerminalType(NVTSAudioOutputTerminalType terminalType,
                                                                bool withExtension);
    static std::string GetDefaultInputImageNameForType(NVTSEngineItemType itemType, bool withExtension);

private:
    std::string mIdentifier;
    std::string mName;
};
