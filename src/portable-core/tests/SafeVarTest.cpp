/*
 * Checks variables that are built on first use and torn down on request. An accessor ending in
 * _svi builds the variable if needed, and a storage object ending in _svs holds the state that the
 * tests inspect. The teardown test empties a list shared by the whole module, so it calls
 * NPLErrors_StaticInits to bring the core's own entries back for later tests. The rest covers
 * creation failures turned into result codes and the registry of unit records.
 */
#include "portable-core/runtime/NPLResult.h"
#include "portable-core/runtime/SafeVar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Names in order of destruction, appended by the destructor of Recorded, so a test has to clear it
// before it compares.
std::vector<std::string> sTornDown;

struct Recorded {
    explicit Recorded(const char* n) : name(n) {}
    ~Recorded() { sTornDown.push_back(name); }
    std::string name;
};

NPL_SAFE_VAR(Recorded, sFirst, "first")
NPL_SAFE_VAR(Recorded, sSecond, "second")
NPL_SAFE_VAR(Recorded, sThird, "third")

std::atomic<int> sSlowBuilds{0};

// The type itself asks for an alignment of 8, so the 32-byte boundary checked below has to come
// from the storage.
struct Slow {
    Slow()
    {
        ++sSlowBuilds;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // widens the race window
    }
    ~Slow() = default;
    alignas(8) char payload[40] = {};
};

NPL_SAFE_VAR(Slow, sSlow)

struct Throws {
    Throws() { throw std::runtime_error("no"); }
};

NPL_SAFE_VAR(Throws, sThrows)

TEST(SafeVar, BuiltOnceUnderEightThreadsAt32ByteBoundary)
{
    std::atomic<int> ready{0};
    // Sized up front: each thread writes its own element, and the vector must not move while they
    // run.
    std::vector<Slow*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            // Spins until all eight threads are running, so that they reach the accessor while the
            // slow constructor is still at work.
            while (ready.load() < 8) {
            }
            seen[static_cast<size_t>(i)] = &sSlow_svi();
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(sSlowBuilds.load(), 1);
    for (Slow* p : seen)
        EXPECT_EQ(p, seen[0]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(seen[0]) % 32, 0u);
    EXPECT_EQ(sSlow_svs.record.state.load(), eSafeVarReady);
}

TEST(SafeVar, TornDownNewestFirstAndRebuiltIntoAFreshList)
{
    sTornDown.clear();
    EXPECT_EQ(sFirst_svi().name, "first");
    sSecond_svi();
    sThird_svi();
    SafeVarModuleDeinit::DeinitAll();
    // Only ours are recorded: the core's own statics have no recording destructor.
    EXPECT_EQ(sTornDown, (std::vector<std::string>{"third", "second", "first"}));
    // The state goes back to empty, which lets the next access build the variable again.
    EXPECT_EQ(sFirst_svs.record.state.load(), eSafeVarEmpty);

    // The core's providers went with the list; forcing their statics rebuilds them.
    EXPECT_STREQ(NPLGetResultName(kNPLResultInvalidArgument), "UnknownError");
    NPLErrors_StaticInits();
    EXPECT_STREQ(NPLGetResultName(kNPLResultInvalidArgument), "Invalid argument");

    sTornDown.clear();
    // Only this Recorded variable is rebuilt, so the second teardown yields one name; leftovers
    // from the first list would add more.
    EXPECT_EQ(sSecond_svi().name, "second");  // rebuilt on access
    DeinitAllSafeVarsInModule();
    EXPECT_EQ(sTornDown, (std::vector<std::string>{"second"}));
    NPLErrors_StaticInits();
}

struct ThrowsWhat {
    explicit ThrowsWhat(int kind)
    {
        switch (kind) {
        case 0: throw std::bad_alloc();
        case 1: throw 0;
        case 2: throw 5;
        case 3: throw 0x100000007L;
        case 4: throw 0L;
        default: throw std::runtime_error("other");
        }
    }
};

TEST(SafeVar, CreateRecordsTheFailureAsAResultCode)
{
    // A thrown int or long becomes the result itself, cut to 32 bits: 0x100000007 gives 7. A
    // thrown 0 would look like success, so it is recorded as an unhandled exception, just like the
    // runtime_error.
    const struct {
        int kind;
        int32_t result;
    } cases[] = {{0, kNPLResultOutOfMemory}, {1, kNPLResultExceptionNotHandled}, {2, 5}, {3, 7},
                 {4, kNPLResultExceptionNotHandled}, {5, kNPLResultExceptionNotHandled}};
    for (const auto& c : cases) {
        SafeVarCreateSpec<ThrowsWhat> spec;  // heap: the memory must be given back
        SafeVarCreate(spec, c.kind);
        EXPECT_EQ(spec.result, c.result) << c.kind;
        EXPECT_EQ(spec.object, nullptr);
    }
    SafeVarCreateSpec<ThrowsWhat> rethrow;
    // With this flag the code is recorded and the exception still reaches the caller.
    rethrow.flags = kSafeVarCreateRethrow;
    EXPECT_THROW(SafeVarCreate(rethrow, 2), int);
    EXPECT_EQ(rethrow.result, 5);

    SafeVarCreateSpec<std::string> ok;
    SafeVarCreate(ok, "built");
    ASSERT_NE(ok.object, nullptr);
    EXPECT_EQ(*ok.object, "built");
    EXPECT_EQ(ok.result, 0);
    // A finished heap object belongs to the caller.
    delete ok.object;
}

// Larger than any address space, so the heap always refuses it.
struct Huge {
    char bytes[size_t{1} << 50];
};

// g++ names its sanitizers with macros, clang with __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SAFEVAR_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The feature query sits in its own #if because a preprocessor without __has_feature could not
// parse the call, even behind a defined() check on the same line.
#define SAFEVAR_TEST_SANITIZED 1
#endif
#endif

TEST(SafeVar, CreateRecordsARefusedAllocation)
{
    // The sanitized builds run with allocator_may_return_null: the nothrow form gets null.
    SafeVarCreateSpec<Huge> quiet;
    // No flag is set, so the refused allocation ends in a result code and not in an exception.
    SafeVarCreate(quiet);
    EXPECT_EQ(quiet.result, kNPLResultOutOfMemory);
    EXPECT_EQ(quiet.object, nullptr);

#ifdef SAFEVAR_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizers end the process when the throwing operator new cannot allocate";
#endif
    SafeVarCreateSpec<Huge> loud;
    loud.flags = kSafeVarCreateRethrow;
    EXPECT_THROW(SafeVarCreate(loud), std::bad_alloc);
    EXPECT_EQ(loud.result, kNPLResultOutOfMemory);
    EXPECT_EQ(loud.object, nullptr);
}

TEST(SafeVarDeathTest, FailedBuildEndsTheProcess)
{
    // This style starts the child by running the test binary again instead of only forking, which
    // matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An exception that escaped the accessor would fail this check: the accessor itself has to end
    // the process.
    EXPECT_DEATH(sThrows_svi(), "");
}

TEST(SafeVarUnitRecord, FindTakesTheNewestAndTheHashIsFrozen)
{
    // The first call fixes this hash, so records added later do not change it, while AllUnitsHash
    // takes them in.
    const CSizeableHash before = SafeVarAllUnitsHash();
    ASSERT_NE(SafeVarUnitRecord::Find("NPLErrors"), nullptr);
    EXPECT_EQ(SafeVarUnitRecord::Find("NPLErrors")->Line(), 142);

    // Static, because Find hands out the addresses of the records themselves. At UTC-8 the time
    // 14:45:28 is 22:45:28 UTC, which the expected build time below contains.
    static SafeVarUnitRecord older("CTestUnit", "Aug 11 2026", "14:45:28", 10, 0);
    static SafeVarUnitRecord newer("CTestUnit", "Aug 11 2026", "14:45:28", 20, 0);
    EXPECT_EQ(SafeVarUnitRecord::Find("CTestUnit"), &newer);
    EXPECT_EQ(SafeVarUnitRecord::Find("CNoSuchUnit"), nullptr);
    // Offset out of range: the conversion's default zone (UTC-8) applies.
    EXPECT_EQ(newer.BuildTime(), 1786488328);

    EXPECT_EQ(UPCompare(SafeVarAllUnitsHash(), before), 0);
    EXPECT_NE(UPCompare(SafeVarUnitRecord::AllUnitsHash(), before), 0);

    // A record adds its name, its build time in 64 bits and two 32-bit numbers; the order and the
    // widths are part of the hash.
    CSizeableHash one, manual;
    newer.AddToHash(one);
    manual.AddString("CTestUnit");
    manual.AddScalar(static_cast<uint64_t>(1786488328));
    manual.AddScalar(20u, 32);
    manual.AddScalar(0u, 32);
    EXPECT_EQ(UPCompare(one, manual), 0);
}

}  // namespace
