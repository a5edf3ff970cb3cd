// Helpers shared by the mixing engine's tests.
#pragma once

#include "core-audio/CoreAudioTypes.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/log/DebugSettings.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace enginetest {

// One millisecond in the nanoseconds of the simulated clocks.
constexpr uint64_t kMs = 1'000'000ull;

// Interleaved 32-bit float linear PCM.
inline AudioStreamBasicDescription floatFormat(Float64 rate, UInt32 channels)
{
    return {rate, kAudioFormatLinearPCM, 41, 4, 1, 4, channels, 32, 0};
}

// Log lines of any thread, with only the callback sink on.
class Lines {
public:
    Lines()
    {
        saved = sDbgSettings.sinks.load();
        sDbgSettings.sinks = kDbgSinkCallback;
        dbgsetcallback(&Lines::capture, this);
    }
    ~Lines()
    {
        dbgsetcallback(nullptr, nullptr);
        sDbgSettings.sinks = saved;
    }
    int count(const std::string& text)
    {
        std::lock_guard lock(mutex);
        int found = 0;
        for (const auto& line : lines)
            if (line.find(text) != std::string::npos) ++found;
        return found;
    }

private:
    static void capture(void* context, int, const char* line, int length)
    {
        auto* self = static_cast<Lines*>(context);
        std::lock_guard lock(self->mutex);
        self->lines.emplace_back(line, static_cast<size_t>(length));
    }
    std::mutex mutex;
    std::vector<std::string> lines;
    uint32_t saved = 0;
};

}  // namespace enginetest
