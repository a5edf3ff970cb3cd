// Puts the process-wide logger into a known state for one test: defaults restored, only
// the callback sink on (capturing lines), and everything restored afterwards.
#pragma once

#include "portable-core/log/DebugPrint.h"
#include "portable-core/log/DebugSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Writes the logger's global settings directly, so lines logged afterwards by any code in the
// process are affected until the next change.
inline void resetLoggerToDefaults()
{
    DbgSettings& s = sDbgSettings;
    s.sinks = kDbgSinkSystemLog;
    s.timeStamp = true;
    s.functionName = true;
    s.moduleColumn = true;
    s.levelColumn = true;
    s.pureFunctionName = true;
    s.functionMinLength = true;
    s.threadId = false;
    s.levelColours = false;
    s.referenceTime = 0;
    s.deltaTime = false;
    s.previousLineTime = 0;
    // The filter is set per level, so levels 1, 2 and 3 each need their own call.
    for (int level = 1; level <= 3; ++level)
        dbgsetfilter(nullptr, level);
    // A terminator in the first byte is enough to make the fixed array an empty string.
    s.functionNameFilter[0] = '\0';
    dbgForgetLogFilePath();
    dbgsetcallback(nullptr, nullptr);
    dbgCloseSyslogUDP();
    sSyslogUDP.host[0] = '\0';
    sSyslogUDP.port = 514;
    sSyslogUDP.headerForm = 1;
}

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come first: it selects the system log and removes the callback, so it would undo
        // the two settings below.
        resetLoggerToDefaults();
        sDbgSettings.sinks = kDbgSinkCallback;
        dbgsetcallback(&LoggerTest::capture, this);
    }
    // Also drops the callback, whose context is this fixture, before the fixture is destroyed.
    void TearDown() override { resetLoggerToDefaults(); }

    // Writes one line through the line builder, as a log statement would.
    void log(int level, const char* module, const char* function, const char* format, ...)
        __attribute__((format(printf, 5, 6)))
    {
        // In the format attribute above, the implicit this counts as argument 1, which makes
        // format the fifth and the variable arguments start at the sixth.
        va_list args;
        va_start(args, format);
        dbgvprintf_(level, "npl", module, function, format, args);
        va_end(args);
    }
    std::string lastLine() const { return lines.empty() ? std::string() : lines.back(); }

    std::vector<std::string> lines;
    std::vector<int> levels;

private:
    static void capture(void* context, int level, const char* line, int length)
    {
        auto* self = static_cast<LoggerTest*>(context);
        // Both vectors grow together, so lines[i] and levels[i] describe the same line.
        self->lines.emplace_back(line, static_cast<size_t>(length));
        self->levels.push_back(level);
    }
};
