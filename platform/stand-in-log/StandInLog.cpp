/*
 * Formats a log line on the stack and passes it to the connected sink, or to standard error when
 * there is none. The sink pointer is one atomic that Enabled and Write load afresh on each call,
 * while module declarations fill a fixed table whose count is published separately.
 */
#include "stand-in-log/StandInLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace StandInLog {
namespace {

constexpr int kMaxModules = 32;

// Constant-initialised, so declarations from any static initialiser find them ready.
std::atomic<const Sink*> gSink{nullptr};
// Keeps the pointers, not copies, so declared names must live as long as the program.
const char* gModules[kMaxModules] = {};
std::atomic<int> gModuleCount{0};

const char* LevelTag(int level)
{
    switch (level) {
    case kError:
        return "ERR";
    case kWarning:
        return "WRN";
    case kInfo:
        return "INF";
    default:
        return "DBG";
    }
}

}  // namespace

ModuleDeclaration::ModuleDeclaration(const char* moduleName) : name(moduleName)
{
    int count = gModuleCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        if (std::strcmp(gModules[i], moduleName) == 0)
            return;
    if (count < kMaxModules) {
        gModules[count] = moduleName;
        // Stored after the name, with release order: a reader that sees the new count also sees
        // the entry.
        gModuleCount.store(count + 1, std::memory_order_release);
    }
}

void Connect(const Sink* sink) { gSink.store(sink, std::memory_order_release); }

const char* const* Modules(int& count)
{
    count = gModuleCount.load(std::memory_order_acquire);
    return gModules;
}

bool Enabled(const char* module, int level)
{
    const Sink* sink = gSink.load(std::memory_order_acquire);
    // A sink without a gate function falls back to the default levels below.
    if (sink && sink->enabled)
        return sink->enabled(module, level);
    return level >= kError && level <= kInfo;
}

void Write(int level, const char* module, const char* function, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    const Sink* sink = gSink.load(std::memory_order_acquire);
    if (sink && sink->write) {
        sink->write(level, module, function, text);
        return;
    }
    std::fprintf(stderr, "%s [%s] %s: %s\n", module, LevelTag(level), function, text);
}

}  // namespace StandInLog
