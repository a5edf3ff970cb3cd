// A pool of memory blocks that keeps every block it allocated and hands free ones out again to
// later requests of the same size class, so that a steady stream of equally sized buffers stops
// allocating after start-up. Blocks beyond the maximum count may be handed out unpooled; those
// are freed when they come back.
//
// Threads: every operation from any thread, under the pool's recursive mutex (unpooled
// allocation runs outside it). No media buffer lock is taken while the pool lock is held.
#pragma once

#include "av-engine/NVAVBuffer.h"
#include "av-engine/NVAVSlowLog.h"
#include "device-support/NVAVTime.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

template <typename Block, typename Size>
class NVAVMemoryPool {
public:
    struct Entry {
        Block block{};
        Size size = 0;
        std::string name;
        NVAVTimestamp created{-1};
        long long assignmentID = 0;
        bool inUse = false;
    };

    NVAVMemoryPool(std::string name, int maxBlocks, long long sizeLimit)
        : m_name(std::move(name)), m_dumpLog(NVAVDuration::OneMinute(), eDbgPrintLevelInfo, false),
          m_maxBlocks(maxBlocks), m_sizeLimit(sizeLimit)
    {
    }
    // Derived pools free their blocks in their own destructor (DoFree is theirs).
    virtual ~NVAVMemoryPool() = default;
    NVAVMemoryPool(const NVAVMemoryPool&) = delete;
    NVAVMemoryPool& operator=(const NVAVMemoryPool&) = delete;

    virtual long long GetTotalSizeMB() { return 0; }

    // A block of at least *size bytes, or null. newID receives the hand-out's assignment id,
    // previousID the id of the block's previous hand-out (0 for new memory).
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
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            bool anyFree = false;
            for (Entry& entry : m_entries) {
                if (entry.inUse)
                    continue;
                anyFree = true;
                if (MatchMemorySize(&entry.size, size))
                    return HandOut(entry, requester, id, previousID);
            }
            if (anyFree) {
                for (Entry& entry : m_entries) {
                    if (entry.inUse || !(entry.size < wanted))
                        continue;
                    Block grown = DoRealloc(entry.block, wanted);
                    if (grown == Block{}) {
                        entry.size = 0;
                        entry.inUse = false;
                        return Block{};
                    }
                    entry.block = grown;
                    entry.size = wanted;
                    return HandOut(entry, requester, id, previousID);
                }
            }
            if (static_cast<long long>(m_entries.size()) < m_maxBlocks) {
                Block block = DoAlloc(wanted);
                if (block == Block{})
                    return Block{};
                m_entries.push_back(Entry{block, wanted, requester, NVAVGetHostTime(), id, true});
                return block;
            }
        }
        return allowUnpooled ? DoAlloc(wanted) : Block{};
    }

    // Marks a pooled block free; an unpooled block is freed.
    virtual void ReturnBuffer(Block block)
    {
        if (block == Block{})
            return;
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            for (Entry& entry : m_entries) {
                if (entry.block == block) {
                    entry.inUse = false;
                    return;
                }
            }
        }
        DoFree(block);
    }

    // Frees the blocks that are not handed out and removes their entries; a block in use stays
    // valid and pooled until it comes back.
    virtual void FreeAll()
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (it->inUse) {
                ++it;
                continue;
            }
            DoFree(it->block);
            it = m_entries.erase(it);
        }
    }

    virtual void Dump() {}

    int GetNumEntries()
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return static_cast<int>(m_entries.size());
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
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (Entry& entry : m_entries)
            DoFree(entry.block);
        m_entries.clear();
    }

    std::string m_name;
    NVAVSlowLog m_dumpLog;
    int m_maxBlocks;
    long long m_sizeLimit;
    std::deque<Entry> m_entries;
    std::recursive_mutex m_mutex;

private:
    Block HandOut(Entry& entry, const std::string& requester, long long id, long long* previousID)
    {
        entry.inUse = true;
        entry.name = requester;
        if (previousID != nullptr)
            *previousID = entry.assignmentID;
        entry.assignmentID = id;
        return entry.block;
    }
};
