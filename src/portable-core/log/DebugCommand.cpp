// The logger's text command language and queries.
#include "portable-core/log/DebugPrint.h"
#include "portable-core/log/DebugSettings.h"

#include <cstdlib>
#include <cstring>

void dbgsetfilter(const char* text, int level)
{
    if (level < 1 || level > 3)
        return;
    char* copy = text && text[0] ? strdup(text) : nullptr;
    std::free(sDbgSettings.levelFilters[level].exchange(copy, std::memory_order_acq_rel));
}

void dbgsetcallback(DbgPrintCallback callback, void* context)
{
    sDbgSettings.callbackContext.store(context, std::memory_order_relaxed);
    sDbgSettings.callback.store(callback, std::memory_order_release);
}

void dbgDumpBufferToFile() {}
