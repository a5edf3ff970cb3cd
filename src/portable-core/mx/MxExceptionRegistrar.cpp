#include "portable-core/mx/MxExceptionRegistrar.h"
#include "portable-core/mx/MxStaticInits.h"

#include "portable-core/mx/MxGenericException.h"
#include "portable-core/mx/MxMutexBase.h"
#include "portable-core/mx/TBarebonesHashTable.h"
#include "portable-core/runtime/SafeVar.h"
#include "portable-core/runtime/USRRuntime.h"

#include <cstring>
#include <exception>
#include <mutex>

namespace {

using ThrowerTable = TBarebonesHashTable<BarebonesTagKey, BarebonesPointerValue<MxExceptionThrowerFunction>, MxMutexBase>;

constexpr int32_t kThrowerTableCount = 64;

// Never torn down: throwers may be looked up until the process ends.
ThrowerTable& Throwers()
{
    static SafeVarStorage<ThrowerTable> storage;
    return StSafeVarManager<ThrowerTable, 0>::Access(storage, kThrowerTableCount);
}

// Creating it registers the generic exception's thrower.
struct GenericExceptionThrowerToken {
    GenericExceptionThrowerToken()
    {
        MxExceptionRegistrar::RegisterThrower(kMxTagGenericException, &MxExceptionThrower<MxGenericException>::Throw);
    }
};

GenericExceptionThrowerToken& GenericThrowerToken()
{
    static SafeVarStorage<GenericExceptionThrowerToken> storage;
    return StSafeVarManager<GenericExceptionThrowerToken, 0>::Access(storage);
}

[[maybe_unused]] const bool sGenericThrowerActivated = (static_cast<void>(GenericThrowerToken()), true);

}  // namespace

void MxExceptionRegistrar_StaticInits()
{
    static_cast<void>(GenericThrowerToken());
    static_cast<void>(Throwers());
}

void MxExceptionRegistrar::RegisterThrower(uint32_t tag, MxExceptionThrowerFunction* thrower)
{
    if (tag == 0 || thrower == nullptr)
        return;  // tag 0 is no atom; the table's empty key
    ThrowerTable& table = Throwers();
    if (table.Find(tag) != nullptr)
        return;
    // Checked again under the lock, so that of two racing registrations the first also wins.
    static std::mutex sRegistering;
    const std::lock_guard<std::mutex> lock(sRegistering);
    if (table.Find(tag) == nullptr)
        table.Insert(tag, thrower);
}

int32_t MxExceptionRegistrar::ThrowAny(bool, const TSerAtomRef& atom)
{
    if (std::uncaught_exceptions() != 0)
        return kMxErrExceptionWhileUnwinding;
    GenericThrowerToken();
    const uint32_t tag = atom.IsNull() ? 0 : atom.Tag();
    if (MxExceptionThrowerFunction* thrower = Throwers().Find(tag))
        thrower(atom);
    throw MxGenericException(-1, "unregistered exception type");
}

void MxExceptionRegistrar::ExtractSpec(MxExternalAtomSpec& spec, const TSerAtomRef& atom)
{
    MxEAMake(spec, 0);
    if (atom.IsNull() || atom.Size() > 0x7FFFFFFFu)
        return;
    const int32_t size = static_cast<int32_t>(atom.Size());
    MxEAMake(spec, size);
    std::memcpy(spec.block, atom.Header(), static_cast<size_t>(size));
}

TSerAtom MxExceptionRegistrar::AtomOfCurrentException()
{
    try {
        throw;
    } catch (const MxGenericException& exception) {
        return static_cast<TSerAtom>(exception);
    } catch (const std::exception& exception) {
        return static_cast<TSerAtom>(MxGenericException(-2, exception.what()));
    } catch (...) {
        return static_cast<TSerAtom>(MxGenericException(-1, ""));
    }
}

TSerAtom MxExceptionRegistrar::ExceptionReplyOfCurrentException()
{
    const TSerAtom atom = AtomOfCurrentException();
    MxExternalAtomSpec spec;
    ExtractSpec(spec, atom.Ref());
    TSerAtom reply(kMxTagExceptionReply);
    if (spec.block != nullptr) {
        reply.AppendChild(TSerAtomRef(spec.block));
        spec.free(spec.cookie, spec.block);
    }
    return reply;
}

int32_t MxExceptionRegistrar::ThrowReply(const TSerAtomRef& reply)
{
    if (reply.IsNull() || reply.Tag() != kMxTagExceptionReply)
        return kSerErrLayout;
    const TSerAtomReader reader(reply);
    const TSerAtomRef child = reader.NextChild();  // null when short, tag 0, or not fitting
    if (child.IsNull() || child.Size() > 0x7FFFFFFFu)
        return kSerErrLayout;
    MxExternalAtomSpec spec;
    MxEAMake(spec, static_cast<int32_t>(child.Size()));
    std::memcpy(spec.block, child.Header(), static_cast<size_t>(child.Size()));
    struct FreeBlock {
        MxExternalAtomSpec& spec;
        ~FreeBlock() { spec.free(spec.cookie, spec.block); }
    } freeBlock{spec};
    return ThrowAny(false, TSerAtomRef(spec.block));
}
