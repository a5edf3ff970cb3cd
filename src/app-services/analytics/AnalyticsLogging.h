// The analytics client's only way of reporting: a process-wide hook that the application installs.
// Threads: the hook is called from the caller's, the batching and the sender thread, possibly at
// the same time; set_logger is called before any tracker exists.
#pragma once

#include <fmt/core.h>

#include <functional>
#include <string_view>

namespace analytics::logging {

enum LogLevel : int { Error = 0, Warning = 1, Info = 2, Debug = 3 };

using Hook = std::function<void(LogLevel, std::string_view function, std::string_view message)>;

class Logger {
public:
    static Logger& getInstance();
    void set_logger(Hook hook);
    void log(LogLevel level, std::string_view function, std::string_view message) const;

private:
    Hook mHook;
};

void set_logger(Hook hook);

// Formats with fmt ("{}" placeholders) and hands the line to the hook. Levels above 1 are
// dropped; a format error reports its description at level 0 instead.
void report_v(LogLevel level, std::string_view function, std::string_view format, fmt::format_args args);

template <typename... Args>
void report(LogLevel level, std::string_view function, std::string_view format, const Args&... args)
{
    report_v(level, function, format, fmt::make_format_args(args...));
}

}  // namespace analytics::logging
