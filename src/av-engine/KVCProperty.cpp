#include "av-engine/KVCProperty.h"

#include "portable-core/log/DebugPrint.h"
#include "portable-core/threads/CNplThreadMutex.h"

#include <algorithm>

namespace {
void assertNotReached(const char* function)
{
    dbgCheckAssertion(0, function, __FILE__, __LINE__);
}
}  // namespace

KVCProperty::KVCProperty(NVAVPropertyKey name, NVAVPropertyType type, bool hasSetter, bool hasGetter)
    : m_name(std::move(name)), m_type(type), m_mode(GetMode(hasSetter, hasGetter)),
      m_mutex(std::make_unique<CNplThreadMutex>())
{
}

KVCProperty::~KVCProperty()
{
    m_mutex->Lock();
    m_observers.clear();
    m_mutex->UnLock();
}

KVCPropertyMode KVCProperty::GetMode(bool hasSetter, bool hasGetter)
{
    if (hasSetter && !hasGetter)
        return KVCPropertyMode::WriteOnly;
    if (hasGetter && !hasSetter)
        return KVCPropertyMode::ReadOnly;
    dbgCheckAssertion(hasSetter && hasGetter, __func__, __FILE__, __LINE__);
    return KVCPropertyMode::ReadWrite;
}

void KVCProperty::SetInt(NVAVObject*, int64_t) { assertNotReached(__func__); }
int64_t KVCProperty::GetInt(NVAVObject*) { assertNotReached(__func__); return 0; }
void KVCProperty::SetDouble(NVAVObject*, double) { assertNotReached(__func__); }
double KVCProperty::GetDouble(NVAVObject*) { assertNotReached(__func__); return 0.0; }
void KVCProperty::SetString(NVAVObject*, const std::string&) { assertNotReached(__func__); }
std::string KVCProperty::GetString(NVAVObject*) { assertNotReached(__func__); return {}; }
void KVCProperty::SetJson(NVAVObject*, const std::string&) { assertNotReached(__func__); }
std::string KVCProperty::GetJson(NVAVObject*) { assertNotReached(__func__); return {}; }
void KVCProperty::SetSize(NVAVObject*, const NVCSizeInteger&) { assertNotReached(__func__); }
NVCSizeInteger KVCProperty::GetSize(NVAVObject*) { assertNotReached(__func__); return {}; }
void KVCProperty::SetRect(NVAVObject*, const NVCRectInteger&) { assertNotReached(__func__); }
NVCRectInteger KVCProperty::GetRect(NVAVObject*) { assertNotReached(__func__); return {}; }
void KVCProperty::SetBool(NVAVObject*, bool) { assertNotReached(__func__); }
bool KVCProperty::GetBool(NVAVObject*) { assertNotReached(__func__); return false; }
void KVCProperty::SetValue(NVAVObject*, NVAVTriState) { assertNotReached(__func__); }
NVAVTriState KVCProperty::GetValue(NVAVObject*) { assertNotReached(__func__); return NVAVTriState::Undefined; }
void KVCProperty::SetData(NVAVObject*, const NVAVData&) { assertNotReached(__func__); }
NVAVData KVCProperty::GetData(NVAVObject*) { assertNotReached(__func__); return {}; }

bool KVCProperty::ObserverEquals(const KVOItem& a, const KVOItem& b)
{
    const auto liveA = a.weakObserver.lock();
    const auto liveB = b.weakObserver.lock();
    if (liveA && liveB)
        return liveA == liveB;
    if (a.observer != nullptr && a.observer == b.observer)
        return true;
    return a.sharedObserver != nullptr && a.sharedObserver == b.sharedObserver;
}

void KVCProperty::AddObserver(const KVOItem& item)
{
    Lock();
    const bool listed = std::any_of(m_observers.begin(), m_observers.end(),
                                    [&](const KVOItem& other) { return ObserverEquals(other, item); });
    if (!listed)
        m_observers.push_back(item);
    Unlock();
}

void KVCProperty::RemoveObserver(const KVOItem& item)
{
    Lock();
    std::erase_if(m_observers, [&](const KVOItem& other) { return ObserverEquals(other, item); });
    Unlock();
}

void KVCProperty::Lock()
{
    m_mutex->Lock();
}

void KVCProperty::Unlock()
{
    m_mutex->UnLock();
}

std::vector<KVOItem>& KVCProperty::GetObservers()
{
    return m_observers;
}

size_t KVCProperty::GetObserverCount()
{
    Lock();
    const size_t count = m_observers.size();
    Unlock();
    return count;
}
