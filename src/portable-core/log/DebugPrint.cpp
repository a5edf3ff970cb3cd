/*
 * Keeps the table of log modules and their flag bits, and passes log calls on to the line builder.
 * A CDbgModule registers its name on construction, which claims a table slot and then flags within
 * it; the inline gate reads those bits before a statement is formatted. Names in the table are
 * heap copies owned by their slot, and a null name marks a slot or flag as free. Nothing here
 * locks: flag bits change atomically, but names are plain pointers, so registering and
 * unregistering must not overlap.
 */
#include "portable-core/log/DebugPrint.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

constinit DbgInfo sDbgInfos[kDbgModuleCount];

namespace {

const char* const kLevelFlagNames[] = {"ERR", "WRN", "INF", "DBG"};

// A failed copy leaves the slot without a name; callers carry on, as the log must never fail.
char* copyName(const char* name)
{
    return strdup(name);
}

void setFlagBit(DbgInfo& info, int32_t flagIndex, bool on)
{
    // The index wraps at 32, so any value gives a valid shift: 33 selects bit 1 and -1 selects bit
    // 31.
    const uint64_t bit = uint64_t{1} << (static_cast<uint32_t>(flagIndex) % kDbgFlagCount);
    if (on)
        info.flags.fetch_or(bit, std::memory_order_relaxed);
    else
        info.flags.fetch_and(~bit, std::memory_order_relaxed);
}

bool validModule(int32_t moduleIndex)
{
    // As unsigned, -1 becomes 4294967295, so one comparison rejects negative indices as well as
    // those from 256 up.
    return static_cast<uint32_t>(moduleIndex) < static_cast<uint32_t>(kDbgModuleCount);
}

NPL_DBG_MODULE("NorvaneLog");

constinit std::atomic<bool> sTableFullReported{false};

// Runs during static initialisation too, so it writes with stdio only.
void reportTableFull(const char* refusedName)
{
    // The exchange lets just one caller through, even if several are refused at once.
    if (sTableFullReported.exchange(true))
        return;
    std::fprintf(stderr, "log module table full (%d modules): \"%s\" and later new modules log nothing\n",
                 kDbgModuleCount, refusedName);
    for (int32_t i = 0; i < kDbgModuleCount; ++i)
        std::fprintf(stderr, "  %3d %s\n", i, sDbgInfos[i].name ? sDbgInfos[i].name : "");
}

} // namespace

int32_t _dbgGetModuleIndex(const char* moduleName)
{
    for (int32_t i = 0; i < kDbgModuleCount; ++i) {
        if (sDbgInfos[i].name && std::strcmp(sDbgInfos[i].name, moduleName) == 0)
            return i;
    }
    return -1;
}

int32_t dbgregister(const char* moduleName)
{
    const int32_t existing = _dbgGetModuleIndex(moduleName);
    if (existing >= 0)
        return existing;
    for (int32_t i = 0; i < kDbgModuleCount; ++i) {
        if (!sDbgInfos[i].name) {
            sDbgInfos[i].name = copyName(moduleName);
            return i;
        }
    }
    reportTableFull(moduleName);
    return -1;
}

bool dbgModuleTableFullReported()
{
    return sTableFullReported.load();
}

void dbgunregister(const char* moduleName)
{
    const int32_t index = _dbgGetModuleIndex(moduleName);
    if (index < 0)
        return;
    DbgInfo& info = sDbgInfos[index];
    std::free(info.name);
    info.name = nullptr;
    for (char*& flagName : info.flagNames) {
        std::free(flagName);
        flagName = nullptr;
    }
}

void dbgunregisterall()
{
    for (DbgInfo& info : sDbgInfos) {
        // The slot's own name can be passed because the lookup is finished before the name is
        // freed.
        if (info.name)
            dbgunregister(info.name);
    }
    dbgForgetLogFilePath();
}

int32_t dbgregisterflag(int32_t moduleIndex, const char* flagName, int on)
{
    if (!validModule(moduleIndex))
        return 0;
    DbgInfo& info = sDbgInfos[moduleIndex];
    for (int32_t i = 0; i < kDbgFlagCount; ++i) {
        // A flag that already exists keeps its current value; the on argument counts only for a
        // new one.
        if (info.flagNames[i] && std::strcmp(info.flagNames[i], flagName) == 0)
            return i;
    }
    for (int32_t i = 0; i < kDbgFlagCount; ++i) {
        if (!info.flagNames[i]) {
            info.flagNames[i] = copyName(flagName);
            setFlagBit(info, i, on != 0);
            return i;
        }
    }
    return 0;
}

void dbgsetflagvalue(int32_t moduleIndex, int32_t flagIndex, int on)
{
    if (validModule(moduleIndex))
        setFlagBit(sDbgInfos[moduleIndex], flagIndex, on != 0);
}

void NplDebugPrintInit(DbgModuleHandle* handle, const char* moduleName, int startLevel,
                       const DbgExtraFlag* extras, int count)
{
    *handle = DbgModuleHandle{};
    handle->moduleIndex = dbgregister(moduleName);
    // The level flags go first so that in a fresh slot they take bits 0 to 3, since dbgIsOn tests
    // the bit numbered by the level and not flagIndices. With startLevel 2, ERR, WRN and INF start
    // on and DBG off, giving bits 0111.
    for (int level = 0; level < 4; ++level)
        handle->flagIndices[level] =
            dbgregisterflag(handle->moduleIndex, kLevelFlagNames[level], startLevel >= level);
    if (extras) {
        for (int i = 0; i < count; ++i) {
            const int32_t index =
                dbgregisterflag(handle->moduleIndex, extras[i].name, extras[i].initialValue);
            // An extra whose position is out of range is still registered, but the handle does not
            // record its index.
            if (static_cast<uint32_t>(extras[i].position) < static_cast<uint32_t>(kDbgFlagCount))
                handle->flagIndices[extras[i].position] = index;
        }
    }
}

CDbgModule::CDbgModule(const char* moduleName, int startLevel, const DbgExtraFlag* extras, int count)
    : m_name(copyName(moduleName))
{
    NplDebugPrintInit(&m_handle, moduleName, startLevel, extras, count);
}

CDbgModule::~CDbgModule()
{
    if (m_name)
        dbgunregister(m_name);
    std::free(m_name);
}

void dbgprintf_(int level, const char* product, const char* moduleName, const char* function,
                const char* format, ...)
{
    va_list args;
    va_start(args, format);
    dbgvprintf_(level, product, moduleName, function, format, args);
    va_end(args);
}

void dbgCheckAssertion(int, const char*, const char*, int) {}

void dbgPrintContext(const char* what, const char* function, const char* sourcePath, int line)
{
    // Calls the line builder without the gate, so module flags cannot silence it, though a
    // warning-level text filter still can. The empty function name leaves out the function column.
    dbgprintf_(eDbgPrintLevelWarning, "NPL", "", "", "%s in %s()\n%s(%d)\n\n", what, function,
               sourcePath, line);
}
