// Captures the log lines written while it lives (only the callback sink on), so tests can
// check what a refusal or failure reported.
#pragma once

#include "portable-core/log/DebugPrint.h"
#include "portable-core/log/DebugSettings.h"

#include <cstdint>
#include <string>
#include <vector>

class LogCapture {
public:
    LogCapture()
    {
        mSavedSinks = sDbgSettings.sinks.load();
        sDbgSettings.sinks = kDbgSinkCallback;
        dbgsetcallback(&LogCapture::capture, this);
    }
    ~LogCapture()
    {
        dbgsetcallback(nullptr, nullptr);
        sDbgSettings.sinks = mSavedSinks;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Number of captured lines that contain the text.
    int count(const std::string& text) const
    {
        int found = 0;
        for (const auto& line : lines)
            if (line.find(text) != std::string::npos)
                ++found;
        return found;
    }
    bool contains(const std::string& text) const { return count(text) > 0; }

    std::vector<std::string> lines;

private:
    static void capture(void* context, int, const char* line, int length)
    {
        static_cast<LogCapture*>(context)->lines.emplace_back(line, static_cast<size_t>(length));
    }
    uint32_t mSavedSinks = 0;
};
