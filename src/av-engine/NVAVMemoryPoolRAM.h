// The engine's pool of heap blocks (malloc, realloc, free). Sizes fall in three classes (below
// 1 MiB, below 10 MiB, from 10 MiB on); a free block serves a request of its own class that it
// covers, so a 10 ms buffer may reuse the block of a 20 ms one.
//
// Threads: see NVAVMemoryPool; DoAlloc, DoRealloc and DoFree run on the thread that needs them.
#pragma once

#include "av-engine/NVAVMemoryPool.h"

class NVAVMemoryPoolRAM : public NVAVMemoryPool<unsigned char*, long long> {
public:
    NVAVMemoryPoolRAM(std::string name, int maxBlocks, long long sizeLimit);
    // Only when no memory object of the pool is alive (they hold the pool).
    ~NVAVMemoryPoolRAM() override;

    // The pooled bytes, in use or not, in whole MiB.
    long long GetTotalSizeMB() override;
    // One framed table of the entries, at most once a minute.
    void Dump() override;
    bool MatchMemorySize(const long long* pooled, const long long* requested) override;

protected:
    unsigned char* DoAlloc(long long size) override;
    unsigned char* DoRealloc(unsigned char* block, long long size) override;
    void DoFree(unsigned char* block) override;
};
