// Cross-module exceptions: an exception thrown by a method that another module called is turned
// into an atom on the callee's side and thrown again, as the same kind, on the caller's side.
// Throwers are registered by atom tag; 'Egnx' (MxGenericException) is registered at load.
//
// Threads: any thread. Lookups take no lock; registrations take the table's mutex.
#pragma once

#include "portable-core/mx/MxCoreTypes.h"

#include <cstdint>

// Rebuilds an exception from its atom and throws it.
using MxExceptionThrowerFunction = void(const TSerAtomRef& atom);

class MxExceptionRegistrar {
public:
    // The first registration of a tag wins; later ones change nothing. Tag 0 is ignored.
    static void RegisterThrower(uint32_t tag, MxExceptionThrowerFunction* thrower);
    // Throws the exception the atom describes: through its tag's thrower, else
    // MxGenericException(-1, "unregistered exception type"). While the calling thread is
    // unwinding another exception it cannot throw: it returns kMxErrExceptionWhileUnwinding,
    // which its caller must report as the call's failure. The flag is not used.
    static int32_t ThrowAny(bool flag, const TSerAtomRef& atom);
    // Fills spec with the default allocator and a copy of the whole atom (header and payload).
    // No atom, or one too large for a signed 32-bit size, leaves the atom spec without block.
    static void ExtractSpec(MxExternalAtomSpec& spec, const TSerAtomRef& atom);

    // Callee side, inside a catch block: the atom of the exception being handled. An
    // MxGenericException (or subclass) converts itself; another std::exception becomes code -2
    // with its text; anything else code -1 with the empty text.
    static TSerAtom AtomOfCurrentException();
    // Callee side, inside a catch block: the 'Rexc' reply carrying that atom as its only child.
    static TSerAtom ExceptionReplyOfCurrentException();
    // Caller side: throws the exception an 'Rexc' reply carries. Returns (never 0) when it
    // cannot throw: kSerErrLayout for a malformed reply (payload under 8 bytes, a child of tag
    // 0 or one that does not fit), or what ThrowAny returned.
    static int32_t ThrowReply(const TSerAtomRef& reply);
};

// The failure ThrowAny reports while another exception unwinds.
constexpr int32_t kMxErrExceptionWhileUnwinding = -1;

template <typename E>
struct MxExceptionThrower {
    // Reads an E from the atom and throws a copy of it.
    [[noreturn]] static void Throw(const TSerAtomRef& atom)
    {
        const E read{TSerAtomReader(atom)};
        throw E(read);
    }
};
