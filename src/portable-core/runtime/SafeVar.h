// Safe variables: statics built on first use, exactly once however many threads reach them
// together, and torn down newest first when the module ends (or on DeinitAll). A failed build
// ends the process, so nobody ever sees a half-built static. Unit records name the source units
// that own safe variables; their list can be searched and hashed to fingerprint the build.
//
//     NPL_SAFE_VAR(CFoo, sFoo, constructor arguments...);   // sFoo_svs storage, sFoo_svi()
//     NPL_SAFE_VAR_ACTIVATE(sFoo);                           // sFoo_sva: build at start-up
//
// Function-local form: a `static SafeVarStorage<T> s;` and StSafeVarManager<T>::Access(s, ...).
//
// Threads: accessors may be called from any thread, also from static initialisers of any unit.
// A constructor must not reach its own variable (it would wait for itself).
#pragma once

#include "portable-core/runtime/CSizeableHash.h"
#include "portable-core/runtime/NPLResult.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <new>
#include <type_traits>
#include <utility>

enum eSafeVarState : int32_t {
    eSafeVarEmpty = 0,
    eSafeVarBusy = 1,
    eSafeVarFailed = 2,
    eSafeVarReady = 3,
};

// The 32 bytes just before a safe variable's object.
struct alignas(32) SafeVarRecord {
    int32_t (*deiniter)(void* object) = nullptr;  // null for variables never torn down
    SafeVarRecord* next = nullptr;               // de-initialisation list link
    void* storage = nullptr;                      // start of the storage
    std::atomic<int32_t> state{eSafeVarEmpty};

    void* Object() { return reinterpret_cast<uint8_t*>(this) + 32; }
    static SafeVarRecord* FromObject(void* object)
    {
        return reinterpret_cast<SafeVarRecord*>(static_cast<uint8_t*>(object) - 32);
    }
};
static_assert(sizeof(SafeVarRecord) == 32);

// Storage of one safe variable: zero at program start (constant-initialised), so it needs no
// construction and has no guard, and the object sits at the first 32-byte boundary 32 bytes in.
template <typename T>
struct SafeVarStorage {
    static_assert(alignof(T) <= 32, "safe variables align to 32 bytes at most");
    SafeVarRecord record;
    alignas(32) unsigned char object[sizeof(T)] = {};

    T* Object() { return reinterpret_cast<T*>(object); }
};

constexpr uint8_t kSafeVarCreateRethrow = 1;

// How one construction went.
template <typename T>
struct SafeVarCreateSpec {
    void* placement = nullptr;  // null: allocate on the heap
    T* object = nullptr;        // the built object; null on failure
    uint8_t flags = 0;          // kSafeVarCreateRethrow: let the exception out after recording it
    int32_t result = 0;         // 0, or the failure as a result code
};

// Classifies a caught exception as a result code (call inside a catch block).
int32_t SafeVarResultOfCurrentException();

// Builds a T as spec asks and records the outcome; throws only with kSafeVarCreateRethrow.
template <typename T, typename... Args>
void SafeVarCreate(SafeVarCreateSpec<T>& spec, Args&&... args)
{
    spec.object = nullptr;
    void* memory = spec.placement;
    const bool onHeap = memory == nullptr;
    if (onHeap) {
        if (spec.flags & kSafeVarCreateRethrow) {
            try {
                memory = ::operator new(sizeof(T));
            } catch (...) {
                spec.result = kNPLResultOutOfMemory;  // recorded before it is let out
                throw;
            }
        } else {
            memory = ::operator new(sizeof(T), std::nothrow);
            if (memory == nullptr) {
                spec.result = kNPLResultOutOfMemory;
                return;
            }
        }
    }
    try {
        spec.object = ::new (memory) T(std::forward<Args>(args)...);
        spec.result = 0;
    } catch (...) {
        if (onHeap)
            ::operator delete(memory);
        spec.result = SafeVarResultOfCurrentException();
        if (spec.flags & kSafeVarCreateRethrow)
            throw;
    }
}

// The head of this module's de-initialisation list.
class SafeVarModuleDeinit {
public:
    constexpr SafeVarModuleDeinit() = default;
    // Runs the list, as DeinitAll does.
    ~SafeVarModuleDeinit();

    // Tears every listed variable down, newest first. Variables built during or after the run
    // enter a fresh list.
    static void DeinitAll();
    static void Push(SafeVarRecord& record);

    static SafeVarModuleDeinit sSingleton;

private:
    std::atomic<SafeVarRecord*> m_head{nullptr};
};

extern "C" void DeinitAllSafeVarsInModule();
void AddSafeVarDeiniter(SafeVarRecord& record);
// Polls a busy variable; also used by the accessor.
void SafeVarPause();

template <typename T, int kListed = 1, int kFlags = 0>
struct StSafeVarManager {
    // Returns the object, building it first when needed.
    template <typename... Args>
    static T& Access(SafeVarStorage<T>& storage, Args&&... args)
    {
        SafeVarRecord& record = storage.record;
        T* object = storage.Object();
        std::atomic_thread_fence(std::memory_order_seq_cst);
        for (;;) {
            int32_t state = record.state.load(std::memory_order_seq_cst);
            if (state == eSafeVarReady)
                return *object;
            if (state == eSafeVarEmpty) {
                if (record.state.compare_exchange_strong(state, eSafeVarBusy))
                    break;
                continue;
            }
            if (state == eSafeVarBusy) {
                SafeVarPause();
                continue;
            }
            std::terminate();  // an earlier build failed
        }
        record.storage = &storage;
        SafeVarCreateSpec<T> spec;
        spec.placement = object;
        SafeVarCreate(spec, std::forward<Args>(args)...);
        if (spec.result != 0) {
            record.state.exchange(eSafeVarFailed);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            std::terminate();
        }
        if constexpr (kListed != 0 && !std::is_trivially_destructible_v<T>) {
            record.deiniter = &ListedDeiniter;
            std::atomic_thread_fence(std::memory_order_seq_cst);
            AddSafeVarDeiniter(record);
        }
        record.state.exchange(eSafeVarReady);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        return *object;
    }

    // Tears the variable at object down; it is empty afterwards and the next access rebuilds it.
    static int32_t ListedDeiniter(void* objectAddress)
    {
        SafeVarRecord& record = *SafeVarRecord::FromObject(objectAddress);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        int32_t state;
        for (;;) {
            state = record.state.load();
            if (state == eSafeVarEmpty)
                return 0;
            if (state == eSafeVarBusy) {
                SafeVarPause();
                continue;
            }
            if (state != eSafeVarFailed && state != eSafeVarReady)
                return 0;
            int32_t expected = state;
            if (record.state.compare_exchange_strong(expected, eSafeVarBusy))
                break;
        }
        if (state == eSafeVarReady) {
            std::atomic_thread_fence(std::memory_order_seq_cst);
            static_cast<T*>(objectAddress)->~T();
            std::atomic_thread_fence(std::memory_order_seq_cst);
        }
        record.state.exchange(eSafeVarEmpty);
        return 0;
    }
};

#define NPL_SAFE_VAR(Type, name, ...)                                                \
    static SafeVarStorage<Type> name##_svs;                                          \
    [[maybe_unused]] static Type& name##_svi()                                       \
    {                                                                                \
        return StSafeVarManager<Type, 1, 0>::Access(name##_svs __VA_OPT__(, ) __VA_ARGS__); \
    }

#define NPL_SAFE_VAR_ACTIVATE(name) \
    [[maybe_unused]] static const bool name##_sva = (static_cast<void>(name##_svi()), true)

// A source unit's name, build time, a line and flags, in a process list, newest first.
class SafeVarUnitRecord {
public:
    SafeVarUnitRecord(const char* name, const char* date, const char* time, int32_t line, uint32_t flags);
    SafeVarUnitRecord(const SafeVarUnitRecord&) = delete;
    SafeVarUnitRecord& operator=(const SafeVarUnitRecord&) = delete;

    // The newest record with that name, or null.
    static const SafeVarUnitRecord* Find(const char* name);
    static CSizeableHash AllUnitsHash();
    static const SafeVarUnitRecord* First() { return sList.load(); }

    void AddToHash(CSizeableHash& hash) const;

    const SafeVarUnitRecord* Next() const { return m_next; }
    const char* Name() const { return m_name; }
    int64_t BuildTime() const { return m_buildTime; }
    int32_t Line() const { return m_line; }
    uint32_t Flags() const { return m_flags; }

    static std::atomic<const SafeVarUnitRecord*> sList;

private:
    const SafeVarUnitRecord* m_next = nullptr;
    const char* m_name;
    int64_t m_buildTime;
    int32_t m_line;
    uint32_t m_flags;
};

// The hash of every unit record as it was on the first call.
CSizeableHash SafeVarAllUnitsHash();

// Declares the unit record of a source unit as a safe variable (name##_svi builds it).
#define NPL_SAFE_VAR_UNIT_RECORD(name, unitName, line) \
    NPL_SAFE_VAR(SafeVarUnitRecord, name, unitName, __DATE__, __TIME__, line, 0u)
