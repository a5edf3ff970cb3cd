// The 16-byte DFU 1.1 file suffix at the end of a ".dfu" firmware image: device, product and
// vendor ids, DFU version, the "UFD" signature, its length and the CRC-32 of everything before
// the CRC. An image is sent only when its suffix is intact and names the target device.
//
// Threads: a plain value; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class NVTSDfuFileSuffix {
public:
    static constexpr size_t kLength = 16;
    static constexpr uint16_t kAnyID = 0xFFFF;  // a vendor or product id left unset

    // False when the image is shorter than a suffix, or the signature, length or CRC is wrong.
    static bool Read(const std::vector<uint8_t>& image, NVTSDfuFileSuffix& suffix);
    // The DFU suffix CRC (CRC-32 without the final inversion) of the bytes.
    static uint32_t Crc(const uint8_t* data, size_t size);

    // The suffix's vendor and product, where set, are ours and one of the two product ids.
    bool Matches(uint16_t vendorID, uint16_t applicationProductID, uint16_t dfuProductID) const;

    uint16_t bcdDevice = kAnyID;
    uint16_t productID = kAnyID;
    uint16_t vendorID = kAnyID;
    uint16_t bcdDFU = 0;
    uint32_t crc = 0;
};
