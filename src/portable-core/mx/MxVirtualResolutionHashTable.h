// The process-wide resolutions of virtual methods: one MxStubResolution per pair of method name
// (identified by the address of its constant text, not its characters) and module UID. Lookups
// take no lock and allocate nothing. An insertion fills an empty slot by compare-and-swap; a
// growth builds a new generation while readers still use the old one, and first closes every
// empty slot of the old one, so nothing can be inserted there that the new generation would
// miss: one resolution per pair. Retired generations are freed with the table, so no lookup can
// ever read a freed one.
//
// Threads: any thread. Growth is done by one thread; an insertion that meets it waits for it.
#pragma once

#include "portable-core/mx/MxStubResolution.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class MxVirtualResolutionHashTable {
public:
    // Allocated once and never freed: stubs keep pointers to the resolution.
    struct Entry {
        const char* name;
        MxUID uid;  // the module's, kept here so a lookup reads no module
        MxStubResolution resolution;
    };

    // One generation: this 16-byte header, then size slots, in one block aligned to 16 bytes.
    struct Data {
        explicit Data(int32_t slotCount);
        static Data* Create(int32_t slotCount);
        static void Delete(Data* data);
        static size_t GetByteSize(int32_t slotCount) { return size_t(slotCount) * sizeof(Entry*) + sizeof(Data); }
        std::atomic<Entry*>* Slots() { return reinterpret_cast<std::atomic<Entry*>*>(this + 1); }

        std::atomic<int32_t> count;  // insertions into this generation
        int32_t size;
        int32_t limit;  // size / 10: the count at which the table grows
        int32_t reserved;
    };

    // One generation of FindTableSize(n) slots; an allocation failure throws -1 (MxError).
    explicit MxVirtualResolutionHashTable(int32_t n);
    // Frees the current and every retired generation; the entries stay.
    ~MxVirtualResolutionHashTable();
    MxVirtualResolutionHashTable(const MxVirtualResolutionHashTable&) = delete;
    MxVirtualResolutionHashTable& operator=(const MxVirtualResolutionHashTable&) = delete;

    // The resolution of the pair, made on first use (its module found or created by UID).
    MxStubResolution* FindOrAdd(const char* name, const MxUID& uid);
    // Grows to FindTableSize(n) slots unless the table has n slots already.
    void Rehash(int32_t n);
    // The first size of the ladder whose bound n stays below; beyond 100663319 slots throws
    // kMxErrTableLimit (MxError).
    static int32_t FindTableSize(int32_t n);

    // Figures of the current generation, for tests and diagnostics.
    int32_t GetSize() const { return m_current.load(std::memory_order_acquire)->size; }
    int32_t GetCount() const { return m_current.load(std::memory_order_acquire)->count.load(std::memory_order_relaxed); }

private:
    static uint32_t Hash(const char* name, const MxUID& uid);
    static bool Matches(const Entry* entry, const char* name, const MxUID& uid);

    std::atomic<Data*> m_current;
    std::atomic<bool> m_growing{false};
    std::vector<Data*> m_retired;  // oldest first; changed only by the growing thread
};
