#include "portable-core/objects/CCountedObject.h"
#include "portable-core/objects/CCountedPtr.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Probe : public virtual CCountedObject {
    explicit Probe(int* deletions = nullptr) : deletions(deletions) {}
    ~Probe() override
    {
        if (deletions != nullptr)
            ++*deletions;
    }
    void rc_FirstRefCreated() const override { ++firstRefs; }
    int* deletions;
    mutable int firstRefs = 0;
};

// Two counted interfaces over one count.
struct Left : public virtual CCountedObject {};
struct Right : public virtual CCountedObject {};
struct Both : public Left, public Right {
    explicit Both(int* deletions) : deletions(deletions) {}
    ~Both() override { ++*deletions; }
    int* deletions;
};

TEST(CountedObject, StackObjectIsNeverDeletedByItsLastRelease)
{
    int deletions = 0;
    {
        Probe local(&deletions);
        EXPECT_EQ(local.rc_GetRefCount(), 1u);
        {
            CCountedPtr<Probe> p(&local);
            EXPECT_EQ(local.rc_GetRefCount(), 2u);
            CCountedPtr<Probe> q = p;
            EXPECT_EQ(local.rc_GetRefCount(), 3u);
        }
        EXPECT_EQ(local.rc_GetRefCount(), 1u);
        EXPECT_EQ(deletions, 0);
    }
    EXPECT_EQ(deletions, 1);  // by leaving its scope only
}

TEST(CountedObject, HeapObjectIsDeletedExactlyOnce)
{
    int deletions = 0;
    Probe* raw = new Probe(&deletions);
    EXPECT_EQ(raw->rc_GetRefCount(), 0u);
    {
        CCountedPtr<Probe> a(raw);
        EXPECT_EQ(raw->firstRefs, 1);
        CCountedPtr<Probe> b(raw);
        CCountedPtr<Probe> c;
        c = a;
        EXPECT_EQ(raw->rc_GetRefCount(), 3u);
        a = raw;  // same object: no change
        a = b;
        EXPECT_EQ(raw->rc_GetRefCount(), 3u);
        EXPECT_EQ(raw->firstRefs, 1);
    }
    EXPECT_EQ(deletions, 1);

    deletions = 0;
    {
        CCountedPtr<Left> left(new Both(&deletions));
        CCountedPtr<Right> right(dynamic_cast<Right*>(left.get()));
        EXPECT_EQ(left->rc_GetRefCount(), 2u);
        left.reset();
        EXPECT_EQ(deletions, 0);
    }
    EXPECT_EQ(deletions, 1);
}

TEST(CountedObject, HooksFireOnTransitions)
{
    Probe* raw = new Probe();
    EXPECT_EQ(raw->rc_Ref(), 1u);
    EXPECT_EQ(raw->firstRefs, 1);
    raw->rc_Ref();
    raw->rc_Ref();
    EXPECT_EQ(raw->rc_Ref(), 4u);
    EXPECT_EQ(raw->firstRefs, 1);
    for (int i = 0; i < 3; ++i)
        raw->rc_Unref();
    EXPECT_EQ(raw->rc_Unref(), 0u);  // deleted here
}

struct ThrowsOnLastRelease : public virtual CCountedObject {
    void rc_LastRefDestroyed() const override
    {
        ++calls;
        throw std::runtime_error("kept");
    }
    mutable int calls = 0;
};

TEST(CountedObject, LastReleaseHookExceptionStaysInside)
{
    auto* raw = new ThrowsOnLastRelease();
    raw->rc_Ref();
    EXPECT_EQ(raw->rc_Unref(), 0u);
    EXPECT_EQ(raw->calls, 1);
    delete raw;
}

struct SeesEmptyPointer : public virtual CCountedObject {
    explicit SeesEmptyPointer(CCountedPtr<SeesEmptyPointer>* holder) : holder(holder) {}
    ~SeesEmptyPointer() override { sawEmpty = holder->get() == nullptr; }
    CCountedPtr<SeesEmptyPointer>* holder;
    static inline bool sawEmpty = false;
};

TEST(CountedPtr, ReleaseEmptiesThePointerBeforeTheLastRelease)
{
    CCountedPtr<SeesEmptyPointer> holder;
    holder = new SeesEmptyPointer(&holder);
    holder.reset();
    EXPECT_TRUE(SeesEmptyPointer::sawEmpty);
}

TEST(CountedObject, CastComparesTheNamePointer)
{
    CCountedObject object;
    const std::string copy = "CCountedObject";
    EXPECT_EQ(object.usr_Cast(USRIntrospectiveCastSpec{copy.c_str()}), nullptr);
    EXPECT_EQ(object.usr_Cast(USRIntrospectiveCastSpec{object.usr_Name()}), &object);
    EXPECT_EQ(object.rc_GetResourceUsage(1, nullptr), 0);
    EXPECT_EQ(object.Mx_ReturnReceiptTimeout(), 10000000000LL);
    EXPECT_EQ(object.rc_GetSafeVarRecord(), nullptr);
}

TEST(CountedObject, DupMakesADistinctCountedObject)
{
    CCountedObject object;
    CCountedPtr<CCountedObject> copy = object.rc_Dup();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), &object);
    EXPECT_EQ(copy->rc_GetRefCount(), 1u);
}

TEST(CountedObject, ReferencesFromManyThreads)
{
    int deletions = 0;
    CCountedPtr<Probe> shared(new Probe(&deletions));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                CCountedPtr<Probe> local = shared;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(shared->rc_GetRefCount(), 1u);
    shared.reset();
    EXPECT_EQ(deletions, 1);
}

}  // namespace
