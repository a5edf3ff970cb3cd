/*
 * Turns result codes into int exceptions and into readable names. Each provider puts itself at the
 * head of a shared list when constructed, and a lookup walks that list from the newest, asking the
 * providers whose facility range covers the code until one returns a name. The two tables here
 * supply the names for facilities 0 and 7.
 */
#include "portable-core/runtime/NPLResult.h"

#include "portable-core/runtime/SafeVar.h"
#include "portable-core/sync/CBarebonesSpinLocker.h"

#include <atomic>

int32_t sNPLThisVariableMustAlwaysBe0 = 0;

namespace {

std::atomic<NPLResultNameProvider*> sProviders{nullptr};
// Serialises unlinking; linking in and reading stay lock-free.
BarebonesSpinWord sUnlinkLock = 0;

struct NamedCode {
    uint32_t code;
    const char* name;
};

constexpr NamedCode kBaseNames[] = {
    {0x80004001u, "Functionality or interface not implemented"},
    {0x80004003u, "Invalid pointer"},
    {0x80004004u, "Call aborted"},
    {0x80004005u, "Generic failure"},
    {0x8000FFFFu, "Unexpected parameter or condition"},
};

constexpr NamedCode kWin32Names[] = {
    {0x80070002u, "File not found"},       {0x80070006u, "Invalid handle"},
    {0x8007000Eu, "Out of memory"},        {0x80070057u, "Invalid argument"},
    {0x80070078u, "Function not implemented"}, {0x8007023Eu, "Exception not handled"},
};

// Compares as unsigned because the table codes have the top bit set, which makes them negative as
// an NPLResult. Null tells the lookup to try the next provider.
template <size_t N>
const char* Lookup(const NamedCode (&table)[N], NPLResult result)
{
    for (const NamedCode& entry : table)
        if (entry.code == static_cast<uint32_t>(result))
            return entry.name;
    return nullptr;
}

NPL_SAFE_VAR(NplBaseErrors_kBaseResultFacility, sBaseErrors)
NPL_SAFE_VAR(NplWin32Errors_kWin32ResultFacility, sWin32Errors)
NPL_SAFE_VAR_UNIT_RECORD(sNPLErrorsUnit, "NPLErrors", 142)

NPL_SAFE_VAR_ACTIVATE(sBaseErrors);
NPL_SAFE_VAR_ACTIVATE(sWin32Errors);
NPL_SAFE_VAR_ACTIVATE(sNPLErrorsUnit);

}  // namespace

int32_t NPLAlwaysReturnZero() { return sNPLThisVariableMustAlwaysBe0; }

// The exception is a plain int, so a handler must catch int to receive the code.
void NPLThrow(NPLResult result)
{
    if (result != 0 && sNPLThisVariableMustAlwaysBe0 == 0)
        throw static_cast<int>(result);
}

void _NPLThrow(NPLResult result) { NPLThrow(result); }

NPLResultNameProvider::NPLResultNameProvider(int firstFacility, int endFacility)
{
    m_firstFacility = firstFacility >= 0 ? firstFacility : 0;
    // The pair (7, -1) covers 7 up to 8, and (-1, -1) covers 0 up to 8192, which is every value of
    // the 13-bit facility field.
    m_endFacility = endFacility >= 0 ? endFacility : (firstFacility >= 0 ? firstFacility + 1 : 8192);
    NPLResultNameProvider* head = sProviders.load();
    do {
        // Set again on every try, since a failed exchange reloads head; the link must be right
        // before the provider becomes visible.
        m_next = head;
    } while (!sProviders.compare_exchange_weak(head, this));
}

NPLResultNameProvider::~NPLResultNameProvider()
{
    // Only this provider leaves the list; the others keep answering.
    CBarebonesSpinLocker lock(&sUnlinkLock);
    // The strong form matters: a spurious failure would send the head provider into the walk
    // below, which looks for a predecessor and would find none.
    NPLResultNameProvider* expected = this;
    if (sProviders.compare_exchange_strong(expected, m_next))
        return;
    // Not the head (or a newer provider arrived meanwhile): newer providers only ever change the
    // head, so the link before this one is stable while the unlink lock is held.
    for (NPLResultNameProvider* p = sProviders.load(); p != nullptr; p = p->m_next) {
        if (p->m_next == this) {
            __atomic_store_n(&p->m_next, m_next, __ATOMIC_SEQ_CST);
            return;
        }
    }
}

NPLResultNameProvider* NPLResultNameProvider::Head() { return sProviders.load(); }

const char* NPLGetResultName(NPLResult result)
{
    if (result == 0)
        return "Success";
    // The top three bits must be binary 100, so success codes other than 0 get no name.
    if ((static_cast<uint32_t>(result) >> 29) != 4u)
        return "UnknownError";
    // For 0x80070057 this gives 7.
    const int facility = static_cast<int>((static_cast<uint32_t>(result) >> 16) & 0x1fffu);
    for (NPLResultNameProvider* p = sProviders.load(); p != nullptr; p = __atomic_load_n(&p->m_next, __ATOMIC_SEQ_CST)) {
        if (p->m_firstFacility <= facility && facility < p->m_endFacility) {
            // A null answer does not end the search, so an older provider with an overlapping
            // range can still name the code.
            if (const char* name = p->GetResultName(result))
                return name;
        }
    }
    return "UnknownError";
}

const char* NplBaseErrors_kBaseResultFacility::GetResultName(NPLResult result) const
{
    return Lookup(kBaseNames, result);
}

const char* NplWin32Errors_kWin32ResultFacility::GetResultName(NPLResult result) const
{
    return Lookup(kWin32Names, result);
}

void NPLErrors_StaticInits()
{
    sNPLErrorsUnit_svi();
    sWin32Errors_svi();
    sBaseErrors_svi();
}
