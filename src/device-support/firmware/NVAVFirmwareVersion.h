// Firmware components of a device, firmware versions in their nine packings with their texts,
// and the descriptor of one firmware image.
//
// Threads: values and pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>

enum NVAVFirmwareType : int32_t {
    kNVAVFirmwareTypeBase = 0,
    kNVAVFirmwareTypeMCU = 1,
    kNVAVFirmwareTypeFPGA = 2,
    kNVAVFirmwareTypeKernel = 3,
    kNVAVFirmwareTypeISP = 4,
    kNVAVFirmwareTypeIQ = 5,
    kNVAVFirmwareTypeCount = 6,
    kNVAVFirmwareTypeNone = -1,
};

// "Base", "MCU", "FPGA", "Kernel", "ISP", "IQ"; "(unknown)" for any other value.
std::string NVAVFirmwareTypeToString(NVAVFirmwareType type);

class NVAVFirmwareVersion {
public:
    // How value is packed and printed (b0 is the lowest byte).
    enum Format : int32_t {
        kFormatNumber = 0,          // 1234
        kFormatBytesLowFirst = 1,   // b0.b1.b2, two digits each
        kFormatDecimalPairs = 2,    // 180432 -> 18.04.32
        kFormatMajorMinor = 3,      // b1.b0 -> 1.05
        kFormatBCDLowFirst = 4,     // BCD b0.b1.b2
        kFormatBCDHighFirst = 5,    // BCD b2.b1.b0
        kFormatDigitsAsHex = 6,     // decimal digit pairs shown in hexadecimal
        kFormatThreeUshorts = 7,    // 1.02.0003
        kFormatFourParts = 8,       // 1.02.03.04
    };

    static constexpr long long Unknown = -1;

    NVAVFirmwareVersion() = default;
    NVAVFirmwareVersion(long long value, Format format) : value(value), format(format) {}

    static NVAVFirmwareVersion MakeFirmwareVersionThreeUshorts(unsigned short part1, unsigned short part2,
                                                              unsigned short part3);
    // False (outputs untouched) unless the version is known and of format 7.
    static bool GetFirmwareVersionThreeUshorts(const NVAVFirmwareVersion& version, unsigned short& part1,
                                               unsigned short& part2, unsigned short& part3);
    // Format 2 version from the first up to eight characters of a text ("V1.23" -> 1,
    // "20241231" -> 241231); 0 without digits.
    static NVAVFirmwareVersion GetFirmwareVersionFromDigitString(const char* text);

    bool IsKnown() const { return value != Unknown; }
    // Orders versions of one format: 0 when unknown, b0*10000 + b1*100 + b2 for format 1,
    // else the value.
    long long toInt64Comparable() const;
    // The version's text; an unknown version gives "" or "(invalid)".
    std::string toString(bool emptyIfUnknown) const;

    bool operator==(const NVAVFirmwareVersion&) const = default;

    long long value = Unknown;
    Format format = kFormatNumber;
};

struct NVAVFirmwareDesc {
    NVAVFirmwareType type = kNVAVFirmwareTypeNone;
    std::string fileName;
    NVAVFirmwareVersion version;
    int64_t updateDurationSec = 0;
    bool hiddenFirmwareUpdate = false;  // left out of the version text of visible updates
    int32_t postAction = -1;
    int64_t updateOrder = -1;
    bool mustDisconnectHDMI = false;
    bool mustStopStreaming = false;
    NVAVFirmwareVersion promoteUpdateForVersionsOlderThan;

    // "Version <v> (<type>), File name <name>, Duration <n>s"
    std::string toString() const;
    // "FW_<device name, blanks as _ and made a valid file name>_<type>.bin"
    static std::string MakeFirmwareName(const std::string& deviceName, NVAVFirmwareType type);
    // Checks the version text and image name rules; logs its steps at INF.
    static bool UnitTest();
};
