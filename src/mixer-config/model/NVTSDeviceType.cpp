#include "mixer-config/model/NVTSDeviceType.h"

#include "portable-core/log/DebugPrint.h"
#include "device-support/NVTSSharedNames.h"

#include <regex>

namespace {

const char* const kCirroSolo = "Norvane Cirro Solo";
const char* const kCirroStudio = "Norvane Cirro Studio";
const char* const kCirroInterface = "Norvane Cirro Interface";
const char* const kCirroHub = "Norvane Cirro Hub";
const char* const kCirroMini = "Norvane Cirro Mini";
const char* const kCirroCast = "Norvane Cirro Cast";

}  // namespace

NVTSDeviceType::NVTSDeviceType(const std::string& identifier, const std::string& name)
    : mIdentifier(identifier), mName(name)
{
}

bool NVTSDeviceType::GetIdentifierContainsTypeString(std::string typeString) const
{
    return mIdentifier.find(typeString) != std::string::npos;
}

bool NVTSDeviceType::GetIsTessaroMicrophone() const
{
    for (const char* text : {kCirroSolo, kCirroStudio, kCirroInterface, kCirroHub, kCirroMini})
        if (GetIdentifierContainsTypeString(text))
            return true;
    return false;
}

bool NVTSDeviceType::GetIsCirroSolo() const { return GetIdentifierContainsTypeString(kCirroSolo); }
bool NVTSDeviceType::GetIsCirroStudio() const { return GetIdentifierContainsTypeString(kCirroStudio); }
bool NVTSDeviceType::GetIsCirroInterface() const
{
    return GetIdentifierContainsTypeString(kCirroInterface) || GetIdentifierContainsTypeString(kCirroHub);
}
bool NVTSDeviceType::GetIsCirroMini() const { return GetIdentifierContainsTypeString(kCirroMini); }
bool NVTSDeviceType::GetIsCirroCast() const { return GetIdentifierContainsTypeString(kCirroCast); }

int NVTSDeviceType::GetCirroMicType() const
{
    if (GetIdentifierContainsTypeString(kCirroSolo))
        return 1;
    if (GetIdentifierContainsTypeString(kCirroStudio))
        return 2;
    if (GetIdentifierContainsTypeString(kCirroInterface) || GetIdentifierContainsTypeString(kCirroHub))
        return 3;
    if (GetIdentifierContainsTypeString(kCirroMini))
        return 4;
    return 0;
}

bool NVTSDeviceType::GetIsStreamTessaroOutput() const { return mIdentifier == NVTSSharedNames::kStreamOutputUID; }
bool NVTSDeviceType::GetIsMicrophoneFXTessaroOutput() const { return mIdentifier == NVTSSharedNames::kMicrophoneFXOutputUID; }
bool NVTSDeviceType::GetIsAggregateOutput() const
{
    return mIdentifier == NVTSSharedNames::kAggregateOutputUID;
}

std::string NVTSDeviceType::GetNameByRemovingDuplicateTessaroStringFromString(NVTSEngineItemType itemType,
                                                                              const std::string& name) const
{
    std::string result = name;
    if (itemType != NVTSEngineItemTypeVirtualDevice && itemType != NVTSEngineItemTypeInputGroup)
        return result;

    // Compiled once: views ask for display names on every refresh.
    static const std::regex productPrefix("Tessaro (.+)");
    static const std::regex trailingParenthesis("(.+) \\((.+)\\)");
    std::smatch match;
    if (std::regex_search(result, match, productPrefix))
        result = match[1].str();
    if (std::regex_search(result, match, trailingParenthesis))
        result = match[1].str();
    return result.empty() ? mName : result;
}

std::string NVTSDeviceType::GetDefaultOutputImageNameForTerminalType(NVTSAudioOutputTerminalType terminalType,
                                                                     bool withExtension)
{
    std::string name = (terminalType == NVTSAudioOutputTerminalTypeHeadphones ||
                        terminalType == NVTSAudioOutputTerminalTypeMicrophoneHeadphones)
                           ? "icons-24-x-24-outputs-device"
                           : "monitorOutputPopover_speakers";
    if (withExtension && !name.empty())
        name += ".svg";
    return name;
}

std::string NVTSDeviceType::GetDefaultInputImageNameForType(NVTSEngineItemType itemType, bool withExtension)
{
    if (itemType == NVTSEngineItemTypeVirtualDevice) {
        dbgCheckAssertion(false, "GetDefaultInputImageNameForType", __FILE__, __LINE__);
        return "";
    }
    if (itemType == NVTSEngineItemTypeApplicationAudio)
        return "";
    return withExtension ? "inputDevice_virtual.svg" : "inputDevice_virtual";
}
