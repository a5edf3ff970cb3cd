// The intrusive, atomically counted root class. Counted classes inherit it as a public virtual
// base, so an object has one count however many counted interfaces it combines. A heap object
// starts at 0 and is deleted by its last release; an object on the constructing thread's stack
// starts at 1, a reference nobody owns, so counted pointers to it never delete it.
//
// Threads: rc_Ref/rc_Unref from any thread; the first-reference and last-release hooks run on
// the thread that made the transition.
#pragma once

#include "portable-core/objects/CCountedPtr.h"

#include <atomic>
#include <cstdint>

struct SafeVarRecord;

// First member: the requested type name, compared by pointer. The rest is open.
struct USRIntrospectiveCastSpec {
    const char* typeName;
};

// Opaque to the core; no code fills it.
struct MxReturnReceiptSpec;

class CCountedObject {
public:
    CCountedObject();
    CCountedObject(const CCountedObject&);
    CCountedObject& operator=(const CCountedObject&) { return *this; }  // the count stays the object's

    // A new counted copy (the base makes a new plain object); empty when allocation fails.
    virtual CCountedPtr<CCountedObject> rc_Dup() const;
    // Kind 1: bytes of memory held.
    virtual int64_t rc_GetResourceUsage(int32_t kind, void* context) const;
    // This object when spec.typeName is the very pointer usr_Name returns; else null.
    virtual void* usr_Cast(const USRIntrospectiveCastSpec& spec);
    virtual const char* usr_Name() const;
    virtual ~CCountedObject();
    virtual void rc_FirstRefCreated() const;
    // Default: rc_Delete.
    virtual void rc_LastRefDestroyed() const;
    // Default: destroys and frees the object.
    virtual void rc_Delete() const;
    virtual void* Mx_CreateReturnReceipt() const;
    virtual void Mx_DispatchReturnReceipt(const MxReturnReceiptSpec& spec) const;
    virtual int64_t Mx_ReturnReceiptTimeout() const;
    // The new count; never throws (an exception from rc_FirstRefCreated ends the program).
    virtual uint32_t rc_Ref() const noexcept;
    // The new count; exceptions from rc_LastRefDestroyed are swallowed.
    virtual uint32_t rc_Unref() const noexcept;
    // A plain read, exact only while no other thread changes references.
    virtual uint32_t rc_GetRefCount() const;
    virtual SafeVarRecord* rc_GetSafeVarRecord() const;
    // Called just before an object in static storage is destroyed in place.
    virtual void rc_WillPlacementDestruct() const;

protected:
    // Changes the count without running rc_FirstRefCreated or rc_LastRefDestroyed; returns the
    // new count. For owners that lend out an object resting at 0 and take it back at 0.
    int32_t rc_AdjustRefCountQuietly(int32_t delta) const noexcept
    {
        return m_refCount.fetch_add(delta, std::memory_order_seq_cst) + delta;
    }

private:
    mutable std::atomic<int32_t> m_refCount;
};
