/* An LV2 effect for the quit tests: it passes its input through until the file named by
 * TESSARO_TEST_LV2_HANG_FILE exists; from then on its run() never returns, once it has made the
 * file of that name with ".entered" appended (so the test knows that a render is stuck).
 * While the file of that name with ".detach" appended exists, each instance starts a child at its
 * first run that leaves the session (setsid), takes the name "hang-detached", adds its pid to the
 * file with ".detached" appended (a line each) and sleeps until it is killed. */
#include <lv2/core/lv2.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

typedef struct {
    const float* in;
    float* out;
    const char* hangFile;
    char entered[4096], detach[4096], detached[4096];
    int ran;
} HangOnDemand;

static LV2_Handle instantiate(const LV2_Descriptor* d, double rate, const char* path, const LV2_Feature* const* f) {
    (void)d, (void)rate, (void)path, (void)f;
    HangOnDemand* h = calloc(1, sizeof *h);
    if (h && (h->hangFile = getenv("TESSARO_TEST_LV2_HANG_FILE"))) {
        snprintf(h->entered, sizeof h->entered, "%s.entered", h->hangFile);
        snprintf(h->detach, sizeof h->detach, "%s.detach", h->hangFile);
        snprintf(h->detached, sizeof h->detached, "%s.detached", h->hangFile);
    }
    return h;
}

static void connect_port(LV2_Handle handle, uint32_t port, void* data) {
    HangOnDemand* h = handle;
    if (port == 0) h->in = data;
    if (port == 1) h->out = data;
}

/* Only calls that are safe in the child of a process with threads. */
static void detach(const HangOnDemand* h) {
    if (fork() != 0) return;
    setsid();
    prctl(PR_SET_NAME, "hang-detached", 0, 0, 0);
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, NULL);
    char line[24];
    int n = 0;
    for (long pid = getpid(), d = 1000000000; d > 0; d /= 10)
        if (pid / d || n || d == 1) line[n++] = (char)('0' + pid / d % 10);
    line[n++] = '\n';
    const int fd = open(h->detached, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) (void)!write(fd, line, (size_t)n);
    close(fd);
    for (;;) pause();
}

static void run(LV2_Handle handle, uint32_t frames) {
    HangOnDemand* h = handle;
    if (h->hangFile && !h->ran && access(h->detach, F_OK) == 0) detach(h);
    h->ran = 1;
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
