// A scope object that traces a function: when its module's flag for the level is on, one line on
// entry ("\ " and the name) and one on exit ("/ ", the name and the elapsed milliseconds), indented
// one space per nesting level of traced scopes on the same thread, so a trace reads as a tree.
//
//     void CFoo::Bar() { NPL_TRACE_SCOPE(eDbgPrintLevelInfo); ... }
//
// Threads: any thread; each thread has its own indentation. The indent table is guarded by a
// recursive mutex, so a sink that itself traces on the same thread does not deadlock.
#pragma once

#include "portable-core/log/DebugPrint.h"

#include <cstdint>

class CNplThreadMutex;

class CDbgPrintFunction {
public:
    // Active for its whole life or not at all: decided here, from the module's flag for level.
    CDbgPrintFunction(const char* function, const DbgModuleHandle* handle, int level);
    ~CDbgPrintFunction();
    CDbgPrintFunction(const CDbgPrintFunction&) = delete;
    CDbgPrintFunction& operator=(const CDbgPrintFunction&) = delete;

    bool IsActive() const { return m_active; }

    // Destroys the indent table and the mutex: later scopes are inactive, open ones write no
    // exit line. Called by nothing in the system itself.
    static void NplRelease();

    // The wall clock in nanoseconds the elapsed time is measured on (tests drive their own).
    static int64_t (*sNowNanoseconds)();

    struct IndentTable;
    static IndentTable* sDbgPrintfIndentLevels;
    static CNplThreadMutex* sMutex;

private:
    char m_product[32];
    char m_function[256];
    const DbgModuleHandle* m_handle;
    int32_t m_level;
    int64_t m_startMilliseconds;
    bool m_active;
    int32_t m_threadId;
};

#define NPL_TRACE_SCOPE(level) \
    CDbgPrintFunction npl_traceScope_(__PRETTY_FUNCTION__, &s_dbgModule.handle(), (level))
