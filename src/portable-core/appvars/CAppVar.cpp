/*
 * Shares named values between the modules of one process and takes them down again. An entry's
 * constructor gets the registry from ModuleSharedRegistry, which opens it through the environment
 * on first use, then finds or creates a slot under one hold of the registry lock. A slot counts
 * the entries attached to it; Detach drops one reference and runs the destruct function on the
 * last. Each module also lists its own entries under a separate lock, so that its teardown can
 * detach them before it stops being a client and the registry may be freed.
 */
#include "portable-core/appvars/CAppVar.h"

#include "portable-core/appvars/CModuleVar.h"
#include "portable-core/appvars/CRecycledCountedObject.h"
#include "portable-core/buffers/CMemoryBufferBlock.h"
#include "portable-core/runtime/SafeVar.h"
#include "portable-core/runtime/USRRuntime.h"
#include "portable-core/sync/CBarebonesSpinLocker.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Module side. Constant-initialised, so usable from any static initialiser in any order.
std::atomic<intptr_t> sSharedRegistry{0};  // 0 not open, 1 opening, else the registry
std::atomic<CAppVarModuleEntry*> sModuleEntries{nullptr};
// Guards linking and unlinking the module's entries (entries leave the list when destroyed).
BarebonesSpinWord sModuleEntriesLock = 0;
// Unattached entries of this module all hand out this one datum, so a write through it would show
// in each of them. Detach also copies its value into a slot that has just been freed.
CAppVarDatum sEmptyDatum;
int32_t gAppVarDeactivateDestructors = 0;

// The flag is a plain integer, so each access goes through atomic_ref.
// AppVarDoDeactivateDestructors sets it to 1 and no function here sets it back.
bool Deactivated() { return std::atomic_ref<int32_t>(gAppVarDeactivateDestructors).load() != 0; }

// The type slice stored and compared for a type text; false when it has none.
bool TypeSlice(const char* type, const char** slice, int* length)
{
    *slice = nullptr;
    *length = 0;
    // No type at all is a valid request and leaves a null slice; only a non-null text that yields
    // no slice fails. Callers must carry the length with the slice and not treat it as a
    // terminated string.
    if (type == nullptr)
        return true;
    int sliceLength = 0;
    const char* start = USRExtractSignatureIDJuice(type, &sliceLength);
    if (start == nullptr || sliceLength <= 0)
        return false;
    *slice = start;
    *length = sliceLength;
    return true;
}

void FormatValue(char (&value)[20], const void* registry)
{
    // Two letters, 16 digits, the full stop and the terminator fill the 20 bytes exactly. Address
    // 0x7F00 becomes "AV0000000000007F00.", the 19 characters that ParseValue insists on.
    std::snprintf(value, sizeof value, "AV%016llX.", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(registry)));
}

// The registry address of a published value, or null when the value has the wrong form.
CAppVarSharedRegistry* ParseValue(const char* value)
{
    if (value == nullptr || std::strlen(value) != 19 || value[0] != 'A' || value[1] != 'V' || value[18] != '.')
        return nullptr;
    uintptr_t address = 0;
    // Four bits are shifted in per digit, so the final digits 7F00 build up as 0x7, 0x7F, 0x7F0,
    // 0x7F00. Lower-case digits are refused because FormatValue does not write them.
    for (int i = 2; i < 18; ++i) {
        const char c = value[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return nullptr;
        address = address << 4 | static_cast<uintptr_t>(digit);
    }
    return reinterpret_cast<CAppVarSharedRegistry*>(address);
}

// The registry this module counts itself a client of. The module becomes a client when an
// opening succeeds, even a later one after a failed first attempt (its entries attach from then
// on), and stops being one only if it was one: a module must never lower a count it never raised,
// or the registry would be freed under the modules still using it.
std::atomic<CAppVarSharedRegistry*> sClientOf{nullptr};

// Returns the module's registry, opening it on the first call. One thread wins the step from 0 to
// 1 and does the opening; the others sleep and look again until the state changes. A failed
// opening stores null, which is state 0 again, so a later call makes a new attempt.
CAppVarSharedRegistry* ModuleSharedRegistry()
{
    for (;;) {
        intptr_t current = sSharedRegistry.load();
        if (current >= 2)
            return reinterpret_cast<CAppVarSharedRegistry*>(current);
        if (current == 0 && sSharedRegistry.compare_exchange_strong(current, 1)) {
            CAppVarSharedRegistry* registry = OpenAppVarSharedRegistry();
            CAppVarSharedRegistry* none = nullptr;
            // The client count is raised before the pointer is stored, so other threads of this
            // module cannot get the registry before the module is counted in it.
            if (registry != nullptr && sClientOf.compare_exchange_strong(none, registry))
                registry->AddClientModule();
            sSharedRegistry.exchange(reinterpret_cast<intptr_t>(registry));
            return registry;
        }
        USRSleep(1);
    }
}

}  // namespace

// ---- shared registry ----

CAppVarSharedRegistry::CAppVarSharedRegistry() : m_ownerProcess(getpid()), m_poolNext(m_pool)
{
    for (uint32_t& word : m_marker)
        word = kMarkerWord;
    std::memset(m_pool, 0, sizeof m_pool);
}

// Decides whether an address taken from the environment may be used as a registry. Alignment is
// tested first, then the header is copied out and compared, so the address itself is not
// dereferenced in this process's own code. If no pipe can be made, the answer is false.
bool CAppVarSharedRegistry::IsPlausible(const void* address)
{
    if (address == nullptr || reinterpret_cast<uintptr_t>(address) % alignof(CAppVarSharedRegistry) != 0)
        return false;
    // Read the header through the kernel, which reports an unmapped address instead of faulting.
    struct Header {
        // These fields must mirror the first members of CAppVarSharedRegistry in order and size,
        // 48 bytes of marker followed by the owner's id. Moving those members without changing
        // this copy would make valid registries fail the test.
        uint32_t marker[12];
        int64_t owner;
    } header;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    const ssize_t written = write(fds[1], address, sizeof header);
    const bool readable = written == static_cast<ssize_t>(sizeof header) &&
                          read(fds[0], &header, sizeof header) == static_cast<ssize_t>(sizeof header);
    close(fds[0]);
    close(fds[1]);
    if (!readable)
        return false;
    for (uint32_t word : header.marker) {
        if (word != kMarkerWord)
            return false;
    }
    // After a fork the child has a copy of the parent's registry, marker included. The stored
    // process id still names the parent, so the child refuses it.
    return header.owner == getpid();
}

// A null wanted type matches only an entry stored without a type, so the same name can exist once
// untyped and once for each type.
bool CAppVarSharedEntry::MatchesName(const char* wantedName, const char* wantedType, int typeLength) const
{
    if (name == nullptr || std::strcmp(name, wantedName) != 0)
        return false;
    if (wantedType == nullptr)
        return type == nullptr;
    if (type == nullptr)
        return false;
    // The wanted type is bounded by its length while the stored one is terminated. With "AB"
    // stored and a wanted length of 3, the loop ends at 2 and the final comparison rejects the
    // shorter text.
    int i = 0;
    for (; type[i] != '\0'; ++i) {
        if (i >= typeLength || type[i] != wantedType[i])
            return false;
    }
    return i == typeLength;
}

// Joins an optional prefix and the text into a new terminated string. A negative length means the
// text is itself terminated; otherwise exactly that many characters are copied. The pool pointer
// is moved without a lock here, so callers must hold the registry lock, as Create does through its
// lock argument.
char* CAppVarSharedRegistry::DupString(const char* text, int length, const char* prefix)
{
    const int prefixLength = prefix != nullptr ? static_cast<int>(std::strlen(prefix)) : 0;
    int textLength = 0;
    if (text != nullptr)
        textLength = length >= 0 ? length : static_cast<int>(std::strlen(text));
    const int total = prefixLength + textLength + 1;
    char* copy;
    // Small strings come from the pool inside the registry until it runs out, then from the heap.
    // "abc" without a prefix takes 4 bytes.
    if (m_poolNext + total < m_pool + kPoolBytes) {
        copy = m_poolNext;
        m_poolNext += total;
    } else {
        copy = static_cast<char*>(USRMalloc(static_cast<unsigned>(total)));
        if (copy == nullptr)
            return nullptr;
    }
    if (prefixLength > 0)
        std::memcpy(copy, prefix, static_cast<size_t>(prefixLength));
    if (textLength > 0)
        std::memcpy(copy + prefixLength, text, static_cast<size_t>(textLength));
    copy[prefixLength + textLength] = '\0';
    return copy;
}

// Pool strings must not reach USRFree, as they lie inside the registry object. Their space is not
// handed out again, because m_poolNext only moves forward.
void CAppVarSharedRegistry::FreeString(char* text)
{
    if (text != nullptr && !InPool(text))
        USRFree(text);
}

// The unnamed lock argument makes the caller show that it holds the lock. That keeps the entry
// from being freed between the reference test and the increment. The reference added here belongs
// to the caller, who must give it back through Unassign.
CAppVarSharedEntry* CAppVarSharedRegistry::Access(CBarebonesSpinLocker&, const char* name, const char* type)
{
    const char* slice;
    int sliceLength;
    if (name == nullptr || !TypeSlice(type, &slice, &sliceLength))
        return nullptr;
    for (Segment* segment = &m_first; segment != nullptr; segment = segment->next) {
        for (int i = 0; i < segment->used; ++i) {
            CAppVarSharedEntry& entry = segment->entries[i];
            std::atomic_ref<int32_t> references(entry.references);
            if (references.load() < 1 || !entry.MatchesName(name, slice, sliceLength))
                continue;
            references.fetch_add(1);
            return &entry;
        }
    }
    return nullptr;
}

// Does not look for an existing entry of the same name and type, so callers must have tried Access
// under the same lock. The strings are copied before a slot is chosen, so a failed copy leaves the
// segments untouched.
CAppVarSharedEntry* CAppVarSharedRegistry::Create(CBarebonesSpinLocker&, const char* name, const char* type,
                                                  const CAppVarDatum& datum)
{
    if (name == nullptr)
        return nullptr;
    const char* slice;
    int sliceLength;
    if (!TypeSlice(type, &slice, &sliceLength))
        return nullptr;
    char* nameCopy = DupString(name, -1, nullptr);
    if (nameCopy == nullptr)
        return nullptr;
    char* typeCopy = nullptr;
    if (slice != nullptr) {
        typeCopy = DupString(slice, sliceLength, nullptr);
        if (typeCopy == nullptr) {
            FreeString(nameCopy);
            return nullptr;
        }
    }
    CAppVarSharedEntry* slot = nullptr;
    Segment* segment = &m_first;
    for (;;) {
        // Fewer live slots than used ones means that a freed slot lies among the used ones, and it
        // is taken before the used range grows. With 5 used and 4 live, the scan finds the free
        // one; with 5 and 5, index 5 is opened.
        if (segment->live < segment->used) {
            for (int i = 0; i < segment->used; ++i) {
                if (std::atomic_ref<int32_t>(segment->entries[i].references).load() < 1) {
                    slot = &segment->entries[i];
                    break;
                }
            }
        } else if (segment->used < kSegmentEntries) {
            slot = &segment->entries[segment->used++];
        }
        if (slot != nullptr)
            break;
        if (segment->next == nullptr) {
            // Growth appends a segment and does not move existing ones, because module entries
            // keep pointers to their slots.
            segment->next = new (std::nothrow) Segment();
            if (segment->next == nullptr) {
                FreeString(nameCopy);
                FreeString(typeCopy);
                return nullptr;
            }
        }
        segment = segment->next;
    }
    ++segment->live;
    slot->name = nameCopy;
    slot->type = typeCopy;
    slot->registry = this;
    slot->datum.value = datum.value;
    std::atomic_ref<int32_t>(slot->references).store(1);
    return slot;
}

// Expects a slot whose last reference is gone. The datum is left in place, since Detach still has
// to pass it to the destruct function.
void CAppVarSharedRegistry::ReleaseSlot(CAppVarSharedEntry* entry)
{
    FreeString(entry->name);
    FreeString(entry->type);
    entry->name = nullptr;
    entry->type = nullptr;
    entry->registry = nullptr;
    for (Segment* segment = &m_first; segment != nullptr; segment = segment->next) {
        if (entry >= segment->entries && entry < segment->entries + kSegmentEntries) {
            // An empty segment starts again from index 0, which also spares Access from scanning
            // its dead slots. The segment itself stays linked until FreeSegments.
            if (--segment->live == 0)
                segment->used = 0;
            return;
        }
    }
}

// An old count above 1 means that other entries remain, so a count of 2 drops to 1 and the slot
// survives. At 1 it drops to 0, which marks the slot as free.
bool CAppVarSharedRegistry::Unassign(CBarebonesSpinLocker&, CAppVarSharedEntry* entry)
{
    if (std::atomic_ref<int32_t>(entry->references).fetch_sub(1) > 1)
        return false;
    ReleaseSlot(entry);
    return true;
}

// The first segment is part of the registry object and is not deleted. The class has no destructor
// that frees the others, so this must run before a registry with added segments is deleted.
void CAppVarSharedRegistry::FreeSegments()
{
    Segment* segment = m_first.next;
    while (segment != nullptr) {
        Segment* next = segment->next;
        delete segment;
        segment = next;
    }
    m_first.next = nullptr;
}

void AppVarRegistryVariableName(char (&name)[40])
{
    // The 21-letter prefix, 16 digits and the terminator take 38 of the 40 bytes. Process 4660,
    // which is 0x1234, gives a name ending in 0000000000001234.
    std::snprintf(name, sizeof name, "NorvaneAppVarRegistry%016llX", static_cast<unsigned long long>(getpid()));
}

CAppVarSharedRegistry* OpenAppVarSharedRegistry()
{
    char name[40];
    AppVarRegistryVariableName(name);
    const char* value = std::getenv(name);
    CAppVarSharedRegistry* created = nullptr;
    if (value == nullptr || value[0] == '\0') {
        const bool existed = value != nullptr;
        SafeVarCreateSpec<CAppVarSharedRegistry> spec;
        SafeVarCreate(spec);
        if (spec.object == nullptr) {
            if (!existed)
                return nullptr;
        } else {
            created = spec.object;
            char published[20];
            FormatValue(published, created);
            // No overwrite: when another module published first, its registry wins.
            if (setenv(name, published, 0) != 0) {
                delete created;
                created = nullptr;
            }
        }
        // The variable has to be read back, because setenv without overwriting also reports
        // success when it kept a value that was already there. Only the variable tells which
        // registry won.
        value = std::getenv(name);
    }
    CAppVarSharedRegistry* registry = ParseValue(value);
    // A registry made in this call needs no probe; an address that came from elsewhere does.
    if (registry != created && !CAppVarSharedRegistry::IsPlausible(registry))
        registry = nullptr;  // never dereference an address this process did not publish
    // The losing registry can go at once, since its address was not adopted and no entry has
    // attached to it.
    if (created != nullptr && registry != created) {
        created->FreeSegments();
        delete created;
    }
    return registry;
}

void CloseAppVarSharedRegistry(CAppVarSharedRegistry* registry)
{
    if (registry == nullptr || registry->ClientModules() > 0)
        return;
    char name[40];
    AppVarRegistryVariableName(name);
    // The address is withdrawn before the count is read a second time. A module that found the
    // registry earlier and has counted itself in by then is noticed, and the address is published
    // again instead of the registry being freed.
    setenv(name, "", 1);
    if (registry->ClientModules() > 0) {
        char published[20];
        FormatValue(published, registry);
        setenv(name, published, 1);
        return;
    }
    registry->FreeSegments();
    delete registry;
}

// ---- module entries ----

namespace {
// Built before any entry of the module (entries make sure of it), so the safe-variable run at
// exit tears the module's entries down before the module leaves the registry.
NPL_SAFE_VAR(CAppVarModuleRegistry, sAppVarModuleRegistry);
NPL_SAFE_VAR_UNIT_RECORD(sCAppVarUnit, "CAppVar", 1148)

// The unit's statics at start-up: the module registry, the shared registry, the shared
// unique-number counter, then the unit record. (The empty datum and the entry-list head are
// constant-initialised.)
[[maybe_unused]] const bool sCAppVarStaticInit = [] {
    sAppVarModuleRegistry_svi();
    ModuleSharedRegistry();
    RecycledEnsureGlobalUniqueIDs();
    sCAppVarUnit_svi();
    return true;
}();
}  // namespace

void CAppVar_StaticInits()
{
    sCAppVarUnit_svi();
    RecycledEnsureGlobalUniqueIDs();
    ModuleSharedRegistry();
    sAppVarModuleRegistry_svi();
    CrossModuleDynCast<CMemoryBufferBlock>::sModuleDynCasts_svi();
}

// Without a registry the entry stays unattached and is not linked into the module's list.
// m_registry remains null, which the destructor later reads as "never linked".
CAppVarModuleEntry::CAppVarModuleEntry(const char* name, DatumFunction construct, DatumFunction destruct,
                                       const char* type)
    : m_destruct(destruct)
{
    sAppVarModuleRegistry_svi();
    m_registry = ModuleSharedRegistry();
    if (m_registry == nullptr)
        return;
    CAppVarModuleRegistry::AddModuleEntry(this);
    // One hold of the lock covers both the search and the creation. If it were released in
    // between, two modules could both miss the name and create it twice.
    CBarebonesSpinLocker lock(m_registry->LockWord());
    m_entry = m_registry->Access(lock, name, type);
    if (m_entry != nullptr)
        return;
    CAppVarDatum datum;
    if (construct != nullptr)
        construct(datum);
    m_entry = m_registry->Create(lock, name, type, datum);
    // No slot took over the value that was just built, so it is destroyed here; otherwise it would
    // be lost.
    if (m_entry == nullptr && m_destruct != nullptr)
        m_destruct(datum);
}

// Unlinking happens even when destructors are deactivated, because the list must not keep a
// pointer to an entry whose memory is going away.
CAppVarModuleEntry::~CAppVarModuleEntry()
{
    if (!Deactivated())
        Detach();
    if (m_registry == nullptr)
        return;
    CBarebonesSpinLocker lock(&sModuleEntriesLock);
    CAppVarModuleEntry* link = sModuleEntries.load();
    if (link == this) {
        sModuleEntries.store(m_next);
        return;
    }
    for (; link != nullptr; link = link->m_next) {
        if (link->m_next == this) {
            link->m_next = m_next;
            return;
        }
    }
}

CAppVarDatum& CAppVarModuleEntry::Access() { return m_entry != nullptr ? m_entry->datum : sEmptyDatum; }

// Can be called repeatedly: the first call clears m_entry and later ones return at once. The
// destructor relies on this after ForceDetachAll has already detached the entry.
void CAppVarModuleEntry::Detach()
{
    if (m_entry == nullptr)
        return;
    CBarebonesSpinLocker lock(m_registry->LockWord());
    CAppVarSharedEntry* entry = m_entry;
    // The slot already counts as free here, but the lock is still held, so no other module can
    // reuse it before its datum has been destroyed and blanked.
    if (m_registry->Unassign(lock, entry)) {
        if (m_destruct != nullptr)
            m_destruct(entry->datum);
        entry->datum.value = sEmptyDatum.value;
    }
    m_entry = nullptr;
}

// ---- module registry ----

// Opening the registry makes the module a client (see ModuleSharedRegistry).
CAppVarModuleRegistry::CAppVarModuleRegistry() { ModuleSharedRegistry(); }

// The entries must let go first, as their slots live in the registry that the last step may free.
// With destructors deactivated the client count is not lowered either, so this module does not
// cause the registry to be closed.
CAppVarModuleRegistry::~CAppVarModuleRegistry()
{
    if (Deactivated())
        return;
    ForceDetachAll();
    if (CAppVarSharedRegistry* registry = sClientOf.exchange(nullptr)) {
        registry->RemoveClientModule();
        CloseAppVarSharedRegistry(registry);
    }
}

CAppVarSharedRegistry* CAppVarModuleRegistry::GetSharedRegistry() { return ModuleSharedRegistry(); }

// Returns the former head of the list, which is null for the module's first entry.
CAppVarModuleEntry* CAppVarModuleRegistry::AddModuleEntry(CAppVarModuleEntry* entry)
{
    CBarebonesSpinLocker lock(&sModuleEntriesLock);
    CAppVarModuleEntry* head = sModuleEntries.load();
    entry->m_next = head;
    sModuleEntries.store(entry);
    return head;
}

// Entries are detached but stay linked until their own destructors run. The registry lock is taken
// here inside the list lock, so no code may take the two in the opposite order; the entry's
// constructor and destructor hold them one after the other instead.
void CAppVarModuleRegistry::ForceDetachAll()
{
    CBarebonesSpinLocker lock(&sModuleEntriesLock);
    for (CAppVarModuleEntry* entry = sModuleEntries.load(); entry != nullptr; entry = entry->m_next)
        entry->Detach();
}

void AppVarDoDeactivateDestructors() { std::atomic_ref<int32_t>(gAppVarDeactivateDestructors).store(1); }

bool AppVarAreDestructorsDeactivated() { return Deactivated(); }

// Asking opens the registry if this module has not done so, which can itself raise the count that
// is returned. The result is 0 when there is no registry.
int32_t DebugGetClientModules()
{
    CAppVarSharedRegistry* registry = ModuleSharedRegistry();
    return registry != nullptr ? registry->ClientModules() : 0;
}

// ---- module identifiers ----

namespace {

CAppVarModuleID sLocalModuleID = nullptr;

struct MainImageSearch {
    uintptr_t address;
    bool first = true;
    bool inMain = false;
};

// The first object the loader reports is the main program; is the address in one of its
// loaded segments?
int FindInMainImage(dl_phdr_info* info, size_t, void* data)
{
    auto* search = static_cast<MainImageSearch*>(data);
    // A non-zero result ends dl_iterate_phdr, so the main program is normally the only object
    // looked at.
    if (!search->first)
        return 1;
    search->first = false;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        // Segment addresses are relative to the load base. With base 0x1000, offset 0x200 and size
        // 0x100, addresses 0x1200 to 0x12FF count as inside and 0x1300 does not.
        const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (search->address >= start && search->address < start + segment.p_memsz)
            search->inMain = true;
    }
    return 1;
}

}  // namespace

CAppVarModuleID GetExecutableModuleID() { return reinterpret_cast<CAppVarModuleID>(1); }

// Threads that arrive together may each do the search, but they reach the same answer, so it does
// not matter whose store comes last.
CAppVarModuleID GetLocalModuleID()
{
    CAppVarModuleID id = std::atomic_ref<CAppVarModuleID>(sLocalModuleID).load();
    if (id != nullptr)
        return id;
    MainImageSearch search{reinterpret_cast<uintptr_t>(&GetLocalModuleID)};
    dl_iterate_phdr(&FindInMainImage, &search);
    // A shared library uses the address of its own static variable, which differs from module to
    // module and cannot be mistaken for the executable's value of 1.
    id = search.inMain ? GetExecutableModuleID() : reinterpret_cast<CAppVarModuleID>(&sLocalModuleID);
    std::atomic_ref<CAppVarModuleID>(sLocalModuleID).store(id);
    return id;
}

// The argument is ignored, because the executable's identifier is fixed.
CAppVarModuleID SetExecutableModuleIDForDomain(CAppVarModuleID) { return GetExecutableModuleID(); }

const char* GetAppVarDomain(bool executable) { return executable ? nullptr : ""; }
