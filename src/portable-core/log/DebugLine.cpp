// The line builder: one log call becomes one text line, handed to every sink that is on.
// Everything happens in buffers on the caller's stack with bounded appends, so the line
// path never allocates and never fails.
#include "portable-core/log/DebugPrint.h"
#include "portable-core/log/DebugSettings.h"
#include "portable-core/log/DebugSinks.h"
#include "portable-core/threads/ThreadIds.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/time.h>

constinit DbgSettings sDbgSettings;

namespace {

struct LevelInfo {
    const char* column;
    char colour;  // 0: none
};

LevelInfo levelInfo(int level)
{
    switch (static_cast<unsigned>(level)) {
    case 0: return {"ERR", '1'};
    case 1: return {"wrn", '3'};
    case 2: return {"inf", '4'};
    case 3: return {"dbg", 0};
    default: return {"   ", 0};
    }
}

constexpr char kEscape = 27;
constexpr char kColourReset[] = "\x1b[0m";
constexpr size_t kColourResetLength = sizeof kColourReset - 1;

// A bounded text in a caller's buffer: appends never pass the limit and always keep the
// text terminated.
class BoundedText {
public:
    BoundedText(char* buffer, size_t limit) : m_buffer(buffer), m_limit(limit) { m_buffer[0] = '\0'; }

    void append(const char* text, size_t length)
    {
        const size_t room = m_limit - m_length;
        if (length > room)
            length = room;
        std::memcpy(m_buffer + m_length, text, length);
        m_length += length;
        m_buffer[m_length] = '\0';
    }
    void append(const char* text) { append(text, std::strlen(text)); }
    void appendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        const int written = std::vsnprintf(m_buffer + m_length, m_limit - m_length + 1, format, args);
        va_end(args);
        if (written > 0)
            m_length += std::min(static_cast<size_t>(written), m_limit - m_length);
    }
    void trimEnd(const char* characters)
    {
        while (m_length > 0 && std::strchr(characters, m_buffer[m_length - 1]))
            m_buffer[--m_length] = '\0';
    }
    // Appends past the body's limit into room the caller reserved.
    void appendReserved(const char* text, size_t length)
    {
        std::memcpy(m_buffer + m_length, text, length);
        m_length += length;
        m_buffer[m_length] = '\0';
    }

    size_t length() const { return m_length; }
    char last() const { return m_length ? m_buffer[m_length - 1] : '\0'; }

private:
    char* m_buffer;
    size_t m_limit;
    size_t m_length = 0;
};

bool passesLevelFilter(int level, const char* function, const char* message)
{
    if (level < 1 || level > 3)
        return true;
    const char* filter = sDbgSettings.levelFilters[level].load(std::memory_order_acquire);
    if (!filter)
        return true;
    return (function && strcasestr(function, filter)) || strcasestr(message, filter);
}

// "2026-08-11T14:45:24.123+0200 ": local date, T, time of day with milliseconds, zone.
void appendTimeStamp(BoundedText& line, const timeval& now)
{
    tm local;
    if (!localtime_r(&now.tv_sec, &local))
        local = tm{};
    char format[32];
    std::snprintf(format, sizeof format, "%%Y-%%m-%%dT%02d:%02d:%02d.%03d%%z ", local.tm_hour,
                  local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 1000));
    char stamp[32];
    if (std::strftime(stamp, sizeof stamp, format, &local) == 0)
        stamp[0] = '\0';
    line.append(stamp);
}

void appendElapsed(BoundedText& line, int64_t d)
{
    line.appendFormat("%2lld.%3lld.%3lld ", static_cast<long long>(d / 1000000 % 1000),
                      static_cast<long long>(d / 1000 % 1000), static_cast<long long>(d % 1000));
}

bool isIndentMark(char c)
{
    return c == ' ' || c == '/' || c == '\\';
}

} // namespace

// Shortens a full function signature to its column text (see DebugSinks.h).
size_t dbgFormatFunctionColumn(const char* name, bool pureName, bool minimumLength, char* out,
                               size_t size)
{
    BoundedText column(out, size - 1);
    const size_t nameLength = std::strlen(name);
    size_t baseStart = 0;
    size_t baseEnd = nameLength;
    const char* suffix = "";
    if (!((name[0] == '+' || name[0] == '-') && name[1] == '[')) {
        // A C or C++ signature: drop the parameters, and with the pure name also the
        // return type, qualifiers and pointer or reference marks before the name.
        const char* paren = std::strchr(name, '(');
        if (paren)
            baseEnd = static_cast<size_t>(paren - name);
        suffix = "()";
        if (pureName) {
            for (size_t p = baseEnd; p-- > 1;) {
                if (name[p] == ' ') {
                    baseStart = p + 1;
                    break;
                }
            }
            for (const char mark : {'*', '&', '*'})
                if (baseStart < baseEnd && name[baseStart] == mark)
                    ++baseStart;
        }
    }
    // The trace scope's indented names keep their indentation and entry/exit mark.
    if (isIndentMark(name[0])) {
        size_t k = baseStart == 0 ? 0 : 1;
        for (size_t p = 1; p + 1 <= baseStart; ++p)
            if (name[p] == '/' || name[p] == '\\')
                k = p + 1;
        // The first k characters and a space, cut at 31 characters.
        column.append(name, std::min<size_t>(k, 31));
        if (k < 31)
            column.append(" ", 1);
    }
    column.append(name + baseStart, baseEnd - baseStart);
    column.append(suffix);
    column.append(": ");
    if (minimumLength)
        while (column.length() < static_cast<size_t>(kDbgFunctionMinLength) &&
               column.length() < size - 1)
            column.append(" ", 1);
    return column.length();
}

void dbgvprintf_(int level, const char*, const char* moduleName, const char* function,
                 const char* format, va_list args)
{
    char message[kDbgLineSize];
    if (std::vsnprintf(message, sizeof message, format ? format : "", args) < 0)
        message[0] = '\0';

    if (!passesLevelFilter(level, function, message))
        return;

    const LevelInfo info = levelInfo(level);
    const bool colour = sDbgSettings.levelColours.load(std::memory_order_relaxed) && info.colour;
    bool functionWanted =
        function && function[0] && sDbgSettings.functionName.load(std::memory_order_relaxed);

    // Room is kept back for the colour reset and the line feed, so even a cut line ends
    // cleanly.
    char lineBuffer[kDbgLineSize];
    const size_t reserved = 1 + (colour ? kColourResetLength : 0);
    BoundedText line(lineBuffer, kDbgLineSize - 1 - reserved);

    timeval clock;
    gettimeofday(&clock, nullptr);
    if (sDbgSettings.timeStamp.load(std::memory_order_relaxed))
        appendTimeStamp(line, clock);
    const int64_t now = static_cast<int64_t>(clock.tv_sec) * 1000000 + clock.tv_usec;

    const int64_t reference = sDbgSettings.referenceTime.load(std::memory_order_relaxed);
    if (reference != 0)
        appendElapsed(line, now - reference);
    const int64_t previous = sDbgSettings.previousLineTime.exchange(now, std::memory_order_relaxed);
    if (sDbgSettings.deltaTime.load(std::memory_order_relaxed) && previous != 0)
        appendElapsed(line, now - previous);

    if (sDbgSettings.threadId.load(std::memory_order_relaxed))
        line.appendFormat("%6d ", NplThreading_GetThreadId());

    if (sDbgSettings.moduleColumn.load(std::memory_order_relaxed)) {
        char module[64];
        std::snprintf(module, sizeof module, "%-30s ", moduleName ? moduleName : "");
        line.append(module);
    }
    if (sDbgSettings.levelColumn.load(std::memory_order_relaxed))
        line.appendFormat("%-3s ", info.column);
    if (colour)
        line.appendFormat("%c[1;3%cm", kEscape, info.colour);

    if (functionWanted && sDbgSettings.functionNameFilter[0] &&
        std::strstr(message, sDbgSettings.functionNameFilter))
        functionWanted = false;
    if (functionWanted) {
        char column[kDbgLineSize];
        const size_t length = dbgFormatFunctionColumn(
            function, sDbgSettings.pureFunctionName.load(std::memory_order_relaxed),
            sDbgSettings.functionMinLength.load(std::memory_order_relaxed), column, sizeof column);
        line.append(column, length);
    }

    line.append(message);

    if (colour) {
        line.trimEnd(" \n\r");
        line.appendReserved(kColourReset, kColourResetLength);
    }
    if (line.length() > 0 && line.last() != '\n' && line.last() != '\r')
        line.appendReserved("\n", 1);

    dbgWriteLineToSinks(level, lineBuffer, line.length());
}
