/* LV2 effects for the hostile-bundle tests, one library: a good gain, and effects that crash or
 * hang in instantiate or in run. Each has one audio input, one audio output and a gain. */
#include <lv2/core/lv2.h>

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kGood, kCrashInstantiate, kHangInstantiate, kCrashRun, kHangRun, kCount };

static const char* const kUris[kCount] = {
    "urn:tessaro-test:good-gain", "urn:tessaro-test:crash-instantiate", "urn:tessaro-test:hang-instantiate",
    "urn:tessaro-test:crash-run", "urn:tessaro-test:hang-run"};

typedef struct {
    int kind;
    const float* in;
    float* out;
    const float* gain;
} Gain;

static void hang(void) {
    for (;;) pause();
}

static LV2_Handle instantiate(const LV2_Descriptor* d, double rate, const char* bundle, const LV2_Feature* const* f) {
    (void)rate;
    (void)bundle;
    (void)f;
    Gain* g = calloc(1, sizeof *g);
    for (int i = 0; i < kCount; ++i)
        if (strcmp(d->URI, kUris[i]) == 0) g->kind = i;
    if (g->kind == kCrashInstantiate) raise(SIGSEGV);
    if (g->kind == kHangInstantiate) hang();
    return g;
}

static void connect(LV2_Handle h, uint32_t port, void* data) {
    Gain* g = h;
    if (port == 0) g->in = data;
    if (port == 1) g->out = data;
    if (port == 2) g->gain = data;
}

static void run(LV2_Handle h, uint32_t frames) {
    Gain* g = h;
    if (g->kind == kCrashRun) raise(SIGSEGV);
    if (g->kind == kHangRun) hang();
    for (uint32_t i = 0; i < frames; ++i) g->out[i] = g->in[i] * *g->gain;
}

static void cleanup(LV2_Handle h) { free(h); }

static const LV2_Descriptor kDescriptors[kCount] = {
    {"urn:tessaro-test:good-gain", instantiate, connect, NULL, run, NULL, cleanup, NULL},
    {"urn:tessaro-test:crash-instantiate", instantiate, connect, NULL, run, NULL, cleanup, NULL},
    {"urn:tessaro-test:hang-instantiate", instantiate, connect, NULL, run, NULL, cleanup, NULL},
    {"urn:tessaro-test:crash-run", instantiate, connect, NULL, run, NULL, cleanup, NULL},
    {"urn:tessaro-test:hang-run", instantiate, connect, NULL, run, NULL, cleanup, NULL},
};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index < kCount ? &kDescriptors[index] : NULL;
}
