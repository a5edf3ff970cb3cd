/*
 * Turns a level, a function name and a fmt format into one line and passes it to the installed
 * hook on the calling thread.
 */
#include "app-services/analytics/AnalyticsLogging.h"

#include <fmt/format.h>

namespace analytics::logging {

Logger& Logger::getInstance()
{
    static Logger logger;
    return logger;
}

void Logger::set_logger(Hook hook) { mHook = std::move(hook); }

void Logger::log(LogLevel level, std::string_view function, std::string_view message) const
{
    // Calling an empty std::function throws, so without a hook the line is dropped.
    if (mHook)
        mHook(level, function, message);
}

void set_logger(Hook hook) { Logger::getInstance().set_logger(std::move(hook)); }

void report_v(LogLevel level, std::string_view function, std::string_view format, fmt::format_args args)
{
    // Checked before formatting, so dropped levels cost none.
    if (level > Warning)
        return;
    try {
        const std::string message = fmt::vformat(format, args);
        Logger::getInstance().log(level, function, message);
    } catch (const fmt::format_error& error) {
        Logger::getInstance().log(Error, function, error.what());
    }
}

}  // namespace analytics::logging
