// Dependencies that count scoped holds and report the combined result when the last hold goes.
// A holder records a failure with SetResult; HoldsReleased receives the latest negative result
// recorded since the count last rose from 0 (0 when none).
//
// Threads: holds may be taken and released on any thread; HoldsReleased runs on the thread that
// released the last hold. The hold result is a plain store: the last writer wins.
#pragma once

#include "portable-core/objects/CCountedObject.h"

#include <atomic>
#include <cstdint>

class CDependencyHold;

class CAbstractDependency : public virtual CCountedObject {
public:
    ~CAbstractDependency() override = default;

    // Called when the last hold is released, with the recorded result.
    virtual int32_t HoldsReleased(int32_t result) = 0;
    // A hold on this dependency.
    virtual CDependencyHold AcquireHold();
    virtual void HoldRef();
    virtual void HoldUnref();
    // Stores a negative result, or 0 for any other value.
    virtual void SetHoldResult(int32_t result);

    int32_t Holds() const { return m_holds.load(); }
    int32_t HoldResult() const { return m_holdResult; }

private:
    std::atomic<int32_t> m_holds{0};
    int32_t m_holdResult = 0;
};

// One counted reference and one hold on a dependency, or nothing.
class CDependencyHold {
public:
    CDependencyHold() = default;
    // If HoldRef throws, the reference is released and the hold stays empty.
    explicit CDependencyHold(CAbstractDependency* dependency);
    CDependencyHold(const CDependencyHold& other) : CDependencyHold(other.m_dependency) {}
    CDependencyHold& operator=(const CDependencyHold& other);
    ~CDependencyHold();

    // Passes the value to the dependency's SetHoldResult.
    void SetResult(int32_t result);
    CAbstractDependency* Dependency() const { return m_dependency; }

private:
    CAbstractDependency* m_dependency = nullptr;
};
