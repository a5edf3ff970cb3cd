// Helpers shared by the sample-loop tests and benchmarks: buffers that end at an
// inaccessible page (a read or write past the end faults), random samples, and a scope
// that forces the processor feature word.
#pragma once

#include "portable-core/system/ProcessorDetection.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>

namespace usltest {

// `size` bytes whose last byte is followed directly by a page that cannot be read or
// written. The start lies `size` bytes before that page, so its alignment follows from size;
// use At() to choose a start alignment explicitly.
class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t size) : fSize(size)
    {
        size_t const page = size_t(sysconf(_SC_PAGESIZE));
        fMapBytes = ((size + 64 + page - 1) / page + 1) * page;
        void* m = mmap(nullptr, fMapBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED)
            throw std::runtime_error("mmap");
        fMap = static_cast<uint8_t*>(m);
        fGuard = fMap + fMapBytes - page;
        mprotect(fGuard, page, PROT_NONE);
    }
    ~GuardedBuffer() { munmap(fMap, fMapBytes); }
    GuardedBuffer(GuardedBuffer const&) = delete;
    GuardedBuffer& operator=(GuardedBuffer const&) = delete;

    // Start of the bytes, ending at the guard page.
    uint8_t* data() const { return fGuard - fSize; }
    size_t size() const { return fSize; }

private:
    size_t fSize;
    size_t fMapBytes = 0;
    uint8_t* fMap = nullptr;
    uint8_t* fGuard = nullptr;
};

// Bytes at a chosen distance (0-15) past a 64-byte boundary, in an ordinary buffer with
// guard bytes around it that tests can check.
class OffsetBuffer {
public:
    OffsetBuffer(size_t size, size_t offset, uint8_t fill = 0xA5)
        : fStore(new uint8_t[size + 128 + 64]), fSize(size), fFill(fill)
    {
        std::memset(fStore, fill, size + 128 + 64);
        uintptr_t base = (reinterpret_cast<uintptr_t>(fStore) + 63) & ~uintptr_t(63);
        fData = reinterpret_cast<uint8_t*>(base) + 64 + offset;
    }
    ~OffsetBuffer() { delete[] fStore; }
    OffsetBuffer(OffsetBuffer const&) = delete;
    OffsetBuffer& operator=(OffsetBuffer const&) = delete;
    uint8_t* data() const { return fData; }
    // True when the 48 bytes before and after the data still hold the fill.
    bool GuardsIntact() const
    {
        for (size_t i = 1; i <= 48; ++i)
            if (fData[-ptrdiff_t(i)] != fFill || fData[fSize + i - 1] != fFill)
                return false;
        return true;
    }

private:
    uint8_t* fStore;
    uint8_t* fData;
    size_t fSize;
    uint8_t fFill;
};

inline void FillRandom(std::mt19937& rng, void* p, size_t bytes)
{
    auto* b = static_cast<uint8_t*>(p);
    for (size_t i = 0; i < bytes; ++i)
        b[i] = uint8_t(rng());
}

// Floats in [-1.25, 1.25], with exact full-scale values mixed in.
inline void FillFloats(std::mt19937& rng, float* p, size_t n)
{
    std::uniform_real_distribution<float> d(-1.25f, 1.25f);
    for (size_t i = 0; i < n; ++i) {
        unsigned const r = rng() % 16;
        p[i] = r == 0 ? 1.0f : r == 1 ? -1.0f : r == 2 ? 0.99999994f : d(rng);
    }
}

// 16-bit samples, with both full-scale values and their neighbours mixed in.
inline void FillShorts(std::mt19937& rng, int16_t* p, size_t n)
{
    static int16_t const special[] = {32767, -32768, -32767, 32766, 0, 1, -1};
    for (size_t i = 0; i < n; ++i) {
        unsigned const r = rng() % 12;
        p[i] = r < 7 ? special[r] : int16_t(rng());
    }
}

// memcmp that also accepts empty (possibly null) ranges.
inline bool SameBytes(void const* a, void const* b, size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }

// memcpy that also accepts empty (possibly null) ranges.
inline void CopyBytes(void* to, void const* from, size_t n)
{
    if (n)
        std::memcpy(to, from, n);
}

inline uint16_t Swap16(uint16_t v) { return uint16_t((v << 8) | (v >> 8)); }

// Forces __UP_StaticVars.features for the life of the scope.
class ForcedFeatures {
public:
    explicit ForcedFeatures(uint32_t features) : fSaved(__UP_StaticVars.features)
    {
        __UP_StaticVars.features = features;
    }
    ~ForcedFeatures() { __UP_StaticVars.features = fSaved; }
    ForcedFeatures(ForcedFeatures const&) = delete;
    ForcedFeatures& operator=(ForcedFeatures const&) = delete;

private:
    uint32_t fSaved;
};

inline constexpr uint32_t Bit(uint32_t b) { return 1u << b; }

}  // namespace usltest
