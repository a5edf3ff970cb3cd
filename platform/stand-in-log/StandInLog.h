// The stand-ins' own log hook. A stand-in sits below the product and cannot use its log, so it
// writes its few lines here; the program connects the hook to its log at start-up (a test may
// connect its own sink). Until then lines of errors, warnings and information go to standard
// error.
//
// Every source file that logs declares its module once and logs through the level macros,
// which evaluate nothing when the connected gate says the level is off:
//     STANDIN_LOG_MODULE("AudioToolbox");
//     STANDIN_WRN("%s: no executable", bundle.c_str());
// Levels are numbered as the program's log numbers them (0 error ... 3 debug).
//
// Threads: any. Connect during start-up, before other threads log. A line is formatted into a
// fixed buffer on the caller's stack (longer texts are cut at 1023 bytes); nothing is allocated.
#pragma once

namespace StandInLog {

enum Level : int { kError = 0, kWarning = 1, kInfo = 2, kDebug = 3 };

struct Sink {
    // True when lines of the level are wanted for the module; asked before a line is formatted.
    bool (*enabled)(const char* module, int level);
    // One line: the formatted text, without line feed. function is the caller's signature.
    void (*write)(int level, const char* module, const char* function, const char* text);
};

// The sink stays in use until the next Connect; nullptr restores standard error.
void Connect(const Sink* sink);
// The names of the modules the stand-ins declared, in declaration order; count receives how many.
const char* const* Modules(int& count);

bool Enabled(const char* module, int level);
void Write(int level, const char* module, const char* function, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Records a module name at static initialisation (at most 32 names; later ones are not listed).
struct ModuleDeclaration {
    explicit ModuleDeclaration(const char* name);
    const char* name;
};

}  // namespace StandInLog

// A unity build compiles several files as one: each file's declaration gets a name of its own.
#ifdef TESSARO_UNITY_ID
#define STANDIN_LOG_JOIN_(a, b) a##b
#define STANDIN_LOG_JOIN(a, b) STANDIN_LOG_JOIN_(a, b)
#define s_standInLogModule STANDIN_LOG_JOIN(s_standInLogModule_, TESSARO_UNITY_ID)
#endif

#define STANDIN_LOG_MODULE(name) static const StandInLog::ModuleDeclaration s_standInLogModule{name}

#define STANDIN_LOG(level, ...)                                                                          \
    do {                                                                                                 \
        if (StandInLog::Enabled(s_standInLogModule.name, (level)))                                       \
            StandInLog::Write((level), s_standInLogModule.name, __PRETTY_FUNCTION__, __VA_ARGS__);       \
    } while (0)
#define STANDIN_ERR(...) STANDIN_LOG(StandInLog::kError, __VA_ARGS__)
#define STANDIN_WRN(...) STANDIN_LOG(StandInLog::kWarning, __VA_ARGS__)
#define STANDIN_INF(...) STANDIN_LOG(StandInLog::kInfo, __VA_ARGS__)
#define STANDIN_DBG(...) STANDIN_LOG(StandInLog::kDebug, __VA_ARGS__)
