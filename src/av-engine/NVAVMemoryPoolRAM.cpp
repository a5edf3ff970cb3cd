/*
 * Supplies the heap side of the memory pool: allocation through malloc, realloc and free, plus a
 * match rule that keeps reuse within one size class.
 */
#include "av-engine/NVAVMemoryPoolRAM.h"

#include "portable-core/log/DebugPrint.h"

#include <cstdlib>

NPL_DBG_MODULE("NVAVMemoryPool");

namespace {
// The result is only a label compared for equality: 1048575 gives 10240, while 1048576 gives
// 1048576.
long long SizeClass(long long size)
{
    if (size < 1048576)
        return 10240;
    if (size < 10485760)
        return 1048576;
    return 10485760;
}
}  // namespace

NVAVMemoryPoolRAM::NVAVMemoryPoolRAM(std::string name, int maxBlocks, long long sizeLimit)
    : NVAVMemoryPool(std::move(name), maxBlocks, sizeLimit)
{
}

NVAVMemoryPoolRAM::~NVAVMemoryPoolRAM() { ReleaseAllBlocks(); }

long long NVAVMemoryPoolRAM::GetTotalSizeMB()
{
    long long total = 0;
    const int end = m_end.load();
    for (int i = 0; i < end; ++i)
        if (m_entries[size_t(i)].state.load() != kEmpty)
            total += m_entries[size_t(i)].size.load();
    // Whole division rounds down, so 1572864 pooled bytes report 1.
    return total / 1048576;
}

void NVAVMemoryPoolRAM::Dump()
{
    if (!m_dumpLog.Log(__func__, "Memory Pool:\n"))
        return;
    const std::string separator(68, '=');
    NPL_INF("%s", separator.c_str());
    int index = 0;
    const int end = m_end.load();
    for (int i = 0; i < end; ++i) {
        Entry& entry = m_entries[size_t(i)];
        const int state = entry.state.load();
        if (state == kEmpty)
            continue;
        TakeNaming(entry);
        const std::string name = entry.name;
        const NVAVTimestamp created = entry.created;
        // Name and time are copied and the flag released before logging, so a hand-out is not kept
        // from writing its name during the output.
        entry.naming.store(false);
        NPL_INF("%03d <%60s>, Created: %s, In use: %d, Size: %lld\n", index++, name.c_str(),
                created.ToStringSeconds().c_str(), state == kFree ? 0 : 1, entry.size.load());
    }
    NPL_INF("%s", separator.c_str());
}

bool NVAVMemoryPoolRAM::MatchMemorySize(const long long* pooled, const long long* requested)
{
    // A free 2 MiB block is refused for 500000 bytes because the classes differ.
    return *pooled >= *requested && SizeClass(*pooled) == SizeClass(*requested);
}

unsigned char* NVAVMemoryPoolRAM::DoAlloc(long long size)
{
    // At least one byte is requested, since malloc(0) may return null and GetBuffer reads null as
    // failure.
    return static_cast<unsigned char*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
}

unsigned char* NVAVMemoryPoolRAM::DoRealloc(unsigned char* block, long long size)
{
    // When realloc fails the old block stays allocated, and GetBuffer keeps it in the entry with
    // size 0.
    return static_cast<unsigned char*>(std::realloc(block, size > 0 ? static_cast<size_t>(size) : 1));
}

void NVAVMemoryPoolRAM::DoFree(unsigned char* block)
{
    if (block != nullptr)
        std::free(block);
}
