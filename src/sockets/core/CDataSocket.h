// A socket: a counted processing stage that moves frames of one fixed layout (its traits,
// fixed at construction). Pull sockets deliver frames (Read), push sockets take them (Write),
// pumps move them from one to the other.
//
// The forward hooks let a derived class watch and steer every transfer of a forwarding socket
// or pump: ForwardBegin can veto (a negative result), ForwardPeek sees the frames and can cut
// the count or fail the transfer, ForwardEnd sees the outcome, ForwardWillRethrow is told
// before an exception from the inner transfer passes on.
//
// Threads: a chain of sockets is driven by one thread at a time; counts are atomic, so a chain
// may be built on one thread and run on another.
#pragma once

#include "sockets/core/CSocketRequest.h"

class CDataSocket : public virtual CCountedObject, public CDataTraits {
public:
    // How the caller of a pump watches and stops it. Not counted; the pump never deletes it.
    // Called on the pump's thread.
    class Progress {
    public:
        virtual ~Progress() = default;
        // Asked before every read; false stops the run.
        virtual bool LoopStep() { return true; }
        // Called after every write with the frames written.
        virtual void ReportFrames(const Int64& frames) = 0;
        virtual void RelayStats(const char*) {}
        virtual void CustomHook(unsigned int, long long, void*, void*, void*) {}
    };

    explicit CDataSocket(const CDataTraits& traits);
    ~CDataSocket() override;

    // "Type:<class> [Raw:8]  Addr:0x..." (forwarding sockets put "Target: <target> " first).
    virtual void GetSocketDescription(CRelayBuffer& buffer) const;
    // "[Socket " + GetSocketDescription + "]"; each kind has its own prefix.
    virtual void GetDescription(CRelayBuffer& buffer) const;

    virtual void ForwardBegin(const CSocketRequest& request);
    virtual void ForwardAcquired(const CSocketRequest& request);
    // Default: accepts everything (done = requested) and returns the peek's Emit.
    virtual Int64 ForwardPeek(const CSocketWriteRequest& peek);
    virtual void ForwardEnd(const CSocketRequest& request, Int64 result);
    virtual void ForwardWillRethrow(const CSocketRequest& request);

protected:
    // prefix + GetSocketDescription + "]".
    void DescribeWithPrefix(CRelayBuffer& buffer, const char* prefix) const;
};
