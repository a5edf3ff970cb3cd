// The library's own log lines: debug level, an empty module name and no module-flag test, so
// they are written whatever the module flags say (the logger's level filter still applies).
// Each source file still declares its module with NPL_DBG_MODULE for the logger's table.
#pragma once

#include "portable-core/log/DebugPrint.h"

#define NVQT_LOG(...) dbgprintf_(eDbgPrintLevelDebug, NPL_DBG_PRODUCT, "", __PRETTY_FUNCTION__, __VA_ARGS__)
#define NVQT_LOG_AS(function, ...) dbgprintf_(eDbgPrintLevelDebug, NPL_DBG_PRODUCT, "", (function), __VA_ARGS__)
