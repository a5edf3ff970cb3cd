/*
 * Hands StandInLog a sink that asks dbgIsOn before a line and writes it through dbgprintf_.
 * Modules are registered before the sink is connected, so the level check finds their index from
 * the first line.
 */
#include "portable-core/log/StandInLogBridge.h"

#include "portable-core/log/DebugPrint.h"
#include "stand-in-log/StandInLog.h"

namespace {

bool StandInLevelIsOn(const char* module, int level)
{
    return dbgIsOn(_dbgGetModuleIndex(module), level);
}

void WriteStandInLine(int level, const char* module, const char* function, const char* text)
{
    // Passed as an argument, since percent signs in text must not act as a format.
    dbgprintf_(level, NPL_DBG_PRODUCT, module, function, "%s", text);
}

constexpr StandInLog::Sink kSink{&StandInLevelIsOn, &WriteStandInLine};

// The stand-ins' modules, registered for the program's life as a file's own module would be.
constexpr int kMaxStandInModules = 32;
CDbgModule* sStandInModules[kMaxStandInModules] = {};

}  // namespace

void NplConnectStandInLog()
{
    int count = 0;
    const char* const* modules = StandInLog::Modules(count);
    for (int i = 0; i < count && i < kMaxStandInModules; ++i) {
        if (!sStandInModules[i] && _dbgGetModuleIndex(modules[i]) < 0)
            sStandInModules[i] = new CDbgModule(modules[i]);
    }
    StandInLog::Connect(&kSink);
}
