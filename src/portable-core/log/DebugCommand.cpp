// The logger's text command language and queries.
//
// A command is a keyword and optional arguments separated by spaces or control bytes.
// Commands are meant for start-up and reconfiguration; they take no lock and change
// settings that logging threads read as they go.
#include "portable-core/log/DebugPrint.h"
#include "portable-core/log/DebugSettings.h"
#include "portable-core/text/NplString.h"
#include "portable-core/time/NplTime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <strings.h>
#include <vector>

namespace {

constexpr char kCommandFunction[] = "int dbgcommand(const char *)";
constexpr char kDefaultLogFile[] = "~/norvane.log";

// The lines commands write: debug level, no module, no flag test.
void commandLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void commandLine(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    dbgvprintf_(eDbgPrintLevelDebug, "npl", "", kCommandFunction, format, args);
    va_end(args);
}

bool isSeparator(unsigned char byte)
{
    return byte >= 1 && byte <= 32;
}

bool isWordByte(unsigned char byte)
{
    return byte >= 33 && byte <= 127;
}

// Reads a command text in place: words are cut out by writing their end into the copy.
class CommandReader {
public:
    explicit CommandReader(char* text) : m_cursor(text) {}

    char* word()
    {
        while (isSeparator(static_cast<unsigned char>(*m_cursor)))
            ++m_cursor;
        char* start = m_cursor;
        while (isWordByte(static_cast<unsigned char>(*m_cursor)))
            ++m_cursor;
        endAtCursor();
        return start;
    }

    // A word, or a text in double or single quotes (the closing quote is dropped).
    char* argument()
    {
        while (isSeparator(static_cast<unsigned char>(*m_cursor)))
            ++m_cursor;
        const char quote = *m_cursor;
        if (quote != '"' && quote != '\'')
            return word();
        char* start = ++m_cursor;
        while (*m_cursor && *m_cursor != quote)
            ++m_cursor;
        endAtCursor();
        return start;
    }

    // Everything not read yet, unchanged.
    char* rest() { return m_cursor; }

private:
    void endAtCursor()
    {
        if (*m_cursor)
            *m_cursor++ = '\0';
    }

    char* m_cursor;
};

using CopiedText = std::unique_ptr<char, decltype(&std::free)>;

void setSink(uint32_t sink, bool on)
{
    if (on)
        sDbgSettings.sinks.fetch_or(sink, std::memory_order_relaxed);
    else
        sDbgSettings.sinks.fetch_and(~sink, std::memory_order_relaxed);
}

int32_t headerFormOf(const char* word)
{
    if (strcasecmp(word, "none") == 0)
        return 0;
    if (strcasecmp(word, "RFC3164") == 0)
        return 2;
    if (strcasecmp(word, "RFC5424") == 0)
        return 3;
    return 1;  // "PRI", "LevelOnly" and anything else
}

void syslogCommand(CommandReader& reader)
{
    dbgCloseSyslogUDP();
    setSink(kDbgSinkSystemLog, true);
    const char* host = reader.word();
    if (!host[0]) {
        sSyslogUDP.host[0] = '\0';
        commandLine("using syslog (local)");
        return;
    }
    std::snprintf(sSyslogUDP.host, sizeof sSyslogUDP.host, "%s", host);
    sSyslogUDP.headerForm = headerFormOf(reader.word());
    dbgOpenSyslogUDP();
    commandLine("using syslog via UDP to %s:%d (header type = %d)", sSyslogUDP.host,
                sSyslogUDP.port, sSyslogUDP.headerForm);
}

int32_t logfileCommand(CommandReader& reader)
{
    const char* path = reader.rest();
    if (!path[0])
        path = kDefaultLogFile;
    if (std::strncmp(path, "~/", 2) == 0)
        path += 2;
    char* copy = strdup(path);
    if (!copy)
        return -1;
    setSink(kDbgSinkLogFile, true);
    dbgCloseLogFile();
    dbgReplaceLogFilePath(copy);
    commandLine("using log file '%s'\n", copy);
    return 0;
}

struct FlagWord {
    const char* name;
    bool hasValue;
    bool on;
};

bool moduleHasFlag(int32_t module, const char* name)
{
    for (const char* flag : sDbgInfos[module].flagNames)
        if (flag && std::strcmp(flag, name) == 0)
            return true;
    return false;
}

// "<Module> [Flag[:v] ...]": registers the module and its flags; a flag word ending in
// ":v" sets the flag (cleared only by ":0"). When the module table or the module's flag
// slots can't hold everything named, nothing is changed and the result is -1.
int32_t moduleCommand(const char* moduleName, CommandReader& reader)
{
    std::vector<FlagWord> words;
    for (char* word = reader.word(); word[0]; word = reader.word()) {
        const size_t length = std::strlen(word);
        if (length >= 3 && word[length - 2] == ':') {
            const bool on = word[length - 1] != '0';
            word[length - 2] = '\0';
            words.push_back({word, true, on});
        } else {
            words.push_back({word, false, false});
        }
    }

    int32_t module = _dbgGetModuleIndex(moduleName);
    int freeSlots = kDbgFlagCount;
    if (module >= 0) {
        freeSlots = 0;
        for (const char* flag : sDbgInfos[module].flagNames)
            freeSlots += flag == nullptr;
    }
    int newFlags = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        if (module >= 0 && moduleHasFlag(module, words[i].name))
            continue;
        bool repeated = false;
        for (size_t j = 0; j < i && !repeated; ++j)
            repeated = std::strcmp(words[j].name, words[i].name) == 0;
        newFlags += !repeated;
    }
    if (newFlags > freeSlots)
        return -1;

    module = dbgregister(moduleName);
    if (module < 0)
        return -1;
    for (const FlagWord& word : words) {
        const int32_t flag = dbgregisterflag(module, word.name, word.hasValue && word.on);
        const char* stored = sDbgInfos[module].flagNames[flag];
        if (word.hasValue && stored && std::strcmp(stored, word.name) == 0)
            dbgsetflagvalue(module, flag, word.on);
    }
    return module;
}

int32_t runCommand(char* text)
{
    CommandReader reader(text);
    const char* keyword = reader.word();
    if (!keyword[0])
        return 0;
    DbgSettings& s = sDbgSettings;
    const auto is = [keyword](const char* name) { return std::strcmp(keyword, name) == 0; };

    if (is("null")) {
        commandLine("using /dev/null\n");
        s.sinks.store(0, std::memory_order_relaxed);
    } else if (is("callback")) {
        commandLine("using callback\n");
        setSink(kDbgSinkCallback, true);
    } else if (is("nocallback")) {
        commandLine("removing callback\n");
        setSink(kDbgSinkCallback, false);
    } else if (is("syslog")) {
        syslogCommand(reader);
    } else if (is("oslog")) {
        setSink(kDbgSinkSystemLog, true);
    } else if (is("printf")) {
        setSink(kDbgSinkStandardOutput, true);
        commandLine("using printf\n");
    } else if (is("noprintf")) {
        setSink(kDbgSinkStandardOutput, false);
        commandLine("removing printf\n");
    } else if (is("logfile")) {
        return logfileCommand(reader);
    } else if (is("android_logcat")) {
        // Nothing on this platform.
    } else if (is("filter_warning")) {
        dbgsetfilter(reader.argument(), eDbgPrintLevelWarning);
    } else if (is("filter_info")) {
        dbgsetfilter(reader.argument(), eDbgPrintLevelInfo);
    } else if (is("filter_debug")) {
        dbgsetfilter(reader.argument(), eDbgPrintLevelDebug);
    } else if (is("colorizeloglevel")) {
        s.levelColours = true;
    } else if (is("time") || is("notime")) {
        s.timeStamp = is("time");
    } else if (is("functionname") || is("nofunctionname")) {
        s.functionName = is("functionname");
    } else if (is("reftime")) {
        s.referenceTime = NplGetTimeOfDayNanoseconds() / 1000;
    } else if (is("noreftime")) {
        s.referenceTime = 0;
    } else if (is("deltatime")) {
        s.deltaTime = true;
        s.previousLineTime = 0;
    } else if (is("nodeltatime")) {
        s.deltaTime = false;
    } else if (is("threadid") || is("nothreadid")) {
        s.threadId = is("threadid");
    } else if (is("functionnamefilter")) {
        std::snprintf(s.functionNameFilter, sizeof s.functionNameFilter, "%s", reader.word());
    } else if (is("addtag") || is("noaddtag")) {
        s.moduleColumn = is("addtag");
    } else if (is("addlevel") || is("noaddlevel")) {
        s.levelColumn = is("addlevel");
    } else if (is("functionpurename") || is("nofunctionpurename")) {
        s.pureFunctionName = is("functionpurename");
    } else if (is("functionminlength") || is("nofunctionminlength")) {
        s.functionMinLength = is("functionminlength");
    } else {
        return moduleCommand(keyword, reader);
    }
    return 0;
}

int32_t runQuery(char* text)
{
    CommandReader reader(text);
    const char* keyword = reader.word();
    if (!keyword[0])
        return -1;
    const DbgSettings& s = sDbgSettings;
    const uint32_t sinks = s.sinks.load(std::memory_order_relaxed);
    const auto is = [keyword](const char* name) { return std::strcmp(keyword, name) == 0; };

    if (is("null"))
        return sinks == 0;
    if (is("callback"))
        return (sinks & kDbgSinkCallback) && s.callbackTarget.load() != nullptr;
    if (is("syslog"))
        return (sinks & kDbgSinkSystemLog) != 0;
    if (is("oslog"))
        return 0;
    if (is("printf"))
        return (sinks & kDbgSinkStandardOutput) != 0;
    if (is("logfile"))
        return (sinks & kDbgSinkLogFile) && s.logFilePath.load() != nullptr;
    if (is("android_logcat"))
        return (sinks & kDbgSinkPlatformLog) ? 8 : 0;
    if (is("colorizeloglevel"))
        return s.levelColours.load();
    if (is("time"))
        return s.timeStamp.load();
    if (is("functionname"))
        return s.functionName.load();
    if (is("reftime"))
        return s.referenceTime.load() != 0;
    if (is("deltatime"))
        return s.deltaTime.load();
    if (is("threadid"))
        return s.threadId.load();
    if (is("addtag"))
        return s.moduleColumn.load();
    if (is("addlevel"))
        return s.levelColumn.load();
    if (is("functionpurename"))
        return s.pureFunctionName.load();
    if (is("functionminlength"))
        return s.functionMinLength.load() ? kDbgFunctionMinLength : 0;

    const int32_t module = _dbgGetModuleIndex(keyword);
    if (module < 0)
        return -1;
    const char* flag = reader.word();
    if (!flag[0])
        return -1;
    for (int32_t i = 0; i < kDbgFlagCount; ++i) {
        const char* name = sDbgInfos[module].flagNames[i];
        if (name && std::strcmp(name, flag) == 0)
            return (sDbgInfos[module].flags.load(std::memory_order_relaxed) >> i) & 1u;
    }
    return -1;
}

// Checks and copies a command text; null when it is not valid UTF-8 (after telling the
// assertion hook) or can't be copied.
CopiedText copyCommand(const char* text, const char* caller, int line)
{
    if (!text || !NplString_IsValidUtf8(text, std::strlen(text))) {
        dbgCheckAssertion(0, caller, __FILE__, line);
        return CopiedText(nullptr, &std::free);
    }
    return CopiedText(strdup(text), &std::free);
}

} // namespace

// A text that is not UTF-8 is refused as a failure, not answered like a command that ran.
int32_t dbgcommand(const char* command)
{
    CopiedText copy = copyCommand(command, "dbgcommand", __LINE__);
    if (!copy)
        return -1;
    return runCommand(copy.get());
}

int32_t dbgquery(const char* query)
{
    CopiedText copy = copyCommand(query, "dbgquery", __LINE__);
    if (!copy)
        return -1;
    return runQuery(copy.get());
}

void dbgsetfilter(const char* text, int level)
{
    if (level < 1 || level > 3)
        return;
    char* copy = text && text[0] ? strdup(text) : nullptr;
    dbgRetireText(kDbgRetiredLevelFilter, sDbgSettings.levelFilters[level].exchange(copy, std::memory_order_acq_rel));
}

void dbgsetcallback(DbgPrintCallback callback, void* context)
{
    // A writer loads the pair once, so it never sees one callback with another's context. Pairs
    // stay allocated: a writer may still be using the previous one (there are few, set rarely).
    static std::mutex pairsMutex;
    static std::deque<DbgCallbackTarget> pairs;
    const DbgCallbackTarget* target = nullptr;
    if (callback) {
        std::lock_guard<std::mutex> lock(pairsMutex);
        auto found = std::find_if(pairs.begin(), pairs.end(), [&](const DbgCallbackTarget& t) {
            return t.callback == callback && t.context == context;
        });
        target = found != pairs.end() ? &*found : &pairs.emplace_back(DbgCallbackTarget{callback, context});
    }
    sDbgSettings.callbackTarget.store(target, std::memory_order_release);
}

void dbgDumpBufferToFile() {}
