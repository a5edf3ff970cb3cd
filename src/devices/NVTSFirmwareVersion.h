// The firmware version of one of our microphones, as the device reports it in its USB release
// number and as the shipped images carry it: three hexadecimal digits major.minor.patch in the
// low twelve bits. Read from an image's header (bytes 6 to 11, three BCD words) or, for the
// Cirro Mini, from the image's file name ("<name>_V<digits>_<n>.rfw").
//
// Threads: a plain value; any thread.
#pragma once

#include <cstdint>
#include <string>

typedef int NorvaneUSBProductID;

class NVTSFirmwareVersion {
public:
    static constexpr int64_t Unknown = -1;

    NVTSFirmwareVersion(int64_t raw = Unknown) : raw(raw) {}  // NOLINT: raw versions convert
    // The version of the image at the path for the product: read from the file name for the
    // Cirro Mini, from the file for the others; always Unknown for the Cirro Cast. Unknown when
    // the file cannot be read or does not carry a version.
    NVTSFirmwareVersion(const std::string& path, NorvaneUSBProductID productID);

    // True when the file could be opened; raw changes only when it holds a whole header.
    bool parseVersionFromFile(const std::string& path);
    // True when the name carried a version.
    bool parseVersionFromFileNameForCirroMini(const std::string& path);
    // The Cast's images carry no version: false.
    bool parseVersionFromFileNameForCirroCast(const std::string& path);

    // "1.2.3", digits in lower-case hexadecimal; Unknown prints "f.f.f".
    std::string ToString() const;

    bool IsKnown() const { return raw != Unknown; }
    bool operator==(const NVTSFirmwareVersion& o) const { return raw == o.raw; }
    bool operator<(const NVTSFirmwareVersion& o) const { return raw < o.raw; }

    int64_t raw;
};
