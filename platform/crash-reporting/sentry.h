// Crash-reporting stand-in: the crash-reporting library's C interface as far as the program
// uses it. Nothing is sent: the options given to sentry_init, the user and the breadcrumbs are
// recorded and written as JSON to $XDG_STATE_HOME/Tessaro/crash-reports/record.json
// (~/.local/state when unset), rewritten after every change. Like the library it keeps the last
// 100 breadcrumbs. Between sentry_init and sentry_close a crash (a fatal signal) leaves
// crash.json beside it: {"crashed": true, "signal", "pid", "breadcrumbs": "record.json"}.
//
// Values are reference counted; sentry_value_set_by_key, sentry_set_user and
// sentry_add_breadcrumb take over the reference of the value they are given.
//
// Threads: every call may be made from any thread; the record is guarded by one mutex.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sentry_options_s sentry_options_t;

// An opaque handle: a counted node, or 0 for the null value.
typedef struct sentry_value_s {
    uint64_t _bits;
} sentry_value_t;

sentry_options_t* sentry_options_new(void);
void sentry_options_free(sentry_options_t* options);
void sentry_options_set_release(sentry_options_t* options, const char* release);
void sentry_options_set_environment(sentry_options_t* options, const char* environment);
void sentry_options_set_dsn(sentry_options_t* options, const char* dsn);
void sentry_options_set_database_path(sentry_options_t* options, const char* path);
void sentry_options_set_handler_path(sentry_options_t* options, const char* path);

// Takes over the options. 0 on success; the options are recorded either way.
int sentry_init(sentry_options_t* options);
// 0; later breadcrumbs are still recorded, as the library keeps its scope.
int sentry_close(void);

sentry_value_t sentry_value_new_null(void);
sentry_value_t sentry_value_new_object(void);
sentry_value_t sentry_value_new_string(const char* value);  // null for a null text
sentry_value_t sentry_value_new_double(double value);
sentry_value_t sentry_value_new_int32(int32_t value);
// An object with "type" and, when message is not null, "message".
sentry_value_t sentry_value_new_breadcrumb(const char* type, const char* message);
// Replaces or appends the member (members keep their order); 1 when value is not an object.
int sentry_value_set_by_key(sentry_value_t value, const char* key, sentry_value_t member);
void sentry_value_incref(sentry_value_t value);
void sentry_value_decref(sentry_value_t value);

void sentry_set_user(sentry_value_t user);
void sentry_add_breadcrumb(sentry_value_t breadcrumb);

#ifdef __cplusplus
}
#endif
