// Thread and process numbers as the log line and the thread classes print them.
#pragma once

#include <cstdint>

extern "C" {
// The calling thread's kernel thread number with bit 31 cleared (always >= 0).
int32_t NplThreading_GetThreadId();
int32_t NplThreading_GetProcessId();
}
