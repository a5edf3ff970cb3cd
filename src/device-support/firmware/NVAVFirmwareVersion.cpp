#include "device-support/firmware/NVAVFirmwareVersion.h"

#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/log/TraceScope.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {
NPL_DBG_MODULE("NVAVDeviceFirmware");

long long byteAt(long long value, int index) { return (value >> (8 * index)) & 0xFF; }
}  // namespace

std::string NVAVFirmwareTypeToString(NVAVFirmwareType type)
{
    switch (type) {
    case kNVAVFirmwareTypeBase: return "Base";
    case kNVAVFirmwareTypeMCU: return "MCU";
    case kNVAVFirmwareTypeFPGA: return "FPGA";
    case kNVAVFirmwareTypeKernel: return "Kernel";
    case kNVAVFirmwareTypeISP: return "ISP";
    case kNVAVFirmwareTypeIQ: return "IQ";
    default: return "(unknown)";
    }
}

NVAVFirmwareVersion NVAVFirmwareVersion::MakeFirmwareVersionThreeUshorts(unsigned short part1, unsigned short part2,
                                                                         unsigned short part3)
{
    return NVAVFirmwareVersion((static_cast<long long>(part1) << 32) | (static_cast<long long>(part2) << 16) | part3,
                               kFormatThreeUshorts);
}

bool NVAVFirmwareVersion::GetFirmwareVersionThreeUshorts(const NVAVFirmwareVersion& version, unsigned short& part1,
                                                         unsigned short& part2, unsigned short& part3)
{
    if (!version.IsKnown() || version.format != kFormatThreeUshorts)
        return false;
    part1 = static_cast<unsigned short>((version.value >> 32) & 0xFFFF);
    part2 = static_cast<unsigned short>((version.value >> 16) & 0xFFFF);
    part3 = static_cast<unsigned short>(version.value & 0xFFFF);
    return true;
}

NVAVFirmwareVersion NVAVFirmwareVersion::GetFirmwareVersionFromDigitString(const char* text)
{
    std::string digits;
    if (text != nullptr) {
        bool inDigits = false;
        for (int i = 0; i < 8 && text[i] != '\0'; ++i) {
            const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
            if (digit) {
                inDigits = true;
                digits += text[i];
            } else if (inDigits) {
                break;
            }
        }
    }
    if (digits.size() >= 7)
        digits.erase(0, 2);  // a year's century
    const long long number = digits.empty() ? 0 : std::strtoll(digits.c_str(), nullptr, 10);
    return NVAVFirmwareVersion(number, kFormatDecimalPairs);
}

long long NVAVFirmwareVersion::toInt64Comparable() const
{
    if (!IsKnown())
        return 0;
    if (format == kFormatBytesLowFirst)
        return byteAt(value, 0) * 10000 + byteAt(value, 1) * 100 + byteAt(value, 2);
    return value;
}

std::string NVAVFirmwareVersion::toString(bool emptyIfUnknown) const
{
    if (!IsKnown())
        return emptyIfUnknown ? "" : "(invalid)";
    char text[128] = {};
    const long long b0 = byteAt(value, 0), b1 = byteAt(value, 1), b2 = byteAt(value, 2);
    switch (format) {
    case kFormatNumber:
        snprintf(text, sizeof text, "%lld", value);
        break;
    case kFormatBytesLowFirst:
        snprintf(text, sizeof text, "%02lld.%02lld.%02lld", b0, b1, b2);
        break;
    case kFormatDecimalPairs:
        snprintf(text, sizeof text, "%02lld.%02lld.%02lld", value / 10000, (value / 100) % 100, value % 100);
        break;
    case kFormatMajorMinor:
        snprintf(text, sizeof text, "%d.%02d", int(b1), int(b0));
        break;
    case kFormatBCDLowFirst:
        snprintf(text, sizeof text, "%d%d.%d%d.%d%d", int(b0 >> 4), int(b0 & 15), int(b1 >> 4), int(b1 & 15),
                 int(b2 >> 4), int(b2 & 15));
        break;
    case kFormatBCDHighFirst:
        snprintf(text, sizeof text, "%d%d.%d%d.%d%d", int(b2 >> 4), int(b2 & 15), int(b1 >> 4), int(b1 & 15),
                 int(b0 >> 4), int(b0 & 15));
        break;
    case kFormatDigitsAsHex: {
        const std::string digits = std::to_string(value);
        if (digits.size() < 6)
            return "00.00.00";
        const auto pair = [&](size_t at) { return int(std::strtol(digits.substr(at, 2).c_str(), nullptr, 10)); };
        snprintf(text, sizeof text, "%02x.%02x.%02x", unsigned(pair(0)), unsigned(pair(2)), unsigned(pair(4)));
        break;
    }
    case kFormatThreeUshorts:
        snprintf(text, sizeof text, "%lld.%02lld.%04lld", (value >> 32) & 0xFFFF, (value >> 16) & 0xFFFF,
                 value & 0xFFFF);
        break;
    case kFormatFourParts:
        snprintf(text, sizeof text, "%lld.%02lld.%02lld.%02lld", value >> 24, b2, b1, b0);
        break;
    default:
        dbgCheckAssertion(false, "NVAVFirmwareVersion::toString", __FILE__, __LINE__);
        break;
    }
    return text;
}

std::string NVAVFirmwareDesc::toString() const
{
    return "Version " + version.toString(false) + " (" + NVAVFirmwareTypeToString(type) + "), File name " + fileName +
           ", Duration " + std::to_string(updateDurationSec) + "s";
}

std::string NVAVFirmwareDesc::MakeFirmwareName(const std::string& deviceName, NVAVFirmwareType type)
{
    std::string name = deviceName;
    std::replace(name.begin(), name.end(), ' ', '_');
    NplFile_MakeValidFilename(name);
    return "FW_" + name + "_" + NVAVFirmwareTypeToString(type) + ".bin";
}

bool NVAVFirmwareDesc::UnitTest()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    NPL_INF("#### UNIT TEST");
    NVAVFirmwareDesc desc;
    desc.type = kNVAVFirmwareTypeMCU;
    desc.version = NVAVFirmwareVersion(180432, NVAVFirmwareVersion::kFormatDecimalPairs);
    NPL_INF("#### FW: %s", desc.toString().c_str());
    const bool ok = desc.version.toString(false) == "18.04.32" &&
                    MakeFirmwareName("Capture Card", kNVAVFirmwareTypeMCU) == "FW_Capture_Card_MCU.bin";
    dbgCheckAssertion(ok, "NVAVFirmwareDesc::UnitTest", __FILE__, __LINE__);
    return ok;
}
