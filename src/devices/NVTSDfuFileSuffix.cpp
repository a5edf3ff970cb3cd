#include "devices/NVTSDfuFileSuffix.h"

namespace {

uint16_t word(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

uint32_t NVTSDfuFileSuffix::Crc(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

bool NVTSDfuFileSuffix::Read(const std::vector<uint8_t>& image, NVTSDfuFileSuffix& suffix)
{
    if (image.size() < kLength)
        return false;
    const uint8_t* s = image.data() + image.size() - kLength;
    if (s[8] != 'U' || s[9] != 'F' || s[10] != 'D' || s[11] != kLength)
        return false;
    const uint32_t stored = uint32_t(s[12]) | uint32_t(s[13]) << 8 | uint32_t(s[14]) << 16 | uint32_t(s[15]) << 24;
    if (Crc(image.data(), image.size() - 4) != stored)
        return false;
    suffix.bcdDevice = word(s);
    suffix.productID = word(s + 2);
    suffix.vendorID = word(s + 4);
    suffix.bcdDFU = word(s + 6);
    suffix.crc = stored;
    return true;
}

bool NVTSDfuFileSuffix::Matches(uint16_t vendor, uint16_t applicationProductID, uint16_t dfuProductID) const
{
    if (vendorID != kAnyID && vendorID != vendor)
        return false;
    return productID == kAnyID || productID == applicationProductID || productID == dfuProductID;
}
