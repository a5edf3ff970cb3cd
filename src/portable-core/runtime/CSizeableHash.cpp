/*
 * Feeds the raw bytes of typed values into an MD5 state and reads the digest back whole, folded to
 * 64 or 32 bits, or shaped as a UUID. The Add methods end in Accumulate, which holds a partial
 * block in the buffer and passes full blocks to AccumulateBlock. Each getter goes through
 * GetDigest, which finalises a copy, so more values can be added after a read. Scalars carry no
 * type or length mark, so the order and widths of the calls decide the result.
 */
#include "portable-core/runtime/CSizeableHash.h"

#include <sys/random.h>
#include <x86intrin.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr uint32_t kInitA = 0x67452301u;
constexpr uint32_t kInitB = 0xefcdab89u;
constexpr uint32_t kInitC = 0x98badcfeu;
constexpr uint32_t kInitD = 0x10325476u;

constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
// Picks c where a bit of b is 1 and d where it is 0: with b = 1 the d terms cancel and leave c.
inline uint32_t F1(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
// The same choice with d as the selector: b where d is 1, c where it is 0.
inline uint32_t F2(uint32_t b, uint32_t c, uint32_t d) { return c ^ (d & (b ^ c)); }
inline uint32_t F3(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
inline uint32_t F4(uint32_t b, uint32_t c, uint32_t d) { return c ^ (b | ~d); }

// s must stay within 1 to 31, since shifting a 32-bit value by 32 is undefined; the steps use 4 to
// 23.
inline uint32_t Rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

inline uint64_t ReadBigEndian64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

uint32_t CryptoRandom32()
{
    uint32_t v = 0;
    if (::getrandom(&v, sizeof v, 0) != static_cast<ssize_t>(sizeof v))
        v = static_cast<uint32_t>(std::rand()) ^ (static_cast<uint32_t>(std::rand()) << 16);
    return v;
}

uint64_t CryptoRandom64() { return (static_cast<uint64_t>(CryptoRandom32()) << 32) | CryptoRandom32(); }

}  // namespace

CSizeableHashContext::CSizeableHashContext()
    : m_count(0), m_a(kInitA), m_b(kInitB), m_c(kInitC), m_d(kInitD), m_buffer{}
{
}

// Callers rotate the register names from step to step instead of moving the values. The macro
// expands to two statements, so it must not be the body of an unbraced if or loop.
#define NPL_MD5_STEP(f, a, b, c, d, x, t, s) \
    (a) += f((b), (c), (d)) + (x) + (t);     \
    (a) = Rotl((a), (s)) + (b)

// Mixes one block into the four state words and touches neither the byte count nor the buffer;
// Accumulate does that bookkeeping.
void CSizeableHashContext::AccumulateBlock(const uint8_t block[64])
{
    uint32_t x[16];
    std::memcpy(x, block, 64);  // little-endian machine: the words as MD5 reads them
    uint32_t a = m_a, b = m_b, c = m_c, d = m_d;
    // Unrolled rounds: the constant indices let the compiler keep everything in registers.
    for (int i = 0; i < 16; i += 4) {
        NPL_MD5_STEP(F1, a, b, c, d, x[i], kT[i], 7);
        NPL_MD5_STEP(F1, d, a, b, c, x[i + 1], kT[i + 1], 12);
        NPL_MD5_STEP(F1, c, d, a, b, x[i + 2], kT[i + 2], 17);
        NPL_MD5_STEP(F1, b, c, d, a, x[i + 3], kT[i + 3], 22);
    }
    for (int i = 16; i < 32; i += 4) {
        // Step j of this round reads word (5j + 1) mod 16, so the four unrolled offsets rise by 5.
        // At i = 16 they give words 1, 6, 11 and 0.
        NPL_MD5_STEP(F2, a, b, c, d, x[(5 * i + 1) & 15], kT[i], 5);
        NPL_MD5_STEP(F2, d, a, b, c, x[(5 * i + 6) & 15], kT[i + 1], 9);
        NPL_MD5_STEP(F2, c, d, a, b, x[(5 * i + 11) & 15], kT[i + 2], 14);
        NPL_MD5_STEP(F2, b, c, d, a, x[(5 * i + 16) & 15], kT[i + 3], 20);
    }
    for (int i = 32; i < 48; i += 4) {
        // Here step j reads word (3j + 5) mod 16: at i = 32 that is 5, 8, 11 and 14.
        NPL_MD5_STEP(F3, a, b, c, d, x[(3 * i + 5) & 15], kT[i], 4);
        NPL_MD5_STEP(F3, d, a, b, c, x[(3 * i + 8) & 15], kT[i + 1], 11);
        NPL_MD5_STEP(F3, c, d, a, b, x[(3 * i + 11) & 15], kT[i + 2], 16);
        NPL_MD5_STEP(F3, b, c, d, a, x[(3 * i + 14) & 15], kT[i + 3], 23);
    }
    for (int i = 48; i < 64; i += 4) {
        // Here step j reads word 7j mod 16: at i = 48 that is 0, 7, 14 and 5.
        NPL_MD5_STEP(F4, a, b, c, d, x[(7 * i) & 15], kT[i], 6);
        NPL_MD5_STEP(F4, d, a, b, c, x[(7 * i + 7) & 15], kT[i + 1], 10);
        NPL_MD5_STEP(F4, c, d, a, b, x[(7 * i + 14) & 15], kT[i + 2], 15);
        NPL_MD5_STEP(F4, b, c, d, a, x[(7 * i + 21) & 15], kT[i + 3], 21);
    }
    // Adding to the old state, not replacing it, chains this block to those before it.
    m_a += a;
    m_b += b;
    m_c += c;
    m_d += d;
}

#undef NPL_MD5_STEP

// Between calls, the count modulo 64 is the number of bytes waiting in the buffer. With 60 waiting
// and 70 added, 4 complete the buffered block, 64 are hashed directly and 2 are kept; the count,
// 130, is again 2 modulo 64.
void CSizeableHashContext::Accumulate(const void* bytes, uint32_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint32_t used = m_count & 63u;
    m_count += length;
    if (used != 0) {
        const uint32_t room = 64 - used;
        // An exact fit goes on to be hashed, so a full block is never left waiting.
        if (length < room) {
            std::memcpy(m_buffer + used, p, length);
            return;
        }
        std::memcpy(m_buffer + used, p, room);
        AccumulateBlock(m_buffer);
        p += room;
        length -= room;
    }
    // Whole blocks straight from the caller's memory.
    while (length >= 64) {
        AccumulateBlock(p);
        p += 64;
        length -= 64;
    }
    if (length != 0)
        std::memcpy(m_buffer, p, length);
}

void CSizeableHashContext::Finalize(uint8_t digest[16])
{
    if (m_count == 0) {
        std::memset(digest, 0, 16);
        *this = CSizeableHashContext();
        return;
    }
    // Taken before padding, because Accumulate also counts the padding bytes.
    const uint64_t bits = static_cast<uint64_t>(m_count) * 8u;
    static const uint8_t kPad[64] = {0x80};
    const uint32_t used = m_count & 63u;
    // Pads to 56 modulo 64, leaving room for the 8 length bytes. 10 used bytes need 46; 56 used
    // bytes need 64, as at least the 0x80 byte must be added. The result is therefore 1 to 64 and
    // never reads past kPad.
    const uint32_t padLength = used < 56 ? 56 - used : 120 - used;
    Accumulate(kPad, padLength);
    uint8_t lengthBytes[8];
    std::memcpy(lengthBytes, &bits, 8);
    // This completes the last block, so the state words are final and nothing stays buffered.
    Accumulate(lengthBytes, 8);
    const uint32_t words[4] = {m_a, m_b, m_c, m_d};
    std::memcpy(digest, words, 16);
    *this = CSizeableHashContext();
}

void CSizeableHash::AddBytes(const void* bytes, int32_t length)
{
    if (bytes == nullptr || length <= 0)
        return;
    m_context.Accumulate(bytes, static_cast<uint32_t>(length));
}

void CSizeableHash::AddScalar(uint32_t value, int bits)
{
    // Rounds down to whole bytes: 12 bits add one byte, 7 add none and 40 add four. On this
    // little-endian machine they are the low bytes of the value.
    const int count = bits < 0 ? 0 : (bits > 32 ? 32 : bits) / 8;
    if (count > 0)
        m_context.Accumulate(&value, static_cast<uint32_t>(count));
}

void CSizeableHash::AddScalar(uint64_t value) { m_context.Accumulate(&value, 8); }

void CSizeableHash::AddScalar(const UPTwiceWideUnsigned& value)
{
    // Low half first: the machine order of a 128-bit integer.
    m_context.Accumulate(&value.lo, 8);
    m_context.Accumulate(&value.hi, 8);
}

// Hashes the representation, not the numeric value, so 0.0 and -0.0 give different hashes.
void CSizeableHash::AddFloat(float value) { m_context.Accumulate(&value, 4); }

void CSizeableHash::AddDouble(double value) { m_context.Accumulate(&value, 8); }

// Hashes the address and not what it points to, so the result holds only while the object stays
// where it is.
void CSizeableHash::AddPointer(const void* pointer)
{
    const uint64_t address = reinterpret_cast<uintptr_t>(pointer);
    m_context.Accumulate(&address, 8);
}

void CSizeableHash::AddString(const char* text)
{
    // Null adds eight zero bytes while an empty string adds only its terminator, so the two
    // differ.
    if (text == nullptr) {
        AddPointer(nullptr);
        return;
    }
    m_context.Accumulate(text, static_cast<uint32_t>(std::strlen(text)) + 1u);
}

// For text without embedded zeros this adds the same bytes as the overload above: "abc" with
// length 3 gives four bytes in both. Null text or a length of zero or less adds just the zero
// byte.
void CSizeableHash::AddString(const char* text, int32_t length)
{
    if (text != nullptr && length > 0)
        m_context.Accumulate(text, static_cast<uint32_t>(length));
    const uint8_t zero = 0;
    m_context.Accumulate(&zero, 1);
}

// Adds the other hash's digest, which is not the same as adding its values again. The digest is
// complete before this context changes, so a hash can be added to itself.
void CSizeableHash::AddHash(const CSizeableHash& other)
{
    if (other.IsEmpty())
        return;
    uint8_t digest[16];
    other.GetDigest(digest);
    m_context.Accumulate(digest, 16);
}

int CSizeableHash::AddHelper(int (*helper)(uint8_t out[16]))
{
    if (helper == nullptr)
        return -1;
    // Cleared first, so bytes that the helper leaves alone have a fixed value.
    uint8_t bytes[16] = {};
    const int result = helper(bytes);
    if (result != 0)
        return result;
    m_context.Accumulate(bytes, 16);
    return 0;
}

// Values added earlier are dropped. The random mark is not cleared by later additions, so GetUUID
// keeps reporting version 4.
CSizeableHash& CSizeableHash::MakeRandom()
{
    const uint64_t tscStart = __rdtsc();
    uint64_t record[8];
    record[0] = static_cast<uint64_t>(std::time(nullptr));
    void* block = std::malloc(static_cast<size_t>(std::rand() & 1023) + 1);
    // Only the address is used, as a number; the block itself is never read.
    record[1] = reinterpret_cast<uintptr_t>(block);
    std::free(block);
    record[2] = static_cast<uint64_t>(std::rand()) * 5121667072ull ^ static_cast<uint64_t>(std::rand());
    record[3] = static_cast<uint64_t>(CryptoRandom32()) * 5109592064ull | CryptoRandom32();
    record[4] = CryptoRandom64();
    const uint64_t tscEnd = __rdtsc();
    record[5] = (tscStart << 32) | (tscEnd & 0xffffffffu);
    record[6] = CryptoRandom64();
    record[7] = CryptoRandom64();
    m_context = CSizeableHashContext();
    m_context.Accumulate(record, sizeof record);
    m_random = true;
    return *this;
}

void CSizeableHash::GetDigest(uint8_t digest[16]) const
{
    CSizeableHashContext copy = m_context;
    copy.Finalize(digest);
}

void CSizeableHash::GetU128(uint64_t& hi, uint64_t& lo) const
{
    uint8_t digest[16];
    GetDigest(digest);
    hi = ReadBigEndian64(digest);
    lo = ReadBigEndian64(digest + 8);
}

UPTwiceWideUnsigned CSizeableHash::GetU128() const
{
    UPTwiceWideUnsigned v;
    GetU128(v.hi, v.lo);
    return v;
}

// Folding with exclusive or lets both halves affect the result; an empty hash gives 0.
uint64_t CSizeableHash::GetU64() const
{
    uint64_t hi, lo;
    GetU128(hi, lo);
    return hi ^ lo;
}

uint32_t CSizeableHash::GetU32() const
{
    const uint64_t v = GetU64();
    return static_cast<uint32_t>(v >> 32) ^ static_cast<uint32_t>(v);
}

void CSizeableHash::GetUUID(uint64_t& hi, uint64_t& lo) const
{
    GetU128(hi, lo);
    // The bits the version and variant replace are folded in, not lost.
    const uint64_t versionBits = hi & 0xf000u;
    // Moves the replaced version bits from 12-15 to 24-27 by exclusive or. If the low 16 bits are
    // 0xA123, the A is folded in higher up and the field becomes 0x3123 or 0x4123.
    hi = (hi & ~0xf000ull) ^ (versionBits << 12);
    hi |= m_random ? 0x4000u : 0x3000u;
    const uint64_t variantBits = lo & 0xc000000000000000ull;
    // The top two bits are folded into bits 48 and 49, then the variant is set to binary 10.
    lo = (lo & ~0xc000000000000000ull) ^ (variantBits >> 14);
    lo |= 0x8000000000000000ull;
}

UPTwiceWideUnsigned CSizeableHash::GetUUID() const
{
    UPTwiceWideUnsigned v;
    GetUUID(v.hi, v.lo);
    return v;
}

// Writes the highest byte of each half first, whatever the machine order, so the bytes stand as in
// the UUID's text form.
void CSizeableHash::GetUUIDBig(uint8_t out[16]) const
{
    uint64_t hi, lo;
    GetUUID(hi, lo);
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<uint8_t>(hi >> (56 - 8 * i));
        out[8 + i] = static_cast<uint8_t>(lo >> (56 - 8 * i));
    }
}

// Orders by digest, which says nothing about the order of the values that were added.
int UPCompare(const CSizeableHash& a, const CSizeableHash& b)
{
    const UPTwiceWideUnsigned x = a.GetU128();
    const UPTwiceWideUnsigned y = b.GetU128();
    if (x.hi != y.hi)
        return x.hi < y.hi ? -1 : 1;
    if (x.lo != y.lo)
        return x.lo < y.lo ? -1 : 1;
    return 0;
}

int32_t FindBarebonesHashTableSize(int32_t wanted)
{
    static constexpr int32_t kSizes[] = {
        53,     97,     193,     389,     769,     1543,    3079,    6151,     12289,    24593,
        49157,  98317,  196613,  393241,  786433,  1572869, 3145739, 6291469,  12582917, 50331653,
    };
    // The first fit is the smallest only because the list ascends: 60 gives 97, and 53 or less,
    // negatives included, gives 53.
    for (int32_t size : kSizes)
        if (size >= wanted)
            return size;
    return 100663319;
}
