/*
 * Checks the digest class against known MD5 results and against itself: two hashes fed by
 * different routes must compare equal when they stand for the same bytes. Tests feed bytes through
 * the Add methods, then read the state as 128, 64 or 32 bits or as a UUID, or compare two objects
 * with UPCompare. A digest is finished by reading it, and adding may go on afterwards. The last
 * test stands apart and checks how a wanted capacity is mapped to a hash table size.
 */
#include "portable-core/runtime/CSizeableHash.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string HexOf(const CSizeableHash& hash)
{
    uint64_t hi, lo;
    hash.GetU128(hi, lo);
    // Two words of 16 zero-padded digits make 32 characters, plus the terminator.
    char text[33];
    std::snprintf(text, sizeof text, "%016" PRIX64 "%016" PRIX64, hi, lo);
    return text;
}

// Byte i is (i * 7 + 3) mod 256, so the data starts 3, 10, 17. As 7 is odd, the sequence repeats
// only after 256 bytes, and neighbouring 64-byte blocks differ.
std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

// Digests as md5sum prints them (upper-cased).
TEST(SizeableHash, DigestEqualsMd5sum)
{
    const struct {
        std::string input;
        const char* md5;
    } cases[] = {
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"The quick brown fox jumps over the lazy dog", "9E107D9D372BB6826BD81D3542A419D6"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto& c : cases) {
        CSizeableHash hash;
        hash.AddBytes(c.input.data(), static_cast<int32_t>(c.input.size()));
        EXPECT_EQ(HexOf(hash), c.md5) << c.input;
    }
}

TEST(SizeableHash, ChunkingDoesNotChangeTheDigest)
{
    const std::vector<uint8_t> data = Pattern(100000);
    // MD5 works on 64-byte blocks: 63, 64 and 65 fall just around that edge, 1 and 3 build blocks
    // from many small pieces, and 100000 feeds everything in one call.
    for (size_t chunk : {1u, 3u, 63u, 64u, 65u, 1000u, 100000u}) {
        CSizeableHash hash;
        for (size_t offset = 0; offset < data.size(); offset += chunk) {
            // The last piece may be short: chunk 3 gives 33333 full pieces and then a single byte.
            const size_t n = std::min(chunk, data.size() - offset);
            hash.AddBytes(data.data() + offset, static_cast<int32_t>(n));
        }
        EXPECT_EQ(HexOf(hash), "59F08777FCD1AA2B8E0C8F892CFAAE09") << "chunk " << chunk;
    }
}

TEST(SizeableHash, EmptyHashReadsZeroAndAddsNothing)
{
    CSizeableHash empty;
    EXPECT_EQ(empty.GetU64(), 0u);
    EXPECT_EQ(empty.GetU32(), 0u);
    EXPECT_EQ(empty.GetU128(), (UPTwiceWideUnsigned{0, 0}));
    // Name-based version 3, variant bits 1 0.
    EXPECT_EQ(empty.GetUUID(), (UPTwiceWideUnsigned{0x3000u, 0x8000000000000000ull}));

    CSizeableHash a, b;
    a.AddString("x");
    b.AddString("x");
    b.AddHash(empty);
    EXPECT_EQ(UPCompare(a, b), 0);
}

TEST(SizeableHash, DerivedWidthsFoldTheDigest)
{
    CSizeableHash hash;
    hash.AddBytes("abc", 3);
    uint64_t hi, lo;
    hash.GetU128(hi, lo);
    EXPECT_EQ(hi, 0x900150983CD24FB0ull);
    EXPECT_EQ(lo, 0xD6963F7D28E17F72ull);
    // For "abc" the two halves XOR to 0x46976FE5143330C2, and the halves of that XOR to the 32-bit
    // value 0x52A45F27.
    EXPECT_EQ(hash.GetU64(), hi ^ lo);
    EXPECT_EQ(hash.GetU32(), static_cast<uint32_t>((hi ^ lo) >> 32) ^ static_cast<uint32_t>(hi ^ lo));
}

TEST(SizeableHash, UuidFoldsReplacedBitsAndMarksVersionAndVariant)
{
    CSizeableHash hash;
    hash.AddBytes("abc", 3);
    uint64_t hi, lo, uhi, ulo;
    hash.GetU128(hi, lo);
    hash.GetUUID(uhi, ulo);
    // The version nibble overwrites bits 12 to 15, so their old value is first XORed into bits 24
    // to 27. Here the low part 0x3CD24FB0 loses its 4, becomes 0x38D20FB0 and ends as 0x38D23FB0.
    EXPECT_EQ(uhi, ((hi & ~0xf000ull) ^ ((hi & 0xf000ull) << 12)) | 0x3000u);
    EXPECT_EQ(ulo, ((lo & ~(3ull << 62)) ^ ((lo >> 62) << 48)) | (1ull << 63));

    uint8_t big[16];
    hash.GetUUIDBig(big);
    // Big-endian order puts the version in the top nibble of byte 6 and the variant in the top two
    // bits of byte 8.
    EXPECT_EQ(big[6] >> 4, 3);
    EXPECT_EQ(big[8] >> 6, 2);
    EXPECT_EQ(big[0], static_cast<uint8_t>(uhi >> 56));
    EXPECT_EQ(big[15], static_cast<uint8_t>(ulo));

    CSizeableHash random;
    random.MakeRandom();
    uint8_t randomBig[16];
    random.GetUUIDBig(randomBig);
    EXPECT_EQ(randomBig[6] >> 4, 4);
    EXPECT_EQ(randomBig[8] >> 6, 2);
    CSizeableHash other;
    other.MakeRandom();
    EXPECT_NE(UPCompare(random, other), 0);
}

TEST(SizeableHash, TypedAddsFeedTheirBytes)
{
    CSizeableHash withTerminator, withLength, withoutTerminator;
    withTerminator.AddString("hello");
    withLength.AddString("hello", 5);
    withoutTerminator.AddBytes("hello", 5);
    // AddString gives one digest with or without a length, and it differs from the five bare bytes
    // because the terminator is hashed too.
    EXPECT_EQ(UPCompare(withTerminator, withLength), 0);
    EXPECT_NE(UPCompare(withTerminator, withoutTerminator), 0);

    CSizeableHash nullText, nullPointer;
    nullText.AddString(nullptr);
    nullPointer.AddPointer(nullptr);
    EXPECT_EQ(UPCompare(nullText, nullPointer), 0);

    CSizeableHash scalar16, bytes16;
    // The width counts bits: 16 takes the two low bytes, 01 then 02, and drops 03 and 04.
    scalar16.AddScalar(0x04030201u, 16);
    bytes16.AddBytes("\x01\x02", 2);
    EXPECT_EQ(UPCompare(scalar16, bytes16), 0);

    CSizeableHash wide, wideBytes;
    // The initializer names the high half first, but the low half is hashed first, as in
    // little-endian memory.
    wide.AddScalar(UPTwiceWideUnsigned{0x1111111111111111ull, 0x2222222222222222ull});
    wideBytes.Add(0x2222222222222222ull);
    wideBytes.Add(0x1111111111111111ull);
    EXPECT_EQ(UPCompare(wide, wideBytes), 0);
}

TEST(SizeableHash, ReadingDoesNotDisturbFurtherAdds)
{
    CSizeableHash split, whole;
    // Finishing MD5 appends padding, so a read must not finish the running state itself, or "def"
    // would follow that padding.
    split.AddBytes("abc", 3);
    (void)split.GetU64();
    split.AddBytes("def", 3);
    whole.AddBytes("abcdef", 6);
    EXPECT_EQ(split.GetU64(), whole.GetU64());
}

TEST(SizeableHash, AddHelperAddsOnlyOnSuccess)
{
    CSizeableHash hash, reference;
    EXPECT_EQ(hash.AddHelper(nullptr), -1);
    EXPECT_EQ(hash.AddHelper([](uint8_t*) { return 5; }), 5);
    EXPECT_TRUE(hash.IsEmpty());
    // A zero result adds all 16 bytes. The callback sets only the first, so the match below needs
    // the rest of its buffer to be zero beforehand.
    EXPECT_EQ(hash.AddHelper([](uint8_t* out) {
        out[0] = 9;
        return 0;
    }),
              0);
    uint8_t sixteen[16] = {9};
    reference.AddBytes(sixteen, 16);
    EXPECT_EQ(UPCompare(hash, reference), 0);
}

TEST(SizeableHash, TableSizes)
{
    // A request equal to a size keeps it, one above moves up: 53 stays 53, 54 gives 97. Zero and
    // negative requests get the smallest size.
    const struct {
        int32_t wanted, size;
    } cases[] = {{-5, 53}, {0, 53}, {53, 53}, {54, 97}, {97, 97}, {12582918, 50331653}, {20000000, 50331653},
                 {60000000, 100663319}};
    for (const auto& c : cases)
        EXPECT_EQ(FindBarebonesHashTableSize(c.wanted), c.size) << c.wanted;
}

}  // namespace
