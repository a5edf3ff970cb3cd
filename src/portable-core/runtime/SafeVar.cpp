/*
 * Keeps two module-wide lock-free lists, one of variables to clean up and one of compilation unit
 * records. Push adds to the first; DeinitAll detaches it and runs the cleanups from newest to
 * oldest, on request or from the singleton's destructor. Unit records are only added, and together
 * they feed one hash of the module.
 */
#include "portable-core/runtime/SafeVar.h"

#include "portable-core/runtime/USRRuntime.h"

// Constant initialisation makes both lists ready before any static constructor runs, so other
// units can register in whatever order they start.
constinit SafeVarModuleDeinit SafeVarModuleDeinit::sSingleton;
constinit std::atomic<const SafeVarUnitRecord*> SafeVarUnitRecord::sList{nullptr};

// Call only while an exception is being handled: a bare throw without one terminates the process.
int32_t SafeVarResultOfCurrentException()
{
    try {
        throw;
    } catch (int code) {
        // A thrown 0 would read as success, so it is replaced.
        return code != 0 ? code : kNPLResultExceptionNotHandled;
    } catch (long code) {
        // Keeps the low 32 bits: 0x180004005 becomes 0x80004005.
        const auto low = static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long>(code)));
        return code != 0 ? low : kNPLResultExceptionNotHandled;
    } catch (const std::bad_alloc&) {
        return kNPLResultOutOfMemory;
    } catch (...) {
        return kNPLResultExceptionNotHandled;
    }
}

void SafeVarPause() { USRSleepUs(10); }

void SafeVarModuleDeinit::Push(SafeVarRecord& record)
{
    SafeVarRecord* head = sSingleton.m_head.load();
    do {
        __atomic_store_n(&record.next, head, __ATOMIC_SEQ_CST);
    } while (!sSingleton.m_head.compare_exchange_weak(head, &record));
}

void AddSafeVarDeiniter(SafeVarRecord& record) { SafeVarModuleDeinit::Push(record); }

void SafeVarModuleDeinit::DeinitAll()
{
    // Taking the whole list at once makes a repeated call find it empty; records pushed meanwhile
    // wait for the next call.
    SafeVarRecord* record = sSingleton.m_head.exchange(nullptr);
    while (record != nullptr) {
        // Read before the deiniter runs, because pushing the record again would overwrite its
        // link.
        SafeVarRecord* next = record->next;
        if (record->deiniter != nullptr)
            record->deiniter(record->Object());
        record = next;
    }
    USRFreeRecycledTimers(nullptr);
}

SafeVarModuleDeinit::~SafeVarModuleDeinit() { DeinitAll(); }

void DeinitAllSafeVarsInModule() { SafeVarModuleDeinit::DeinitAll(); }

SafeVarUnitRecord::SafeVarUnitRecord(const char* name, const char* date, const char* time, int32_t line, uint32_t flags)
    : m_name(name),
      // An offset out of range makes the conversion apply its default zone.
      m_buildTime(USRMacroDateAndTimeToUnixSeconds(date, time, 10000000)),
      m_line(line),
      m_flags(flags)
{
    const SafeVarUnitRecord* head = sList.load();
    do {
        m_next = head;
    } while (!sList.compare_exchange_weak(head, this));
}

// Among records with equal names the most recently linked one is returned.
const SafeVarUnitRecord* SafeVarUnitRecord::Find(const char* name)
{
    for (const SafeVarUnitRecord* record = sList.load(); record != nullptr; record = record->m_next)
        if (USRStrcmp(record->m_name, name) == 0)
            return record;
    return nullptr;
}

// Changing the order or width of these fields changes the module hash.
void SafeVarUnitRecord::AddToHash(CSizeableHash& hash) const
{
    hash.AddString(m_name);
    hash.AddScalar(static_cast<uint64_t>(m_buildTime));
    hash.AddScalar(static_cast<uint32_t>(m_line), 32);
    hash.AddScalar(m_flags, 32);
}

// Follows the list order, so the same units linked in another order give a different hash.
CSizeableHash SafeVarUnitRecord::AllUnitsHash()
{
    CSizeableHash hash;
    for (const SafeVarUnitRecord* record = sList.load(); record != nullptr; record = record->m_next)
        record->AddToHash(hash);
    return hash;
}

namespace {
// Computes the hash only when the variable is built, not on every access.
struct AllUnitsHashNow {
    operator CSizeableHash() const { return SafeVarUnitRecord::AllUnitsHash(); }
};
}  // namespace

// Units linked after the variable is built do not alter the result.
CSizeableHash SafeVarAllUnitsHash()
{
    static SafeVarStorage<CSizeableHash> sAllUnitsHash_svs;
    return StSafeVarManager<CSizeableHash>::Access(sAllUnitsHash_svs, AllUnitsHashNow{});
}
