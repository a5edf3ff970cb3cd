// An open-addressing hash table whose lookups take no lock: registries can be read from any
// thread while another registers. Changes hold the table's lock. The table stays at most a tenth
// full. A growth keeps the previous block (and every text replaced while it was current) alive
// until the next growth, so a value a reader took stays readable that long; older blocks are
// freed only at a growth that finds no probe in flight, so no probe ever reads a freed block.
//
//     TBarebonesHashTable<BarebonesTagKey, BarebonesPointerValue<Thrower>, MxMutexBase> table(64);
//     table.Insert(tag, thrower);
//     Thrower* found = table.Find(tag);
//
// Key kinds give Hash, Equal, and the conversion to and from the 8-byte slot key (0 is the empty
// key, all bits set the deleted mark). Value kinds give the 8-byte slot value.
//
// Threads: Find from any thread without a lock; Insert, Remove and growth take the lock (any type
// with Lock and Unlock).
#pragma once

#include "portable-core/runtime/CSizeableHash.h"
#include "portable-core/runtime/USRRuntime.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

constexpr uint64_t kBarebonesEmptyKey = 0;
constexpr uint64_t kBarebonesDeletedKey = ~uint64_t{0};

constexpr uint32_t BarebonesRotateLeft5(uint32_t h) { return (h << 5) | (h >> 27); }

// The rotate-and-xor text hash from a seed.
inline uint32_t BarebonesTextHash(const char* text, uint32_t seed)
{
    uint32_t h = seed;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p != nullptr && *p != 0; ++p)
        h = BarebonesRotateLeft5(h) ^ *p;
    return h;
}

// Text keys: the slot holds a pointer to the owner's text pointer (the text lives in the value).
struct BarebonesTextKey {
    using Key = const char* const*;
    static constexpr uint32_t kSeed = 0x38D71B63u;
    static uint32_t Hash(Key key) { return BarebonesTextHash(*key, kSeed); }
    static bool Equal(Key stored, Key probe) { return stored == probe || USRStrcmp(*stored, *probe) == 0; }
    static uint64_t ToSlot(Key key) { return reinterpret_cast<uint64_t>(key); }
    static Key FromSlot(uint64_t slot) { return reinterpret_cast<Key>(slot); }
};

// 32-bit tags, hashed by value.
struct BarebonesTagKey {
    using Key = uint32_t;
    static uint32_t Hash(Key key) { return key; }
    static bool Equal(Key stored, Key probe) { return stored == probe; }
    static uint64_t ToSlot(Key key) { return key; }
    static Key FromSlot(uint64_t slot) { return static_cast<Key>(slot); }
};

// Pointers, with the alignment zeros shifted out before hashing.
struct BarebonesPointerKey {
    using Key = const void*;
    static uint32_t Hash(Key key)
    {
        uint64_t bits = reinterpret_cast<uint64_t>(key);
        while (bits != 0 && (bits & 3) == 0)
            bits >>= 2;
        return static_cast<uint32_t>(bits);
    }
    static bool Equal(Key stored, Key probe) { return stored == probe; }
    static uint64_t ToSlot(Key key) { return reinterpret_cast<uint64_t>(key); }
    static Key FromSlot(uint64_t slot) { return reinterpret_cast<Key>(slot); }
};

// A plain pointer value, not owned by the table.
template <typename T>
struct BarebonesPointerValue {
    using Value = T*;
    static uint64_t Make(Value value) { return reinterpret_cast<uint64_t>(value); }
    static Value Read(uint64_t bits) { return reinterpret_cast<Value>(bits); }
    static void Drop(uint64_t) {}
    static void Retire(uint64_t, uint64_t&) {}
    static void FreeRetired(uint64_t) {}
};

// An owned text: an assignment stores a copy, which a growth moves to the new block as it is.
// A replaced or removed text is chained onto the current block's list, which each growth hands
// on, and is freed only with the table: a reader may still hold a text it found before. Each
// text carries the chain link in front of it.
struct BarebonesOwnedTextValue {
    using Value = const char*;
    static uint64_t Make(const char* text)
    {
        const size_t length = text != nullptr ? std::strlen(text) : 0;
        auto* block = static_cast<char*>(USRMalloc(static_cast<unsigned>(sizeof(uint64_t) + length + 1)));
        if (block == nullptr)
            USRThrowAllocFailure();
        std::memset(block, 0, sizeof(uint64_t));
        if (length != 0)
            std::memcpy(block + sizeof(uint64_t), text, length);
        block[sizeof(uint64_t) + length] = '\0';
        return reinterpret_cast<uint64_t>(block + sizeof(uint64_t));
    }
    static Value Read(uint64_t bits) { return reinterpret_cast<Value>(bits); }
    static void Drop(uint64_t bits)
    {
        if (bits != 0)
            USRFree(reinterpret_cast<char*>(bits) - sizeof(uint64_t));
    }
    // Chains a replaced text onto list (the texts of one block generation).
    static void Retire(uint64_t bits, uint64_t& list)
    {
        if (bits == 0)
            return;
        std::memcpy(reinterpret_cast<char*>(bits) - sizeof(uint64_t), &list, sizeof list);
        list = bits;
    }
    static void FreeRetired(uint64_t list)
    {
        while (list != 0) {
            uint64_t next;
            std::memcpy(&next, reinterpret_cast<char*>(list) - sizeof(uint64_t), sizeof next);
            Drop(list);
            list = next;
        }
    }
};

template <typename KeyKind, typename ValueKind, typename LockType>
class TBarebonesHashTable {
public:
    using Key = typename KeyKind::Key;
    using Value = typename ValueKind::Value;

    struct Slot {
        uint64_t key;
        uint64_t value;
    };
    // One allocation: this header, then size slots.
    struct Block {
        int32_t occupied;  // live entries plus deleted marks
        int32_t deleted;
        int32_t size;
        int32_t limit;  // size / 10: the table grows when occupied reaches it
        uint64_t replaced;  // texts replaced or removed so far (the current block's list)
        Block* olderRetired;  // the chain of blocks retired before this one
        Slot* Slots() { return reinterpret_cast<Slot*>(this + 1); }
    };
    static_assert(sizeof(Block) == 32);

    explicit TBarebonesHashTable(int32_t initialCount)
        : m_current(NewBlock(FindBarebonesHashTableSize(initialCount)))
    {
    }
    ~TBarebonesHashTable()
    {
        FreeBlock(m_current.load(), true);
        FreeChain(m_retired.load());
    }
    TBarebonesHashTable(const TBarebonesHashTable&) = delete;
    TBarebonesHashTable& operator=(const TBarebonesHashTable&) = delete;

    // The value, or null when the key is absent. No lock, no allocation.
    Value Find(Key key) const
    {
        const ProbeScope scope(m_probes);
        Block* block = m_current.load(std::memory_order_seq_cst);
        const int32_t index = Probe(block, key, KeyKind::Hash(key));
        if (index < 0)
            return Value{};
        const uint64_t slotKey = SlotKey(block, index).load(std::memory_order_acquire);
        if (slotKey == kBarebonesEmptyKey || slotKey == kBarebonesDeletedKey)
            return Value{};
        const uint64_t bits = SlotValue(block, index).load(std::memory_order_acquire);
        // A slot emptied and taken by another key meanwhile does not answer for this one.
        if (SlotKey(block, index).load(std::memory_order_acquire) != slotKey)
            return Value{};
        return ValueKind::Read(bits);
    }

    // True when the key was present and its value was replaced; false when a new entry was added.
    bool Insert(Key key, Value value)
    {
        const uint32_t hash = KeyKind::Hash(key);
        const uint64_t bits = ValueKind::Make(value);
        for (;;) {
            Block* block;
            int32_t index;
            {
                const ProbeScope scope(m_probes);
                block = m_current.load(std::memory_order_seq_cst);
                index = Probe(block, key, hash);
            }
            Locked lock(m_lock);
            if (block != m_current.load(std::memory_order_relaxed))
                continue;
            if (index >= 0) {
                const uint64_t slotKey = SlotKey(block, index).load(std::memory_order_relaxed);
                if (slotKey != kBarebonesEmptyKey) {
                    if (slotKey == kBarebonesDeletedKey || !KeyKind::Equal(KeyKind::FromSlot(slotKey), key))
                        continue;
                    const uint64_t old = SlotValue(block, index).exchange(bits, std::memory_order_acq_rel);
                    ValueKind::Retire(old, block->replaced);
                    return true;
                }
                if (block->occupied < block->limit) {
                    // The value first, then the key: a reader that sees the key sees the value.
                    // A value left behind by a removal is retired like a replaced one.
                    const uint64_t left = SlotValue(block, index).exchange(bits, std::memory_order_release);
                    ValueKind::Retire(left, block->replaced);
                    SlotKey(block, index).exchange(KeyKind::ToSlot(key), std::memory_order_acq_rel);
                    ++block->occupied;
                    return false;
                }
            }
            try {
                Grow(std::max(block->size, 20 * (block->occupied - block->deleted)));
            } catch (...) {
                ValueKind::Drop(bits);
                throw;
            }
        }
    }

    // True when an entry was removed. Its value stays in the slot until the block is freed.
    bool Remove(Key key)
    {
        const uint32_t hash = KeyKind::Hash(key);
        for (;;) {
            Block* block;
            int32_t index;
            {
                const ProbeScope scope(m_probes);
                block = m_current.load(std::memory_order_seq_cst);
                index = Probe(block, key, hash);
                if (index < 0 || SlotKey(block, index).load(std::memory_order_acquire) == kBarebonesEmptyKey)
                    return false;
            }
            Locked lock(m_lock);
            const uint64_t slotKey = SlotKey(block, index).load(std::memory_order_relaxed);
            if (block != m_current.load(std::memory_order_relaxed) || slotKey == kBarebonesEmptyKey ||
                slotKey == kBarebonesDeletedKey || !KeyKind::Equal(KeyKind::FromSlot(slotKey), key))
                continue;
            SlotKey(block, index).store(kBarebonesDeletedKey, std::memory_order_release);
            ++block->deleted;
            const int32_t size = block->size;
            if (SlotKey(block, (index + 1) % size).load(std::memory_order_relaxed) == kBarebonesEmptyKey) {
                // The cluster ends here: deleted marks in front of the gap are no longer needed.
                int32_t at = index;
                while (SlotKey(block, at).load(std::memory_order_relaxed) == kBarebonesDeletedKey) {
                    SlotKey(block, at).store(kBarebonesEmptyKey, std::memory_order_release);
                    --block->occupied;
                    --block->deleted;
                    at = at == 0 ? size - 1 : at - 1;
                }
            }
            return true;
        }
    }

    // Figures of the current block, for tests and diagnostics (read under the lock).
    struct Figures {
        int32_t size, limit, occupied, deleted;
    };
    Figures GetFigures()
    {
        Locked lock(m_lock);
        Block* block = m_current.load(std::memory_order_relaxed);
        return {block->size, block->limit, block->occupied, block->deleted};
    }
    // The slot that holds the key in the current block, or -1.
    int32_t SlotIndexOf(Key key) const
    {
        const ProbeScope scope(m_probes);
        Block* block = m_current.load(std::memory_order_acquire);
        const int32_t index = Probe(block, key, KeyKind::Hash(key));
        return index >= 0 && SlotKey(block, index).load(std::memory_order_acquire) != kBarebonesEmptyKey ? index : -1;
    }
    // True when the slot of the current block holds the deleted mark.
    bool IsDeletedMark(int32_t index) const
    {
        const ProbeScope scope(m_probes);
        Block* block = m_current.load(std::memory_order_acquire);
        return SlotKey(block, index).load(std::memory_order_acquire) == kBarebonesDeletedKey;
    }

private:
    struct Locked {
        explicit Locked(LockType& lock) : m_lock(lock) { m_lock.Lock(); }
        ~Locked() { m_lock.Unlock(); }
        LockType& m_lock;
    };

    // Counts the probes in flight while it lives.
    struct ProbeScope {
        explicit ProbeScope(std::atomic<int32_t>& probes) : m_probes(probes) { m_probes.fetch_add(1, std::memory_order_seq_cst); }
        ~ProbeScope() { m_probes.fetch_sub(1, std::memory_order_release); }
        std::atomic<int32_t>& m_probes;
    };

    static constexpr unsigned kAlignment = 32;

    static std::atomic_ref<uint64_t> SlotKey(Block* block, int32_t index) { return std::atomic_ref<uint64_t>(block->Slots()[index].key); }
    static std::atomic_ref<uint64_t> SlotValue(Block* block, int32_t index)
    {
        return std::atomic_ref<uint64_t>(block->Slots()[index].value);
    }

    static Block* NewBlock(int32_t size)
    {
        const unsigned bytes = static_cast<unsigned>(sizeof(Block) + sizeof(Slot) * static_cast<size_t>(size));
        auto* block = static_cast<Block*>(USRAlignedMalloc(bytes, kAlignment));
        if (block == nullptr)
            USRThrowAllocFailure();
        std::memset(static_cast<void*>(block), 0, bytes);
        block->size = size;
        block->limit = size / 10;
        return block;
    }

    // The current block owns its values and the list of replaced ones; a retired block's values
    // moved on with its growth.
    static void FreeBlock(Block* block, bool ownsValues)
    {
        if (block == nullptr)
            return;
        if (ownsValues) {
            for (int32_t i = 0; i < block->size; ++i)
                ValueKind::Drop(block->Slots()[i].value);
            ValueKind::FreeRetired(block->replaced);
        }
        USRAlignedFree(block, kAlignment);
    }

    static void FreeChain(Block* block)
    {
        while (block != nullptr) {
            Block* older = block->olderRetired;
            FreeBlock(block, false);
            block = older;
        }
    }

    // The slot of an equal key or of the first empty slot from the hash index; -1 when the block
    // holds neither (never at a tenth full).
    static int32_t Probe(Block* block, Key key, uint32_t hash)
    {
        const int32_t size = block->size;
        int32_t index = static_cast<int32_t>(hash % static_cast<uint32_t>(size));
        for (int32_t step = 0; step < size; ++step) {
            const uint64_t slotKey = SlotKey(block, index).load(std::memory_order_acquire);
            if (slotKey == kBarebonesEmptyKey)
                return index;
            if (slotKey != kBarebonesDeletedKey && KeyKind::Equal(KeyKind::FromSlot(slotKey), key))
                return index;
            index = index + 1 == size ? 0 : index + 1;
        }
        return -1;
    }

    // Under the lock: moves the live entries into a new block and retires the current block. The
    // blocks retired before it are freed when no probe is in flight; a probe that starts later
    // reads the new block.
    void Grow(int32_t count)
    {
        Block* old = m_current.load(std::memory_order_relaxed);
        Block* grown = NewBlock(FindBarebonesHashTableSize(count));
        int32_t moved = 0;
        uint64_t kept = old->replaced;
        for (int32_t i = 0; i < old->size; ++i) {
            const Slot& slot = old->Slots()[i];
            if (slot.key == kBarebonesEmptyKey)
                continue;
            if (slot.key == kBarebonesDeletedKey) {
                ValueKind::Retire(slot.value, kept);  // a removed entry's value
                continue;
            }
            int32_t index = static_cast<int32_t>(KeyKind::Hash(KeyKind::FromSlot(slot.key)) % static_cast<uint32_t>(grown->size));
            while (grown->Slots()[index].key != kBarebonesEmptyKey)
                index = index + 1 == grown->size ? 0 : index + 1;
            grown->Slots()[index].value = slot.value;
            grown->Slots()[index].key = slot.key;
            ++moved;
        }
        grown->occupied = moved;
        grown->replaced = kept;
        old->replaced = 0;
        old->olderRetired = m_retired.load(std::memory_order_relaxed);
        m_retired.store(old, std::memory_order_relaxed);
        m_current.store(grown, std::memory_order_seq_cst);
        if (m_probes.load(std::memory_order_seq_cst) == 0) {
            FreeChain(old->olderRetired);
            old->olderRetired = nullptr;
        }
    }

    LockType m_lock;
    std::atomic<Block*> m_current;
    std::atomic<Block*> m_retired{nullptr};  // newest retired block, heading the chain
    mutable std::atomic<int32_t> m_probes{0};
};
