/* An LV2 effect that fails on demand, for the effect guard's tests: it passes its input through
 * while its "fault" port is 0, crashes (an invalid write) in run at 1 and stays in run for two
 * seconds at 2; with TESSARO_TEST_LV2_CRASH_WHEN_MADE set it crashes as it is instantiated. */
#include <lv2/core/lv2.h>

#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef struct {
    const float* in;
    float* out;
    const float* fault;
} Misbehaving;

static void crash(void) {
    volatile int* volatile nowhere = NULL;
    *nowhere = 1;
}

static LV2_Handle instantiate(const LV2_Descriptor* d, double rate, const char* path, const LV2_Feature* const* f) {
    (void)d, (void)rate, (void)path, (void)f;
    if (getenv("TESSARO_TEST_LV2_CRASH_WHEN_MADE")) crash();
    return calloc(1, sizeof(Misbehaving));
}

static void connect_port(LV2_Handle h, uint32_t port, void* data) {
    Misbehaving* m = (Misbehaving*)h;
    if (port == 0) m->in = (const float*)data;
    if (port == 1) m->out = (float*)data;
    if (port == 2) m->fault = (const float*)data;
}

static void run(LV2_Handle h, uint32_t frames) {
    Misbehaving* m = (Misbehaving*)h;
    const float fault = m->fault ? *m->fault : 0.0f;
    if (fault > 0.5f && fault < 1.5f) crash();
    if (fault >= 1.5f) {
        const struct timespec two = {2, 0};
        nanosleep(&two, NULL);
    }
    if (m->in != m->out) memmove(m->out, m->in, frames * sizeof(float));
}

static void cleanup(LV2_Handle h) { free(h); }

static const LV2_Descriptor kDescriptor = {
    "urn:tessaro-test:misbehaving", instantiate, connect_port, NULL, run, NULL, cleanup, NULL,
};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) { return index == 0 ? &kDescriptor : NULL; }
