/*
 * Exercises counted memory blocks, named shared variables, per-module variables and a recycling
 * object pool, all within one program. The pool tests use two small subclasses: an object whose
 * consent to enter or leave the bin is set per test, and a store that counts the objects it makes.
 * Objects go out through AssignObject and return when their last counted pointer is dropped, so
 * the order of the reset calls often decides the outcome. The deletion count and the unique number
 * counter outlive a test, so tests compare with a saved value or put it back.
 */
#include "portable-core/appvars/CAppVar.h"
#include "portable-core/appvars/CModuleVar.h"
#include "portable-core/appvars/CRecycledCountedObject.h"
#include "portable-core/buffers/CMemoryBufferBlock.h"
#include "portable-core/runtime/SafeVar.h"

#include "LoggerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <new>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- memory blocks ----

TEST(MemoryBufferBlock, AlignmentAndSizes)
{
    for (int32_t bits : {0, 1, 2, 3, 4}) {
        CMemoryBufferBlock block(10, bits, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block.GetBuffer()) % 16, 0u) << bits;
    }
    // Six bits ask for 2^6 = 64 bytes, and both the bits and the size read back exactly as given.
    CMemoryBufferBlock wide(100, 6, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide.GetBuffer()) % 64, 0u);
    EXPECT_EQ(wide.GetAlignmentBits(), 6);
    EXPECT_EQ(wide.GetSize(), 100);
    EXPECT_FALSE(wide.IsUnownedStorage());
    EXPECT_FALSE(wide.IsRemoteMemory());
    // A size of zero is valid even when source text is passed, while a negative size is refused
    // with bad_alloc.
    CMemoryBufferBlock empty(0, 0, "ignored");
    EXPECT_EQ(empty.GetSize(), 0);
    EXPECT_THROW(CMemoryBufferBlock(-1, 0, nullptr), std::bad_alloc);
}

// Every value below 5, negative ones included, means 16 bytes; 32 and above use the low five bits.
TEST(MemoryBufferBlock, AlignmentBitsBelowFiveMeanSixteenBytes)
{
    // The sign must be tested before the bits are masked: -27 has low five bits 5, which alone
    // would give 32, yet 16 is expected. For 38 the mask leaves 6, hence 64; for 32 it leaves 0,
    // which falls back to the minimum of 16.
    const struct {
        int32_t bits;
        unsigned alignment;
    } cases[] = {{-1, 16},  {-27, 16}, {INT32_MIN, 16}, {0, 16},  {4, 16},
                 {5, 32},   {6, 64},   {12, 4096},      {38, 64}, {32, 16}};
    for (const auto& c : cases)
        EXPECT_EQ(CMemoryBufferBlock::AlignmentOf(c.bits), c.alignment) << c.bits;
    // The odd request is kept as given and only its effect is raised to the minimum, so
    // GetAlignmentBits still answers -1.
    CMemoryBufferBlock negative(10, -1, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(negative.GetBuffer()) % 16, 0u);
    EXPECT_EQ(negative.GetAlignmentBits(), -1);
}

TEST(MemoryBufferBlock, OwnedCopiesAreIndependentUnownedShare)
{
    const char text[] = "twelve bytes";
    // Only the 12 characters are copied, not the terminator, so the contents have to be compared
    // with memcmp and never as a C string.
    CCountedPtr<CMemoryBufferBlock> owned(new CMemoryBufferBlock(12, 0, text));
    EXPECT_EQ(std::memcmp(owned->GetBuffer(), text, 12), 0);
    // The duplicate comes back as the base type and dup owns it; copy is just a borrowed view for
    // reaching the buffer.
    CCountedPtr<CCountedObject> dup = owned->rc_Dup();
    auto* copy = dynamic_cast<CMemoryBufferBlock*>(dup.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->GetBuffer(), owned->GetBuffer());
    EXPECT_EQ(std::memcmp(copy->GetBuffer(), text, 12), 0);
    // Kind 1 reports the bytes the block owns, so an unowned block answers 0 for the same kind
    // further down.
    EXPECT_EQ(owned->rc_GetResourceUsage(1, nullptr), 12);
    EXPECT_EQ(owned->rc_GetResourceUsage(2, nullptr), 0);

    char foreign[8] = "foreign";
    {
        // The inner scope makes the destructors run before foreign is checked again below.
        CMemoryBufferBlock unowned(CMemoryBufferBlock::UnownedStorage{foreign, 8});
        EXPECT_TRUE(unowned.IsUnownedStorage());
        EXPECT_EQ(unowned.rc_GetResourceUsage(1, nullptr), 0);
        CMemoryBufferBlock second(unowned);
        EXPECT_EQ(second.GetBuffer(), foreign);
        CMemoryBufferBlock assigned(4, 0, nullptr);
        // Assignment takes over the ownership mode of the source. The block first drops its own 4
        // bytes and shares foreign; assigning the owned block must then allocate, since writing 12
        // bytes through the shared pointer would overrun the 8-byte array.
        assigned = unowned;
        EXPECT_EQ(assigned.GetBuffer(), foreign);
        assigned = *owned;
        EXPECT_NE(assigned.GetBuffer(), owned->GetBuffer());
        EXPECT_FALSE(assigned.IsUnownedStorage());
        // Self-assignment has to leave the block intact; releasing the old buffer before copying
        // would destroy the source.
        assigned = assigned;
        EXPECT_EQ(assigned.GetSize(), 12);
    }  // none of these frees the foreign memory (a sanitizer build would report it)
    EXPECT_STREQ(foreign, "foreign");
    // A null address with a positive size and a negative size are both refused with the exception
    // used for failed allocations.
    EXPECT_THROW(CMemoryBufferBlock(CMemoryBufferBlock::UnownedStorage{nullptr, 4}), std::bad_alloc);
    EXPECT_THROW(CMemoryBufferBlock(CMemoryBufferBlock::UnownedStorage{foreign, -1}), std::bad_alloc);
}

TEST(MemoryBufferBlock, MoveEmptiesTheSource)
{
    CMemoryBufferBlock source(32, 6, nullptr);
    void* buffer = source.GetBuffer();
    CMemoryBufferBlock moved(std::move(source));
    // The unchanged address shows that the memory changed hands instead of being copied, and the
    // alignment bits travel with it. The source ends up null with size 0, so a single owner is
    // left to free the buffer.
    EXPECT_EQ(moved.GetBuffer(), buffer);
    EXPECT_EQ(moved.GetAlignmentBits(), 6);
    EXPECT_EQ(source.GetBuffer(), nullptr);
    EXPECT_EQ(source.GetSize(), 0);
    CMemoryBufferBlock target(8, 0, nullptr);
    target = std::move(moved);
    EXPECT_EQ(target.GetBuffer(), buffer);
    EXPECT_EQ(moved.GetBuffer(), nullptr);
}

TEST(MemoryBufferBlock, LocalDynCast)
{
    CCountedPtr<CCountedObject> block(new CMemoryBufferBlock(4, 0, nullptr));
    CCountedPtr<CCountedObject> plain(new CCountedObject());
    using Cast = CrossModuleDynCast<CMemoryBufferBlock>;
    // Null and a counted object of another type both give null, so callers need no check before
    // the cast.
    EXPECT_EQ(Cast::LocalDynCast(nullptr), nullptr);
    EXPECT_EQ(Cast::LocalDynCast(plain.get()), nullptr);
    EXPECT_EQ(Cast::LocalDynCast(block.get()), dynamic_cast<CMemoryBufferBlock*>(block.get()));
    // In the main program its own node answers for module 1.
    EXPECT_EQ(Cast::_GetExeDynCast(), &Cast::LocalDynCast);
}

// ---- app variables and module variables within one module ----

TEST(AppVar, SameNameDifferentTypesAreIndependent)
{
    // Static, so that the lambda can use it without a capture and still convert to a plain
    // function pointer.
    static int constructs = 0;
    auto construct = [](CAppVarDatum& datum) { datum.value = ++constructs; };
    CAppVar<intptr_t> first("AppVarTest.pair", construct, nullptr, "TSignatureIDString<int>::Get() [TYPES = <int>]");
    CAppVar<intptr_t> second("AppVarTest.pair", construct, nullptr,
                             "TSignatureIDString<double>::Get() [TYPES = <double>]");
    CAppVar<intptr_t> again("AppVarTest.pair", construct, nullptr, "TSignatureIDString<int>::Get() [TYPES = <int>]");
    EXPECT_TRUE(first.IsAttached());
    // Three variables but two constructions: name and type signature together form the identity.
    // The first gets 1, the second gets 2, and the third attaches to the existing entry of the
    // first without running its constructor.
    EXPECT_EQ(constructs, 2);
    EXPECT_NE(first.Access().value, second.Access().value);
    EXPECT_EQ(&first.Access(), &again.Access());
}

TEST(AppVar, SegmentsGrowAndSlotsAreReused)
{
    // More entries than one segment holds; released and made again, they reuse the same slots.
    auto makeAll = [](std::vector<std::unique_ptr<CAppVar<intptr_t>>>& vars) {
        // Collecting addresses in a set proves that no two names share a slot: a single clash
        // would leave fewer than 300 entries.
        std::set<CAppVarDatum*> slots;
        for (int i = 0; i < 300; ++i) {
            const std::string name = "AppVarTest.many." + std::to_string(i);
            vars.emplace_back(new CAppVar<intptr_t>(name.c_str(), nullptr, nullptr, nullptr));
            EXPECT_TRUE(vars.back()->IsAttached()) << i;
            slots.insert(&vars.back()->Access());
        }
        return slots;
    };
    std::vector<std::unique_ptr<CAppVar<intptr_t>>> vars;
    const std::set<CAppVarDatum*> first = makeAll(vars);
    EXPECT_EQ(first.size(), 300u);
    // All variables must be released first; otherwise the second round would simply attach to the
    // live entries by name and say nothing about reuse.
    vars.clear();
    EXPECT_EQ(makeAll(vars), first);
    vars.clear();
    // A name longer than the pool goes to the heap (and is freed on release).
    const std::string longName(5000, 'n');
    CAppVar<intptr_t> longVar(longName.c_str(), nullptr, nullptr, nullptr);
    EXPECT_TRUE(longVar.IsAttached());
}

TEST(AppVar, ModuleIdentifiersAndClients)
{
    // The test program is itself the executable, so both identifiers agree and one client module
    // is counted.
    EXPECT_EQ(GetLocalModuleID(), GetExecutableModuleID());
    EXPECT_EQ(DebugGetClientModules(), 1);
    EXPECT_EQ(GetAppVarDomain(true), nullptr);
    EXPECT_STREQ(GetAppVarDomain(false), "");
}

TEST(ModuleVar, LookupFallsBackToTheOwnValue)
{
    auto init = [](CAppVarDatum& value) { value.value = 42; };
    CModuleVar<intptr_t> variable("AppVarTest.modvar", init, false, nullptr);
    EXPECT_TRUE(variable.IsLinked());
    EXPECT_EQ(variable.Get(GetLocalModuleID(), false), 42);
    EXPECT_EQ(variable.Get(GetExecutableModuleID(), false), 42);
    int other = 0;
    // The address of a local serves as an identifier that belongs to no module. With false as the
    // second argument the lookup falls back to the variable's own 42; with true it throws an int.
    const CAppVarModuleID unknown = reinterpret_cast<CAppVarModuleID>(&other);
    EXPECT_EQ(variable.Get(unknown, false), 42);
    EXPECT_THROW(variable.Get(unknown, true), int);
}

// The unit's statics exist from start-up; forcing them again builds nothing twice.
TEST(AppVarUnit, RecordAndStaticInits)
{
    // Walks the whole list because Find yields a single record and would not reveal a second one
    // with the same name.
    const auto countRecords = [] {
        int count = 0;
        for (const SafeVarUnitRecord* r = SafeVarUnitRecord::First(); r != nullptr; r = r->Next())
            count += std::strcmp(r->Name(), "CAppVar") == 0 ? 1 : 0;
        return count;
    };
    const SafeVarUnitRecord* unit = SafeVarUnitRecord::Find("CAppVar");
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->Line(), 1148);
    EXPECT_EQ(unit->Flags(), 0u);
    EXPECT_GT(unit->BuildTime(), 1600000000);  // the unit's compile time, in Unix seconds
    EXPECT_EQ(countRecords(), 1);

    CAppVar_StaticInits();
    EXPECT_EQ(SafeVarUnitRecord::Find("CAppVar"), unit);
    EXPECT_EQ(countRecords(), 1);
    // The cast variable is linked: this program's node answers for the executable.
    EXPECT_EQ(CrossModuleDynCast<CMemoryBufferBlock>::_GetExeDynCast(),
              &CrossModuleDynCast<CMemoryBufferBlock>::LocalDynCast);
}

// ---- recycled objects ----

class Pooled : public CRecycledCountedObject {
public:
    explicit Pooled(const CCountedPtr<CRecycledCountedObjectStore>& store) : CRecycledCountedObject(store) {}
    // Counting deletions lets the tests tell an object that was destroyed from one that merely
    // went back to the bin.
    ~Pooled() override { ++sDeleted; }
    // Asked when the last reference is dropped; false makes the object be deleted instead of kept.
    bool ToRecyclingBin() override { return recycle; }
    // Asked when a free object is about to be handed out. Throwing counts as a refusal, just like
    // false.
    bool FromRecyclingBin() override
    {
        if (reuse == Reuse::Throw)
            throw 1;
        return reuse == Reuse::Yes;
    }
    enum class Reuse { Yes, No, Throw } reuse = Reuse::Yes;
    // A fixed 100 for kind 1 makes the store's total readable as 100 times its number of free
    // objects.
    int64_t rc_GetResourceUsage(int32_t kind, void*) const override { return kind == 1 ? 100 : 0; }
    bool recycle = true;
    static int sDeleted;
};
int Pooled::sDeleted = 0;

class Pool : public CRecycledCountedObjectStore {
public:
    Pool() : CRecycledCountedObjectStore(CCountedPtr<CRecycledCountedObjectStore>()) {}
    // Runs when a request finds no free object and may make one. The new object gets a counted
    // pointer to this store, which is where it returns later.
    CCountedPtr<CRecycledCountedObject> AttemptToMakeNewObject() override
    {
        ++made;
        return CCountedPtr<CRecycledCountedObject>(new Pooled(CCountedPtr<CRecycledCountedObjectStore>(this)));
    }
    // Atomic because the threads of the concurrency test can make objects at the same time.
    std::atomic<int> made{0};
};

TEST(RecycledObjects, ReturnedObjectsComeBackWithFreshNumbers)
{
    CCountedPtr<Pool> pool(new Pool);
    // The flags work both ways: the caller passes options in, and the store sets or clears
    // kRetrievalStable to tell whether the object came from the free list.
    uint32_t flags = 0;
    CCountedPtr<CRecycledCountedObject> object = pool->AssignObject(flags);
    ASSERT_TRUE(object);
    EXPECT_EQ(flags & CRecycledCountedObjectStore::kRetrievalStable, 0u);
    EXPECT_EQ(pool->ObjectCount(), 1);
    // This pointer holds no reference; it stays valid after the reset below only because the pool
    // keeps the object alive.
    CRecycledCountedObject* raw = object.get();
    const int32_t firstNumber = raw->UniqueID();
    object.reset();  // back to the pool, not deleted
    EXPECT_EQ(pool->FreeCount(), 1);
    // A free object lets go of its store and gets it back at the next hand-out.
    EXPECT_EQ(raw->Store(), nullptr);
    EXPECT_EQ(pool->rc_GetResourceUsage(1, nullptr), 100);

    object = pool->AssignObject(flags);
    EXPECT_EQ(object.get(), raw);
    // The address is the same but the number is new, so a remembered number cannot be mistaken for
    // the object's next use.
    EXPECT_NE(raw->UniqueID(), firstNumber);
    EXPECT_GT(raw->UniqueID(), 0);
    EXPECT_EQ(raw->Store(), pool.get());
    EXPECT_NE(flags & CRecycledCountedObjectStore::kRetrievalStable, 0u);
    EXPECT_EQ(pool->made, 1);
    EXPECT_EQ(pool->FreeCount(), 0);
    EXPECT_EQ(pool->rc_GetResourceUsage(1, nullptr), 0);  // objects on loan are not counted
    object.reset();

    // The stable bit is set on input on purpose: the request that finds the list empty must clear
    // it, not leave the old value standing.
    flags = CRecycledCountedObjectStore::kDoNotMakeNew | CRecycledCountedObjectStore::kRetrievalStable;
    CCountedPtr<CRecycledCountedObject> reused = pool->AssignObject(flags);
    EXPECT_TRUE(reused);
    CCountedPtr<CRecycledCountedObject> none = pool->AssignObject(flags);
    EXPECT_FALSE(none);
    EXPECT_EQ(flags & CRecycledCountedObjectStore::kRetrievalStable, 0u);
}

TEST(RecycledObjects, FreeLimitAndRefusedRecyclingDelete)
{
    CCountedPtr<Pool> pool(new Pool);
    pool->SetFreeLimit(2);
    uint32_t flags = 0;
    std::vector<CCountedPtr<CRecycledCountedObject>> objects;
    for (int i = 0; i < 4; ++i)
        objects.push_back(pool->AssignObject(flags));
    EXPECT_EQ(pool->ObjectCount(), 4);
    // The cast holds because Pool makes nothing but Pooled objects.
    static_cast<Pooled*>(objects[3].get())->recycle = false;
    const int deletedBefore = Pooled::sDeleted;
    objects[3].reset();  // refuses the bin: deleted
    EXPECT_EQ(Pooled::sDeleted, deletedBefore + 1);
    EXPECT_EQ(pool->ObjectCount(), 3);
    objects[0].reset();
    objects[1].reset();
    EXPECT_EQ(pool->FreeCount(), 2);
    objects[2].reset();  // the free list is full: deleted
    EXPECT_EQ(Pooled::sDeleted, deletedBefore + 2);
    EXPECT_EQ(pool->FreeCount(), 2);
    EXPECT_EQ(pool->ObjectCount(), 2);
    // Of four objects, one refused the bin and one met a full list, which leaves two free ones to
    // go with the store: 4 deletions in all.
    pool.reset();  // deletes the free objects with the store
    EXPECT_EQ(Pooled::sDeleted, deletedBefore + 4);
}

// An object that refuses to leave the bin (false or an exception) is deleted and the hand-out
// goes on with the next free object.
TEST(RecycledObjects, ObjectRefusingReuseIsDeletedAndTheNextIsHandedOut)
{
    for (Pooled::Reuse refusal : {Pooled::Reuse::No, Pooled::Reuse::Throw}) {
        CCountedPtr<Pool> pool(new Pool);
        uint32_t flags = 0;
        // Both are taken before either is returned, so they are two distinct objects.
        CCountedPtr<CRecycledCountedObject> kept = pool->AssignObject(flags);
        CCountedPtr<CRecycledCountedObject> refusing = pool->AssignObject(flags);
        static_cast<Pooled*>(refusing.get())->reuse = refusal;
        CRecycledCountedObject* keptRaw = kept.get();
        // The free list is last in, first out, so returning kept first puts the refusing object in
        // front of it.
        kept.reset();
        refusing.reset();  // the top of the free list
        ASSERT_EQ(pool->FreeCount(), 2);
        const int deletedBefore = Pooled::sDeleted;
        // The request meets the refusing object first, deletes it and takes the next one. The
        // object count drops from 2 to 1, and made stays at 2 because a free object was still
        // available.
        CCountedPtr<CRecycledCountedObject> handed = pool->AssignObject(flags);
        EXPECT_EQ(handed.get(), keptRaw);
        EXPECT_EQ(Pooled::sDeleted, deletedBefore + 1);
        EXPECT_EQ(pool->ObjectCount(), 1);
        EXPECT_EQ(pool->FreeCount(), 0);
        EXPECT_EQ(pool->made, 2);
    }
}

TEST(RecycledObjects, ChangeObjectStore)
{
    CCountedPtr<Pool> first(new Pool);
    CCountedPtr<Pool> second(new Pool);
    uint32_t flags = 0;
    CCountedPtr<CRecycledCountedObject> object = first->AssignObject(flags);
    // Changing to the store it already belongs to succeeds and must not count the object twice.
    EXPECT_TRUE(object->ChangeObjectStore(CCountedPtr<CRecycledCountedObjectStore>(first.get())));
    EXPECT_EQ(first->ObjectCount(), 1);
    EXPECT_TRUE(object->ChangeObjectStore(CCountedPtr<CRecycledCountedObjectStore>(second.get())));
    EXPECT_EQ(first->ObjectCount(), 0);
    EXPECT_EQ(second->ObjectCount(), 1);
    // The object now returns to its new store, not to the one that made it.
    object.reset();
    EXPECT_EQ(second->FreeCount(), 1);

    Pooled unreferenced{CCountedPtr<CRecycledCountedObjectStore>()};  // on the stack: count 1
    // No counted pointer has taken this object, so its count is 0 and the change of store is
    // refused. For the same reason it has to be deleted by hand.
    Pooled* heap = new Pooled(CCountedPtr<CRecycledCountedObjectStore>());
    EXPECT_FALSE(heap->ChangeObjectStore(CCountedPtr<CRecycledCountedObjectStore>(first.get())));
    heap->rc_Delete();
}

// A free object rests at count 0; the iteration lends it a reference, so a callback that takes
// and drops a counted pointer neither deletes it nor sends it back to the store.
TEST(RecycledObjects, IterationLendsEachFreeObjectAReference)
{
    CCountedPtr<Pool> pool(new Pool);
    uint32_t flags = 0;
    CCountedPtr<CRecycledCountedObject> first = pool->AssignObject(flags);
    CCountedPtr<CRecycledCountedObject> second = pool->AssignObject(flags);
    CRecycledCountedObject* raw[] = {first.get(), second.get()};
    first.reset();
    second.reset();
    ASSERT_EQ(pool->FreeCount(), 2);
    const int deletedBefore = Pooled::sDeleted;

    // The callback is a plain function pointer without captures, so its results travel through the
    // context pointer.
    struct Visit {
        std::vector<CRecycledCountedObject*> objects;
        std::vector<uint32_t> counts;
    } visit;
    pool->IterateFreeList(
        [](void* context, CRecycledCountedObject* object) {
            auto* v = static_cast<Visit*>(context);
            // Read before held is created, so the expected 1 is the lent reference alone.
            v->counts.push_back(object->rc_GetRefCount());
            const CCountedPtr<CRecycledCountedObject> held(object);
            v->objects.push_back(held.get());
        },
        &visit);
    EXPECT_EQ(visit.counts, (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(Pooled::sDeleted, deletedBefore);
    EXPECT_EQ(pool->FreeCount(), 2);
    EXPECT_EQ(pool->ObjectCount(), 2);
    EXPECT_EQ(pool->rc_GetResourceUsage(1, nullptr), 200);
    // The loan must be taken back afterwards, so the counts are 0 again. The search ignores the
    // order of the visit.
    for (CRecycledCountedObject* object : raw) {
        EXPECT_EQ(object->rc_GetRefCount(), 0u);
        EXPECT_NE(std::find(visit.objects.begin(), visit.objects.end(), object), visit.objects.end());
    }

    // Both are still on the list and handed out again; nothing new is made.
    flags = CRecycledCountedObjectStore::kDoNotMakeNew;
    CCountedPtr<CRecycledCountedObject> again1 = pool->AssignObject(flags);
    CCountedPtr<CRecycledCountedObject> again2 = pool->AssignObject(flags);
    EXPECT_TRUE(again1 && again2);
    EXPECT_EQ(pool->made, 2);
}

TEST(RecycledObjects, UniqueNumbersWrapToOne)
{
    // The counter is shared by the whole process, so it is saved here and restored at the end.
    int32_t* counter = RecycledUniqueIDDestination();
    const int32_t saved = *counter;
    RecycledSetUniqueIDCounter(INT32_MAX - 1);
    // The step from INT32_MAX goes to 1: the numbers stay positive, and 0 is skipped.
    EXPECT_EQ(CRecycledCountedObject::AssignUniqueID(), INT32_MAX);
    EXPECT_EQ(CRecycledCountedObject::AssignUniqueID(), 1);
    EXPECT_EQ(CRecycledCountedObject::AssignUniqueID(), 2);
    RecycledSetUniqueIDCounter(saved);
}

TEST(RecycledObjects, ConcurrentHandOutsAndReturns)
{
    CCountedPtr<Pool> pool(new Pool);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                uint32_t flags = 0;
                CCountedPtr<CRecycledCountedObject> a = pool->AssignObject(flags);
                CCountedPtr<CRecycledCountedObject> b = pool->AssignObject(flags);
                // The first object is still held while the second is requested, so equal addresses
                // would mean one object was handed out twice. A failed assertion leaves only this
                // thread's function.
                ASSERT_NE(a.get(), b.get());
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Meaningful only after the joins, when every object is back. Each thread holds at most two at
    // a time, so 8 x 2 = 16 limits what is ever made.
    EXPECT_EQ(pool->ObjectCount(), pool->FreeCount());
    EXPECT_LE(pool->made, 16);
}

using RecycledStoreLog = LoggerTest;

TEST_F(RecycledStoreLog, DestroyingAStoreWithObjectsOnLoanLogs)
{
    CCountedPtr<Pool> pool(new Pool);
    uint32_t flags = 0;
    CCountedPtr<CRecycledCountedObject> loan = pool->AssignObject(flags);
    // Drops earlier output, so that exactly one line can be expected from the destruction.
    lines.clear();
    pool->DestructObjects();  // as the store's destructor does
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("PROGRAMMING ERROR: The store cannot be deleted before all the objects have been released"),
              std::string::npos);
    loan.reset();
}

}  // namespace
