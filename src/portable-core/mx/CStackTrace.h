// Stack traces: the return addresses of a thread's stack (the calling thread's, or another
// thread's), turned into a one-line symbol text with module names and demangled function names.
// Texts are cached for the life of the process, so one trace is symbolised once. Registered
// inhibitors can make every trace read "<Inhibited>".
//
// Linux: another thread is stopped by a signal whose handler walks its frame pointers within its
// stack bounds (async-signal-safe work only); thread ids of kinds 4 and 5 are kernel thread ids,
// listed from /proc/self/task; symbols come from dladdr and the C++ runtime's demangler.
//
// Threads: any thread. Texts from GetSymbols and the demangling cache are shared and never freed.
#pragma once

#include <cstdint>

class CStackTrace {
public:
    enum ThreadIDType : int32_t {
        kCallingThread = 1,
        kThreadHandle = 2,   // a pthread_t
        kThreadHandle2 = 3,
        kKernelThread = 4,   // a kernel thread id
        kKernelThread2 = 5,
    };
    static constexpr int32_t kMaxFrames = 128;
    static constexpr int32_t kMaxThreads = 512;

    struct ThreadIDList {
        int32_t type;
        int32_t count;
        uint64_t ids[kMaxThreads];
    };

    // With capture, records the calling thread's stack.
    explicit CStackTrace(bool capture = false);
    // Records that thread's stack (without its name).
    CStackTrace(int32_t type, uint64_t thread);
    // A trace of the given return addresses, as if captured (the first is the capture's own).
    CStackTrace(const uint64_t* addresses, int32_t count);

    // Records the calling thread's stack again.
    void Fill();
    // Records a thread's stack into trace, and its name when a buffer is given. True when at
    // least one address was recorded.
    static bool Record(CStackTrace& trace, int32_t type, uint64_t thread, char* name, int32_t nameLength);
    // The process's threads as kernel thread ids (kind 5), at most 512.
    static bool GetRunningThreads(ThreadIDList& list);
    // Every thread's trace as text ("Thread <id> (<name>): " headers when withNames), joined by
    // separator ("\n" when null). Not terminated; returns the length.
    static int32_t GetAllStackTraces(char* output, int32_t size, bool withNames, const char* separator);

    // The cached symbol text, "<Inhibited>", or null when no text could be made.
    const char* GetSymbols() const;
    // Copies at most size - 1 characters and a terminator; 0 (nothing written) for no text or a
    // size below 2.
    int32_t GetSymbols(char* output, int32_t size) const;
    // Formats the frames from firstFrame on; returns the characters stored (terminated).
    int32_t GetSymbolsUncached(char* output, int32_t size, int32_t firstFrame) const;

    // The position after n frame separators "<-- " (or after the last one there is).
    static const char* SkipFrames(const char* symbols, int32_t n);
    // A USRMalloc copy of the demangled name (USRFree releases it), or null. Names that begin with
    // "_Z" are symbols; others are demangled as type encodings when type is set.
    static char* DemangleCXX(const char* name, bool type);
    // Cached demangling (symbols and types); the text belongs to the cache.
    static const char* DemangleCXXCached(const char* name);
    static const char* DemangleCXXSymbol(const char* name) { return DemangleCXXCached(name); }
    // The calling thread's symbol text.
    static const char* GetStackTrace();

    int32_t Count() const { return m_count; }
    uint64_t Address(int32_t index) const { return m_addresses[index]; }
    // 0 for traces of other threads.
    uint32_t Hash() const { return m_hash; }
    // The frame the symbol text starts at: 1 skips the capture's own frame.
    int32_t FirstFrame() const { return m_firstFrame; }

    // The folded hash of an address list (45887 when the fold is 0).
    static uint32_t ComputeHash(const uint64_t* addresses, int32_t count);

    // Entries and slots of the symbol cache (for diagnostics).
    static void GetSymbolCacheFigures(int32_t& slots, int32_t& entries);

private:
    friend struct CStackTraceAccess;
    void CaptureCallingThread();

    uint64_t m_addresses[kMaxFrames];
    int32_t m_count = 0;
    uint32_t m_hash = 0;
    int32_t m_firstFrame = 1;
};

// -1, 0 or 1: fewer addresses first, then the addresses as bytes.
int UPCompare(const CStackTrace& a, const CStackTrace& b);

class CStackTraceInhibitor {
public:
    virtual ~CStackTraceInhibitor() = default;
    // Runs with the inhibitor list locked: must not record or symbolise traces.
    virtual bool ShouldInhibit(const CStackTrace& trace) = 0;
};

// Registers an inhibitor (taking ownership) for its lifetime.
class StStackTraceInhibitor {
public:
    explicit StStackTraceInhibitor(CStackTraceInhibitor* inhibitor);
    ~StStackTraceInhibitor();
    StStackTraceInhibitor(const StStackTraceInhibitor&) = delete;
    StStackTraceInhibitor& operator=(const StStackTraceInhibitor&) = delete;

private:
    CStackTraceInhibitor* m_inhibitor;
};

extern "C" {
const char* GetStackTraceC();
const char* DemangleCXXSymbolC(const char* name);
int32_t GetAllStackTracesC(char* output, int32_t size, int withNames, const char* separator);
void CStackTrace_StaticInits();
}
