/*
 * Maps signature texts to function pairs, and remote functions back to their signatures. Register
 * fills both tables from one shared entry under a single mutex, while the lookups read the tables
 * without taking it. Entries are not changed or freed after insertion, which is what lets a lookup
 * use the pointer it found.
 */
#include "portable-core/mx/MxLocalImplementations.h"

#include "portable-core/mx/MxCoreTypes.h"
#include "portable-core/mx/MxEnabledModule.h"
#include "portable-core/mx/MxMutexBase.h"
#include "portable-core/mx/MxSignature.h"
#include "portable-core/mx/TBarebonesHashTable.h"

#include <cstring>

namespace {

// One registration; entries live as long as the process (lookups hold them without a lock).
struct Implementation {
    // An owned copy, which is also the key storage of the forward table, so it must live as long
    // as the entry.
    char* text;
    MxLocalImplementations::LocalFunction local;
    MxLocalImplementations::RemoteFunction remote;
};

using ForwardTable = TBarebonesHashTable<BarebonesTextKey, BarebonesPointerValue<Implementation>, MxMutexBase>;
using ReverseTable = TBarebonesHashTable<BarebonesPointerKey, BarebonesPointerValue<Implementation>, MxMutexBase>;

struct Tables {
    ForwardTable forward{64};
    ReverseTable reverse{64};
    MxMutexBase registration{true};
};

Tables& GetTables()
{
    static Tables* tables = new Tables;  // never torn down: other statics may still look up
    return *tables;
}

}  // namespace

void MxLocalImplementations::Register(const MxSignature& signature, LocalFunction local, RemoteFunction remote)
{
    Tables& tables = GetTables();
    const char* text = signature.Text();
    {
        // Checked again under the lock so two registrations of one text cannot both win.
        const StMxMutexLock lock(tables.registration);
        if (const Implementation* found = tables.forward.Find(&text)) {
            // A repeat of the same pair leaves before the additional registration tasks at the
            // end, so those are not run again for it.
            if (found->local == local && found->remote == remote)
                return;
            MxError::Throw(kMxErrConflictingImplementation);
        }
        auto* entry = new Implementation{strdup(text), local, remote};
        tables.forward.Insert(&entry->text, entry);
        // A signature without a remote function can be found by its text but has no reverse entry.
        if (remote != nullptr)
            tables.reverse.Insert(reinterpret_cast<const void*>(remote), entry);
    }
    // Runs after the registration mutex has been released.
    MxPerformAdditionalMethodRegistrationTasks(signature, true);
}

bool MxLocalImplementations::Lookup(const char* text, LocalFunction& local, RemoteFunction& remote)
{
    if (text == nullptr)
        return false;
    const Implementation* found = GetTables().forward.Find(&text);
    if (found == nullptr)
        return false;
    // Written after the entry is found, so a failed lookup leaves the caller's values as they
    // were.
    local = found->local;
    remote = found->remote;
    return true;
}

std::string MxLocalImplementations::ReverseRemoteLookup(RemoteFunction remote)
{
    if (remote == nullptr)
        return {};
    const Implementation* found = GetTables().reverse.Find(reinterpret_cast<const void*>(remote));
    return found != nullptr ? std::string(found->text) : std::string();
}
