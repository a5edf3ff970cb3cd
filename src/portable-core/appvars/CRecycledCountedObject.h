// Recycled counted objects: when the last counted reference goes, the object is handed back to
// the store it came from instead of being freed; the store keeps it on a free list and hands it
// out again, re-initialised and with a fresh unique number, before it makes new objects. A store
// is itself a recycled object, so stores nest under a parent store. Pool classes override
// AttemptToMakeNewObject, ToRecyclingBin and FromRecyclingBin.
//
// Unique numbers run from 1 to 2147483647 and start again at 1. Once the process's app-variable
// registry is open, every module draws them from one shared counter ("sEnsureGlobalUniqueIDs_apv",
// starting at 1024).
//
// Threads: hand-outs and returns from any threads at once. The free list is a stack guarded by a
// short spin lock around push and pop (safe against an object being popped, reused and pushed
// back in between); counts and links change atomically.
#pragma once

#include "portable-core/objects/CCountedObject.h"
#include "portable-core/objects/CCountedPtr.h"

#include <atomic>
#include <cstdint>

class CRecycledCountedObjectStore;

class CRecycledCountedObject : public virtual CCountedObject {
public:
    explicit CRecycledCountedObject(const CCountedPtr<CRecycledCountedObjectStore>& store);
    ~CRecycledCountedObject() override;
    CRecycledCountedObject(const CRecycledCountedObject&) = delete;
    CRecycledCountedObject& operator=(const CRecycledCountedObject&) = delete;

    // About to go onto the free list; false (or an exception) deletes the object instead.
    virtual bool ToRecyclingBin();
    // Taken off the free list; false (or an exception) deletes the object instead.
    virtual bool FromRecyclingBin();
    virtual bool WasRetrievalFromRecyclingBinStable();
    // Moves a referenced object to another store (or none); false for an object without
    // references.
    virtual bool ChangeObjectStore(const CCountedPtr<CRecycledCountedObjectStore>& store);
    void rc_LastRefDestroyed() const override;
    virtual CRecycledCountedObject* GetNextFreeLink() const;
    virtual void SetNextFreeLink(CRecycledCountedObject* next);
    void rc_WillPlacementDestruct() const override;
    void rc_Delete() const override;

    static int32_t AssignUniqueID();
    int32_t UniqueID() const { return m_uniqueID; }
    CRecycledCountedObjectStore* Store() const { return m_store.get(); }

    // Live recycled objects of this module (stores included).
    static std::atomic<int32_t> sCRecycledCountedObjectCount;

private:
    friend class CRecycledCountedObjectStore;

    void AdjustRefCountQuietly(int32_t delta) const { rc_AdjustRefCountQuietly(delta); }

    CCountedPtr<CRecycledCountedObjectStore> m_store;
    std::atomic<CRecycledCountedObject*> m_nextFree{nullptr};
    int32_t m_uniqueID;
};

class CRecycledCountedObjectStore : public CRecycledCountedObject {
public:
    // AssignObject flags.
    static constexpr uint32_t kDoNotMakeNew = 2;
    static constexpr uint32_t kRetrievalStable = 256;

    using FreeListCallback = void (*)(void* context, CRecycledCountedObject* object);

    explicit CRecycledCountedObjectStore(const CCountedPtr<CRecycledCountedObjectStore>& parent);
    ~CRecycledCountedObjectStore() override;

    // A recycled object, or a new one unless kDoNotMakeNew is set; kRetrievalStable is set from
    // the reused object (cleared when none was reused).
    virtual CCountedPtr<CRecycledCountedObject> AssignObject(uint32_t& flags);
    // Calls back for every free object, which holds one reference meanwhile (given without the
    // first-reference hook, taken back without the last-release one), so the callback may take
    // and drop counted references of its own. It must not keep one past its return.
    virtual void IterateFreeList(FreeListCallback callback, void* context);
    // The sum over the objects on the free list.
    int64_t rc_GetResourceUsage(int32_t kind, void* context) const override;
    // Empty here; pool classes make a new object.
    virtual CCountedPtr<CRecycledCountedObject> AttemptToMakeNewObject();
    virtual void DestructObjects();
    virtual CRecycledCountedObject* GetRecycledObject();
    virtual bool RecycleObject(CRecycledCountedObject* object);
    virtual void ObjectAdded(CRecycledCountedObject* object);
    virtual void ObjectReturned(CRecycledCountedObject* object);
    virtual CCountedPtr<CRecycledCountedObject> NewSourceObject();
    virtual bool DeactivateObject(CCountedPtr<CRecycledCountedObjectStore>& holder, CRecycledCountedObject* object);
    virtual bool ReactivateObject(CRecycledCountedObject* object, uint32_t& flags);
    virtual CRecycledCountedObject* BeginFreeListBorrow();
    virtual void EndFreeListBorrow(CRecycledCountedObject* chain);

    void DeleteRecycledObject(CRecycledCountedObject* object) { object->rc_Delete(); }
    void StartTrackingRecycledObject(CRecycledCountedObject*) {}
    void StopTrackingRecycledObject(CRecycledCountedObject*) {}

    int32_t ObjectCount() const { return m_objectCount.load(); }
    int32_t FreeCount() const { return m_freeCount.load(); }
    int32_t FreeLimit() const { return m_freeLimit; }
    // Pool classes may bound the free list; -1 means no limit.
    void SetFreeLimit(int32_t limit) { m_freeLimit = limit; }

private:
    friend class CRecycledCountedObject;
    void DestructFreeObjects();

    std::atomic<int32_t> m_objectCount{0};
    std::atomic<int32_t> m_freeCount{0};
    int32_t m_freeLimit = -1;
    std::atomic<CRecycledCountedObject*> m_freeHead{nullptr};
    volatile int32_t m_freeLock = 0;
};

// Attaches this module to the shared unique-number counter "sEnsureGlobalUniqueIDs_apv" (made
// at 1024 by the first module); done at start-up, and by CAppVar_StaticInits.
void RecycledEnsureGlobalUniqueIDs();
// Unique-number plumbing (exposed for tests): the counter this module draws from.
int32_t* RecycledUniqueIDDestination();
// Puts the counter at value (the next number handed out is value + 1, or 1 after the top).
void RecycledSetUniqueIDCounter(int32_t value);
