// The 24-, 25- and 32-bit layouts: the conversion tables, byte orders and change counts quoted
// for packed 24-bit, unsigned wide 24-bit, signed wide 24/25-bit and the unsigned and swapped
// 32-bit formats.
#include "sample-formats/tests/FunnelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Stores `value` as a sample of format `id` at p (format 16 with a zero pad byte).
void EncodeIntTo(int id, int64_t value, uint8_t* p)
{
    // Works on the two's complement bits, least significant byte first, and mirrors the index for
    // big-endian formats. A value of -2 in format 16 becomes 00 FF FF FE: the fourth byte, which
    // would be the sign extension, is the pad and lands at the front.
    const int size = CSampleType(id).GetSize();
    for (int i = 0; i < size; ++i) {
        const uint8_t byte = (id == 16 && i == 3) ? 0 : uint8_t(uint64_t(value) >> (8 * i));
        p[IsBigEndian(id) ? size - 1 - i : i] = byte;
    }
}

std::vector<uint8_t> EncodeInt(int id, int64_t value)
{
    std::vector<uint8_t> bytes(size_t(CSampleType(id).GetSize()));
    EncodeIntTo(id, value, bytes.data());
    return bytes;
}

// Reads an integer sample of up to 4 bytes back into a number, undoing EncodeIntTo. Containers are
// read whole except for format 16, so a wrong top byte in format 4, 11 or 23 shows up as a wrong
// value and is not masked away.
int64_t DecodeWideInt(int id, const uint8_t* p)
{
    const int size = CSampleType(id).GetSize();
    uint64_t v = 0;
    for (int b = 0; b < size; ++b)
        v |= uint64_t(p[IsBigEndian(id) ? size - 1 - b : b]) << (8 * b);
    // Sign extension by subtraction: a signed value with its top bit set has 2^bits taken off. For
    // format 16, 0xFFFFFE is 16777214 - 16777216 = -2. The pad has to be cleared first, or it
    // would end up in the result.
    int bits = 8 * size;
    if (id == 16)
        bits = 24, v &= 0xFFFFFF;
    if (CSampleType::sUnsignedFlags[id] == 0 && (v >> (bits - 1)) != 0)
        return int64_t(v) - (int64_t(1) << bits);
    return int64_t(v);
}

// Puts the bytes into host order before copying them into a float or double. The copy avoids
// reading a floating-point value through a byte pointer that may not be aligned for it. Sizes
// other than 4 are taken as 8, so the id must be a floating-point format.
double DecodeFloating(int id, const uint8_t* p)
{
    uint8_t bytes[8];
    const int size = CSampleType(id).GetSize();
    for (int i = 0; i < size; ++i)
        bytes[i] = p[IsBigEndian(id) ? size - 1 - i : i];
    if (size == 4) {
        float f;
        std::memcpy(&f, bytes, 4);
        return f;
    }
    double d;
    std::memcpy(&d, bytes, 8);
    return d;
}

// Converts `inputs` (values of format `in`) in one call and decodes the outputs.
std::vector<double> ConvertValues(int in, int out, const std::vector<int64_t>& inputs)
{
    const size_t inSize = size_t(CSampleType(in).GetSize());
    std::vector<uint8_t> input(inputs.size() * inSize);
    for (size_t i = 0; i < inputs.size(); ++i)
        EncodeIntTo(in, inputs[i], input.data() + i * inSize);
    const size_t outSize = size_t(CSampleType(out).GetSize());
    std::vector<uint8_t> output(inputs.size() * outSize);
    FunnelPtr converter = MakeConverter(in, out);
    // The whole list goes through a single call, so the tests also cover stepping from one sample
    // to the next; the last argument counts samples, not bytes.
    converter->FunnelBuffer(output.data(), input.data(), int(inputs.size()));
    std::vector<double> values;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const uint8_t* p = output.data() + i * outSize;
        // A double holds each integer of up to 32 bits exactly, so one result type serves both
        // kinds of output and the tests can compare with plain equality.
        values.push_back(CSampleType::sFloatingFlags[out] ? DecodeFloating(out, p) : double(DecodeWideInt(out, p)));
    }
    return values;
}

TEST(WideFormatsTest, Packed24BitCodesConvertToTheQuotedValues)
{
    // Both lists take the two extremes, their neighbours and the middle. The unsigned range has an
    // even number of codes, so its middle falls between 8388607 and 8388608, while the signed list
    // has a true 0.
    const std::vector<int64_t> unsignedCodes = {0, 1, 8388607, 8388608, 16777215};
    const std::vector<int64_t> signedCodes = {-8388608, -1, 0, 1, 8388607};
    // Unsigned code 16777215 stands for exactly 1.0 and reaches the top of each output. Signed
    // code 8388607 is 1 - 2^-23, one step short, so the 8-, 16- and 24-bit outputs end one below
    // their maximum (126, 32766, 8388606) and the 32-bit ones 256 below.
    const struct {
        std::vector<int> outputs;
        std::vector<double> fromUnsigned, fromSigned;
    } rows[] = {
        {{1, 13}, {-128, -127, 0, 0, 127}, {-128, 0, 0, 0, 126}},
        {{2, 14}, {-32768, -32767, 0, 0, 32767}, {-32768, 0, 0, 0, 32766}},
        {{3, 15}, {-8388607, -8388606, 0, 0, 8388607}, {-8388607, 0, 0, 0, 8388606}},
        {{5, 17}, {-2147483648.0, -2147483391, -128, 127, 2147483647}, {-2147483648.0, -256, 0, 255, 2147483391}},
        {{6, 18},
         {-1.0, -0.9999998807907104, -5.960464477539063e-08, 5.960464477539063e-08, 1.0},
         {-1.0, -1.1920928955078125e-07, 0.0, 1.1920928955078125e-07, 0.9999998807907104}},
        {{8, 20}, {0, 0, 127, 127, 255}, {0, 127, 127, 127, 254}},
        {{9, 21}, {0, 0, 32767, 32767, 65535}, {0, 32767, 32767, 32767, 65534}},
        {{10, 22}, {0, 0, 8388607, 8388608, 16777215}, {0, 8388606, 8388607, 8388608, 16777214}},
        {{12, 24}, {0, 256, 2147483519, 2147483775, 4294967295.0}, {0, 2147483391, 2147483647, 2147483903, 4294967039.0}},
    };
    for (const auto& row : rows)
        for (int out : row.outputs) {
            // Formats 10 and 22 hold the same codes in opposite byte orders, so one expected row
            // must fit both inputs, and each output pair must agree as well.
            EXPECT_EQ(ConvertValues(10, out, unsignedCodes), row.fromUnsigned) << "10 -> " << out;
            EXPECT_EQ(ConvertValues(22, out, unsignedCodes), row.fromUnsigned) << "22 -> " << out;
            EXPECT_EQ(ConvertValues(15, out, signedCodes), row.fromSigned) << "15 -> " << out;
        }
}

TEST(WideFormatsTest, Packed24BitByteOrders)
{
    // 1193046 (0x123456) is 56 34 12 in format 10 and 12 34 56 in format 22; -2 is FE FF FF in
    // format 3 and FF FF FE in format 15: each pair reads as the same value.
    auto read = [](int id, const char* hex) {
        const std::vector<uint8_t> in = FromHex(hex);
        double n = 0;
        // Format 7 is a double in host order, so the converter can write straight into n, and the
        // checks see the normalized value before any integer rounding.
        FunnelPtr(MakeConverter(id, 7))->FunnelBuffer(&n, in.data(), 1);
        return n;
    };
    EXPECT_EQ(read(10, "563412"), read(22, "123456"));
    // The unsigned scale is 2 / 16777215 with 1 taken off, which maps code 0 to -1.0 and code
    // 16777215 to 1.0. The signed checks below use 2^-23 instead.
    EXPECT_EQ(read(10, "563412"), 1193046 * 1.1920929665620903e-07 - 1.0);
    EXPECT_EQ(read(3, "feffff"), -2 * 0x1p-23);
    EXPECT_EQ(read(15, "fffffe"), -2 * 0x1p-23);
    EXPECT_EQ(read(15, "800000"), -1.0);
    // The same bytes as the check above, now unsigned: code 8388608 lies half a step above the
    // middle, so it gives 1 / 16777215 and not 0.
    EXPECT_EQ(read(22, "800000"), 5.96046483281043e-08);
    EXPECT_EQ(read(15, "ffffff"), -0x1p-23);
    EXPECT_EQ(read(10, "ffffff"), 1.0);
    EXPECT_EQ(read(22, "ffffff"), 1.0);
    // Written: a value of 1193046 goes out in each format's own order.
    EXPECT_EQ(ToHex(EncodeInt(22, 1193046)), "123456");
    std::vector<uint8_t> out(3);
    const std::vector<uint8_t> in = FromHex("123456");
    // Swapping byte order is a full conversion and not a byte shuffle, so even 24 bit to 24 bit
    // can lose a step.
    FunnelPtr(MakeConverter(22, 10))->FunnelBuffer(out.data(), in.data(), 1);
    EXPECT_EQ(ToHex(out), "553412");  // 1193045: one step lower, least significant byte first
}

// Runs each of the 2^24 codes through the pair and counts the results that differ. The exact
// counts pin down the rounding: a change in the arithmetic or its precision would move them even
// if single spot values still held.
TEST(WideFormatsTest, UnsignedWide24BitPairChangesTheQuotedNumberOfValues)
{
    constexpr uint32_t kCodes = 1u << 24;
    for (const auto& [in, out] : {std::pair{11, 23}, std::pair{23, 11}, std::pair{11, 11}}) {
        std::vector<uint8_t> input(size_t(kCodes) * 4), output(size_t(kCodes) * 4);
        for (uint32_t x = 0; x < kCodes; ++x)
            EncodeIntTo(in, x, input.data() + size_t(x) * 4);
        FunnelPtr(MakeConverter(in, out))->FunnelBuffer(output.data(), input.data(), int(kCodes));
        // A result may equal its input or be one lower; anything else counts as other, which must
        // stay 0. That includes a nonzero fourth byte, since the decoder reads the full container.
        size_t lower = 0, other = 0, lowerAboveMid = 0;
        for (uint32_t x = 0; x < kCodes; ++x) {
            const int64_t y = DecodeWideInt(out, output.data() + size_t(x) * 4);
            if (y == int64_t(x) - 1) {
                ++lower;
                lowerAboveMid += x >= 8388608;
            } else if (y != int64_t(x)) {
                ++other;
            }
        }
        // About 8.3 percent of the codes drop by one, nearly all of them below the middle: just 8
        // are at 8388608 or higher. The count is the same for both byte orders and for format 11
        // to itself.
        EXPECT_EQ(lower, 1396759u) << in << " -> " << out;
        EXPECT_EQ(other, 0u);
        EXPECT_EQ(lowerAboveMid, 8u);
    }
    // The first four inputs are among the codes that drop by one; both extremes, the two middle
    // codes and 16777214 come back unchanged.
    EXPECT_EQ(ConvertValues(11, 23, {1, 2, 10, 1193046, 0, 8388607, 8388608, 16777214, 16777215}),
              (std::vector<double>{0, 1, 9, 1193045, 0, 8388607, 8388608, 16777214, 16777215}));
    // The wide container changes nothing in the value: these results equal those of the packed
    // unsigned codes, such as 8388607 giving -128 in 32 bits.
    EXPECT_EQ(ConvertValues(11, 2, {0, 8388607, 8388608, 16777215}), (std::vector<double>{-32768, 0, 0, 32767}));
    EXPECT_EQ(ConvertValues(23, 5, {0, 8388607, 8388608, 16777215}),
              (std::vector<double>{-2147483648.0, -128, 127, 2147483647}));
    EXPECT_EQ(ConvertValues(11, 8, {0, 8388607, 8388608, 16777215}), (std::vector<double>{0, 127, 127, 255}));
    EXPECT_EQ(ConvertValues(23, 12, {0, 8388607, 8388608, 16777215}),
              (std::vector<double>{0, 2147483519, 2147483775, 4294967295.0}));
    EXPECT_EQ(ConvertValues(11, 16, {0, 8388607, 8388608, 16777215}), (std::vector<double>{-8388607, 0, 0, 8388607}));
}

TEST(WideFormatsTest, SignedWide24And25BitConversionsOverTheWholeRange)
{
    // Every sample of format 16's range, converted to each of the four wide formats, a chunk
    // at a time.
    FunnelPtr to16 = MakeConverter(16, 16), to4 = MakeConverter(16, 4), to25 = MakeConverter(16, 25), to26 = MakeConverter(16, 26);
    // The range of 2^24 values takes 256 passes of 65536 samples, which keeps the buffers at 256
    // KiB each.
    constexpr int kChunk = 1 << 16;
    std::vector<uint8_t> input(kChunk * 4), out16(kChunk * 4), out4(kChunk * 4), out25(kChunk * 4), out26(kChunk * 4);
    size_t wrong = 0;
    for (int64_t first = -8388608; first < 8388608; first += kChunk) {
        for (int i = 0; i < kChunk; ++i)
            EncodeIntTo(16, first + i, input.data() + 4 * i);
        to16->FunnelBuffer(out16.data(), input.data(), kChunk);
        to4->FunnelBuffer(out4.data(), input.data(), kChunk);
        to25->FunnelBuffer(out25.data(), input.data(), kChunk);
        to26->FunnelBuffer(out26.data(), input.data(), kChunk);
        for (int i = 0; i < kChunk; ++i) {
            const int64_t x = first + i;
            // Formats 16 and 4 come out one step nearer to zero, with 0 staying 0: 5 becomes 4 and
            // -5 becomes -4.
            const int64_t towardZero = x > 0 ? x - 1 : x < 0 ? x + 1 : 0;
            wrong += DecodeWideInt(16, out16.data() + 4 * i) != towardZero || DecodeWideInt(4, out4.data() + 4 * i) != towardZero;
            // Format 25 has one more bit, so the value doubles before it loses a step: 5 becomes 9
            // and -5 becomes -9.
            wrong += DecodeWideInt(25, out25.data() + 4 * i) != (x > 0 ? 2 * x - 1 : x < 0 ? 2 * x + 1 : 0);
            // Format 26 gets the doubled value with no step lost, so 25 and 26 differ in more than
            // byte order and can't share an expectation.
            wrong += DecodeWideInt(26, out26.data() + 4 * i) != 2 * x;
        }
    }
    EXPECT_EQ(wrong, 0u);

    // Format 26 keeps every container, also outside the nominal range (a spread of 2^20 of them).
    std::vector<uint8_t> containers;
    for (uint32_t i = 0; i < (1u << 20); ++i) {
        // The product wraps modulo 2^32, so these patterns spread over the whole container range,
        // far past the nominal 16777216 on either side.
        const uint32_t v = i * 4099u + (i >> 7);
        for (int b = 0; b < 4; ++b)
            containers.push_back(uint8_t(v >> (8 * b)));
    }
    // In big-endian order these are the largest and smallest containers, -1, and the nominal
    // maximum 16777216. Some contain zero bytes, so they are copied by a fixed length of 4 and not
    // as strings.
    for (const uint8_t* extreme : {(const uint8_t*)"\x7f\xff\xff\xff", (const uint8_t*)"\x80\x00\x00\x00",
                                   (const uint8_t*)"\xff\xff\xff\xff", (const uint8_t*)"\x01\x00\x00\x00"})
        containers.insert(containers.end(), extreme, extreme + 4);
    std::vector<uint8_t> result(containers.size());
    FunnelPtr(MakeConverter(26, 26))->FunnelBuffer(result.data(), containers.data(), int(containers.size() / 4));
    EXPECT_EQ(result, containers);
    // The same containers again with a filter attached: going through it must not cost any bits
    // either.
    CCountedPtr<CSampleFunnelFilter> identity(new RecordingFilter());
    FunnelPtr(MakeConverter(26, 26, identity))->FunnelBuffer(result.data(), containers.data(), int(containers.size() / 4));
    EXPECT_EQ(result, containers);

    // Going from 26 to 25 does lose a step towards zero, so 1 and -1 both end at 0.
    EXPECT_EQ(ConvertValues(26, 25, {16777215, -16777216, 16777216, 1, -1}),
              (std::vector<double>{16777214, -16777215, 16777215, 0, 0}));
    // Halving comes first, then the step towards zero: 16777216 gives 8388607, and 2 gives 1 and
    // then 0. The negative end is therefore -8388607, not -8388608.
    EXPECT_EQ(ConvertValues(26, 4, {16777216, 16777215, 2, 1, -16777216}), (std::vector<double>{8388607, 8388606, 0, 0, -8388607}));
    EXPECT_EQ(ConvertValues(26, 16, {16777216, 16777215, 2, 1, -16777216}), (std::vector<double>{8388607, 8388606, 0, 0, -8388607}));
    // Into 32 bits a 24-bit step is worth 256. Positive values end one short (1 gives 255), while
    // negative ones are exact (-1 gives -256).
    EXPECT_EQ(ConvertValues(16, 5, {8388607, 1, 0, -1, -8388608}), (std::vector<double>{2147483391, 255, 0, -256, -2147483648.0}));
    EXPECT_EQ(ConvertValues(16, 2, {8388607, 4194304, 1, -1, -8388608}), (std::vector<double>{32766, 16383, 0, 0, -32768}));
    // Format 16's pad byte is never read, and always written as 0.
    std::vector<uint8_t> padded = FromHex("ab7fffff"), out(4, 0xA5);
    // The output starts out as A5 bytes, so a pad that was left unwritten would show. The value
    // 7fffff comes back one step lower as 7ffffe.
    FunnelPtr(MakeConverter(16, 16))->FunnelBuffer(out.data(), padded.data(), 1);
    EXPECT_EQ(ToHex(out), "007ffffe");
}

// Share of the sampled 32-bit inputs whose conversion is not `expected`, in percent.
template <class Expected>
double ChangedPercent(int in, int out, Expected expected)
{
    std::vector<int64_t> inputs;
    for (uint32_t i = 0; i < (1u << 20); ++i) {
        // Multiplying by an odd number modulo 2^32 never maps two inputs to the same value, so
        // these are 2^20 distinct samples, and the same ones on each run.
        const uint32_t v = i * 2654435761u;
        inputs.push_back(CSampleType::sUnsignedFlags[in] ? int64_t(v) : int64_t(int32_t(v)));
    }
    const std::vector<double> results = ConvertValues(in, out, inputs);
    size_t changed = 0;
    // The callback gives the ideal result for an input, so a conversion between signed and
    // unsigned can be measured against the shifted value.
    for (size_t i = 0; i < inputs.size(); ++i)
        changed += results[i] != double(expected(inputs[i]));
    return 100.0 * double(changed) / double(inputs.size());
}

TEST(WideFormatsTest, ThirtyTwoBitSignedToItselfKeepsEveryValueBelow2097153)
{
    // Takes the 4194305 values from -2097152 to 2097152 one by one, since a sampled share could
    // miss a single change near zero.
    std::vector<int64_t> small;
    for (int64_t x = -2097152; x <= 2097152; ++x)
        small.push_back(x);
    const std::vector<double> results = ConvertValues(5, 5, small);
    size_t changed = 0;
    for (size_t i = 0; i < small.size(); ++i)
        changed += results[i] != double(small[i]);
    EXPECT_EQ(changed, 0u);
}

// Formats 12 and 24 at 0, 2147483647, 2147483648 and 4294967295, and format 17 at -2147483648,
// -1, 0 and 2147483647, into the other formats.
TEST(WideFormatsTest, ThirtyTwoBitValuesConvertToTheQuotedValues)
{
    // The extremes and the two codes on either side of the middle. Both middle codes give the same
    // integer in each output, and in floating point they lie 2^-32 below and above zero.
    const std::vector<int64_t> unsignedValues = {0, 2147483647, 2147483648LL, 4294967295LL};
    const struct {
        std::vector<int> outputs;
        std::vector<double> expected;
    } rows[] = {
        {{1, 13}, {-128, 0, 0, 127}},
        {{8, 20}, {0, 127, 127, 255}},
        {{2, 14}, {-32768, 0, 0, 32767}},
        {{9, 21}, {0, 32767, 32767, 65535}},
        {{3, 15, 4, 16}, {-8388607, 0, 0, 8388607}},
        {{10, 22, 11, 23}, {0, 8388607, 8388607, 16777215}},
        {{25}, {-16777215, 0, 0, 16777215}},
        {{26}, {-16777216, 0, 0, 16777216}},
        {{5, 17}, {-2147483648.0, 0, 0, 2147483647}},
        {{6, 18}, {-1.0, -2.3283064365386963e-10, 2.3283064365386963e-10, 1.0}},
    };
    for (const auto& row : rows)
        for (int out : row.outputs) {
            EXPECT_EQ(ConvertValues(12, out, unsignedValues), row.expected) << "12 -> " << out;
            EXPECT_EQ(ConvertValues(24, out, unsignedValues), row.expected) << "24 -> " << out;
        }
    // Neighbouring 32-bit codes are about 4.7e-10 apart, much finer than a float can resolve near
    // 1.0, so 1 and 2 merge with -1.0 and 4294967294 with 1.0.
    EXPECT_EQ(ConvertValues(12, 6, {1, 2, 4294967294LL}), (std::vector<double>{-1.0, -1.0, 1.0}));
    // The top integer is reached by the maximum code alone: one code lower already gives 126.
    EXPECT_EQ(ConvertValues(24, 1, {4294967294LL}), (std::vector<double>{126}));

    const std::vector<int64_t> signedValues = {-2147483648LL, -1, 0, 2147483647};
    EXPECT_EQ(ConvertValues(17, 8, signedValues), (std::vector<double>{0, 127, 127, 255}));
    EXPECT_EQ(ConvertValues(17, 2, signedValues), (std::vector<double>{-32768, 0, 0, 32767}));
    // Signed 32-bit input is scaled so that both extremes reach full scale, which puts zero
    // between -1 and 0. Unlike in the 24-bit signed formats, code 0 is therefore not silence but
    // 2^-32.
    EXPECT_EQ(ConvertValues(17, 7, signedValues),
              (std::vector<double>{-1.0, -2.3283064376228985e-10, 2.3283064365386963e-10, 1.0}));
}

TEST(WideFormatsTest, ThirtyTwoBitConversionsChangeAboutTheQuotedShares)
{
    auto same = [](int64_t x) { return x; };
    // The inputs are fixed, so each share is repeatable; the tolerance is there because the quoted
    // percentages are rounded.
    EXPECT_NEAR(ChangedPercent(5, 5, same), 0.25, 0.05);
    EXPECT_NEAR(ChangedPercent(12, 12, same), 8.4, 0.3);
    EXPECT_NEAR(ChangedPercent(24, 12, same), 8.4, 0.3);
    EXPECT_NEAR(ChangedPercent(17, 17, same), 0.25, 0.05);
    EXPECT_NEAR(ChangedPercent(17, 5, same), 0.25, 0.05);
    // Between unsigned and signed the ideal result is offset by 2^31, so that 0 pairs with
    // -2147483648. Crossing over changes far more values than staying within one signedness.
    EXPECT_NEAR(ChangedPercent(12, 17, [](int64_t x) { return x - 2147483648LL; }), 27.0, 1.0);
    EXPECT_NEAR(ChangedPercent(17, 24, [](int64_t x) { return x + 2147483648LL; }), 14.6, 0.5);

    // Extremes and middle codes survive, while 1, 2, 100 and 12345 drop by one, as do codes on
    // both sides of the middle.
    EXPECT_EQ(ConvertValues(12, 12, {1, 2, 100, 12345, 2147482112, 2147484672, 4294964224LL, 0, 2147483647, 2147483648LL,
                                     2147483649LL, 4294967294LL, 4294967295LL}),
              (std::vector<double>{0, 1, 99, 12344, 2147482111, 2147484671, 4294964223.0, 0, 2147483647, 2147483648.0,
                                   2147483649.0, 4294967294.0, 4294967295.0}));
    // Small values are kept and large ones move one step towards zero, so the sign decides the
    // direction: 2147482112 falls and -2147482112 rises.
    EXPECT_EQ(ConvertValues(17, 5, {2147482112, -2147482112, -2147483648LL, -1, 0, 1, 12345, 2147483647}),
              (std::vector<double>{2147482111, -2147482111, -2147483648.0, -1, 0, 1, 12345, 2147483647}));
    // Around the middle, 2147483647 to 2147483649 all end at 0, where the ideal results would be
    // -1, 0 and 1.
    EXPECT_EQ(ConvertValues(24, 17, {2147483647, 2147483648LL, 2147483649LL, 2147483650LL, 4294964224LL, 0, 1, 4294967295LL}),
              (std::vector<double>{0, 0, 0, 1, 2147480575, -2147483648.0, -2147483647, 2147483647}));
    EXPECT_EQ(ConvertValues(17, 12, {-2147483648LL, -2147483647, -2147483646, -1, 0, 2147482112, 2147483647}),
              (std::vector<double>{0, 0, 1, 2147483647, 2147483648.0, 4294965760.0, 4294967295.0}));
    EXPECT_EQ(ConvertValues(12, 6, {0, 1, 2, 2147483647, 2147483648LL, 4294967294LL, 4294967295LL}),
              (std::vector<double>{-1.0, -1.0, -1.0, -2.3283064365386963e-10, 2.3283064365386963e-10, 1.0, 1.0}));
    EXPECT_EQ(ConvertValues(24, 10, {0, 2147483647, 2147483648LL, 4294967295LL}), (std::vector<double>{0, 8388607, 8388607, 16777215}));
    EXPECT_EQ(ConvertValues(12, 9, {0, 2147483647, 2147483648LL, 4294967295LL}), (std::vector<double>{0, 32767, 32767, 65535}));
    EXPECT_EQ(ConvertValues(12, 16, {0, 2147483647, 2147483648LL, 4294967295LL}), (std::vector<double>{-8388607, 0, 0, 8388607}));
    EXPECT_EQ(ConvertValues(17, 6, {-2147483648LL, -1, 0, 2147483647}),
              (std::vector<double>{-1.0, -2.3283064365386963e-10, 2.3283064365386963e-10, 1.0}));
}

}  // namespace
