// A channel between two modules of this process: each module exports MxEntryPoint, and the ends
// call each other's entry point with message blocks. Direct: lookups through it give local
// functions that stubs call without messages. A module finds another's MxEntryPoint with dlsym on
// a library it has loaded.
//
// Threads: any thread; several threads may use one channel at once (no arbitration lock).
#pragma once

#include "portable-core/mx/MxCoreTypes.h"
#include "portable-core/mx/MxTransport.h"

using MxEntryPointFunction = int32_t (*)(__mxLTRef* transport, MxExternalAtomSpec* spec, const __serBlock* block);

class MxLinkerTransport : public MxTransport {
public:
    // The opening end: offers list, connects to the peer's entry point and runs the handshake.
    // A failure throws MxGenericException with the peer's or the handshake's code.
    MxLinkerTransport(MxEntryPointFunction peerEntryPoint, const MxModuleList& list);
    // Tells the peer to destroy its end (unless the peer is the one destroying this one).
    ~MxLinkerTransport() override;

    int32_t ForwardMessage(TSerAtom& answer, const TSerAtomRef& message) override;

    // No transport and a spec: connect. Transport, spec and block: deliver one message. Transport
    // and no block: disconnect. -1 without the atom spec a call needs.
    static int32_t EntryPoint(__mxLTRef* transport, MxExternalAtomSpec* spec, const __serBlock* block);

    bool IsOpener() const { return m_opener; }

private:
    // The answering end, made by connect.
    MxLinkerTransport(MxEntryPointFunction peerEntryPoint, __mxLTRef* peer);

    MxEntryPointFunction m_peerEntryPoint;
    __mxLTRef* m_peer = nullptr;
    const bool m_opener;
};

extern "C" int32_t MxEntryPoint(__mxLTRef* transport, MxExternalAtomSpec* spec, const __serBlock* block);
int32_t MxEntryPoint_CxxLinkage(__mxLTRef* transport, MxExternalAtomSpec* spec, const __serBlock* block);
