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
