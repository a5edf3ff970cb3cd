// The registry tests' log capture: the lines the stand-ins write while it lives (their hook
// connected to it alone), each as "module text".
#pragma once

#include "stand-in-log/StandInLog.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

class RegistryLogLines {
public:
    RegistryLogLines() {
        sCurrent = this;
        StandInLog::Connect(&kSink);
    }
    ~RegistryLogLines() {
        StandInLog::Connect(nullptr);
        sCurrent = nullptr;
    }
    // Lines come from the scan's threads too.
    int count(const std::string& text) const {
        std::lock_guard<std::mutex> lock(mutex);
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&text](const std::string& line) { return line.find(text) != std::string::npos; }));
    }
    std::vector<std::string> lines;
    mutable std::mutex mutex;

private:
    static bool enabled(const char*, int level) { return level <= StandInLog::kInfo; }
    static void write(int, const char* module, const char*, const char* text) {
        if (sCurrent) {
            std::lock_guard<std::mutex> lock(sCurrent->mutex);
            sCurrent->lines.push_back(std::string(module) + " " + text);
        }
    }
    static inline RegistryLogLines* sCurrent = nullptr;
    static constexpr StandInLog::Sink kSink{&RegistryLogLines::enabled, &RegistryLogLines::write};
};
