#include "portable-core/mx/MxVirtualResolutionHashTable.h"

#include "portable-core/mx/MxCoreTypes.h"
#include "portable-core/mx/MxModule.h"
#include "portable-core/runtime/USRRuntime.h"

#include <memory>
#include <new>
#include <thread>

namespace {

constexpr unsigned kDataAlignment = 16;

// Marks an empty slot of a generation being replaced: no insertion may land there any more.
MxVirtualResolutionHashTable::Entry* const kMovedSlot = reinterpret_cast<MxVirtualResolutionHashTable::Entry*>(uintptr_t{1});

struct SizeStep {
    uint32_t bound;
    int32_t size;
};
constexpr SizeStep kSizeLadder[] = {
    {1544, 1543},         {3080, 3079},         {6152, 6151},         {12290, 12289},       {24594, 24593},
    {49158, 49157},       {98318, 98317},       {196614, 196613},     {393242, 393241},     {786434, 786433},
    {1572870, 1572869},   {3145740, 3145739},   {6291470, 6291469},   {12582918, 12582917}, {50331654, 50331653},
    {100663320, 100663319},
};

// Clears the growing flag however the growth ends.
struct GrowthScope {
    explicit GrowthScope(std::atomic<bool>& growing) : m_growing(growing) {}
    ~GrowthScope() { m_growing.store(false, std::memory_order_release); }
    std::atomic<bool>& m_growing;
};

}  // namespace

static_assert(sizeof(MxVirtualResolutionHashTable::Data) == 16);

MxVirtualResolutionHashTable::Data::Data(int32_t slotCount) : count(0), size(slotCount), limit(slotCount / 10), reserved(0)
{
    for (int32_t i = 0; i < slotCount; ++i)
        new (&Slots()[i]) std::atomic<Entry*>(nullptr);
}

MxVirtualResolutionHashTable::Data* MxVirtualResolutionHashTable::Data::Create(int32_t slotCount)
{
    void* block = USRAlignedMalloc(static_cast<unsigned>(GetByteSize(slotCount)), kDataAlignment);
    if (block == nullptr)
        MxError::Throw(-1);
    return new (block) Data(slotCount);
}

void MxVirtualResolutionHashTable::Data::Delete(Data* data)
{
    if (data == nullptr)
        return;
    data->~Data();
    USRAlignedFree(data, kDataAlignment);
}

int32_t MxVirtualResolutionHashTable::FindTableSize(int32_t n)
{
    if (n < 770)
        return 769;
    for (const SizeStep& step : kSizeLadder)
        if (static_cast<uint32_t>(n) < step.bound)
            return step.size;
    MxError::Throw(kMxErrTableLimit);
}

MxVirtualResolutionHashTable::MxVirtualResolutionHashTable(int32_t n) : m_current(Data::Create(FindTableSize(n))) {}

MxVirtualResolutionHashTable::~MxVirtualResolutionHashTable()
{
    Data::Delete(m_current.load());
    for (Data* data : m_retired)
        Data::Delete(data);
}

uint32_t MxVirtualResolutionHashTable::Hash(const char* name, const MxUID& uid)
{
    return static_cast<uint32_t>(uid.first) ^ static_cast<uint32_t>(uid.first >> 32) ^ static_cast<uint32_t>(uid.second) ^
           static_cast<uint32_t>(uid.second >> 32) ^ static_cast<uint32_t>(reinterpret_cast<uintptr_t>(name));
}

bool MxVirtualResolutionHashTable::Matches(const Entry* entry, const char* name, const MxUID& uid)
{
    return entry->name == name && entry->uid == uid && entry->resolution.module != nullptr;
}

MxStubResolution* MxVirtualResolutionHashTable::FindOrAdd(const char* name, const MxUID& uid)
{
    const uint32_t hash = Hash(name, uid);
    std::unique_ptr<Entry> fresh;  // made on the first empty slot, kept across restarts
    for (;;) {
        Data* data;
        bool grow = false;
        {
            data = m_current.load(std::memory_order_acquire);
            std::atomic<Entry*>* slots = data->Slots();
            uint32_t index = hash % static_cast<uint32_t>(data->size);
            for (;;) {
                Entry* entry = slots[index].load(std::memory_order_acquire);
                if (entry == kMovedSlot)
                    break;  // a growth is under way: wait for it
                if (entry != nullptr) {
                    if (Matches(entry, name, uid))
                        return &entry->resolution;  // an unused fresh entry is freed
                    index = index + 1 == static_cast<uint32_t>(data->size) ? 0 : index + 1;
                    continue;
                }
                if (data->count.load(std::memory_order_relaxed) >= data->limit) {
                    grow = true;
                    break;
                }
                if (!fresh) {
                    fresh.reset(new Entry{name, uid, {}});
                    fresh->resolution.module = MxModule::FindOrCreateModule(uid);
                    fresh->resolution.moduleFixed = true;
                }
                Entry* expected = nullptr;
                if (slots[index].compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel)) {
                    data->count.fetch_add(1, std::memory_order_relaxed);
                    return &fresh.release()->resolution;
                }
                // Another thread filled the slot (or closed it): examine it again.
            }
        }
        if (grow)
            Rehash(data->size + 1);
        else
            while (m_current.load(std::memory_order_acquire) == data)
                std::this_thread::yield();
    }
}

void MxVirtualResolutionHashTable::Rehash(int32_t n)
{
    if (m_current.load(std::memory_order_acquire)->size >= n)
        return;
    bool expected = false;
    if (!m_growing.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
        // Another thread grows: its generation is at least as large as asked.
        while (m_growing.load(std::memory_order_acquire))
            std::this_thread::yield();
        return;
    }
    const GrowthScope growth(m_growing);
    Data* old = m_current.load(std::memory_order_acquire);
    if (old->size >= n)
        return;
    std::atomic<Entry*>* oldSlots = old->Slots();
    for (int32_t i = 0; i < old->size; ++i) {
        const Entry* entry = oldSlots[i].load(std::memory_order_acquire);
        if (entry != nullptr && entry->resolution.module == nullptr)
            MxError::Throw(kMxErrTableLimit);
    }
    Data* grown = Data::Create(FindTableSize(n));
    std::atomic<Entry*>* newSlots = grown->Slots();
    const uint32_t size = static_cast<uint32_t>(grown->size);
    for (int32_t i = 0; i < old->size; ++i) {
        // Close an empty slot, or take the entry that holds it (slots are never emptied).
        Entry* entry = nullptr;
        if (oldSlots[i].compare_exchange_strong(entry, kMovedSlot, std::memory_order_acq_rel))
            continue;
        uint32_t index = Hash(entry->name, entry->uid) % size;
        while (newSlots[index].load(std::memory_order_relaxed) != nullptr)
            index = index + 1 == size ? 0 : index + 1;
        newSlots[index].store(entry, std::memory_order_relaxed);
    }
    // A lookup still in flight may hold any older generation, and lookups are not counted (a
    // shared counter would cost every lookup a contended atomic): the retired generations live
    // as long as the table. Each growth at least doubles the size, so together they never
    // take more than the current one.
    m_retired.push_back(old);
    m_current.store(grown, std::memory_order_release);
}
