// MD5-based accumulator of typed values, read back as 32, 64 or 128 bits or as a UUID.
//
// Threads: a hash is built by one thread; the Get operations only read (they finalise a private
// copy), so several threads may read a finished hash at once.
#pragma once

#include <cstdint>

// A 128-bit value as two 64-bit halves.
struct UPTwiceWideUnsigned {
    uint64_t hi;
    uint64_t lo;
    friend bool operator==(const UPTwiceWideUnsigned&, const UPTwiceWideUnsigned&) = default;
};

// The MD5 state (RFC 1321) except that an empty context finalises to 16 zero bytes.
class CSizeableHashContext {
public:
    CSizeableHashContext();

    void Accumulate(const void* bytes, uint32_t length);
    void AccumulateBlock(const uint8_t block[64]);
    // Writes the digest and resets the context.
    void Finalize(uint8_t digest[16]);

    uint32_t ByteCount() const { return m_count; }

private:
    uint32_t m_count;  // bytes accumulated, wrapping at 2^32
    uint32_t m_a, m_b, m_c, m_d;
    uint8_t m_buffer[64];
};

class CSizeableHash {
public:
    CSizeableHash() = default;

    bool IsEmpty() const { return m_context.ByteCount() == 0; }

    void AddBytes(const void* bytes, int32_t length);
    // The first bits / 8 bytes of value (bits clamped to 0..32).
    void AddScalar(uint32_t value, int bits);
    void AddScalar(uint64_t value);
    void AddScalar(const UPTwiceWideUnsigned& value);
    void Add(uint64_t value) { AddScalar(value); }
    void AddFloat(float value);
    void AddDouble(double value);
    void AddPointer(const void* pointer);
    // The text with its terminator; null adds a null pointer.
    void AddString(const char* text);
    // length bytes of text, then one zero byte.
    void AddString(const char* text, int32_t length);
    void AddHash(const CSizeableHash& other);
    // Adds the 16 bytes the helper fills when it returns 0; passes any other result back.
    int AddHelper(int (*helper)(uint8_t out[16]));
    // Resets and adds a 64-byte record of entropy.
    CSizeableHash& MakeRandom();

    uint32_t GetU32() const;
    uint64_t GetU64() const;
    void GetU128(uint64_t& hi, uint64_t& lo) const;
    UPTwiceWideUnsigned GetU128() const;
    // Version 3 (name-based) for a digest of added values; version 4 after MakeRandom.
    void GetUUID(uint64_t& hi, uint64_t& lo) const;
    UPTwiceWideUnsigned GetUUID() const;
    void GetUUIDBig(uint8_t out[16]) const;

    void GetDigest(uint8_t digest[16]) const;

private:
    CSizeableHashContext m_context;
    bool m_random = false;
};

// -1, 0 or 1 by the 128-bit values compared as unsigned numbers.
int UPCompare(const CSizeableHash& a, const CSizeableHash& b);

// A prime table size at least wanted from a fixed list.
int32_t FindBarebonesHashTableSize(int32_t wanted);
