/*
 * Lets objects return to a store's free list on their last release, and numbers them from a
 * counter that modules can share. An object with a store goes from rc_LastRefDestroyed to
 * ObjectReturned, which cuts its tie to the store and then keeps or deletes it. AssignObject goes
 * the other way: it pops a free object, ties it to the store again under a new number, and turns
 * to NewSourceObject when none is usable. m_objectCount covers objects in use and free ones,
 * m_freeCount the free ones alone; the free-list lock guards the links, while the counts are
 * separate atomics.
 */
#include "portable-core/appvars/CRecycledCountedObject.h"

#include "portable-core/appvars/CAppVar.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/runtime/SafeVar.h"
#include "portable-core/sync/CBarebonesSpinLocker.h"

#include <climits>

std::atomic<int32_t> CRecycledCountedObject::sCRecycledCountedObjectCount{0};

// ---- unique numbers ----

namespace {

// Used while the module is not attached to the shared counter. It starts at 0, so its first number
// is 1.
int32_t sLocalUniqueIDs = 0;
std::atomic<int32_t*> sUniqueIDDestination{nullptr};

int32_t* Destination()
{
    int32_t* destination = sUniqueIDDestination.load();
    if (destination == nullptr) {
        // If another thread has installed a destination in the meantime, the exchange fails and
        // the second load picks up that one.
        sUniqueIDDestination.compare_exchange_strong(destination, &sLocalUniqueIDs);
        destination = sUniqueIDDestination.load();
    }
    return destination;
}

// The shared counter: made on the heap at 1024 by the first module; every attached module draws
// from it while attached.
void EnsureGlobalUniqueIDs_apv_cta(CAppVarDatum& datum)
{
    datum.value = reinterpret_cast<intptr_t>(new int32_t(1024));
}

// The module's destination must leave the counter before it is deleted. This is repeated here
// because ForceDetachAll can reach this function without ~EnsureGlobalUniqueIDs having run. The
// exchange changes nothing if the destination is already elsewhere.
void EnsureGlobalUniqueIDs_DoDestruct(CAppVarDatum& datum)
{
    auto* counter = reinterpret_cast<int32_t*>(datum.value);
    int32_t* expected = counter;
    sUniqueIDDestination.compare_exchange_strong(expected, &sLocalUniqueIDs);
    delete counter;
    datum.value = 0;
}

class EnsureGlobalUniqueIDs {
public:
    EnsureGlobalUniqueIDs()
        : m_var("sEnsureGlobalUniqueIDs_apv", &EnsureGlobalUniqueIDs_apv_cta, &EnsureGlobalUniqueIDs_DoDestruct,
                nullptr)
    {
        // A module that attaches to an existing counter uses it too, or two modules would hand
        // out the same numbers.
        if (m_var.IsAttached())
            m_shared = reinterpret_cast<int32_t*>(m_var.Access().value);
        // An unattached variable leaves m_shared null, and the module goes on with its local
        // counter.
        if (m_shared != nullptr) {
            Destination();
            sUniqueIDDestination.store(m_shared);
        }
    }
    ~EnsureGlobalUniqueIDs()
    {
        if (AppVarAreDestructorsDeactivated())
            return;
        // Back to the module's own counter before the detach may free the shared one.
        int32_t* expected = m_shared;
        // The destructor's body runs before m_var is destroyed, and it is m_var's destruction that
        // detaches from the shared counter.
        if (expected != nullptr)
            sUniqueIDDestination.compare_exchange_strong(expected, &sLocalUniqueIDs);
    }

private:
    CAppVar<int32_t*> m_var;
    int32_t* m_shared = nullptr;
};

NPL_SAFE_VAR(EnsureGlobalUniqueIDs, sEnsureGlobalUniqueIDs);
NPL_SAFE_VAR_ACTIVATE(sEnsureGlobalUniqueIDs);

}  // namespace

void RecycledEnsureGlobalUniqueIDs() { sEnsureGlobalUniqueIDs_svi(); }

int32_t* RecycledUniqueIDDestination() { return Destination(); }

// Sets the last number given out, not the next one: after 41 the next object gets 42. On the
// shared counter this affects the other attached modules too.
void RecycledSetUniqueIDCounter(int32_t value) { std::atomic_ref<int32_t>(*Destination()).store(value); }

// Gives numbers from 1 upwards. A shared counter fresh at 1024 yields 1025 first.
int32_t CRecycledCountedObject::AssignUniqueID()
{
    std::atomic_ref<int32_t> counter(*Destination());
    const int32_t previous = counter.fetch_add(1);
    // The unsigned comparison covers two cases in one test: a negative value turns into a large
    // one and fails, just as INT32_MAX itself does.
    if (static_cast<uint32_t>(previous) < static_cast<uint32_t>(INT32_MAX))
        return previous + 1;
    // The counter stood at the top or wrapped: restart at 1.
    int32_t value = counter.load();
    for (;;) {
        // After INT32_MAX the atomic add has wrapped to a negative value, so the first thread here
        // sets 1. A thread whose exchange fails gets the current value reloaded and continues from
        // it, for example from 1 to 2.
        const int32_t next = value > 0 ? value + 1 : 1;
        if (counter.compare_exchange_weak(value, next))
            return next;
    }
}

// ---- recycled objects ----

CRecycledCountedObject::CRecycledCountedObject(const CCountedPtr<CRecycledCountedObjectStore>& store)
    : m_store(store), m_uniqueID(AssignUniqueID())
{
    sCRecycledCountedObjectCount.fetch_add(1);
    if (CRecycledCountedObjectStore* owner = m_store.get()) {
        try {
            // If the store refuses by throwing, the instance count has to be lowered by hand,
            // because the destructor does not run for an object whose constructor failed.
            owner->ObjectAdded(this);
        } catch (...) {
            sCRecycledCountedObjectCount.fetch_sub(1);
            m_store.reset();
            throw;
        }
    }
}

// Does not touch the store's object count; the paths in the store that delete an object adjust it
// themselves.
CRecycledCountedObject::~CRecycledCountedObject()
{
    sCRecycledCountedObjectCount.fetch_sub(1);
    m_store.reset();
}

// With true the store may keep the object; with false ObjectReturned deletes it.
bool CRecycledCountedObject::ToRecyclingBin() { return true; }

bool CRecycledCountedObject::FromRecyclingBin() { return true; }

bool CRecycledCountedObject::WasRetrievalFromRecyclingBinStable() { return true; }

// Moves a live object, and its place in the object counts, from one store to another. An object at
// count 0 is refused, since it may be resting in a free list. A null store is allowed and means
// that the last release will delete the object.
bool CRecycledCountedObject::ChangeObjectStore(const CCountedPtr<CRecycledCountedObjectStore>& store)
{
    if (rc_GetRefCount() == 0)
        return false;
    if (store.get() == m_store.get())
        return true;
    // The local pointer keeps the old store alive until its count is lowered, even if this object
    // held the last reference to it.
    if (CCountedPtr<CRecycledCountedObjectStore> old = m_store) {
        m_store.reset();
        old->m_objectCount.fetch_sub(1);
    }
    m_store = store;
    if (store)
        store->m_objectCount.fetch_add(1);
    return true;
}

// Without a store the object is deleted at once; with one, the store decides.
void CRecycledCountedObject::rc_LastRefDestroyed() const
{
    auto* self = const_cast<CRecycledCountedObject*>(this);
    if (CRecycledCountedObjectStore* store = m_store.get())
        store->ObjectReturned(self);
    else
        rc_Delete();
}

CRecycledCountedObject* CRecycledCountedObject::GetNextFreeLink() const { return m_nextFree.load(); }

void CRecycledCountedObject::SetNextFreeLink(CRecycledCountedObject* next) { m_nextFree.exchange(next); }

void CRecycledCountedObject::rc_WillPlacementDestruct() const {}

void CRecycledCountedObject::rc_Delete() const { delete this; }

// ---- store ----

CRecycledCountedObjectStore::CRecycledCountedObjectStore(const CCountedPtr<CRecycledCountedObjectStore>& parent)
    : CRecycledCountedObject(parent)
{
}

CRecycledCountedObjectStore::~CRecycledCountedObjectStore() { DestructFreeObjects(); }

void CRecycledCountedObjectStore::DestructObjects() { DestructFreeObjects(); }

void CRecycledCountedObjectStore::DestructFreeObjects()
{
    // The counts are equal when no object is in use. With 5 objects and 3 free, 2 are still out
    // and the message appears, but the clean-up goes on.
    if (m_objectCount.load() != m_freeCount.load())
        dbgprintf_(eDbgPrintLevelDebug, "npl", "", "virtual void CRecycledCountedObjectStore::DestructObjects()",
                   "PROGRAMMING ERROR: The store cannot be deleted before all the objects have been released to "
                   "it. This will cause a runtime crash.\n");
    CRecycledCountedObject* object;
    {
        CBarebonesSpinLocker lock(&m_freeLock);
        // The whole list is taken in one step and deleted outside the lock, so destructors do not
        // run while it is held.
        object = m_freeHead.exchange(nullptr);
    }
    while (object != nullptr) {
        // The link lives inside the object, so it must be read before the deletion.
        CRecycledCountedObject* next = object->GetNextFreeLink();
        object->SetNextFreeLink(nullptr);
        object->rc_Delete();
        object = next;
    }
    m_objectCount.store(0);
    m_freeCount.store(0);
}

// Takes the most recently returned object. The free count is left to the caller, and AssignObject
// lowers it.
CRecycledCountedObject* CRecycledCountedObjectStore::GetRecycledObject()
{
    CBarebonesSpinLocker lock(&m_freeLock);
    CRecycledCountedObject* head = m_freeHead.load();
    if (head == nullptr)
        return nullptr;
    m_freeHead.store(head->GetNextFreeLink());
    head->SetNextFreeLink(nullptr);
    return head;
}

bool CRecycledCountedObjectStore::RecycleObject(CRecycledCountedObject* object)
{
    CBarebonesSpinLocker lock(&m_freeLock);
    object->SetNextFreeLink(m_freeHead.load());
    m_freeHead.store(object);
    return true;
}

// Empties the list for the caller, so AssignObject finds no free objects until the chain is given
// back. The counts keep including the borrowed objects.
CRecycledCountedObject* CRecycledCountedObjectStore::BeginFreeListBorrow()
{
    CBarebonesSpinLocker lock(&m_freeLock);
    return m_freeHead.exchange(nullptr);
}

void CRecycledCountedObjectStore::EndFreeListBorrow(CRecycledCountedObject* chain)
{
    if (chain == nullptr)
        return;
    CRecycledCountedObject* tail = chain;
    // The tail is sought without the lock, because the chain is still private to the borrower.
    // Objects returned in the meantime end up behind it: a chain of 1 and 2, with 3 returned
    // during the borrow, becomes 1, 2, 3.
    while (CRecycledCountedObject* next = tail->GetNextFreeLink())
        tail = next;
    CBarebonesSpinLocker lock(&m_freeLock);
    tail->SetNextFreeLink(m_freeHead.load());
    m_freeHead.store(chain);
}

void CRecycledCountedObjectStore::ObjectAdded(CRecycledCountedObject*) { m_objectCount.fetch_add(1); }

bool CRecycledCountedObjectStore::DeactivateObject(CCountedPtr<CRecycledCountedObjectStore>& holder,
                                                   CRecycledCountedObject* object)
{
    // The holder is filled before the object's own store pointer is cleared, and ToRecyclingBin
    // runs while the object still has its store.
    holder = object->m_store;
    bool recycle;
    try {
        recycle = object->ToRecyclingBin();
    } catch (...) {
        recycle = false;
    }
    // A free object must not refer to its store. Otherwise the store's own free list would keep it
    // alive, and its destructor would not run.
    object->m_store.reset();
    return recycle;
}

void CRecycledCountedObjectStore::ObjectReturned(CRecycledCountedObject* object)
{
    // Keeps this store alive for the whole return, even when the object held its last reference.
    CCountedPtr<CRecycledCountedObjectStore> holder;
    const bool recycle = DeactivateObject(holder, object);
    // A negative limit means no limit, and 0 keeps nothing. With a limit of 2 and 1 object free,
    // this one is kept; the next one returned is deleted. Only a deletion lowers m_objectCount,
    // because a kept object still belongs to the store.
    if (recycle && (m_freeLimit < 0 || m_freeCount.load() < m_freeLimit) && RecycleObject(object)) {
        m_freeCount.fetch_add(1);
    } else {
        m_objectCount.fetch_sub(1);
        object->rc_Delete();
    }
}

// Each reuse gets a new number, so an object's earlier use can be told from the present one. The
// store is set before FromRecyclingBin runs, so it is available to that call.
bool CRecycledCountedObjectStore::ReactivateObject(CRecycledCountedObject* object, uint32_t& flags)
{
    object->m_store = CCountedPtr<CRecycledCountedObjectStore>(this);
    object->m_uniqueID = AssignUniqueID();
    bool ready;
    try {
        ready = object->FromRecyclingBin();
    } catch (...) {
        ready = false;
    }
    if (!ready) {
        // Without this, the caller's release would send the unusable object back to the store
        // instead of deleting it.
        object->m_store.reset();
        return false;
    }
    if (object->WasRetrievalFromRecyclingBinStable())
        flags |= kRetrievalStable;
    else
        flags &= ~kRetrievalStable;
    return true;
}

CCountedPtr<CRecycledCountedObject> CRecycledCountedObjectStore::AssignObject(uint32_t& flags)
{
    // Objects that cannot be reactivated are dropped one by one until one works or the list is
    // empty.
    while (CRecycledCountedObject* object = GetRecycledObject()) {
        CCountedPtr<CRecycledCountedObject> result(object);
        m_freeCount.fetch_sub(1);
        if (ReactivateObject(object, flags))
            return result;
        m_objectCount.fetch_sub(1);
        result.reset();  // without a store, this release deletes it
    }
    // The flag describes an object taken from the free list, so it is cleared when none was.
    // kDoNotMakeNew then turns the empty list into an empty result.
    flags &= ~kRetrievalStable;
    if (flags & kDoNotMakeNew)
        return CCountedPtr<CRecycledCountedObject>();
    return NewSourceObject();
}

// Makes nothing at this level, and the empty pointer passes through NewSourceObject to the caller
// of AssignObject.
CCountedPtr<CRecycledCountedObject> CRecycledCountedObjectStore::AttemptToMakeNewObject()
{
    return CCountedPtr<CRecycledCountedObject>();
}

CCountedPtr<CRecycledCountedObject> CRecycledCountedObjectStore::NewSourceObject()
{
    CCountedPtr<CRecycledCountedObject> object = AttemptToMakeNewObject();
    // An object made without this store is tied to it here, so that its last release brings it
    // back to this free list.
    if (object && object->m_store.get() != this)
        object->m_store = CCountedPtr<CRecycledCountedObjectStore>(this);
    return object;
}

void CRecycledCountedObjectStore::IterateFreeList(FreeListCallback callback, void* context)
{
    // The borrowed chain is ours alone: no other thread can reach its objects meanwhile. A free
    // object rests at count 0 without a store; the reference held across the callback keeps a
    // counted pointer the callback takes and drops from deleting it.
    CRecycledCountedObject* chain = BeginFreeListBorrow();
    for (CRecycledCountedObject* object = chain; object != nullptr;) {
        // Read before the callback runs, so the walk does not depend on what the callback does to
        // the object's link.
        CRecycledCountedObject* next = object->GetNextFreeLink();
        object->AdjustRefCountQuietly(1);
        try {
            callback(context, object);
        } catch (...) {
            object->AdjustRefCountQuietly(-1);
            // The whole chain goes back, including objects not yet visited, before the exception
            // leaves.
            EndFreeListBorrow(chain);
            throw;
        }
        object->AdjustRefCountQuietly(-1);
        object = next;
    }
    EndFreeListBorrow(chain);
}

// Adds up the free objects only; those in use are not in the list. Two free objects reporting 100
// and 50 give 150. The const_cast is needed because the walk empties the list and refills it.
int64_t CRecycledCountedObjectStore::rc_GetResourceUsage(int32_t kind, void* context) const
{
    struct Usage {
        int32_t kind;
        void* context;
        int64_t total;
    } usage{kind, context, 0};
    const_cast<CRecycledCountedObjectStore*>(this)->IterateFreeList(
        [](void* data, CRecycledCountedObject* object) {
            auto* u = static_cast<Usage*>(data);
            u->total += object->rc_GetResourceUsage(u->kind, u->context);
        },
        &usage);
    return usage.total;
}
