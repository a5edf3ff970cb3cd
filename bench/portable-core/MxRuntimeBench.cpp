// The Mx runtime's hot paths: table lookups and virtual resolutions while another thread inserts
// (each beside a mutex-guarded std::unordered_map), building small and 1000-child atoms (heap allocations per atom as a
// counter), and a cached stack capture beside backtrace() with backtrace_symbols().
#include "../../src/portable-core/tests/AllocationCounter.h"

#include "portable-core/mx/CStackTrace.h"
#include "portable-core/mx/MxMutexBase.h"
#include "portable-core/mx/TBarebonesHashTable.h"
#include "portable-core/mx/MxVirtualResolutionHashTable.h"
#include "portable-core/mx/TSerAtom.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <execinfo.h>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace {

// The table benchmarks preload keys 1 to 1000 and the resolution benchmarks indexes 0 to 999.
// Lookups stay inside that range, so each one finds an existing entry.
constexpr uint32_t kPreloaded = 1000;
int sValue = 0;

using TagTable = TBarebonesHashTable<BarebonesTagKey, BarebonesPointerValue<int>, MxMutexBase>;

// Inserts fresh keys (and so grows the table) until stopped.
template <typename Insert>
class Inserter {
public:
    // The thread starts during construction and runs its own copy of insert. Whatever insert
    // refers to must outlive this object, so the benchmarks declare the Inserter after the
    // container and it is destroyed, and joined, first.
    explicit Inserter(Insert insert)
        : m_thread([this, insert] {
              // Starting at 1,000,000 keeps the inserted keys clear of the preloaded ones that the
              // measuring thread looks up.
              uint32_t key = 1000000;
              while (!m_stop.load(std::memory_order_relaxed)) {
                  insert(key++);
                  // Yields once every 1024 inserts, so the measuring thread gets a turn even on a
                  // machine with few cores.
                  if ((key & 1023) == 0)
                      std::this_thread::yield();
              }
          })
    {
    }
    ~Inserter()
    {
        // The flag must be set before the join, because the loop in the thread has no other exit.
        m_stop = true;
        m_thread.join();
    }

private:
    // Declared before m_thread because members are initialised in declaration order: the thread
    // reads this flag as soon as it starts.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void TableLookupWhileInserting(benchmark::State& state)
{
    auto table = std::make_unique<TagTable>(64);
    for (uint32_t key = 1; key <= kPreloaded; ++key)
        table->Insert(key, &sValue);
    // No lock is taken here or around Find below, so this relies on the table's own
    // synchronisation between one inserting and one reading thread.
    Inserter inserter([&](uint32_t key) { table->Insert(key, &sValue); });
    uint32_t key = 0;
    for (auto _ : state) {
        // The key cycles through 1 to 1000: a counter of 999 looks up 1000, and 1000 looks up 1
        // again.
        benchmark::DoNotOptimize(table->Find(1 + key % kPreloaded));
        ++key;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(TableLookupWhileInserting)->UseRealTime();

void MutexMapLookupWhileInserting(benchmark::State& state)
{
    std::unordered_map<uint32_t, int*> map;
    std::mutex mutex;
    for (uint32_t key = 1; key <= kPreloaded; ++key)
        map[key] = &sValue;
    // An insert can rehash the whole map, so the inserting and the reading side must hold the same
    // mutex.
    Inserter inserter([&](uint32_t key) {
        std::lock_guard<std::mutex> lock(mutex);
        map[key] = &sValue;
    });
    uint32_t key = 0;
    for (auto _ : state) {
        // The inner scope releases the mutex as soon as the pointer has been copied out, so the
        // bookkeeping below does not lengthen the time it is held.
        int* found;
        {
            std::lock_guard<std::mutex> lock(mutex);
            const auto it = map.find(1 + key % kPreloaded);
            found = it != map.end() ? it->second : nullptr;
        }
        benchmark::DoNotOptimize(found);
        ++key;
    }
    state.SetItemsProcessed(state.iterations());
}
// Wall time is needed here: the CPU time of the measuring thread would leave out the periods it
// sleeps waiting for the mutex.
BENCHMARK(MutexMapLookupWhileInserting)->UseRealTime();

// Names of virtual methods are told apart by address: one byte each.
constexpr uint32_t kResolutionNames = 1u << 18;
// Only the addresses of these 262,144 bytes serve as names. The contents are never filled in here.
char sNames[kResolutionNames];

// Spreads the names over four module ids. The id depends only on i, so asking again for the same
// name always forms the same pair.
MxUID ModuleOf(uint32_t i) { return MxUID{i % 4, 1}; }

void ResolutionLookupWhileInserting(benchmark::State& state)
{
    auto table = std::make_unique<MxVirtualResolutionHashTable>(10000);
    for (uint32_t i = 0; i < kPreloaded; ++i)
        table->FindOrAdd(&sNames[i], ModuleOf(i));
    // New pairs until the names run out; then the inserter only finds.
    Inserter inserter([&](uint32_t key) {
        // Maps any key to an index from 1000 to 262,143, past the preloaded names and inside the
        // array. Key 1,000,000 gives 1000 + 1000000 % 261144 = 217,568.
        const uint32_t i = kPreloaded + key % (kResolutionNames - kPreloaded);
        table->FindOrAdd(&sNames[i], ModuleOf(i));
    });
    uint32_t key = 0;
    for (auto _ : state) {
        const uint32_t i = key % kPreloaded;
        benchmark::DoNotOptimize(table->FindOrAdd(&sNames[i], ModuleOf(i)));
        ++key;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ResolutionLookupWhileInserting)->UseRealTime();

struct PairHash {
    size_t operator()(const std::pair<const char*, MxUID>& pair) const
    {
        // Hashes the name's address and not its characters, which agrees with how std::pair
        // compares const char* members. Hashing the text would give equal strings at different
        // addresses the same hash while they still compared unequal.
        return std::hash<const void*>()(pair.first) ^ std::hash<uint64_t>()(pair.second.first * 31 + pair.second.second);
    }
};

void MutexMapResolutionWhileInserting(benchmark::State& state)
{
    std::unordered_map<std::pair<const char*, MxUID>, std::unique_ptr<MxStubResolution>, PairHash> map;
    std::mutex mutex;
    // The returned pointer is used after the mutex is released. That works because entries are
    // never erased and each resolution has its own heap object, which a rehash does not move.
    auto findOrAdd = [&](uint32_t i) {
        std::lock_guard<std::mutex> lock(mutex);
        auto& slot = map[{&sNames[i], ModuleOf(i)}];
        if (!slot)
            slot = std::make_unique<MxStubResolution>();
        return slot.get();
    };
    for (uint32_t i = 0; i < kPreloaded; ++i)
        findOrAdd(i);
    Inserter inserter([&](uint32_t key) { findOrAdd(kPreloaded + key % (kResolutionNames - kPreloaded)); });
    uint32_t key = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(findOrAdd(key % kPreloaded));
        ++key;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(MutexMapResolutionWhileInserting)->UseRealTime();

void ReportAllocations(benchmark::State& state, long allocations)
{
    state.counters["allocs/atom"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}

// A datum and a short text in a list: stays in the inline store (expected: 0 allocations).
void SmallAtom(benchmark::State& state)
{
    long allocations = 0;
    for (auto _ : state) {
        // Created before the list so that building it is counted, and read at the end of the pass
        // while the list is still alive.
        AllocationCounter counter;
        TSerAtom list(0x6D78534Cu);
        list.AppendChild(TSerAtom::MakeDatum(8, int32_t{7}));
        benchmark::DoNotOptimize(list.Data());
        allocations += counter.count();
    }
    ReportAllocations(state, allocations);
}
BENCHMARK(SmallAtom);

// 1000 text children appended one by one: doubling growth keeps the copies amortised O(n).
void ThousandChildAtom(benchmark::State& state)
{
    // The child is made once outside the loop, so the counter and the time cover only the list and
    // its growth.
    const TSerAtom child = TSerAtom::MakeText("a module api name");
    long allocations = 0;
    for (auto _ : state) {
        AllocationCounter counter;
        TSerAtom list(0x6D78534Cu);
        for (int i = 0; i < 1000; ++i)
            list.AppendChild(child);
        benchmark::DoNotOptimize(list.Data());
        allocations += counter.count();
    }
    ReportAllocations(state, allocations);
    state.SetBytesProcessed(state.iterations() * 1000 * static_cast<int64_t>(child.Size()));
}
BENCHMARK(ThousandChildAtom);

// Kept out of line so that each pass captures from the same call site with the same frames above
// it, which is what lets a cached result be reused.
__attribute__((noinline)) const char* CachedCapture() { return CStackTrace::GetStackTrace(); }

void CachedStackCapture(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(CachedCapture());
}
BENCHMARK(CachedStackCapture);

void BacktraceWithSymbols(benchmark::State& state)
{
    for (auto _ : state) {
        // At most 128 frames are recorded. A deeper stack is cut off, and count says how many
        // entries are filled.
        void* frames[128];
        const int count = backtrace(frames, 128);
        char** symbols = backtrace_symbols(frames, count);
        benchmark::DoNotOptimize(symbols);
        // backtrace_symbols returns the pointer array and its strings in one malloc block, so this
        // single free releases everything, and the strings must not be freed one by one.
        std::free(symbols);
    }
}
BENCHMARK(BacktraceWithSymbols);

}  // namespace
