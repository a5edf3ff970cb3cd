#include "mixer-config/model/NVTSDeviceType.h"

#include "portable-core/log/DebugPrint.h"
#include "device-support/NVTSSharedNames.h"


namespace {

const char* const kCirroSolo = "Norvane Cirro Solo";
const char* const kCirroStudio = "Norvane Cirro Studio";
const char* const kCirroInterface = "Norvane Cirro Interface";
const char* const kCirroHub = "Norvane Cirro Hub";
const char* const kCirroMini = "Norvane Cirro Mini";
const char* const kCirroCast = "Norvane Cirro Cast";

// The two searches below give exactly what std::regex_search (ECMAScript) gives for
// "Tessaro (.+)" and "(.+) \((.+)\)", where "." is any character but a line break. They are
// written out because the library's matcher recurses once per character and overflows the
// stack on names of a few ten thousand characters, which an imported file can carry.

bool isLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

size_t lineEnd(const std::string& text, size_t from)
{
    while (from < text.size() && !isLineBreak(text[from]))
        ++from;
    return from;
}

// "Tessaro (.+)": the first "Tessaro " followed by a character other than a line break;
// the capture runs to the end of that line.
bool searchProductPrefix(const std::string& text, std::string& capture)
{
    static const std::string prefix = "Tessaro ";
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        const size_t start = at + prefix.size();
        if (start < text.size() && !isLineBreak(text[start])) {
            capture = text.substr(start, lineEnd(text, start) - start);
            return true;
        }
    }
    return false;
}

// "(.+) \((.+)\)": the match starts at the first line that holds one; the greedy first group
// ends at the last " (" of that line that has at least one character and then a ")" after it.
bool searchTrailingParenthesis(const std::string& text, std::string& capture)
{
    for (size_t start = 0; start < text.size();) {
        const size_t end = lineEnd(text, start);
        size_t close = end;
        while (close > start && text[close - 1] != ')')
            --close;
        if (close > start) {
            const size_t lastParen = close - 1;
            // The first group needs one character, " (" two, the second group one.
            for (size_t after = lastParen; after >= start + 4; --after) {
                const size_t space = after - 3;
                if (text[space] == ' ' && text[space + 1] == '(') {
                    capture = text.substr(start, space - start);
                    return true;
                }
            }
        }
        start = end + 1;
    }
    return false;
}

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

    std::string capture;
    if (searchProductPrefix(result, capture))
        result = capture;
    if (searchTrailingParenthesis(result, capture))
        result = capture;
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
