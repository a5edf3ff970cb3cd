// Line builder and sinks. Interim form: one plain line to standard error.
#include "portable-core/log/DebugPrint.h"

#include <cstdio>

namespace {
const char* const kLevelTags[] = {"ERR", "WRN", "INF", "DBG"};
}

void dbgvprintf_(int level, const char*, const char* moduleName, const char* function,
                 const char* format, va_list args)
{
    char message[4096];
    std::vsnprintf(message, sizeof message, format, args);
    const char* tag = (level >= 0 && level < 4) ? kLevelTags[level] : "???";
    std::fprintf(stderr, "%s %s %s: %s\n", moduleName ? moduleName : "", tag, function ? function : "",
                 message);
}

void dbgForgetLogFilePath() {}
