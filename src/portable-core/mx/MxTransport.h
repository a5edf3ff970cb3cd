// One end of a channel between this process's Mx runtime and a peer. It knows its local modules
// (what the peer may reach through it) and its remote modules (what lies on the peer's side, each
// with its distance). While online it is a transport of every remote module, and requests for
// those modules travel through it. Subclasses carry messages (ForwardMessage).
//
// The state word gates everything: offline, changing (lists being set, going on- or offline), or
// online with its number of users. Lists change only while changing, so an engaged user never
// sees them change.
//
// Threads: any thread, except that a bound transport is engaged only from its bound thread.
// MakeQuery serves the peer's nested requests on the calling thread.
#pragma once

#include "portable-core/mx/MxModuleSpec.h"
#include "portable-core/mx/MxMutexBase.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <utility>
#include <vector>

class MxModule;
class TSerAtom;
class TSerAtomRef;
class TSerAtomReader;

class MxTransport {
public:
    static constexpr int32_t kStateOffline = -131072;
    static constexpr int32_t kStateChanging = -65536;
    static constexpr int64_t kOfflinePollNanoseconds = 5000000;

    // boundThread 0: any thread may engage it.
    MxTransport(bool direct, pthread_t boundThread);
    // Brought offline (waiting for its users) before the lists go.
    virtual ~MxTransport();
    MxTransport(const MxTransport&) = delete;
    MxTransport& operator=(const MxTransport&) = delete;

    // Brings the transport offline without limit, then deletes it.
    virtual void Destruct();
    virtual void DebugDump(int32_t unused) const;
    virtual bool TryArbitrate();
    virtual bool Arbitrate();
    virtual void Unarbitrate();
    // Forwards, then turns 'Rerr' into its code and 'Rexc' into the exception it carries. An
    // error or exception reply that is malformed fails with kSerErrLayout.
    virtual int32_t SendMessage(TSerAtom& answer, const TSerAtomRef& message);
    // Carries a message to the peer and stores the peer's answer.
    virtual int32_t ForwardMessage(TSerAtom& answer, const TSerAtomRef& message) = 0;
    // Serves one request: 0 when the answer holds the result, else an error code. A malformed
    // request throws kSerErrLayout.
    virtual int32_t DispatchMessage(TSerAtom& answer, const TSerAtomRef& request);

    // The opening side's handshake: exchanges module lists, then brings both ends online.
    int32_t Startup(int32_t distanceOffset);

    // Only while offline; false (nothing changed) otherwise.
    bool SetLocalModules(const MxModuleList& list);
    bool SetRemoteModules(const MxModuleList& list, int32_t distanceOffset);
    bool BringOnline();
    // True when offline at the end. A timeout of 0 or less waits without limit; a positive one
    // is never exceeded (the transport then stays online).
    bool BringOffline(int64_t timeoutNanoseconds);

    bool Engage();
    void Disengage();

    // The local module of that UID, only while engaged.
    MxModule* FindLocalModule(const MxUID& uid) const;
    // A copy of the remote entries: the caller owns the entries (MxClearModuleList).
    void GetRemoteModules(MxModuleList& list) const;
    // The local module at distance 0.
    static void DefaultModuleList(MxModuleList& list);

    // Sends and waits for an answer with the expected tag, serving nested requests meanwhile.
    int32_t MakeQuery(TSerAtom& answer, const TSerAtomRef& message, uint32_t expectedTag);
    // Dispatches one request; the answer is always a reply ('Rerr' or 'Rexc' on failure).
    int32_t ProcessMessage(TSerAtom& answer, const TSerAtomRef& message);

    int32_t State() const { return m_state.load(std::memory_order_acquire); }
    bool IsDirect() const { return m_direct; }
    pthread_t BoundThread() const { return m_boundThread; }
    // Bound to a thread other than the caller's.
    bool IsBoundElsewhere() const;
    void SetArbitrationFlag(bool flag) { m_arbitrationFlag = flag; }
    int32_t LocalModuleCount() const { return static_cast<int32_t>(m_local.size()); }

    // Tests replace the 5 ms sleep of BringOffline; null restores it.
    using SleepFunction = void (*)(int64_t nanoseconds);
    static void SetSleepForTesting(SleepFunction sleep);

protected:
    // Appends the local entries (spec and distance) as an 'mxSL' list.
    TSerAtom LocalModuleListAtom() const;

private:
    int32_t DispatchLocal(TSerAtom& answer, const TSerAtomRef& request, const TSerAtomReader& reader);
    int32_t DispatchRouted(TSerAtom& answer, const TSerAtomRef& request, const MxUID& target, uint32_t replyTag);

    std::atomic<int32_t> m_state{kStateOffline};
    const pthread_t m_boundThread;
    const bool m_direct;
    bool m_arbitrationFlag = true;
    std::vector<std::pair<MxModule*, int32_t>> m_local;
    mutable MxMutexBase m_remoteMutex{true};
    std::vector<std::pair<MxModule*, int32_t>> m_remote;
};
