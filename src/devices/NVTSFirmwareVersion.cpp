/*
 * Turns a firmware image into a number that compares by plain integer order, with major in bits 8
 * to 11, minor in bits 4 to 7 and patch in bits 0 to 3. The constructor starts from Unknown and
 * lets the product id choose between the file name and the header. A parser that gives up leaves
 * raw as it was, so Unknown survives a failure.
 */
#include "devices/NVTSFirmwareVersion.h"

#include "portable-core/files/PortableFileSystem.h"

#include <cstdio>
#include <fstream>
#include <regex>

namespace {

// A word of four BCD digits, most significant nibble first, as its decimal value.
int64_t bcdValue(unsigned word)
{
    return int64_t((word >> 12) & 0xF) * 1000 + int64_t((word >> 8) & 0xF) * 100 + int64_t((word >> 4) & 0xF) * 10 +
           int64_t(word & 0xF);
}

}  // namespace

NVTSFirmwareVersion::NVTSFirmwareVersion(const std::string& path, NorvaneUSBProductID productID) : raw(Unknown)
{
    if (productID == 151)
        return;
    if (productID == 152)
        parseVersionFromFileNameForCirroMini(path);
    else
        parseVersionFromFile(path);
}

bool NVTSFirmwareVersion::parseVersionFromFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    unsigned char header[12] = {};
    file.read(reinterpret_cast<char*>(header), sizeof header);
    if (file.gcount() != std::streamsize(sizeof header))
        return true;  // opened, but too short to carry a version
    const auto word = [&](int at) { return unsigned(header[at]) | unsigned(header[at + 1]) << 8; };
    // The BCD word becomes decimal before the mask, so 0x0012 gives 12 and is stored as digit c;
    // masking the word itself would give 2.
    const int64_t major = bcdValue(word(6)) & 0xF;
    const int64_t minor = bcdValue(word(8)) & 0xF;
    const int64_t patch = bcdValue(word(10)) & 0xF;
    raw = major << 8 | minor << 4 | patch;
    return true;
}

bool NVTSFirmwareVersion::parseVersionFromFileNameForCirroMini(const std::string& path)
{
    static const std::regex pattern("(.*_V)(\\d+)(_\\d+)(\\.rfw)", std::regex::ECMAScript);
    const std::string name = NplFile_GetFileName(path);
    std::smatch match;
    if (!std::regex_match(name, match, pattern))
        return false;
    const std::string digits = match[2].str();
    if (digits.size() < 4)
        return false;
    // The second digit is skipped: a name ending in "_V1023_5.rfw" yields 1, 2 and 3, so raw
    // becomes 0x123.
    raw = int64_t(digits[0] - '0') << 8 | int64_t(digits[2] - '0') << 4 | int64_t(digits[3] - '0');
    return true;
}

bool NVTSFirmwareVersion::parseVersionFromFileNameForCirroCast(const std::string&)
{
    return false;
}

std::string NVTSFirmwareVersion::ToString() const
{
    char text[128];
    std::snprintf(text, sizeof text, "%x.%x.%x", unsigned((raw >> 8) & 0xF), unsigned((raw >> 4) & 0xF),
                  unsigned(raw & 0xF));
    return text;
}
