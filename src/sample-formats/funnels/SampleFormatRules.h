// The read rule (stored sample to normalised double) and the write rule (normalised double to
// stored sample) of every sample format, by id. Every addition and multiplication is its own
// double operation in the order written (the tree builds with -ffp-contract=off); the linear
// constants are computed from the format's range exactly as the formulas below say, and used as
// they come out, so some conversions (a format to itself among them) move a value one step
// toward zero. That is intended and kept bit for bit.
//
// Out-of-range results (float input beyond +-1, a filter's gain, containers of formats 23 and 26
// beyond their nominal range) are clamped to the output's range, and NaN gives the minimum,
// except in formats 4, 11, 16, 23, 25 and 26, whose stores keep the wrapping rules their files
// are written with. No NaN or out-of-range double ever reaches a float-to-integer conversion.
//
// Threads: pure functions; any thread.
#pragma once

#include "sample-formats/funnels/SampleTraits.h"

#include <cstdint>
#include <cstring>

namespace NplSampleRules {

inline uint16_t Load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, sizeof v); }
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }
inline void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, sizeof v); }
inline uint32_t Load24LE(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }
inline uint32_t Load24BE(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]); }
inline void Store24LE(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
}
inline void Store24BE(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 16);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v);
}
inline int32_t SignExtend24(uint32_t v) { return int32_t(v << 8) >> 8; }
inline float FloatFromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
inline uint32_t BitsOfFloat(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}
inline double DoubleFromBits(uint64_t bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
inline uint64_t BitsOfDouble(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

// Truncation toward zero to 32 bits; NaN and values beyond the 32-bit range give INT32_MIN.
inline int32_t TruncateToInt32(double y)
{
    if (y > -2147483649.0 && y < 2147483648.0)
        return static_cast<int32_t>(y);
    return INT32_MIN;
}

// Truncation toward zero to 64 bits, low 32 bits kept; NaN and |y| >= 2^63 give 0.
inline uint32_t TruncateToInt64Low32(double y)
{
    if (y >= -9223372036854775808.0 && y < 9223372036854775808.0)
        return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(y)));
    return 0;
}

// Truncation toward zero, clamped to Min .. Max; NaN gives Min.
template <long long Min, long long Max>
inline long long TruncateClamped(double y)
{
    if (y >= static_cast<double>(Max) + 1.0)
        return Max;
    if (y > static_cast<double>(Min) - 1.0)
        return static_cast<long long>(y);
    return Min;
}

// Constants of the linear family: n = x * s + o on reading, y = (n + w) * h on writing.
template <long long Min, long long Max>
struct TLinearScale {
    static constexpr double kReadScale = 2.0 / (static_cast<double>(Max) - static_cast<double>(Min));
    static constexpr double kReadOffset = static_cast<double>(-Min) * kReadScale - 1.0;
    static constexpr double kHalfRange = (static_cast<double>(Max) - static_cast<double>(Min)) / 2.0;
    static constexpr double kWriteOffset = 1.0 + static_cast<double>(Min) / kHalfRange;

    static double Normalise(double x) { return x * kReadScale + kReadOffset; }
    static double Scale(double n) { return (n + kWriteOffset) * kHalfRange; }
};

static_assert(TLinearScale<-128, 127>::kReadOffset == 0.0039215686274509665);
static_assert(TLinearScale<-128, 127>::kWriteOffset == -0.0039215686274509665);
static_assert(TLinearScale<-32768, 32767>::kReadOffset == 1.5259021896696368e-05);
static_assert(TLinearScale<-2147483648LL, 2147483647>::kReadOffset == 0x1p-32);
static_assert(TLinearScale<-2147483648LL, 2147483647>::kWriteOffset == -0x1p-32);
static_assert(TLinearScale<0, 16777215>::kReadScale == 1.1920929665620903e-07);
static_assert(TLinearScale<0, 4294967295LL>::kReadOffset == -1.0 && TLinearScale<0, 4294967295LL>::kWriteOffset == 1.0);
static_assert(TLinearScale<-1, 1>::kReadScale == 1.0 && TLinearScale<-1, 1>::kReadOffset == 0.0);
static_assert(TLinearScale<-1, 1>::kHalfRange == 1.0 && TLinearScale<-1, 1>::kWriteOffset == 0.0);

constexpr double kPow2Minus23 = 0x1p-23;
constexpr double kPow2Minus24 = 0x1p-24;

template <int Id>
using Linear = TLinearScale<TSampleTraitsForId<Id>::Type::kMinimum, TSampleTraitsForId<Id>::Type::kMaximum>;

template <int Id>
inline long long ScaleClamped(double n)
{
    return TruncateClamped<TSampleTraitsForId<Id>::Type::kMinimum, TSampleTraitsForId<Id>::Type::kMaximum>(
        Linear<Id>::Scale(n));
}

}  // namespace NplSampleRules

// TSampleFormat<Id>: kBytes, Read(p) -> normalised double, Write(p, n).
template <int Id>
struct TSampleFormat;

// 8-bit: 1 and 13 signed, 8 and 20 unsigned; one byte has no order.
template <int Id, bool Signed>
struct TSampleFormat8 {
    static constexpr int kBytes = 1;
    static double Read(const uint8_t* p)
    {
        const int x = Signed ? int(int8_t(p[0])) : int(p[0]);
        return NplSampleRules::Linear<Id>::Normalise(double(x));
    }
    static void Write(uint8_t* p, double n) { p[0] = uint8_t(NplSampleRules::ScaleClamped<Id>(n)); }
};
template <> struct TSampleFormat<1> : TSampleFormat8<1, true> {};
template <> struct TSampleFormat<13> : TSampleFormat8<13, true> {};
template <> struct TSampleFormat<8> : TSampleFormat8<8, false> {};
template <> struct TSampleFormat<20> : TSampleFormat8<20, false> {};

// 16-bit: 2 and 9 little-endian, 14 and 21 big-endian.
template <int Id, bool Signed, bool Swapped>
struct TSampleFormat16 {
    static constexpr int kBytes = 2;
    static uint16_t Bits(const uint8_t* p)
    {
        const uint16_t v = NplSampleRules::Load16(p);
        return Swapped ? __builtin_bswap16(v) : v;
    }
    static int Value(const uint8_t* p) { return Signed ? int(int16_t(Bits(p))) : int(Bits(p)); }
    static double Read(const uint8_t* p) { return NplSampleRules::Linear<Id>::Normalise(double(Value(p))); }
    static void StoreValue(uint8_t* p, long long v)
    {
        const uint16_t bits = uint16_t(v);
        NplSampleRules::Store16(p, Swapped ? __builtin_bswap16(bits) : bits);
    }
    static void Write(uint8_t* p, double n) { StoreValue(p, NplSampleRules::ScaleClamped<Id>(n)); }
};
template <> struct TSampleFormat<2> : TSampleFormat16<2, true, false> {};
template <> struct TSampleFormat<14> : TSampleFormat16<14, true, true> {};
template <> struct TSampleFormat<9> : TSampleFormat16<9, false, false> {};
template <> struct TSampleFormat<21> : TSampleFormat16<21, false, true> {};

// 32-bit integers: 5 and 17 signed, 12 and 24 unsigned (64-bit truncation); 17, 24 big-endian.
template <int Id, bool Signed, bool Swapped>
struct TSampleFormat32 {
    static constexpr int kBytes = 4;
    static uint32_t Bits(const uint8_t* p)
    {
        const uint32_t v = NplSampleRules::Load32(p);
        return Swapped ? __builtin_bswap32(v) : v;
    }
    static double Read(const uint8_t* p)
    {
        const double x = Signed ? double(int32_t(Bits(p))) : double(Bits(p));
        return NplSampleRules::Linear<Id>::Normalise(x);
    }
    static void Write(uint8_t* p, double n)
    {
        const uint32_t bits = uint32_t(NplSampleRules::ScaleClamped<Id>(n));
        NplSampleRules::Store32(p, Swapped ? __builtin_bswap32(bits) : bits);
    }
};
template <> struct TSampleFormat<5> : TSampleFormat32<5, true, false> {};
template <> struct TSampleFormat<17> : TSampleFormat32<17, true, true> {};
template <> struct TSampleFormat<12> : TSampleFormat32<12, false, false> {};
template <> struct TSampleFormat<24> : TSampleFormat32<24, false, true> {};

// Packed 24-bit: signed 3 and 15 by the power-of-two rules (read 2^-23, write 8388607), unsigned
// 10 and 22 linear; 15 and 22 most significant byte first.
template <int Id, bool Signed, bool Swapped>
struct TSampleFormatPacked24 {
    static constexpr int kBytes = 3;
    static uint32_t Bits(const uint8_t* p) { return Swapped ? NplSampleRules::Load24BE(p) : NplSampleRules::Load24LE(p); }
    static double Read(const uint8_t* p)
    {
        if constexpr (Signed)
            return double(NplSampleRules::SignExtend24(Bits(p))) * NplSampleRules::kPow2Minus23;
        else
            return NplSampleRules::Linear<Id>::Normalise(double(Bits(p)));
    }
    static void Write(uint8_t* p, double n)
    {
        long long v;
        if constexpr (Signed)
            v = NplSampleRules::TruncateClamped<-8388608, 8388607>(n * 8388607.0);
        else
            v = NplSampleRules::ScaleClamped<Id>(n);
        if constexpr (Swapped)
            NplSampleRules::Store24BE(p, uint32_t(v));
        else
            NplSampleRules::Store24LE(p, uint32_t(v));
    }
};
template <> struct TSampleFormat<3> : TSampleFormatPacked24<3, true, false> {};
template <> struct TSampleFormat<15> : TSampleFormatPacked24<15, true, true> {};
template <> struct TSampleFormat<10> : TSampleFormatPacked24<10, false, false> {};
template <> struct TSampleFormat<22> : TSampleFormatPacked24<22, false, true> {};

// Signed wide 24-bit, little-endian: reads the low 24 bits (top byte ignored), stores the whole
// 32-bit result, so the top byte repeats the sign.
template <>
struct TSampleFormat<4> {
    static constexpr int kBytes = 4;
    static double Read(const uint8_t* p)
    {
        return double(NplSampleRules::SignExtend24(NplSampleRules::Load32(p) & 0xFFFFFFu)) * NplSampleRules::kPow2Minus23;
    }
    static void Write(uint8_t* p, double n) { NplSampleRules::Store32(p, uint32_t(NplSampleRules::TruncateToInt32(n * 8388607.0))); }
};

// Signed wide 24-bit, big-endian: the pad byte (first) is never read and always written as 0.
template <>
struct TSampleFormat<16> {
    static constexpr int kBytes = 4;
    static double Read(const uint8_t* p)
    {
        return double(NplSampleRules::SignExtend24(NplSampleRules::Load24BE(p + 1))) * NplSampleRules::kPow2Minus23;
    }
    static void Write(uint8_t* p, double n)
    {
        const uint32_t v = uint32_t(NplSampleRules::TruncateToInt32(n * 8388607.0));
        p[0] = 0;
        NplSampleRules::Store24BE(p + 1, v);
    }
};

// 25-bit in a 32-bit word: all 32 bits read and written. Format 26 writes with 2^24, so full
// scale stores 16777216, one above its maximum, and every container converts to itself unchanged.
template <>
struct TSampleFormat<25> {
    static constexpr int kBytes = 4;
    static double Read(const uint8_t* p) { return double(int32_t(NplSampleRules::Load32(p))) * NplSampleRules::kPow2Minus24; }
    static void Write(uint8_t* p, double n) { NplSampleRules::Store32(p, uint32_t(NplSampleRules::TruncateToInt32(n * 16777215.0))); }
};
template <>
struct TSampleFormat<26> {
    static constexpr int kBytes = 4;
    static double Read(const uint8_t* p)
    {
        return double(int32_t(__builtin_bswap32(NplSampleRules::Load32(p)))) * NplSampleRules::kPow2Minus24;
    }
    static void Write(uint8_t* p, double n)
    {
        NplSampleRules::Store32(p, __builtin_bswap32(uint32_t(NplSampleRules::TruncateToInt32(n * 16777216.0))));
    }
};

// Unsigned wide 24-bit, little-endian: reads the low 24 bits, stores the 32-bit truncation
// (NaN and beyond 32 bits: INT32_MIN).
template <>
struct TSampleFormat<11> {
    static constexpr int kBytes = 4;
    static double Read(const uint8_t* p) { return NplSampleRules::Linear<11>::Normalise(double(NplSampleRules::Load32(p) & 0xFFFFFFu)); }
    static void Write(uint8_t* p, double n)
    {
        NplSampleRules::Store32(p, uint32_t(NplSampleRules::TruncateToInt32(NplSampleRules::Linear<11>::Scale(n))));
    }
};

// Unsigned wide 24-bit, big-endian: reads all 32 bits (a non-zero pad byte reads above 1.0),
// stores the low 32 bits of the 64-bit truncation (NaN: 0).
template <>
struct TSampleFormat<23> {
    static constexpr int kBytes = 4;
    static double Read(const uint8_t* p)
    {
        return NplSampleRules::Linear<23>::Normalise(double(__builtin_bswap32(NplSampleRules::Load32(p))));
    }
    static void Write(uint8_t* p, double n)
    {
        NplSampleRules::Store32(p, __builtin_bswap32(NplSampleRules::TruncateToInt64Low32(NplSampleRules::Linear<23>::Scale(n))));
    }
};

// Floating formats. 6 and 7 neither add nor clamp (the sign of zero is kept); 18 is the linear
// rule with scale 1 and offset 0, whose +0.0 turns a negative zero positive on both sides.
template <>
struct TSampleFormat<6> {
    static constexpr int kBytes = 4;
    static double Read(const uint8_t* p) { return double(NplSampleRules::FloatFromBits(NplSampleRules::Load32(p))); }
    static void Write(uint8_t* p, double n) { NplSampleRules::Store32(p, NplSampleRules::BitsOfFloat(float(n))); }
};
template <>
struct TSampleFormat<7> {
    static constexpr int kBytes = 8;
    static double Read(const uint8_t* p) { return NplSampleRules::DoubleFromBits(NplSampleRules::Load64(p)); }
    static void Write(uint8_t* p, double n) { NplSampleRules::Store64(p, NplSampleRules::BitsOfDouble(n)); }
};
template <>
struct TSampleFormat<18> {
    static constexpr int kBytes = 4;
    static double Read(const uint8_t* p)
    {
        const double x = double(NplSampleRules::FloatFromBits(__builtin_bswap32(NplSampleRules::Load32(p))));
        return NplSampleRules::Linear<18>::Normalise(x);
    }
    static void Write(uint8_t* p, double n)
    {
        const float y = float(NplSampleRules::Linear<18>::Scale(n));
        NplSampleRules::Store32(p, __builtin_bswap32(NplSampleRules::BitsOfFloat(y)));
    }
};
template <>
struct TSampleFormat<19> {
    static constexpr int kBytes = 8;
    static double Read(const uint8_t* p) { return NplSampleRules::DoubleFromBits(__builtin_bswap64(NplSampleRules::Load64(p))); }
    static void Write(uint8_t* p, double n) { NplSampleRules::Store64(p, __builtin_bswap64(NplSampleRules::BitsOfDouble(n))); }
};
