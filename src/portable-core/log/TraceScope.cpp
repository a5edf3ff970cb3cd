/*
 * Writes the entry and exit lines of traced functions and keeps each thread's indentation. The
 * constructor decides whether the scope is active, prints at the present indentation and then
 * deepens it; the destructor undoes that step first, so both lines of a scope stand in the same
 * column. Both find their record by thread id in one shared table, under sMutex.
 */
#include "portable-core/log/TraceScope.h"

#include "portable-core/text/NplString.h"
#include "portable-core/threads/CNplThreadMutex.h"
#include "portable-core/threads/CNplThreadMutexLock.h"
#include "portable-core/threads/ThreadIds.h"
#include "portable-core/time/NplTimeout.h"

#include <cstring>
#include <map>

namespace {

constexpr int kIndentLimit = 256;
constexpr size_t kFunctionLimit = 255;

struct IndentRecord {
    int32_t threadId = -1;  // -1 until claimed
    // Wider than the 8 bits the indentation needs, so nesting past 255 levels still unwinds
    // symmetrically; the indentation itself stops at 256 spaces.
    int32_t depth = 0;
    char indentation[kIndentLimit + 1] = {};
};

// "<indentation><mark> <function>", the function cut at 255 characters.
void BuildScopeText(char* out, size_t size, const char* indentation, char mark, const char* function)
{
    std::snprintf(out, size, "%s%c %.255s", indentation, mark, function);
}

}  // namespace

struct CDbgPrintFunction::IndentTable {
    // Ordered by thread id; a record is made the first time a thread is looked up.
    std::map<int32_t, IndentRecord> records;

    IndentRecord& FindOrCreate(int32_t threadId) { return records[threadId]; }
};

int64_t (*CDbgPrintFunction::sNowNanoseconds)() = &NplGetTimeOfDayNanoseconds;
// Allocated and left to NplRelease, so scopes in static destructors still find them. Before this
// initialisation runs both pointers are null, and a scope is then inactive.
CDbgPrintFunction::IndentTable* CDbgPrintFunction::sDbgPrintfIndentLevels = new CDbgPrintFunction::IndentTable();
CNplThreadMutex* CDbgPrintFunction::sMutex = new CNplThreadMutex();

CDbgPrintFunction::CDbgPrintFunction(const char* function, const DbgModuleHandle* handle, int level)
    : m_handle(handle), m_level(level), m_active(false), m_threadId(-1)
{
    // Only the terminators: an inactive scope must stay cheap.
    std::memcpy(m_product, "Tessaro", sizeof "Tessaro");
    m_function[0] = '\0';
    // Start and end are each cut to whole milliseconds before subtracting: entry at 1.9 ms and
    // exit at 2.1 ms show 1 msec.
    m_startMilliseconds = sNowNanoseconds() / 1000000;
    m_active = handle != nullptr && dbgIsOn(handle->moduleIndex, level);
    if (sDbgPrintfIndentLevels == nullptr || sMutex == nullptr) {
        m_active = false;
        return;
    }
    if (!m_active)
        return;
    std::snprintf(m_function, sizeof m_function, "%s", function != nullptr ? function : "");
    m_threadId = NplThreading_GetThreadId();

    // Enough for the longest text: 256 spaces, the mark, a space, 255 characters and the
    // terminator make 514 of these 515 bytes.
    char entry[kIndentLimit + kFunctionLimit + 4];
    {
        CNplThreadMutexLock lock(*sMutex);
        IndentRecord& record = sDbgPrintfIndentLevels->FindOrCreate(m_threadId);
        record.threadId = m_threadId;
        BuildScopeText(entry, sizeof entry, record.indentation, '\\', m_function);
        ++record.depth;
        safe_strcat(record.indentation, kIndentLimit + 1, " ");
    }
    dbgprintf_(m_level, m_product, sDbgInfos[m_handle->moduleIndex].name, entry, "%s", "");
}

CDbgPrintFunction::~CDbgPrintFunction()
{
    if (sDbgPrintfIndentLevels == nullptr || sMutex == nullptr)
        m_active = false;
    if (!m_active)
        return;
    CNplThreadMutexLock lock(*sMutex);
    IndentRecord& record = sDbgPrintfIndentLevels->FindOrCreate(m_threadId);
    if (record.threadId >= 0 && record.depth > 0) {
        --record.depth;
        // Going from depth 3 to 2 ends the text after two spaces. From 300 to 299 the index stays
        // at 256, so the indentation shrinks only once the depth falls below 256.
        record.indentation[record.depth < kIndentLimit ? record.depth : kIndentLimit] = '\0';
    }
    char exit[kIndentLimit + kFunctionLimit + 4];
    BuildScopeText(exit, sizeof exit, record.indentation, '/', m_function);
    // Written under the lock, so exit lines of different threads are serialised.
    dbgprintf_(m_level, m_product, sDbgInfos[m_handle->moduleIndex].name, exit, "(%lld msec)",
               static_cast<long long>(sNowNanoseconds() / 1000000 - m_startMilliseconds));
}

void CDbgPrintFunction::NplRelease()
{
    CNplThreadMutex* mutex = sMutex;
    IndentTable* table = sDbgPrintfIndentLevels;
    if (mutex != nullptr)
        mutex->Lock();
    // Cleared under the lock and before the deletes, so that later scopes see null. A second call
    // finds both null and does nothing.
    sDbgPrintfIndentLevels = nullptr;
    sMutex = nullptr;
    delete table;
    if (mutex != nullptr) {
        mutex->UnLock();
        delete mutex;
    }
}
