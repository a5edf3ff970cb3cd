/* An LV2 effect for the quit tests: it passes its input through until the file named by
 * TESSARO_TEST_LV2_HANG_FILE exists; from then on its run() never returns, once it has made the
 * file of that name with ".entered" appended (so the test knows that a render is stuck). */
#include <lv2/core/lv2.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef struct {
    const float* in;
    float* out;
    const char* hangFile;
    char entered[4096];
} HangOnDemand;

static LV2_Handle instantiate(const LV2_Descriptor* d, double rate, const char* path, const LV2_Feature* const* f) {
    (void)d, (void)rate, (void)path, (void)f;
    HangOnDemand* h = calloc(1, sizeof *h);
    if (h && (h->hangFile = getenv("TESSARO_TEST_LV2_HANG_FILE")))
        snprintf(h->entered, sizeof h->entered, "%s.entered", h->hangFile);
    return h;
}

static void connect_port(LV2_Handle handle, uint32_t port, void* data) {
    HangOnDemand* h = handle;
    if (port == 0) h->in = data;
    if (port == 1) h->out = data;
}

static void run(LV2_Handle handle, uint32_t frames) {
    HangOnDemand* h = handle;
    if (h->hangFile && access(h->hangFile, F_OK) == 0) {
        close(open(h->entered, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        for (;;) pause();
    }
    if (h->in != h->out) memmove(h->out, h->in, frames * sizeof(float));
}

static void cleanup(LV2_Handle handle) { free(handle); }

static const LV2_Descriptor kDescriptor = {
    "urn:tessaro-test:hang-on-demand", instantiate, connect_port, NULL, run, NULL, cleanup, NULL,
};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) { return index == 0 ? &kDescriptor : NULL; }
