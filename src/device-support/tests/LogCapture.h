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
        {
            std::lock_guard<std::mutex> guard(currentMutex());
            current() = this;
        }
        dbgsetcallback(&LogCapture::receive, nullptr);
        dbgcommand("callback");
    }
    void TearDown() override
    {
        dbgcommand("nocallback");
        dbgsetcallback(nullptr, nullptr);
        // A writer that loaded the callback before may still call it, after this fixture is
        // gone: it finds no fixture from here on.
        std::lock_guard<std::mutex> guard(currentMutex());
        current() = nullptr;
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

private:
    // The running fixture, under its own mutex (made once, never destroyed: late writers).
    static std::mutex& currentMutex()
    {
        static std::mutex* const mutex = new std::mutex;
        return *mutex;
    }
    static LogCapture*& current()
    {
        static LogCapture* fixture = nullptr;
        return fixture;
    }
    static void receive(void*, int level, const char* line, int length)
    {
        std::lock_guard<std::mutex> guard(currentMutex());
        if (LogCapture* capture = current()) {
            std::lock_guard<std::mutex> linesGuard(capture->linesMutex);
            capture->lines.emplace_back(level, std::string(line, size_t(length)));
        }
    }
};
