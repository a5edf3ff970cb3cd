// Internal seams of the line path, visible to the logger's own sources and tests.
//
// Threads: any logging thread.
#pragma once

#include <cstddef>

// Writes a finished line (with its line feed) to the sinks that are on, in the order
// callback, system log, log file, standard output.
void dbgWriteLineToSinks(int level, const char* line, size_t length);

// The function column for a full signature (or an indented trace-scope name) into out;
// returns its length. "void Foo::Bar(int)" gives "Foo::Bar(): " with the pure name on.
size_t dbgFormatFunctionColumn(const char* name, bool pureName, bool minimumLength, char* out,
                               size_t size);

// The system-log priority (user facility) of a level.
int dbgSystemLogPriority(int level);
