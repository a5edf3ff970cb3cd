#include "portable-core/objects/CCountedObject.h"

#include "portable-core/runtime/USRRuntime.h"

#include <new>

namespace {
const char kCountedObjectName[] = "CCountedObject";
}

CCountedObject::CCountedObject() : m_refCount(0)
{
    if (USRIsAddressOnStack(this) == 1)
        m_refCount.store(1, std::memory_order_relaxed);
}

CCountedObject::CCountedObject(const CCountedObject&) : CCountedObject() {}

CCountedObject::~CCountedObject() = default;

CCountedPtr<CCountedObject> CCountedObject::rc_Dup() const
{
    try {
        return CCountedPtr<CCountedObject>(new CCountedObject());
    } catch (...) {
        return CCountedPtr<CCountedObject>();
    }
}

int64_t CCountedObject::rc_GetResourceUsage(int32_t, void*) const { return 0; }

void* CCountedObject::usr_Cast(const USRIntrospectiveCastSpec& spec)
{
    return spec.typeName == usr_Name() ? this : nullptr;
}

const char* CCountedObject::usr_Name() const { return kCountedObjectName; }

void CCountedObject::rc_FirstRefCreated() const {}

void CCountedObject::rc_LastRefDestroyed() const { rc_Delete(); }

void CCountedObject::rc_Delete() const { delete this; }

void* CCountedObject::Mx_CreateReturnReceipt() const { return nullptr; }

void CCountedObject::Mx_DispatchReturnReceipt(const MxReturnReceiptSpec&) const {}

int64_t CCountedObject::Mx_ReturnReceiptTimeout() const { return 10000000000LL; }

uint32_t CCountedObject::rc_Ref() const noexcept
{
    const int32_t previous = m_refCount.fetch_add(1, std::memory_order_seq_cst);
    if (previous == 0)
        rc_FirstRefCreated();
    return static_cast<uint32_t>(previous + 1);
}

uint32_t CCountedObject::rc_Unref() const noexcept
{
    const int32_t previous = m_refCount.fetch_sub(1, std::memory_order_seq_cst);
    if (previous == 1) {
        try {
            rc_LastRefDestroyed();
        } catch (...) {
        }
    }
    return static_cast<uint32_t>(previous - 1);
}

uint32_t CCountedObject::rc_GetRefCount() const
{
    return static_cast<uint32_t>(m_refCount.load(std::memory_order_relaxed));
}

SafeVarRecord* CCountedObject::rc_GetSafeVarRecord() const { return nullptr; }

void CCountedObject::rc_WillPlacementDestruct() const {}
