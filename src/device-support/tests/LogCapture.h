// Collects the log lines written while a test runs, through the logger's callback sink. Lines
// may come from any thread.
#pragma once

#include "portable-core/log/DebugPrint.h"

#include <gtest/gtest.h>

#include <mutex>

#include <string>
#include <utility>
#include <vector>

class LogCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        dbgsetcallback(
            [](void* context, int level, const char* line, int length) {
                auto* capture = static_cast<LogCapture*>(context);
                std::lock_guard<std::mutex> guard(capture->linesMutex);
                capture->lines.emplace_back(level, std::string(line, size_t(length)));
            },
            this);
        dbgcommand("callback");
    }
    void TearDown() override
    {
        dbgcommand("nocallback");
        dbgsetcallback(nullptr, nullptr);
    }
    // Lines at the level that contain the text.
    int count(const std::string& text, int level) const
    {
        std::lock_guard<std::mutex> guard(linesMutex);
        int n = 0;
        for (const auto& [lineLevel, line] : lines)
            n += lineLevel == level && line.find(text) != std::string::npos;
        return n;
    }
    bool has(const std::string& text, int level) const { return count(text, level) > 0; }
    mutable std::mutex linesMutex;
    std::vector<std::pair<int, std::string>> lines;
};
