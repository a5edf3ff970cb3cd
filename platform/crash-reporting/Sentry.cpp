/*
 * Implements a C crash-reporting interface over one process-wide record, saved as JSON whenever
 * the options, user or breadcrumbs change. Values travel as opaque handles to reference-counted
 * nodes; a user or breadcrumb is turned into JSON and released first, then stored and written
 * under the record's mutex. A successful sentry_init also arms a signal handler, which shares only
 * a path buffer and an atomic flag with the rest and so takes no lock. The simulation functions at
 * the end work on the same record.
 */
#include "crash-reporting/sentry.h"
#include "crash-reporting/Simulation.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

// Starts as an empty object, so options without a single setter call are recorded as {}, while a
// null options pointer is recorded as null.
struct sentry_options_s {
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
};

namespace {

constexpr size_t kMaxBreadcrumbs = 100;

struct Node;
using Members = std::vector<std::pair<std::string, Node*>>;

// A node is born with one reference, owned by whoever made it. An object owns one reference to
// each of its members. The null value has no node, so a null Node pointer is a valid member.
struct Node {
    std::atomic<int> references{1};
    std::variant<std::string, double, int32_t, Members> value;
};

// The handle is the node's address and nothing here can tell a stale one, so a handle must not be
// used after its last reference is given up.
Node* node(sentry_value_t v) { return reinterpret_cast<Node*>(static_cast<uintptr_t>(v._bits)); }

sentry_value_t handle(Node* n) { return sentry_value_t{static_cast<uint64_t>(reinterpret_cast<uintptr_t>(n))}; }

sentry_value_t make(std::variant<std::string, double, int32_t, Members> value)
{
    auto* n = new Node;
    n->value = std::move(value);
    return handle(n);
}

// Only borrows the node: no reference is taken or dropped. The result is a deep copy, so later
// changes to the nodes do not reach it. The final std::get cannot throw, as the other three
// alternatives have returned by then.
nlohmann::ordered_json toJson(const Node* n)
{
    if (n == nullptr)
        return nullptr;
    if (const auto* s = std::get_if<std::string>(&n->value))
        return *s;
    if (const auto* d = std::get_if<double>(&n->value))
        return *d;
    if (const auto* i = std::get_if<int32_t>(&n->value))
        return *i;
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [key, member] : std::get<Members>(n->value))
        object[key] = toJson(member);
    return object;
}

// The mutex guards all the other fields; functions ending in Locked expect the caller to hold it.
struct Record {
    std::mutex mutex;
    bool initialized = false;
    int initResult = 0;
    // Kept apart from initResult so that SetInitResult shows in the record only once sentry_init
    // has run.
    int nextInitResult = 0;
    nlohmann::ordered_json options;  // null until sentry_init
    nlohmann::ordered_json user;
    std::deque<nlohmann::ordered_json> breadcrumbs;
};

Record& record()
{
    static Record* r = new Record;  // lives until exit, so calls from late destructors are safe
    return *r;
}

// Reads the environment on every call, so a changed XDG_STATE_HOME moves later writes. A relative
// value is ignored: with "state" and HOME=/home/u the folder lies under /home/u/.local/state.
std::filesystem::path recordFolder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    std::filesystem::path base;
    if (state != nullptr && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home != nullptr ? home : "/tmp") / ".local/state";
    }
    return base / "Tessaro" / "crash-reports";
}

nlohmann::ordered_json toJsonLocked(const Record& r)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["initialized"] = r.initialized;
    out["init_result"] = r.initResult;
    out["options"] = r.options;
    out["user"] = r.user;
    out["breadcrumbs"] = nlohmann::ordered_json::array();
    for (const auto& crumb : r.breadcrumbs)
        out["breadcrumbs"].push_back(crumb);
    return out;
}

// Written to a temporary file and renamed, so a reader never sees half a record.
void writeLocked(const Record& r)
{
    // The error_code overloads keep a file system failure from throwing out through the C
    // interface. If the folder cannot be made, opening the file below fails and the record stays
    // in memory only.
    std::error_code error;
    const auto folder = recordFolder();
    std::filesystem::create_directories(folder, error);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    const auto path = folder / "record.json";
    // The process id keeps two processes from sharing a temporary file; within one process the
    // mutex does. It sits in the same folder because a rename cannot cross file systems.
    const auto temporary = folder / ("record.json." + std::to_string(::getpid()) + ".tmp");
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file)
            return;
        file << toJsonLocked(r).dump(2);
        // Flushing here brings a write error to light before the rename, so a full disk leaves the
        // previous record.json in place.
        if (!file.flush())
            return;
    }
    std::filesystem::rename(temporary, path, error);
}

// The crash handler: a fatal signal after sentry_init leaves "crash.json" beside the record
// (whose breadcrumbs are current: it is rewritten after every change), then the signal takes its
// default course. The handler only writes a text prepared before (async-signal-safe calls), on an
// alternate stack where the thread that initialised has one, so a stack overflow is recorded too.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
// Filled in advance, so the handler needs neither allocation nor the environment to find its file.
char gCrashPath[4096];
std::atomic<bool> gCrashHandlerArmed{false};

// Cuts the text to fit and keeps one byte for the terminator: a buffer of 8 takes 7 characters.
// Needs *used below size on entry.
void appendText(char* out, size_t size, size_t* used, const char* text)
{
    while (*text != '\0' && *used + 1 < size)
        out[(*used)++] = *text++;
    out[*used] = '\0';
}

// Stands in for the printf family, which may not be called in a signal handler. Digits come out
// lowest first and are then turned round: 139 is collected as 9, 3, 1.
void appendNumber(char* out, size_t size, size_t* used, long value)
{
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    // Negating the unsigned value avoids the overflow that negating the smallest long would cause.
    unsigned long v = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0 && n < 23);
    if (negative)
        appendText(out, size, used, "-");
    char reversed[24];
    for (int i = 0; i < n; ++i)
        reversed[i] = digits[n - 1 - i];
    reversed[n] = '\0';
    appendText(out, size, used, reversed);
}

// The signal is blocked while its handler runs, so the raise at the end takes effect on return,
// with the default action already restored: the process ends by the original signal.
void onFatalSignal(int signal)
{
    // The exchange lets one caller through. A second crashing thread, or a fault while writing,
    // finds false and goes straight to the default action, as does a signal after sentry_close.
    if (gCrashHandlerArmed.exchange(false)) {
        char text[256];
        size_t used = 0;
        text[0] = '\0';
        appendText(text, sizeof text, &used, "{\"crashed\": true, \"signal\": ");
        appendNumber(text, sizeof text, &used, signal);
        appendText(text, sizeof text, &used, ", \"pid\": ");
        appendNumber(text, sizeof text, &used, long(::getpid()));
        appendText(text, sizeof text, &used, ", \"breadcrumbs\": \"record.json\"}\n");
        const int fd = ::open(gCrashPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            for (size_t done = 0; done < used;) {
                // write may take only part of the text, so the loop goes on from what is done.
                const ssize_t n = ::write(fd, text + done, used - done);
                if (n <= 0)
                    break;
                done += size_t(n);
            }
            ::close(fd);
        }
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Called with the record's mutex held, which also guards the installed flag. Later calls only
// refresh the path and arm again.
void armCrashHandler()
{
    const std::string path = (recordFolder() / "crash.json").string();
    // The terminator needs room too, so the longest path that fits has 4095 characters.
    if (path.size() >= sizeof gCrashPath)
        return;
    std::memcpy(gCrashPath, path.c_str(), path.size() + 1);
    static bool installed = false;
    if (!installed) {
        installed = true;
        static std::vector<char> alternate(size_t(64) * 1024);
        stack_t stack{};
        stack.ss_sp = alternate.data();
        stack.ss_size = alternate.size();
        ::sigaltstack(&stack, nullptr);
        struct sigaction action {};
        action.sa_handler = onFatalSignal;
        // Without this flag the handler would run on the overflowed stack and fault at once.
        action.sa_flags = SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (int signal : kFatalSignals)
            ::sigaction(signal, &action, nullptr);
    }
    gCrashHandlerArmed.store(true);
}

// A null value is stored as JSON null, which stays distinct from an option never set. Setting a
// key again replaces its value.
void setOption(sentry_options_t* options, const char* key, const char* value)
{
    if (options != nullptr)
        options->values[key] = value != nullptr ? nlohmann::ordered_json(value) : nullptr;
}

}  // namespace

extern "C" {

sentry_options_t* sentry_options_new(void) { return new sentry_options_s; }
// Only for options that were not handed to sentry_init, which deletes them itself.
void sentry_options_free(sentry_options_t* options) { delete options; }
void sentry_options_set_release(sentry_options_t* o, const char* v) { setOption(o, "release", v); }
void sentry_options_set_environment(sentry_options_t* o, const char* v) { setOption(o, "environment", v); }
void sentry_options_set_dsn(sentry_options_t* o, const char* v) { setOption(o, "dsn", v); }
void sentry_options_set_database_path(sentry_options_t* o, const char* v) { setOption(o, "database_path", v); }
void sentry_options_set_handler_path(sentry_options_t* o, const char* v) { setOption(o, "handler_path", v); }

int sentry_init(sentry_options_t* options)
{
    Record& r = record();
    std::lock_guard lock(r.mutex);
    const bool given = options != nullptr;
    r.options = given ? options->values : nlohmann::ordered_json(nullptr);
    delete options;
    // Null options give 1 whatever SetInitResult asked for.
    r.initResult = given ? r.nextInitResult : 1;
    r.initialized = r.initResult == 0;
    writeLocked(r);
    if (r.initialized)
        armCrashHandler();
    return r.initResult;
}

// The signal handlers stay installed but find the flag cleared. init_result keeps its value, so a
// closed record can show 0 there with initialized false.
int sentry_close(void)
{
    Record& r = record();
    std::lock_guard lock(r.mutex);
    r.initialized = false;
    gCrashHandlerArmed.store(false);
    writeLocked(r);
    return 0;
}

sentry_value_t sentry_value_new_null(void) { return sentry_value_t{0}; }
sentry_value_t sentry_value_new_object(void) { return make(Members{}); }
sentry_value_t sentry_value_new_string(const char* value)
{
    return value != nullptr ? make(std::string(value)) : sentry_value_new_null();
}
sentry_value_t sentry_value_new_double(double value) { return make(value); }
sentry_value_t sentry_value_new_int32(int32_t value) { return make(value); }

// The caller gets one reference to the whole; the texts belong to the object and go with it.
sentry_value_t sentry_value_new_breadcrumb(const char* type, const char* message)
{
    sentry_value_t crumb = sentry_value_new_object();
    if (type != nullptr)
        sentry_value_set_by_key(crumb, "type", sentry_value_new_string(type));
    if (message != nullptr)
        sentry_value_set_by_key(crumb, "message", sentry_value_new_string(message));
    return crumb;
}

int sentry_value_set_by_key(sentry_value_t value, const char* key, sentry_value_t member)
{
    Node* n = node(value);
    auto* members = n != nullptr ? std::get_if<Members>(&n->value) : nullptr;
    if (members == nullptr || key == nullptr) {
        // The member is released on failure too, so the caller's duty is the same whatever the
        // result.
        sentry_value_decref(member);
        return 1;
    }
    for (auto& [name, old] : *members) {
        if (name == key) {
            sentry_value_decref(handle(old));
            old = node(member);
            return 0;
        }
    }
    members->emplace_back(key, node(member));
    return 0;
}

void sentry_value_incref(sentry_value_t value)
{
    // Relaxed order is enough: the caller already holds a reference, so the count cannot reach
    // zero meanwhile.
    if (Node* n = node(value))
        n->references.fetch_add(1, std::memory_order_relaxed);
}

void sentry_value_decref(sentry_value_t value)
{
    Node* n = node(value);
    // fetch_sub returns the count before the change, so 1 means this was the last reference. The
    // acquire-release order makes other threads' earlier writes visible before the delete.
    if (n == nullptr || n->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (auto* members = std::get_if<Members>(&n->value))
        for (auto& member : *members)
            sentry_value_decref(handle(member.second));
    delete n;
}

void sentry_set_user(sentry_value_t user)
{
    nlohmann::ordered_json json = toJson(node(user));
    sentry_value_decref(user);
    Record& r = record();
    std::lock_guard lock(r.mutex);
    r.user = std::move(json);
    writeLocked(r);
}

void sentry_add_breadcrumb(sentry_value_t breadcrumb)
{
    nlohmann::ordered_json json = toJson(node(breadcrumb));
    sentry_value_decref(breadcrumb);
    Record& r = record();
    std::lock_guard lock(r.mutex);
    r.breadcrumbs.push_back(std::move(json));
    // Runs whether or not sentry_init succeeded. With 100 stored, the next one drops the oldest.
    while (r.breadcrumbs.size() > kMaxBreadcrumbs)
        r.breadcrumbs.pop_front();
    writeLocked(r);
}

}  // extern "C"

namespace CrashReportingSimulation {

void Reset()
{
    Record& r = record();
    std::lock_guard lock(r.mutex);
    r.initialized = false;
    r.initResult = 0;
    r.nextInitResult = 0;
    r.options = nullptr;
    r.user = nullptr;
    r.breadcrumbs.clear();
    // Leaves a readable file at once, before any sentry_init.
    writeLocked(r);
}

void SetInitResult(int result)
{
    Record& r = record();
    std::lock_guard lock(r.mutex);
    r.nextInitResult = result;
}

// Built from memory, so it is current even where writing the file failed.
std::string RecordJSON()
{
    Record& r = record();
    std::lock_guard lock(r.mutex);
    return toJsonLocked(r).dump(2);
}

std::string RecordFilePath() { return (recordFolder() / "record.json").string(); }

}  // namespace CrashReportingSimulation
