// Log lines from audio threads (render, device IO, capture). A line is formatted into a fixed
// slot of a bounded lock-free queue: posting never allocates, never waits and never writes.
// At most kLinesPerSecond lines per second of host time are kept; the rest are counted. The
// queue is written to the debug log off the audio threads: on the main run loop, which a post
// wakes through a run-loop source once start() has made it, or by drain().
// Threads: post from any thread; drain from any non-audio thread; start on the main thread.
#pragma once

#include "portable-core/log/DebugPrint.h"

#include <cstdint>

class NVTSRenderLog {
public:
    static constexpr int kLinesPerSecond = 20;
    static constexpr int kLineBytes = 240;

    // Formats and queues the line for the module and function (both static texts).
    static void post(int level, const char* moduleName, const char* function, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    // Writes the queued lines, then one line with the count of lines left out since the last
    // drain, if any. Answers the lines written.
    static int drain();
    // Makes the main run loop drain the queue whenever lines arrive (once per process).
    static void start();
    // Lines left out so far.
    static uint64_t droppedLines();
    // Starts the current second's budget afresh, for tests whose driven clock starts over at the
    // same second in every test. Call while no audio thread posts.
    static void resetBudget();
};

// Logs through the render log when the file's module has the level on; evaluates nothing else.
#define NVTS_RENDER_LOG(level, ...)                                                                   \
    do {                                                                                              \
        const int32_t nvts_index_ = s_dbgModule.handle().moduleIndex;                                 \
        if (dbgIsOn(nvts_index_, (level)))                                                            \
            NVTSRenderLog::post((level), sDbgInfos[nvts_index_].name, __PRETTY_FUNCTION__, __VA_ARGS__); \
    } while (0)
