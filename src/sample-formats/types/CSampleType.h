// The format of one audio sample, named by a numeric id: 0 for none, 1 to 26 for the formats
// below (13 native formats and their byte-swapped forms), with static tables of each format's
// size, significant bits, signedness, byte order and floating-point flag.
//
//   1 "8 bit"            8 "8 bit unsigned"           13-24: the formats 1-12 byte-swapped,
//   2 "16 bit"           9 "16 bit unsigned"                 named with " swapped" appended
//   3 "24 bit"          10 "24 bit unsigned"          25: 25-bit in a 32-bit word (no name)
//   4 "24 bit (wide)"   11 "24 bit unsigned (wide)"   26: 25 byte-swapped (no name)
//   5 "32 bit"          12 "32 bit unsigned"
//   6 "32 bit FP"        7 "64 bit FP"
//
// Threads: a plain value; any thread. The tables are constant.
#pragma once

#include <cstdint>
#include <typeinfo>

class CSampleType {
public:
    // Byte order of a format: 0 none (one-byte formats), 1 little-endian (this host's order),
    // 2 big-endian.
    class Endianity {
    public:
        constexpr Endianity(int32_t value = 0) : mValue(value) {}
        constexpr int32_t GetValue() const { return mValue; }
        friend constexpr bool operator==(Endianity a, Endianity b) { return a.mValue == b.mValue; }

    private:
        int32_t mValue;
    };

    constexpr CSampleType(int32_t id = 0) : mId(id) {}

    constexpr int32_t GetId() const { return mId; }
    friend constexpr bool operator==(CSampleType a, CSampleType b) { return a.mId == b.mId; }

    // The format's name; "unknown" for 0, 25, 26 and every id outside 1 to 26.
    const char* GetName() const;

    // Bytes of one stored sample: the sSizes entry for ids 0 to 27, 0 for any other id.
    int32_t GetSize() const;

    // The id whose storage or marker type is `type` (char 1, short 2, Packed24 3, ...,
    // SwappedWide25Sample 26); 0 for any other type.
    static CSampleType GetTypeForTypeInfo(const std::type_info& type);

    // The first id from 1 to 26 whose byte size is (bits + 7) / 8 (rounded down), whose
    // unsigned and floating flags and content size match, and whose byte order equals
    // `order` or is 0. Negative content bits stand for `bits`. 0 when none matches.
    static CSampleType Parametrized(int bits, bool floating, const Endianity& order, bool isUnsigned, int contentBits);

    // Indexed by id 0 to 27; entries 0 and 27 are zero.
    static const int32_t sSizes[28];
    static const int32_t sContentSizes[28];
    static const int32_t sUnsignedFlags[28];
    static const int32_t sEndianities[28];
    static const int32_t sFloatingFlags[28];

private:
    int32_t mId;
};
