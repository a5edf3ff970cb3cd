/*
 * Formats log lines and replaces client identifiers with a placeholder. Both environment switches
 * are read once, at first use, so a later change has no effect on the running process.
 */
#include "virtual-audio/DriverLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tva {

namespace {

bool showPrivate() {
    static const bool show = [] {
        const char* v = std::getenv("TESSARO_VIRTUAL_AUDIO_LOG_PRIVATE");
        return v != nullptr && std::strcmp(v, "1") == 0;
    }();
    return show;
}

bool echoToStderr() {
    static const bool echo = std::getenv("TESSARO_VIRTUAL_AUDIO_LOG_STDERR") != nullptr;
    return echo;
}

}  // namespace

void driverLog(LogLevel level, const char* format, ...) {
    const int priority = int(level);
    // setlogmask(0) reads the mask without changing it, so a masked level skips the formatting
    // unless the stderr echo is on.
    if (!echoToStderr() && (setlogmask(0) & LOG_MASK(priority)) == 0) return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    syslog(priority, "%s", line);
    if (echoToStderr()) std::fprintf(stderr, "%s\n", line);
}

const char* privateText(const char* text) { return showPrivate() ? (text ? text : "") : "<private>"; }

// The result may point into the caller's buffer, which must outlive its use; 16 bytes hold even
// "-2147483648".
const char* privatePID(int pid, char (&buffer)[16]) {
    if (!showPrivate()) return "<private>";
    std::snprintf(buffer, sizeof buffer, "%d", pid);
    return buffer;
}

}  // namespace tva
