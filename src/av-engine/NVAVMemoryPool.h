// A pool of memory blocks that keeps every block it allocated and hands free ones out again to
// later requests of the same size class, so that a steady stream of equally sized buffers stops
// allocating after start-up. Blocks beyond the maximum count may be handed out unpooled; those
// are freed when they come back.
//
// The entries live in a table of the maximum count made with the pool, each with an atomic
// state (empty, free, in use, busy while its holder grows or fills it). Handing out a free
// block is a compare-and-swap of its state and giving it back a store, so audio threads take
// and return pooled blocks without a lock and without allocating. Only a new or grown block
// calls the allocator.
//
// Threads: GetBuffer and ReturnBuffer from any thread, lock-free. FreeAll, Dump and the
// statistics from any thread; Dump and a hand-out share an entry's name through a flag that the
// hand-out only tries (when Dump is reading it, the entry keeps its previous name).
#pragma once

#include "av-engine/NVAVBuffer.h"
#include "av-engine/NVAVSlowLog.h"
#include "device-support/NVAVTime.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

template <typename Block, typename Size>
class NVAVMemoryPool {
public:
    enum EntryState : int { kEmpty = 0, kFree = 1, kInUse = 2, kBusy = 3 };

    struct Entry {
        std::atomic<Block> block{};
        std::atomic<Size> size{0};
        // Written by the entry's holder (or its creator) and read by Dump, both under naming.
        std::string name;
        NVAVTimestamp created{-1};
        // The holder's alone: written on hand-out, read by the next hand-out.
        long long assignmentID = 0;
        std::atomic<int> state{kEmpty};
        std::atomic<bool> naming{false};
    };

    NVAVMemoryPool(std::string name, int maxBlocks, long long sizeLimit)
        : m_name(std::move(name)), m_dumpLog(NVAVDuration::OneMinute(), eDbgPrintLevelInfo, false),
          m_maxBlocks(maxBlocks), m_sizeLimit(sizeLimit),
          m_entries(maxBlocks > 0 ? std::make_unique<Entry[]>(size_t(maxBlocks)) : nullptr)
    {
    }
    // Derived pools free their blocks in their own destructor (DoFree is theirs).
    virtual ~NVAVMemoryPool() = default;
    NVAVMemoryPool(const NVAVMemoryPool&) = delete;
    NVAVMemoryPool& operator=(const NVAVMemoryPool&) = delete;

    virtual long long GetTotalSizeMB() { return 0; }

    // A block of at least *size bytes, or null. newID receives the hand-out's assignment id,
    // previousID the id of the block's previous hand-out (0 for new memory). Entries are tried
    // in table order: a free one of the size class, else a smaller free one grown, else a new
    // one while the table has room.
    virtual Block GetBuffer(const std::string& requester, Size* size, bool allowUnpooled, long long* newID = nullptr,
                            long long* previousID = nullptr)
    {
        const long long id = NVAVBuffer::NextAssignmentID();
        if (newID != nullptr)
            *newID = id;
        if (previousID != nullptr)
            *previousID = 0;
        const Size wanted = *size;
        if (m_maxBlocks <= 0)
            return allowUnpooled ? DoAlloc(wanted) : Block{};
        const int end = m_end.load();
        bool anyFree = false;
        for (int i = 0; i < end; ++i) {
            Entry& entry = m_entries[size_t(i)];
            if (entry.state.load() != kFree)
                continue;
            anyFree = true;
            Size pooled = entry.size.load();
            if (!MatchMemorySize(&pooled, size) || !Claim(entry, kFree, kInUse))
                continue;
            // Another holder may have grown it between the look and the claim.
            pooled = entry.size.load();
            if (!MatchMemorySize(&pooled, size)) {
                entry.state.store(kFree);
                continue;
            }
            return HandOut(entry, requester, id, previousID);
        }
        if (anyFree) {
            for (int i = 0; i < end; ++i) {
                Entry& entry = m_entries[size_t(i)];
                if (entry.state.load() != kFree || !(entry.size.load() < wanted) || !Claim(entry, kFree, kBusy))
                    continue;
                if (!(entry.size.load() < wanted)) {
                    entry.state.store(kFree);
                    continue;
                }
                // Busy while growing: a return scanning for the old address cannot take it.
                Block grown = DoRealloc(entry.block.load(), wanted);
                if (grown == Block{}) {
                    entry.size.store(0);
                    entry.state.store(kFree);
                    return Block{};
                }
                entry.block.store(grown);
                entry.size.store(wanted);
                entry.state.store(kInUse);
                return HandOut(entry, requester, id, previousID);
            }
        }
        for (int i = 0; i < m_maxBlocks; ++i) {
            Entry& entry = m_entries[size_t(i)];
            if (entry.state.load() != kEmpty || !Claim(entry, kEmpty, kBusy))
                continue;
            Block block = DoAlloc(wanted);
            if (block == Block{}) {
                entry.state.store(kEmpty);
                return Block{};
            }
            entry.block.store(block);
            entry.size.store(wanted);
            entry.assignmentID = id;
            TakeNaming(entry);
            entry.name = requester;
            entry.created = NVAVGetHostTime();
            entry.naming.store(false);
            int seen = m_end.load();
            while (seen < i + 1 && !m_end.compare_exchange_weak(seen, i + 1)) {
            }
            entry.state.store(kInUse);
            return block;
        }
        return allowUnpooled ? DoAlloc(wanted) : Block{};
    }

    // Marks a pooled block free; an unpooled block is freed.
    virtual void ReturnBuffer(Block block)
    {
        if (block == Block{})
            return;
        const int end = m_end.load();
        for (int i = 0; i < end; ++i) {
            Entry& entry = m_entries[size_t(i)];
            if (entry.state.load() == kInUse && entry.block.load() == block) {
                entry.state.store(kFree);
                return;
            }
        }
        DoFree(block);
    }

    // Frees the blocks that are not handed out and empties their entries; a block in use stays
    // valid and pooled until it comes back.
    virtual void FreeAll()
    {
        const int end = m_end.load();
        for (int i = 0; i < end; ++i) {
            Entry& entry = m_entries[size_t(i)];
            if (!Claim(entry, kFree, kBusy))
                continue;
            DoFree(entry.block.exchange(Block{}));
            entry.size.store(0);
            entry.state.store(kEmpty);
        }
    }

    virtual void Dump() {}

    // Entries holding a block, in use or not.
    int GetNumEntries()
    {
        int count = 0;
        const int end = m_end.load();
        for (int i = 0; i < end; ++i)
            if (m_entries[size_t(i)].state.load() != kEmpty)
                ++count;
        return count;
    }
    const std::string& GetName() const { return m_name; }
    long long GetSizeLimit() const { return m_sizeLimit; }
    int GetMaxBlocks() const { return m_maxBlocks; }

protected:
    virtual Block DoAlloc(Size size) = 0;
    virtual Block DoRealloc(Block block, Size size) = 0;
    virtual void DoFree(Block block) = 0;
    virtual bool MatchMemorySize(const Size* pooled, const Size* requested) { return *pooled >= *requested; }

    // Frees every block, in use or not; for the destructor of a derived pool.
    void ReleaseAllBlocks()
    {
        const int end = m_end.load();
        for (int i = 0; i < end; ++i) {
            Entry& entry = m_entries[size_t(i)];
            if (entry.state.exchange(kEmpty) != kEmpty)
                DoFree(entry.block.exchange(Block{}));
            entry.size.store(0);
        }
    }

    // Dump's side of an entry's name: waits for a creator that is writing it.
    static void TakeNaming(Entry& entry)
    {
        while (entry.naming.exchange(true))
            std::this_thread::yield();
    }

    std::string m_name;
    NVAVSlowLog m_dumpLog;
    int m_maxBlocks;
    long long m_sizeLimit;
    std::unique_ptr<Entry[]> m_entries;
    // One past the last entry that ever held a block: scans stop there.
    std::atomic<int> m_end{0};

private:
    static bool Claim(Entry& entry, int from, int to) { return entry.state.compare_exchange_strong(from, to); }

    Block HandOut(Entry& entry, const std::string& requester, long long id, long long* previousID)
    {
        if (!entry.naming.exchange(true)) {
            entry.name = requester;
            entry.naming.store(false);
        }
        if (previousID != nullptr)
            *previousID = entry.assignmentID;
        entry.assignmentID = id;
        return entry.block.load();
    }
};
