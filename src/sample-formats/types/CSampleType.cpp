/*
 * Describes the sample formats through parallel tables indexed by format id, and finds ids from
 * C++ types or format properties. Name and size lookups check the id against their table's range
 * before indexing. Both searches walk the ids upwards from 1 and return the first match, or 0 for
 * none. The tables share one order, so a format added or moved in one has to be changed at the
 * same position in the others and in the search limits.
 */
#include "sample-formats/types/CSampleType.h"

#include "sample-formats/types/SampleStorageTypes.h"


const int32_t CSampleType::sSizes[28] = {0, 1, 2, 3, 4, 4, 4, 8, 1, 2, 3, 4, 4, 1,
                                         2, 3, 4, 4, 4, 8, 1, 2, 3, 4, 4, 4, 4, 0};
// Significant bits, which may be fewer than the container holds: formats 4 and 11 keep 24 bits in
// 4 bytes, and 25 and 26 keep 25.
const int32_t CSampleType::sContentSizes[28] = {0,  8,  16, 24, 24, 32, 32, 64, 8,  16, 24, 24, 32, 8,
                                                16, 24, 24, 32, 32, 64, 8,  16, 24, 24, 32, 25, 25, 0};
const int32_t CSampleType::sUnsignedFlags[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0,
                                                 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0};
const int32_t CSampleType::sEndianities[28] = {0, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0,
                                               2, 2, 2, 2, 2, 2, 0, 2, 2, 2, 2, 1, 2, 0};
const int32_t CSampleType::sFloatingFlags[28] = {0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0,
                                                 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};

namespace {

// Shorter than the numeric tables: the names end at id 24, so GetName needs its own upper limit.
const char* const kNames[25] = {
    "unknown",
    "8 bit",
    "16 bit",
    "24 bit",
    "24 bit (wide)",
    "32 bit",
    "32 bit FP",
    "64 bit FP",
    "8 bit unsigned",
    "16 bit unsigned",
    "24 bit unsigned",
    "24 bit unsigned (wide)",
    "32 bit unsigned",
    "8 bit swapped",
    "16 bit swapped",
    "24 bit swapped",
    "24 bit (wide) swapped",
    "32 bit swapped",
    "32 bit FP swapped",
    "64 bit FP swapped",
    "8 bit unsigned swapped",
    "16 bit unsigned swapped",
    "24 bit unsigned swapped",
    "24 bit unsigned (wide) swapped",
    "32 bit unsigned swapped",
};

int FloorDiv8(int value)
{
    // Integer division in C++ rounds towards zero; this rounds down. For -2 it gives -((2 + 7) /
    // 8) = -1, where plain division would give 0.
    return value >= 0 ? value / 8 : -((-value + 7) / 8);
}

}  // namespace

const char* CSampleType::GetName() const
{
    return (mId >= 1 && mId <= 24) ? kNames[mId] : kNames[0];
}

int32_t CSampleType::GetSize() const
{
    // A negative id counts as a large unsigned value, so it is out of the table too.
    return static_cast<uint32_t>(mId) <= 27u ? sSizes[mId] : 0;
}

CSampleType CSampleType::GetTypeForTypeInfo(const std::type_info& type)
{
    // The position is the id, so the order must follow the tables. Slot 0 is null, and the search
    // must start at 1 to avoid dereferencing it.
    const std::type_info* const kTypes[27] = {
        nullptr,
        &typeid(char),
        &typeid(short),
        &typeid(Packed24),
        &typeid(Wide24),
        &typeid(int),
        &typeid(float),
        &typeid(double),
        &typeid(unsigned char),
        &typeid(unsigned short),
        &typeid(UnsignedPacked24),
        &typeid(UnsignedWide24),
        &typeid(unsigned int),
        &typeid(Swapped8Sample),
        &typeid(Swapped16Sample),
        &typeid(SwappedPacked24Sample),
        &typeid(SwappedWide24Sample),
        &typeid(Swapped32Sample),
        &typeid(SwappedFloatSample),
        &typeid(SwappedDoubleSample),
        &typeid(SwappedUnsigned8Sample),
        &typeid(SwappedUnsigned16Sample),
        &typeid(SwappedUnsignedPacked24Sample),
        &typeid(SwappedUnsignedWide24Sample),
        &typeid(SwappedUnsigned32Sample),
        &typeid(Wide25),
        &typeid(SwappedWide25Sample),
    };
    // Compares the type_info objects and not their addresses, which need not be the same for one
    // type.
    for (int32_t id = 1; id <= 26; ++id)
        if (*kTypes[id] == type)
            return CSampleType(id);
    return CSampleType(0);
}

CSampleType CSampleType::Parametrized(int bits, bool floating, const Endianity& order, bool isUnsigned, int contentBits)
{
    // Rounds up to whole bytes: 24 bits give 31 / 8 = 3, and 20 bits give 3 as well but then match
    // nothing, as no entry has 20 content bits.
    const int bytes = FloorDiv8(bits + 7);
    const int content = contentBits < 0 ? bits : contentBits;
    for (int32_t id = 1; id <= 26; ++id) {
        // Table order 0 accepts any requested order, so ids 1 and 8 are found before 13 and 20.
        // Content size separates formats with equal containers, such as 4, 5 and 25.
        if (sSizes[id] == bytes && sUnsignedFlags[id] == (isUnsigned ? 1 : 0) && sFloatingFlags[id] == (floating ? 1 : 0) &&
            sContentSizes[id] == content && (sEndianities[id] == order.GetValue() || sEndianities[id] == 0))
            return CSampleType(id);
    }
    return CSampleType(0);
}
