// Storage and marker types of the sample formats that have no built-in C++ type: the 24- and
// 25-bit containers and the byte-swapped forms. They name a format (converter traits, run-time
// type lookup in CSampleType::GetTypeForTypeInfo); the converters read and write bytes, never
// these types. Each holds exactly the bytes of one stored sample.
#pragma once

#include <cstdint>

struct Packed24 { uint8_t bytes[3]; };
struct Wide24 { uint8_t bytes[4]; };
struct UnsignedPacked24 { uint8_t bytes[3]; };
struct UnsignedWide24 { uint8_t bytes[4]; };
struct Wide25 { uint8_t bytes[4]; };

struct Swapped8Sample { char value; };
struct Swapped16Sample { short value; };
struct SwappedPacked24Sample { uint8_t bytes[3]; };
struct SwappedWide24Sample { int value; };
struct Swapped32Sample { int value; };
struct SwappedFloatSample { float value; };
struct SwappedDoubleSample { double value; };
struct SwappedUnsigned8Sample { unsigned char value; };
struct SwappedUnsigned16Sample { unsigned short value; };
struct SwappedUnsignedPacked24Sample { uint8_t bytes[3]; };
struct SwappedUnsignedWide24Sample { unsigned int value; };
struct SwappedUnsigned32Sample { unsigned int value; };
struct SwappedWide25Sample { int value; };

static_assert(sizeof(Packed24) == 3 && sizeof(SwappedPacked24Sample) == 3 && sizeof(SwappedUnsignedPacked24Sample) == 3);
static_assert(sizeof(Wide24) == 4 && sizeof(SwappedWide24Sample) == 4 && sizeof(SwappedWide25Sample) == 4);
