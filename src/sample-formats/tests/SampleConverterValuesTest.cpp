// Conversions whose results are known in advance: the exact values of the format rules, the
// change counts over every 8-bit, 16-bit and 24-bit code, the pair rules and the out-of-range
// stores (clamped, or the settled wrapping rules of formats 4, 11, 16, 23, 25 and 26).
#include "sample-formats/tests/FunnelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Non-finite inputs for the out-of-range cases, where comparisons against a bound and the
// conversion to an integer need a defined outcome.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A sample of format `id` holding `value`: the float or double itself for the floating formats,
// the integer otherwise (format 16 with a zero pad byte).
std::vector<uint8_t> Encode(int id, double value)
{
    std::vector<uint8_t> bytes;
    if (id == 6 || id == 18) {
        // Narrowing happens here, so the expected value of a float output is rounded the same way
        // as a stored float: 0.1 becomes 0.10000000149011612.
        const float f = static_cast<float>(value);
        bytes.resize(4);
        std::memcpy(bytes.data(), &f, 4);
    } else if (id == 7 || id == 19) {
        bytes.resize(8);
        std::memcpy(bytes.data(), &value, 8);
    } else {
        // The step through long long is needed because converting a negative double straight to an
        // unsigned type is undefined. From the signed integer the value wraps modulo 2^64, and its
        // low bytes are the two's complement form: -32768 gives 00 80 for format 2.
        const auto v = static_cast<uint64_t>(static_cast<long long>(value));
        // Bytes are taken lowest first. A four-byte format that holds 24 bits gets the extended
        // sign in its top byte, so -8388607 in format 4 is 01 00 80 ff.
        const int size = CSampleType(id).GetSize();
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        // Must run before the reversal, while the pad byte is still last. For -8388607 the bytes
        // 01 00 80 ff become 01 00 80 00 and then, reversed, 00 80 00 01.
        if (id == 16)
            bytes[3] = 0;
    }
    // Both the integer and the memcpy branches build the sample lowest byte first, which for
    // memcpy presumes a little-endian host. One reversal then serves every big-endian format: 1.0
    // as a float is 00 00 80 3f and turns into 3f 80 00 00.
    if (IsBigEndian(id))
        std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

std::string Convert(int in, int out, const std::vector<uint8_t>& input, const CCountedPtr<CSampleFunnelFilter>& filter = nullptr)
{
    // Converts one sample with a count of 1, so an unfiltered TSampleConverter goes through its
    // tail loop and not through the block path. The input must hold a whole sample of format `in`.
    FunnelPtr converter = MakeConverter(in, out, filter);
    // Sized for exactly one output sample and prefilled, so bytes the converter leaves alone read
    // a5 in the hex string.
    std::vector<uint8_t> result(size_t(CSampleType(out).GetSize()), 0xA5);
    converter->FunnelBuffer(result.data(), input.data(), 1);
    return ToHex(result);
}

// Both numbers are in the units of their own format: an integer code for the integer formats, the
// value itself for the floating ones. A double holds every 32-bit integer exactly, so 4294967295
// loses nothing.
struct ValueCase {
    int in;
    int out;
    double input;
    double expected;
};

// Compares stored bytes and not numbers. That tells -0.0 from 0.0 and lets a NaN be compared,
// which == on doubles would not do.
void CheckValues(const std::vector<ValueCase>& cases)
{
    for (const ValueCase& c : cases)
        EXPECT_EQ(Convert(c.in, c.out, Encode(c.in, c.input)), ToHex(Encode(c.out, c.expected)))
            << c.in << " -> " << c.out << " of " << c.input << " should give " << c.expected;
}

// For samples that Encode cannot build, such as a used pad byte, a container beyond its range or a
// signalling NaN. The struct does not own its strings. Pointers taken with c_str() from a
// temporary ToHex result stay valid until the end of the full expression, which includes the
// CheckHex call, so such a table must not be stored in a variable first.
struct HexCase {
    int in;
    int out;
    const char* input;
    const char* expected;
};

// The expected string must be in lower case, because ToHex writes lower-case digits and the two
// are compared as text.
void CheckHex(const std::vector<HexCase>& cases)
{
    for (const HexCase& c : cases)
        EXPECT_EQ(Convert(c.in, c.out, FromHex(c.input)), c.expected) << c.in << " -> " << c.out << " of " << c.input;
}

// Reads are observed through format 7, which takes the normalised double without rounding, so the
// expected numbers are the results of the read rules themselves.
TEST(SampleConverterValuesTest, ReadRulesGiveTheExactNormalisedValues)
{
    // Two kinds of scale appear. The 8-, 16- and 32-bit formats and the unsigned 24-bit ones
    // spread their codes evenly over -1 to 1, so no code reads as 0: format 8 gives 128 * 2 / 255
    // - 1 = 1/255. The signed 24-bit formats divide by 2^23 and the 25-bit ones by 2^24, so 0
    // reads as 0.0 but 8388607 stays just below 1.
    CheckValues({
        // 8-bit
        {8, 7, 0, -1.0}, {8, 7, 255, 1.0}, {8, 7, 128, 0.0039215686274509665}, {8, 7, 127, -0.0039215686274509665},
        {20, 7, 1, -0.9921568627450981}, {20, 7, 254, 0.9921568627450981}, {13, 7, -128, -1.0}, {13, 7, 127, 1.0},
        {1, 7, 0, 0.0039215686274509665}, {13, 7, -1, -0.003921568627450994},
        // 16-bit
        {9, 7, 0, -1.0}, {21, 7, 65535, 1.0}, {9, 7, 32768, 1.5259021896696368e-05}, {21, 7, 32767, -1.5259021896696368e-05},
        {9, 7, 1, -0.9999694819562066}, {21, 7, 65534, 0.9999694819562066}, {14, 7, -32768, -1.0}, {14, 7, 32767, 1.0},
        {14, 7, 0, 1.5259021896696368e-05}, {14, 7, -1, -1.5259021896696476e-05}, {14, 7, 1, 4.577706569008921e-05},
        {14, 7, -32767, -0.9999694819562066}, {2, 7, 0, 1.5259021896696368e-05},
        // 24-bit
        {10, 7, 0, -1.0}, {22, 7, 16777215, 1.0}, {10, 7, 1, -0.9999998807907033}, {22, 7, 8388607, -5.96046483281043e-08},
        {10, 7, 8388608, 5.96046483281043e-08}, {15, 7, -8388608, -1.0}, {15, 7, -1, -1.1920928955078125e-07},
        {15, 7, 0, 0.0}, {15, 7, 8388607, 0.9999998807907104}, {11, 7, 16777214, 0.9999998807907033},
        {23, 7, 8388608, 5.96046483281043e-08}, {23, 7, 16777215, 1.0},
        // 32-bit
        {5, 7, 0, 2.3283064365386963e-10}, {5, 7, -1, -2.3283064376228985e-10}, {5, 7, 2147483647, 1.0},
        {17, 7, -2147483648.0, -1.0}, {17, 7, 305419896, 0.14222222220670017}, {12, 7, 0, -1.0},
        {12, 7, 4294967295.0, 1.0}, {24, 7, 2147483647, -2.3283064365386963e-10}, {12, 7, 2147483648.0, 2.3283064365386963e-10},
        {12, 7, 1, -0.9999999995343387}, {24, 7, 305419896, -0.8577777780261304},
        // 25-bit
        {26, 7, 16777215, 0.9999999403953552}, {26, 7, 16777216, 1.0}, {26, 7, -16777216, -1.0},
        {26, 7, -1, -5.960464477539063e-08}, {26, 7, 2147483647, 127.99999994039536}, {26, 7, -2147483648.0, -128.0},
        {25, 7, 16777216, 1.0},
        // the remaining quoted reads: 8-bit signed, unsigned 24-bit, unsigned wide 24-bit and 32-bit
        {1, 7, -128, -1.0}, {1, 7, 127, 1.0}, {1, 7, -1, -0.003921568627450994},
        {22, 7, 0, -1.0}, {22, 7, 1, -0.9999998807907033}, {10, 7, 8388607, -5.96046483281043e-08},
        {22, 7, 8388608, 5.96046483281043e-08}, {10, 7, 16777215, 1.0},
        {11, 7, 0, -1.0}, {11, 7, 1, -0.9999998807907033}, {11, 7, 8388607, -5.96046483281043e-08},
        {11, 7, 8388608, 5.96046483281043e-08}, {11, 7, 16777215, 1.0}, {23, 7, 0, -1.0},
        {17, 7, 2147483647, 1.0}, {17, 7, 0, 2.3283064365386963e-10}, {17, 7, -1, -2.3283064376228985e-10},
        {12, 7, 2147483647, -2.3283064365386963e-10}, {24, 7, 2147483648.0, 2.3283064365386963e-10},
        {12, 7, 305419896, -0.8577777780261304}, {24, 7, 0, -1.0}, {24, 7, 4294967295.0, 1.0},
    });
    // Shows which bytes of a four-byte container count. Format 11 reads 56 34 12 ab as 0x123456,
    // hence 1193046 * 2 / 16777215 - 1 = -0.8577..., while format 23 takes all 32 bits of ab 12 34
    // 56 and reaches 341.14.
    CheckHex({
        {16, 7, "007fffff", "000000c0ffffef3f"},  // 0.9999998807907104
        {16, 7, "ff7fffff", "000000c0ffffef3f"},  // the pad byte is ignored
        {16, 7, "00800000", "000000000000f0bf"},  // -1.0
        {16, 7, "00400000", "000000000000e03f"},  // 0.5
        {16, 7, "12000001", "000000000000803e"},  // 2^-23
        {11, 7, "563412ab", ToHex(Encode(7, -0.8577778254614965)).c_str()},
        {11, 7, "56341200", ToHex(Encode(7, -0.8577778254614965)).c_str()},
        {11, 7, "ffffffff", "000000000000f03f"},
        {11, 7, "00000001", "000000000000f0bf"},
        {23, 7, "01000000", ToHex(Encode(7, 1.0000001192092967)).c_str()},
        {23, 7, "ab123456", ToHex(Encode(7, 341.1422425593282)).c_str()},
        {23, 7, "ffffffff", ToHex(Encode(7, 511.00003039837065)).c_str()},
        {23, 7, "00800000", ToHex(Encode(7, 5.96046483281043e-08)).c_str()},
        // 1.5 written to 11 and 23, read back: 11 drops the pad byte (4194302), 23 keeps 20971518.
        {11, 7, "feff3f01", ToHex(Encode(7, 4194302 * 1.1920929665620903e-07 - 1.0)).c_str()},
        {23, 7, "013ffffe", ToHex(Encode(7, 1.4999999105930275)).c_str()},
        {18, 7, "bf800000", "000000000000f0bf"},  // -1.0
        {19, 7, "3ff0000000000000", "000000000000f03f"},  // 1.0
        {24, 7, "80000000", ToHex(Encode(7, 2.3283064365386963e-10)).c_str()},
        {24, 7, "12345678", ToHex(Encode(7, -0.8577777780261304)).c_str()},
        {17, 7, "12345678", ToHex(Encode(7, 0.14222222220670017)).c_str()},
        {12, 7, "78563412", ToHex(Encode(7, -0.8577777780261304)).c_str()},
    });
    // Floating values beyond -1 .. 1 pass unchanged between the floating formats.
    for (int in : {6, 7, 18, 19})
        for (int out : {6, 7, 18, 19})
            for (double v : {1.5, -3.0})
                CheckValues({{in, out, v, v}});
    // The bytes FF 00 hold 65280 in format 21 and 255 in format 9.
    EXPECT_EQ(Convert(21, 7, FromHex("ff00")), Convert(9, 7, Encode(9, 65280)));
    EXPECT_EQ(Convert(9, 7, FromHex("ff00")), Convert(9, 7, Encode(9, 255)));
}

// Writes are observed from format 7, whose read passes the double on unchanged, so each row
// isolates the output's rule.
TEST(SampleConverterValuesTest, WriteRulesGiveTheExactStoredSamples)
{
    // One column per group of outputs that share a result; the number in the name is one member of
    // the group. Column f3 also serves 4, 15 and 16, which agree with 3 as long as n stays within
    // -1 to 1.
    struct Row {
        double n;
        double f1, f8, f2, f9, f3, f10, f5, f12, f11;
    };
    // The rows show truncation toward zero. Signed 8-bit fits n * 127.5 - 0.5: for 0.5 that is
    // 63.25 and stores 63, for -0.5 it is -64.25 and stores -64. Signed 24-bit fits n * 8388607,
    // so -1.0 stores -8388607 and not the lowest code, unlike the signed 16-bit column with
    // -32768.
    const Row rows[] = {
        {-1.0, -128, 0, -32768, 0, -8388607, 0, -2147483648.0, 0, 0},
        {-0.5, -64, 63, -16384, 16383, -4194303, 4194303, -1073741824, 1073741823, 4194303},
        {0.0, 0, 127, 0, 32767, 0, 8388607, 0, 2147483647, 8388607},
        {0.5, 63, 191, 16383, 49151, 4194303, 12582911, 1073741823, 3221225471.0, 12582911},
        {1.0, 127, 255, 32767, 65535, 8388607, 16777215, 2147483647, 4294967295.0, 16777215},
    };
    for (const Row& r : rows) {
        // Spreads each column over its formats, the native and the byte-swapped ones alike.
        // Formats 25 and 26 have scales of their own and are checked further down.
        const std::pair<int, double> outputs[] = {{1, r.f1},  {13, r.f1},  {8, r.f8},   {20, r.f8},  {2, r.f2},
                                                  {14, r.f2}, {9, r.f9},   {21, r.f9},  {3, r.f3},   {15, r.f3},
                                                  {4, r.f3},  {16, r.f3},  {10, r.f10}, {22, r.f10}, {5, r.f5},
                                                  {17, r.f5}, {12, r.f12}, {24, r.f12}, {11, r.f11}, {23, r.f11}};
        for (const auto& [out, expected] : outputs)
            CheckValues({{7, out, r.n, expected}});
    }
    // Inputs a hair beyond full scale. Some reach the clamp, others are cut back by truncation:
    // 1.0000001 * 8388607 is 8388607.84 and stores 8388607. The last row covers narrowing to
    // float, where 3.5e38 overflows to infinity and -1e-46 underflows but keeps its sign.
    CheckValues({
        {7, 12, 1.0000000004656608, 4294967295.0}, {7, 12, -1.0000000004656613, 0}, {7, 17, 1.000000000465661, 2147483647},
        {7, 17, -1.000000000465661, -2147483648.0}, {7, 3, 1.0000001, 8388607}, {7, 15, -1.0000001, -8388607},
        {7, 10, 1.0000001, 16777215}, {7, 22, -1.0000001, 0}, {7, 15, 1.0000001, 8388607}, {7, 3, -1.0000001, -8388607},
        {7, 22, 1.0000001, 16777215}, {7, 10, -1.0000001, 0},
        {7, 6, 0.1, 0.10000000149011612}, {7, 6, 3.5e38, kInf}, {7, 6, -1e-46, -0.0},
    });
    // The wide 24- and 25-bit formats: n, then the bytes of formats 4, 16, 25 and 26.
    const struct {
        // These outputs do not clamp, so the rows run past full scale. 1.5 stores 12582910 in
        // format 4, 25165822 in format 25 and 25165824 in format 26, whose scales are 8388607,
        // 16777215 and 16777216. At 300.0 the product exceeds 32 bits and the result is the lowest
        // 32-bit integer.
        double n;
        const char *f4, *f16, *f25, *f26;
    } wide[] = {
        {1.0, "ffff7f00", "007fffff", "ffffff00", "01000000"},
        {0.5, "ffff3f00", "003fffff", "ffff7f00", "00800000"},
        {0.0, "00000000", "00000000", "00000000", "00000000"},
        {1e-7, "00000000", "00000000", "01000000", "00000001"},
        {-1e-7, "00000000", "00000000", "ffffffff", "ffffffff"},
        {-0.5, "0100c0ff", "00c00001", "010080ff", "ff800000"},
        {-1.0, "010080ff", "00800001", "010000ff", "ff000000"},
        {1.5, "feffbf00", "00bffffe", "feff7f01", "01800000"},
        {-1.5, "020040ff", "00400002", "020080fe", "fe800000"},
        {300.0, "00000080", "00000000", "00000080", "80000000"},
        {kNaN, "00000080", "00000000", "00000080", "80000000"},
    };
    for (const auto& w : wide) {
        EXPECT_EQ(Convert(7, 4, Encode(7, w.n)), w.f4) << w.n;
        // Format 16 differs from 4 by byte order and by its zero pad byte. That byte is why 300.0
        // and NaN leave 00000000 here: the low 24 bits of 80000000 are zero.
        EXPECT_EQ(Convert(7, 16, Encode(7, w.n)), w.f16) << w.n;
        EXPECT_EQ(Convert(7, 25, Encode(7, w.n)), w.f25) << w.n;
        EXPECT_EQ(Convert(7, 26, Encode(7, w.n)), w.f26) << w.n;
    }
    // Unsigned wide 24-bit beyond the range: 11 stores the 32-bit truncation, 23 its 64-bit
    // truncation's low 32 bits.
    CheckHex({
        {7, 11, ToHex(Encode(7, 1.5)).c_str(), "feff3f01"}, {7, 23, ToHex(Encode(7, 1.5)).c_str(), "013ffffe"},
        {7, 11, ToHex(Encode(7, -1.5)).c_str(), "0100c0ff"}, {7, 23, ToHex(Encode(7, -1.5)).c_str(), "ffc00001"},
        {7, 11, ToHex(Encode(7, 300.0)).c_str(), "00000080"}, {7, 23, ToHex(Encode(7, 300.0)).c_str(), "967fff69"},
        {7, 11, ToHex(Encode(7, 600.0)).c_str(), "00000080"}, {7, 23, ToHex(Encode(7, 600.0)).c_str(), "2c7ffed3"},
        {7, 11, ToHex(Encode(7, kNaN)).c_str(), "00000080"}, {7, 23, ToHex(Encode(7, kNaN)).c_str(), "00000000"},
        {7, 11, ToHex(Encode(7, 0.0)).c_str(), "ffff7f00"}, {7, 23, ToHex(Encode(7, 0.0)).c_str(), "007fffff"},
        {7, 17, ToHex(Encode(7, 0.5)).c_str(), "3fffffff"}, {7, 12, ToHex(Encode(7, 0.0)).c_str(), "ffffff7f"},
        {7, 24, ToHex(Encode(7, 0.0)).c_str(), "7fffffff"},
    });
}

// Each result comes from the input's read followed by the output's write, so the small offsets of
// both rules add up and many same-format conversions are not the identity.
TEST(SampleConverterValuesTest, ConversionsBetweenFormatsGiveTheQuotedValues)
{
    // Format 2 code 0 reads as 1/65535, and times 8388607 that is 128.002, so format 3 receives
    // 128. Format 3 code 8388607 reads as 8388607 / 2^23, lands at about 32766.996 in format 2 and
    // truncates to 32766. Output 6 is special for 16-bit signed input: 32767 gives 32767 / 32768,
    // while outputs 7 and 18 give 1.0.
    CheckValues({
        // from 32-bit signed
        {5, 1, 2147483647, 127}, {5, 8, 2147483647, 255}, {5, 2, 2147483647, 32767}, {5, 3, 2147483647, 8388607},
        {5, 25, 2147483647, 16777215}, {5, 26, 2147483647, 16777216}, {5, 6, 2147483647, 1.0},
        {5, 1, -2147483648.0, -128}, {5, 8, -2147483648.0, 0}, {5, 3, -2147483648.0, -8388607}, {5, 6, -2147483648.0, -1.0},
        {5, 1, 0, 0}, {5, 8, 0, 127}, {5, 6, 0, 0x1p-32},
        {5, 5, 2097153, 2097152}, {5, 5, -2097153, -2097152}, {5, 5, 237518656, 237518655}, {5, 5, 2097152, 2097152},
        {5, 5, 2147483647, 2147483647}, {5, 5, -2147483648.0, -2147483648.0},
        // from float and double
        {6, 1, 0.0, 0}, {6, 5, 0.0, 0}, {6, 8, 0.0, 127}, {6, 9, 0.0, 32767}, {6, 5, 0.5, 1073741823},
        {7, 5, -0.5, -1073741824}, {6, 1, 1.0, 127}, {6, 1, -1.0, -128}, {6, 3, 1.0, 8388607}, {6, 3, -1.0, -8388607},
        {6, 25, 1.0, 16777215}, {6, 25, -1.0, -16777215}, {6, 26, 1.0, 16777216}, {6, 26, -1.0, -16777216},
        {6, 12, 0.0, 2147483647},
        // from 8-bit
        {1, 6, -128, -1.0}, {1, 6, 127, 1.0}, {1, 6, 0, 0.0039215686274509665}, {1, 2, 0, 127}, {1, 2, 127, 32767},
        {1, 2, -128, -32768}, {1, 8, 0, 128}, {8, 1, 0, -128}, {1, 1, -122, -121}, {1, 1, -128, -128}, {1, 1, 0, 0},
        {1, 1, 127, 127}, {8, 8, 1, 0}, {8, 20, 0, 0}, {8, 20, 1, 0}, {8, 20, 2, 1}, {8, 20, 3, 3}, {8, 1, 127, 0},
        {8, 1, 128, 0}, {8, 1, 129, 0}, {8, 2, 0, -32768}, {8, 2, 1, -32511}, {8, 2, 127, -128}, {8, 2, 128, 127},
        {8, 2, 255, 32767}, {13, 2, -1, -129}, {13, 2, 0, 127}, {13, 2, 1, 384}, {8, 5, 0, -2147483648.0},
        {8, 5, 127, -8421504}, {8, 5, 128, 8421503}, {8, 5, 255, 2147483647},
        // from 16-bit
        {2, 6, -32768, -1.0}, {2, 6, 32767, 0.999969482421875}, {2, 9, 0, 32768}, {2, 2, -31232, -31231},
        {3, 2, 8388607, 32766}, {2, 3, 0, 128}, {9, 2, 1503, -31265}, {9, 2, 1504, -31263}, {9, 2, 1505, -31262},
        {9, 21, 0, 0}, {9, 21, 1, 0}, {9, 21, 2, 1}, {9, 21, 3, 2}, {14, 6, -32768, -1.0}, {14, 6, 32767, 0.999969482421875},
        {14, 6, 1, 3.0517578125e-05}, {14, 6, 0, 0.0}, {14, 7, 32767, 1.0}, {14, 7, 0, 1.5259021896696368e-05},
        {14, 18, 32767, 1.0}, {14, 19, 1, 4.577706569008921e-05},
        {9, 1, 0, -128}, {9, 1, 32767, 0}, {9, 1, 32768, 0}, {9, 1, 65535, 127}, {9, 8, 32767, 127}, {9, 8, 65535, 255},
        {9, 5, 0, -2147483648.0}, {9, 5, 1, -2147418111}, {9, 5, 32767, -32768}, {9, 5, 32768, 32768},
        {9, 5, 65535, 2147483647}, {14, 5, -1, -32769}, {14, 5, 0, 32768}, {14, 5, 1, 98305}, {9, 12, 1, 65536},
        {9, 12, 32768, 2147516416.0}, {9, 12, 65535, 4294967295.0}, {9, 3, 0, -8388607}, {9, 4, 32767, -128},
        {9, 3, 32768, 128}, {9, 4, 65535, 8388607}, {9, 6, 32768, 1.5259021893143654e-05},
        // from 24-bit
        {3, 3, -8388608, -8388607}, {3, 3, 8388607, 8388606}, {10, 1, 1, -127}, {10, 5, 8388607, -128},
        {10, 5, 8388608, 127}, {22, 12, 1, 256}, {22, 12, 8388607, 2147483519}, {15, 1, 8388607, 126},
        {15, 5, 1, 255}, {15, 5, 8388607, 2147483391}, {15, 12, -1, 2147483391}, {15, 10, 8388607, 16777214},
        {15, 10, -8388608, 0}, {10, 3, 8388607, 0}, {10, 15, 16777215, 8388607}, {10, 22, 1193046, 1193045},
        {15, 6, 8388607, 0.9999998807907104}, {22, 6, 8388607, -5.960464477539063e-08}, {11, 2, 8388607, 0},
        {11, 5, 8388607, -128}, {11, 4, 0, -8388607}, {11, 12, 8388608, 2147483775}, {11, 6, 8388607, -5.960464477539063e-08},
        {16, 5, 8388607, 2147483391}, {16, 5, -1, -256}, {16, 2, 4194304, 16383}, {16, 8, 8388607, 254}, {16, 8, 0, 127},
        {16, 16, 8388607, 8388606}, {16, 25, 8388607, 16777213}, {16, 25, 1, 1}, {16, 26, -8388608, -16777216},
        {26, 25, 16777216, 16777215}, {26, 4, 16777216, 8388607}, {26, 16, 16777215, 8388606}, {26, 4, 2, 0},
        {26, 5, 16777216, 2147483647}, {26, 5, 16777215, 2147483519}, {26, 5, 1, 127}, {26, 5, -1, -128},
        {26, 2, 16777215, 32766}, {26, 6, 2147483647, 128.0},
        // from 32-bit unsigned and swapped
        {12, 12, 1, 0}, {12, 24, 12345, 12344}, {17, 12, -2147483647, 0}, {24, 5, 2147483649.0, 0}, {24, 17, 2147483650.0, 1},
        {12, 1, 4294967294.0, 126}, {12, 6, 1, -1.0}, {12, 6, 4294967294.0, 1.0}, {12, 26, 0, -16777216},
        {12, 26, 4294967295.0, 16777216}, {12, 25, 0, -16777215}, {17, 8, -1, 127}, {17, 2, 2147483647, 32767},
        // the examples of the 8-bit change table
        {8, 8, 2, 1}, {20, 20, 5, 4}, {8, 20, 66, 65}, {20, 8, 244, 243}, {8, 8, 0, 0}, {20, 20, 3, 3},
        {8, 20, 127, 127}, {20, 8, 128, 128}, {8, 8, 254, 254}, {20, 20, 255, 255},
        {13, 1, -122, -121}, {1, 13, -33, -32}, {13, 13, 33, 32}, {1, 1, 122, 121}, {13, 1, -128, -128},
        {1, 13, -1, -1}, {13, 13, 0, 0}, {1, 1, 1, 1}, {13, 1, 127, 127},
        {8, 13, 6, -121}, {20, 1, 0, -128}, {20, 13, 255, 127}, {20, 1, 127, 0}, {20, 13, 129, 0},
        {1, 8, -128, 0}, {13, 20, -127, 0}, {1, 20, 4, 131}, {13, 8, 127, 255},
        // the examples of the 16-bit change table and of 9 to 8 and 12
        {9, 9, 1, 0}, {21, 21, 2, 1}, {9, 21, 1503, 1502}, {21, 9, 0, 0}, {9, 9, 1504, 1504}, {21, 21, 32767, 32767},
        {9, 21, 32768, 32768}, {21, 9, 65534, 65534}, {9, 9, 65535, 65535},
        {14, 14, -31232, -31231}, {14, 14, 31232, 31231}, {14, 14, -32768, -32768}, {14, 14, 0, 0},
        {9, 2, 0, -32768}, {21, 14, 1, -32767}, {9, 14, 1504, -31263}, {21, 2, 1536, -31231}, {9, 2, 1537, -31231},
        {21, 14, 32767, 0}, {9, 2, 32768, 0}, {21, 2, 65535, 32767},
        {14, 9, -32768, 0}, {14, 21, -32767, 0}, {14, 9, -31232, 1536}, {14, 21, 0, 32768}, {14, 9, 32767, 65535},
        {9, 8, 0, 0}, {9, 8, 32768, 127}, {9, 12, 0, 0},
        // the examples of the packed 24-bit change table
        {10, 10, 1, 0}, {22, 22, 2, 1}, {10, 22, 8650752, 8650751}, {22, 10, 0, 0}, {10, 10, 8388607, 8388607},
        {22, 10, 8388608, 8388608}, {10, 22, 16777215, 16777215},
        {15, 3, 8388607, 8388606}, {15, 3, 1, 0}, {15, 15, -1, 0}, {15, 15, -8388608, -8388607}, {15, 3, 0, 0},
        {10, 3, 0, -8388607}, {22, 15, 8388607, 0}, {10, 15, 8388608, 0}, {22, 3, 16777215, 8388607},
        {15, 10, 0, 8388607}, {15, 22, 8388607, 16777214}, {15, 22, -8388608, 0}, {15, 10, -8388607, 0},
        // 32-bit signed into the narrower formats and double; wide 24/25-bit into 8-, 16- and 32-bit
        {5, 7, 2147483647, 1.0}, {5, 7, -2147483648.0, -1.0},
        {16, 8, -8388608, 0}, {26, 5, -16777216, -2147483648.0}, {26, 2, 16777216, 32767},
    });
    // Negative zero: kept by 6, 7 and 19, made positive by 18 on reading and on writing.
    CheckHex({
        {6, 6, "00000080", "00000080"}, {6, 7, "00000080", "0000000000000080"}, {6, 19, "00000080", "8000000000000000"},
        {6, 18, "00000080", "00000000"}, {7, 18, "0000000000000080", "00000000"}, {18, 6, "80000000", "00000000"},
        {18, 7, "80000000", "0000000000000000"}, {18, 18, "80000000", "00000000"}, {18, 19, "80000000", "0000000000000000"},
        {19, 6, "8000000000000000", "00000080"}, {19, 7, "8000000000000000", "0000000000000080"},
        {19, 19, "8000000000000000", "8000000000000000"}, {19, 18, "8000000000000000", "00000000"},
        {19, 6, ToHex(Encode(19, -1e-50)).c_str(), "00000080"}, {19, 18, ToHex(Encode(19, -1e-50)).c_str(), "80000000"},
        {19, 6, ToHex(Encode(19, 1e300)).c_str(), "0000807f"}, {19, 18, ToHex(Encode(19, 1e300)).c_str(), "7f800000"},
        {7, 6, "0000000000000080", "00000080"}, {7, 7, "0000000000000080", "0000000000000080"},
        {7, 19, "0000000000000080", "8000000000000000"},
        // every floating route but 19 to 7 and 19 to 19 delivers a signalling NaN quiet
        {19, 6, "7ff0000000000001", "0000c07f"}, {19, 18, "7ff0000000000001", "7fc00000"},
        {18, 8, "00000000", "7f"}, {18, 2, "00000000", "0000"}, {18, 7, "3f800000", "000000000000f03f"},
        // 6 to 6 and 19 to 19 copy every bit, a signalling NaN included; 18 to 18 quiets it.
        {6, 6, "0100807f", "0100807f"}, {19, 19, "7ff0000000000001", "7ff0000000000001"},
        {19, 7, "7ff0000000000001", "010000000000f07f"}, {18, 18, "7f800001", "7fc00001"},
        // 16-bit byte exchange, exact for every value
        {14, 2, "1234", "3412"}, {14, 2, "7fff", "ff7f"}, {14, 2, "8000", "0080"}, {2, 14, "ff7f", "7fff"},
        // unsigned wide 24-bit containers beyond the range
        {23, 11, "01000000", "00000001"}, {23, 11, "ab123456", "00000080"}, {23, 11, "ffffffff", "00000080"},
        {23, 23, "ab123456", "ab123456"},
        // 25-bit containers beyond the range, into the wide formats
        {26, 4, "7fffffff", "7fffff3f"}, {26, 16, "7fffffff", "00ffff7f"}, {26, 25, "7fffffff", "7fffff7f"},
        {26, 4, "80000000", "800000c0"}, {26, 16, "80000000", "00000080"}, {26, 25, "80000000", "80000080"},
        {26, 26, "7fffffff", "7fffffff"}, {26, 26, "80000000", "80000000"},
    });
    // With a filter that returns its argument, 6 to 6 quiets a signalling NaN and keeps the rest.
    CCountedPtr<CSampleFunnelFilter> identity(new RecordingFilter());
    // The bytes are 7f800001 in memory order. Without a filter the pair is a plain copy; here the
    // sample is widened to double, multiplied and narrowed again, which sets the quiet bit and
    // gives 7fc00001.
    EXPECT_EQ(Convert(6, 6, FromHex("0100807f"), identity), "0100c07f");
    EXPECT_EQ(Convert(6, 6, FromHex("00000080"), identity), "00000080");
    // An ordinary float survives because widening to double is exact and narrowing the same value
    // returns the same float.
    EXPECT_EQ(Convert(6, 6, FromHex("cdcccc3d"), identity), "cdcccc3d");
    // The filter sees -1.0 for code 0 of format 10 and 0.0 for code 0 of format 15.
    auto* recorder = new RecordingFilter();
    CCountedPtr<CSampleFunnelFilter> recording(recorder);
    // The converted bytes are ignored; the call is made for the value the recorder notes.
    Convert(10, 2, Encode(10, 0), recording);
    Convert(15, 2, Encode(15, 0), recording);
    // The order of the list is the order of the two calls above. The comparison is numeric, so it
    // does not tell 0.0 from -0.0.
    EXPECT_EQ(recorder->seen, (std::vector<double>{-1.0, 0.0}));
}

// Results beyond the output's range are clamped (NaN gives the minimum) in every output but the
// wide ones, so a sample just above full scale never flips sign.
TEST(SampleConverterValuesTest, OutOfRangeResultsAreClampedInTheClampedOutputs)
{
    // Lists the clamped outputs with their bounds; the wide formats are absent because they wrap.
    const struct {
        int out;
        // For the 24-bit signed formats the lower bound lies one below what full scale writes:
        // -1.0 stores -8388607, but -1.5 clamps to -8388608.
        double min, max;
    } outputs[] = {{1, -128, 127},      {13, -128, 127},    {8, 0, 255},
                   {20, 0, 255},        {2, -32768, 32767}, {14, -32768, 32767},
                   {9, 0, 65535},       {21, 0, 65535},     {3, -8388608, 8388607},
                   {15, -8388608, 8388607}, {10, 0, 16777215}, {22, 0, 16777215},
                   {5, -2147483648.0, 2147483647}, {17, -2147483648.0, 2147483647},
                   {12, 0, 4294967295.0},   {24, 0, 4294967295.0}};
    // The four floating formats are used as inputs because they can carry values beyond -1 to 1,
    // NaN and infinity.
    for (int in : {6, 7, 18, 19})
        for (const auto& o : outputs) {
            // For the float inputs 6 and 18, Encode narrows 1e300 to infinity, so that step
            // repeats the kInf case there.
            for (double n : {1.5, 2.0, 300.0, 1e300, kInf})
                CheckValues({{in, o.out, n, o.max}, {in, o.out, -n, o.min}});
            // The smallest float above 1.0, which is 1 + 2^-23, so the inputs of float width can
            // represent it exactly.
            CheckValues({{in, o.out, 1.0000001192092896, o.max}});
            if (!((in == 6) && (o.out == 2 || o.out == 14)))  // the quantizer gives 0 for NaN
                CheckValues({{in, o.out, kNaN, o.min}});
        }
    // Containers beyond the range clamp too: the unsigned wide 24-bit AB 12 34 56.
    CheckHex({{23, 2, "ab123456", "ff7f"}, {23, 1, "ab123456", "7f"}, {23, 8, "ab123456", "ff"}, {23, 12, "ab123456", "ffffffff"}});
    // A gain of 2 on format 1 saturates: 100 gives 127, not -56.
    auto* doubler = new RecordingFilter(2.0);
    CCountedPtr<CSampleFunnelFilter> filter(doubler);
    // Code 100 reads as 228 * 2 / 255 - 1 = 0.788; doubled it is 1.576, far enough above full
    // scale to meet the upper bound.
    EXPECT_EQ(Convert(1, 1, Encode(1, 100), filter), "7f");
    // Code -128 reads as -1.0, becomes -2.0 and meets the lower bound, stored as 80.
    EXPECT_EQ(Convert(1, 1, Encode(1, -128), filter), "80");
}

// Covers the pairs whose scales are asymmetric once a filter is present: reading divides by 32768
// but writing multiplies by 32767, so even a filter that returns its argument changes samples.
TEST(SampleConverterValuesTest, TheInt16PairRulesUse2PowMinus15AndAFilterOnTheByteExchange)
{
    auto* recorder = new RecordingFilter();
    CCountedPtr<CSampleFunnelFilter> identity(recorder);
    // For 0x1234, which is 4660, the result is 4660 * 32767 / 32768 = 4659.86, truncated to 4659;
    // codes 1 and -1 fall to 0. The rows from 14 to 14 do not exchange bytes, so they use the
    // ordinary 16-bit read and write, and these codes come back unchanged.
    const struct {
        int in, out;
        double value, expected;
    } cases[] = {{14, 2, 0x1234, 4659}, {14, 2, 32767, 32766}, {14, 2, -32768, -32767}, {14, 2, 1, 0},
                 {14, 2, -1, 0},        {14, 2, 0, 0},         {2, 14, 32767, 32766},   {2, 14, -32768, -32767},
                 {14, 14, 32767, 32767}, {14, 14, 1, 1},       {14, 14, -1, -1},        {14, 14, -32768, -32768}};
    for (const auto& c : cases)
        EXPECT_EQ(Convert(c.in, c.out, Encode(c.in, c.value), identity), ToHex(Encode(c.out, c.expected)))
            << c.in << " -> " << c.out << " of " << c.value;
    // The recorder is shared by all rows, so entry 0 belongs to the first one. That row must stay
    // in front, with 0x1234 as its value.
    EXPECT_EQ(recorder->seen[0], 4660 * 0x1p-15);

    CCountedPtr<CSampleFunnelFilter> doubler(new RecordingFilter(2.0));
    // 16384 reads as 0.5, the gain makes it 1.0, and 1.0 * 32767 gives 32767.
    EXPECT_EQ(Convert(14, 2, Encode(14, 16384), doubler), ToHex(Encode(2, 32767)));
    // The negative side is symmetric: -1.0 * 32767 gives -32767, so full scale does not reach
    // -32768 through this pair.
    EXPECT_EQ(Convert(14, 2, Encode(14, -16384), doubler), ToHex(Encode(2, -32767)));
    // From 2 to 6 the read is exact, 16384 / 32768 = 0.5, and the doubled value is stored as a
    // float without any further scale.
    EXPECT_EQ(Convert(2, 6, Encode(2, 16384), doubler), ToHex(Encode(6, 1.0)));
}

// Converts every code of a format with `bytes` bytes per sample and counts the samples whose
// value differs from `expected(x)`; also checks that the block path and a split call agree.
template <class Decode, class Expected>
size_t CountChanges(int in, int out, uint32_t codes, Decode decode, Expected expected, const CCountedPtr<CSampleFunnelFilter>& filter = nullptr)
{
    const int inSize = CSampleType(in).GetSize();
    const int outSize = CSampleType(out).GetSize();
    // The sizes are computed in size_t. With 2^24 codes of three bytes, each of the two buffers
    // takes 50331648 bytes.
    std::vector<uint8_t> input(size_t(codes) * inSize), output(size_t(codes) * outSize);
    // Here x is the raw bit pattern of a sample and not its signed value, so `expected` has to
    // reinterpret it for signed formats. The inner index sends the high byte first for the
    // big-endian ones: code 0x1234 of format 14 is stored as 12 34.
    for (uint32_t x = 0; x < codes; ++x)
        for (int b = 0; b < inSize; ++b)
            input[size_t(x) * inSize + b] = uint8_t(x >> (8 * (IsBigEndian(in) ? inSize - 1 - b : b)));
    FunnelPtr converter = MakeConverter(in, out, filter);
    // One call converts every code. The counts in use, 256, 65536 and 2^24, are multiples of 8, so
    // an unfiltered pair that computes its samples runs wholly on the block path.
    converter->FunnelBuffer(output.data(), input.data(), int(codes));
    size_t changes = 0;
    // The position in the output identifies the code, so sample x of the result is compared with
    // expected(x).
    for (uint32_t x = 0; x < codes; ++x)
        if (decode(output.data() + size_t(x) * outSize) != expected(x))
            ++changes;
    return changes;
}

int64_t DecodeInt(int id, const uint8_t* p)
{
    // Takes all bytes of the container, a pad byte included. The shifts below need a size under 8
    // bytes, so the double formats must not be passed here.
    const int size = CSampleType(id).GetSize();
    uint64_t v = 0;
    // Counts from the least significant byte up and picks it from the far end for big-endian
    // formats, so v no longer depends on the byte order.
    for (int b = 0; b < size; ++b)
        v |= uint64_t(p[IsBigEndian(id) ? size - 1 - b : b]) << (8 * b);
    // A zero in the flag table means the format is signed.
    const bool isSigned = CSampleType::sUnsignedFlags[id] == 0;
    const int bits = 8 * size;
    // Sign extension by subtraction: for two bytes, 0x8000 is 32768 and becomes 32768 - 65536 =
    // -32768, whereas 0x7fff has a clear top bit and stays 32767.
    if (isSigned && (v >> (bits - 1)) != 0)
        return int64_t(v) - (int64_t(1) << bits);
    return int64_t(v);
}

// Pins how many codes each pair moves away from the ideal integer mapping. A change in scale,
// rounding or order of operations in a format rule would shift these counts even where the sampled
// values still hold.
TEST(SampleConverterValuesTest, ExhaustiveChangeCountsOf8And16BitPairs)
{
    CCountedPtr<CSampleFunnelFilter> identity(new RecordingFilter());
    // Turns the raw code into the signed value: x = 255 becomes -1. The lambdas for the table
    // capture nothing, so they convert to plain function pointers and rows with different lambdas
    // can share one member type.
    auto s8 = [](uint32_t x) { return int64_t(int8_t(x)); };
    auto s16 = [](uint32_t x) { return int64_t(int16_t(x)); };
    auto same = [](uint32_t x) { return int64_t(x); };
    const struct {
        int in, out;
        uint32_t codes;
        int64_t (*expected)(uint32_t);
        // How many of the `codes` inputs give something other than `expected`. Between 2 and 14 it
        // is 0, because the unfiltered pair swaps bytes and does no arithmetic.
        size_t changes;
    } cases[] = {
        {8, 8, 256, +same, 40},
        {8, 20, 256, +same, 40},
        {20, 8, 256, +same, 40},
        {1, 1, 256, +s8, 32},
        {13, 1, 256, +s8, 32},
        {1, 13, 256, +s8, 32},
        {8, 1, 256, +[](uint32_t x) { return int64_t(x) - 128; }, 80},
        {20, 13, 256, +[](uint32_t x) { return int64_t(x) - 128; }, 80},
        {1, 8, 256, +[](uint32_t x) { return int64_t(int8_t(x)) + 128; }, 46},
        {13, 20, 256, +[](uint32_t x) { return int64_t(int8_t(x)) + 128; }, 46},
        {9, 9, 65536, +same, 5479},
        {9, 21, 65536, +same, 5479},
        {21, 9, 65536, +same, 5479},
        {14, 14, 65536, +s16, 160},
        {2, 2, 65536, +s16, 160},
        {9, 2, 65536, +[](uint32_t x) { return int64_t(x) - 32768; }, 17810},
        {21, 14, 65536, +[](uint32_t x) { return int64_t(x) - 32768; }, 17810},
        {14, 9, 65536, +[](uint32_t x) { return int64_t(int16_t(x)) + 32768; }, 9583},
        {14, 21, 65536, +[](uint32_t x) { return int64_t(int16_t(x)) + 32768; }, 9583},
        {14, 2, 65536, +s16, 0},
        {2, 14, 65536, +s16, 0},
    };
    for (const auto& c : cases) {
        // Decoding depends on the output id, so the lambda captures the row and is made anew for
        // each case.
        auto decode = [&](const uint8_t* p) { return DecodeInt(c.out, p); };
        // The unfiltered run. Pairs that differ by byte order alone, such as 8 to 8 and 8 to 20,
        // expect the same count.
        EXPECT_EQ(CountChanges(c.in, c.out, c.codes, decode, c.expected), c.changes) << c.in << " -> " << c.out;
        // A filter that returns its argument changes nothing outside the int16 pair rule.
        if (!((c.in == 2 && c.out == 14) || (c.in == 14 && c.out == 2))) {
            // Repeats the count through the filtered loop, which shows that reading and writing
            // one sample at a time gives as many changes as the block path.
            EXPECT_EQ(CountChanges(c.in, c.out, c.codes, decode, c.expected, identity), c.changes) << c.in << " -> " << c.out;
        }
    }
    // With that filter the int16 pair moves every non-zero sample one step toward zero.
    auto decode2 = [](const uint8_t* p) { return DecodeInt(2, p); };
    // 65535 is every code but 0. Scaling by 32767 / 32768 lowers the magnitude by at most one, and
    // truncation drops the fraction, so 1 gives 0 and -32768 gives exactly -32767.
    EXPECT_EQ(CountChanges(14, 2, 65536, decode2, s16, identity), 65535u);
}

// Runs over all 2^24 codes of the packed formats in both directions between 10 and 22.
TEST(SampleConverterValuesTest, UnsignedPacked24BitPairChangesTheQuotedNumberOfCodes)
{
    auto decode = [](const uint8_t* p) { return DecodeInt(22, p); };
    auto same = [](uint32_t x) { return int64_t(x); };
    EXPECT_EQ(CountChanges(10, 22, 1u << 24, decode, same), 1396759u);
    auto decode10 = [](const uint8_t* p) { return DecodeInt(10, p); };
    // The count matches the opposite direction because the two formats share their arithmetic and
    // differ in byte order.
    EXPECT_EQ(CountChanges(22, 10, 1u << 24, decode10, same), 1396759u);

    // The signed and unsigned packed forms into each other, over every code: unsigned x gives
    // x - 8388607 below 8388608 and x - 8388608 from there; signed v gives v + 8388607 (-8388608
    // gives 0); signed to signed moves every non-zero value one step toward zero.
    auto decode3 = [](const uint8_t* p) { return DecodeInt(3, p); };
    auto decode15 = [](const uint8_t* p) { return DecodeInt(15, p); };
    // Codes 8388607 and 8388608 both give 0. There are 16777216 codes but 16777215 values from
    // -8388607 to 8388607, so two codes have to meet.
    auto fromUnsigned = [](uint32_t x) { return x < 8388608u ? int64_t(x) - 8388607 : int64_t(x) - 8388608; };
    // Moves bit 23 into the sign bit and shifts back arithmetically: 0xffffff becomes 0xffffff00
    // and then -1.
    auto signedValue = [](uint32_t x) { return int64_t(int32_t(x << 8) >> 8); };
    // The special case is needed because -8388608 reads as exactly -1.0 and stores 0, the same as
    // -8388607, where the formula alone would give -1.
    auto fromSigned = [&](uint32_t x) { return signedValue(x) == -8388608 ? int64_t(0) : signedValue(x) + 8388607; };
    // Reading divides by 2^23 and writing multiplies by 8388607, which leaves v - v / 2^23.
    // Truncation then takes away one step: 1 gives 0, 8388607 gives 8388606 and -8388608 gives
    // -8388607. This lambda captures another one, which CountChanges accepts because its callables
    // are template parameters.
    auto towardZero = [&](uint32_t x) {
        const int64_t v = signedValue(x);
        return v > 0 ? v - 1 : v < 0 ? v + 1 : 0;
    };
    // A count of 0 here means that the formula holds for every code, not that the samples are
    // unchanged: the expected functions already contain the shifts.
    EXPECT_EQ(CountChanges(10, 3, 1u << 24, decode3, fromUnsigned), 0u);
    EXPECT_EQ(CountChanges(22, 15, 1u << 24, decode15, fromUnsigned), 0u);
    EXPECT_EQ(CountChanges(15, 10, 1u << 24, decode10, fromSigned), 0u);
    EXPECT_EQ(CountChanges(15, 22, 1u << 24, decode, fromSigned), 0u);
    // The outputs 3 and 15 obey one formula, so each needs just the decoder for its own byte
    // order.
    EXPECT_EQ(CountChanges(15, 3, 1u << 24, decode3, towardZero), 0u);
    EXPECT_EQ(CountChanges(15, 15, 1u << 24, decode15, towardZero), 0u);
}

}  // namespace
