// The base of transports to another process: a subclass sends and receives messages; this class
// admits one query at a time (unless bound to a thread, whose only user needs no lock) and serves
// the peer's requests in ServerLoop.
//
// Threads: ServerLoop runs on the bound thread; the rest as MxTransport.
#pragma once

#include "portable-core/mx/MxMutexBase.h"
#include "portable-core/mx/MxTransport.h"

class MxRemoteTransport : public MxTransport {
public:
    MxRemoteTransport(bool direct, pthread_t boundThread) : MxTransport(direct, boundThread) {}

    bool TryArbitrate() override;
    bool Arbitrate() override;
    void Unarbitrate() override;
    // Transmits the message, then receives the answer.
    int32_t ForwardMessage(TSerAtom& answer, const TSerAtomRef& message) override;

    // Serves the peer's requests until a send or receive fails (once: a single request). Only on
    // the bound thread; elsewhere (or unbound) kMxErrTransportState without receiving.
    virtual int32_t ServerLoop(bool once);
    virtual int32_t SpareHook() { return 0; }
    virtual int32_t TransmitMessage(const TSerAtomRef& message) = 0;
    // Waits for the peer's next message.
    virtual int32_t ReceiveMessage(TSerAtom& message) = 0;

private:
    MxMutexBase m_arbitration{false};
};
