/*
 * Carries messages between two modules by calling the peer's entry point on the sender's own
 * thread. The opening constructor calls it with a null transport, which makes the peer build its
 * answering end, and the two swap addresses through one record before Startup runs. From then on
 * ForwardMessage on one end arrives in EntryPoint on the other, which passes the message to
 * ProcessMessage and copies the reply into the caller's spec. An end being destroyed tells its
 * peer to go too by sending a null block.
 */
#include "portable-core/mx/MxLinkerTransport.h"

#include "portable-core/mx/TSerAtom.h"
#include "portable-core/runtime/USRRuntime.h"

#include <cstring>
#include <new>

namespace {

constexpr int32_t kDistanceOffset = 5;

MxTransport* FromRef(__mxLTRef* ref) { return reinterpret_cast<MxTransport*>(ref); }
__mxLTRef* ToRef(MxTransport* transport) { return reinterpret_cast<__mxLTRef*>(transport); }

// The connect record carries an entry point in its allocate slot.
MxEntryPointFunction EntryPointOfSlot(__serBlock* (*slot)(__mxLTRef*, int32_t))
{
    // Converting a function pointer to another type and back yields the original value. The two
    // helpers rely on that: the slot's content must be converted back before it is called.
    return reinterpret_cast<MxEntryPointFunction>(reinterpret_cast<void (*)()>(slot));
}
__serBlock* (*SlotOfEntryPoint(MxEntryPointFunction entryPoint))(__mxLTRef*, int32_t)
{
    return reinterpret_cast<__serBlock* (*)(__mxLTRef*, int32_t)>(reinterpret_cast<void (*)()>(entryPoint));
}

}  // namespace

// The peer here is the opener's address, taken from the record's cookie. This end offers the
// default module list and starts no handshake, since the opener calls Startup once connect has
// returned.
MxLinkerTransport::MxLinkerTransport(MxEntryPointFunction peerEntryPoint, __mxLTRef* peer)
    : MxTransport(true, pthread_t{}), m_peerEntryPoint(peerEntryPoint), m_peer(peer), m_opener(false)
{
    MxModuleList list;
    DefaultModuleList(list);
    SetLocalModules(list);
    MxClearModuleList(list);
}

MxLinkerTransport::MxLinkerTransport(MxEntryPointFunction peerEntryPoint, const MxModuleList& list)
    : MxTransport(true, pthread_t{}), m_peerEntryPoint(peerEntryPoint), m_opener(true)
{
    SetLocalModules(list);
    MxExternalAtomSpec record;
    // For a connect the record's fields change meaning: cookie is this end's address, allocate is
    // this end's entry point, and block comes back as the address of the peer's end.
    record.cookie = ToRef(this);
    record.allocate = SlotOfEntryPoint(&MxLinkerTransport::EntryPoint);
    if (const int32_t result = m_peerEntryPoint(nullptr, &record, nullptr)) {
        m_peerEntryPoint = nullptr;
        MxError::Throw(result);
    }
    m_peer = reinterpret_cast<__mxLTRef*>(record.block);
    const int32_t result = Startup(kDistanceOffset);
    if (result != 0) {
        // The destructor does not run when a constructor throws, so the peer's end is released
        // here. Both pointers are cleared before BringOffline, so a message forwarded from then on
        // returns -1 instead of going to an end that has been deleted.
        m_peerEntryPoint(m_peer, nullptr, nullptr);
        m_peerEntryPoint = nullptr;
        m_peer = nullptr;
        BringOffline(0);
        MxError::Throw(result);
    }
}

MxLinkerTransport::~MxLinkerTransport()
{
    // Both pointers are null when the peer began the disconnect, which keeps the two destructors
    // from calling each other back.
    if (m_peerEntryPoint != nullptr && m_peer != nullptr)
        m_peerEntryPoint(m_peer, nullptr, nullptr);
    BringOffline(0);
}

int32_t MxLinkerTransport::ForwardMessage(TSerAtom& answer, const TSerAtomRef& message)
{
    if (message.IsNull() || m_peerEntryPoint == nullptr || m_peer == nullptr)
        return -1;
    MxExternalAtomSpec spec;
    MxEAMake(spec, 0);
    const int32_t result =
        m_peerEntryPoint(m_peer, &spec, reinterpret_cast<const __serBlock*>(message.Header()));
    // Done whatever the result is, so that a block allocated before a failure is still handed to
    // the answer.
    answer.Adopt(spec.block, spec.block != nullptr ? spec.size : 0);
    return result;
}

int32_t MxLinkerTransport::EntryPoint(__mxLTRef* transport, MxExternalAtomSpec* spec, const __serBlock* block)
{
    if (transport == nullptr) {
        if (spec == nullptr)
            return -1;
        try {
            auto* answering = new MxLinkerTransport(EntryPointOfSlot(spec->allocate), spec->cookie);
            spec->block = reinterpret_cast<__serBlock*>(ToRef(answering));
            return 0;
        } catch (...) {
            return -1;
        }
    }
    if (block == nullptr) {
        auto* end = static_cast<MxLinkerTransport*>(FromRef(transport));
        end->m_peerEntryPoint = nullptr;  // the peer is going: no call back
        end->m_peer = nullptr;
        delete end;
        return 0;
    }
    // Tested after the disconnect case, because a disconnect arrives without a spec.
    if (spec == nullptr)
        return -1;
    // The message lives in the caller's memory; its header says how far it reaches.
    TSerAtomRef message(block);
    TSerAtom reply;
    FromRef(transport)->ProcessMessage(reply, message);
    // An empty reply is a success: the caller gets 0, a null block and size 0.
    if (reply.Data() == nullptr) {
        if (spec->block != nullptr && spec->free != nullptr)
            spec->free(spec->cookie, spec->block);
        spec->block = nullptr;
        spec->size = 0;
        return 0;
    }
    const uint64_t size = reply.Size();
    // A block the caller brought is reused on an exact match of sizes. A 64-byte block takes a
    // 64-byte reply, but a 48-byte reply gets a new block and the old one is freed.
    if (spec->block == nullptr || static_cast<uint64_t>(spec->size) != size) {
        __serBlock* fresh = spec->allocate != nullptr ? spec->allocate(spec->cookie, static_cast<int32_t>(size)) : nullptr;
        if (spec->block != nullptr && spec->free != nullptr)
            spec->free(spec->cookie, spec->block);
        spec->block = fresh;
        spec->size = fresh != nullptr ? static_cast<int32_t>(size) : 0;
        // No block for the reply: a transport error, never an answer read from nothing.
        if (fresh == nullptr)
            return kMxErrTransportState;
    }
    std::memcpy(spec->block, reply.Data(), size);
    return 0;
}

extern "C" __attribute__((visibility("default"))) int32_t MxEntryPoint(__mxLTRef* transport, MxExternalAtomSpec* spec,
                                                                       const __serBlock* block)
{
    return MxLinkerTransport::EntryPoint(transport, spec, block);
}

__attribute__((visibility("default"))) int32_t MxEntryPoint_CxxLinkage(__mxLTRef* transport, MxExternalAtomSpec* spec,
                                                                      const __serBlock* block)
{
    return MxLinkerTransport::EntryPoint(transport, spec, block);
}
