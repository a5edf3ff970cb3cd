// Counts heap allocations (malloc, calloc, realloc and everything built on them, such
// as operator new) made by the calling thread while a scope is open, in plain and in
// sanitizer builds. Link AllocationCounter.cpp into the test or benchmark program to use it.
#pragma once

#include <cstddef>

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    // Allocations made by this thread since the counter was opened.
    long count() const;

private:
    long m_start;
};

// For threads a test does not run itself (IO and render threads): allocations made on every
// thread that switched counting on add to one process-wide total.
namespace AllocationCounting {
void countOnThisThread(bool on);
long total();
void resetTotal();
} // namespace AllocationCounting
