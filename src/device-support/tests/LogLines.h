// Collects every log line (all levels) while it lives, through the logger's callback sink; lines
// may come from any thread. For tests that hold it as a local or a member rather than a fixture.
#pragma once

#include "portable-core/log/DebugPrint.h"

#include <mutex>
#include <string>
#include <vector>

class LogLines {
public:
    LogLines()
    {
        dbgsetcallback(
            [](void* context, int, const char* line, int length) {
                auto* self = static_cast<LogLines*>(context);
                std::lock_guard lock(self->mMutex);
                self->mLines.emplace_back(line, size_t(length));
            },
            this);
        dbgcommand("callback");
    }
    ~LogLines()
    {
        dbgcommand("nocallback");
        dbgsetcallback(nullptr, nullptr);
    }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    // Lines that contain the text.
    int Count(const std::string& text) const
    {
        std::lock_guard lock(mMutex);
        int count = 0;
        for (const auto& line : mLines)
            count += line.find(text) != std::string::npos;
        return count;
    }
    bool Contains(const std::string& text) const { return Count(text) > 0; }
    size_t Size() const
    {
        std::lock_guard lock(mMutex);
        return mLines.size();
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard lock(mMutex);
        return mLines;
    }
    void Clear()
    {
        std::lock_guard lock(mMutex);
        mLines.clear();
    }

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mLines;
};
