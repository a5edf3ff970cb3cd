// The request of every transfer: what is asked (frames, position, deadline), where the outcome
// goes (done count, result, side bands) and which failures are thrown. The caller owns the
// request, its buffer and its side-band list and passes it by const reference; the socket that
// serves it writes the outcome into the mutable fields and ends with Emit exactly once.
//
// A child request (built by a socket for an inner transfer) takes over position, deadline,
// control agent, side-band list and flags without the throw bits, so inner failures come back
// as results and the outer request alone decides what is thrown.
//
// Threads: a request is used by the thread that issued it.
#pragma once

#include "sockets/data/CFramePointer.h"
#include "sockets/sideband/CSidebandList.h"

#include "sockets/agents/CAbstractControlAgent.h"

class CSocketRequest {
public:
    enum AuxParType : uint32_t {
        kAuxNone = 0,
        kAuxForkDestination = 3,  // the parameter is the one fork destination to write (CDataPushSocket*)
        kAuxPumpSource = 7,  // the parameter is the pump's source socket (CDataPullSocket*)
    };

    enum : uint32_t {
        kThrowWriteOther = 0x0001,    // write kind: throw failures other than the two below
        kThrowWriteEnd = 0x0002,      // write kind: throw 0x8C000002 and 0x8C000003
        kThrowWriteTimeout = 0x0004,  // write kind: throw 0x8C000001
        kThrowReadOther = 0x0008,     // read kind: throw failures other than the two below
        kThrowReadEnd = 0x0010,       // read kind: throw 0x8C000002
        kThrowReadTimeout = 0x0020,   // read kind: throw 0x8C000001
        kThrowBits = 0x003F,
        kThrowDespiteAgent = 0x0040,  // throw even when a control agent is present
        kWriteKind = 0x8000,
    };

    CSocketRequest(CSidebandList* sidebandList, Int64 requested, uint32_t flags, Int64 position,
                   const LXTimeStamp& deadline, const CCountedPtr<CAbstractControlAgent>& controlAgent);
    // A child of from (see above); with defaultToUnknown a kInt64Default position becomes
    // kInt64Unknown.
    CSocketRequest(const CSocketRequest& from, Int64 requested, CSidebandList* sidebandList, bool writeKind,
                   bool defaultToUnknown);
    CSocketRequest(const CSocketRequest&) = delete;
    CSocketRequest& operator=(const CSocketRequest&) = delete;

    bool IsWriteKind() const { return (flags & kWriteKind) != 0; }

    // Records an outcome: a failure always replaces the result, a success only a pending one
    // (or with force); a count >= 0 becomes the done count. Returns the result now held.
    int32_t SetResult(int32_t code, Int64 count, bool force) const;
    // Takes over an inner request's outcome (a pending 1 read as 0); a negative count means the
    // inner done count. Takes the inner result context when this one has none.
    int32_t SetResult(const CSocketRequest& inner, Int64 count, bool force) const;
    // Finishes the transfer: a short transfer without failure becomes 0x8C000002 (read) or
    // 0x8C000003 (write); the outcome folds into the parent; a failure selected by the flags is
    // handed to the control agent or thrown (never while an exception unwinds). Returns done.
    Int64 Emit() const;
    // Raises code as Emit raises a selected failure, whatever the flags.
    void ThrowException(int32_t code) const;

    mutable CSidebandList sidebands;              // side bands this request carries itself
    const CSocketRequest* parent = nullptr;       // not owned; Emit folds into it
    mutable CCountedPtr<CCountedObject> resultContext;
    mutable Int64 done = 0;
    mutable Int64 position = kInt64Unknown;
    mutable int32_t result = 1;
    LXTimeStamp deadline = LXTimeStamp::Forever();
    CCountedPtr<CAbstractControlAgent> controlAgent;
    CSidebandList* sidebandList = nullptr;        // not owned; required
    Int64 requested = 0;
    uint32_t flags = 0;
    AuxParType auxType = kAuxNone;
    void* auxParameter = nullptr;                 // not owned

private:
    void RaiseFailure(int32_t code) const;
};

// A read: the buffer receives the frames; the source fills the side-band list.
class CSocketReadRequest : public CSocketRequest {
public:
    CSocketReadRequest(const CFramePointer& buffer, Int64 requested, CSidebandList* sidebandList, uint32_t flags = 0,
                       Int64 position = kInt64Unknown, const LXTimeStamp& deadline = LXTimeStamp::Forever(),
                       const CCountedPtr<CAbstractControlAgent>& controlAgent = nullptr)
        : CSocketRequest(sidebandList, requested, flags & ~kWriteKind, position, deadline, controlAgent), buffer(buffer) {}
    // A child read of from.
    CSocketReadRequest(const CSocketRequest& from, const CFramePointer& buffer, Int64 requested,
                       CSidebandList* sidebandList, bool defaultToUnknown)
        : CSocketRequest(from, requested, sidebandList, false, defaultToUnknown), buffer(buffer) {}

    CFramePointer buffer;
};

// A write: the buffer holds the frames; the side-band list accompanies them.
class CSocketWriteRequest : public CSocketRequest {
public:
    CSocketWriteRequest(const CFramePointer& buffer, Int64 requested, CSidebandList* sidebandList, uint32_t flags = 0,
                        Int64 position = kInt64Unknown, const LXTimeStamp& deadline = LXTimeStamp::Forever(),
                        const CCountedPtr<CAbstractControlAgent>& controlAgent = nullptr)
        : CSocketRequest(sidebandList, requested, flags | kWriteKind, position, deadline, controlAgent), buffer(buffer) {}
    // A child write (or peek) of from.
    CSocketWriteRequest(const CSocketRequest& from, const CFramePointer& buffer, Int64 requested,
                        CSidebandList* sidebandList, bool defaultToUnknown)
        : CSocketRequest(from, requested, sidebandList, true, defaultToUnknown), buffer(buffer) {}

    CFramePointer buffer;
};

// A check hook for the side bands of a transfer; it does nothing.
inline void VerifySidebandRange(const CSocketRequest&, Int64) {}
