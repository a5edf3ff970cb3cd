/*
 * Counts holds on a dependency apart from its references and passes the recorded result to
 * HoldsReleased when the count returns to 0. CDependencyHold pairs one reference with one hold and
 * keeps the object alive while the hold is released.
 */
#include "sockets/agents/CAbstractDependency.h"

CDependencyHold CAbstractDependency::AcquireHold() { return CDependencyHold(this); }

void CAbstractDependency::HoldRef()
{
    if (m_holds.fetch_add(1) == 0)
        m_holdResult = 0;
}

void CAbstractDependency::HoldUnref()
{
    if (m_holds.fetch_sub(1) == 1)
        HoldsReleased(m_holdResult);
}

void CAbstractDependency::SetHoldResult(int32_t result) { m_holdResult = result < 0 ? result : 0; }

CDependencyHold::CDependencyHold(CAbstractDependency* dependency)
{
    if (dependency == nullptr)
        return;
    dependency->rc_Ref();
    try {
        dependency->HoldRef();
    } catch (...) {
        dependency->rc_Unref();
        return;
    }
    m_dependency = dependency;
}

CDependencyHold& CDependencyHold::operator=(const CDependencyHold& other)
{
    // Without this return, a sole hold assigned to itself would drop the count to 0 and call
    // HoldsReleased.
    if (m_dependency == other.m_dependency)
        return *this;
    CAbstractDependency* old = m_dependency;
    if (old != nullptr)
        old->HoldUnref();
    CAbstractDependency* next = other.m_dependency;
    m_dependency = next;
    if (next != nullptr)
        next->rc_Ref();
    if (old != nullptr)
        old->rc_Unref();
    if (next != nullptr)
        next->HoldRef();
    return *this;
}

CDependencyHold::~CDependencyHold()
{
    if (CAbstractDependency* dependency = m_dependency) {
        // The hold goes first, because HoldsReleased may run here and needs the object alive.
        dependency->HoldUnref();
        m_dependency = nullptr;
        dependency->rc_Unref();
    }
}

void CDependencyHold::SetResult(int32_t result)
{
    if (m_dependency != nullptr)
        m_dependency->SetHoldResult(result);
}
